/*
 * One DatabaseSource supplies both the table names and their row counts, and the result keeps the
 * names' order.
 */
#include "table_counts.h"

#include "database_source.h"

namespace ovextool {

std::vector<TableCount> CountTables(const std::string& path) {
    DatabaseSource source(path);
    std::vector<TableCount> tables;
    for (const std::string& name : source.UserTables()) {
        tables.push_back({name, source.CountRows(name)});
    }
    return tables;
}

}  // namespace ovextool
