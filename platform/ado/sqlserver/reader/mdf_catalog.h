// What a data file says about itself: the boot page's version, the system
// base tables that hold the allocation units, rowsets, physical columns,
// objects and columns, and from them the user tables. Read from SQL Server
// 2005 (version 611) to 2022 (957) files; an older or newer version is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mdf_pages.h"
#include "mdf_record.h"
#include "mdf_values.h"

namespace ado::sqlserver::reader {

struct AllocationUnit {
    std::uint64_t id = 0;
    std::uint8_t type = 0;  // 1 in-row data, 2 large values, 3 row overflow
    std::uint64_t owner = 0;
    PageId first, root, firstIam;
};

struct Rowset {
    std::uint64_t id = 0;
    std::int32_t object = 0;
    std::int32_t index = 0;  // 0 heap, 1 clustered index
    int compression = 0;     // 0 none, 1 row, 2 page
};

// Where one column of a rowset sits in its records.
struct PhysicalColumn {
    std::uint32_t id = 0;  // the column's number in its table
    std::uint8_t type = 0;
    std::int32_t offset = 0;  // in the fixed part; negative: variable column -offset
    std::uint16_t nullBit = 0;
    std::uint16_t bitPosition = 0;
    std::uint32_t status = 0;
    std::uint16_t maxLength = 0;
};

struct UserColumn {
    std::uint32_t id = 0;
    std::string name;  // UTF-8
    ColumnType type;
    std::uint32_t status = 0;
};

// An index of a user table, for the mirror to answer queries as fast.
struct UserIndex {
    std::string name;  // UTF-8
    bool unique = false;
    std::vector<std::pair<std::uint32_t, bool>> keys;  // column id, descending
};

struct UserTable {
    std::int32_t id = 0;
    std::string storedName;  // UTF-16LE, as the file holds it
    std::string name;        // UTF-8
};

class Catalog {
  public:
    explicit Catalog(PageFile& pages);

    int version() const { return version_; }
    const std::vector<UserTable>& tables() const { return tables_; }
    const UserTable* Table(std::int32_t id) const;
    std::vector<UserColumn> Columns(std::int32_t table) const;
    // The heap or clustered index rowsets of a table (one per partition).
    std::vector<Rowset> DataRowsets(std::int32_t table) const;
    std::vector<PhysicalColumn> Physical(std::uint64_t rowset) const;
    // The table's clustered and nonclustered indexes with their key columns;
    // empty when the index tables cannot be read (the mirror then goes without).
    std::vector<UserIndex> Indexes(std::int32_t table);
    const AllocationUnit* Unit(std::uint64_t rowset, std::uint8_t type) const;

    // Calls row for each live data record of the pages of unit: the page
    // chain from its first page (system tables, clustered indexes), or the
    // pages its allocation maps name (heaps).
    void ScanChain(const AllocationUnit& unit, const std::function<void(const Record&)>& row);
    void ScanHeap(const AllocationUnit& unit, const std::function<void(const Record&)>& row);

  private:
    void ReadBoot();
    void ReadAllocationUnits(PageId first);
    void ReadPhysicalColumns2008();
    void ReadPhysicalColumns2005();
    void ReadRowsets();
    void ReadObjects();
    // Drops the tables that the SQL Server tools made for themselves
    // (sysdiagrams, which holds their database diagrams): like the system
    // tables they are not the database's data. The tools mark them with an
    // extended property.
    void LeaveOutToolTables();
    void ReadColumns();
    const AllocationUnit& SystemTable(std::int32_t object, const char* name);
    void ScanPage(const std::uint8_t* page, std::uint32_t number, const AllocationUnit& unit,
                  const std::function<void(const Record&)>& row);

    PageFile& pages_;
    int version_ = 0;
    PageId firstSysIndexes_;
    std::vector<AllocationUnit> units_;
    std::vector<Rowset> rowsets_;
    std::map<std::uint64_t, std::vector<PhysicalColumn>> physical_;
    std::vector<UserTable> tables_;
    std::map<std::int32_t, std::vector<UserColumn>> columns_;
    bool indexesRead_ = false;
    std::map<std::int32_t, std::vector<UserIndex>> indexes_;
};

// A field of a record as a physical column places it: false for null. For a
// variable column, complex says the bytes are a pointer to the value.
bool FieldOf(const Record& record, const PhysicalColumn& column, std::size_t width, Bytes* value,
             bool* complex);

}  // namespace ado::sqlserver::reader
