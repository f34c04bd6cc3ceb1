// The data file reader's own code, in process, on a SQL Server data file
// (the membership database of the test fixtures) with edits the input gives:
// each four bytes name a page, an offset in it and a byte to XOR there. The
// edited pages get their checksum made good again, so that the edits reach
// the catalog, record and large-value code behind the page checks. Every
// table listed is read; a file may fail only with the reader's own refusal.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ado/jet/jet_wire.h"
#include "ado/sqlserver/reader/mdf_file.h"
#include "ado/sqlserver/reader/mdf_pages.h"

namespace {

namespace mdf = ado::sqlserver::reader;

const std::string& Base() {
    static const std::string base = [] {
        std::ifstream in(OVEX_MDF_FUZZ_BASE, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return base;
}

const std::string& WorkFile() {
    static const std::string path = "/tmp/ovex-fuzz-mdf-" + std::to_string(getpid()) + ".mdf";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = Base();
    const std::size_t pages = file.size() / mdf::kPageSize;
    if (pages == 0) return 0;
    std::set<std::size_t> touched;
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::size_t page = data[i] % pages;
        const std::size_t offset = (data[i + 1] | (data[i + 2] << 8)) % mdf::kPageSize;
        file[page * mdf::kPageSize + offset] ^= static_cast<char>(data[i + 3]);
        touched.insert(page);
    }
    for (std::size_t page : touched) {
        auto* p = reinterpret_cast<std::uint8_t*>(&file[page * mdf::kPageSize]);
        if (mdf::U16(p + 4) & 0x0200) {
            const std::uint32_t sum = mdf::PageChecksum(p);
            for (int b = 0; b < 4; ++b) p[60 + b] = static_cast<std::uint8_t>(sum >> (8 * b));
        }
    }
    {
        std::ofstream out(WorkFile(), std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    try {
        mdf::MdfFile reader(WorkFile());
        const std::string list = reader.ListTables();
        ado::jet::wire::Reader r(list.data(), list.size());
        r.U8();
        r.U16();
        const std::uint32_t count = r.U32();
        for (std::uint32_t t = 0; t < count && !r.failed(); ++t) {
            r.Bytes();
            const std::uint32_t id = r.U32();
            if (r.failed()) break;
            try {
                (void)reader.ReadTable(id);
            } catch (const mdf::ReadFailure&) {
            }
        }
    } catch (const mdf::ReadFailure&) {
    }
    return 0;
}
