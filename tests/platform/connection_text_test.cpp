// Connection texts: parsing, key lookup, and quoting that keeps a value from
// adding or changing keys.
#include "ado/connection_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "com/com_error.h"

namespace {

using ado::ConnectionText;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ConnectionText, ParsesPairsTrimsBlanksAndUnquotesValues) {
    struct Case {
        const char* text;
        Pairs pairs;
    };
    // The cases fix the parsing rules: a blank segment between semicolons is skipped, the first
    // equals sign ends the key, so "a=b" is a whole value, and a doubled quote inside quotes
    // stands for one. Blanks are trimmed outside quotes but kept inside them.
    const Case cases[] = {
        {"", {}},
        {"Provider=SQLite;Data Source=/x/y.db",
         {{"Provider", "SQLite"}, {"Data Source", "/x/y.db"}}},
        {" Provider = SQLite ; ;Data Source= a b ;",
         {{"Provider", "SQLite"}, {"Data Source", "a b"}}},
        {"Data Source=\"a;Provider=x.mdb\"", {{"Data Source", "a;Provider=x.mdb"}}},
        {"Data Source='it''s here';X=1", {{"Data Source", "it's here"}, {"X", "1"}}},
        {"Data Source=\"say \"\"hi\"\"\" ", {{"Data Source", "say \"hi\""}}},
        {"Data Source=\" padded \"", {{"Data Source", " padded "}}},
        {"Data Source=a=b", {{"Data Source", "a=b"}}},
        {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
         "Data Source=.\\SQLEXPRESS;Initial File Name=C:\\d\\x.mdf;",
         {{"Provider", "SQLOLEDB.1"},
          {"Integrated Security", "SSPI"},
          {"Persist Security Info", "False"},
          {"Data Source", ".\\SQLEXPRESS"},
          {"Initial File Name", "C:\\d\\x.mdf"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionText::Parse(c.text).Pairs(), c.pairs) << c.text;
    }
}

TEST(ConnectionText, LooksKeysUpIgnoringCaseAndTheLastSettingCounts) {
    // Provider is set twice under different case, so "B" shows both that the keys match and that
    // the later one wins.
    const ConnectionText text = ConnectionText::Parse("provider=A;DATA SOURCE=x;Provider=B");
    EXPECT_EQ(text.Get("Provider"), "B");
    EXPECT_EQ(text.Get("data source"), "x");
    EXPECT_TRUE(text.Has("PROVIDER"));
    EXPECT_FALSE(text.Has("User ID"));
    // An absent key reads as empty text, so only Has tells it from a key set to nothing.
    EXPECT_EQ(text.Get("User ID"), "");
}

TEST(ConnectionText, MalformedTextsAreRefused) {
    // In "Data Source='a''" the last two quotes read as one escaped quote, which leaves the value
    // unclosed. The others lack an equals sign, a closing quote or a key, or have text after the
    // closing quote.
    for (const char* bad : {"Provider", "Provider=SQLite;Data Source", "Data Source=\"open",
                            "Data Source='a''", "Data Source=\"a\"b", "=value"}) {
        try {
            ConnectionText::Parse(bad);
            // Unlike FAIL, this records the failure and lets the loop try the remaining texts.
            ADD_FAILURE() << "parsed: " << bad;
        } catch (const com::_com_error& e) {
            EXPECT_EQ(e.Error(), com::E_FAIL) << bad;
            EXPECT_FALSE(e.Description().empty()) << bad;
        }
    }
}

TEST(ConnectionText, ABuiltPairReadsBackAsTheSameOneValue) {
    const char* values[] = {
        "plain.mdb", "a;Provider=x.mdb", "say \"hi\"",     " lead",       "trail ", "it's", "a=b",
        "",          "\"quoted\"",       "x'; Provider=y", "C:\\d\\f.mdb"};
    for (const char* value : values) {
        const std::string text =
            "Provider=SQLite;" + ConnectionText::FormatPair("Data Source", value) + ";Mode=1";
        const ConnectionText parsed = ConnectionText::Parse(text);
        EXPECT_EQ(parsed.Get("Data Source"), value) << text;
        EXPECT_EQ(parsed.Get("Provider"), "SQLite") << text;
        // Unquoted, "a;Provider=x.mdb" would split into a fourth pair and, as the last setting
        // counts, replace the provider. The Mode pair behind the value also shows that the value
        // ends where it should.
        EXPECT_EQ(parsed.Pairs().size(), 3u) << text;
    }
    // A plain path is returned unquoted; a semicolon or a quote brings quotes around the value,
    // with inner double quotes doubled.
    EXPECT_EQ(ConnectionText::QuoteValue("/data/limits.mdb"), "/data/limits.mdb");
    EXPECT_EQ(ConnectionText::QuoteValue("a;b"), "\"a;b\"");
    EXPECT_EQ(ConnectionText::QuoteValue("a\"b"), "\"a\"\"b\"");
}

}  // namespace
