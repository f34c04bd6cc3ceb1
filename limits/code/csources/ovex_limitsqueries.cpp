// SQL texts of the limits engine. The pieces, blanks included, are the texts
// the limits database has always been queried with; keep them as they are.
#include "ovex_limitsqueries.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace ovex_limits {
namespace {

// Room for the longest text NumberText writes ("-2.2250738585072014e-308").
constexpr std::size_t kNumberRoom = 32;

// Writes value at text in printf's "%g" layout with the fewest significant
// digits, six at least, that read back as the same double: a bound or
// latitude given to a millionth of a unit must meet the rows it touches, not
// rows rounded to it. Six digits were always written, so a value they hold
// exactly keeps its text. Returns the end of what was written.
char* NumberText(char* text, double value) {
    // A whole number below a million is its digits alone in that layout, and
    // reads back exactly: most bounds are whole megahertz.
    if (std::fabs(value) < 1e6) {
        const auto whole = static_cast<std::int32_t>(value);
        if (whole == value && (whole != 0 || !std::signbit(value))) {
            return std::to_chars(text, text + kNumberRoom, whole).ptr;
        }
    }
    constexpr int kLeastDigits = 6;
    constexpr int kMostDigits = 17;  // enough for every double
    for (int digits = kLeastDigits;; ++digits) {
        const auto written =
            std::to_chars(text, text + kNumberRoom, value, std::chars_format::general, digits);
        double back = 0;
        std::from_chars(text, written.ptr, back);
        if (back == value || digits == kMostDigits) return written.ptr;
    }
}

// The content of a SQL string literal: each single quote doubled.
struct Quoted {
    const std::string& text;
};

// One SQL text built by appending its pieces. Numbers are written without a
// stream, so the global locale never changes them: integers in plain decimal,
// doubles as NumberText. Only the kinds below can be appended; a fixed piece
// is a string literal, whose length is known where it is written.
class SqlText {
  public:
    // capacity: room for the whole text, so that appending never reallocates.
    explicit SqlText(std::size_t capacity) { text_.reserve(capacity); }
    template <std::size_t N>
    SqlText& operator<<(const char (&piece)[N]) {
        text_.append(piece, N - 1);
        return *this;
    }
    SqlText& operator<<(const std::string& piece) {
        text_ += piece;
        return *this;
    }
    SqlText& operator<<(Quoted piece) {
        const std::string& text = piece.text;
        for (std::size_t from = 0;;) {
            const std::size_t quote = text.find('\'', from);
            if (quote == std::string::npos) {
                text_.append(text, from, std::string::npos);
                return *this;
            }
            text_.append(text, from, quote + 1 - from);
            text_ += '\'';
            from = quote + 1;
        }
    }
    SqlText& operator<<(std::int32_t value) {
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        Append(digits, written.ptr);
        return *this;
    }
    SqlText& operator<<(double value) {
        char digits[kNumberRoom];
        Append(digits, NumberText(digits, value));
        return *this;
    }
    // The text built; the builder is left empty.
    std::string Take() { return std::move(text_); }

  private:
    // By pointer and length: the range form of append takes a slower path.
    void Append(const char* first, const char* last) {
        text_.append(first, static_cast<std::size_t>(last - first));
    }
    std::string text_;
};

constexpr std::int32_t kLatitudeMaskId = 75;

}  // namespace

std::string BuildMaskQuery(const std::string& linkDirection, const std::string& service,
                           double lower, double upper, const std::string& dayLiteral,
                           const MaskQueryFilter& filter) {
    SqlText sql(2048);
    sql << "SELECT "
           "RF_OVEX_MASK.RR_REFERENCE, "
           "RF_OVEX_MASK.RULE_TYPE, "
           "RF_OVEX_MASK.VALID_FROM, "
           "RF_OVEX_MASK.VALID_TO, "
           "DatePart(\"yyyy\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_yyyy, "
           "DatePart(\"m\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_mm, "
           "DatePart(\"d\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_dd, "
           "DatePart(\"yyyy\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_yyyy, "
           "DatePart(\"m\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_mm,"
           "DatePart(\"d\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_dd, "
           "RF_OVEX_MASK.MASK_ID, "
           "RF_OVEX_MASK.MASK_ARGMT, "
           "RF_OVEX_MASK.FREQ_MIN, "
           "RF_OVEX_MASK.FREQ_MAX, "
           "RF_OVEX_MASK.RR_REGION, "
           "RF_OVEX_MASK.RR_SERVICE, "
           "RF_OVEX_MASK.LINK_DIRECTION, "
           "RF_OVEX_MASK.RF_DIAM, "
           "RF_OVEX_MASK.RF_BAND_WDTH, "
           "RF_OVEX_MASK.RF_PATTERN, "
           "RF_OVEX_MASK.RF_PATTERN_RR "
           "FROM RF_OVEX_MASK "
           "WHERE RF_OVEX_MASK.FREQ_MIN <= "
        << upper << " AND RF_OVEX_MASK.FREQ_MAX >= " << lower << " AND RF_OVEX_MASK.RR_SERVICE = '"
        << Quoted{service} << "' ";
    if (filter.restrictArrangement) {
        if (filter.arrangement == 6) {
            sql << "AND RF_OVEX_MASK.MASK_ARGMT = " << filter.arrangement << " ";
            if (filter.restrictMaskIds) {
                sql << "AND (RF_OVEX_MASK.MASK_ID = " << filter.firstMaskId
                    << " OR RF_OVEX_MASK.MASK_ID = " << filter.secondMaskId << ") ";
            }
        } else {
            sql << "AND RF_OVEX_MASK.MASK_ARGMT <> 6 ";
        }
    }
    sql << "AND RF_OVEX_MASK.LINK_DIRECTION = '" << Quoted{linkDirection}
        << "' AND (RF_OVEX_MASK.VALID_FROM <= " << dayLiteral
        << "      OR RF_OVEX_MASK.VALID_FROM IS NULL) "
           "AND (RF_OVEX_MASK.VALID_TO >= "
        << dayLiteral
        << " OR RF_OVEX_MASK.VALID_TO IS NULL) "
           "ORDER BY "
           "RF_OVEX_MASK.RULE_ID, "
           "RF_OVEX_MASK.RR_REFERENCE, "
           "RF_OVEX_MASK.MASK_ID, "
           "RF_OVEX_MASK.FREQ_MIN, "
           "RF_OVEX_MASK.FREQ_MAX, "
           "RF_OVEX_MASK.RF_DIAM, "
           "RF_OVEX_MASK.RF_BAND_WDTH ";
    return sql.Take();
}

void BuildStepQuery(bool fromTimeTable, std::int32_t maskId, std::string* text) {
    // Runs once per mask found, into the one buffer of the extraction: once
    // it has held the longest text nothing is allocated again.
    static constexpr char kFromTime[] =
        "SELECT * "
        "FROM OVEX_TIME "
        "WHERE OVEX_TIME.MASK_ID = ";
    static constexpr char kFromSpecialCases[] =
        "SELECT * "
        "FROM OVEX_SPECIAL_CASES "
        "WHERE OVEX_SPECIAL_CASES.MASK_ID = ";
    static constexpr char kOrder[] = " ORDER BY MASK_STEP ";
    // Written on the stack and assigned at once: one call into the string.
    constexpr std::size_t kDigits = 16;
    char written[sizeof kFromSpecialCases + kDigits + sizeof kOrder];
    char* end = fromTimeTable
                    ? std::copy(kFromTime, kFromTime + sizeof kFromTime - 1, written)
                    : std::copy(kFromSpecialCases, kFromSpecialCases + sizeof kFromSpecialCases - 1,
                                written);
    end = std::to_chars(end, end + kDigits, maskId).ptr;
    end = std::copy(kOrder, kOrder + sizeof kOrder - 1, end);
    text->assign(written, static_cast<std::size_t>(end - written));
}

std::string BuildLatitudeQuery(double latitude) {
    SqlText sql(256);
    sql << "SELECT "
           "OVEX_SPECIAL_CASES.OVEX, "
           "OVEX_SPECIAL_CASES.ADJUST_FACT "
           "FROM OVEX_SPECIAL_CASES "
           "WHERE  "
           "MASK_ID = "
        << kLatitudeMaskId << " ";
    // An edge between two bands belongs to the band nearer the equator.
    if (latitude >= 0.0) {
        sql << "AND ES_LAT_MIN < " << latitude << " AND ES_LAT_MAX >= " << latitude << " ";
    } else {
        sql << "AND ES_LAT_MIN <= " << latitude << " AND ES_LAT_MAX > " << latitude << " ";
    }
    return sql.Take();
}

std::string BuildServiceClassQuery(const std::string& stationClass) {
    const Quoted literal{stationClass};
    SqlText sql(256 + 6 * stationClass.size());
    sql << "SELECT "
           "GENERIC_SERVICE "
           "FROM RF_SERVICE_CLASS "
           "WHERE  "
           "RF_SERVICE_CLASS.SPACE_STATION_CLASS = '"
        << literal << "' OR RF_SERVICE_CLASS.BASE_TRANSMIT_CLASS = '" << literal
        << "' OR RF_SERVICE_CLASS.ROAMING_RECEIVE_CLASS = '" << literal << "' ";
    return sql.Take();
}

}  // namespace ovex_limits
