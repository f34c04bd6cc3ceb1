// Inputs found by the fuzz targets (fuzz/), kept as regression tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "com/variant.h"

namespace {

using com::_variant_t;

// A NaN number is no day count: turning it into a date must fail rather than
// give a date that reads as 1899-12-30 (found by fuzz_variant).
TEST(FuzzRegression, NotANumberIsNoDate) {
    const _variant_t cases[] = {
        _variant_t(std::numeric_limits<double>::quiet_NaN()),
        _variant_t(-std::numeric_limits<double>::quiet_NaN()),
        _variant_t(std::numeric_limits<float>::quiet_NaN()),
    };
    for (const _variant_t& source : cases) {
        _variant_t out;
        EXPECT_TRUE(com::FAILED(source.ChangeTypeTo(com::VT_DATE, out)))
            << "kind " << source.vartype() << " gave " << out.ToString();
    }
}

// A date far outside 100..9999 has no text form: turning it into text must
// fail, not overflow the day count (undefined behaviour) and print a year
// such as 2030437201 (found by fuzz_variant).
TEST(FuzzRegression, DateFarOutOfRangeHasNoText) {
    static const double cases[] = {1e300, -1e300, 2.62522e+179, 1e19};
    for (double days : cases) {
        _variant_t out;
        EXPECT_TRUE(com::FAILED(_variant_t::FromDate(days).ChangeTypeTo(com::VT_BSTR, out)))
            << "days " << days;
    }
}

// 2^63 is one past the largest 64-bit integer: converting it must overflow,
// not wrap to the most negative value. A text of the largest value itself
// reads as that double, so it may overflow too, but never turn negative
// (found by fuzz_variant).
TEST(FuzzRegression, TwoToTheSixtyThirdOverflowsAnInt64) {
    const _variant_t overflowing[] = {
        _variant_t("9223372036854775808"),
        _variant_t(9223372036854775808.0),
        _variant_t(9223372036854775808.0f),
    };
    for (const _variant_t& source : overflowing) {
        _variant_t out;
        EXPECT_EQ(source.ChangeTypeTo(com::VT_I8, out), com::DISP_E_OVERFLOW)
            << "kind " << source.vartype();
    }
    _variant_t out;
    if (com::SUCCEEDED(_variant_t("9223372036854775807").ChangeTypeTo(com::VT_I8, out))) {
        EXPECT_EQ(out.llVal(), std::numeric_limits<std::int64_t>::max());
    }
    // The most negative value itself is representable.
    ASSERT_EQ(_variant_t(-9223372036854775808.0).ChangeTypeTo(com::VT_I8, out), com::S_OK);
    EXPECT_EQ(out.llVal(), std::numeric_limits<std::int64_t>::min());
}

}  // namespace
