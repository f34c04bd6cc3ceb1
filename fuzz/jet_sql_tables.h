// The small table the Jet SQL targets run their texts on: a column of each
// kind a translation compares or converts (integer, text, date, real), with
// NULLs and values at the calendar's and the doubles' edges.
#pragma once

namespace ovex_fuzz {

inline constexpr char kJetSqlTables[] =
    "CREATE TABLE T (a INTEGER, b TEXT, d DATE, r REAL);"
    "INSERT INTO T VALUES (1, 'x', '2024-01-15', 45306.5), (NULL, NULL, NULL, NULL),"
    " (-3, '2024-01-15 12:00:00', '0100-01-01', -657434), (7, 'y', '9999-12-31', 1e300);";

// The longest text or blob a statement may make, so that no input grows one
// past what a run can afford.
inline constexpr int kLongestValue = 100000;

// VM steps between two calls of the progress handler, and the calls a
// statement may take before it is stopped.
inline constexpr int kProgressEvery = 100;
inline constexpr int kProgressCalls = 2000;

}  // namespace ovex_fuzz
