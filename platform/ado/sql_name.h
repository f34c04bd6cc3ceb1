// A table, column or index name as an SQLite identifier, for statements that
// are built from names read out of a database file rather than written in code.
#pragma once

#include <string>

namespace ado {

// name between double quotes, each double quote inside doubled, so that no
// name can end the identifier and change the statement. Any text is accepted;
// a name holding a zero byte is cut there by SQLite and the statement then
// fails to parse.
inline std::string QuoteSqlName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace ado
