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

#include "ado/database_file.h"
#include "ado/jet/jet_file_cache.h"
#include "ado/jet/jet_header.h"
#include "ado/jet/jet_mirror.h"
#include "ado/jet/jet_reader_process.h"
#include "ado/jet/jet_wire.h"
#include "ado/jet/mirror_names.h"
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
        RequireRegularFile(path_, format_.source);
        jet::FileIdentity file;
        if (!jet::IdentifyFile(path_, &file))
            Throw(com::E_FAIL, "Could not find file '" + path_ + "'.");
        ReadFrom(file);
    }

    ~MirrorSession() override { Close(); }

    std::shared_ptr<ResultSet> Execute(const std::string& sql) override {
        return Run(sql, sqlite::SqliteDatabase::Rows::kWhole);
    }
    // The mirror's results are whole: a forward-only one differs only in
    // learning no kinds from its rows.
    std::shared_ptr<ResultSet> ExecuteForwardOnly(const std::string& sql) override {
        return Run(sql, sqlite::SqliteDatabase::Rows::kForwardOnly);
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
        bool readAfresh = false;
        for (;;) {  // twice when the file changed since the mirror was read
            const jet::CatalogTable* found = catalog_->Find(table);
            if (!found && !readAfresh && !StillTheFileRead()) {
                StartOver(&readAfresh);
                continue;
            }
            if (!found) Throw(com::DB_E_NOTABLE, kNoSuchTable + table);
            const std::string name = found->name;
            const bool startedOver = readAfresh;
            Bring(name, &readAfresh);
            if (readAfresh == startedOver)
                return db_
                    ->Run("SELECT * FROM " + QuoteSqlName(jet::MirrorTableName(name)) + " LIMIT 0")
                    ->columns;
        }
    }

    void Close() override {
        reader_.reset();
        Publish();
        db_.reset();
        level_ = 0;
    }

  private:
    std::shared_ptr<ResultSet> Run(const std::string& sql, sqlite::SqliteDatabase::Rows rows) {
        RequireOpen();
        const std::string translated = jetsql::TranslateToSqlite(sql);
        bool readAfresh = false;
        // Each round either succeeds or brings in one more table (or, once,
        // starts over on a file that changed).
        for (std::size_t round = 0;; ++round) {
            try {
                return reserved_.empty() ? db_->Run(translated, nullptr, rows)
                                         : db_->Run(jet::NameReservedTables(translated, reserved_),
                                                    nullptr, rows);
            } catch (const com::_com_error& e) {
                const std::string text = e.Description();
                if (e.Error() != com::DB_E_NOTABLE || text.rfind(kNoSuchTable, 0) != 0 ||
                    round > catalog_->tables.size())
                    throw;
                std::string name = text.substr(std::strlen(kNoSuchTable));
                if (name.rfind("main.", 0) == 0) name.erase(0, 5);
                name = jet::FileTableName(name);
                if (!catalog_->Find(name)) {
                    // The file as it is now may hold the table.
                    if (readAfresh || StillTheFileRead()) throw;
                    StartOver(&readAfresh);
                    continue;
                }
                Bring(name, &readAfresh);
            }
        }
    }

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

    // Starts the session on the file as identified: its format checked, its
    // catalog and the tables this process imported from that version (from
    // the process's cache, else from a reader), and an empty mirror beside.
    // The session is left as it was when this throws.
    void ReadFrom(const jet::FileIdentity& file) {
        // O_NONBLOCK: a path swapped for a FIFO since it was looked at opens
        // at once, and is then not recognised.
        int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

        auto db = sqlite::SqliteDatabase::OpenMemory(format_.source);
        std::shared_ptr<const jet::FileCatalog> catalog;
        std::set<std::uint32_t> imported;
        // A reader started on another version of the file may hold its pages;
        // this version gets a reader of its own.
        const jet::FileIdentity previous = identity_;
        if (identity_ != file) reader_.reset();
        identity_ = file;  // the reader's limits follow the file's size
        try {
            // An unchanged file read before in this process starts from what
            // was imported then; a reader is started only for a table not yet in it.
            jet::JetFileCache::Entry cached = jet::JetFileCache::Shared().Find(file);
            if (cached.catalog) {
                catalog = std::move(cached.catalog);
                if (cached.image && jet::LoadMirror(db->handle(), *cached.image))
                    imported = cached.image->tables;
            } else {
                try {
                    catalog = std::make_shared<const jet::FileCatalog>(
                        jet::ParseCatalog(Reader().Request(jet::wire::kListTables, {})));
                } catch (const jet::ReaderError& e) {
                    ThrowReaderError(e);
                } catch (const jet::MalformedAnswer& e) {
                    Throw(com::E_FAIL, Unrecognized(path_) + " " + e.what());
                }
                jet::JetFileCache::Shared().PutCatalog(file, catalog);
            }
        } catch (...) {
            identity_ = previous;  // the mirror is still of that version
            throw;
        }
        db->SetWritesAllowed(false);  // only imports write, and they lift this for a moment
        db_ = std::move(db);
        catalog_ = std::move(catalog);
        imported_ = std::move(imported);
        unpublished_ = false;
        reserved_.clear();
        for (const jet::CatalogTable& table : catalog_->tables) {
            if (jet::IsReservedBySqlite(table.name)) reserved_.push_back(table.name);
        }
    }

    // False when the file is no longer the version the mirror was read from.
    bool StillTheFileRead() const {
        jet::FileIdentity now;
        return jet::IdentifyFile(path_, &now) && now == identity_;
    }

    // Drops the mirror and reads the file as it is now, once per statement
    // (*readAfresh): a file that changes again meanwhile fails the statement.
    void StartOver(bool* readAfresh) {
        if (*readAfresh) ThrowChangedWhileRead();
        *readAfresh = true;
        jet::FileIdentity file;
        if (!jet::IdentifyFile(path_, &file))
            Throw(com::E_FAIL, "Could not find file '" + path_ + "'.");
        ReadFrom(file);
    }

    // Empties the mirror, so that every table is brought in again; the
    // identity stays that of the version read, so the next import starts over
    // on the file as it is then.
    void DropMirror() {
        try {
            auto empty = sqlite::SqliteDatabase::OpenMemory(format_.source);
            empty->SetWritesAllowed(false);
            db_ = std::move(empty);
            imported_.clear();
            unpublished_ = false;
        } catch (...) {
            Close();  // no mirror at all rather than one of two versions
            throw;
        }
    }

    [[noreturn]] void ThrowChangedWhileRead() const {
        Throw(com::E_FAIL, "Could not read file '" + path_ +
                               "': it changed while it was being read; the next request reads "
                               "it afresh.");
    }

    // Makes the table a query named available in the mirror, or throws. Every
    // table of the mirror comes from one version of the file: when the file
    // changed since the mirror was read, the session starts over on the new
    // version instead, and the statement runs again and brings its tables
    // from that version.
    void Bring(const std::string& requested, bool* readAfresh) {
        const jet::CatalogTable* table = catalog_->Find(requested);
        if (!imported_.count(table->page)) {
            if (!StillTheFileRead()) {
                StartOver(readAfresh);
                return;
            }
            {
                WritesAllowed allow(*db_);
                try {
                    // The rows go into the mirror part by part as the reader
                    // sends them, while it reads on.
                    jet::TableImport import(db_->handle(), jet::MirrorTableName(table->name),
                                            catalog_->encoding);
                    Reader().Request(
                        jet::wire::kReadTable, PagePayload(table->page),
                        [&import](const char* data, std::size_t size) { import.Add(data, size); });
                    import.Finish();
                } catch (const jet::ReaderError& e) {
                    // A table the reader refuses is named; any other failure is the reader's.
                    if (e.failure() == jet::ReaderFailure::kRefused)
                        Throw(com::E_FAIL, Unrecognized(path_) + " Cannot read table '" +
                                               table->name + "': " + e.what());
                    ThrowReaderError(e);
                } catch (const jet::MalformedAnswer& e) {
                    Throw(com::E_FAIL, Unrecognized(path_) + " Cannot read table '" + table->name +
                                           "': " + e.what());
                } catch (const std::runtime_error& e) {
                    // SQLite refuses what no intact file holds (a duplicate column name...).
                    Throw(com::E_FAIL, Unrecognized(path_) + " Cannot copy table '" + table->name +
                                           "': " + e.what());
                }
            }
            // A table read while the file changed may belong to neither version.
            if (!StillTheFileRead()) {
                DropMirror();
                ThrowChangedWhileRead();
            }
            imported_.insert(table->page);
            unpublished_ = true;
        }
        WritesAllowed allow(*db_);
        // SQLite matches names ignoring ASCII case only; a name that differs
        // from the file's in other letters gets a view of its own. (A reserved
        // name is always written in the file's spelling, see mirror_names.h.)
        if (!jet::IsReservedBySqlite(table->name) &&
            sqlite3_stricmp(requested.c_str(), table->name.c_str()) != 0) {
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

    // Offers the mirror, all of one version of the file, to the process's
    // cache once the session is done with it, so that no copy of the mirror
    // stands beside it while its queries run. Serializing asks the mirror
    // pragmas its guard keeps from readers. A mirror that cannot be offered
    // (no memory for the copy) only costs a later session the import.
    void Publish() noexcept {
        if (!db_ || !unpublished_) return;
        unpublished_ = false;
        try {
            WritesAllowed allow(*db_);
            jet::JetFileCache::Shared().PutImage(identity_,
                                                 jet::SerializeMirror(db_->handle(), imported_));
        } catch (...) {
        }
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
    bool unpublished_ = false;          // the mirror holds tables the cache has not been offered
    // The catalog's tables whose names SQLite keeps for itself; statements
    // name them by their mirror names (mirror_names.h).
    std::vector<std::string> reserved_;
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
