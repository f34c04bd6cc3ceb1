#include "ado/jet/mirror_names.h"

#include <string_view>

#include "ado/sql_name.h"
#include "com/ascii_text.h"

namespace ado::jet {
namespace {

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// The reserved table a name stands for, or null.
const std::string* Reserved(std::string_view name, const std::vector<std::string>& reserved) {
    for (const std::string& r : reserved) {
        if (com::ascii::EqualsIgnoreCase(name, r)) return &r;
    }
    return nullptr;
}

// Index just past the quoted text opening at begin, where close closes it and
// a doubled close stands for one; the end of the text when it is unterminated.
std::size_t QuotedEnd(const std::string& sql, std::size_t begin, char close, bool doubles) {
    for (std::size_t i = begin + 1; i < sql.size(); ++i) {
        if (sql[i] != close) continue;
        if (doubles && i + 1 < sql.size() && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

// The name a quoted identifier denotes.
std::string Unquoted(const std::string& sql, std::size_t begin, std::size_t end, char close) {
    std::string name;
    for (std::size_t i = begin + 1; i + 1 < end; ++i) {
        name += sql[i];
        if (sql[i] == close && close != ']') ++i;
    }
    return name;
}

}  // namespace

bool IsReservedBySqlite(const std::string& name) {
    return name.size() >= 7 &&
           com::ascii::EqualsIgnoreCase(std::string_view(name).substr(0, 7), "sqlite_");
}

std::string MirrorTableName(const std::string& fileName) {
    return IsReservedBySqlite(fileName) ? " " + fileName : fileName;
}

std::string FileTableName(const std::string& mirrorName) {
    if (mirrorName.size() > 1 && mirrorName[0] == ' ' && IsReservedBySqlite(mirrorName.substr(1))) {
        return mirrorName.substr(1);
    }
    return mirrorName;
}

std::string NameReservedTables(const std::string& sqliteSql,
                               const std::vector<std::string>& reserved) {
    if (reserved.empty()) return sqliteSql;
    const std::string& in = sqliteSql;
    std::string out;
    out.reserve(in.size() + 16);
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        std::size_t end = i + 1;
        if (c == '\'') {
            end = QuotedEnd(in, i, '\'', true);
        } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
            end = in.find('\n', i);
            end = end == std::string::npos ? in.size() : end;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            end = in.find("*/", i + 2);
            end = end == std::string::npos ? in.size() : end + 2;
        } else if (c == '"' || c == '[' || c == '`') {
            const char close = c == '[' ? ']' : c;
            end = QuotedEnd(in, i, close, close != ']');
            if (const std::string* r = Reserved(Unquoted(in, i, end, close), reserved)) {
                out += QuoteSqlName(MirrorTableName(*r));
                i = end;
                continue;
            }
        } else if (c >= '0' && c <= '9') {
            // A number with its exponent or suffix is never a name.
            while (end < in.size() && (IsNamePart(in[end]) || in[end] == '.')) ++end;
        } else if (IsNameStart(c)) {
            while (end < in.size() && IsNamePart(in[end])) ++end;
            if (const std::string* r =
                    Reserved(std::string_view(in).substr(i, end - i), reserved)) {
                out += QuoteSqlName(MirrorTableName(*r));
                i = end;
                continue;
            }
        }
        out.append(in, i, end - i);
        i = end;
    }
    return out;
}

}  // namespace ado::jet
