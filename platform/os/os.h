// The few operating-system services the base layer needs, under the names it
// knows them by: the account name of the process user, a path's extension, and
// run-time loading of a shared library.
#pragma once

#include <cstdint>

namespace os {

using BOOL = int;
using DWORD = std::uint32_t;
using HMODULE = void*;
using FARPROC = void (*)();

// Copies the account name of the process user (from the password database,
// else $USER / $LOGNAME) with its NUL into buffer; *size is the buffer size on
// entry and the length written including the NUL on return. FALSE when the name
// cannot be read or does not fit (then *size is the size needed).
BOOL GetUserNameA(char* buffer, DWORD* size);

// Points to the extension of the last path component ("/" separates components):
// its last ".", or the terminating NUL when there is none.
const char* PathFindExtensionA(const char* path);

// dlopen with the dynamic loader's ordinary search order; null on failure.
HMODULE LoadLibraryA(const char* fileName);
// dlsym; null when the symbol is missing.
FARPROC GetProcAddress(HMODULE module, const char* name);
// The file path of the module (dladdr on a symbol of it, or the main program for
// null); returns the length copied, at most size - 1, NUL-terminated; 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size);
// The module that contains an address (this library's own, for instance); null if none.
HMODULE GetModuleOfAddress(const void* address);

}  // namespace os
