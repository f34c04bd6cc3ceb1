// The account name of the process user.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/os.h"

namespace os {
namespace {

std::string ProcessUserName() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fixed fallback size.
    std::vector<char> scratch(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A uid without an entry still returns 0, with found left null, so both are tested.
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        // pw_name points into scratch; the conversion to std::string copies it before scratch is
        // freed.
        return found->pw_name;
    }
    // Containers often run under a uid the password database does not know.
    for (const char* variable : {"USER", "LOGNAME"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return std::string();
}

}  // namespace

BOOL GetUserNameA(char* buffer, DWORD* size) {
    if (size == nullptr) return 0;
    const std::string name = ProcessUserName();
    // Leaves *size untouched, unlike the too-small case below.
    if (name.empty()) return 0;
    // Counts the NUL: "root" needs 5, so a *size of 4 fails.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return 0;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return 1;
}

}  // namespace os
