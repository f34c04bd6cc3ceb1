/*
 * Checks the exception that carries a COM failure: its code, the optional source and description,
 * and the message derived from the code alone. The last test covers the helper that turns a
 * failing code into this exception and lets S_FALSE pass, since that is a success code too.
 */
#include "com/com_error.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using com::_com_error;
using com::HRESULT;

TEST(ComError, CarriesCodeSourceAndDescription) {
    const _com_error e(com::DB_E_ERRORSINCOMMAND, "SQLite", "near \"x\": syntax error");
    EXPECT_EQ(e.Error(), com::MakeHr(0x80040E14u));
    EXPECT_TRUE(e.HasErrorInfo());
    EXPECT_EQ(e.Source(), "SQLite");
    EXPECT_EQ(e.Description(), "near \"x\": syntax error");

    // Copies share the same information.
    const _com_error copy = e;
    EXPECT_EQ(copy.Error(), e.Error());
    EXPECT_EQ(copy.Source(), "SQLite");
    EXPECT_EQ(copy.Description(), "near \"x\": syntax error");
}

TEST(ComError, WithoutInfoHasEmptyTexts) {
    const _com_error e(com::E_FAIL);
    EXPECT_EQ(e.Error(), com::E_FAIL);
    EXPECT_FALSE(e.HasErrorInfo());
    EXPECT_EQ(e.Source(), "");
    EXPECT_EQ(e.Description(), "");
    // Info given with empty texts still counts as info.
    EXPECT_TRUE(_com_error(com::E_FAIL, "", "").HasErrorInfo());
}

// Codes counted from 0x80040200 become a decimal offset: 0x80040E14 - 0x80040200 = 0xC14 = 3092,
// and 0x80040200 itself gives 0. Codes outside that span and without a text of their own are shown
// in hex, even 0x12345678, which is no failure.
TEST(ComError, ErrorMessageForTheCodeAlone) {
    struct Case {
        std::uint32_t code;
        const char* message;
    };
    static const Case cases[] = {
        {0x80004005u, "Unspecified error"},        {0x80020005u, "Type mismatch."},
        {0x80040E14u, "IDispatch error #3092"},    {0x80040200u, "IDispatch error #0"},
        {0x800A0E7Au, "Unknown error 0x800A0E7A"}, {0x12345678u, "Unknown error 0x12345678"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_com_error(com::MakeHr(c.code)).ErrorMessage(), c.message)
            << "code 0x" << std::hex << c.code;
    }
}

TEST(ComError, ThrowIfFailedThrowsOnlyFailures) {
    EXPECT_NO_THROW(com::ThrowIfFailed(com::S_OK));
    EXPECT_NO_THROW(com::ThrowIfFailed(com::S_FALSE));
    try {
        com::ThrowIfFailed(com::DISP_E_OVERFLOW);
        // FAIL returns from the test, so a missing throw can't pass silently.
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), com::DISP_E_OVERFLOW);
        EXPECT_FALSE(e.HasErrorInfo());
    }
}

}  // namespace
