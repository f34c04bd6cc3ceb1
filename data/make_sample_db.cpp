// Builds the sample limits database from its schema and one CSV file per table.
//
//   make_sample_db SCHEMA.sql CSV_DIR OUT.sqlite
//
// Every table the schema creates is filled from CSV_DIR/<table>.csv, whose
// header names the table's columns (in any order). An empty field is NULL.
// Values are stored with the column's declared kind: INTEGER and REAL must
// parse whole, DATE must be a real calendar day written YYYY-MM-DD, TEXT is
// stored as it stands. Any fault stops the build with the file and line, so a
// broken CSV never yields a half-filled database. The result is written to a
// temporary file and renamed into place at the end.
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ado/sql_name.h"
#include "com/civil_calendar.h"
#include "sqlite_writer.h"

namespace {

using sqlitewriter::Statement;
using sqlitewriter::WritableDatabase;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits CSV text into records of fields; fields may be quoted with "..."
// and hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, const std::string& path) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty() && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            record.push_back(field);
            field.clear();
            fieldStarted = false;
            if (!(record.size() == 1 && record[0].empty())) records.push_back(record);
            record.clear();
            ++line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) throw Failure(path + ":" + std::to_string(line) + ": unterminated quoted field");
    if (fieldStarted || !field.empty() || !record.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

// A day as the databases store it: the canonical text without a time, which
// the library reads back as the same date.
bool IsCanonicalDate(const std::string& text) {
    com::civil::CivilDateTime value;
    return com::civil::ParseCanonicalText(text, value) &&
           com::civil::CanonicalText(value) == text && value.hour == 0 && value.minute == 0 &&
           value.second == 0;
}

struct Column {
    std::string name;
    std::string declaredType;  // upper case
};

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::vector<std::string> TableNames(WritableDatabase& db) {
    Statement list(db,
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                   "'sqlite_%' ORDER BY name");
    std::vector<std::string> names;
    while (list.NextRow()) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.handle(), 0)));
    }
    return names;
}

std::vector<Column> TableColumns(WritableDatabase& db, const std::string& table) {
    Statement info(db, "PRAGMA table_info(" + ado::QuoteSqlName(table) + ")");
    std::vector<Column> columns;
    while (info.NextRow()) {
        const unsigned char* type = sqlite3_column_text(info.handle(), 2);
        columns.push_back({reinterpret_cast<const char*>(sqlite3_column_text(info.handle(), 1)),
                           Upper(type ? reinterpret_cast<const char*>(type) : "")});
    }
    return columns;
}

void BindValue(Statement& stmt, int index, const Column& column, const std::string& value,
               const std::string& where) {
    if (value.empty()) {
        stmt.Null(index);
    } else if (column.declaredType == "INTEGER") {
        errno = 0;
        char* end = nullptr;
        long long number = std::strtoll(value.c_str(), &end, 10);
        if (errno != 0 || *end != '\0') {
            throw Failure(where + ": column " + column.name + ": not an integer: '" + value + "'");
        }
        stmt.Int(index, number);
    } else if (column.declaredType == "REAL") {
        errno = 0;
        char* end = nullptr;
        double number = std::strtod(value.c_str(), &end);
        if (errno != 0 || *end != '\0') {
            throw Failure(where + ": column " + column.name + ": not a number: '" + value + "'");
        }
        stmt.Real(index, number);
    } else if (column.declaredType == "DATE") {
        if (!IsCanonicalDate(value)) {
            throw Failure(where + ": column " + column.name + ": not a date YYYY-MM-DD: '" + value +
                          "'");
        }
        stmt.Text(index, value);
    } else {
        stmt.Text(index, value);
    }
}

void LoadTable(WritableDatabase& db, const std::string& table, const std::string& csvPath) {
    std::vector<Column> columns = TableColumns(db, table);
    auto records = ParseCsv(ReadFile(csvPath), csvPath);
    if (records.empty()) throw Failure(csvPath + ": no header line");

    // Map each CSV field to a table column by the header's names.
    const std::vector<std::string>& header = records[0];
    if (header.size() != columns.size()) {
        throw Failure(csvPath + ": header has " + std::to_string(header.size()) +
                      " fields, table " + table + " has " + std::to_string(columns.size()) +
                      " columns");
    }
    std::vector<const Column*> byField;
    std::string names;
    for (const std::string& name : header) {
        const Column* found = nullptr;
        for (const Column& column : columns) {
            if (Upper(column.name) == Upper(name)) found = &column;
        }
        if (!found) throw Failure(csvPath + ": no column " + name + " in table " + table);
        byField.push_back(found);
        names += (names.empty() ? "" : ", ") + ado::QuoteSqlName(found->name);
    }
    std::string placeholders;
    for (std::size_t i = 0; i < header.size(); ++i) placeholders += i ? ", ?" : "?";
    Statement insert(db, "INSERT INTO " + ado::QuoteSqlName(table) + " (" + names + ") VALUES (" +
                             placeholders + ")");

    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::string where = csvPath + ":" + std::to_string(r + 1);
        const auto& record = records[r];
        if (record.size() != header.size()) {
            throw Failure(where + ": " + std::to_string(record.size()) + " fields, expected " +
                          std::to_string(header.size()));
        }
        try {
            for (std::size_t f = 0; f < record.size(); ++f) {
                BindValue(insert, static_cast<int>(f + 1), *byField[f], record[f], where);
            }
            insert.Run();
        } catch (const sqlitewriter::SqliteWriteError& e) {
            throw Failure(where + ": " + e.what());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_sample_db SCHEMA.sql CSV_DIR OUT.sqlite\n";
        return 2;
    }
    const std::string schemaPath = argv[1];
    const std::string csvDir = argv[2];
    const std::string outPath = argv[3];
    const std::string tempPath = outPath + ".tmp";
    std::remove(tempPath.c_str());
    try {
        {
            WritableDatabase db(tempPath);
            db.Exec(ReadFile(schemaPath));
            db.Exec("BEGIN");
            for (const std::string& table : TableNames(db)) {
                LoadTable(db, table, csvDir + "/" + table + ".csv");
            }
            db.Exec("COMMIT");
            db.Exec("ANALYZE");
        }
        if (std::rename(tempPath.c_str(), outPath.c_str()) != 0) {
            throw Failure("cannot rename " + tempPath + " to " + outPath);
        }
    } catch (const std::exception& e) {
        std::remove(tempPath.c_str());
        std::cerr << "make_sample_db: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
