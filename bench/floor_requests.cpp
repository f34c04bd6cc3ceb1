// The requests on SQLite's C API: bound parameters instead of SQL texts, values
// read by column position, dates read from their stored text, one read
// transaction per request.
#include "floor_requests.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ovex_bench {
namespace {

// Selects the masks whose range overlaps the request and which are valid on its day. ?1 is the
// upper edge of the request and ?2 the lower, both inclusive: a request from 10982 to 11018 takes
// a mask of 10700 to 11700 but not one ending at 10950. A NULL date leaves that side open.
// ExtractLimits reads the columns by position, so the list and its reads must change together.
const char* const kMaskSql =
    "SELECT RR_REFERENCE, RULE_TYPE, VALID_FROM, VALID_TO, MASK_ID, MASK_ARGMT, FREQ_MIN, "
    "FREQ_MAX, RR_REGION, RR_SERVICE, LINK_DIRECTION, RF_DIAM, RF_BAND_WDTH, RF_PATTERN, "
    "RF_PATTERN_RR FROM RF_OVEX_MASK "
    "WHERE FREQ_MIN <= ?1 AND FREQ_MAX >= ?2 AND RR_SERVICE = ?3 AND LINK_DIRECTION = ?4 "
    "AND (VALID_FROM <= ?5 OR VALID_FROM IS NULL) AND (VALID_TO >= ?5 OR VALID_TO IS NULL) "
    "ORDER BY RULE_ID, RR_REFERENCE, MASK_ID, FREQ_MIN, FREQ_MAX, RF_DIAM, RF_BAND_WDTH";
const char* const kTimeStepsSql =
    "SELECT OVEX, TIME_PERCENT FROM OVEX_TIME WHERE MASK_ID = ?1 ORDER BY MASK_STEP";
// Columns 0 and 1 match those of kTimeStepsSql, so FillSteps reads them alike from either table.
// Columns 2 to 16 must keep the order of the step record's doubles from adjustFact on, because
// they are copied by position.
const char* const kSpecialStepsSql =
    "SELECT OVEX, TIME_PERCENT, ADJUST_FACT, RF_BEAM_WDTH, RF_DIAM, ES_LONG_MIN, ES_LONG_MAX, "
    "ES_LAT_MIN, ES_LAT_MAX, ES_MIN_GAIN, ES_MIN_ELEV, GSO_BSS_LONG, GSO_MAX_INCLIN, "
    "NGSO_MIN_ALT, NGSO_MAX_ALT, ES_G2T_MIN, ES_EMI_BDWIDTH_MIN FROM OVEX_SPECIAL_CASES "
    "WHERE MASK_ID = ?1 ORDER BY MASK_STEP";
// Bands north of the equator leave out their lower edge and include their upper one. With bands
// meeting at 57.5, latitude 57.5 therefore matches only the one that ends there.
const char* const kLatitudeNorthSql =
    "SELECT OVEX, ADJUST_FACT FROM OVEX_SPECIAL_CASES "
    "WHERE MASK_ID = 75 AND ES_LAT_MIN < ?1 AND ES_LAT_MAX >= ?1";
// The edges are mirrored for the south, so that -57.5 falls in the band from -57.5 to 0, again the
// one nearer the equator.
const char* const kLatitudeSouthSql =
    "SELECT OVEX, ADJUST_FACT FROM OVEX_SPECIAL_CASES "
    "WHERE MASK_ID = 75 AND ES_LAT_MIN <= ?1 AND ES_LAT_MAX > ?1";
const char* const kServiceClassSql =
    "SELECT GENERIC_SERVICE FROM RF_SERVICE_CLASS WHERE SPACE_STATION_CLASS = ?1 "
    "OR BASE_TRANSMIT_CLASS = ?1 OR ROAMING_RECEIVE_CLASS = ?1";

// One call for the column's value and plain reads of it, as the library's
// provider reads its cells.
double Real(sqlite3_stmt* stmt, int column) {
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    return sqlite3_value_type(value) == SQLITE_NULL ? OVEX_MISSING_NUMBER
                                                    : sqlite3_value_double(value);
}

template <std::size_t N>
void CopyText(char (&field)[N], sqlite3_stmt* stmt, int column) {
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    // The text is fetched before its byte count, so that the count is that of the converted text.
    // NULL gives a null pointer, length 0 and an empty field.
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    std::size_t length = text ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0;
    while (length > 0 && text[length - 1] == ' ') --length;
    // One place is kept for the terminator: a field of 4 characters holds "ABC" of "ABCDE".
    if (length > N - 1) length = N - 1;
    if (length > 0) std::memcpy(field, text, length);
    field[length] = '\0';
}

// yyyymmdd of a stored 'YYYY-MM-DD' date, or whenNull.
std::int32_t DateNumber(sqlite3_stmt* stmt, int column, std::int32_t whenNull) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr) return whenNull;
    // strtol stops at the dash, and the fixed offsets 5 and 8 rely on a four-digit year and a
    // two-digit month. '2024-01-15' gives 2024, 1 and 15, hence 20240115.
    const long year = std::strtol(text, nullptr, 10);
    const long month = std::strtol(text + 5, nullptr, 10);
    const long day = std::strtol(text + 8, nullptr, 10);
    return static_cast<std::int32_t>(year * 10000 + month * 100 + day);
}

}  // namespace

FloorRequests::FloorRequests(const std::string& path) {
    // The file is opened as the library's provider opens it, so that the
    // ratio measures the library's own work, not connection settings.
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which carries the message and must be
        // closed. The message is copied first because closing frees it.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    // A negative cache size counts KiB, so this allows 32 MiB of pages.
    sqlite3_exec(db_, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    masks_ = Prepare(kMaskSql);
    timeSteps_ = Prepare(kTimeStepsSql);
    specialSteps_ = Prepare(kSpecialStepsSql);
    latitudeNorth_ = Prepare(kLatitudeNorthSql);
    latitudeSouth_ = Prepare(kLatitudeSouthSql);
    serviceClass_ = Prepare(kServiceClassSql);
}

FloorRequests::~FloorRequests() {
    // Statements go before the connection, since sqlite3_close refuses to close while any is still
    // open. Finalizing a null pointer does nothing.
    for (sqlite3_stmt* stmt :
         {masks_, timeSteps_, specialSteps_, latitudeNorth_, latitudeSouth_, serviceClass_}) {
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db_);
}

sqlite3_stmt* FloorRequests::Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    return stmt;
}

// Needs maskId and maskArgmt set already. An argument of 0 reads OVEX_TIME, any other value
// OVEX_SPECIAL_CASES, including the -1 that stands for NULL. The mask receives an array of its
// own, which Release frees.
void FloorRequests::FillSteps(stOvexExams& mask) {
    const bool special = mask.maskArgmt != 0;
    sqlite3_stmt* stmt = special ? specialSteps_ : timeSteps_;
    sqlite3_bind_int(stmt, 1, mask.maskId);
    stepRows_.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Zeroed first, so the fields that OVEX_TIME does not supply are 0 and not
        // OVEX_MISSING_NUMBER.
        stOvexMaskStep step = {};
        step.ovexValue = Real(stmt, 0);
        step.timePercent = Real(stmt, 1);
        if (special) {
            double* rest = &step.adjustFact;
            for (int c = 2; c < 17; ++c) rest[c - 2] = Real(stmt, c);
        }
        stepRows_.push_back(step);
    }
    // The next mask binds its own number to the same statement, which SQLite refuses until it has
    // been reset.
    sqlite3_reset(stmt);
    mask.nbSteps = static_cast<std::int32_t>(stepRows_.size());
    // Without rows, steps keeps the null pointer the caller initialised it with.
    if (!stepRows_.empty()) {
        mask.steps = new stOvexMaskStep[stepRows_.size()];
        std::memcpy(mask.steps, stepRows_.data(), stepRows_.size() * sizeof(stOvexMaskStep));
    }
}

stOvexStatus FloorRequests::ExtractLimits(const char* direction, const char* service,
                                          double frequency, double bandwidth, std::uint32_t day,
                                          stOvexExams** exams, int* count) {
    // The frequency is in MHz and the bandwidth in Hz, so one division halves and converts:
    // 36000000 becomes 18.
    const double halfWidth = bandwidth / 2000000;
    char dayText[16];
    // 20240115 becomes "2024-01-15". The zero padding matters because the query compares dates as
    // text.
    std::snprintf(dayText, sizeof dayText, "%04u-%02u-%02u", day / 10000, day / 100 % 100,
                  day % 100);
    sqlite3_bind_double(masks_, 1, frequency + halfWidth);
    sqlite3_bind_double(masks_, 2, frequency - halfWidth);
    // SQLITE_STATIC makes no copy, so the texts must stay unchanged while the statement is
    // stepped. Each request binds them anew before its first step.
    sqlite3_bind_text(masks_, 3, service, -1, SQLITE_STATIC);
    sqlite3_bind_text(masks_, 4, direction, -1, SQLITE_STATIC);
    sqlite3_bind_text(masks_, 5, dayText, -1, SQLITE_STATIC);
    // The mask statement stays active while the step statements run, so the
    // whole extraction reads in one read transaction, as one request of the
    // library does: the file is locked and its change counter read once.
    maskRows_.clear();
    int rc;
    while ((rc = sqlite3_step(masks_)) == SQLITE_ROW) {
        stOvexExams m = {};
        CopyText(m.rrReference, masks_, 0);
        CopyText(m.ruleType, masks_, 1);
        m.validFrom = DateNumber(masks_, 2, OVEX_OPEN_VALID_FROM);
        m.validTo = DateNumber(masks_, 3, OVEX_OPEN_VALID_TO);
        m.maskId =
            sqlite3_column_type(masks_, 4) == SQLITE_NULL ? -1 : sqlite3_column_int(masks_, 4);
        // NULL becomes -1, which is not 0, so FillSteps looks for such a mask's steps among the
        // special cases.
        m.maskArgmt =
            sqlite3_column_type(masks_, 5) == SQLITE_NULL ? -1 : sqlite3_column_int(masks_, 5);
        m.freqMin = Real(masks_, 6);
        m.freqMax = Real(masks_, 7);
        CopyText(m.rrRegion, masks_, 8);
        CopyText(m.rrService, masks_, 9);
        CopyText(m.linkDirection, masks_, 10);
        m.rfDiam = Real(masks_, 11);
        // The missing marker is left unscaled so that it can still be recognised; a stored 60
        // becomes 0.6.
        if (m.rfDiam != OVEX_MISSING_NUMBER) m.rfDiam *= 0.01;
        m.rfBandWdth = Real(masks_, 12);
        CopyText(m.rfPattern, masks_, 13);
        CopyText(m.rfPatternRr, masks_, 14);
        FillSteps(m);
        maskRows_.push_back(m);
    }
    sqlite3_reset(masks_);
    // Any end other than SQLITE_DONE is a failure. The step arrays gathered so far are freed here,
    // and the caller's exams and count stay untouched.
    if (rc != SQLITE_DONE) {
        for (stOvexExams& m : maskRows_) delete[] m.steps;
        return OVEX_ERROR;
    }
    if (maskRows_.empty()) {
        *exams = nullptr;
        *count = 0;
        return OVEX_WARNING;
    }
    stOvexExams* out = new stOvexExams[maskRows_.size()];
    // The copy takes the steps pointers along, so the caller now owns those arrays. maskRows_
    // still holds the same pointers, but clearing it frees none of them.
    std::memcpy(out, maskRows_.data(), maskRows_.size() * sizeof(stOvexExams));
    *exams = out;
    *count = static_cast<int>(maskRows_.size());
    return OVEX_OK;
}

// The count must be the one ExtractLimits returned with the array. Masks without steps are fine,
// as deleting a null pointer does nothing.
void FloorRequests::Release(stOvexExams* exams, int count) {
    if (exams == nullptr) return;
    for (int i = 0; i < count; ++i) delete[] exams[i].steps;
    delete[] exams;
}

double FloorRequests::LimitByLatitude(double latitude) {
    sqlite3_stmt* stmt = latitude >= 0.0 ? latitudeNorth_ : latitudeSouth_;
    sqlite3_bind_double(stmt, 1, latitude);
    double limit = OVEX_MISSING_NUMBER;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const double ovex = Real(stmt, 0);
        const double adjust = Real(stmt, 1);
        // Both branches apply the factor to the distance from the equator. With -111.125 and
        // -0.85, latitudes 60 and -60 both give -162.125.
        limit = latitude > 0 ? adjust * latitude + ovex : ovex - adjust * latitude;
    }
    sqlite3_reset(stmt);
    return limit;
}

bool FloorRequests::ServiceOfClass(const char* stationClass, std::string* service) {
    sqlite3_bind_text(serviceClass_, 1, stationClass, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(serviceClass_) == SQLITE_ROW;
    if (found) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(serviceClass_, 0));
        // Copied before the reset, which invalidates the column's text. When no row matches, the
        // caller's string is left as it was.
        service->assign(text ? text : "");
        while (!service->empty() && service->back() == ' ') service->pop_back();
    }
    sqlite3_reset(serviceClass_);
    return found;
}

std::string CompareExtractions(const stOvexExams* a, int countA, const stOvexExams* b, int countB) {
    if (countA != countB) {
        return "count " + std::to_string(countA) + " against " + std::to_string(countB);
    }
    for (int i = 0; i < countA; ++i) {
        const stOvexExams& x = a[i];
        const stOvexExams& y = b[i];
        const std::string where = "mask " + std::to_string(i) + ": ";
        const bool textsEqual = std::strcmp(x.rrReference, y.rrReference) == 0 &&
                                std::strcmp(x.ruleType, y.ruleType) == 0 &&
                                std::strcmp(x.rrRegion, y.rrRegion) == 0 &&
                                std::strcmp(x.rrService, y.rrService) == 0 &&
                                std::strcmp(x.linkDirection, y.linkDirection) == 0 &&
                                std::strcmp(x.rfPattern, y.rfPattern) == 0 &&
                                std::strcmp(x.rfPatternRr, y.rfPatternRr) == 0;
        if (!textsEqual) return where + "texts differ";
        if (x.validFrom != y.validFrom || x.validTo != y.validTo) return where + "validity";
        if (x.maskId != y.maskId || x.maskArgmt != y.maskArgmt) return where + "identifiers";
        if (x.freqMin != y.freqMin || x.freqMax != y.freqMax) return where + "frequencies";
        if (x.rfDiam != y.rfDiam || x.rfBandWdth != y.rfBandWdth) return where + "diameter";
        if (x.nbSteps != y.nbSteps) return where + "step count";
        // The counts are known to be equal here, so one length fits both arrays, and masks without
        // steps skip the call because their pointers may be null. The comparison is by bytes,
        // stricter than that of the numbers above: 0.0 and -0.0 would differ.
        if (x.nbSteps > 0 &&
            std::memcmp(x.steps, y.steps,
                        sizeof(stOvexMaskStep) * static_cast<std::size_t>(x.nbSteps)) != 0) {
            return where + "steps";
        }
    }
    return std::string();
}

}  // namespace ovex_bench
