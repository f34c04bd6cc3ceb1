/*
 * Turns the catalog's entries and the pages' records into wire messages: one lists the user
 * tables, the other gives one table's columns, indexes and rows. A request for a table looks up
 * its number, refuses what cannot be read, writes the column and index descriptions, then scans
 * each rowset with a plan that ties every column to its place in the records. A value kept outside
 * its record is first put together from fragments on text pages, with the node and link functions
 * calling each other down the tree. Failures found here leave as ReadFailure.
 */
#include "mdf_file.h"

#include <algorithm>
#include <cstdio>

#include "../../jet/jet_wire.h"

namespace ado::sqlserver::reader {
namespace {

namespace wire = ado::jet::wire;

// These bits belong to two different status fields: the first two are tested in
// PhysicalColumn::status, the other three in UserColumn::status. The two sparse bits are therefore
// not interchangeable.
constexpr std::uint32_t kPhysicalDropped = 0x2;
constexpr std::uint32_t kPhysicalSparse = 0x100;
constexpr std::uint32_t kColumnComputed = 0x10;
constexpr std::uint32_t kColumnSparse = 0x1000000;
constexpr std::uint32_t kColumnSet = 0x2000000;

// Large-value structures on text pages.
constexpr std::uint16_t kLobSmallRoot = 0;
constexpr std::uint16_t kLobData = 3;
constexpr std::uint16_t kLobInternal = 2;
constexpr std::uint16_t kLobLargeRootShiloh = 4;  // files upgraded from SQL Server 2000
constexpr std::uint16_t kLobLargeRootYukon = 5;
// The root is depth 0, so nodes down to depth 8 are read and depth 9 is refused. The limit also
// stops links that lead back to a node already being read.
constexpr int kLobDepthLimit = 8;
// Pointers a row holds instead of a variable value.
constexpr std::uint8_t kRowOverflowPointer = 2;
constexpr std::uint8_t kInlineRootPointer = 4;
constexpr std::uint8_t kSparseVector = 5;

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// ReadTable recognises these texts by their opening "table '" and passes them on unchanged, so the
// two must stay in step or the table gets named twice.
[[noreturn]] void Refuse(const std::string& table, const std::string& why) {
    throw ReadFailure("table " + Quoted(table) + " cannot be read: " + why);
}

// An empty value counts as ASCII.
bool IsAscii(const Bytes& b) {
    for (std::size_t i = 0; i < b.size; ++i)
        if (b.data[i] >= 0x80) return false;
    return true;
}

std::string CollationText(std::uint32_t collation) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", collation);
    return text;
}

// One column of the plan that ReadRows builds for a rowset: what the column is, next to where that
// rowset keeps it. Each rowset gets its own plan because its physical columns are looked up by the
// rowset's id.
struct ReadColumn {
    UserColumn column;
    PhysicalColumn physical;
    std::size_t width = 0;
};

}  // namespace

// The catalog is built from a reference to pages_, and members are initialised in the order of
// their declaration, so pages_ has to stay declared before catalog_.
MdfFile::MdfFile(const std::string& path) : pages_(path), catalog_(pages_) {}

std::string MdfFile::ListTables() {
    wire::Writer w;
    w.U8(1);  // names in UTF-16LE
    w.U16(1252);
    w.U32(static_cast<std::uint32_t>(catalog_.tables().size()));
    for (const auto& t : catalog_.tables()) {
        w.Bytes(t.storedName);
        // ReadTable casts the number back to a signed id, so a negative id survives the round
        // trip.
        w.U32(static_cast<std::uint32_t>(t.id));
    }
    return std::move(w.str());
}

// Each link gives where the value ends after its part, so a part's length is that end minus the
// one before. With ends 8040, 16080 and 20000 and want 10000, the first part is asked for 8040
// bytes, the second for 1960, and the third is not visited.
void MdfFile::AppendLinks(const std::uint8_t* node, std::size_t length, std::size_t first,
                          std::size_t linkSize, std::size_t endWidth, std::size_t want, int depth,
                          std::string* out) {
    const std::size_t links = U16(node + 16);
    // The whole link array must lie inside the record before any link is read.
    if (first + linkSize * links > length) throw ReadFailure("a large value's node is damaged");
    std::size_t done = 0;
    for (std::size_t i = 0; i < links && done < want; ++i) {
        const std::uint8_t* e = node + first + linkSize * i;
        const std::uint64_t end = endWidth == 8 ? U64(e) : U32(e);
        // The smaller of the two is taken in 64 bits, so a large end is not cut off by the cast.
        const auto upTo = static_cast<std::size_t>(std::min<std::uint64_t>(end, want));
        // Ends must not go backwards, or the subtraction below would wrap round to a huge length.
        if (upTo < done) throw ReadFailure("a large value's node is damaged");
        // The place is a 6-byte page id followed by a 2-byte slot. After an 8-byte end they fill
        // bytes 8 to 13 and 14 to 15 of the link, after a 4-byte end bytes 4 to 9 and 10 to 11.
        AppendLobNode(PageIdAt(e + endWidth), U16(e + endWidth + 6), upTo - done, depth + 1, out);
        done = upTo;
    }
}

// Appends up to want bytes of the value below one node. A data fragment must hold at least want
// bytes, while a small root or a node with links may end sooner, which lets a caller that does not
// know the length ask for more than there is.
void MdfFile::AppendLobNode(PageId at, unsigned slot, std::size_t want, int depth,
                            std::string* out) {
    if (depth > kLobDepthLimit)
        throw ReadFailure("a large value nests too deep (the file is damaged)");
    const std::uint8_t* page = pages_.Page(at);
    const std::uint8_t type = PageFile::Type(page);
    if (type != kTextMixPage && type != kTextTreePage)
        throw ReadFailure(
            "page 1:" + std::to_string(at.page) +
            " holding part of a large value is not a text page (the file is damaged)");
    const RecordBytes rec = PageFile::Record(page, at.page, slot);
    // Record gives the room up to the slot array, not the record's own length, so the length field
    // is checked against that room. The least length of 14 covers the structure number at bytes 12
    // and 13.
    const std::size_t length = U16(rec.data + 2);
    if (((rec.data[0] >> 1) & 7) != kBlobFragment || length < 14 || length > rec.size)
        throw ReadFailure("a large value's fragment on page 1:" + std::to_string(at.page) +
                          " is damaged");
    const std::uint8_t* r = rec.data;
    switch (U16(r + 12)) {
        case kLobData: {
            // Only the want bytes are taken from a longer fragment; a shorter one would leave a
            // gap in the value, so it is an error.
            const std::size_t have = length - 14;
            if (have < want)
                throw ReadFailure(
                    "a large value is shorter than its pointer says (the file is damaged)");
            out->append(reinterpret_cast<const char*>(r + 14), want);
            return;
        }
        case kLobSmallRoot: {
            // A small root carries its own size at byte 14 and its data from byte 20, so it can
            // answer a request of unknown length.
            const std::size_t size = U16(r + 14);
            if (20 + size > length) throw ReadFailure("a small large value is damaged");
            out->append(reinterpret_cast<const char*>(r + 20), std::min(size, want));
            return;
        }
        case kLobInternal:
            // Links of 16 bytes from 20: where the value ends so far (8), then the place.
            AppendLinks(r, length, 20, 16, 8, want, depth, out);
            return;
        case kLobLargeRootShiloh:
        case kLobLargeRootYukon:
            // Links of 12 bytes from 24: where the value ends so far (4), then the place.
            AppendLinks(r, length, 24, 12, 4, want, depth, out);
            return;
        default:
            throw ReadFailure("a large value stored as structure " + std::to_string(U16(r + 12)) +
                              " (larger than this reader follows) is not supported");
    }
}

// A text pointer names only the root, and the value's length comes from what is stored there. The
// other pointers list the parts with their ends in the row itself.
std::string MdfFile::LargeValue(const Bytes& p, bool textPointer, const std::string& table,
                                const std::string& column) {
    std::string out;
    if (textPointer) {
        // text, ntext, image: a timestamp, then the place of the value's root.
        if (p.size != 16)
            Refuse(table, "column " + Quoted(column) + " holds a damaged text pointer");
        const PageId root = PageIdAt(p.data + 8);
        // The length is not in the pointer, so half the range of size_t stands for "all of it".
        AppendLobNode(root, U16(p.data + 14), static_cast<std::size_t>(-1) >> 1, 0, &out);
        return out;
    }
    if (p.size < 1) Refuse(table, "column " + Quoted(column) + " holds a damaged pointer");
    const std::uint8_t kind = p.data[0];
    if (kind == kSparseVector) Refuse(table, "it has sparse columns, which are not supported");
    // The size must be a 12-byte header plus at least one 12-byte entry: 24, 36, 48 and so on. A
    // 36-byte pointer has its entries at 12 and 24.
    if ((kind != kRowOverflowPointer && kind != kInlineRootPointer) || p.size < 24 ||
        (p.size - 12) % 12 != 0)
        Refuse(table, "column " + Quoted(column) + " holds a pointer of an unknown kind");
    // A header, then the parts of the value: each gives where the value ends
    // so far and the place of that part.
    std::size_t done = 0;
    for (std::size_t at = 12; at + 12 <= p.size; at += 12) {
        const std::uint8_t* e = p.data + at;
        const std::size_t upTo = U32(e);
        // A row-overflow entry's number is passed on whole as the length of its part. For an
        // inline root it is a running end: entries 8040 and 10000 ask for 8040 and then 1960
        // bytes.
        if (kind == kRowOverflowPointer) {
            AppendLobNode(PageIdAt(e + 4), U16(e + 10), upTo, 0, &out);
            continue;
        }
        if (upTo < done) Refuse(table, "column " + Quoted(column) + " holds a damaged pointer");
        AppendLobNode(PageIdAt(e + 4), U16(e + 10), upTo - done, 0, &out);
        done = upTo;
    }
    return out;
}

// Failures from deeper down, such as a bad checksum, do not know the table, so they are thrown
// again with its name in front.
std::string MdfFile::ReadTable(std::uint32_t id) {
    const UserTable* table = catalog_.Table(static_cast<std::int32_t>(id));
    if (!table) throw ReadFailure("no table has the number " + std::to_string(id));
    try {
        return ReadRows(*table);
    } catch (const ReadFailure& e) {
        const std::string what = e.what();
        if (what.rfind("table '", 0) == 0) throw;
        Refuse(table->name, what);
    }
}

// The message holds the column count and columns, the index count and indexes, the row count, then
// the rows. Nothing is returned unless every rowset was read, because any refusal throws.
std::string MdfFile::ReadRows(const UserTable& t) {
    const UserTable* table = &t;
    const std::string& name = table->name;
    const std::vector<UserColumn> columns = catalog_.Columns(table->id);
    if (columns.empty()) Refuse(name, "it has no columns in the catalog");
    const std::vector<Rowset> rowsets = catalog_.DataRowsets(table->id);
    if (rowsets.empty()) Refuse(name, "it has no rows in the catalog");

    // These checks need only the column list, so they refuse a table before any of its records are
    // scanned.
    for (const auto& c : columns) {
        if (c.status & (kColumnSparse | kColumnSet))
            Refuse(name, "column " + Quoted(c.name) + " is sparse, which is not supported");
        if (!IsSupportedType(c.type.type))
            Refuse(name, "column " + Quoted(c.name) + " is of type " + TypeName(c.type.type) +
                             ", which is not supported");
    }

    wire::Writer w;
    w.U16(static_cast<std::uint16_t>(columns.size()));
    for (const auto& c : columns) {
        w.Bytes(c.name);
        w.U8(WireType(c.type));
        // A text's precision byte says whether its collation ignores case.
        const bool text = WireType(c.type) == wire::kUtf8Text;
        w.U8(text ? (CollationIgnoresCase(c.type.collation) ? 1 : 0)
                  : static_cast<std::uint8_t>(c.type.precision));
        w.U8(static_cast<std::uint8_t>(c.type.scale));
        // A negative length does not fit the unsigned field and goes out as 0.
        w.U16(static_cast<std::uint16_t>(c.type.length < 0 ? 0 : c.type.length));
    }
    // The pointers refer to elements of tableIndexes below, which must stay alive and unchanged
    // until the indexes are written.
    std::vector<std::pair<const UserIndex*, std::vector<std::uint16_t>>> indexes;
    const std::vector<UserIndex> tableIndexes = catalog_.Indexes(table->id);
    for (const UserIndex& index : tableIndexes) {
        std::vector<std::uint16_t> positions;
        // Keys are sent as positions in the column list, not as column ids, since ids can have
        // gaps: with ids 1, 2 and 4, a key on id 4 becomes position 2.
        for (const auto& key : index.keys)
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (columns[c].id == key.first) positions.push_back(static_cast<std::uint16_t>(c));
        // An index with a key column missing from the list is left out whole, as a unique index on
        // fewer columns would promise too much. The limit of 255 comes from the one-byte key
        // count.
        if (positions.size() == index.keys.size() && positions.size() <= 255)
            indexes.emplace_back(&index, std::move(positions));
    }
    w.U16(static_cast<std::uint16_t>(indexes.size()));
    for (const auto& [index, positions] : indexes) {
        w.Bytes(index->name);
        w.U8(0);
        w.U8(index->unique ? 1 : 0);
        w.U8(static_cast<std::uint8_t>(positions.size()));
        for (std::size_t k = 0; k < positions.size(); ++k) {
            w.U16(positions[k]);
            w.U8(index->keys[k].second ? 1 : 0);
        }
    }

    // Rows are gathered apart from the message because their count goes before them and is known
    // only after the last scan.
    std::string rows;
    std::uint32_t rowCount = 0;
    std::string value;
    for (const Rowset& rowset : rowsets) {
        if (rowset.compression == 1)
            Refuse(name, "it uses row compression, which is not supported");
        if (rowset.compression == 2)
            Refuse(name, "it uses page compression, which is not supported");
        if (rowset.compression != 0) Refuse(name, "it uses an unknown compression");
        const std::vector<PhysicalColumn> physical = catalog_.Physical(rowset.id);
        std::vector<ReadColumn> plan;
        for (const auto& c : columns) {
            ReadColumn rc;
            rc.column = c;
            bool found = false;
            // An entry marked as dropped is passed over even if its id matches.
            for (const auto& p : physical)
                if (p.id == c.id && !(p.status & kPhysicalDropped)) {
                    rc.physical = p;
                    found = true;
                }
            if (!found) {
                if (c.status & kColumnComputed)
                    Refuse(name, "column " + Quoted(c.name) +
                                     " is computed and not stored, which is not supported");
                Refuse(name, "column " + Quoted(c.name) + " has no place in the rows");
            }
            if (rc.physical.status & kPhysicalSparse)
                Refuse(name, "column " + Quoted(c.name) + " is sparse, which is not supported");
            const bool variable = IsVariableType(c.type.type);
            // A negative offset marks a variable column, so its sign must agree with the type. A
            // decimal found in the variable part is the vardecimal case.
            if (variable != (rc.physical.offset < 0)) {
                if (c.type.type == kDecimal || c.type.type == kNumeric)
                    Refuse(name, "it uses vardecimal storage, which is not supported");
                Refuse(name, "column " + Quoted(c.name) + " is stored in a way not supported");
            }
            rc.width = FixedWidth(c.type);
            plan.push_back(rc);
        }
        // Type 1 holds the in-row data. Large and overflowing values are not scanned by themselves
        // but reached through the pointers in these records.
        const AllocationUnit* unit = catalog_.Unit(rowset.id, 1);
        if (!unit) Refuse(name, "its rows have no allocation unit");
        // A null is written as a single 0 byte, any other value as 1, a 4-byte length and the
        // bytes. A 3-byte value thus takes 8 bytes, and an empty one 5, which keeps it distinct
        // from null.
        auto each = [&](const Record& record) {
            for (const ReadColumn& rc : plan) {
                Bytes raw;
                bool complex = false;
                if (!FieldOf(record, rc.physical, rc.width, &raw, &complex)) {
                    rows.push_back('\0');
                    continue;
                }
                const std::uint8_t type = rc.column.type.type;
                const bool singleByteText = type == kChar || type == kVarChar || type == kText;
                // text, ntext and image hold a 16-byte text pointer; with
                // "text in row" a short value is in the row itself, a longer
                // one behind the pointers the (max) types use.
                const bool textType = type == kText || type == kNText || type == kImage;
                // When the value lies outside the record, raw is pointed at this string, so it has
                // to live until the value is encoded.
                std::string whole;
                if (complex) {
                    // Only a text type's 16-byte field is read as a text pointer; every other
                    // length takes the path of the (max) pointers.
                    whole = LargeValue(raw, textType && raw.size == 16, name, rc.column.name);
                    raw = Bytes{reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()};
                }
                // Only the ASCII part of a code page other than 1252 is read.
                if (singleByteText && !CollationIsWindows1252(rc.column.type.collation) &&
                    !IsAscii(raw))
                    Refuse(name, "column " + Quoted(rc.column.name) + " holds text in collation " +
                                     CollationText(rc.column.type.collation) +
                                     ", whose code page is not supported");
                if (complex) {
                    if (!EncodeValue(rc.column.type,
                                     reinterpret_cast<const std::uint8_t*>(whole.data()),
                                     whole.size(), 0, &value))
                        Refuse(name, "a value of column " + Quoted(rc.column.name) + " is damaged");
                } else if (!EncodeValue(rc.column.type, raw.data, raw.size, rc.physical.bitPosition,
                                        &value)) {
                    Refuse(name, "a value of column " + Quoted(rc.column.name) + " is damaged");
                }
                rows.push_back('\1');
                const auto n = static_cast<std::uint32_t>(value.size());
                rows.append(reinterpret_cast<const char*>(&n), 4);
                rows += value;
            }
            ++rowCount;
        };
        if (rowset.index == 0)
            catalog_.ScanHeap(*unit, each);
        else
            catalog_.ScanChain(*unit, each);
    }
    w.U32(rowCount);
    w.str() += rows;
    return std::move(w.str());
}

}  // namespace ado::sqlserver::reader
