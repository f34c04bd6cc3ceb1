// The pages of one SQL Server data file, mapped into memory and each
// checked the first time it is used: its header must name the page it is, and
// a page that carries a checksum or torn-page bits must pass that check (a
// torn page gets its sector bits back). Records are located through the
// slot array with every offset bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ado::sqlserver::reader {

// Thrown for a file or table that cannot be read; the text says why.
class ReadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kPageSize = 8192;
constexpr std::size_t kPageHeaderSize = 96;

enum PageType : std::uint8_t {
    kDataPage = 1,
    kIndexPage = 2,
    kTextMixPage = 3,
    kTextTreePage = 4,
    kIamPage = 10,
    kBootPage = 13,
    kFileHeaderPage = 15,
};

// A page pointer as rows and headers hold it: page number and file number.
struct PageId {
    std::uint32_t page = 0;
    std::uint16_t file = 0;
    bool IsNull() const { return page == 0 && file == 0; }
};

// A record on a page: its bytes run to the end of the page; what a record
// says of its own length is checked by whoever reads it.
struct RecordBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;  // bytes from the record's start to the end of the slot area
};

std::uint16_t U16(const std::uint8_t* p);
std::uint32_t U32(const std::uint8_t* p);
std::uint64_t U64(const std::uint8_t* p);
PageId PageIdAt(const std::uint8_t* p);  // 4-byte page, 2-byte file

// The checksum a page carries at offset 60 when its header's flags have 0x0200.
std::uint32_t PageChecksum(const std::uint8_t* page);

class PageFile {
  public:
    // Reads the file; throws ReadFailure when it cannot be read or is not
    // made of 8 KB pages beginning with a file header page.
    explicit PageFile(const std::string& path);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(size_ / kPageSize); }

    // The checked page; throws ReadFailure (naming the page and what is wrong)
    // for a page outside the file, in another file, or failing its checks.
    const std::uint8_t* Page(PageId id);
    // As Page, but false (and no throw) when the page is outside the file or
    // its header is not that of a page: for following allocation maps, whose
    // extents may hold never-written pages.
    bool TryPage(PageId id, const std::uint8_t** page);

    static std::uint8_t Type(const std::uint8_t* page) { return page[1]; }
    static std::uint16_t SlotCount(const std::uint8_t* page) { return U16(page + 22); }
    static PageId Next(const std::uint8_t* page) { return PageIdAt(page + 16); }
    // Record in slot; throws ReadFailure when the slot points outside the page.
    static RecordBytes Record(const std::uint8_t* page, std::uint32_t pageNumber, unsigned slot);

  private:
    enum class State : std::uint8_t { kUnchecked, kGood, kNotAPage };
    void Check(std::uint32_t n);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<State> state_;
};

}  // namespace ado::sqlserver::reader
