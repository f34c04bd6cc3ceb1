// Dates read from text: any text either sets a date (and, for a date with a
// time, the time) or throws std::out_of_range leaving the object as it was;
// a set date's number, text and literal agree with its parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "s_onedate.h"
#include "s_onedatetime.h"

namespace {

void CheckParts(const S_OneDate& date) {
    if (date.IsNull()) {
        if (date.GetDateNumber() != 0 || date.GetText() != "0000-00-00") std::abort();
        return;
    }
    if (date.GetYear() == 0 || date.GetMonth() == 0 || date.GetDay() == 0) std::abort();
    const std::uint32_t number = date.GetYear() * 10000u + date.GetMonth() * 100u + date.GetDay();
    if (date.GetDateNumber() != number) std::abort();
    if (date.GetYearText().size() != 4 || date.GetMonthText().size() != 2 ||
        date.GetDayText().size() != 2)
        std::abort();
    const std::string literal = date.GetSqlLiteral();
    if (literal.size() < 2 || literal.front() != '#' || literal.back() != '#') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    S_OneDate date;
    try {
        date.SetFromText(text);
        if (text.size() < 8) std::abort();  // too short, yet accepted
    } catch (const std::out_of_range&) {
        if (text.size() >= 8 || !date.IsNull()) std::abort();
    }
    CheckParts(date);

    // A date already set is replaced whole or kept whole.
    S_OneDate earlier;
    earlier.SetDate(2001, 2, 3);
    try {
        earlier.SetFromText(text);
    } catch (const std::out_of_range&) {
    }
    if (!(earlier.GetDateNumber() == 20010203 ||
          (!date.IsNull() && earlier.GetDateNumber() == date.GetDateNumber())))
        std::abort();

    S_OneDateTime dateTime;
    try {
        dateTime.SetFromText(text);
    } catch (const std::out_of_range&) {
        if (text.size() >= 17) std::abort();
    }
    CheckParts(dateTime);
    if (!dateTime.IsTimeNull()) {
        if (dateTime.IsNull()) std::abort();
        const std::string shown = dateTime.GetText();
        const std::string literal = dateTime.GetSqlLiteral();
        if (shown.empty() || literal.size() < 2 || literal.front() != '#' || literal.back() != '#')
            std::abort();
        if (dateTime.GetHourText().size() != 2 || dateTime.GetMinuteText().size() != 2 ||
            dateTime.GetSecondText().size() != 2)
            std::abort();
    }
    return 0;
}
