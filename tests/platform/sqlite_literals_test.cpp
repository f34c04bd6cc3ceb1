// Which literals of a query are lifted into parameters, and the values they
// are bound with: one case per rule, and the texts the limits engine sends.
#include "ado/sqlite/sqlite_literals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using ado::sqlite::LiftedText;
using ado::sqlite::LiftedValue;
using ado::sqlite::LiftLiterals;

// One text and what lifting must make of it, used for both dialects; ExpectLifted compares the
// fields with what LiftLiterals returns.
struct Case {
    const char* name;
    // A std::string, not a pointer, because two cases hold a NUL inside the text; built with the s
    // suffix they keep their full length, where a conversion from a plain literal would stop at
    // the NUL.
    std::string sql;
    const char* shape;   // nullptr: nothing lifted, the text runs as it stands
    const char* values;  // i:integer, r:[-]digits of a real, t:text; one blank between
};

// Parameters are numbered in the order of the text, and the values are listed in that same order.
// A minus joins the value only where it is unary: "a >= -30.5" gives ?1 with -30.5, "g -3" keeps
// its minus and gives 3, and "- -4" keeps the first minus and gives -4. In "'x'0x10" the shape
// gains a blank after ?1, since "?10x10" would read as another parameter number. The integer limit
// is tested on the digits without their sign, so -9223372036854775808 stays in the text although
// it would fit 64 bits.
const Case kCases[] = {
    {"step query", "SELECT * FROM OVEX_TIME WHERE OVEX_TIME.MASK_ID = 123 ORDER BY MASK_STEP ",
     "SELECT * FROM OVEX_TIME WHERE OVEX_TIME.MASK_ID = ?1 ORDER BY MASK_STEP ", "i:123"},
    {"mask query: values lifted, DatePart intervals and the select list kept",
     "SELECT jet_datepart('yyyy',M.VALID_FROM) AS y, M.MASK_ID FROM M WHERE M.FREQ_MIN <= "
     "10968.5 AND M.FREQ_MAX >= 10932 AND M.RR_SERVICE = 'FSS' AND (M.VALID_FROM <= "
     "'2024-01-15'      OR M.VALID_FROM IS NULL) ORDER BY M.RULE_ID",
     "SELECT jet_datepart('yyyy',M.VALID_FROM) AS y, M.MASK_ID FROM M WHERE M.FREQ_MIN <= "
     "?1 AND M.FREQ_MAX >= ?2 AND M.RR_SERVICE = ?3 AND (M.VALID_FROM <= "
     "?4      OR M.VALID_FROM IS NULL) ORDER BY M.RULE_ID",
     "r:10968.5 i:10932 t:FSS t:2024-01-15"},
    {"select list named by its text", "SELECT 5, 'a' FROM t WHERE x = 5",
     "SELECT 5, 'a' FROM t WHERE x = ?1", "i:5"},
    {"subquery of a select list", "SELECT (SELECT x FROM t WHERE y = 5) FROM t", nullptr, ""},
    {"subqueries of a condition, their select lists kept",
     "SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d = 'x') AND e = (SELECT 7) AND f IN "
     "(1, 2)",
     "SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d = ?1) AND e = (SELECT 7) AND f IN "
     "(?2, ?3)",
     "t:x i:1 i:2"},
    {"GROUP BY, HAVING, ORDER BY, LIMIT, OFFSET",
     "SELECT a FROM t WHERE b = 1 GROUP BY 1 HAVING count(*) > 2 ORDER BY 1 LIMIT 10 OFFSET 5",
     "SELECT a FROM t WHERE b = ?1 GROUP BY 1 HAVING count(*) > ?2 ORDER BY 1 LIMIT 10 OFFSET 5",
     "i:1 i:2"},
    {"patterns and escapes",
     "SELECT a FROM t WHERE a LIKE 'x%' AND b NOT GLOB ('y*') AND c LIKE 'z' ESCAPE '!' AND "
     "like('v%', a) AND d REGEXP 'r' AND d = 'w'",
     "SELECT a FROM t WHERE a LIKE 'x%' AND b NOT GLOB ('y*') AND c LIKE 'z' ESCAPE '!' AND "
     "like('v%', a) AND d REGEXP 'r' AND d = ?1",
     "t:w"},
    {"operands and names of COLLATE",
     "SELECT a FROM t WHERE a = 'x' COLLATE NOCASE AND b = ('y' || 'q') COLLATE NOCASE AND c = "
     "'z' AND e = f COLLATE 'binary'",
     "SELECT a FROM t WHERE a = 'x' COLLATE NOCASE AND b = ('y' || 'q') COLLATE NOCASE AND c = "
     "?1 AND e = f COLLATE 'binary'",
     "t:z"},
    {"arguments of DatePart and likelihood, of other functions lifted",
     "SELECT a FROM t WHERE jet_datepart('yyyy', d) = 2024 AND likelihood(a = 1, 0.5) AND "
     "substr(b, 2) = 'c' AND \"f\"(3)",
     "SELECT a FROM t WHERE jet_datepart('yyyy', d) = ?1 AND likelihood(a = 1, 0.5) AND "
     "substr(b, ?2) = ?3 AND \"f\"(3)",
     "i:2024 i:2 t:c"},
    {"integers past 64 bits stay",
     "SELECT a FROM t WHERE a = 9223372036854775807 AND b = 9223372036854775808 AND c = "
     "-9223372036854775808 AND d = 007",
     "SELECT a FROM t WHERE a = ?1 AND b = 9223372036854775808 AND c = "
     "-9223372036854775808 AND d = ?2",
     "i:9223372036854775807 i:7"},
    {"unary minus taken into the value, a binary one left",
     "SELECT a FROM t WHERE a >= -30.5 AND b < 1e5 AND c = x - 0.0 AND d = -0.0 AND e = (-2) "
     "AND f = g -3 AND h = - -4",
     "SELECT a FROM t WHERE a >= ?1 AND b < ?2 AND c = x - 0.0 AND d = ?3 AND e = (?4) "
     "AND f = g -?5 AND h = - ?6",
     "r:-30.5 r:1e5 r:-0.0 i:-2 i:3 i:-4"},
    {"hexadecimal, blob, NULL, TRUE, double-quoted words stay",
     "SELECT a FROM t WHERE a = 0x10 AND b = x'00' AND c IS NULL AND d = TRUE AND e = \"w\"",
     nullptr, ""},
    {"a literal run into a number", "SELECT a FROM t WHERE a = 'x'0x10",
     "SELECT a FROM t WHERE a = ?1 0x10", "t:x"},
    {"doubled quotes undone", "SELECT a FROM t WHERE a = 'it''s' AND b = ''",
     "SELECT a FROM t WHERE a = ?1 AND b = ?2", "t:it's t:"},
    {"joins: ON conditions, not the tables",
     "SELECT a FROM t JOIN u ON u.k = t.k AND u.z = 3 LEFT JOIN json_each('[1]') j ON j.value "
     "= 4 WHERE t.y = 5",
     "SELECT a FROM t JOIN u ON u.k = t.k AND u.z = ?1 LEFT JOIN json_each('[1]') j ON j.value "
     "= ?2 WHERE t.y = ?3",
     "i:3 i:4 i:5"},
    {"compound: each select list kept",
     "SELECT a FROM t WHERE b = 1 UNION ALL SELECT 2 FROM u WHERE c = 3",
     "SELECT a FROM t WHERE b = ?1 UNION ALL SELECT 2 FROM u WHERE c = ?2", "i:1 i:3"},
    {"subquery of FROM kept", "SELECT * FROM (SELECT a FROM t WHERE b = 1) AS s WHERE a = 2",
     "SELECT * FROM (SELECT a FROM t WHERE b = 1) AS s WHERE a = ?1", "i:2"},
    {"aggregate filter in a select list kept, in HAVING lifted",
     "SELECT count(*) FILTER (WHERE a = 1) FROM t GROUP BY b HAVING sum(c) FILTER (WHERE c > "
     "2) > 3",
     "SELECT count(*) FILTER (WHERE a = 1) FROM t GROUP BY b HAVING sum(c) FILTER (WHERE c > "
     "?1) > ?2",
     "i:2 i:3"},
    {"CAST type names kept", "SELECT a FROM t WHERE CAST(a AS 'TEXT') = '1'",
     "SELECT a FROM t WHERE CAST(a AS 'TEXT') = ?1", "t:1"},
    {"comments skipped", "SELECT a FROM t WHERE b = 1 -- 2 'x\n AND c = /* 'y' */ 3",
     "SELECT a FROM t WHERE b = ?1 -- 2 'x\n AND c = /* 'y' */ ?2", "i:1 i:3"},
    {"not a query", "UPDATE t SET a = 1 WHERE b = 2", nullptr, ""},
    {"WITH", "WITH c AS (SELECT 1) SELECT * FROM c WHERE 1 = 1", nullptr, ""},
    {"VALUES", "VALUES (1)", nullptr, ""},
    {"a parameter of the caller's", "SELECT a FROM t WHERE b = ? AND c = 5", nullptr, ""},
    {"a named parameter", "SELECT a FROM t WHERE b = :b AND c = 5", nullptr, ""},
    {"two statements", "SELECT a FROM t WHERE b = 1; SELECT 2", nullptr, ""},
    {"a malformed number", "SELECT a FROM t WHERE b = 5x", nullptr, ""},
    {"unbalanced parentheses", "SELECT a FROM t WHERE (b = 5", nullptr, ""},
    {"an unterminated text", "SELECT a FROM t WHERE b = 'x", nullptr, ""},
    {"nothing to lift", "SELECT a FROM t ORDER BY 1", nullptr, ""},
    {"an integer operand of AND or OR kept, the other side would be dropped",
     "SELECT a FROM t WHERE 0 AND b = 1 OR (2) AND c = 3 AND -4 OR f(5) AND 6 = c",
     "SELECT a FROM t WHERE 0 AND b = ?1 OR (2) AND c = ?2 AND -4 OR f(?3) AND ?4 = c",
     "i:1 i:3 i:5 i:6"},
    {"a real zero negated in parentheses kept",
     "SELECT a FROM t WHERE b = -(0.0) AND c = -((0e0)) AND d = -(1.5)",
     "SELECT a FROM t WHERE b = -(0.0) AND c = -((0e0)) AND d = -(?1)", "r:1.5"},
    {"a NUL inside a text", "SELECT a FROM t WHERE b = 'x\0y' AND c = 5"s, nullptr, ""},
};

// Writes a value in the notation of Case::values, so that a kind lifted wrongly shows as a wrong
// prefix even when the digits agree.
std::string Describe(const LiftedValue& value) {
    switch (value.kind) {
        case LiftedValue::Kind::kInteger:
            return "i:" + std::to_string(value.integer);
        case LiftedValue::Kind::kReal:
            // A real is held as its digits with the sign apart, so 1e5 is compared as it was
            // written and -0.0 keeps its minus; an integer carries its sign in the number itself.
            return std::string("r:") + (value.negative ? "-" : "") + value.text;
        case LiftedValue::Kind::kText:
            return "t:" + value.text;
    }
    // Reached only by a kind outside the three above; no expected list holds a question mark in
    // place of a prefix, so such a value fails the comparison.
    return "?";
}

// Checks one case in the given dialect: first whether anything was lifted at all, then the shape,
// then the values with their kinds and order.
void ExpectLifted(const Case& c, ado::sqlite::SqlDialect dialect) {
    SCOPED_TRACE(c.name);
    LiftedText lifted;
    // The result tells a text with lifted values from one that must run as it stands; the shape
    // and values are compared only in the first case.
    const bool any = LiftLiterals(c.sql, dialect, &lifted);
    if (c.shape == nullptr) {
        // The shape is printed on failure because it shows which literal was lifted against the
        // rule.
        EXPECT_FALSE(any) << lifted.shape;
        return;
    }
    // A failed ASSERT leaves only this helper, so the calling loop still goes on to the remaining
    // cases.
    ASSERT_TRUE(any);
    EXPECT_EQ(lifted.shape, c.shape);
    std::string values;
    // The joined list is compared as one string and never split again, so a text may hold blanks
    // itself, as the Jet time "t:2024-01-02 13:05:00" does.
    for (const LiftedValue& value : lifted.values) {
        values += (values.empty() ? "" : " ") + Describe(value);
    }
    EXPECT_EQ(values, c.values);
}

TEST(SqliteLiterals, LiftsOnlyWhatCannotChangeTheAnswer) {
    // The trace set inside ExpectLifted ends with each call, so a failure carries the name of its
    // own case and no earlier one.
    for (const Case& c : kCases) ExpectLifted(c, ado::sqlite::SqlDialect::kSqlite);
}

// Jet texts, before their translation: texts in double quotes and dates are
// lifted as the translation writes them; "--" is two minus signs.
const Case kJetCases[] = {
    {"dates, double-quoted texts, a minus after a minus",
     "SELECT a FROM t WHERE d <= #2024-01-15# AND e >= #1/2/2024 1:05 PM# AND s = \"it\"\"s\" AND "
     "y = x --5",
     "SELECT a FROM t WHERE d <= ?1 AND e >= ?2 AND s = ?3 AND y = x -?4",
     "t:2024-01-15 t:2024-01-02 13:05:00 t:it\"s i:-5"},
    {"DatePart's arguments kept",
     "SELECT DatePart(\"yyyy\", d) AS y FROM t WHERE DatePart(\"m\", d) = 1",
     "SELECT DatePart(\"yyyy\", d) AS y FROM t WHERE DatePart(\"m\", d) = ?1", "i:1"},
    {"a date the translation refuses", "SELECT a FROM t WHERE d = #2024-13-45# AND e = 1", nullptr,
     ""},
    {"an unterminated date", "SELECT a FROM t WHERE d = #2024-01-15 AND e = 1", nullptr, ""},
    {"a NUL inside a double-quoted text", "SELECT a FROM t WHERE b = \"x\0y\" AND c = 5"s, nullptr,
     ""},
};

TEST(SqliteLiterals, LiftsJetTextsAsTheirTranslationsReadThem) {
    // The dialect decides how the same characters are read. In "x --5" Jet sees two minus signs:
    // the first stays in the shape and the second goes into the value, giving "x -?4" with -5,
    // whereas the SQLite cases treat "--" as the start of a comment. A date such as #1/2/2024 1:05
    // PM# is read month first and bound as 2024-01-02 13:05:00.
    for (const Case& c : kJetCases) ExpectLifted(c, ado::sqlite::SqlDialect::kJet);
}

// Lifting does not give up on a text with too many literals: the first 999 become parameters and
// the later ones stay in the shape as they were written.
TEST(SqliteLiterals, StopsAtTheMostParametersAndKeepsTheRest) {
    // The list starts with 0 outside the loop so that each further number can bring its own comma;
    // the text then holds the 1200 literals 0 to 1199.
    std::string sql = "SELECT a FROM t WHERE a IN (0";
    for (int i = 1; i < 1200; ++i) sql += "," + std::to_string(i);
    sql += ")";
    LiftedText lifted;
    ASSERT_TRUE(LiftLiterals(sql, ado::sqlite::SqlDialect::kSqlite, &lifted));
    EXPECT_EQ(lifted.values.size(), 999u);
    // Counting from 0, the number n becomes parameter n + 1: 998 is bound as ?999, and 999 is the
    // first literal left in place. The commas around the pattern make sure that both stand as
    // whole entries of the list.
    EXPECT_NE(lifted.shape.find(",?999,999,"), std::string::npos);
}

}  // namespace
