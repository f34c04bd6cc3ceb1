// The ".mdb" provider: a session on one Jet 3 or Jet 4 file, read only.
//
// The file is read by a reader process of its own (jet_reader_process.h), one
// per open file, which stays with the session and sends each table the first
// time a query names it. The session copies that table into an in-memory
// SQLite database, where the (already translated) statements run: a statement
// that SQLite answers with "no such table: X" gets X imported and runs again.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>

#include "ado/jet/jet_mirror.h"
#include "ado/jet/jet_wire.h"
#include "ado/jet/jet_reader_process.h"
#include "ado/jet/jet_statement.h"
#include "ado/jetsql/jet_sql.h"
#include "ado/provider.h"
#include "com/com_error.h"

namespace ado::detail {
namespace {

constexpr const char* kSource = "Microsoft.Jet.OLEDB.4.0";
constexpr const char* kNoSuchTable = "no such table: ";

[[noreturn]] void Throw(com::HRESULT hr, const std::string& description) {
    throw com::_com_error(hr, kSource, description);
}

std::string Unrecognized(const std::string& path) {
    return "Unrecognized database format '" + path + "'.";
}

// True when the first bytes are those of a Jet 3 or Jet 4 database.
bool HasJetHeader(int fd) {
    unsigned char head[0x15];
    std::size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    static const unsigned char kMagic[] = {0x00, 0x01, 0x00, 0x00, 'S', 't', 'a', 'n', 'd', 'a',
                                           'r',  'd',  ' ',  'J',  'e', 't', ' ', 'D', 'B', 0x00};
    return std::memcmp(head, kMagic, sizeof kMagic) == 0 && head[0x14] <= 1;
}

class JetSession final : public Session {
public:
    explicit JetSession(std::string path) : path_(std::move(path)) {
        struct stat st {};
        if (path_.empty() || stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            Throw(com::E_FAIL, "Could not find file '" + path_ + "'.");
        int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Throw(com::E_FAIL, "Could not open file '" + path_ + "'.");
        bool jet = HasJetHeader(fd);
        close(fd);
        if (!jet) Throw(com::E_FAIL, Unrecognized(path_));

        jet::ReaderLimits limits;
        // Room for libmdb, the whole file's pages and one table's answer.
        limits.memoryMiB = 1024 + 3 * static_cast<long>(st.st_size >> 20);
        try {
            reader_ = std::make_unique<jet::ReaderProcess>(jet::LocateReaderProgram(), path_, limits);
            catalog_ = jet::ParseCatalog(reader_->Request(jet::wire::kListTables, {}));
        } catch (const jet::ReaderError& e) {
            if (e.notInstalled())
                Throw(com::ADO_E_PROVIDER_NOT_FOUND,
                      std::string("Provider cannot be found. It may not be properly installed. (") +
                          e.what() + ")");
            Throw(com::E_FAIL, Unrecognized(path_) + " " + e.what());
        } catch (const jet::MalformedAnswer& e) {
            Throw(com::E_FAIL, Unrecognized(path_) + " " + e.what());
        }

        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK ||
            jetsql::RegisterJetFunctions(db_) != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            Throw(com::E_FAIL, "Cannot open the in-memory database: " + msg);
        }
    }

    ~JetSession() override { Close(); }

    std::shared_ptr<ResultSet> Execute(const std::string& sql) override {
        if (!db_) Throw(com::ADO_E_OBJECT_CLOSED, "Operation is not allowed when the object is closed.");
        // Each round either succeeds or brings in one more table.
        for (std::size_t round = 0;; ++round) {
            try {
                return jet::RunStatement(db_, sql);
            } catch (const jet::StatementFailure& f) {
                if (f.message.rfind(kNoSuchTable, 0) != 0 || round > catalog_.tables.size())
                    ThrowStatementFailure(f);
                std::string name = f.message.substr(std::strlen(kNoSuchTable));
                if (name.rfind("main.", 0) == 0) name.erase(0, 5);
                Bring(name);
            }
        }
    }

    std::int32_t BeginTrans() override {
        RequireOpen();
        return ++level_;
    }
    void CommitTrans() override { EndTrans(); }
    void RollbackTrans() override { EndTrans(); }

    void UpdateRow(const std::string&, std::int64_t, const std::vector<std::string>&,
                   const std::vector<com::_variant_t>&) override {
        Throw(com::E_FAIL, "Cannot update. Database or object is read-only.");
    }

    void Close() override {
        reader_.reset();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        level_ = 0;
    }

private:
    void RequireOpen() const {
        if (!db_) Throw(com::ADO_E_OBJECT_CLOSED, "Operation is not allowed when the object is closed.");
    }

    void EndTrans() {
        RequireOpen();
        if (level_ == 0) Throw(com::E_FAIL, "No transaction is active.");
        --level_;  // nothing is ever written, so there is nothing to keep or undo
    }

    [[noreturn]] void ThrowStatementFailure(const jet::StatementFailure& f) const {
        const std::string& m = f.message;
        if (m.rfind(kNoSuchTable, 0) == 0)
            Throw(com::DB_E_NOTABLE,
                  "Could not find table or query '" + m.substr(std::strlen(kNoSuchTable)) + "'.");
        if (f.code == SQLITE_READONLY) Throw(com::E_FAIL, m);
        if (m.rfind("no such column", 0) == 0) Throw(com::DB_E_BADCOLUMNID, m);
        if (m.find("syntax error") != std::string::npos || m.rfind("near ", 0) == 0)
            Throw(com::DB_E_ERRORSINCOMMAND, m);
        Throw(com::E_FAIL, m);
    }

    // Makes the table a query named available in the mirror, or throws.
    void Bring(const std::string& requested) {
        const jet::CatalogTable* table = catalog_.Find(requested);
        if (!table) Throw(com::DB_E_NOTABLE, "Could not find table or query '" + requested + "'.");
        if (!imported_.count(table->page)) {
            std::string payload;
            try {
                payload = reader_->Request(jet::wire::kReadTable, PagePayload(table->page));
                jet::ImportTable(db_, table->name, payload, catalog_.encoding);
            } catch (const jet::ReaderError& e) {
                Throw(com::E_FAIL, Unrecognized(path_) + " " + e.what());
            } catch (const jet::MalformedAnswer& e) {
                Throw(com::E_FAIL, Unrecognized(path_) + " " + e.what());
            } catch (const std::runtime_error& e) {
                Throw(com::E_FAIL, "Cannot copy table '" + table->name + "': " + e.what());
            }
            imported_.insert(table->page);
        }
        // SQLite matches names ignoring ASCII case only; a name that differs
        // from the file's in other letters gets a view of its own.
        if (sqlite3_stricmp(requested.c_str(), table->name.c_str()) != 0) {
            std::string sql = "CREATE VIEW " + jet::QuoteName(requested) + " AS SELECT * FROM " +
                              jet::QuoteName(table->name);
            char* err = nullptr;
            if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
                std::string msg = err ? err : "";
                sqlite3_free(err);
                Throw(com::E_FAIL, "Cannot name table '" + table->name + "' as '" + requested + "': " + msg);
            }
        }
    }

    static std::string PagePayload(std::uint32_t page) {
        jet::wire::Writer w;
        w.U32(page);
        return std::move(w.str());
    }

    std::string path_;
    std::unique_ptr<jet::ReaderProcess> reader_;
    jet::FileCatalog catalog_;
    sqlite3* db_ = nullptr;
    std::int32_t level_ = 0;
    std::set<std::uint32_t> imported_;  // definition pages of the tables in the mirror
};

}  // namespace

std::unique_ptr<Session> OpenJetSession(const ConnectionText& text, ConnectModeEnum) {
    // Whatever the mode asks, the file is opened for reading only.
    return std::make_unique<JetSession>(text.Get("Data Source"));
}

}  // namespace ado::detail
