// The messages the host and a reader process (the Jet reader, the data file
// reader) exchange over their socket.
// Plain little-endian framing, shared by both sides; no libmdb and no platform
// types here, so the reader program can include it on its own.
//
// Frame: one kind byte, a 32-bit payload length, the payload.
//   host -> reader   'L' list tables (empty payload)
//                    'T' read one table (payload: u32 definition page)
//                    'Q' quit
//   reader -> host   'K' success, payload as below
//                    'E' failure, payload: a text saying why
//                    'P' a part of a 'T' answer sent ahead of the rest: the
//                        answer is the payloads of its 'P' frames and of the
//                        'K' that ends it, one after another; an 'E' instead
//                        of that 'K' makes the whole answer a failure
//
// 'L' answer: u8 format (the header's format byte: 0 = Jet 3, 1 = Jet 4,
//             2..6 = ACE 12..17), u16 code page, u32 count, then
//             per user table: bytes name (as stored in the file), u32 page;
//             then the value table of each attachment column, named
//             "<table>.<column>", whose FileData values go as the files'
//             own bytes (inflated, without their header).
// 'T' answer: u16 columns, per column: bytes name (UTF-8), u8 Jet type,
//             u8 precision, u8 scale, u16 size;
//             u16 indexes, per index: bytes name (UTF-8), u8 kind, u8 flags,
//             u8 keys, per key: u16 column (0-based), u8 descending;
//             then batches of rows to the end: u32 rows, per row and
//             column: u8 present, then bytes value. The first part holds the
//             columns and indexes, and every part holds whole batches, so
//             each can be taken in as it comes.
//             A value holds the stored bytes: fixed-width types little-endian
//             at their width, a Yes/No as one byte 0 or 1, text in the file's
//             own encoding, long values (memo, OLE) whole. A complex column
//             (multi-value, attachment, version history) holds its values:
//             u32 count, per value u8 Jet type and bytes (for attachments
//             the file names); a row without values is not present.
// "bytes" is a u32 length followed by that many bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ado::jet::wire {

constexpr char kListTables = 'L';
constexpr char kReadTable = 'T';
constexpr char kQuit = 'Q';
constexpr char kOk = 'K';
constexpr char kFailure = 'E';
constexpr char kPart = 'P';

constexpr std::size_t kFrameHeaderSize = 5;
// Largest payload either side accepts; a longer frame is treated as garbage.
constexpr std::uint32_t kMaxPayload = 0x7FFFFFF0u;

// Whether a file is a Jet or ACE database at all is read from its first page
// by both sides alike: jet_header.h.

// The header of a frame of kind whose payload is length bytes long.
inline std::string FrameHeader(char kind, std::uint32_t length) {
    std::string header(1, kind);
    header.append(reinterpret_cast<const char*>(&length), 4);
    return header;
}

// The payload length that the kFrameHeaderSize bytes at header announce.
inline std::uint32_t FramePayloadLength(const char* header) {
    std::uint32_t length = 0;
    std::memcpy(&length, header + 1, 4);
    return length;
}

// Jet column types as the file stores them.
enum JetType : std::uint8_t {
    kBool = 0x01,
    kByte = 0x02,
    kInt16 = 0x03,
    kInt32 = 0x04,
    kMoney = 0x05,
    kSingle = 0x06,
    kDouble = 0x07,
    kDateTime = 0x08,
    kBinary = 0x09,
    kText = 0x0a,
    kOle = 0x0b,
    kMemo = 0x0c,
    kGuid = 0x0f,
    kNumeric = 0x10,
    kComplex = 0x12,
    kBigInt = 0x13,            // ACE 16 and later: signed 64-bit
    kExtendedDateTime = 0x14,  // ACE 17: 42 ASCII bytes, days, seconds and 100 ns since 0001-01-01
    // Kinds no Jet file holds, sent by the data file reader: a text already
    // in UTF-8; a date as its canonical text (fractional seconds kept); a
    // decimal as its exact text.
    kUtf8Text = 0x41,
    kDateText = 0x42,
    kDecimalText = 0x43,
};

class Writer {
  public:
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void Bytes(const void* data, std::size_t size) {
        U32(static_cast<std::uint32_t>(size));
        Raw(data, size);
    }
    void Bytes(const std::string& s) { Bytes(s.data(), s.size()); }
    void Raw(const void* data, std::size_t size) {
        out_.append(static_cast<const char*>(data), size);
    }
    std::string& str() { return out_; }

  private:
    std::string out_;  // little-endian hosts only (x86-64, aarch64)
};

// Reads a payload; every read checks the remaining length and sets failed()
// instead of reading past the end.
class Reader {
  public:
    Reader(const char* data, std::size_t size) : p_(data), end_(data + size) {}
    std::uint8_t U8() {
        std::uint8_t v = 0;
        Copy(&v, 1);
        return v;
    }
    std::uint16_t U16() {
        std::uint16_t v = 0;
        Copy(&v, 2);
        return v;
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        Copy(&v, 4);
        return v;
    }
    // A view of the next length-prefixed bytes; empty when short.
    std::string Bytes() {
        std::uint32_t n = U32();
        if (failed_ || static_cast<std::size_t>(end_ - p_) < n) {
            failed_ = true;
            return {};
        }
        std::string s(p_, n);
        p_ += n;
        return s;
    }
    // The next length-prefixed bytes in place, valid while the payload is;
    // false (and failed()) when short.
    bool View(const char** data, std::size_t* size) {
        std::uint32_t n = U32();
        if (failed_ || static_cast<std::size_t>(end_ - p_) < n) {
            failed_ = true;
            return false;
        }
        *data = p_;
        *size = n;
        p_ += n;
        return true;
    }
    bool failed() const { return failed_; }
    bool atEnd() const { return p_ == end_; }

  private:
    void Copy(void* v, std::size_t n) {
        if (failed_ || static_cast<std::size_t>(end_ - p_) < n) {
            failed_ = true;
            return;
        }
        std::memcpy(v, p_, n);
        p_ += n;
    }
    const char* p_;
    const char* end_;
    bool failed_ = false;
};

inline std::string Frame(char kind, const std::string& payload) {
    std::string f = FrameHeader(kind, static_cast<std::uint32_t>(payload.size()));
    f += payload;
    return f;
}

}  // namespace ado::jet::wire
