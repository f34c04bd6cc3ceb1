// Run-time loading of shared libraries under the names the base layer uses:
// dlopen, dlsym, dladdr and the dynamic loader's link map stand behind them.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

#include "os/os.h"

namespace os {

namespace {

// Copies text into fileName, cut to size - 1 characters; returns the length copied.
DWORD CopyPath(const char* text, char* fileName, DWORD size) {
    const std::size_t length = std::strlen(text);
    const std::size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(fileName, text, copied);
    fileName[copied] = '\0';
    return static_cast<DWORD>(copied);
}

DWORD MainProgramPath(char* fileName, DWORD size) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return 0;
    }
    path[length] = '\0';
    return CopyPath(path, fileName, size);
}

}  // namespace

HMODULE LoadLibraryA(const char* fileName) {
    if (fileName == nullptr) {
        return nullptr;
    }
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(module, name);
    // A data pointer and a function pointer have the same size and
    // representation on every platform with dlsym; copy the bits across.
    FARPROC function = nullptr;
    static_assert(sizeof function == sizeof symbol, "function and data pointers differ in size");
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) {
    if (fileName == nullptr || size == 0) {
        return 0;
    }
    if (module == nullptr) {
        return MainProgramPath(fileName, size);
    }
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        fileName[0] = '\0';
        return 0;
    }
    // The main program's entry in the link map has an empty name.
    if (map->l_name[0] == '\0') {
        return MainProgramPath(fileName, size);
    }
    return CopyPath(map->l_name, fileName, size);
}

HMODULE GetModuleOfAddress(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    if (address == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return nullptr;
    }
    HMODULE module = map->l_name[0] == '\0' ? dlopen(nullptr, RTLD_LAZY)
                                            : dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    // The module stays loaded while the address lives in it, so the handle
    // stays good without the extra reference that dlopen just took.
    if (module != nullptr) {
        dlclose(module);
    }
    return module;
}

}  // namespace os
