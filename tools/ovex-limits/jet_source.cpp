#include "jet_source.h"

#include "ado/connection_text.h"
#include "tool_error.h"

namespace ovextool {

const char* const kLimitsTables[4] = {"RF_OVEX_MASK", "OVEX_TIME", "OVEX_SPECIAL_CASES",
                                      "RF_SERVICE_CLASS"};

namespace {

std::string Describe(const com::_com_error& e) {
    std::string text = e.Description();
    if (text.empty()) text = e.ErrorMessage();
    return text;
}

std::string Bracketed(const std::string& table) { return "[" + table + "]"; }

}  // namespace

JetSource::JetSource(const std::string& path) : path_(path) {
    try {
        connection_.CreateInstance(ado::CLSID_Connection);
        connection_->PutMode(ado::adModeRead);
        connection_->Open("Provider=Microsoft.Jet.OLEDB.4.0;" +
                              ado::ConnectionText::FormatPair("Data Source", path),
                          "", "", -1);
    } catch (const com::_com_error& e) {
        throw ToolError("cannot open '" + path + "': " + Describe(e));
    }
}

JetSource::~JetSource() {
    try {
        if (connection_ && connection_->IsOpen()) connection_->Close();
    } catch (const com::_com_error&) {
        // Closing a read-only file has nothing to lose.
    }
}

std::vector<std::string> JetSource::UserTables() {
    std::vector<std::string> tables;
    try {
        // User tables are the catalog rows of type 1 without system flags.
        auto rs = connection_->Execute(
            "SELECT Name FROM MSysObjects WHERE Type = 1 AND Flags = 0 ORDER BY Name", nullptr,
            ado::adCmdText);
        while (!rs->GetEOF()) {
            std::string name = rs->GetFields()->GetItem("Name")->GetValue().ToString();
            if (name.rfind("MSys", 0) != 0) tables.push_back(name);
            rs->MoveNext();
        }
        rs->Close();
        return tables;
    } catch (const com::_com_error&) {
        tables.clear();  // no catalog through this provider: probe the known tables
    }
    for (const char* table : kLimitsTables) {
        try {
            connection_
                ->Execute("SELECT * FROM " + Bracketed(table) + " WHERE 1 = 0", nullptr,
                          ado::adCmdText)
                ->Close();
            tables.push_back(table);
        } catch (const com::_com_error&) {
            // absent
        }
    }
    return tables;
}

ado::_RecordsetPtr JetSource::ReadTable(const std::string& table) {
    try {
        return connection_->Execute("SELECT * FROM " + Bracketed(table), nullptr, ado::adCmdText);
    } catch (const com::_com_error& e) {
        throw ToolError("cannot read table " + table + " of '" + path_ + "': " + Describe(e));
    }
}

long long JetSource::CountRows(const std::string& table) {
    try {
        auto rs = connection_->Execute("SELECT COUNT(*) AS n FROM " + Bracketed(table), nullptr,
                                       ado::adCmdText);
        com::_variant_t n = rs->GetFields()->GetItem("n")->GetValue();
        rs->Close();
        return static_cast<long long>(n.ToDouble());
    } catch (const com::_com_error& e) {
        throw ToolError("cannot count table " + table + " of '" + path_ + "': " + Describe(e));
    }
}

}  // namespace ovextool
