// SQL texts of the limits engine. The pieces, blanks included, are the texts
// the limits database has always been queried with; keep them as they are.
#include "ovex_limitsqueries.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace ovex_limits {
namespace {

// value in printf's "%g" layout with the fewest significant digits, six at
// least, that read back as the same double: a bound or latitude given to a
// millionth of a unit must meet the rows it touches, not rows rounded to it.
// Six digits were always written, so a value they hold exactly keeps its text.
std::string NumberText(double value) {
    constexpr int kLeastDigits = 6;
    constexpr int kMostDigits = 17;  // enough for every double
    char text[32];
    for (int digits = kLeastDigits;; ++digits) {
        const auto written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
        double back = 0;
        std::from_chars(text, written.ptr, back);
        if (back == value || digits == kMostDigits) return std::string(text, written.ptr);
    }
}

// One SQL text built by appending its pieces. Numbers are written without a
// stream, so the global locale never changes them: integers in plain decimal,
// doubles as NumberText. Only the kinds below can be appended.
class SqlText {
  public:
    // capacity: room for the whole text, so that appending never reallocates.
    explicit SqlText(std::size_t capacity) { text_.reserve(capacity); }
    SqlText& operator<<(const char* piece) {
        text_ += piece;
        return *this;
    }
    SqlText& operator<<(const std::string& piece) {
        text_ += piece;
        return *this;
    }
    SqlText& operator<<(std::int32_t value) {
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, written.ptr);
        return *this;
    }
    SqlText& operator<<(double value) {
        text_ += NumberText(value);
        return *this;
    }
    // The text built; the builder is left empty.
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

// The content of a SQL string literal: each single quote doubled.
std::string QuoteContent(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

constexpr std::int32_t kLatitudeMaskId = 75;

}  // namespace

std::string BuildMaskQuery(const std::string& linkDirection, const std::string& service,
                           double lower, double upper, const std::string& dayLiteral,
                           const MaskQueryFilter& filter) {
    SqlText sql(2048);
    sql << "SELECT "
        << "RF_OVEX_MASK.RR_REFERENCE, "
        << "RF_OVEX_MASK.RULE_TYPE, "
        << "RF_OVEX_MASK.VALID_FROM, "
        << "RF_OVEX_MASK.VALID_TO, "
        << "DatePart(\"yyyy\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_yyyy, "
        << "DatePart(\"m\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_mm, "
        << "DatePart(\"d\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_dd, "
        << "DatePart(\"yyyy\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_yyyy, "
        << "DatePart(\"m\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_mm,"
        << "DatePart(\"d\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_dd, "
        << "RF_OVEX_MASK.MASK_ID, "
        << "RF_OVEX_MASK.MASK_ARGMT, "
        << "RF_OVEX_MASK.FREQ_MIN, "
        << "RF_OVEX_MASK.FREQ_MAX, "
        << "RF_OVEX_MASK.RR_REGION, "
        << "RF_OVEX_MASK.RR_SERVICE, "
        << "RF_OVEX_MASK.LINK_DIRECTION, "
        << "RF_OVEX_MASK.RF_DIAM, "
        << "RF_OVEX_MASK.RF_BAND_WDTH, "
        << "RF_OVEX_MASK.RF_PATTERN, "
        << "RF_OVEX_MASK.RF_PATTERN_RR "
        << "FROM RF_OVEX_MASK "
        << "WHERE RF_OVEX_MASK.FREQ_MIN <= " << upper << " "
        << "AND RF_OVEX_MASK.FREQ_MAX >= " << lower << " "
        << "AND RF_OVEX_MASK.RR_SERVICE = "
        << "'" << QuoteContent(service) << "' ";
    if (filter.restrictArrangement) {
        if (filter.arrangement == 6) {
            sql << "AND RF_OVEX_MASK.MASK_ARGMT = " << filter.arrangement << " ";
            if (filter.restrictMaskIds) {
                sql << "AND (RF_OVEX_MASK.MASK_ID = " << filter.firstMaskId << " "
                    << "OR RF_OVEX_MASK.MASK_ID = " << filter.secondMaskId << ") ";
            }
        } else {
            sql << "AND RF_OVEX_MASK.MASK_ARGMT <> 6 ";
        }
    }
    sql << "AND RF_OVEX_MASK.LINK_DIRECTION = "
        << "'" << QuoteContent(linkDirection) << "' "
        << "AND (RF_OVEX_MASK.VALID_FROM <= " << dayLiteral << " "
        << "     OR RF_OVEX_MASK.VALID_FROM IS NULL) "
        << "AND (RF_OVEX_MASK.VALID_TO >= " << dayLiteral << " "
        << "OR RF_OVEX_MASK.VALID_TO IS NULL) "
        << "ORDER BY "
        << "RF_OVEX_MASK.RULE_ID, "
        << "RF_OVEX_MASK.RR_REFERENCE, "
        << "RF_OVEX_MASK.MASK_ID, "
        << "RF_OVEX_MASK.FREQ_MIN, "
        << "RF_OVEX_MASK.FREQ_MAX, "
        << "RF_OVEX_MASK.RF_DIAM, "
        << "RF_OVEX_MASK.RF_BAND_WDTH ";
    return sql.Take();
}

std::string BuildStepQuery(bool fromTimeTable, std::int32_t maskId) {
    // Runs once per mask found: room for the longest text is taken at once.
    SqlText sql(128);
    sql << "SELECT * ";
    if (fromTimeTable) {
        sql << "FROM OVEX_TIME "
            << "WHERE OVEX_TIME.MASK_ID = ";
    } else {
        sql << "FROM OVEX_SPECIAL_CASES "
            << "WHERE OVEX_SPECIAL_CASES.MASK_ID = ";
    }
    sql << maskId << " "
        << "ORDER BY MASK_STEP ";
    return sql.Take();
}

std::string BuildLatitudeQuery(double latitude) {
    SqlText sql(256);
    sql << "SELECT "
        << "OVEX_SPECIAL_CASES.OVEX, "
        << "OVEX_SPECIAL_CASES.ADJUST_FACT "
        << "FROM OVEX_SPECIAL_CASES "
        << "WHERE  "
        << "MASK_ID = " << kLatitudeMaskId << " ";
    // An edge between two bands belongs to the band nearer the equator.
    if (latitude >= 0.0) {
        sql << "AND ES_LAT_MIN < " << latitude << " "
            << "AND ES_LAT_MAX >= " << latitude << " ";
    } else {
        sql << "AND ES_LAT_MIN <= " << latitude << " "
            << "AND ES_LAT_MAX > " << latitude << " ";
    }
    return sql.Take();
}

std::string BuildServiceClassQuery(const std::string& stationClass) {
    const std::string literal = QuoteContent(stationClass);
    SqlText sql(256 + 3 * literal.size());
    sql << "SELECT "
        << "GENERIC_SERVICE "
        << "FROM RF_SERVICE_CLASS "
        << "WHERE  "
        << "RF_SERVICE_CLASS.SPACE_STATION_CLASS = "
        << "'" << literal << "' "
        << "OR RF_SERVICE_CLASS.BASE_TRANSMIT_CLASS = "
        << "'" << literal << "' "
        << "OR RF_SERVICE_CLASS.ROAMING_RECEIVE_CLASS = "
        << "'" << literal << "' ";
    return sql.Take();
}

}  // namespace ovex_limits
