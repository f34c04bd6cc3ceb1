// What this process has already read of Jet files: for each file, its table
// list and a serialized image of the SQLite mirror holding the tables some
// session imported. A later session on the same, unchanged file starts from
// that image instead of starting a reader and importing again.
//
// A file is the same while its canonical path, device, inode, size,
// modification time and change time (with nanoseconds) are; an entry whose file changed is
// dropped when next looked up. A file modified in the last two seconds is not
// kept at all: a rewrite of the same size within one tick of the file
// system's clock would not change its identity. Entries are immutable once published (a newer
// image replaces the old one whole), so sessions on any thread share them
// without copying more than the image they deserialize. The total size of the
// images is bounded; least recently used entries go first.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "ado/jet/jet_mirror.h"

struct sqlite3;

namespace ado::jet {

struct FileIdentity {
    std::string path;  // canonical (links and dots resolved)
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    // The change time moves with every write and with every setting of the
    // modification time, so a rewrite that puts size and modification time
    // back (cp -p, touch -r) still shows.
    std::int64_t ctimeSeconds = 0;
    long ctimeNanoseconds = 0;

    bool operator==(const FileIdentity& o) const {
        return path == o.path && device == o.device && inode == o.inode && size == o.size &&
               mtimeSeconds == o.mtimeSeconds && mtimeNanoseconds == o.mtimeNanoseconds &&
               ctimeSeconds == o.ctimeSeconds && ctimeNanoseconds == o.ctimeNanoseconds;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// The identity of the regular file at path as it is now; false when it cannot
// be examined.
bool IdentifyFile(const std::string& path, FileIdentity* out);

// A serialized SQLite database and the tables (by definition page) it holds.
// The bytes are the buffer SQLite serialized into, kept as it is rather than
// copied: an image is as large as the mirror it was taken from.
struct MirrorImage {
    struct SqliteFree {
        void operator()(unsigned char* bytes) const;
    };
    std::unique_ptr<unsigned char, SqliteFree> bytes;
    std::size_t size = 0;  // of bytes; the cache counts an image by it
    std::set<std::uint32_t> tables;
};

// Serializes the main database of db; null when SQLite cannot.
std::shared_ptr<const MirrorImage> SerializeMirror(sqlite3* db, std::set<std::uint32_t> tables);

// Replaces the main database of db (not in use) with a copy of image. False
// when SQLite refuses; db then holds no table of the image.
bool LoadMirror(sqlite3* db, const MirrorImage& image);

class JetFileCache {
  public:
    // The cache all sessions of this process share.
    static JetFileCache& Shared();

    explicit JetFileCache(std::size_t maxImageBytes) : maxBytes_(maxImageBytes) {}

    struct Entry {
        std::shared_ptr<const FileCatalog> catalog;
        std::shared_ptr<const MirrorImage> image;  // null until a table was imported
    };

    // The entry for exactly this file, marked as just used; an entry under the
    // same path for a file that has changed since is dropped. Empty when none.
    Entry Find(const FileIdentity& file);

    // Records the catalog of a file (a first open). Keeps an image already
    // cached for the same identity. Ignored for a file modified in the last
    // two seconds (or in the future).
    void PutCatalog(const FileIdentity& file, std::shared_ptr<const FileCatalog> catalog);

    // Offers the mirror of a session on the file. It replaces the cached image
    // when it holds every table the cached one does, so that sessions that
    // imported different tables at once never take tables away from each
    // other. Ignored when no entry for this identity exists and for an image
    // larger than the whole bound (the entry then keeps only its catalog).
    void PutImage(const FileIdentity& file, std::shared_ptr<const MirrorImage> image);

    // Drops every entry and sets the bound (for tests).
    void Reset(std::size_t maxImageBytes);
    std::size_t ImageBytes() const;

  private:
    struct Slot {
        FileIdentity file;
        Entry entry;
        std::list<std::string>::iterator age;  // position in used_
    };
    void EvictLocked();
    void DropLocked(std::unordered_map<std::string, Slot>::iterator it);

    mutable std::mutex mutex_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, Slot> slots_;  // by canonical path
    std::list<std::string> used_;                  // most recently used first
};

}  // namespace ado::jet
