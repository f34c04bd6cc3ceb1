// SQLite database files of any content, opened and queried as a host does:
// every call ends in a status, never in a crash, and the file keeps its bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_database_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfile::OpenAndQuery(data, size, ".sqlite");
    return 0;
}
