#include "ado/jet/jet_file_cache.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ado::jet {
namespace {

// Room for the mirrors of many files of this kind.
constexpr std::size_t kSharedImageBytes = std::size_t{256} << 20;
// Files remembered at most, images or not (a catalog alone is small).
constexpr std::size_t kMaxFiles = 1024;
// A file changed more recently than this is not remembered. Modification
// times advance by the file system's clock tick (milliseconds, up to seconds
// on some file systems), so a rewrite of the same size within one tick keeps
// the identity; a file left alone this long has had its last such chance.
constexpr std::int64_t kSettleSeconds = 2;

bool Settled(const FileIdentity& file) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return file.mtimeSeconds + kSettleSeconds <= static_cast<std::int64_t>(now.tv_sec);
}

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity* out) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char* real = realpath(path.c_str(), nullptr);
    out->path = real ? real : path;
    std::free(real);
    out->device = st.st_dev;
    out->inode = st.st_ino;
    out->size = st.st_size;
    out->mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out->mtimeNanoseconds = st.st_mtim.tv_nsec;
    out->ctimeSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    out->ctimeNanoseconds = st.st_ctim.tv_nsec;
    return true;
}

void MirrorImage::SqliteFree::operator()(unsigned char* bytes) const { sqlite3_free(bytes); }

std::shared_ptr<const MirrorImage> SerializeMirror(sqlite3* db, std::set<std::uint32_t> tables) {
    auto image = std::make_shared<MirrorImage>();
    sqlite3_int64 size = 0;
    image->bytes.reset(sqlite3_serialize(db, "main", &size, 0));
    if (!image->bytes) return nullptr;
    image->size = static_cast<std::size_t>(size);
    image->tables = std::move(tables);
    return image;
}

bool LoadMirror(sqlite3* db, const MirrorImage& image) {
    if (!image.bytes) return false;
    // The image is opened read-only in place on a connection of its own and
    // copied page by page: the session's handle refuses ATTACH, which
    // deserializing into it would need.
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(":memory:", &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(source);
        return false;
    }
    const auto size = static_cast<sqlite3_int64>(image.size);
    bool ok = sqlite3_deserialize(source, "main", image.bytes.get(), size, size,
                                  SQLITE_DESERIALIZE_READONLY) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* copy = sqlite3_backup_init(db, "main", source, "main");
        ok = copy && sqlite3_backup_step(copy, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(copy) == SQLITE_OK && ok;
    }
    sqlite3_close_v2(source);
    return ok;
}

JetFileCache& JetFileCache::Shared() {
    static JetFileCache cache(kSharedImageBytes);
    return cache;
}

JetFileCache::Entry JetFileCache::Find(const FileIdentity& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(file.path);
    if (it == slots_.end()) return {};
    if (it->second.file != file) {
        DropLocked(it);
        return {};
    }
    used_.splice(used_.begin(), used_, it->second.age);
    return it->second.entry;
}

void JetFileCache::PutCatalog(const FileIdentity& file,
                              std::shared_ptr<const FileCatalog> catalog) {
    if (!Settled(file)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(file.path);
    if (it != slots_.end()) {
        if (it->second.file == file) {
            used_.splice(used_.begin(), used_, it->second.age);
            return;
        }
        DropLocked(it);
    }
    used_.push_front(file.path);
    Slot slot{file, Entry{std::move(catalog), nullptr}, used_.begin()};
    slots_.emplace(file.path, std::move(slot));
    EvictLocked();
}

void JetFileCache::PutImage(const FileIdentity& file, std::shared_ptr<const MirrorImage> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(file.path);
    if (!image || image->size > maxBytes_ || it == slots_.end() || it->second.file != file) return;
    Entry& entry = it->second.entry;
    if (entry.image) {
        for (std::uint32_t table : entry.image->tables)
            if (!image->tables.count(table)) return;
        bytes_ -= entry.image->size;
    }
    bytes_ += image->size;
    entry.image = std::move(image);
    used_.splice(used_.begin(), used_, it->second.age);
    EvictLocked();
}

void JetFileCache::Reset(std::size_t maxImageBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.clear();
    used_.clear();
    bytes_ = 0;
    maxBytes_ = maxImageBytes;
}

std::size_t JetFileCache::ImageBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

void JetFileCache::DropLocked(std::unordered_map<std::string, Slot>::iterator it) {
    if (it->second.entry.image) bytes_ -= it->second.entry.image->size;
    used_.erase(it->second.age);
    slots_.erase(it);
}

void JetFileCache::EvictLocked() {
    while ((bytes_ > maxBytes_ || slots_.size() > kMaxFiles) && !used_.empty())
        DropLocked(slots_.find(used_.back()));
}

}  // namespace ado::jet
