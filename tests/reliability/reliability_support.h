// Helpers of the reliability tests: the sample database, file bytes, the
// process's resident memory, open descriptors and child processes.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace reliability {

inline std::string SampleDatabase() {
    return OVEX_BINARY_DIR "/share/OvexLimitsDbAccessLib/sample-limits.sqlite";
}
inline std::string JetFixture(const std::string& name) {
    return std::string(OVEX_TEST_DATA_DIR) + "/jet/" + name;
}

inline std::string MdfFixture(const std::string& name) {
    return std::string(OVEX_TEST_DATA_DIR) + "/mdf/" + name;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A sanitizer keeps freed memory in quarantine and shadows what is in use, so
// the resident size then says nothing about leaks (LeakSanitizer checks those).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

// Resident set size of this process in KiB (0 when it cannot be read).
inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

inline int CountEntries(const std::string& folder) {
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

inline int OpenDescriptors() { return CountEntries("/proc/self/fd"); }

// Processes (zombies included) whose parent is this process.
inline int ChildProcesses() {
    const std::string self = std::to_string(getpid());
    int children = 0;
    std::ifstream tasks("/proc/self/task/" + self + "/children");
    std::string pid;
    while (tasks >> pid) ++children;
    return children;
}

}  // namespace reliability
