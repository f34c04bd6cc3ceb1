// Test helper: the Items table the tests of rows read on demand and of
// forward-only results walk, and a connection opened on a SQLite file.
#pragma once

#include <memory>
#include <string>

#include "ado/ado.h"
#include "ado/connection_text.h"

namespace ovextest {

constexpr int kItemRows = 300;

// Items 0 .. kItemRows - 1, named "n<id>", in rowid order; Stamp holds the
// canonical date text everywhere but in row 200, which no date function reads.
inline std::string ItemsSql() {
    std::string sql = "BEGIN; CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT, Stamp TEXT);";
    for (int i = 0; i < kItemRows; ++i) {
        sql += "INSERT INTO Items VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) +
               "', '" + (i == 200 ? std::string("no date") : std::string("2024-01-15")) + "');";
    }
    return sql + "COMMIT;";
}

// A connection opened in mode on the SQLite file at path.
inline std::unique_ptr<ado::Connection> OpenSqlite(const std::string& path,
                                                   ado::ConnectModeEnum mode) {
    auto conn = std::make_unique<ado::Connection>();
    conn->PutMode(mode);
    conn->Open("Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path), "", "",
               0);
    return conn;
}

}  // namespace ovextest
