// The literals of a query in SQLite's dialect lifted out into bound
// parameters, so that texts that differ only in their values share one
// prepared statement: "... WHERE MASK_ID = 123" and "... WHERE MASK_ID = 124"
// are both "... WHERE MASK_ID = ?1", run with 123 or 124 bound.
//
// Only literals whose replacement by a parameter cannot change what the
// statement returns are lifted, and only in a text that starts with SELECT
// (a compound one too) and holds no parameter of its own:
//   - in a WHERE, ON or HAVING condition, subqueries inside them included;
//     never in a select list (columns are named by their text), ORDER BY or
//     GROUP BY (a number there is a position), LIMIT / OFFSET, a FROM clause
//     (a subquery or table-valued function there), a WINDOW clause, VALUES
//     or a WITH clause;
//   - never the pattern of LIKE, GLOB, REGEXP or MATCH nor an ESCAPE (SQLite
//     optimises a literal pattern), nor what follows COLLATE or AS (names),
//     nor an operand of COLLATE (the literal, or the parenthesised group,
//     before it);
//   - never inside the arguments of the functions that SQLite or the Jet
//     translation treat by a literal argument: like, glob, regexp, match,
//     likelihood, likely, unlikely and the translated DatePart, nor of a
//     function whose name is quoted;
//   - never an integer that may be a whole operand of AND or OR, with its
//     signs and parentheses (SQLite's parser drops the other side of
//     "x AND 0" and "x OR 1", and with it any failure that side would meet);
//   - decimal integers that fit in 64 bits (a larger one is a REAL to SQLite,
//     and stays), reals (the caller converts their text with SQLite's own
//     routine) and texts in single quotes; hexadecimal numbers, blobs, NULL,
//     TRUE / FALSE and SQLite's "double-quoted" words stay in the text.
// A minus sign before a number becomes part of its value where it is unary
// (after an operator, "(", ",", or a keyword such as AND or WHERE), so that
// -0.0 keeps its sign; where it may be either a real zero stays in the text,
// as does one that is alone in parentheses after a minus (-(0.0) is -0.0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ado::sqlite {

// One value lifted out of a text, as SQLite's parser reads its literal.
struct LiftedValue {
    enum class Kind { kInteger, kReal, kText };
    Kind kind = Kind::kInteger;
    std::int64_t integer = 0;
    // kText: the text, its doubled quotes undone. kReal: the digits as
    // written, without a sign; the value is SQLite's reading of them,
    // negated when negative is set.
    std::string text;
    bool negative = false;
    double real = 0;  // kReal, once the caller has read text
};

// The dialect of a text to lift from: SQLite's, or Jet's before its
// translation (ado::jetsql::TranslateToSqlite), whose texts in double quotes
// and date literals (#2024-01-15#) are lifted as the texts the translation
// makes of them, and whose shape is translated like any Jet text: the
// translation copies "?1" and every literal that stays as they are.
enum class SqlDialect { kSqlite, kJet };

struct LiftedText {
    // The text with ?1, ?2, ... in place of the lifted literals, in order.
    std::string shape;
    std::vector<LiftedValue> values;
};

// Fills *out and returns true when at least one literal of sql is lifted;
// returns false (and *out is unspecified) when none is, or when the text is
// not one that can be read safely (not a SELECT, a parameter, a ";", an
// unbalanced parenthesis or quote, a malformed number, a NUL anywhere): it then runs as it
// stands, and SQLite reports what it finds wrong in the caller's own words.
bool LiftLiterals(const std::string& sql, SqlDialect dialect, LiftedText* out);

}  // namespace ado::sqlite
