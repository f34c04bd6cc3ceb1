#include "ado/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ado/connection_text.h"
#include "com/ascii_text.h"
#include "com/com_error.h"

namespace ado {
namespace {

const char* const kSource = "ADODB.Connection";

[[noreturn]] void Fail(const std::string& description) {
    throw com::_com_error(com::E_FAIL, kSource, description);
}

bool StartsWith(const unsigned char* head, std::size_t size, std::size_t at, const char* text,
                std::size_t length) {
    return size >= at + length && std::memcmp(head + at, text, length) == 0;
}

}  // namespace

DatabaseFileKind FileKindOfExtension(const std::string& extension) {
    struct Entry {
        const char* extension;
        DatabaseFileKind kind;
    };
    static const Entry kEntries[] = {
        {".mdb", DatabaseFileKind::kJet},        {".accdb", DatabaseFileKind::kAce},
        {".mdf", DatabaseFileKind::kSqlServer},  {".sqlite", DatabaseFileKind::kSqlite},
        {".sqlite3", DatabaseFileKind::kSqlite},
    };
    for (const Entry& e : kEntries) {
        if (com::ascii::EqualsIgnoreCase(extension, e.extension)) return e.kind;
    }
    return DatabaseFileKind::kUnknown;
}

DatabaseFileKind FileKindOfHeader(const unsigned char* head, std::size_t size) {
    // Jet and ACE: 00 01 00 00, then the format's name with its NUL.
    static const char kAccessMark[] = {0x00, 0x01, 0x00, 0x00};
    if (StartsWith(head, size, 0, kAccessMark, sizeof kAccessMark)) {
        if (StartsWith(head, size, 4, "Standard Jet DB", 16)) return DatabaseFileKind::kJet;
        if (StartsWith(head, size, 4, "Standard ACE DB", 16)) return DatabaseFileKind::kAce;
    }
    if (StartsWith(head, size, 0, "SQLite format 3", 16)) return DatabaseFileKind::kSqlite;
    // SQL Server: page 0 is the file header page (header version 1, page type
    // 15) and names itself page 0 of file 1.
    if (size >= 38 && head[0] == 1 && head[1] == 15) {
        const unsigned pageId =
            head[32] | head[33] << 8 | head[34] << 16 | static_cast<unsigned>(head[35]) << 24;
        const unsigned fileId = head[36] | head[37] << 8;
        if (pageId == 0 && fileId == 1) return DatabaseFileKind::kSqlServer;
    }
    return DatabaseFileKind::kUnknown;
}

DatabaseFileKind FileKindOfContent(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) Fail("Could not find file '" + path + "'.");
        Fail("Could not open file '" + path + "': " + std::strerror(errno) + ".");
    }
    if (!S_ISREG(st.st_mode)) Fail("Could not open file '" + path + "': not a regular file.");
    // O_NONBLOCK: should the path be swapped for a FIFO after the check, the
    // open returns at once; the second check then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) Fail("Could not open file '" + path + "': " + std::strerror(errno) + ".");
    unsigned char head[kFileHeaderSize];
    std::size_t got = 0;
    int readError = 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail("Could not open file '" + path + "': not a regular file.");
    }
    while (got < sizeof head) {
        const ssize_t n = ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (readError != 0) {
        Fail("Could not read file '" + path + "': " + std::strerror(readError) + ".");
    }
    return FileKindOfHeader(head, got);
}

void RequireRegularFile(const std::string& path, const std::string& source) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        throw com::_com_error(com::E_FAIL, source, "Could not find file '" + path + "'.");
    }
    if (!S_ISREG(st.st_mode)) {
        throw com::_com_error(com::E_FAIL, source,
                              "Could not open file '" + path + "': not a regular file.");
    }
}

const char* FileKindName(DatabaseFileKind kind) {
    switch (kind) {
        case DatabaseFileKind::kJet:
            return "a Jet (.mdb) database";
        case DatabaseFileKind::kAce:
            return "an Access 2007 or later (.accdb) database";
        case DatabaseFileKind::kSqlite:
            return "a SQLite database";
        case DatabaseFileKind::kSqlServer:
            return "a SQL Server data file";
        case DatabaseFileKind::kUnknown:
            break;
    }
    return "a file of no known database kind";
}

std::string ConnectionTextFor(DatabaseFileKind kind, const std::string& path) {
    const std::string value = ConnectionText::QuoteValue(path);
    switch (kind) {
        case DatabaseFileKind::kJet:
            return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + value;
        case DatabaseFileKind::kAce:
            return "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + value;
        case DatabaseFileKind::kSqlServer:
            return "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                   "Data Source=.\\SQLEXPRESS;Initial File Name=" +
                   value + ";";
        case DatabaseFileKind::kSqlite:
            return "Provider=SQLite;Data Source=" + value;
        case DatabaseFileKind::kUnknown:
            break;
    }
    return std::string();
}

}  // namespace ado
