// Measures how far opening a Jet file and reading one table raises the peak
// resident memory of a process, child processes included.
//
//   bench_jet_peak_memory FILE.mdb TABLE
//
// Prints on one line the total growth in bytes, then its two parts: this
// process's peak growth and the largest peak of a child process (a reader the
// provider may start). Exits 1 when the file cannot be read.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "s_databaseconnection.h"

namespace {

// A value of /proc/self/status in bytes (the file gives kB).
long long StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0) {
            return std::stoll(line.substr(keyLength + 1)) * 1024;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_jet_peak_memory FILE.mdb TABLE\n";
        return 2;
    }
    // Start the peak from what is resident now, libraries loaded.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long long before = StatusBytes("VmRSS:");
    try {
        S_DatabaseConnection db(argv[1], true);
        ado::_RecordsetPtr rows = db.ExecuteSql(std::string("SELECT * FROM ") + argv[2]);
        while (!rows->GetEOF()) rows->MoveNext();
        rows->Close();
    } catch (const S_SpaceException& e) {
        std::cerr << e.GetMessageText() << "\n";
        return 1;
    }
    const long long peak = StatusBytes("VmHWM:");
    struct rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    const long long own = peak - before;
    const long long child = static_cast<long long>(children.ru_maxrss) * 1024;
    std::printf("%lld %lld %lld\n", own + child, own, child);
    return 0;
}
