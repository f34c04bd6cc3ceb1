// Connection texts: "Key=Value;Key=Value". A value that holds ";", "=", quotes
// or leading/trailing blanks is written between double quotes (a double quote
// inside doubled) when the text is built, and unquoted when it is parsed, so a
// path can never add or change a key.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ado {

class ConnectionText {
  public:
    // Throws com::_com_error(E_FAIL) with a description for a malformed text
    // (an unterminated quote, a pair without "=").
    static ConnectionText Parse(const std::string& text);

    // Value of a key, looked up ignoring ASCII case; empty when absent.
    std::string Get(const std::string& key) const;
    bool Has(const std::string& key) const;
    const std::vector<std::pair<std::string, std::string>>& Pairs() const { return pairs_; }

    // "Key=" followed by the value, quoted only when it needs to be.
    static std::string FormatPair(const std::string& key, const std::string& value);
    // The value as it stands in a text, quoted only when it needs to be.
    static std::string QuoteValue(const std::string& value);

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace ado
