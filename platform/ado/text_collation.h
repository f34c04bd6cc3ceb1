// How the texts of Jet and ACE databases compare once they are in SQLite: the
// in-memory mirror of a Jet file declares its text columns with this
// collation, and a SQLite file converted from one should declare the same, so
// that a query gives the same answer on the file and on its conversion.
//
// Jet compares and sorts text without regard to case (its indexes fold A and
// a to one key) but with regard to accents (É and E differ; É and é do not).
// SQLite's built-in NOCASE folds the 26 ASCII letters only, and orders by code
// point otherwise. It is used rather than a collation of our own because a
// SQLite file whose schema names an unknown collation cannot be queried on
// those columns, nor checked, by any program that does not define it (the
// plain sqlite3 shell among them), and an index ordered by one definition of
// a name is misread by another. The rule, then:
//   - ASCII letters compare and sort without regard to case: 'Down' = 'down',
//     'apple' sorts before 'Banana';
//   - accents count, as in Jet: 'e' <> 'é';
//   - letters outside ASCII keep their case ('É' <> 'é', where Jet has them
//     equal) and sort by code point (after 'z', where Jet sorts them beside
//     their base letter).
#pragma once

namespace ado {

// The collation name, as written after COLLATE in a column definition.
constexpr const char* kJetTextCollation = "NOCASE";

}  // namespace ado
