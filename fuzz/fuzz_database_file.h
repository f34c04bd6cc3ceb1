// Shared by the database-file fuzz targets: the input becomes a file with the
// given extension in a private folder, is opened and queried, and must keep
// its bytes. A broken promise aborts, which libFuzzer records as a crash.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "com/com_error.h"
#include "facade_session.h"
#include "s_databaseconnection.h"
#include "s_spaceexception.h"

namespace fuzzfile {

// A folder of this process, made once and reused for every input.
inline const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/ovex-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return folder;
}

inline std::string Write(const std::uint8_t* data, std::size_t size, const char* extension) {
    const std::string path = Folder() + "/input" + extension;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
    return path;
}

inline void ExpectUnchanged(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (now.size() != size ||
        now.compare(0, size, reinterpret_cast<const char*>(data), size) != 0) {
        std::fprintf(stderr, "the database file was changed\n");
        std::abort();
    }
}

// Opens and queries the input through the request facade.
inline void OpenAndQuery(const std::uint8_t* data, std::size_t size, const char* extension) {
    const std::string path = Write(data, size, extension);
    const reliability::SessionResult result = reliability::RunSession(path);
    if (!result.fault.empty()) {
        std::fprintf(stderr, "facade broke a promise: %s\n", result.fault.c_str());
        std::abort();
    }
    ExpectUnchanged(path, data, size);
}

// Opens the input with the database connection and reads every field of every
// row of each named table: failures are data-access errors, nothing else.
inline void ReadEveryTable(const std::uint8_t* data, std::size_t size, const char* extension,
                           std::initializer_list<const char*> tables) {
    const std::string path = Write(data, size, extension);
    try {
        S_DatabaseConnection connection(path.c_str(), true);
        for (const char* table : tables) {
            try {
                ado::_RecordsetPtr rows =
                    connection.ExecuteSql(std::string("SELECT * FROM [") + table + "]");
                const ado::FieldsPtr fields = rows->GetFields();
                const std::int32_t columns = fields->GetCount();
                for (int row = 0; row < 100000 && !rows->GetEOF(); ++row) {
                    for (std::int32_t column = 0; column < columns; ++column) {
                        (void)fields->GetItem(column)->GetValue();
                    }
                    rows->MoveNext();
                }
            } catch (const com::_com_error&) {
            }
        }
    } catch (const S_SpaceException&) {
    }
    ExpectUnchanged(path, data, size);
}

}  // namespace fuzzfile
