// The conversion's progress bar: silent for small tables, one redraw per whole
// percent for large ones, the line ended when the table is done.
#include "progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using ovextool::ProgressBar;

int Count(const std::string& text, char c) {
    int n = 0;
    for (char x : text) n += x == c;
    return n;
}

TEST(ProgressBar, SilentForSmallTables) {
    std::ostringstream out;
    ProgressBar bar(out);
    for (long long done = 0; done <= 4999; ++done) bar.Update("Small", done, 4999);
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressBar, RedrawsOncePerPercentAndEndsTheLine) {
    std::ostringstream out;
    ProgressBar bar(out);
    for (long long done = 0; done <= 20000; ++done) bar.Update("Orders", done, 20000);
    const std::string text = out.str();
    EXPECT_EQ(Count(text, '\r'), 101) << "0% to 100%";
    EXPECT_EQ(Count(text, '\n'), 1);
    EXPECT_NE(text.find("\rOrders [###############               ] 50% 10000/20000"),
              std::string::npos);
    EXPECT_NE(text.rfind("] 100% 20000/20000\n"), std::string::npos);
    // A second table starts its own bar.
    bar.Update("Customers", 0, 8000);
    EXPECT_NE(out.str().rfind("\rCustomers [                              ] 0% 0/8000"),
              std::string::npos);
}

TEST(ProgressBar, ShowsControlCharactersOfANameAsQuestionMarks) {
    std::ostringstream out;
    ProgressBar bar(out);
    bar.Update(
        "Or\x1b]0;owned\x07"
        "ders",
        20000, 20000);
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
    EXPECT_NE(out.str().find("Or?]0;owned?ders"), std::string::npos) << out.str();
}

}  // namespace
