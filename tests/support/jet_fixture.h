// Test helpers for the Jet provider: the Jet fixture files and a read-only
// connection opened on one of them.
#pragma once

#include <string>

#include "ado/ado.h"

namespace ovextest {

// The path of a file in tests/fixtures/jet.
inline std::string JetFixture(const std::string& name) {
    return std::string(OVEX_TEST_DATA_DIR) + "/jet/" + name;
}

// The path of a file in tests/fixtures/jet-public (public Jet 4 and ACE files).
inline std::string JetPublicFixture(const std::string& name) {
    return std::string(OVEX_TEST_DATA_DIR) + "/jet-public/" + name;
}

// A connection opened for reading on the Jet file at path; throws the
// provider's com::_com_error when it cannot be opened.
inline ado::_ConnectionPtr OpenJet(const std::string& path) {
    ado::_ConnectionPtr c;
    c.CreateInstance(ado::CLSID_Connection);
    c->PutMode(ado::adModeRead);
    c->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path, "", "", 0);
    return c;
}

}  // namespace ovextest
