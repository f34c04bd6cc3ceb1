// Placeholder until this provider is built: opening fails as for a provider
// that is not installed.
#include "ado/provider.h"
#include "com/com_error.h"

namespace ado::detail {

std::unique_ptr<Session> OpenSqlServerSession(const ConnectionText&, ConnectModeEnum) {
    throw com::_com_error(com::ADO_E_PROVIDER_NOT_FOUND, "ADODB.Connection",
                          "Provider cannot be found. It may not be properly installed. "
                          "(SQLOLEDB.1 is not available here.)");
}

}  // namespace ado::detail
