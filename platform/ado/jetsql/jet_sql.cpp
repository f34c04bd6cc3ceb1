// One linear pass over a Jet SQL text, copying it token by token into SQLite's
// dialect. Quoted text is copied opaquely; only what lies outside quotes is
// rewritten. Every output token is at most a small constant times longer than
// its input, so the result stays within a few times the input's size.
#include "ado/jetsql/jet_sql.h"

#include <cctype>
#include <cstring>

#include "ado/jetsql/jet_datepart.h"
#include "com/ascii_text.h"
#include "com/civil_calendar.h"
#include "com/com_error.h"

namespace ado::jetsql {

namespace {

using com::civil::CanonicalText;
using com::civil::IsValidDateTime;

constexpr const char* kErrorSource = "Jet SQL";
// Longest piece of the input quoted in an error description.
constexpr std::size_t kMaxQuoted = 60;

[[noreturn]] void SyntaxError(const std::string& description) {
    throw com::_com_error(com::DB_E_ERRORSINCOMMAND, kErrorSource, description);
}

std::string Excerpt(const std::string& text, std::size_t begin, std::size_t end) {
    if (end - begin <= kMaxQuoted) return text.substr(begin, end - begin);
    return text.substr(begin, kMaxQuoted) + "...";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentPart(char c) { return IsIdentStart(c) || IsDigit(c); }

bool EqualsNoCase(const char* a, std::size_t length, const char* b) {
    return com::ascii::EqualsIgnoreCase(std::string_view(a, length), b);
}

class Translator {
  public:
    explicit Translator(const std::string& in) : in_(in), n_(in.size()) {
        out_.reserve(n_ + n_ / 4 + 16);
    }

    std::string Run() {
        while (pos_ < n_) {
            const char c = in_[pos_];
            if (IsBlank(c)) {
                out_ += c;
                ++pos_;
            } else if (c == '\'') {
                SingleQuoted();
            } else if (c == '"') {
                DoubleQuoted();
            } else if (c == '[') {
                QuotedName(']');
            } else if (c == '`') {
                QuotedName('`');

            } else if (c == '#') {
                DateLiteral();
            } else if (IsDigit(c) || (c == '.' && pos_ + 1 < n_ && IsDigit(in_[pos_ + 1]))) {
                Number();
            } else if (IsIdentStart(c)) {
                Identifier();
            } else if (c == ';') {
                EndOfStatement();
            } else {
                Punctuation(c);
            }
        }
        return std::move(out_);
    }

  private:
    // Index just past the closing quote of the 'text' literal opening at begin
    // ('' inside stands for one quote).
    std::size_t SingleQuotedEnd(std::size_t begin) const {
        std::size_t i = begin + 1;
        for (;;) {
            const char* q = static_cast<const char*>(std::memchr(in_.data() + i, '\'', n_ - i));
            if (!q) {
                SyntaxError("Syntax error in string in query expression '" +
                            Excerpt(in_, begin, n_) + "'.");
            }
            i = static_cast<std::size_t>(q - in_.data()) + 1;
            if (i < n_ && in_[i] == '\'') {
                ++i;
                continue;
            }
            return i;
        }
    }

    // 'text' is copied unchanged.
    void SingleQuoted() {
        const std::size_t end = SingleQuotedEnd(pos_);
        out_.append(in_, pos_, end - pos_);
        significant_ = '\'';
        pos_ = end;
    }

    // Reads the body of a "text" literal ("" stands for one "), returning the
    // text it denotes. Leaves pos_ after the closing quote.
    std::string ReadDoubleQuotedValue() {
        const std::size_t begin = pos_;
        std::string value;
        std::size_t i = pos_ + 1;
        for (;;) {
            if (i >= n_)
                SyntaxError("Syntax error in string in query expression '" +
                            Excerpt(in_, begin, n_) + "'.");
            const char c = in_[i++];
            if (c == '"') {
                if (i < n_ && in_[i] == '"') {
                    value += '"';
                    ++i;
                    continue;
                }
                break;
            }
            value += c;
        }
        pos_ = i;
        return value;
    }

    void AppendSqlString(const std::string& value) {
        out_ += '\'';
        for (char c : value) {
            if (c == '\'') out_ += '\'';
            out_ += c;
        }
        out_ += '\'';
        significant_ = '\'';
    }

    void DoubleQuoted() { AppendSqlString(ReadDoubleQuotedValue()); }

    // [name] (and `name`, which SQLite would also read as a name) becomes
    // "name", a " inside doubled.
    void QuotedName(char close) {
        const std::size_t begin = pos_;
        const char* found =
            static_cast<const char*>(std::memchr(in_.data() + pos_ + 1, close, n_ - pos_ - 1));
        if (!found) SyntaxError("Invalid bracketing of name '" + Excerpt(in_, begin, n_) + "'.");
        const std::size_t end = static_cast<std::size_t>(found - in_.data());
        if (end == begin + 1) {
            SyntaxError("Invalid bracketing of name '" + Excerpt(in_, begin, end + 1) + "'.");
        }
        out_ += '"';
        for (std::size_t i = begin + 1; i < end; ++i) {
            const char c = in_[i];
            if (c == '[') {
                SyntaxError("Invalid bracketing of name '" + Excerpt(in_, begin, end + 1) + "'.");
            }
            if (c == '"') out_ += '"';
            out_ += c;
        }
        out_ += '"';
        significant_ = '"';
        pos_ = end + 1;
    }

    // #m/d/yyyy#, #m/d/yyyy h:mm[:ss] [AM|PM]#, #yyyy-mm-dd[ h:mm[:ss]]#
    // become the canonical stored text as a string literal.
    void DateLiteral() {
        const std::size_t begin = pos_;
        const char* close =
            static_cast<const char*>(std::memchr(in_.data() + pos_ + 1, '#', n_ - pos_ - 1));
        const std::size_t end = close ? static_cast<std::size_t>(close - in_.data()) : n_;
        CivilDateTime value;
        if (!close || !ParseDateBody(begin + 1, end, value)) {
            SyntaxError("Syntax error in date in query expression '" +
                        Excerpt(in_, begin, close ? end + 1 : n_) + "'.");
        }
        out_ += '\'';
        out_ += CanonicalText(value);
        out_ += '\'';
        significant_ = '\'';
        pos_ = end + 1;
    }

    // Reads 1 to maxDigits digits.
    bool ReadNumber(std::size_t& i, std::size_t end, int minDigits, int maxDigits,
                    int& value) const {
        value = 0;
        int count = 0;
        while (i < end && IsDigit(in_[i]) && count < maxDigits) {
            value = value * 10 + (in_[i] - '0');
            ++i;
            ++count;
        }
        return count >= minDigits && !(i < end && IsDigit(in_[i]));
    }

    bool Expect(std::size_t& i, std::size_t end, char c) const {
        if (i < end && in_[i] == c) {
            ++i;
            return true;
        }
        return false;
    }

    void SkipBlanks(std::size_t& i, std::size_t end) const {
        while (i < end && IsBlank(in_[i])) ++i;
    }

    bool ParseDateBody(std::size_t i, std::size_t end, CivilDateTime& out) const {
        CivilDateTime v;
        SkipBlanks(i, end);
        int first = 0;
        const std::size_t firstBegin = i;
        if (!ReadNumber(i, end, 1, 4, first)) return false;
        if (i - firstBegin == 4) {
            // yyyy-mm-dd
            v.year = first;
            if (!Expect(i, end, '-') || !ReadNumber(i, end, 1, 2, v.month) ||
                !Expect(i, end, '-') || !ReadNumber(i, end, 1, 2, v.day)) {
                return false;
            }
        } else {
            // m/d/yyyy, month first
            if (i - firstBegin > 2) return false;
            v.month = first;
            if (!Expect(i, end, '/') || !ReadNumber(i, end, 1, 2, v.day) || !Expect(i, end, '/') ||
                !ReadNumber(i, end, 4, 4, v.year)) {
                return false;
            }
        }
        const std::size_t afterDate = i;
        SkipBlanks(i, end);
        if (i < end) {
            if (i == afterDate) return false;  // the time needs a blank before it
            if (!ReadNumber(i, end, 1, 2, v.hour) || !Expect(i, end, ':') ||
                !ReadNumber(i, end, 2, 2, v.minute)) {
                return false;
            }
            if (Expect(i, end, ':') && !ReadNumber(i, end, 2, 2, v.second)) return false;
            SkipBlanks(i, end);
            if (i + 2 <= end &&
                (EqualsNoCase(in_.data() + i, 2, "AM") || EqualsNoCase(in_.data() + i, 2, "PM"))) {
                const bool pm = std::toupper(static_cast<unsigned char>(in_[i])) == 'P';
                if (v.hour < 1 || v.hour > 12) return false;
                v.hour = v.hour % 12 + (pm ? 12 : 0);
                i += 2;
                SkipBlanks(i, end);
            }
            if (i != end) return false;
        }
        if (!IsValidDateTime(v)) return false;
        out = v;
        return true;
    }

    // Digits, an optional fraction and an optional exponent (1.23457e+07).
    void Number() {
        const std::size_t begin = pos_;
        std::size_t i = pos_;
        while (i < n_ && IsDigit(in_[i])) ++i;
        if (i < n_ && in_[i] == '.') {
            ++i;
            while (i < n_ && IsDigit(in_[i])) ++i;
        }
        if (i < n_ && (in_[i] == 'e' || in_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < n_ && (in_[j] == '+' || in_[j] == '-')) ++j;
            if (j < n_ && IsDigit(in_[j])) {
                while (j < n_ && IsDigit(in_[j])) ++j;
                i = j;
            }
        }
        if (i < n_ && IsIdentPart(in_[i])) {
            SyntaxError("Syntax error in number in query expression '" +
                        Excerpt(in_, begin, i + 1) + "'.");
        }
        out_.append(in_, begin, i - begin);
        significant_ = '0';
        pos_ = i;
    }

    void Identifier() {
        const std::size_t begin = pos_;
        std::size_t i = pos_;
        while (i < n_ && IsIdentPart(in_[i])) ++i;
        const bool qualified = significant_ == '.';
        pos_ = i;
        significant_ = 'a';
        if (!qualified && EqualsNoCase(in_.data() + begin, i - begin, "DatePart")) {
            std::size_t j = i;
            SkipBlanks(j, n_);
            if (j < n_ && in_[j] == '(') {
                DatePartCall(j);
                return;
            }
        }
        out_.append(in_, begin, i - begin);
    }

    // DatePart(interval, date) becomes a call of the registered function; an
    // interval given as a lone literal is checked here and written in lower case.
    void DatePartCall(std::size_t openParen) {
        out_ += kDatePartFunction;
        out_ += '(';
        pos_ = openParen + 1;
        std::size_t i = pos_;
        SkipBlanks(i, n_);
        if (i < n_ && (in_[i] == '"' || in_[i] == '\'')) {
            pos_ = i;
            std::string interval;
            if (in_[i] == '"') {
                interval = ReadDoubleQuotedValue();
            } else {
                const std::size_t end = SingleQuotedEnd(i);
                for (std::size_t k = i + 1; k + 1 < end; ++k) {
                    interval += in_[k];
                    if (in_[k] == '\'') ++k;
                }
                pos_ = end;
            }
            std::size_t next = pos_;
            SkipBlanks(next, n_);
            if (next < n_ && in_[next] == ',') {
                const DatePartInterval parsed = ParseDatePartInterval(interval);
                if (parsed == DatePartInterval::kInvalid) {
                    SyntaxError("Invalid DatePart interval '" + interval.substr(0, kMaxQuoted) +
                                "'.");
                }
                AppendSqlString(DatePartIntervalName(parsed));
            } else {
                // Part of a larger expression: the function checks it when run.
                AppendSqlString(interval);
            }
            return;
        }
        significant_ = '(';
    }

    void EndOfStatement() {
        std::size_t i = pos_ + 1;
        SkipBlanks(i, n_);
        if (i != n_) SyntaxError("Characters found after end of SQL statement.");
        pos_ = n_;  // the terminator itself is not needed
    }

    void Punctuation(char c) {
        // SQLite would read "--" and "/*" as the start of a comment; Jet has no
        // comments, so these stay two operators.
        out_ += c;
        ++pos_;
        if ((c == '-' && pos_ < n_ && in_[pos_] == '-') ||
            (c == '/' && pos_ < n_ && in_[pos_] == '*')) {
            out_ += ' ';
        }
        if (!IsBlank(c)) significant_ = c;
    }

    const std::string& in_;
    const std::size_t n_;
    std::size_t pos_ = 0;
    std::string out_;
    char significant_ = ' ';  // kind of the last token that was not blank
};

}  // namespace

std::string TranslateToSqlite(const std::string& jetSql) {
    // SQLite would end the text at a NUL byte, seeing a different statement.
    if (std::memchr(jetSql.data(), '\0', jetSql.size())) {
        SyntaxError("Invalid character in query expression.");
    }
    return Translator(jetSql).Run();
}

}  // namespace ado::jetsql
