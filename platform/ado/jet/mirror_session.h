// A read-only session on a file that a reader process reads into an in-memory
// SQLite mirror, table by table as queries name them (jet_provider.cpp). Jet
// files and SQL Server data files are both served this way; what differs is
// how a file is recognised, which reader reads it and the provider's name.
#pragma once

#include <memory>
#include <string>

#include "ado/jet/jet_reader_process.h"
#include "ado/provider.h"

namespace ado::jet {

struct MirroredFormat {
    const char* source;  // the provider's name in its errors
    // True when the file open on fd begins as this format's files do.
    bool (*recognise)(int fd);
    ReaderProgram program;
    // What locks the file open on fd against reading without its password
    // ("password-protected", "encrypted"), or null; such a file is refused.
    const char* (*locked)(int fd) = nullptr;
};

// Opens path for reading only. Throws com::_com_error when the file is
// missing, not of the format, or its reader cannot list its tables.
std::unique_ptr<detail::Session> OpenMirrorSession(const std::string& path,
                                                   const MirroredFormat& format);

}  // namespace ado::jet
