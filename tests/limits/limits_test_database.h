// Test support for the limits library: a small limits database written from
// SQL text, a recorder of the SQL texts a connection runs, and a holder for
// the arrays an extraction returns.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ovex_limitsreadonlyrequests.h"
#include "ovex_limitstypes.h"
#include "s_databaseconnection.h"
#include "sqlite_fixture.h"

namespace limitstest {

// The tables the library reads, with the column kinds of a real limits
// database. Dates are 'YYYY-MM-DD' text.
inline const char* MaskTable() {
    return "CREATE TABLE RF_OVEX_MASK (RULE_ID INTEGER, RR_REFERENCE TEXT, RULE_TYPE TEXT,"
           " VALID_FROM DATE, VALID_TO DATE, MASK_ID INTEGER, MASK_ARGMT INTEGER,"
           " FREQ_MIN REAL, FREQ_MAX REAL, RR_REGION TEXT, RR_SERVICE TEXT,"
           " LINK_DIRECTION TEXT, RF_DIAM REAL, RF_BAND_WDTH REAL, RF_PATTERN TEXT,"
           " RF_PATTERN_RR TEXT);";
}
inline const char* TimeTable() {
    return "CREATE TABLE OVEX_TIME (MASK_ID INTEGER, MASK_STEP INTEGER, OVEX REAL,"
           " TIME_PERCENT REAL);";
}
// columns: the special-case columns after MASK_ID and MASK_STEP, so a test can
// leave one out.
inline std::string SpecialCasesTable(
    const std::string& columns =
        "OVEX REAL, TIME_PERCENT REAL, ADJUST_FACT REAL, RF_BEAM_WDTH REAL, RF_DIAM REAL,"
        " ES_LONG_MIN REAL, ES_LONG_MAX REAL, ES_LAT_MIN REAL, ES_LAT_MAX REAL,"
        " ES_MIN_GAIN REAL, ES_MIN_ELEV REAL, GSO_BSS_LONG REAL, GSO_MAX_INCLIN REAL,"
        " NGSO_MIN_ALT REAL, NGSO_MAX_ALT REAL, ES_G2T_MIN REAL, ES_EMI_BDWIDTH_MIN REAL") {
    return "CREATE TABLE OVEX_SPECIAL_CASES (MASK_ID INTEGER, MASK_STEP INTEGER, " + columns + ");";
}
inline const char* ServiceClassTable() {
    return "CREATE TABLE RF_SERVICE_CLASS (GENERIC_SERVICE TEXT, SPACE_STATION_CLASS TEXT,"
           " BASE_TRANSMIT_CLASS TEXT, ROAMING_RECEIVE_CLASS TEXT);";
}
inline std::string AllTables() {
    return std::string(MaskTable()) + TimeTable() + SpecialCasesTable() + ServiceClassTable();
}

// One row of RF_OVEX_MASK with plain values; RULE_ID is the mask's identifier,
// so masks come back in identifier order. Texts are SQL (quoted, or NULL).
struct MaskRow {
    std::string maskId = "1";
    std::string maskArgmt = "0";
    double freqMin = 10700;
    double freqMax = 11200;
    std::string service = "'FSS'";
    std::string direction = "'down'";
    std::string validFrom = "NULL";
    std::string validTo = "NULL";

    std::string Insert() const {
        return "INSERT INTO RF_OVEX_MASK VALUES (" + (maskId == "NULL" ? "0" : maskId) +
               ", 'REF', 'RULE', " + validFrom + ", " + validTo + ", " + maskId + ", " + maskArgmt +
               ", " + std::to_string(freqMin) + ", " + std::to_string(freqMax) + ", '1', " +
               service + ", " + direction + ", 120, 4, 'PAT', 'PATRR');";
    }
};

// A database file built from schema and rows, removed with the object.
class LimitsDatabase {
  public:
    explicit LimitsDatabase(const std::string& sql, const std::string& extension = ".sqlite")
        : path_(dir_.File("limits" + extension)) {
        ovextest::WriteSqliteFile(path_, sql);
    }
    const std::string& Path() const { return path_; }
    std::unique_ptr<S_DatabaseConnection> Open() const {
        return std::unique_ptr<S_DatabaseConnection>(new S_DatabaseConnection(path_.c_str(), true));
    }

  private:
    ovextest::TempDir dir_;
    std::string path_;
};

// Records every SQL text run on the connection of db (and of its copies).
class StatementLog {
  public:
    explicit StatementLog(const S_DatabaseConnection& db) : connection_(db.GetConnection()) {
        connection_->SetStatementTrace([this](const std::string& sql) { texts_.push_back(sql); });
    }
    ~StatementLog() { connection_->SetStatementTrace(nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    const std::vector<std::string>& Texts() const { return texts_; }

  private:
    ado::_ConnectionPtr connection_;
    std::vector<std::string> texts_;
};

// The outputs of one extraction, released on destruction the way a host does.
struct ExtractionResult {
    stOvexStatus status = OVEX_OK;
    stOvexExams* exams = nullptr;
    int count = 0;

    ExtractionResult() = default;
    ExtractionResult(const ExtractionResult&) = delete;
    ExtractionResult& operator=(const ExtractionResult&) = delete;
    ~ExtractionResult() {
        if (exams != nullptr) Ovex_LimitsReadOnlyRequests().EmptyStOvexExams(exams, count);
    }

    std::vector<int> MaskIds() const {
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) ids.push_back(exams[i].maskId);
        return ids;
    }
};

inline stOvexServCode Service(const char* text) {
    stOvexServCode code = {};
    std::snprintf(code.servCode, sizeof(code.servCode), "%s", text);
    return code;
}

}  // namespace limitstest
