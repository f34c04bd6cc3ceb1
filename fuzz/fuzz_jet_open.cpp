// Jet database files of any content, opened and queried as a host does, and
// every table read through the connection: every call ends in a status or a
// data-access error, never in a crash of the host, and the file keeps its bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_database_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfile::OpenAndQuery(data, size, ".mdb");
    // The tables of the seeds: Jet 4 (DateTest, overflow), ACE (Table1 and its
    // attachments, Table).
    fuzzfile::ReadEveryTable(
        data, size, ".mdb",
        {"DateTest", "Orders", "Products", "Table1", "Table1.Attachments", "Table"});
    return 0;
}
