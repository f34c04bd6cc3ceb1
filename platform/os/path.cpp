// Path extensions.
#include <cstring>

#include "os/os.h"

namespace os {

// Points into the given path itself, at the last dot after the last slash, or at the terminating
// NUL without one.
const char* PathFindExtensionA(const char* path) {
    if (path == nullptr) return nullptr;
    const char* component = std::strrchr(path, '/');
    component = component != nullptr ? component + 1 : path;
    const char* dot = std::strrchr(component, '.');
    return dot != nullptr ? dot : component + std::strlen(component);
}

}  // namespace os
