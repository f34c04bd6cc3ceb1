// The limits engine object, the latitude-dependent limit and the service-code
// lookup. The two extractions are in ovex_limitsextraction.cpp.
#include "ovex_limitsaccess.h"

#include <cctype>
#include <cstring>
#include <string>

#include "ovex_limitsaccess_internal.h"
#include "ovex_limitsqueries.h"
#include "s_databaseconnection.h"

Ovex_LimitsAccess::Ovex_LimitsAccess(const S_DatabaseConnection& db)
    : database(new S_DatabaseConnection(db)) {}

Ovex_LimitsAccess::Ovex_LimitsAccess(const Ovex_LimitsAccess& other)
    : database(new S_DatabaseConnection(*other.database)) {}

Ovex_LimitsAccess& Ovex_LimitsAccess::operator=(const Ovex_LimitsAccess& other) {
    if (this != &other) {
        // Make the new copy first so a failed allocation leaves this engine intact.
        S_DatabaseConnection* replacement = new S_DatabaseConnection(*other.database);
        delete database;
        database = replacement;
    }
    return *this;
}

Ovex_LimitsAccess::~Ovex_LimitsAccess() { delete database; }

stOvexStatus Ovex_LimitsAccess::CalulationOvexLimitByLatitude(const double& latitude,
                                                              double& limit) {
    return Ovex_LimitsAccessInternal::CalulationOvexLimitByLatitude(*this, latitude, limit).status;
}

stOvexStatus Ovex_LimitsAccess::GetServiceCodeFromClassOfStation(stOvexStnCls stationClass,
                                                                 stOvexServCode& serviceCode) {
    return Ovex_LimitsAccessInternal::GetServiceCodeFromClassOfStation(*this, stationClass,
                                                                       serviceCode)
        .status;
}

namespace ovex_limits {

EngineResult QueryFailed(const char* sourceFile, std::int32_t line, const char* operation,
                         const com::_com_error& error) {
    EngineResult result;
    result.status = OVEX_ERROR;
    try {
        result.failure =
            S_DatabaseConnection::MakeComErrorException(sourceFile, line, operation, error);
    } catch (...) {
        // Without memory for the text the request still fails, just unexplained.
    }
    return result;
}

}  // namespace ovex_limits

ovex_limits::EngineResult Ovex_LimitsAccessInternal::CalulationOvexLimitByLatitude(
    Ovex_LimitsAccess& engine, double latitude, double& limit) {
    limit = OVEX_MISSING_NUMBER;
    // Also false for a latitude that is not a number.
    if (!(latitude >= -90.0 && latitude <= 90.0)) return {};

    const S_DatabaseConnection* database = engine.database;
    const std::string sql = ovex_limits::BuildLatitudeQuery(latitude);
    try {
        // Only the first row is read, once: nothing needs it held.
        ado::_RecordsetPtr rows = database->ExecuteSql(sql, ado::adOpenForwardOnly);
        if (!rows->GetEOF()) {
            const double ovex = database->GetDoubleField(rows, "OVEX");
            const double adjustFact = database->GetDoubleField(rows, "ADJUST_FACT");
            // A band without its base value or factor gives no limit, rather
            // than one computed from the missing-value markers.
            if (ovex != OVEX_MISSING_NUMBER && adjustFact != OVEX_MISSING_NUMBER) {
                limit =
                    latitude > 0.0 ? adjustFact * latitude + ovex : ovex - adjustFact * latitude;
            }
        }
        rows->Close();
    } catch (const com::_com_error& error) {
        return ovex_limits::QueryFailed(__FILE__, __LINE__, "CalulationOvexLimitByLatitude", error);
    }
    return {};
}

ovex_limits::EngineResult Ovex_LimitsAccessInternal::GetServiceCodeFromClassOfStation(
    Ovex_LimitsAccess& engine, stOvexStnCls stationClass, stOvexServCode& serviceCode) {
    // stationClass is the engine's own copy; the caller's record is not touched.
    for (int i = 0; i < 2; ++i) {
        stationClass.stnCls[i] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(stationClass.stnCls[i])));
    }
    const std::size_t classLength = strnlen(stationClass.stnCls, sizeof(stationClass.stnCls));
    const std::string classText(stationClass.stnCls, classLength);

    const S_DatabaseConnection* database = engine.database;
    const std::string sql = ovex_limits::BuildServiceClassQuery(classText);
    try {
        // As for the latitude, the first row is read once.
        ado::_RecordsetPtr rows = database->ExecuteSql(sql, ado::adOpenForwardOnly);
        if (!rows->GetEOF()) {
            const std::string service = database->GetStringField(rows, "generic_service");
            // A code longer than the record holds is cut to its width.
            const std::size_t length = service.size() < sizeof(serviceCode.servCode) - 1
                                           ? service.size()
                                           : sizeof(serviceCode.servCode) - 1;
            std::memcpy(serviceCode.servCode, service.data(), length);
            serviceCode.servCode[length] = '\0';
        }
        rows->Close();
    } catch (const com::_com_error& error) {
        return ovex_limits::QueryFailed(__FILE__, __LINE__, "GetServiceCodeFromClassOfStation",
                                        error);
    }
    return {};
}
