#include "jet_source.h"

#include <filesystem>

#include "ado/connection_text.h"
#include "ado/jet/jet_mirror.h"
#include "ado/jet/jet_reader_process.h"
#include "ado/jet/jet_wire.h"
#include "tool_error.h"

namespace ovextool {

namespace {

std::string Describe(const com::_com_error& e) {
    std::string text = e.Description();
    if (text.empty()) text = e.ErrorMessage();
    return text;
}

// A table name as a Jet SQL name. Jet names never hold brackets; a name from a
// damaged or crafted file that does is refused rather than let it end the
// bracket and change the statement.
std::string Bracketed(const std::string& table) {
    if (table.find_first_of("[]") != std::string::npos) {
        throw ToolError("table name '" + table + "' is not a valid Jet name");
    }
    return "[" + table + "]";
}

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
    // The connection answers SQL only, so the catalog comes from a reader
    // process of the Jet provider's own, asked once for the list of tables.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    ado::jet::ReaderLimits limits;
    limits.memoryMiB = 1024 + 3 * static_cast<long>((ec ? 0 : size) >> 20);
    try {
        ado::jet::ReaderProcess reader(ado::jet::LocateReaderProgram(), path_, limits);
        ado::jet::FileCatalog catalog =
            ado::jet::ParseCatalog(reader.Request(ado::jet::wire::kListTables, {}));
        std::vector<std::string> tables;
        for (const ado::jet::CatalogTable& table : catalog.tables) tables.push_back(table.name);
        return tables;
    } catch (const std::exception& e) {
        throw ToolError("cannot list the tables of '" + path_ + "': " + e.what());
    }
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
