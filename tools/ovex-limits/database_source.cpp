/*
 * Opens a database file through the ADO-style layer and reads its table list, rows and row counts.
 * The constructor settles the file's kind from its content first, and that kind selects the
 * connection text. The methods then share the one open connection, and the table reads pass the
 * name through QuotedName before it enters a statement. Provider errors leave the class as
 * ToolError, worded by Describe.
 */
#include "database_source.h"

#include "tool_error.h"

namespace ovextool {

namespace {

// A table name as a Jet SQL name: between brackets, or between backquotes
// when it holds a bracket (a SQLite name may). A name that holds both is
// refused rather than let it end the quoting and change the statement.
std::string QuotedName(const std::string& table) {
    // Orders becomes [Orders], and a[b becomes `a[b`.
    if (table.find_first_of("[]") == std::string::npos) return "[" + table + "]";
    if (table.find('`') == std::string::npos) return "`" + table + "`";
    throw ToolError("table name '" + table + "' cannot be named in a query");
}

// Runs in the constructor's initialiser list, so an unreadable or unknown file is refused before a
// connection object is created.
ado::DatabaseFileKind KindOf(const std::string& path) {
    ado::DatabaseFileKind kind;
    try {
        kind = ado::FileKindOfContent(path);
    } catch (const com::_com_error& e) {
        throw ToolError("cannot open '" + path + "': " + Describe(e));
    }
    if (kind == ado::DatabaseFileKind::kUnknown) {
        throw ToolError("cannot open '" + path +
                        "': it is not a Jet (.mdb), Access (.accdb), SQLite or SQL Server (.mdf) "
                        "database");
    }
    return kind;
}

}  // namespace

std::string Describe(const com::_com_error& e) {
    std::string text = e.Description();
    // Some errors carry no description, and the general message for the code is used for those.
    if (text.empty()) text = e.ErrorMessage();
    return text;
}

DatabaseSource::DatabaseSource(const std::string& path) : path_(path), kind_(KindOf(path)) {
    try {
        connection_.CreateInstance(ado::CLSID_Connection);
        // ADO accepts a change of mode only while the connection is closed, so this has to precede
        // Open.
        connection_->PutMode(ado::adModeRead);
        connection_->Open(ado::ConnectionTextFor(kind_, path), "", "", -1);
    } catch (const com::_com_error& e) {
        throw ToolError("cannot open '" + path + "' (" + ado::FileKindName(kind_) +
                        "): " + Describe(e));
    }
}

DatabaseSource::~DatabaseSource() {
    try {
        // An exception that leaves a destructor ends the program, so provider errors are swallowed
        // here.
        if (connection_ && connection_->IsOpen()) connection_->Close();
    } catch (const com::_com_error&) {
        // Closing a read-only file has nothing to lose.
    }
}

std::vector<std::string> DatabaseSource::UserTables() {
    try {
        ado::_RecordsetPtr rs = connection_->OpenSchema(ado::adSchemaTables);
        // Fetched once, the field shows the current row's value after each MoveNext.
        ado::FieldPtr name = rs->GetFields()->GetItem("TABLE_NAME");
        std::vector<std::string> tables;
        for (; !rs->GetEOF(); rs->MoveNext()) tables.push_back(name->GetValue().ToString());
        return tables;
    } catch (const com::_com_error& e) {
        throw ToolError("cannot list the tables of '" + path_ + "': " + Describe(e));
    }
}

ado::_RecordsetPtr DatabaseSource::ReadTable(const std::string& table) {
    try {
        // The recordset is returned open, and closing it is left to the caller.
        return connection_->Execute("SELECT * FROM " + QuotedName(table), nullptr, ado::adCmdText);
    } catch (const com::_com_error& e) {
        throw ToolError("cannot read table " + table + " of '" + path_ + "': " + Describe(e));
    }
}

long long DatabaseSource::CountRows(const std::string& table) {
    try {
        auto rs = connection_->Execute("SELECT COUNT(*) AS n FROM " + QuotedName(table), nullptr,
                                       ado::adCmdText);
        // The value is taken into a variable before the recordset closes.
        com::_variant_t n = rs->GetFields()->GetItem("n")->GetValue();
        rs->Close();
        // Going through double accepts whichever numeric type the provider uses for a count, and
        // is exact up to 2^53.
        return static_cast<long long>(n.ToDouble());
    } catch (const com::_com_error& e) {
        throw ToolError("cannot count table " + table + " of '" + path_ + "': " + Describe(e));
    }
}

}  // namespace ovextool
