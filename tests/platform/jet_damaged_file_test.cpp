// Damaged and foreign files through the Jet provider: opening or querying them
// fails with the provider's error, quickly, and the host process lives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "jet_fixture.h"
#include "sqlite_fixture.h"

namespace {

using ovextest::OpenJet;

std::string Fixture(const std::string& name) { return ovextest::JetFixture(name); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Unrecognized(const std::string& path) {
    return "Unrecognized database format '" + path + "'.";
}

// True for the provider's texts for a damaged file, and for a protected one
// (damage to the header can make it look locked).
bool IsDamageText(const std::string& description, const std::string& path) {
    const std::string locked = "The database '" + path + "' is ";
    return description.rfind(Unrecognized(path), 0) == 0 || description.rfind(locked, 0) == 0;
}

// Opens path and reads every table of the original file. Returns "" when all
// of it worked, else the error; fails the test for any error other than the
// provider's own for damaged files (or a table the damaged catalog lost).
std::string Exercise(const std::string& path, const std::vector<std::string>& tables) {
    try {
        auto c = OpenJet(path);
        for (const auto& t : tables) {
            try {
                auto rs = c->Execute("SELECT * FROM [" + t + "]", nullptr, ado::adCmdText);
                while (!rs->GetEOF()) rs->MoveNext();
            } catch (const com::_com_error& e) {
                if (e.Error() != com::DB_E_NOTABLE) throw;
            }
        }
        return "";
    } catch (const com::_com_error& e) {
        EXPECT_EQ(e.Error(), com::E_FAIL) << e.Description();
        EXPECT_TRUE(IsDamageText(e.Description(), path)) << e.Description();
        return e.Description();
    }
}

struct FileCase {
    const char* name;
    std::size_t pageSize;
    std::vector<std::string> tables;
    std::vector<std::size_t> pages;  // catalog, table definitions, data
};

const FileCase kFiles[] = {
    {"nwind.mdb",
     2048,
     {"Order Details", "Orders", "Products", "Shippers", "Categories", "Customers", "Employees",
      "Suppliers", "Umsätze"},
     {1, 2, 23, 77, 94, 415, 449, 567, 753, 100, 500, 1000}},
    {"DateTestDatabase.mdb", 4096, {"DateTest"}, {1, 2, 18, 19, 20, 30, 60}},
    // Rows moved to other pages (27 points into 28 and 31).
    {"jackcess__V2000_overflowTestV2000.mdb", 4096, {"Table1"}, {2, 14, 24, 27, 28, 31}},
    // ACE, with an attachment column whose values are in a table of their own
    // (complex column directory 57/80, value table 97/91,112).
    {"mdb-reader__V2016_attachments.accdb",
     4096,
     {"Table1", "Table1.Attachments"},
     {2, 17, 57, 64, 80, 91, 97, 111, 112}},
};

// The fixture file of that name: the project's own Jet files, or the public
// Jet 4 and ACE ones.
std::string FixturePath(const std::string& name) {
    return name.find("__") != std::string::npos ? ovextest::JetPublicFixture(name) : Fixture(name);
}

struct Variant {
    std::string label;
    std::string bytes;
    bool mustFail;
};

std::vector<Variant> Variants(const FileCase& f, const std::string& original) {
    std::vector<Variant> out;
    const std::size_t size = original.size();
    // Cut short: within the header, within the catalog, and further in.
    for (std::size_t len : {std::size_t{0}, std::size_t{20}, f.pageSize - 1, 2 * f.pageSize,
                            3 * f.pageSize, size / 3, size / 2, size - 1})
        out.push_back({"truncated at " + std::to_string(len), original.substr(0, len),
                       len <= 3 * f.pageSize});
    // The header: its signature, its format byte, and the rest of the first page.
    for (std::size_t at : {std::size_t{4}, std::size_t{0x14}}) {
        std::string b = original;
        b[at] = static_cast<char>(b[at] ^ 0x5a);
        out.push_back({"header byte " + std::to_string(at) + " flipped", b, true});
    }
    {
        std::string b = original;
        for (std::size_t i = 0x18; i < f.pageSize; i += 7) b[i] = static_cast<char>(b[i] ^ 0xa5);
        out.push_back({"header page scrambled", b, false});
    }
    // Pages zeroed or scrambled: the catalog, table definitions, data.
    std::mt19937 rng(20240611);
    for (std::size_t page : f.pages) {
        if ((page + 1) * f.pageSize > size) continue;
        std::string zeroed = original;
        std::fill_n(zeroed.begin() + page * f.pageSize, f.pageSize, '\0');
        out.push_back({"page " + std::to_string(page) + " zeroed", zeroed, page == 2});
        for (int round = 0; round < 3; ++round) {
            std::string b = original;
            for (int k = 0; k < 24; ++k) {
                std::size_t at = page * f.pageSize + rng() % f.pageSize;
                b[at] = static_cast<char>(rng());
            }
            out.push_back({"page " + std::to_string(page) + " scrambled #" + std::to_string(round),
                           b, false});
        }
    }
    return out;
}

TEST(JetDamagedFile, EveryDamageEndsInTheProviderErrorOrInData) {
    ovextest::TempDir dir;
    for (const auto& f : kFiles) {
        const std::string original = ReadAll(FixturePath(f.name));
        ASSERT_GT(original.size(), 0u) << f.name;
        std::size_t failed = 0, total = 0;
        for (const auto& v : Variants(f, original)) {
            SCOPED_TRACE(std::string(f.name) + ": " + v.label);
            const std::string path = dir.File("damaged-" + std::to_string(total++) + ".mdb");
            WriteAll(path, v.bytes);
            auto start = std::chrono::steady_clock::now();
            std::string error = Exercise(path, f.tables);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
            EXPECT_LT(ms, 5000);
            if (v.mustFail) {
                EXPECT_FALSE(error.empty());
            }
            if (!error.empty()) ++failed;
        }
        // Most of these damages are fatal to the file; the reader saw that.
        EXPECT_GT(failed, total / 4) << f.name;
    }
}

TEST(JetDamagedFile, MissingAndForeignFilesGiveTheExactTexts) {
    ovextest::TempDir dir;
    const std::string text = dir.File("notes.mdb");
    WriteAll(text, "just some text, not a database\n");
    const std::string sqlite = dir.File("other.mdb");
    ovextest::WriteSqliteFile(sqlite, "CREATE TABLE t (a INTEGER);");
    std::string newer = ReadAll(Fixture("DateTestDatabase.mdb"));
    newer[0x14] = 0x02;  // the format byte of the later, unsupported versions
    const std::string ace = dir.File("newer.mdb");
    WriteAll(ace, newer);
    const std::string missing = dir.File("missing.mdb");

    struct Case {
        std::string path;
        std::string description;
    };
    const Case cases[] = {
        {missing, "Could not find file '" + missing + "'."},
        {dir.path().string(),
         "Could not open file '" + dir.path().string() + "': not a regular file."},
        {text, Unrecognized(text)},
        {sqlite, Unrecognized(sqlite)},
        {ace, Unrecognized(ace)},
    };
    for (const auto& tc : cases) {
        try {
            OpenJet(tc.path);
            ADD_FAILURE() << "opened " << tc.path;
        } catch (const com::_com_error& e) {
            EXPECT_EQ(e.Error(), com::E_FAIL) << tc.path;
            EXPECT_EQ(e.Description(), tc.description) << tc.path;
        }
    }
}

TEST(JetDamagedFile, TheFileIsOnlyRead) {
    ovextest::TempDir dir;
    const std::string path = dir.File("copy.mdb");
    const std::string original = ReadAll(Fixture("nwind.mdb"));
    WriteAll(path, original);
    {
        auto c = OpenJet(path);
        auto rs = c->Execute("SELECT COUNT(*) AS N FROM Orders", nullptr, ado::adCmdText);
        EXPECT_EQ(rs->ValueAt(0).ToInt32(), 830);
        c->Close();
    }
    EXPECT_EQ(ReadAll(path), original);
    std::size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(dir.path());
         it != std::filesystem::directory_iterator(); ++it)
        ++entries;
    EXPECT_EQ(entries, 1u);  // no lock or journal file beside it
}

}  // namespace

namespace {

// What happens to the reader reaches the host as the provider's error, with
// the reader's own words as detail; a reader that is not there is a provider
// that is not installed.
TEST(JetDamagedFile, ReaderFailuresReachTheConnectionAsErrors) {
    ovextest::TempDir dir;
    const std::string crashing = dir.File("crashing-reader");
    std::ofstream(crashing)
        << "#!/bin/sh\necho 'mdb_read_table: Page 2 is bad' >&2\nkill -SEGV $$\n";
    std::filesystem::permissions(crashing, std::filesystem::perms::owner_all);
    // Killed from outside (the out-of-memory killer, an operator): nothing
    // wrong with the file.
    const std::string killed = dir.File("killed-reader");
    std::ofstream(killed) << "#!/bin/sh\nkill -KILL $$\n";
    std::filesystem::permissions(killed, std::filesystem::perms::owner_all);
    const std::string path = Fixture("nwind.mdb");

    struct Case {
        std::string reader;
        com::HRESULT hr;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {crashing, com::E_FAIL, {Unrecognized(path), "signal 11", "Page 2 is bad"}},
        {killed, com::E_FAIL, {"Could not read file '" + path + "': the reader was killed"}},
        {dir.File("no-such-reader"), com::ADO_E_PROVIDER_NOT_FOUND, {"Provider cannot be found"}},
    };
    for (const auto& tc : cases) {
        setenv("OVEX_MDB_READER", tc.reader.c_str(), 1);
        try {
            OpenJet(path);
            ADD_FAILURE() << "opened with " << tc.reader;
        } catch (const com::_com_error& e) {
            EXPECT_EQ(e.Error(), tc.hr) << e.Description();
            for (const auto& part : tc.parts)
                EXPECT_NE(e.Description().find(part), std::string::npos) << e.Description();
            if (tc.reader == killed) {
                EXPECT_EQ(e.Description().find("Unrecognized"), std::string::npos);
            }
        }
        unsetenv("OVEX_MDB_READER");
    }
}

}  // namespace
