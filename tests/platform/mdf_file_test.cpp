// What the data file reader refuses, on real files with one catalog field
// changed (and the page's checksum made good again): a column of a type it
// does not read, and a compressed table. The refusal names the table and the
// feature, and reading the other tables is not affected.
#include "ado/sqlserver/reader/mdf_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ado/sqlserver/reader/mdf_catalog.h"
#include "ado/sqlserver/reader/mdf_pages.h"
#include "ado/sqlserver/reader/mdf_record.h"

namespace {

namespace mdf = ado::sqlserver::reader;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("ovex-mdf-") + std::to_string(getpid()) + "-" + name))
        .string();
}

// Calls change(record start, fixed size) for every live record of the pages
// that object's rows are on, then makes those pages' checksums good again.
void EditRows(std::string& file, std::uint32_t object,
              const std::function<void(std::uint8_t*, std::size_t)>& change) {
    for (std::size_t n = 0; n < file.size() / mdf::kPageSize; ++n) {
        auto* page = reinterpret_cast<std::uint8_t*>(&file[n * mdf::kPageSize]);
        if (page[0] != 1 || page[1] != mdf::kDataPage || mdf::U32(page + 24) != object) continue;
        for (unsigned s = 0; s < mdf::PageFile::SlotCount(page); ++s) {
            const mdf::RecordBytes bytes =
                mdf::PageFile::Record(page, static_cast<std::uint32_t>(n), s);
            mdf::Record record(bytes, static_cast<std::uint32_t>(n));
            if (record.kind() == mdf::kPrimaryRecord)
                change(const_cast<std::uint8_t*>(bytes.data), record.fixed().size);
        }
        if (mdf::U16(page + 4) & 0x0200) {
            const std::uint32_t sum = mdf::PageChecksum(page);
            std::memcpy(page + 60, &sum, 4);  // little-endian hosts
        }
    }
}

std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

std::uint32_t TableId(const std::string& path, const std::string& name) {
    mdf::PageFile pages(path);
    mdf::Catalog catalog(pages);
    for (const auto& t : catalog.tables())
        if (t.name == name) return static_cast<std::uint32_t>(t.id);
    return 0;
}

std::string Refusal(const std::string& path, std::uint32_t table) {
    try {
        mdf::MdfFile file(path);
        file.ReadTable(table);
    } catch (const mdf::ReadFailure& e) {
        return e.what();
    }
    return "(read)";
}

TEST(MdfFile, RefusesAColumnOfATypeItDoesNotRead) {
    const std::string original = std::string(OVEX_TEST_DATA_DIR) + "/mdf/aspnetdb-c29m.mdf";
    const std::uint32_t versions = TableId(original, "aspnet_SchemaVersions");
    ASSERT_NE(versions, 0u);
    std::string file = ReadAll(original);
    // syscolpars (object 41): the table's row named CompatibleSchemaVersion
    // (object id at 4, name the first variable column) gets the type id of
    // xml (241) in its type byte (offset 14).
    const std::string name = Utf16("CompatibleSchemaVersion");
    int changed = 0;
    EditRows(file, 41, [&](std::uint8_t* record, std::size_t fixedSize) {
        if (fixedSize <= 14 || mdf::U32(record + 4) != versions) return;
        const std::size_t columns = mdf::U16(record + fixedSize);
        const std::size_t variables = fixedSize + 2 + (columns + 7) / 8;
        const std::size_t start = variables + 2 + 2 * mdf::U16(record + variables);
        const std::size_t end = mdf::U16(record + variables + 2) & 0x7FFF;
        if (std::string(reinterpret_cast<const char*>(record) + start, end - start) == name) {
            record[14] = 241;
            ++changed;
        }
    });
    ASSERT_EQ(changed, 1);
    const std::string path = TempPath("xml.mdf");
    std::ofstream(path, std::ios::binary) << file;
    EXPECT_EQ(Refusal(path, versions),
              "table 'aspnet_SchemaVersions' cannot be read: column 'CompatibleSchemaVersion' is "
              "of type xml, which is not supported");
    EXPECT_EQ(Refusal(path, TableId(path, "aspnet_Applications")), "(read)");
    std::filesystem::remove(path);
}

TEST(MdfFile, RefusesACompressedTable) {
    const char* dir = std::getenv("OVEX_MDF_FIXTURES");
    if (!dir || !*dir)
        GTEST_SKIP() << "set OVEX_MDF_FIXTURES to the folder of the shared .mdf fixtures";
    const std::string original = std::string(dir) + "/nw-itsligo.mdf";
    const std::uint32_t shippers = TableId(original, "Shippers");
    ASSERT_NE(shippers, 0u);
    std::string file = ReadAll(original);
    // sysrowsets (object 5) of a 2008 file: the object id at 13, the
    // compression level at 39.
    int changed = 0;
    EditRows(file, 5, [&](std::uint8_t* record, std::size_t fixedSize) {
        if (fixedSize > 39 && mdf::U32(record + 13) == shippers) {
            record[39] = 2;
            ++changed;
        }
    });
    ASSERT_GE(changed, 1);
    const std::string path = TempPath("compressed.mdf");
    std::ofstream(path, std::ios::binary) << file;
    EXPECT_EQ(Refusal(path, shippers),
              "table 'Shippers' cannot be read: it uses page compression, which is not supported");
    EXPECT_EQ(Refusal(path, TableId(path, "Region")), "(read)");
    std::filesystem::remove(path);
}

}  // namespace
