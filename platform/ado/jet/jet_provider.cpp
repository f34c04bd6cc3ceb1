// The ".mdb" and ".accdb" provider: a session on one Jet 3, Jet 4 or ACE
// file, read only; the same session serves the SQL Server data files
// (mirror_session.h).
//
// The file is read by a reader process of its own (jet_reader_process.h), one
// per open file, which stays with the session and sends each table the first
// time a query names it. The session copies that table into an in-memory
// SQLite database, where the statements run once translated: a statement
// that SQLite answers with "no such table: X" gets X imported and runs again.
// What was imported is kept for the process (jet_file_cache.h): a session on
// an unchanged file starts from it and starts a reader only when a query
// names a table not imported yet.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "ado/jet/jet_file_cache.h"
#include "ado/jet/jet_header.h"
#include "ado/jet/jet_mirror.h"
#include "ado/jet/jet_reader_process.h"
#include "ado/jet/jet_wire.h"
#include "ado/jet/mirror_session.h"
#include "ado/jetsql/jet_sql.h"
#include "ado/provider.h"
#include "ado/sql_name.h"
#include "ado/sqlite/sqlite_database.h"
#include "com/ascii_text.h"
#include "com/com_error.h"

namespace ado::detail {
namespace {

constexpr const char* kNoSuchTable = "no such table: ";
constexpr const char* kAceProvider = "Microsoft.ACE.OLEDB.12.0";

std::string Unrecognized(const std::string& path) {
    return "Unrecognized database format '" + path + "'.";
}

// What the first page of the file open on fd says of it.
jet::HeaderFacts ReadJetHeader(int fd) {
    unsigned char head[jet::kHeaderBytes];
    std::size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    return jet::InspectHeader(head, got);
}

// True when the file open on fd is a Jet 3, Jet 4 or ACE database.
bool HasJetHeader(int fd) { return ReadJetHeader(fd).format != jet::FileFormat::kNotJet; }

// What locks a Jet or ACE file against reading without its password.
const char* JetLock(int fd) {
    switch (ReadJetHeader(fd).protection) {
        case jet::Protection::kPassword:
            return "password-protected";
        case jet::Protection::kEncrypted:
            return "encrypted";
        default:
            return nullptr;
    }
}

class MirrorSession final : public Session {
  public:
    MirrorSession(std::string path, const jet::MirroredFormat& format)
        : path_(std::move(path)), format_(format) {
        if (!jet::IdentifyFile(path_, &identity_))
            Throw(com::E_FAIL, "Could not find file '" + path_ + "'.");
        int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            Throw(com::E_FAIL,
                  "Could not open file '" + path_ + "': " + std::strerror(errno) + ".");
        bool recognised = format_.recognise(fd);
        // The lock is never read around: without its password such a file is refused.
        const char* lock = recognised && format_.locked ? format_.locked(fd) : nullptr;
        close(fd);
        if (!recognised) Throw(com::E_FAIL, Unrecognized(path_));
        if (lock)
            Throw(com::E_FAIL, "The database '" + path_ + "' is " + lock +
                                   " and cannot be opened without its password.");

        db_ = sqlite::SqliteDatabase::OpenMemory(format_.source);
        // An unchanged file read before in this process starts from what was
        // imported then; a reader is started only for a table not yet in it.
        jet::JetFileCache::Entry cached = jet::JetFileCache::Shared().Find(identity_);
        if (cached.catalog) {
            catalog_ = std::move(cached.catalog);
            if (cached.image && jet::LoadMirror(db_->handle(), *cached.image))
                imported_ = cached.image->tables;
        } else {
            try {
                catalog_ = std::make_shared<const jet::FileCatalog>(
                    jet::ParseCatalog(Reader().Request(jet::wire::kListTables, {})));
            } catch (const jet::ReaderError& e) {
                ThrowReaderError(e);
            } catch (const jet::MalformedAnswer& e) {
                Throw(com::E_FAIL, Unrecognized(path_) + " " + e.what());
            }
            jet::JetFileCache::Shared().PutCatalog(identity_, catalog_);
        }
        db_->SetWritesAllowed(false);  // only imports write, and they lift this for a moment
    }

    ~MirrorSession() override { Close(); }

    std::shared_ptr<ResultSet> Execute(const std::string& sql) override {
        RequireOpen();
        const std::string translated = jetsql::TranslateToSqlite(sql);
        // Each round either succeeds or brings in one more table.
        for (std::size_t round = 0;; ++round) {
            try {
                return db_->Run(translated);
            } catch (const com::_com_error& e) {
                const std::string text = e.Description();
                if (e.Error() != com::DB_E_NOTABLE || text.rfind(kNoSuchTable, 0) != 0 ||
                    round > catalog_->tables.size())
                    throw;
                std::string name = text.substr(std::strlen(kNoSuchTable));
                if (name.rfind("main.", 0) == 0) name.erase(0, 5);
                if (!catalog_->Find(name)) throw;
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
        Throw(com::DB_SEC_E_PERMISSIONDENIED, "Cannot update. Database or object is read-only.");
    }

    std::vector<std::string> TableNames() override {
        RequireOpen();
        std::vector<std::string> names;
        for (const jet::CatalogTable& table : catalog_->tables) names.push_back(table.name);
        return names;
    }

    // The catalog holds names only; a table's columns are those of its copy.
    std::vector<ColumnInfo> TableColumns(const std::string& table) override {
        RequireOpen();
        const jet::CatalogTable* found = catalog_->Find(table);
        if (!found) Throw(com::DB_E_NOTABLE, kNoSuchTable + table);
        Bring(found->name);
        return db_->Run("SELECT * FROM " + QuoteSqlName(found->name) + " LIMIT 0")->columns;
    }

    void Close() override {
        reader_.reset();
        db_.reset();
        level_ = 0;
    }

  private:
    [[noreturn]] void Throw(com::HRESULT hr, const std::string& description) const {
        throw com::_com_error(hr, format_.source, description);
    }

    void RequireOpen() const {
        if (!db_)
            Throw(com::ADO_E_OBJECT_CLOSED, "Operation is not allowed when the object is closed.");
    }

    // The levels are counted here rather than as savepoints of the mirror: a
    // rollback must not take back a table imported inside the transaction.
    // Nothing is ever written, so there is nothing to keep or undo.
    void EndTrans() {
        RequireOpen();
        if (level_ == 0) Throw(com::ADO_E_ILLEGAL_OPERATION, "No transaction is active.");
        --level_;
    }

    // Makes the table a query named available in the mirror, or throws.
    void Bring(const std::string& requested) {
        const jet::CatalogTable* table = catalog_->Find(requested);
        WritesAllowed allow(*db_);
        if (!imported_.count(table->page)) {
            std::string payload;
            try {
                payload = Reader().Request(jet::wire::kReadTable, PagePayload(table->page));
                jet::ImportTable(db_->handle(), table->name, payload, catalog_->encoding);
            } catch (const jet::ReaderError& e) {
                // A table the reader refuses is named; any other failure is the reader's.
                if (e.failure() == jet::ReaderFailure::kRefused)
                    Throw(com::E_FAIL, Unrecognized(path_) + " Cannot read table '" + table->name +
                                           "': " + e.what());
                ThrowReaderError(e);
            } catch (const jet::MalformedAnswer& e) {
                Throw(com::E_FAIL, Unrecognized(path_) + " Cannot read table '" + table->name +
                                       "': " + e.what());
            } catch (const std::runtime_error& e) {
                // SQLite refuses what no intact file holds (a duplicate column name...).
                Throw(com::E_FAIL, Unrecognized(path_) + " Cannot copy table '" + table->name +
                                       "': " + e.what());
            }
            imported_.insert(table->page);
            Publish();
        }
        // SQLite matches names ignoring ASCII case only; a name that differs
        // from the file's in other letters gets a view of its own.
        if (sqlite3_stricmp(requested.c_str(), table->name.c_str()) != 0) {
            std::string sql = "CREATE VIEW " + QuoteSqlName(requested) + " AS SELECT * FROM " +
                              QuoteSqlName(table->name);
            char* err = nullptr;
            if (sqlite3_exec(db_->handle(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
                std::string msg = err ? err : "";
                sqlite3_free(err);
                Throw(com::E_FAIL,
                      "Cannot name table '" + table->name + "' as '" + requested + "': " + msg);
            }
        }
    }

    // The reader of this session's file, started at the first call in each
    // process.
    jet::ReaderProcess& Reader() {
        // A session inherited through fork starts a reader of its own: the one
        // it holds answers the parent.
        if (reader_ && !reader_->BelongsToThisProcess()) reader_.reset();
        if (!reader_) {
            // Bounds for the reader that grow with the file: room for libmdb,
            // the file's pages and one table's answer; time to read all of it
            // once (processor time counts over the reader's whole life).
            const long mib = static_cast<long>(identity_.size >> 20);
            jet::ReaderLimits limits;
            limits.memoryMiB = 1024 + 3 * mib;
            limits.requestTimeoutMs = 15000 + 20 * static_cast<int>(mib);
            limits.cpuSeconds = 30 + mib / 16;
            reader_ = std::make_unique<jet::ReaderProcess>(
                jet::LocateReaderProgram(format_.program), path_, limits);
        }
        return *reader_;
    }

    // Only what the reader could not read makes the file unrecognized; a
    // reader that could not run, was killed or ran out of time or of the
    // system's resources says nothing about the file, and is named as such.
    [[noreturn]] void ThrowReaderError(const jet::ReaderError& e) const {
        switch (e.failure()) {
            case jet::ReaderFailure::kRefused:
                Throw(com::E_FAIL, Unrecognized(path_) + " " + e.what());
            case jet::ReaderFailure::kNotInstalled:
                Throw(com::ADO_E_PROVIDER_NOT_FOUND,
                      std::string("Provider cannot be found. It may not be properly installed. (") +
                          e.what() + ")");
            case jet::ReaderFailure::kResources:
            case jet::ReaderFailure::kTimedOut:
            case jet::ReaderFailure::kEnded:
                break;
        }
        Throw(e.systemError() == ENOMEM ? com::E_OUTOFMEMORY : com::E_FAIL,
              "Could not read file '" + path_ + "': " + e.what() + ".");
    }

    // Offers the mirror to the process's cache, unless the file changed while
    // it was read (then what was read may belong to neither version).
    void Publish() {
        jet::FileIdentity now;
        if (!jet::IdentifyFile(path_, &now) || now != identity_) return;
        jet::JetFileCache::Shared().PutImage(identity_,
                                             jet::SerializeMirror(db_->handle(), imported_));
    }

    // Lifts the mirror's write guard for the life of the object.
    struct WritesAllowed {
        explicit WritesAllowed(sqlite::SqliteDatabase& db) : db(db) { db.SetWritesAllowed(true); }
        ~WritesAllowed() { db.SetWritesAllowed(false); }
        sqlite::SqliteDatabase& db;
    };

    static std::string PagePayload(std::uint32_t page) {
        jet::wire::Writer w;
        w.U32(page);
        return std::move(w.str());
    }

    std::string path_;
    jet::MirroredFormat format_;
    jet::FileIdentity identity_;
    std::unique_ptr<jet::ReaderProcess> reader_;
    std::shared_ptr<const jet::FileCatalog> catalog_;
    std::unique_ptr<sqlite::SqliteDatabase> db_;
    std::int32_t level_ = 0;
    std::set<std::uint32_t> imported_;  // definition pages of the tables in the mirror
};

}  // namespace

std::unique_ptr<Session> OpenJetSession(const ConnectionText& text, ConnectModeEnum) {
    // Whatever the mode asks, the file is opened for reading only.
    // Errors name the provider the connection text asked for.
    const char* source = com::ascii::EqualsIgnoreCase(text.Get("Provider"), kAceProvider)
                             ? kAceProvider
                             : "Microsoft.Jet.OLEDB.4.0";
    return jet::OpenMirrorSession(
        text.Get("Data Source"),
        jet::MirroredFormat{source, HasJetHeader, jet::JetReaderProgram(), JetLock});
}

}  // namespace ado::detail

namespace ado::jet {

std::unique_ptr<detail::Session> OpenMirrorSession(const std::string& path,
                                                   const MirroredFormat& format) {
    return std::make_unique<detail::MirrorSession>(path, format);
}

}  // namespace ado::jet
