/*
 * Checks that the exception starts as an empty error, reports its status from the warning flag and
 * keeps its contents when copied and thrown again.
 */
#include "s_spaceexception.h"

#include <gtest/gtest.h>

TEST(SpaceException, DefaultIsAnEmptyError) {
    S_SpaceException e;
    EXPECT_EQ(e.GetMessageText(), "");
    EXPECT_EQ(e.GetSourceFile(), "");
    EXPECT_EQ(e.GetLine(), 0);
    EXPECT_FALSE(e.IsWarning());
    EXPECT_EQ(e.GetStatus(), NIB4_ERROR);
}

TEST(SpaceException, StatusFollowsTheWarningFlagAndCopiesKeepEverything) {
    const S_SpaceException warning("a.cpp", 12, "careful", true);
    const S_SpaceException error("b.cpp", 34, "broken", false);
    EXPECT_EQ(warning.GetStatus(), NIB4_WARNING);
    EXPECT_EQ(error.GetStatus(), NIB4_ERROR);

    // The error is caught by reference, copied into a new throw and copied again on return, so a
    // field lost at any step shows below.
    S_SpaceException rethrown = [&]() {
        try {
            try {
                throw error;
            } catch (const S_SpaceException& inner) {
                throw S_SpaceException(inner);
            }
        } catch (const S_SpaceException& outer) {
            return outer;
        }
        return S_SpaceException();
    }();
    EXPECT_EQ(rethrown.GetSourceFile(), "b.cpp");
    EXPECT_EQ(rethrown.GetLine(), 34);
    EXPECT_EQ(rethrown.GetMessageText(), "broken");
    EXPECT_FALSE(rethrown.IsWarning());
}
