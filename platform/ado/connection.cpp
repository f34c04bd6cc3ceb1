// Connection: picks the provider from the connection text and hands SQL texts
// to its session; _ConnectionPtr::CreateInstance.
#include <cstring>

#include "ado/ado.h"
#include "ado/ado_state.h"
#include "ado/connection_text.h"
#include "ado/provider.h"
#include "com/ascii_text.h"

namespace ado {
namespace {

const char* const kSource = "ADODB.Connection";

void RequireOpen(const detail::ConnectionState& state) {
    if (!state.IsOpen()) detail::ThrowObjectClosed(kSource);
}

}  // namespace

Connection::Connection() : state_(std::make_shared<detail::ConnectionState>()) {}

Connection::~Connection() {
    if (state_->session) {
        try {
            state_->session->Close();
        } catch (...) {
            // Nothing can be reported from a destructor; the handle is released below.
        }
        state_->session.reset();
    }
}

void Connection::PutMode(ConnectModeEnum mode) {
    if (state_->IsOpen()) {
        throw com::_com_error(com::ADO_E_OBJECT_OPEN, kSource,
                              "Operation is not allowed when the object is open.");
    }
    state_->mode = mode;
}

ConnectModeEnum Connection::GetMode() const { return state_->mode; }

void Connection::Open(const std::string& connectionString, const std::string&, const std::string&,
                      std::int32_t) {
    if (state_->IsOpen()) {
        throw com::_com_error(com::ADO_E_OBJECT_OPEN, kSource,
                              "Operation is not allowed when the object is open.");
    }
    const ConnectionText text = ConnectionText::Parse(connectionString);
    const std::string provider = text.Get("Provider");
    std::unique_ptr<detail::Session> session;
    if (provider.empty()) {
        throw com::_com_error(com::E_FAIL, kSource,
                              "No provider was named in the connection text.");
    } else if (com::ascii::EqualsIgnoreCase(provider, "SQLite")) {
        session = detail::OpenSqliteSession(text, state_->mode);
    } else if (com::ascii::EqualsIgnoreCase(provider, "Microsoft.Jet.OLEDB.4.0") ||
               com::ascii::EqualsIgnoreCase(provider, "Microsoft.ACE.OLEDB.12.0")) {
        session = detail::OpenJetSession(text, state_->mode);
    } else if (com::ascii::EqualsIgnoreCase(provider, "SQLOLEDB.1")) {
        session = detail::OpenSqlServerSession(text, state_->mode);
    } else {
        throw com::_com_error(com::ADO_E_PROVIDER_NOT_FOUND, kSource,
                              "Provider cannot be found. It may not be properly installed.");
    }
    state_->session = std::move(session);
    ++state_->generation;
}

_RecordsetPtr Connection::OpenSchema(SchemaEnum schema, const std::string& table) {
    RequireOpen(*state_);
    if (schema != adSchemaTables && schema != adSchemaColumns) {
        throw com::_com_error(com::DB_E_NOTSUPPORTED, kSource,
                              "Object or provider is not capable of performing requested "
                              "operation.");
    }
    detail::Session& session = *state_->session;
    const std::vector<std::string> tables = schema == adSchemaColumns && !table.empty()
                                                ? std::vector<std::string>{table}
                                                : session.TableNames();
    auto result = std::make_shared<detail::ResultSet>();
    if (schema == adSchemaTables) {
        result->columns = {{"TABLE_NAME", com::VT_BSTR}, {"TABLE_TYPE", com::VT_BSTR}};
        for (const std::string& name : tables) {
            result->AddText(name);
            result->AddText(std::string("TABLE"));
        }
        result->rowCount = tables.size();
    } else {
        result->columns = {{"TABLE_NAME", com::VT_BSTR},
                           {"COLUMN_NAME", com::VT_BSTR},
                           {"ORDINAL_POSITION", com::VT_I4},
                           {"DATA_TYPE", com::VT_I4}};
        for (const std::string& name : tables) {
            const std::vector<detail::ColumnInfo> columns = session.TableColumns(name);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                result->AddText(name);
                result->AddText(columns[c].name);
                result->AddInteger(static_cast<std::int64_t>(c + 1));
                result->AddInteger(columns[c].type);
            }
            result->rowCount += columns.size();
        }
    }
    result->uniqueColumnNames = true;
    return detail::RecordsetState::Open(std::move(result), state_);
}

_RecordsetPtr Connection::Execute(const std::string& commandText, com::_variant_t* recordsAffected,
                                  std::int32_t, CursorTypeEnum cursorType) {
    if (state_->trace) state_->trace(commandText);
    RequireOpen(*state_);
    const bool forwardOnly = cursorType == adOpenForwardOnly;
    std::shared_ptr<detail::ResultSet> result =
        forwardOnly ? state_->session->ExecuteForwardOnly(commandText)
                    : state_->session->Execute(commandText);
    if (recordsAffected != nullptr) {
        *recordsAffected = com::_variant_t(static_cast<std::int32_t>(result->recordsAffected));
    }
    return detail::RecordsetState::Open(std::move(result), state_, forwardOnly);
}

std::int32_t Connection::BeginTrans() {
    RequireOpen(*state_);
    return state_->session->BeginTrans();
}

void Connection::CommitTrans() {
    RequireOpen(*state_);
    state_->session->CommitTrans();
}

void Connection::RollbackTrans() {
    RequireOpen(*state_);
    state_->session->RollbackTrans();
}

void Connection::BeginRequest(RequestStatements statements) {
    RequireOpen(*state_);
    state_->session->BeginRequest(statements);
}

void Connection::EndRequest() noexcept {
    if (state_->IsOpen()) state_->session->EndRequest();
}

void Connection::Close() {
    RequireOpen(*state_);
    std::unique_ptr<detail::Session> session = std::move(state_->session);
    session->Close();
}

bool Connection::IsOpen() const { return state_->IsOpen(); }

void Connection::SetStatementTrace(std::function<void(const std::string&)> trace) {
    state_->trace = std::move(trace);
}

com::HRESULT _ConnectionPtr::CreateInstance(const char* clsid, std::int32_t) {
    if (clsid == nullptr || std::strcmp(clsid, CLSID_Connection) != 0) {
        return com::REGDB_E_CLASSNOTREG;
    }
    p_ = std::make_shared<Connection>();
    return com::S_OK;
}

}  // namespace ado
