// What a process keeps of the Jet files it read: an unchanged file is opened
// again without a reader, a changed one is read anew, several threads opening
// one file at once all see it whole, and the cache stays within its bound.
#include "ado/jet/jet_file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ado/ado.h"
#include "com_failure.h"
#include "jet_fixture.h"

namespace {

namespace fs = std::filesystem;
using ovextest::OpenJet;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void SetMtime(const std::string& path, const timespec& when) {
    timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec Mtime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

std::string Text(ado::_ConnectionPtr& c, const std::string& sql) {
    return c->Execute(sql, nullptr, ado::adCmdText)->ValueAt(0).ToString();
}

// A modification time well in the past, so that the file counts as settled.
constexpr timespec kLastYear{1700000000, 123456789};

// A private copy of a fixture in a folder of its own, last modified long ago;
// the process's cache starts empty for each test.
class JetFileCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ado::jet::JetFileCache::Shared().Reset(std::size_t{256} << 20);
        char tmpl[] = "/tmp/ovex-jet-cache-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        copy_ = dir_ + "/copy.mdb";
        fs::copy_file(ovextest::JetFixture("nwind.mdb"), copy_);
        SetMtime(copy_, kLastYear);
    }
    void TearDown() override {
        unsetenv("OVEX_MDB_READER");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_, copy_;
};

constexpr const char* kShipper = "SELECT CompanyName FROM Shippers WHERE ShipperID = 1";

// With no reader to be started, the second open still answers every query on
// the tables the first one imported; only a table not imported needs a reader.
TEST_F(JetFileCacheTest, ReopenOfAnUnchangedFileStartsNoReader) {
    {
        auto c = OpenJet(copy_);
        EXPECT_EQ(Text(c, "SELECT COUNT(*) FROM Orders"), "830");
        EXPECT_EQ(Text(c, kShipper), "Speedy Express");
    }
    setenv("OVEX_MDB_READER", (dir_ + "/no-such-reader").c_str(), 1);
    auto c = OpenJet(copy_);
    EXPECT_EQ(Text(c, "SELECT COUNT(*) FROM Orders"), "830");
    EXPECT_EQ(Text(c, kShipper), "Speedy Express");
    EXPECT_EQ(Text(c, "SELECT MAX(OrderID) FROM orders"), "11077");
    EXPECT_THROW(c->Execute("DELETE FROM Orders", nullptr, ado::adCmdText), com::_com_error);
    auto f = ovextest::CatchComError([&] { Text(c, "SELECT COUNT(*) FROM Products"); });
    EXPECT_EQ(f.hr, com::ADO_E_PROVIDER_NOT_FOUND) << f.description;
}

// A file whose modification time has not settled is read anew at each open:
// a rewrite of the same size within one tick of the file system's clock
// would keep its identity. Modified just now or ahead of the clock: not kept;
// ten seconds ago: kept. (Far enough from the two-second edge that the test
// never races the clock.)
TEST_F(JetFileCacheTest, AFileChangedJustNowIsNotKept) {
    struct Case {
        const char* name;
        long offsetSeconds;  // the modification time relative to now
        bool kept;
    } const cases[] = {
        {"an hour ahead", 3600, false},
        {"now", 0, false},
        {"ten seconds ago", -10, true},
    };
    for (const Case& c : cases) {
        ado::jet::JetFileCache::Shared().Reset(std::size_t{256} << 20);
        unsetenv("OVEX_MDB_READER");
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        SetMtime(copy_, timespec{now.tv_sec + c.offsetSeconds, 0});
        {
            auto connection = OpenJet(copy_);
            EXPECT_EQ(Text(connection, kShipper), "Speedy Express") << c.name;
        }
        setenv("OVEX_MDB_READER", (dir_ + "/no-such-reader").c_str(), 1);
        auto f = ovextest::CatchComError([&] {
            auto connection = OpenJet(copy_);
            Text(connection, kShipper);
        });
        EXPECT_EQ(f.hr, c.kept ? com::S_OK : com::ADO_E_PROVIDER_NOT_FOUND)
            << c.name << ": " << f.description;
    }
}

// Each way a file can change behind the cache; the reopen must read the new file.
TEST_F(JetFileCacheTest, ReopenOfAChangedFileReadsItAgain) {
    struct Case {
        const char* change;
        std::function<void(const std::string& path, const std::string& dir)> apply;
        const char* sql;
        const char* expected;
    };
    // The same bytes with the first shipper renamed in place: same size.
    auto renamed = [](const std::string& path) {
        std::string bytes = ReadAll(path);
        for (std::size_t at = 0; (at = bytes.find("Speedy Express", at)) != std::string::npos;)
            bytes.replace(at, 14, "Speedy Exprexx");
        return bytes;
    };
    const Case cases[] = {
        {"another file written over it",
         [](const std::string& path, const std::string&) {
             WriteAll(path, ReadAll(ovextest::JetFixture("DateTestDatabase.mdb")));
         },
         "SELECT COUNT(*) FROM DateTest", "6"},
        {"same size, new modification time",
         [&](const std::string& path, const std::string&) {
             const timespec old = Mtime(path);
             WriteAll(path, renamed(path));
             SetMtime(path, timespec{old.tv_sec, (old.tv_nsec + 1) % 1000000000});
         },
         kShipper, "Speedy Exprexx"},
        {"same size, same modification time put back (only the change time moves)",
         [&](const std::string& path, const std::string&) {
             const timespec old = Mtime(path);
             WriteAll(path, renamed(path));
             SetMtime(path, old);
         },
         kShipper, "Speedy Exprexx"},
        {"same size and time, another inode (renamed over it)",
         [&](const std::string& path, const std::string& dir) {
             const timespec old = Mtime(path);
             const std::string next = dir + "/next.mdb";
             WriteAll(next, renamed(path));
             SetMtime(next, old);
             ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
         },
         kShipper, "Speedy Exprexx"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.change);
        fs::remove(copy_);
        fs::copy_file(ovextest::JetFixture("nwind.mdb"), copy_);
        SetMtime(copy_, kLastYear);
        {
            auto c = OpenJet(copy_);
            ASSERT_EQ(Text(c, kShipper), "Speedy Express");
        }
        tc.apply(copy_, dir_);
        auto c = OpenJet(copy_);
        EXPECT_EQ(Text(c, tc.sql), tc.expected);
    }
}

// One session never answers from two versions of its file: a table brought
// in after the file changed comes with every other table read afresh.
TEST_F(JetFileCacheTest, ASessionNeverMixesTwoVersionsOfItsFile) {
    auto c = OpenJet(copy_);
    ASSERT_EQ(Text(c, kShipper), "Speedy Express");
    // Rewritten in place, size and modification time as they were.
    const timespec old = Mtime(copy_);
    std::string bytes = ReadAll(copy_);
    for (std::size_t at = 0; (at = bytes.find("Speedy Express", at)) != std::string::npos;)
        bytes.replace(at, 14, "Speedy Exprexx");
    WriteAll(copy_, bytes);
    SetMtime(copy_, old);
    // A query answered from the tables already read stays on the first version;
    // the next one that needs a table starts over on the second.
    EXPECT_EQ(Text(c, kShipper), "Speedy Express");
    EXPECT_EQ(Text(c, "SELECT COUNT(*) FROM Orders"), "830");
    EXPECT_EQ(Text(c, kShipper), "Speedy Exprexx");

    // Another file written over it: the tables of the first file are gone.
    WriteAll(copy_, ReadAll(ovextest::JetFixture("DateTestDatabase.mdb")));
    EXPECT_EQ(Text(c, "SELECT COUNT(*) FROM DateTest"), "6");
    auto f = ovextest::CatchComError([&] { Text(c, kShipper); });
    EXPECT_EQ(f.hr, com::DB_E_NOTABLE) << f.description;
}

// Eight threads open the file at once, twice over (the second time from what
// the first round left), each querying several tables.
TEST_F(JetFileCacheTest, ConcurrentOpensOfOneFile) {
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                try {
                    auto c = OpenJet(copy_);
                    const char* table = t % 2 ? "Orders" : "Customers";
                    seen[t] = Text(c, std::string("SELECT COUNT(*) FROM ") + table) + " " +
                              Text(c, kShipper);
                } catch (const com::_com_error& e) {
                    seen[t] = e.Description();
                }
            });
        }
        for (auto& th : threads) th.join();
        for (std::size_t t = 0; t < seen.size(); ++t)
            EXPECT_EQ(seen[t], std::string(t % 2 ? "830" : "91") + " Speedy Express")
                << "round " << round << ", thread " << t;
    }
}

ado::jet::FileIdentity Identity(const std::string& path, long mtime = 1) {
    ado::jet::FileIdentity id;
    id.path = path;
    id.inode = 7;
    id.size = 100;
    id.mtimeSeconds = mtime;
    return id;
}

std::shared_ptr<const ado::jet::MirrorImage> Image(std::size_t bytes,
                                                   std::set<std::uint32_t> tables) {
    auto image = std::make_shared<ado::jet::MirrorImage>();
    image->size = bytes;
    image->tables = std::move(tables);
    return image;
}

// The rules of the cache itself: which image wins, what a changed file loses,
// and which entries go when the images outgrow the bound.
TEST(JetFileCache, KeepsSupersetsDropsChangedFilesAndEvictsTheLeastRecentlyUsed) {
    ado::jet::JetFileCache cache(1000);
    auto catalog = std::make_shared<const ado::jet::FileCatalog>();

    cache.PutImage(Identity("/a"), Image(10, {1}));  // no catalog yet: ignored
    EXPECT_EQ(cache.Find(Identity("/a")).catalog, nullptr);

    cache.PutCatalog(Identity("/a"), catalog);
    cache.PutImage(Identity("/a"), Image(100, {1, 2}));
    cache.PutImage(Identity("/a"), Image(50, {1, 3}));  // would lose table 2
    ASSERT_NE(cache.Find(Identity("/a")).image, nullptr);
    EXPECT_EQ(cache.Find(Identity("/a")).image->tables, (std::set<std::uint32_t>{1, 2}));
    cache.PutImage(Identity("/a"), Image(200, {1, 2, 3}));
    EXPECT_EQ(cache.ImageBytes(), 200u);

    // The same path with another modification time is another file.
    EXPECT_EQ(cache.Find(Identity("/a", 2)).catalog, nullptr);
    EXPECT_EQ(cache.Find(Identity("/a")).catalog, nullptr);
    EXPECT_EQ(cache.ImageBytes(), 0u);

    for (const char* path : {"/b", "/c", "/d"}) {
        cache.PutCatalog(Identity(path), catalog);
        cache.PutImage(Identity(path), Image(400, {1}));
        if (std::string(path) == "/c") cache.Find(Identity("/b"));  // /b used after /c came
    }
    EXPECT_NE(cache.Find(Identity("/b")).image, nullptr);
    EXPECT_EQ(cache.Find(Identity("/c")).catalog, nullptr);  // least recently used
    EXPECT_NE(cache.Find(Identity("/d")).image, nullptr);
    EXPECT_EQ(cache.ImageBytes(), 800u);

    // An image larger than the whole bound is not kept, nor does it push others out.
    cache.PutCatalog(Identity("/e"), catalog);
    cache.PutImage(Identity("/e"), Image(2000, {1}));
    EXPECT_NE(cache.Find(Identity("/e")).catalog, nullptr);
    EXPECT_EQ(cache.Find(Identity("/e")).image, nullptr);
    EXPECT_EQ(cache.ImageBytes(), 800u);
}

}  // namespace
