// Damaged database files, derived from the Jet and data file fixtures and the sample SQLite
// database: truncated at many lengths, bytes flipped in the header and in
// pages, pages zeroed, random bytes, an empty file and a text file named .mdb.
// Each is opened and queried through the request facade as a host would.
// Every call must end in a status, with exactly one reported failure for each
// failed call and none for a success, within bounded time and memory; the file
// keeps its bytes and no reader process is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "com/com_error.h"
#include "facade_session.h"
#include "recorded_events.h"
#include "reliability_support.h"
#include "s_databaseconnection.h"
#include "s_spaceexception.h"
#include "sqlite_fixture.h"

namespace {

using reliability::ReadFile;
using reliability::WriteFile;

struct Damaged {
    std::string name;  // what was done, for the failure message
    std::string extension;
    std::string bytes;
};

// The page size of the file: SQLite keeps it at offset 16 (1 meaning 65536);
// Jet files use 2048 (version 3) or 4096 bytes, SQL Server data files 8192.
std::size_t PageSize(const std::string& bytes, const std::string& extension) {
    if (extension == ".mdf") return 8192;
    if (extension == ".sqlite" && bytes.size() > 18) {
        const std::size_t size =
            (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
        return size == 1 ? 65536 : (size >= 512 ? size : 4096);
    }
    return bytes.size() > 0x14 && bytes[0x14] == 0 ? 2048 : 4096;
}

// About a hundred damaged copies of one database file.
void Derive(const std::string& label, const std::string& original, const std::string& extension,
            std::vector<Damaged>& out) {
    std::mt19937 random(12345);
    const std::size_t size = original.size();
    const std::size_t page = PageSize(original, extension);
    const std::size_t pages = size / page;

    // Truncated: inside the header, at and around page boundaries, in the middle.
    std::vector<std::size_t> lengths = {1, 2, 15, 16, 17, 99, 100, 101, 511, 512, 1024};
    for (std::size_t p = 1; p < pages && lengths.size() < 34; p += (pages > 22 ? pages / 22 : 1)) {
        lengths.push_back(p * page - 1);
        lengths.push_back(p * page + 1);
    }
    lengths.push_back(size / 2);
    lengths.push_back(size - 1);
    for (std::size_t length : lengths) {
        if (length < size) {
            out.push_back({label + " truncated to " + std::to_string(length), extension,
                           original.substr(0, length)});
        }
    }
    // One byte inverted in the header.
    for (std::size_t offset = 0; offset < 100 && offset < size; offset += 3) {
        std::string bytes = original;
        bytes[offset] = static_cast<char>(~bytes[offset]);
        out.push_back(
            {label + " header byte " + std::to_string(offset) + " inverted", extension, bytes});
    }
    // Random bytes of random pages overwritten.
    for (int i = 0; i < 20; ++i) {
        std::string bytes = original;
        const std::size_t start = (random() % pages) * page;
        for (int k = 0; k < 16; ++k) {
            bytes[start + random() % page] = static_cast<char>(random());
        }
        out.push_back(
            {label + " page at " + std::to_string(start) + " scribbled #" + std::to_string(i),
             extension, bytes});
    }
    // Whole pages zeroed: the first few and some further in.
    for (std::size_t p = 0; p < pages && p < 24; p += (p < 4 ? 1 : pages / 20 + 1)) {
        std::string bytes = original;
        bytes.replace(p * page, page, page, '\0');
        out.push_back({label + " page " + std::to_string(p) + " zeroed", extension, bytes});
    }
    // Random content: keeping the header, or none of it.
    for (int i = 0; i < 4; ++i) {
        std::string bytes(i % 2 == 0 ? size : page * 3, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        if (i >= 2) bytes.replace(0, 100, original, 0, 100);
        out.push_back({label + " random bytes #" + std::to_string(i), extension, bytes});
    }
}

std::vector<Damaged> AllDamagedFiles() {
    std::vector<Damaged> files;
    Derive("DateTestDatabase.mdb", ReadFile(reliability::JetFixture("DateTestDatabase.mdb")),
           ".mdb", files);
    Derive("nwind.mdb", ReadFile(reliability::JetFixture("nwind.mdb")), ".mdb", files);
    Derive("sample-limits.sqlite", ReadFile(reliability::SampleDatabase()), ".sqlite", files);
    Derive("aspnetdb-c29m.mdf", ReadFile(reliability::MdfFixture("aspnetdb-c29m.mdf")), ".mdf",
           files);
    files.push_back({"empty .mdb", ".mdb", ""});
    files.push_back({"empty .sqlite", ".sqlite", ""});
    files.push_back({"text named .mdb", ".mdb", "RULE_ID,MASK_ID\n1,75\nthis is not a database\n"});
    files.push_back(
        {"text named .sqlite", ".sqlite", "SQLite format 3 is what it says, no more\n"});
    return files;
}

// Runs one session on path, counting the events reported by each call.
struct CountedSession {
    reliability::SessionResult result;
    std::string eventFault;  // a call that reported more than it should
};

CountedSession RunCounted(const std::string& path) {
    CountedSession counted;
    reliability::SessionResult& result = counted.result;
    Ovex_LimitsReadOnlyRequests facade;

    auto check = [&](const char* call, int status, bool failureMustBeReported) {
        const std::size_t events = recorded_events::Count();
        recorded_events::Clear();
        const bool ok = status == OVEX_ERROR ? (failureMustBeReported ? events == 1 : events <= 1)
                                             : events == 0;
        if (!ok) {
            counted.eventFault += std::string(call) + " status " + std::to_string(status) +
                                  " with " + std::to_string(events) + " events; ";
        }
    };

    recorded_events::Clear();
    result.open = facade.openConnectionToOvexLimitsDb(path.c_str());
    check("open", result.open, true);
    // The requests one by one, so that each call's events are counted alone.
    reliability::SessionResult requests;
    reliability::RunRequests(facade, requests);
    result.extract = requests.extract;
    result.extractByExam = requests.extractByExam;
    result.latitude = requests.latitude;
    result.serviceCode = requests.serviceCode;
    result.fault = requests.fault;
    // RunRequests makes four calls; each failed one reports exactly one event.
    const std::size_t events = recorded_events::Count();
    recorded_events::Clear();
    int failed = 0;
    for (int status :
         {requests.extract, requests.extractByExam, requests.latitude, requests.serviceCode}) {
        failed += status == OVEX_ERROR ? 1 : 0;
    }
    const bool requestsOk =
        events == static_cast<std::size_t>(failed) && (result.open == OVEX_OK || failed == 4);
    if (!requestsOk) {
        counted.eventFault += "requests: " + std::to_string(failed) + " failed with " +
                              std::to_string(events) + " events; ";
    }
    result.close = facade.closeConnectionToOvexLimitsDb();
    check("close", result.close, true);
    return counted;
}

// Reads every field of every row of the fixtures' tables through the database
// connection; a damaged file may fail only with the data-access errors.
std::string ReadTables(const std::string& path) {
    try {
        S_DatabaseConnection connection(path.c_str(), true);
        for (const char* table : {"DateTest", "Orders", "Products", "Customers",
                                  "aspnet_SchemaVersions", "aspnet_Applications"}) {
            try {
                ado::_RecordsetPtr rows =
                    connection.ExecuteSql(std::string("SELECT * FROM [") + table + "]");
                const ado::FieldsPtr fields = rows->GetFields();
                for (; !rows->GetEOF(); rows->MoveNext()) {
                    for (std::int32_t column = 0; column < fields->GetCount(); ++column) {
                        (void)fields->GetItem(column)->GetValue();
                    }
                }
            } catch (const com::_com_error&) {
            }
        }
    } catch (const S_SpaceException&) {
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    } catch (...) {
        return "unexpected exception";
    }
    return "";
}

TEST(DamagedFiles, EveryCallEndsInAStatusWithItsReportAndTheFileUnchanged) {
    ASSERT_TRUE(recorded_events::Install()) << recorded_events::LibraryPath();
    const std::vector<Damaged> files = AllDamagedFiles();
    ASSERT_GE(files.size(), 300u);

    ovextest::TempDir dir;
    const int childrenBefore = reliability::ChildProcesses();
    const int descriptorsBefore = reliability::OpenDescriptors();
    const long residentBefore = reliability::ResidentKiB();
    int opened = 0;
    double slowest = 0;
    std::string slowestName;

    for (std::size_t i = 0; i < files.size(); ++i) {
        const Damaged& file = files[i];
        const std::string path = dir.File("damaged" + std::to_string(i) + file.extension);
        WriteFile(path, file.bytes);

        const auto start = std::chrono::steady_clock::now();
        const CountedSession session = RunCounted(path);
        if (file.extension == ".mdb" || file.extension == ".mdf") {
            const std::string fault = ReadTables(path);
            EXPECT_TRUE(fault.empty()) << file.name << ": " << fault;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > slowest) {
            slowest = seconds;
            slowestName = file.name;
        }
        opened += session.result.open == OVEX_OK ? 1 : 0;

        EXPECT_TRUE(session.result.fault.empty()) << file.name << ": " << session.result.fault;
        EXPECT_TRUE(session.eventFault.empty()) << file.name << ": " << session.eventFault;
        EXPECT_LT(seconds, 45.0) << file.name << " took too long";
        EXPECT_TRUE(ReadFile(path) == file.bytes) << file.name << " was changed";
        EXPECT_EQ(reliability::CountEntries(dir.path().string()), 1)
            << file.name << ": a file was left beside the database";
        EXPECT_EQ(reliability::ChildProcesses(), childrenBefore)
            << file.name << ": a reader process outlived its session";
        std::remove(path.c_str());
    }

    EXPECT_LE(reliability::OpenDescriptors(), descriptorsBefore) << "descriptors leaked";
    // The sessions hold nothing once closed; a few MiB of allocator slack at most.
    if (reliability::kResidentSizeMeaningful) {
        EXPECT_LT(reliability::ResidentKiB() - residentBefore, 64 * 1024) << "memory grew";
    }
    std::printf("%zu damaged files, %d opened, slowest %.2f s (%s)\n", files.size(), opened,
                slowest, slowestName.c_str());
}

}  // namespace
