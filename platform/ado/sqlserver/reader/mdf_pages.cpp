/*
 * Maps a data file into memory and hands out its pages and the records on them. The constructor
 * accepts the file only if its size fits and page 0 is a file header. Later each page is checked
 * when it is first asked for, and its state is remembered, so a page is verified and its torn bits
 * restored before a caller sees it. Pointers to pages and records lead into the mapping and end
 * with the PageFile.
 */
#include "mdf_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ado::sqlserver::reader {
namespace {

// Both are bits of the 16-bit flags at byte 4 of the page header. If both are set, Check goes by
// the checksum alone.
constexpr std::uint16_t kTornBitsFlag = 0x0100;
constexpr std::uint16_t kChecksumFlag = 0x0200;
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kSectors = kPageSize / kSectorSize;

std::uint32_t RotateLeft(std::uint32_t x, unsigned n) {
    // A shift by 32 is undefined in C++, and n is 0 for the last sector, 15 of 0 to 15.
    return n == 0 ? x : (x << n) | (x >> (32 - n));
}

std::string PageName(std::uint32_t n) { return "page 1:" + std::to_string(n); }

}  // namespace

// The page checksum: per 512-byte sector the XOR of its 32-bit words, rotated
// left by 15 minus the sector's number, all XORed together; the checksum
// field itself counts as zero.
std::uint32_t PageChecksum(const std::uint8_t* page) {
    std::uint32_t sum = 0;
    for (std::size_t s = 0; s < kSectors; ++s) {
        std::uint32_t x = 0;
        for (std::size_t w = 0; w < kSectorSize / 4; ++w) {
            const std::size_t at = s * kSectorSize + w * 4;
            // Byte 60 is word 15 of sector 0, the stored checksum that Check compares with the
            // result.
            if (at == 60) continue;
            x ^= U32(page + at);
        }
        // The rotation differs for each sector, so that sectors in the wrong order change the sum;
        // a plain XOR would not notice.
        sum ^= RotateLeft(x, static_cast<unsigned>(15 - s));
    }
    return sum;
}

// The bytes are joined one by one, low byte first, so p needs no alignment and the host's byte
// order does not matter.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t U64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(U32(p)) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
}
// Six bytes: the page number in four, then the file number in two. 10 00 00 00 01 00 in hex is
// page 16 of file 1.
PageId PageIdAt(const std::uint8_t* p) { return PageId{U32(p), U16(p + 4)}; }

// The destructor does not run when a constructor throws, so each failure below closes or unmaps
// what was taken so far.
PageFile::PageFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ReadFailure("cannot open the file: " + std::string(std::strerror(errno)));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw ReadFailure("not a regular file");
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size < 16 * kPageSize || size % kPageSize != 0) {
        close(fd);
        throw ReadFailure("not a data file: its size is not a whole number of 8 KB pages");
    }
    // A private mapping: pages are read as they are used, and restoring a
    // torn page's bits changes this process's copy only.
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        throw ReadFailure("cannot map the file: " + std::string(std::strerror(errno)));
    }
    data_ = static_cast<std::uint8_t*>(map);
    size_ = size;
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    state_.assign(pageCount(), State::kUnchecked);
    const std::uint8_t* header = nullptr;
    bool isDataFile = false;
    try {
        // TryPage can also throw, when page 0 fails its checksum, hence the handler that unmaps
        // first.
        isDataFile = TryPage(PageId{0, 1}, &header) && Type(header) == kFileHeaderPage;
    } catch (const ReadFailure&) {
        munmap(data_, size_);
        throw;
    }
    if (!isDataFile) {
        munmap(data_, size_);
        throw ReadFailure("not a data file: page 0 is not a file header");
    }
}

PageFile::~PageFile() {
    if (data_) munmap(data_, size_);
}

void PageFile::Check(std::uint32_t n) {
    std::uint8_t* page = data_ + static_cast<std::size_t>(n) * kPageSize;
    // A page must name its own place: its number at byte 32 and file 1 at byte 36. One that does
    // not is only marked, and the caller decides: TryPage returns false, Page throws.
    if (page[0] != 1 || U32(page + 32) != n || U16(page + 36) != 1) {
        state_[n] = State::kNotAPage;
        return;
    }
    const std::uint16_t flags = U16(page + 4);
    const std::uint32_t stored = U32(page + 60);
    if (flags & kChecksumFlag) {
        if (PageChecksum(page) != stored)
            throw ReadFailure(PageName(n) + " fails its checksum (the file is damaged)");
    } else if (flags & kTornBitsFlag) {
        // Each sector but the first ends in the page's 2-bit write pattern; the
        // bits it replaced are kept in the header.
        const unsigned pattern = stored & 3;
        // Sector s has its saved bits at 2s and 2s+1 of the stored word, sector 3 at bits 6 and 7.
        // With pattern 2 and saved bits 1, a last byte of 0x4E becomes 0x4D. This must happen once
        // per page, since the pattern is gone afterwards; the state set below sees to that.
        for (std::size_t s = 1; s < kSectors; ++s) {
            std::uint8_t& last = page[s * kSectorSize + kSectorSize - 1];
            if ((last & 3u) != pattern)
                throw ReadFailure(PageName(n) +
                                  " is torn: it was not completely written (the file is damaged)");
            last = static_cast<std::uint8_t>((last & ~3u) | ((stored >> (2 * s)) & 3u));
        }
    }
    state_[n] = State::kGood;
}

// Sets *page only when it returns true. False means another file, a number past the end or an
// invalid page, while a damaged page throws.
bool PageFile::TryPage(PageId id, const std::uint8_t** page) {
    if (id.file != 1 || id.page >= pageCount()) return false;
    if (state_[id.page] == State::kUnchecked) Check(id.page);
    if (state_[id.page] != State::kGood) return false;
    *page = data_ + static_cast<std::size_t>(id.page) * kPageSize;
    return true;
}

const std::uint8_t* PageFile::Page(PageId id) {
    if (id.file != 1 && !id.IsNull())
        throw ReadFailure(PageName(id.page) + " of file " + std::to_string(id.file) +
                          " is named: data in secondary files is not supported");
    const std::uint8_t* page = nullptr;
    if (!TryPage(id, &page))
        throw ReadFailure(
            PageName(id.page) +
            (id.page >= pageCount() ? " lies outside the file" : " is not a valid page") +
            " (the file is damaged)");
    return page;
}

RecordBytes PageFile::Record(const std::uint8_t* page, std::uint32_t pageNumber, unsigned slot) {
    const std::size_t count = SlotCount(page);
    const std::size_t slotArray = kPageSize - 2 * count;
    if (slot >= count || slotArray < kPageHeaderSize)
        throw ReadFailure(PageName(pageNumber) + " has no slot " + std::to_string(slot));
    // Slots are 2-byte offsets that run backwards from the end of the page: slot 0 at byte 8190,
    // slot 1 at 8188.
    const std::size_t offset = U16(page + kPageSize - 2 - 2 * slot);
    // The 4 bytes let a caller read the record's first byte and the length at byte 2 without a
    // further check.
    if (offset < kPageHeaderSize || offset + 4 > slotArray)
        throw ReadFailure(PageName(pageNumber) + " slot " + std::to_string(slot) +
                          " points outside the page (the file is damaged)");
    // The size is the distance to the slot array, not the record's length, which the caller has to
    // work out.
    return RecordBytes{page + offset, slotArray - offset};
}

}  // namespace ado::sqlserver::reader
