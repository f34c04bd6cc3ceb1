// Variant conversions, the calendar behind VT_DATE, and byte safe arrays.
#include "com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "com/com_error.h"
#include "com/safearray.h"

namespace {

using com::_variant_t;

// Used inside failure messages, so it asks for the text through the call that returns a code. A
// value with no text form, such as NULL or bytes, then gives just its type number instead of
// throwing.
std::string Describe(const _variant_t& v) {
    _variant_t text;
    if (com::SUCCEEDED(v.ChangeTypeTo(com::VT_BSTR, text))) {
        return "vt " + std::to_string(v.vartype()) + " '" + text.bstrVal() + "'";
    }
    return "vt " + std::to_string(v.vartype());
}

// Units are ten-thousandths: 25000 stands for 2.5.
com::CY Currency(std::int64_t units) { return com::CY{units}; }
// The value is the magnitude divided by ten to the power of scale, with the sign held apart:
// (true, 135, 1) is -13.5.
com::DECIMAL Decimal(bool negative, std::uint64_t magnitude, std::uint8_t scale) {
    return com::DECIMAL{scale, negative, 0, magnitude};
}

// Every value goes through both routes: ChangeTypeTo, which returns a code, and ToInt32, which
// must give the same number or throw the same code.
TEST(VariantToInt32, RoundsHalfToEvenAndReportsOverflowAndMismatch) {
    struct Case {
        _variant_t value;
        com::HRESULT hr;
        std::int32_t expected;
    };
    // A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is checked
    // after rounding: 2147483647.4 becomes 2147483647 and fits, 2147483647.5 becomes 2147483648
    // and does not, while -2147483648.5 rounds to the even -2147483648 and just fits. Currency
    // -25001 is -2.5001, past the half, hence -3. Text that is a number but too large overflows;
    // text that is no plain decimal number is a mismatch. An empty variant counts as 0, NULL does
    // not.
    const Case cases[] = {
        {0.5, com::S_OK, 0},
        {1.5, com::S_OK, 2},
        {2.5, com::S_OK, 2},
        {3.5, com::S_OK, 4},
        {-2.5, com::S_OK, -2},
        {-3.5, com::S_OK, -4},
        {2.5000001, com::S_OK, 3},
        {2147483647.4, com::S_OK, 2147483647},
        {-2147483648.5, com::S_OK, -2147483647 - 1},
        {2147483647.5, com::DISP_E_OVERFLOW, 0},
        {-2147483649.0, com::DISP_E_OVERFLOW, 0},
        {std::nan(""), com::DISP_E_OVERFLOW, 0},
        {_variant_t(static_cast<std::int64_t>(2147483648LL)), com::DISP_E_OVERFLOW, 0},
        {_variant_t(static_cast<std::int64_t>(-7)), com::S_OK, -7},
        {_variant_t(Currency(25000)), com::S_OK, 2},
        {_variant_t(Currency(35000)), com::S_OK, 4},
        {_variant_t(Currency(-25001)), com::S_OK, -3},
        {_variant_t(Decimal(false, 125, 1)), com::S_OK, 12},
        {_variant_t(Decimal(true, 135, 1)), com::S_OK, -14},
        {true, com::S_OK, -1},
        {false, com::S_OK, 0},
        {_variant_t::FromDate(1.75), com::S_OK, 2},
        {" 42 ", com::S_OK, 42},
        {"2.5", com::S_OK, 2},
        {"-1e3", com::S_OK, -1000},
        {"99999999999", com::DISP_E_OVERFLOW, 0},
        {"abc", com::DISP_E_TYPEMISMATCH, 0},
        {"", com::DISP_E_TYPEMISMATCH, 0},
        {"0x10", com::DISP_E_TYPEMISMATCH, 0},
        {"12abc", com::DISP_E_TYPEMISMATCH, 0},
        {"inf", com::DISP_E_TYPEMISMATCH, 0},
        {_variant_t::Null(), com::DISP_E_TYPEMISMATCH, 0},
        {_variant_t(), com::S_OK, 0},
        {_variant_t::FromBytes({1, 2}), com::DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        _variant_t out;
        EXPECT_EQ(c.value.ChangeTypeTo(com::VT_I4, out), c.hr) << Describe(c.value);
        // In the failing cases the expected number is only a filler and is not compared.
        if (c.hr == com::S_OK) {
            EXPECT_EQ(out.lVal(), c.expected) << Describe(c.value);
            EXPECT_EQ(c.value.ToInt32(), c.expected) << Describe(c.value);
        } else {
            // Caught by hand rather than with EXPECT_THROW because the code inside the error
            // matters too. ADD_FAILURE records a missing error and lets the remaining cases run.
            try {
                c.value.ToInt32();
                ADD_FAILURE() << "no error for " << Describe(c.value);
            } catch (const com::_com_error& e) {
                EXPECT_EQ(e.Error(), c.hr) << Describe(c.value);
            }
        }
    }
}

TEST(VariantToText, GivesTheDocumentedTextForms) {
    struct Case {
        _variant_t value;
        const char* text;
    };
    // The 64-bit case lies beyond 2^53, so a detour through a double would change its last digit.
    // 0.1f must be printed with a float's precision, or the digits of its double value would show.
    // Currency drops trailing zeros (125000 units give 12.5), whereas a decimal keeps as many
    // places as its scale: 1234500 with scale 4 gives 123.4500. A date shows its time only when it
    // has one.
    const Case cases[] = {
        {_variant_t(), ""},
        {static_cast<std::int32_t>(-12), "-12"},
        {static_cast<std::int16_t>(7), "7"},
        {static_cast<std::uint8_t>(255), "255"},
        {static_cast<std::int64_t>(-9007199254740993LL), "-9007199254740993"},
        {0.05, "0.05"},
        {1e20, "1e+20"},
        {12.0, "12"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.1f, "0.1"},
        {_variant_t(Currency(125000)), "12.5"},
        {_variant_t(Currency(120000)), "12"},
        {_variant_t(Currency(-5)), "-0.0005"},
        {_variant_t(Decimal(true, 1234500, 4)), "-123.4500"},
        {_variant_t(Decimal(false, 5, 3)), "0.005"},
        {true, "True"},
        {false, "False"},
        {_variant_t::FromDate(0), "1899-12-30"},
        {_variant_t::FromDate(2.5), "1900-01-01 12:00:00"},
        {"as is", "as is"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.ToString(), c.text) << "vt " << c.value.vartype();
    }
    // NULL and bytes have no text form and must be refused, not turned into an empty text.
    for (const _variant_t& v : {_variant_t::Null(), _variant_t::FromBytes({65})}) {
        _variant_t out;
        EXPECT_EQ(v.ChangeTypeTo(com::VT_BSTR, out), com::DISP_E_TYPEMISMATCH) << v.vartype();
    }
}

TEST(VariantToNumberAndBool, ConvertOrFailWithTheRightCode) {
    struct Case {
        _variant_t value;
        com::VARTYPE target;
        com::HRESULT hr;
        double expected;  // the number, or -1 / 0 for VT_BOOL
    };
    // The code tells two failures apart: "1,5" is not a number and mismatches, while "1e400" is
    // one but exceeds a double and overflows. In the same way "-1" is a number that an unsigned
    // byte cannot hold. Text becomes a boolean through the words true and false, in any case and
    // with blanks around them, or through a number, where anything but zero is true. Currency
    // rounds to four places, so "12.34567" becomes 12.3457.
    const Case cases[] = {
        {" 1.5 ", com::VT_R8, com::S_OK, 1.5},
        {"1,5", com::VT_R8, com::DISP_E_TYPEMISMATCH, 0},
        {"1e400", com::VT_R8, com::DISP_E_OVERFLOW, 0},
        {true, com::VT_R8, com::S_OK, -1},
        {_variant_t(Currency(15000)), com::VT_R8, com::S_OK, 1.5},
        {_variant_t::FromDate(-1.25), com::VT_R8, com::S_OK, -1.25},
        {1e39, com::VT_R4, com::DISP_E_OVERFLOW, 0},
        {"0.25", com::VT_R4, com::S_OK, 0.25},
        {"True", com::VT_BOOL, com::S_OK, -1},
        {"false", com::VT_BOOL, com::S_OK, 0},
        {" TRUE ", com::VT_BOOL, com::S_OK, -1},
        {"0", com::VT_BOOL, com::S_OK, 0},
        {"2", com::VT_BOOL, com::S_OK, -1},
        {"yes", com::VT_BOOL, com::DISP_E_TYPEMISMATCH, 0},
        {static_cast<std::int32_t>(2), com::VT_BOOL, com::S_OK, -1},
        {0.0, com::VT_BOOL, com::S_OK, 0},
        {_variant_t::Null(), com::VT_BOOL, com::DISP_E_TYPEMISMATCH, 0},
        {_variant_t::Null(), com::VT_R8, com::DISP_E_TYPEMISMATCH, 0},
        {"12.34567", com::VT_CY, com::S_OK, 12.3457},
        {1e300, com::VT_CY, com::DISP_E_OVERFLOW, 0},
        {"70000", com::VT_I2, com::DISP_E_OVERFLOW, 0},
        {"-1", com::VT_UI1, com::DISP_E_OVERFLOW, 0},
    };
    for (const Case& c : cases) {
        _variant_t out;
        // An assertion rather than an expectation: after an unexpected failure, out need not hold
        // the target kind, and the accessors below throw on another kind.
        ASSERT_EQ(c.value.ChangeTypeTo(c.target, out), c.hr)
            << Describe(c.value) << " to " << c.target;
        if (c.hr != com::S_OK) continue;
        double got = 0;
        // Each kind must be read with its own accessor. VT_I2 and VT_UI1 have no branch because
        // their cases all fail before this point; a case that converts to one of them needs a
        // branch first.
        switch (c.target) {
            case com::VT_R8:
                got = out.dblVal();
                break;
            case com::VT_R4:
                got = out.fltVal();
                break;
            case com::VT_BOOL:
                // True is stored as -1, which is why the table expects -1 and not 1.
                got = out.boolVal();
                break;
            case com::VT_CY:
                // Back from ten-thousandths: 123457 units read as 12.3457.
                got = static_cast<double>(out.cyVal().int64) / 10000;
                break;
            default:
                FAIL() << "unexpected target";
        }
        EXPECT_DOUBLE_EQ(got, c.expected) << Describe(c.value) << " to " << c.target;
    }
    // ToBool on another kind is true only for a value that converts to VARIANT_TRUE.
    EXPECT_TRUE(_variant_t(static_cast<std::int32_t>(2)).ToBool());
    // The words decide, not whether the text is empty.
    EXPECT_FALSE(_variant_t("False").ToBool());
}

TEST(VariantAccessors, RawAccessOfAnotherKindIsAMismatchAndChangeTypeKeepsTheValueOnFailure) {
    _variant_t text("abc");
    try {
        text.lVal();
        FAIL() << "lVal of text";
    } catch (const com::_com_error& e) {
        EXPECT_EQ(e.Error(), com::DISP_E_TYPEMISMATCH);
    }
    EXPECT_THROW(text.ChangeType(com::VT_I4), com::_com_error);
    // The conversion works in place, so a failure must leave the old value and kind untouched.
    EXPECT_EQ(text.bstrVal(), "abc");

    // The destination starts with a value of its own, so that the failed conversion can be seen to
    // leave it alone and the later one to replace it.
    _variant_t dest(static_cast<std::int32_t>(5));
    const _variant_t bad("x");
    EXPECT_EQ(com::VariantChangeType(&dest, &bad, 0, com::VT_I4), com::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dest.lVal(), 5);
    const _variant_t good("6");
    EXPECT_EQ(com::VariantChangeType(&dest, &good, 0, com::VT_I4), com::S_OK);
    EXPECT_EQ(dest.lVal(), 6);

    EXPECT_EQ(_variant_t("hi").ToBytes(), (std::vector<std::uint8_t>{'h', 'i'}));
    // The cast selects the text constructor; a null pointer gives an empty text, not a NULL
    // variant.
    EXPECT_EQ(_variant_t(static_cast<const char*>(nullptr)).bstrVal(), "");
}

// A failed conversion gives its reason with the code: a report of it would
// otherwise say nothing but a number.
TEST(VariantConversionFailure, NamesTheValueAndTheKindItWasToBecome) {
    // The hundred sevens are a valid number, hence an overflow and not a mismatch, and they show
    // that a long value is cut short in the message. Bytes are described by their count alone, and
    // NULL stands without quotes.
    const struct {
        _variant_t value;
        com::VARTYPE target;
        com::HRESULT hr;
        const char* description;
    } cases[] = {
        {_variant_t(static_cast<std::int64_t>(5000000000)), com::VT_I4, com::DISP_E_OVERFLOW,
         "The value '5000000000' is out of the range of a 32-bit integer."},
        {_variant_t("north"), com::VT_R8, com::DISP_E_TYPEMISMATCH,
         "The value 'north' cannot be converted to a double-precision number."},
        {_variant_t::Null(), com::VT_I4, com::DISP_E_TYPEMISMATCH,
         "The value NULL cannot be converted to a 32-bit integer."},
        {_variant_t(std::string(100, '7')), com::VT_I4, com::DISP_E_OVERFLOW,
         "The value '777777777777777777777777777777777777777777777777777777777777...' is out of "
         "the range of a 32-bit integer."},
        {_variant_t::FromBytes({1, 2, 3}), com::VT_BSTR, com::DISP_E_TYPEMISMATCH,
         "The value 3 bytes cannot be converted to a text."},
    };
    for (const auto& c : cases) {
        try {
            // ChangeType alters its object, and the cases are const.
            _variant_t copy = c.value;
            copy.ChangeType(c.target);
            ADD_FAILURE() << c.description << ": converted";
        } catch (const com::_com_error& e) {
            EXPECT_EQ(e.Error(), c.hr) << c.description;
            EXPECT_EQ(e.Description(), c.description);
            EXPECT_EQ(e.Source(), "") << "the base layer names the generic source";
        }
    }
}

struct DateCase {
    int y, mo, d, h, mi, s;
    double value;  // exact day number; NAN when only the round trip is checked
    const char* text;
};

// Each date makes the full round: parts to day number, back to parts, to text, and from text to a
// day number again, both directly and through a variant.
TEST(Calendar, PartsDayNumbersAndTextAgreeFromYear100To9999) {
    // Day 0 is 1899-12-30. Days 60 and 61 are neighbours because 1900 had no 29 February. Before
    // day 0 the fraction still counts forward from midnight: -1.25 is day -1 plus a quarter of a
    // day, 1899-12-29 06:00, not 18:00 of the day before. The years 100 and 9999 are the ends of
    // the range.
    const DateCase cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0, "1899-12-30"},
        {1899, 12, 31, 0, 0, 0, 1.0, "1899-12-31"},
        {1900, 1, 1, 0, 0, 0, 2.0, "1900-01-01"},
        {1900, 2, 28, 0, 0, 0, 60.0, "1900-02-28"},
        {1900, 3, 1, 0, 0, 0, 61.0, "1900-03-01"},
        {1899, 12, 29, 6, 0, 0, -1.25, "1899-12-29 06:00:00"},
        {1899, 12, 30, 18, 0, 0, 0.75, "1899-12-30 18:00:00"},
        {1800, 1, 1, 12, 0, 0, -36522.5, "1800-01-01 12:00:00"},
        {100, 1, 1, 0, 0, 0, -657434.0, "0100-01-01"},
        {2000, 2, 29, 0, 0, 0, 36585.0, "2000-02-29"},
        {2021, 3, 5, 14, 7, 9, NAN, "2021-03-05 14:07:09"},
        {9999, 12, 31, 23, 59, 59, 2958465.0 + 86399.0 / 86400.0, "9999-12-31 23:59:59"},
        {1601, 7, 4, 23, 59, 59, NAN, "1601-07-04 23:59:59"},
    };
    for (const DateCase& c : cases) {
        com::DATE value = 0;
        ASSERT_TRUE(com::DateFromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, &value)) << c.text;
        // NAN equals nothing, itself included, so comparing with it would always fail.
        if (!std::isnan(c.value)) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
        int y, mo, d, h, mi, s;
        com::DateToParts(value, &y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}),
                  std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s}))
            << c.text;
        EXPECT_EQ(com::DateToCanonicalText(value), c.text);
        com::DATE parsed = 0;
        ASSERT_TRUE(com::DateFromCanonicalText(c.text, &parsed)) << c.text;
        EXPECT_DOUBLE_EQ(parsed, value) << c.text;
        _variant_t asDate;
        ASSERT_EQ(_variant_t(c.text).ChangeTypeTo(com::VT_DATE, asDate), com::S_OK) << c.text;
        EXPECT_DOUBLE_EQ(asDate.date(), value) << c.text;
    }
}

// Converted while static objects are still being constructed, before main: a
// host's own static objects may meet dates that early, and the calendar must
// not depend on the order in which the program's files are initialised.
const std::string kEpochTextBeforeMain = com::DateToCanonicalText(0.0);
// Gives -1 for a refused text. That is also the day number of 1899-12-29, so the result is clear
// only for texts of other days.
double DayNumberOf(const char* text) {
    com::DATE value = -1;
    return com::DateFromCanonicalText(text, &value) ? value : -1;
}
// Covers parsing before main, as the constant above covers formatting.
const double kDayNumberBeforeMain = DayNumberOf("1900-01-01");

// Only looks at results computed earlier; calling the calendar from here would run after all
// static objects are built and prove nothing.
TEST(Calendar, WorksWhileStaticObjectsAreConstructed) {
    EXPECT_EQ(kEpochTextBeforeMain, "1899-12-30");
    EXPECT_EQ(kDayNumberBeforeMain, 2.0);
}

TEST(Calendar, ATimeThatRoundsToMidnightCarriesIntoTheNextDay) {
    // The text keeps the millisecond; the parts are whole seconds.
    struct Case {
        double value;
        const char* text;
        // What DateToParts must give, which can differ from the day and second in the text.
        int day, second;
    };
    // Text rounds to the millisecond, parts to the second. 1e-9 of a day is about 0.09 ms, so the
    // first two values reach midnight in both forms. 0.4 s stays .400 in the text and gives second
    // 0, 0.6 s gives second 1, and 0.9996 s is a full second in both. In the last case only the
    // parts cross midnight: the text is still on the 1st while the day is already 2.
    const Case cases[] = {
        {1.0 - 1e-9, "1899-12-31", 31, 0},
        {-1.0 - (1.0 - 1e-9), "1899-12-30", 30, 0},  // 1899-12-29 23:59:59.9999 carries to day 0
        {2.0 + 0.4 / 86400.0, "1900-01-01 00:00:00.400", 1, 0},
        {2.0 + 0.6 / 86400.0, "1900-01-01 00:00:00.600", 1, 1},
        {2.0 + 0.9996 / 86400.0, "1900-01-01 00:00:01", 1, 1},
        {3.0 - 0.3 / 86400.0, "1900-01-01 23:59:59.700", 2, 0},  // its parts: 1900-01-02 00:00:00
    };
    for (const Case& c : cases) {
        EXPECT_EQ(com::DateToCanonicalText(c.value), c.text) << c.value;
        int y, mo, d, h, mi, s;
        com::DateToParts(c.value, &y, &mo, &d, &h, &mi, &s);
        EXPECT_EQ(d, c.day) << c.value;
        EXPECT_EQ(s, c.second) << c.value;
    }
}

TEST(Calendar, ImpossibleDatesAndTextsAreRefused) {
    // Each row is just outside one limit: 1900 is no leap year, being divisible by 100 but not by
    // 400, April has 30 days, the years 99 and 10000 flank the range, and hour 24, minute 60 and
    // second 60 do not roll over.
    const int parts[][6] = {
        {1900, 2, 29, 0, 0, 0}, {2021, 4, 31, 0, 0, 0}, {99, 12, 31, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0}, {2021, 13, 1, 0, 0, 0}, {2021, 0, 1, 0, 0, 0},
        {2021, 1, 1, 24, 0, 0}, {2021, 1, 1, 0, 60, 0}, {2021, 1, 1, 0, 0, 60},
    };
    for (const auto& p : parts) {
        com::DATE out = 0;
        EXPECT_FALSE(com::DateFromParts(p[0], p[1], p[2], p[3], p[4], p[5], &out))
            << p[0] << "-" << p[1] << "-" << p[2] << " " << p[3] << ":" << p[4] << ":" << p[5];
    }
    // The full list of accepted and refused texts is civil_calendar_test's.
    for (const char* text : {"2021-3-5", "2021-02-30", "2021-03-05 24:00:00", "#3/5/2021#", ""}) {
        com::DATE out = 0;
        EXPECT_FALSE(com::DateFromCanonicalText(text, &out)) << text;
        _variant_t v;
        // A variant must refuse what the parser refuses, with the code for text of the wrong form.
        EXPECT_EQ(_variant_t(text).ChangeTypeTo(com::VT_DATE, v), com::DISP_E_TYPEMISMATCH) << text;
    }
    _variant_t v;
    // A number is the right kind of value but this one lies past 2958465, the last day of 9999, so
    // it overflows instead of mismatching.
    EXPECT_EQ(_variant_t(3e6).ChangeTypeTo(com::VT_DATE, v), com::DISP_E_OVERFLOW);
}

TEST(SafeArray, StoresAndReadsBytesWithinItsBounds) {
    // The element count comes first, then the lowest index: valid indexes are 0 to 2.
    com::SAFEARRAYBOUND bound{3, 0};
    com::SAFEARRAY* array = com::SafeArrayCreate(com::VT_UI1, 1, &bound);
    ASSERT_NE(array, nullptr);
    const std::uint8_t in[] = {0, 1, 255};
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(com::SafeArrayPutElement(array, &i, &in[i]), com::S_OK) << i;
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        // Starts with a value the array does not hold, so a read that reports success without
        // writing is noticed.
        std::uint8_t out = 7;
        EXPECT_EQ(com::SafeArrayGetElement(array, &i, &out), com::S_OK) << i;
        EXPECT_EQ(out, in[i]) << i;
    }
    std::uint8_t byte = 0;
    // The nearest indexes outside the bounds on either side, for reading and writing alike.
    for (std::int32_t bad : {-1, 3}) {
        EXPECT_EQ(com::SafeArrayGetElement(array, &bad, &byte), com::DISP_E_BADINDEX) << bad;
        EXPECT_EQ(com::SafeArrayPutElement(array, &bad, &byte), com::DISP_E_BADINDEX) << bad;
    }
    std::int32_t zero = 0;
    EXPECT_EQ(com::SafeArrayGetElement(nullptr, &zero, &byte), com::E_INVALIDARG);
    EXPECT_EQ(com::SafeArrayGetElement(array, nullptr, &byte), com::E_INVALIDARG);

    // The variant takes its own copy of the bytes; the array still belongs to the test and is
    // destroyed below.
    const _variant_t copy = _variant_t::FromSafeArray(array);
    EXPECT_EQ(copy.vartype(), com::VT_ARRAY | com::VT_UI1);
    EXPECT_EQ(copy.bytes(), (std::vector<std::uint8_t>{0, 1, 255}));
    EXPECT_EQ(com::SafeArrayDestroy(array), com::S_OK);
    // Destroying a null array is allowed and succeeds.
    EXPECT_EQ(com::SafeArrayDestroy(nullptr), com::S_OK);

    // No elements is a valid size: the array exists and gives an empty byte list, unlike the
    // refused requests below, which return null.
    com::SAFEARRAYBOUND empty{0, 0};
    com::SAFEARRAY* none = com::SafeArrayCreate(com::VT_UI1, 1, &empty);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(_variant_t::FromSafeArray(none).bytes().empty());
    com::SafeArrayDestroy(none);
    // Only one-dimensional arrays of bytes are offered; another element type or a second dimension
    // gives null.
    EXPECT_EQ(com::SafeArrayCreate(com::VT_I4, 1, &bound), nullptr);
    EXPECT_EQ(com::SafeArrayCreate(com::VT_UI1, 2, &bound), nullptr);
}

}  // namespace
