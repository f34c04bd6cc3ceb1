// Parsing and building "Key=Value;Key=Value" connection texts.
#include "ado/connection_text.h"

#include "com/ascii_text.h"
#include "com/com_error.h"

namespace ado {
namespace {

const char* const kSource = "ADODB.Connection";

using com::ascii::EqualsIgnoreCase;
using com::ascii::IsBlank;
using com::ascii::Trim;

[[noreturn]] void Malformed(const std::string& why) {
    throw com::_com_error(com::E_FAIL, kSource, "The connection text is malformed: " + why + ".");
}

}  // namespace

ConnectionText ConnectionText::Parse(const std::string& text) {
    ConnectionText result;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        // One pair: the key runs to "=", the value to ";" or is quoted.
        const std::size_t semicolon = text.find(';', pos);
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            const std::string stray =
                Trim(text.substr(pos, semicolon == std::string::npos ? n - pos : semicolon - pos));
            if (!stray.empty()) Malformed("'" + stray + "' has no '='");
            if (semicolon == std::string::npos) break;
            pos = semicolon + 1;
            continue;
        }
        const std::string key = Trim(text.substr(pos, equals - pos));
        if (key.empty()) Malformed("a value has no key");
        std::size_t v = equals + 1;
        while (v < n && IsBlank(text[v])) ++v;
        std::string value;
        if (v < n && (text[v] == '"' || text[v] == '\'')) {
            const char quote = text[v++];
            bool closed = false;
            while (v < n) {
                if (text[v] == quote) {
                    if (v + 1 < n && text[v + 1] == quote) {  // doubled quote stands for one
                        value += quote;
                        v += 2;
                        continue;
                    }
                    ++v;
                    closed = true;
                    break;
                }
                value += text[v++];
            }
            if (!closed) Malformed("the value of '" + key + "' has no closing quote");
            while (v < n && IsBlank(text[v])) ++v;
            if (v < n && text[v] != ';') {
                Malformed("text follows the quoted value of '" + key + "'");
            }
            pos = v < n ? v + 1 : n;
        } else {
            const std::size_t end = semicolon == std::string::npos ? n : semicolon;
            value = Trim(text.substr(v, end - v));
            pos = end < n ? end + 1 : n;
        }
        result.pairs_.emplace_back(key, value);
    }
    return result;
}

std::string ConnectionText::Get(const std::string& key) const {
    // The last occurrence of a key counts, as a later setting overrides an earlier one.
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
        if (EqualsIgnoreCase(it->first, key)) return it->second;
    }
    return std::string();
}

bool ConnectionText::Has(const std::string& key) const {
    for (const auto& pair : pairs_) {
        if (EqualsIgnoreCase(pair.first, key)) return true;
    }
    return false;
}

std::string ConnectionText::QuoteValue(const std::string& value) {
    bool needsQuotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    for (char c : value) {
        if (c == ';' || c == '=' || c == '"' || c == '\'') needsQuotes = true;
    }
    if (!needsQuotes) return value;
    std::string quoted = "\"";
    for (char c : value) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string ConnectionText::FormatPair(const std::string& key, const std::string& value) {
    return key + "=" + QuoteValue(value);
}

}  // namespace ado
