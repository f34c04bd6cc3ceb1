// Measures how far opening a Jet file and reading tables raises the peak
// resident memory of a process, child processes included.
//
//   bench_jet_peak_memory FILE.mdb TABLE [TABLE...]
//
// Reads every row of each table (SELECT *), one after another on one
// connection, each result closed before the next. Prints on one line the
// total growth in bytes, then its two parts: this process's peak growth and
// the largest peak of a child process (a reader the provider may start), read
// from the child itself while the connection is still open; then how much of
// this process's growth is pages of files (the code of libraries run for the
// first time), which does not grow with the tables. (The children's figure of getrusage is no use
// here: a child started by vfork, as posix_spawn does, is charged this process's resident size at
// the moment it executes the reader.) Exits 1 when the file cannot be read.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "s_databaseconnection.h"

namespace {

// The number after key in /proc/<process>/status; -1 if none.
long long StatusValue(const char* key, const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0) {
            return std::stoll(line.substr(keyLength + 1));
        }
    }
    return -1;
}

// A size of /proc/<process>/status in bytes (the file gives kB).
long long StatusBytes(const char* key, const std::string& process = "self") {
    const long long kb = StatusValue(key, process);
    return kb < 0 ? -1 : kb * 1024;
}

// The largest peak resident size among this process's live children.
long long ChildrenPeakBytes() {
    long long peak = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    const long long self = getpid();
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        if (StatusValue("PPid:", entry->d_name) != self) continue;
        peak = std::max(peak, StatusBytes("VmHWM:", entry->d_name));
    }
    closedir(proc);
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_jet_peak_memory FILE.mdb TABLE [TABLE...]\n";
        return 2;
    }
    // Start the peak from what is resident now, libraries loaded.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long long before = StatusBytes("VmRSS:");
    const long long fileBefore = StatusBytes("RssFile:");
    long long child = 0, fileGrowth = 0;
    try {
        S_DatabaseConnection db(argv[1], true);
        for (int table = 2; table < argc; ++table) {
            ado::_RecordsetPtr rows =
                db.ExecuteSql(std::string("SELECT * FROM [") + argv[table] + "]");
            while (!rows->GetEOF()) rows->MoveNext();
            rows->Close();
        }
        child = ChildrenPeakBytes();
        fileGrowth = StatusBytes("RssFile:") - fileBefore;
    } catch (const S_SpaceException& e) {
        std::cerr << e.GetMessageText() << "\n";
        return 1;
    }
    const long long peak = StatusBytes("VmHWM:");
    const long long own = peak - before;
    std::printf("%lld %lld %lld %lld\n", own + child, own, child, fileGrowth);
    return 0;
}
