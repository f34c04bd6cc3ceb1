/*
 * Builds the catalog of a SQL Server data file from its raw pages, without a server. The
 * constructor bootstraps in steps: the boot page gives the version and the first page of the
 * allocation units, these locate the base tables, the physical column descriptions tell how to
 * decode rows, and only then can rowsets, user tables and their columns be read. Base table rows
 * arrive through ScanChain, which passes each page to ScanPage and each record to a callback.
 * Malformed data raises ReadFailure, which is tolerated only for extended properties and indexes.
 * Indexes are read on the first request rather than at construction.
 */
#include "mdf_catalog.h"

#include <algorithm>
#include <set>

namespace ado::sqlserver::reader {
namespace {

constexpr int kOldestVersion = 611;  // SQL Server 2005
constexpr int kNewestVersion = 957;  // SQL Server 2022
// From this version on, one table holds the physical columns and rowsets have a compression
// column. Older files take the path of ReadPhysicalColumns2005.
constexpr int kFirstVersionWithRsCols = 655;

// Fixed object ids of the system base tables, and the allocation units that
// some of them are found by without the rowsets table.
constexpr std::int32_t kSysRsCols = 3;
constexpr std::int32_t kSysRowsetColumns2005 = 4;
constexpr std::int32_t kSysRowsets = 5;
constexpr std::int32_t kSysHobtColumns2005 = 13;
constexpr std::int32_t kSysSchObjs = 34;
constexpr std::int32_t kSysColPars = 41;
constexpr std::int32_t kSysXProps = 49;
constexpr std::int32_t kSysIdxStats = 54;
constexpr std::int32_t kSysIsCols = 55;
// The object id sits above the low 16 bits: object 5 gives 0x50000. ScanPage shifts the id back to
// compare it with the page header.
constexpr std::uint64_t UnitOfSystemTable(std::int32_t object) {
    return static_cast<std::uint64_t>(object) << 16;
}

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the host
// matters.
std::int64_t SignedLe(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    // Copies the sign bit into the upper bytes: FE FF with n = 2 gives 0xFFFE, bit 15 is set, and
    // the result is -2. At n = 8 there is nothing to extend, and a shift by 64 would be undefined.
    if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~0ull << (8 * n);
    return static_cast<std::int64_t>(v);
}

// The fixed part of a record, checked to hold size bytes.
const std::uint8_t* FixedBytes(const Record& record, std::size_t size, const char* table) {
    // size counts from the first byte of the record, including the 4 bytes before the first
    // column, so callers pass the end offset of the last field they read.
    if (record.fixed().size < size)
        throw ReadFailure(std::string("a row of the system table ") + table +
                          " is shorter than its columns (the file is damaged)");
    return record.fixed().data;
}

// A system table column by its position in that table's own description.
struct SystemColumns {
    // Refers to a list held in physical_ and owns nothing, so that list must stay in place while
    // the rows are scanned.
    const std::vector<PhysicalColumn>* columns;
    const char* table;

    // Throws instead of returning null, so a layout without the expected column stops the read
    // rather than yielding wrong values.
    const PhysicalColumn& At(std::uint32_t id) const {
        for (const auto& c : *columns)
            if (c.id == id) return c;
        throw ReadFailure(std::string("the system table ") + table + " has no column " +
                          std::to_string(id) + " (an unknown layout)");
    }
    // An integer column of width 1, 2, 4 or 8; 0 for null.
    std::int64_t Int(const Record& r, std::uint32_t id, std::size_t width) const {
        // FieldOf ignores width for a variable-length column, hence the check of v.size. A complex
        // value or one of another width also comes back as 0, which callers cannot tell from a
        // stored 0.
        Bytes v;
        bool complex = false;
        if (!FieldOf(r, At(id), width, &v, &complex) || complex || v.size != width) return 0;
        return SignedLe(v.data, width);
    }
    std::string Text(const Record& r, std::uint32_t id) const {
        Bytes v;
        bool complex = false;
        const PhysicalColumn& c = At(id);
        // A fixed column needs its declared length as the width; a variable one takes its length
        // from the record, so 0 is passed. The result holds the raw bytes, which for names are
        // UTF-16LE and are converted by the callers.
        if (!FieldOf(r, c, c.offset > 0 ? c.maxLength : 0, &v, &complex) || complex) return {};
        return std::string(reinterpret_cast<const char*>(v.data), v.size);
    }
};

}  // namespace

// Finds one column's bytes in a record. It returns false for a null or absent column and then
// leaves *value alone; *complex is set on every path. For a fixed column *value points into the
// record, so it is valid no longer than the record's bytes.
bool FieldOf(const Record& record, const PhysicalColumn& column, std::size_t width, Bytes* value,
             bool* complex) {
    *complex = false;
    if (record.IsNull(column.nullBit)) return false;
    // A negative offset numbers the variable-length columns from -1: offset -1 is entry 0 and
    // offset -3 is entry 2.
    if (column.offset < 0) {
        *value = record.Variable(static_cast<std::size_t>(-column.offset - 1), complex);
        return true;
    }
    const Bytes fixed = record.fixed();
    const auto at = static_cast<std::size_t>(column.offset);
    // Offsets below 4 would fall in the record header. With a fixed part of 12 bytes, a 4-byte
    // column at offset 12 would end at 16, so it is reported as having no value.
    if (at < 4 || at + width > fixed.size) {
        // A column added after the row was written lies past its fixed part.
        return false;
    }
    *value = Bytes{fixed.data + at, width};
    return true;
}

// The order matters. Until ReadRowsets has run, SystemTable can find tables only by their fixed
// unit ids, and every later reader needs physical_ to decode rows. Tool tables go before
// ReadColumns, so that columns are collected only for the tables that stay.
Catalog::Catalog(PageFile& pages) : pages_(pages) {
    ReadBoot();
    ReadAllocationUnits(firstSysIndexes_);
    if (version_ >= kFirstVersionWithRsCols)
        ReadPhysicalColumns2008();
    else
        ReadPhysicalColumns2005();
    ReadRowsets();
    ReadObjects();
    LeaveOutToolTables();
    ReadColumns();
}

void Catalog::ReadBoot() {
    const std::uint8_t* boot = pages_.Page(PageId{9, 1});
    if (PageFile::Type(boot) != kBootPage)
        throw ReadFailure("not a data file: page 9 is not a boot page");
    const RecordBytes record = PageFile::Record(boot, 9, 0);
    // The last field read ends at 516 + 2 = 518, counted after the 4 bytes skipped at the start of
    // the record.
    if (record.size < 4 + 518) throw ReadFailure("the boot page is damaged");
    const std::uint8_t* fields = record.data + 4;
    version_ = static_cast<std::int16_t>(U16(fields));
    // Checked before any table is read, because the version decides which tables and layouts are
    // used.
    if (version_ < kOldestVersion)
        throw ReadFailure("data file version " + std::to_string(version_) +
                          " (SQL Server 2000 or older) is not supported: only SQL Server 2005 "
                          "to 2022 files (versions 611 to 957) are read");
    if (version_ > kNewestVersion)
        throw ReadFailure("data file version " + std::to_string(version_) +
                          " is newer than SQL Server 2022 and not supported");
    // A page id is stored as 4 bytes of page number followed by 2 bytes of file number.
    firstSysIndexes_ = PageId{U32(fields + 512), U16(fields + 516)};
}

void Catalog::ReadAllocationUnits(PageId first) {
    // The one table read before any description of tables exists: its
    // layout is the same in every version read.
    AllocationUnit self;
    // This table cannot be looked up in units_, which it is about to fill, so its unit is made by
    // hand. The id must be right as well as the first page, because ScanPage skips pages whose
    // header does not match it.
    self.id = UnitOfSystemTable(7);
    self.first = first;
    ScanChain(self, [&](const Record& r) {
        const std::uint8_t* f = FixedBytes(r, 45, "sysallocunits");
        AllocationUnit u;
        u.id = U64(f + 4);
        u.type = f[12];
        // The owner is the rowset id, by which Unit finds a rowset's storage and the readers find
        // its description in physical_.
        u.owner = U64(f + 13);
        // Three page ids of 6 bytes each, at 27, 33 and 39, which end at the 45 bytes checked
        // above.
        u.first = PageIdAt(f + 27);
        u.root = PageIdAt(f + 33);
        u.firstIam = PageIdAt(f + 39);
        units_.push_back(u);
    });
}

// Prefers the rowset of the table's clustered index and its unit of type 1, the in-row data. While
// rowsets_ is still empty, or when it has no match, the fixed unit id decides. The reference
// points into units_, which does not change after ReadAllocationUnits.
const AllocationUnit& Catalog::SystemTable(std::int32_t object, const char* name) {
    for (const auto& r : rowsets_)
        if (r.object == object && r.index == 1)
            if (const AllocationUnit* u = Unit(r.id, 1)) return *u;
    for (const auto& u : units_)
        if (u.id == UnitOfSystemTable(object)) return u;
    throw ReadFailure(std::string("the system table ") + name + " is missing");
}

void Catalog::ReadPhysicalColumns2008() {
    ScanChain(SystemTable(kSysRsCols, "sysrscols"), [&](const Record& r) {
        const std::uint8_t* f = FixedBytes(r, 54, "sysrscols");
        PhysicalColumn c;
        const std::uint64_t rowset = U64(f + 4);
        c.id = U32(f + 12);
        // One number packs the type in its low byte and the length in the next 16 bits: 0x64E7
        // gives type 0xE7 and length 0x64, or 100 bytes.
        const std::uint32_t ti = U32(f + 28);
        c.type = static_cast<std::uint8_t>(ti & 0xFF);
        c.maxLength = static_cast<std::uint16_t>((ti >> 8) & 0xFFFF);
        c.status = U32(f + 40);
        // Read as signed, because FieldOf takes a negative offset for a variable-length column.
        c.offset = static_cast<std::int16_t>(U16(f + 44));
        c.nullBit = U16(f + 48);
        c.bitPosition = U16(f + 52);
        physical_[rowset].push_back(c);
    });
}

void Catalog::ReadPhysicalColumns2005() {
    // SQL Server 2005 keeps where columns sit per storage unit, and which
    // column of a rowset each one is in a table of its own.
    std::map<std::uint64_t, std::map<std::uint32_t, std::uint32_t>> columnOfHobtColumn;
    ScanChain(SystemTable(kSysRowsetColumns2005, "sysrowsetcolumns"), [&](const Record& r) {
        const std::uint8_t* f = FixedBytes(r, 20, "sysrowsetcolumns");
        // Maps storage column to rowset column: a row with 3 at offset 12 and 5 at offset 16 says
        // that storage column 5 is column 3. The map must be complete before the next scan looks
        // columns up in it.
        columnOfHobtColumn[U64(f + 4)][U32(f + 16)] = U32(f + 12);
    });
    ScanChain(SystemTable(kSysHobtColumns2005, "syshobtcolumns"), [&](const Record& r) {
        const std::uint8_t* f = FixedBytes(r, 41, "syshobtcolumns");
        const std::uint64_t hobt = U64(f + 4);
        const std::uint32_t hobtColumn = U32(f + 12);
        PhysicalColumn c;
        c.status = U32(f + 16);
        c.type = f[22];
        c.maxLength = U16(f + 23);
        c.offset = static_cast<std::int16_t>(U16(f + 31));
        c.bitPosition = f[35];
        c.nullBit = U16(f + 37);
        const auto rowset = columnOfHobtColumn.find(hobt);
        // Two cases differ here: a unit absent from the map keeps its own column numbers, while a
        // single unmapped column in a known unit gets id 0.
        if (rowset != columnOfHobtColumn.end()) {
            const auto column = rowset->second.find(hobtColumn);
            // A storage column no rowset column names is hidden (a uniquifier).
            c.id = column != rowset->second.end() ? column->second : 0;
        } else {
            c.id = hobtColumn;  // the system tables describe themselves one to one
        }
        // Filed under the same 8-byte id that keys the map above, so Physical finds it by rowset
        // id as in newer files.
        physical_[hobt].push_back(c);
    });
}

void Catalog::ReadRowsets() {
    // The description and the unit are both found by the fixed id, since the rowsets that lead to
    // other tables are what this method reads.
    auto own = physical_.find(UnitOfSystemTable(kSysRowsets));
    if (own == physical_.end()) throw ReadFailure("the system table sysrowsets is not described");
    const SystemColumns cols{&own->second, "sysrowsets"};
    const bool hasCompression = version_ >= kFirstVersionWithRsCols;
    AllocationUnit unit;
    bool found = false;
    for (const auto& u : units_)
        if (u.id == UnitOfSystemTable(kSysRowsets)) {
            unit = u;
            found = true;
        }
    if (!found) throw ReadFailure("the system table sysrowsets is missing");
    ScanChain(unit, [&](const Record& r) {
        Rowset s;
        s.id = static_cast<std::uint64_t>(cols.Int(r, 1, 8));
        s.object = static_cast<std::int32_t>(cols.Int(r, 3, 4));
        s.index = static_cast<std::int32_t>(cols.Int(r, 4, 4));
        // Column 9 is asked for only in versions that have it; At would throw for a column that is
        // not described.
        s.compression = hasCompression ? static_cast<int>(cols.Int(r, 9, 1)) : 0;
        rowsets_.push_back(s);
    });
}

void Catalog::ReadObjects() {
    const AllocationUnit& unit = SystemTable(kSysSchObjs, "sysschobjs");
    // Descriptions are keyed by rowset id, which is the owner of the unit and not the unit's own
    // id.
    auto own = physical_.find(unit.owner);
    if (own == physical_.end()) throw ReadFailure("the system table sysschobjs is not described");
    const SystemColumns cols{&own->second, "sysschobjs"};
    ScanChain(unit, [&](const Record& r) {
        const std::string type = cols.Text(r, 6);
        const auto id = static_cast<std::int32_t>(cols.Int(r, 1, 4));
        // Tables the server ships with have negative ids.
        if (type != "U " || id <= 0) return;
        UserTable t;
        t.id = id;
        // storedName keeps the UTF-16 bytes as they are in the file and name holds the UTF-8 form.
        // A table whose name converts to nothing is not listed.
        t.storedName = cols.Text(r, 2);
        t.name = Utf8FromUtf16(reinterpret_cast<const std::uint8_t*>(t.storedName.data()),
                               t.storedName.size());
        if (!t.name.empty()) tables_.push_back(std::move(t));
    });
}

void Catalog::LeaveOutToolTables() {
    // The extended property the tools mark their own objects with, as the
    // catalog holds its name (UTF-16LE).
    std::string mark;
    // A zero byte after each ASCII character gives its UTF-16LE form, so 'm' becomes 6D 00. The 32
    // characters make 64 bytes that can be compared with Text directly, case included.
    for (char c : std::string("microsoft_database_tools_support")) {
        mark.push_back(c);
        mark.push_back('\0');
    }
    std::set<std::int32_t> toolTables;
    try {
        const AllocationUnit& unit = SystemTable(kSysXProps, "sysxprops");
        auto own = physical_.find(unit.owner);
        if (own == physical_.end()) return;
        const SystemColumns cols{&own->second, "sysxprops"};
        // class 1 with minor id 0: a property of an object itself.
        ScanChain(unit, [&](const Record& r) {
            if (cols.Int(r, 1, 1) == 1 && cols.Int(r, 3, 4) == 0 && cols.Text(r, 4) == mark)
                toolTables.insert(static_cast<std::int32_t>(cols.Int(r, 2, 4)));
        });
    } catch (const ReadFailure&) {
        return;  // without the properties every user table is listed
    }
    // Tables are removed only after the whole scan has succeeded, so a failure partway leaves the
    // list untouched.
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(),
                                 [&](const UserTable& t) { return toolTables.count(t.id) != 0; }),
                  tables_.end());
}

void Catalog::ReadColumns() {
    const AllocationUnit& unit = SystemTable(kSysColPars, "syscolpars");
    auto own = physical_.find(unit.owner);
    if (own == physical_.end()) throw ReadFailure("the system table syscolpars is not described");
    const SystemColumns cols{&own->second, "syscolpars"};
    std::set<std::int32_t> wanted;
    for (const auto& t : tables_) wanted.insert(t.id);
    ScanChain(unit, [&](const Record& r) {
        const auto id = static_cast<std::int32_t>(cols.Int(r, 1, 4));
        // Skips columns of objects not listed in tables_, and rows whose second column is not 0.
        if (!wanted.count(id) || cols.Int(r, 2, 2) != 0) return;
        UserColumn c;
        c.id = static_cast<std::uint32_t>(cols.Int(r, 3, 4));
        const std::string name = cols.Text(r, 4);
        c.name = Utf8FromUtf16(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
        c.type.type = static_cast<std::uint8_t>(cols.Int(r, 5, 1));
        // The 2-byte length keeps its sign: FF FF becomes -1, which SQL Server uses for the (max)
        // types.
        c.type.length = static_cast<int>(cols.Int(r, 7, 2));
        // Int extends the sign of a single byte; the mask brings it back to 0 to 255.
        c.type.precision = static_cast<int>(cols.Int(r, 8, 1) & 0xFF);
        c.type.scale = static_cast<int>(cols.Int(r, 9, 1) & 0xFF);
        c.type.collation = static_cast<std::uint32_t>(cols.Int(r, 10, 4));
        c.status = static_cast<std::uint32_t>(cols.Int(r, 11, 4));
        columns_[id].push_back(std::move(c));
    });
    // Puts each table's columns in the order of their ids, whatever order the rows were scanned
    // in.
    for (auto& [id, list] : columns_)
        std::sort(list.begin(), list.end(),
                  [](const UserColumn& a, const UserColumn& b) { return a.id < b.id; });
}

// The first call reads the indexes of all listed tables, and later calls only look them up. The
// caller gets a copy, empty for a table without usable indexes.
std::vector<UserIndex> Catalog::Indexes(std::int32_t table) {
    if (!indexesRead_) {
        // Set before the attempt, so a read that fails is not repeated on each call.
        indexesRead_ = true;
        try {
            std::set<std::int32_t> wanted;
            for (const auto& t : tables_) wanted.insert(t.id);
            // Indexes: object, index id, name, status (0x8 unique), type (1
            // clustered, 2 nonclustered; statistics and other kinds skipped).
            std::map<std::pair<std::int32_t, std::int32_t>, UserIndex> found;
            const AllocationUnit& stats = SystemTable(kSysIdxStats, "sysidxstats");
            auto statsLayout = physical_.find(stats.owner);
            // Returns with indexes_ still empty, so later calls find no indexes either.
            if (statsLayout == physical_.end()) return {};
            const SystemColumns is{&statsLayout->second, "sysidxstats"};
            ScanChain(stats, [&](const Record& r) {
                const auto object = static_cast<std::int32_t>(is.Int(r, 1, 4));
                const auto type = is.Int(r, 7, 1);
                if (!wanted.count(object) || (type != 1 && type != 2)) return;
                UserIndex index;
                const std::string name = is.Text(r, 3);
                index.name =
                    Utf8FromUtf16(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
                index.unique = (is.Int(r, 4, 4) & 0x8) != 0;
                // Keyed by object and index id, the pair that the key column rows are matched on
                // below.
                found[{object, static_cast<std::int32_t>(is.Int(r, 2, 4))}] = index;
            });
            // Key columns: object, index, status (0x4 descending), column id,
            // key position (0 for a column only included).
            const AllocationUnit& keys = SystemTable(kSysIsCols, "sysiscols");
            auto keysLayout = physical_.find(keys.owner);
            if (keysLayout == physical_.end()) return {};
            const SystemColumns ic{&keysLayout->second, "sysiscols"};
            // The inner map sorts by key position, so rows read with positions 2 and then 1 still
            // give the key columns in the order 1, 2.
            std::map<std::pair<std::int32_t, std::int32_t>,
                     std::map<int, std::pair<std::uint32_t, bool>>>
                ordered;
            ScanChain(keys, [&](const Record& r) {
                const std::pair<std::int32_t, std::int32_t> id{
                    static_cast<std::int32_t>(ic.Int(r, 1, 4)),
                    static_cast<std::int32_t>(ic.Int(r, 2, 4))};
                // The position is an unsigned byte: 0xC8 arrives from Int as -56, and the mask
                // restores 200.
                const int position = static_cast<int>(ic.Int(r, 6, 1) & 0xFF);
                // Also drops the columns of statistics and other kinds, which never entered found.
                if (!found.count(id) || position == 0) return;
                ordered[id][position] = {static_cast<std::uint32_t>(ic.Int(r, 5, 4)),
                                         (ic.Int(r, 4, 4) & 0x4) != 0};
            });
            for (auto& [id, index] : found) {
                // For an index without key rows, ordered[id] creates an empty map, and the check
                // below then leaves that index out.
                for (const auto& [position, key] : ordered[id]) index.keys.push_back(key);
                if (!index.keys.empty()) indexes_[id.first].push_back(std::move(index));
            }
        } catch (const ReadFailure&) {
            indexes_.clear();  // speed only: the rows are read all the same
        }
    }
    auto it = indexes_.find(table);
    return it == indexes_.end() ? std::vector<UserIndex>() : it->second;
}

// Returns null for an unknown id, and also for tool tables, which are no longer in the list. The
// pointer refers to the catalog's own entry.
const UserTable* Catalog::Table(std::int32_t id) const {
    for (const auto& t : tables_)
        if (t.id == id) return &t;
    return nullptr;
}

std::vector<UserColumn> Catalog::Columns(std::int32_t table) const {
    auto it = columns_.find(table);
    return it == columns_.end() ? std::vector<UserColumn>() : it->second;
}

// Index id 0 is a heap and 1 a clustered index, the two forms that hold the rows themselves;
// higher ids are nonclustered indexes. A partitioned table has several such rowsets, hence the
// list.
std::vector<Rowset> Catalog::DataRowsets(std::int32_t table) const {
    std::vector<Rowset> out;
    for (const auto& r : rowsets_)
        if (r.object == table && (r.index == 0 || r.index == 1)) out.push_back(r);
    return out;
}

std::vector<PhysicalColumn> Catalog::Physical(std::uint64_t rowset) const {
    auto it = physical_.find(rowset);
    return it == physical_.end() ? std::vector<PhysicalColumn>() : it->second;
}

// Matches on the owning rowset and not on the unit's own id. Null means the rowset has no storage
// of that type.
const AllocationUnit* Catalog::Unit(std::uint64_t rowset, std::uint8_t type) const {
    for (const auto& u : units_)
        if (u.owner == rowset && u.type == type) return &u;
    return nullptr;
}

void Catalog::ScanPage(const std::uint8_t* page, std::uint32_t number, const AllocationUnit& unit,
                       const std::function<void(const Record&)>& row) {
    // A page of this unit carries the middle part of the unit's id in its
    // header. (The index part is the unit's own in files created by 2005 and
    // later, and the index of the 2000 format in files upgraded from it.)
    const std::uint32_t object = U32(page + 24);
    // The shift drops the low 16 bits and the mask the top 16, so unit 0x50000 expects 5 in the
    // header. Pages that do not match are skipped silently, which ScanHeap relies on: an allocated
    // extent can hold pages that are not this table's data.
    if (PageFile::Type(page) != kDataPage || object != ((unit.id >> 16) & 0xFFFFFFFFu)) return;
    const unsigned slots = PageFile::SlotCount(page);
    for (unsigned s = 0; s < slots; ++s) {
        const RecordBytes bytes = PageFile::Record(page, number, s);
        Record record(bytes, number);
        // A heap row that has moved is delivered once, from where it now lies: the forwarded
        // record passes, while the stub at its old place is of another kind. Deleted records left
        // on the page are skipped too.
        if (record.kind() == kPrimaryRecord || record.kind() == kForwardedRecord) row(record);
    }
}

// Follows the next-page links from the unit's first page. Rows are handed over page by page, so a
// callback may already have received some when a later page throws.
void Catalog::ScanChain(const AllocationUnit& unit, const std::function<void(const Record&)>& row) {
    std::set<std::uint32_t> seen;
    // A null first page means that the table has no pages, and the callback is not called.
    for (PageId at = unit.first; !at.IsNull();) {
        if (!seen.insert(at.page).second)
            throw ReadFailure("the pages of a table form a loop (the file is damaged)");
        const std::uint8_t* page = pages_.Page(at);
        // ScanPage would skip such a page without a word, and rows would be lost unnoticed; in a
        // chain a wrong page type is an error.
        if (PageFile::Type(page) != kDataPage)
            throw ReadFailure("page 1:" + std::to_string(at.page) +
                              " in a table's page chain is not a data page (the file is damaged)");
        ScanPage(page, at.page, unit, row);
        at = PageFile::Next(page);
    }
}

// The pages of a heap are not linked to each other, so they are collected from the chain of
// allocation maps and read afterwards.
void Catalog::ScanHeap(const AllocationUnit& unit, const std::function<void(const Record&)>& row) {
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> heapPages;
    for (PageId at = unit.firstIam; !at.IsNull();) {
        if (!seen.insert(at.page).second)
            throw ReadFailure("the allocation maps of a table form a loop (the file is damaged)");
        const std::uint8_t* iam = pages_.Page(at);
        // Both records are needed: slot 0 holds the header with the single pages, slot 1 the
        // bitmap of extents.
        if (PageFile::Type(iam) != kIamPage || PageFile::SlotCount(iam) < 2)
            throw ReadFailure("page 1:" + std::to_string(at.page) +
                              " is not an allocation map (the file is damaged)");
        const RecordBytes header = PageFile::Record(iam, at.page, 0);
        // 94 is the end of the eight 6-byte page ids that start at offset 46.
        if (header.size < 94) throw ReadFailure("an allocation map is damaged");
        const PageId start = PageIdAt(header.data + 40);
        // These slots name pages allocated one at a time, outside the extents of the bitmap;
        // unused slots are null.
        for (int i = 0; i < 8; ++i) {
            const PageId single = PageIdAt(header.data + 46 + 6 * i);
            if (!single.IsNull()) heapPages.push_back(single.page);
        }
        const RecordBytes bitmap = PageFile::Record(iam, at.page, 1);
        // At most 7988 bytes are used, which is 63904 extents or 511232 pages for one map.
        const std::size_t bitmapSize = std::min<std::size_t>(bitmap.size - 4, 7988);
        for (std::size_t byte = 0; byte < bitmapSize; ++byte) {
            const std::uint8_t bits = bitmap.data[4 + byte];
            for (int b = 0; b < 8; ++b)
                if (bits & (1u << b)) {
                    // Each bit stands for 8 pages, lowest bit first: byte 2, bit 3 is extent 19,
                    // which starts 152 pages after start.page.
                    const std::uint64_t extent = start.page + (byte * 8 + b) * 8ull;
                    // The last extent may reach past the end of the file, so page numbers stop at
                    // pageCount.
                    for (std::uint64_t p = extent; p < extent + 8 && p < pages_.pageCount(); ++p)
                        heapPages.push_back(static_cast<std::uint32_t>(p));
                }
        }
        at = PageFile::Next(iam);
    }
    // Puts the pages in file order and removes repeats; a page listed twice would deliver its rows
    // twice.
    std::sort(heapPages.begin(), heapPages.end());
    heapPages.erase(std::unique(heapPages.begin(), heapPages.end()), heapPages.end());
    for (std::uint32_t n : heapPages) {
        const std::uint8_t* page = nullptr;
        // Pages of an allocated extent that were never written hold anything.
        if (pages_.TryPage(PageId{n, 1}, &page)) ScanPage(page, n, unit, row);
    }
}

}  // namespace ado::sqlserver::reader
