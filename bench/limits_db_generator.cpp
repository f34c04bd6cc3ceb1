// Writes synthetic limits databases: schema tables first, rows in one
// transaction, then the schema's indexes and the planner's statistics, as the
// sample database is built.
#include "limits_db_generator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "sqlite_writer.h"

namespace ovex_bench {
namespace {

using Db = sqlitewriter::WritableDatabase;
using Insert = sqlitewriter::Statement;

// Stands for an absent number, since SQLite stores a bound NaN as NULL. It equals nothing, itself
// included, so it cannot be looked for with ==.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// The weights of kBands add up to 96, so a weight of 8 gives a band about one filler mask in
// twelve.
struct Band {
    const char* direction;
    const char* service;
    double low, high;  // MHz
    int weight;        // share of the masks generated in this band
};

// Satellite bands by link direction and service, weighted roughly by how
// many regulatory masks each carries.
const Band kBands[] = {
    {"down", "FSS", 3400, 4200, 8},    {"down", "FSS", 10700, 12750, 12},
    {"down", "FSS", 17300, 21200, 10}, {"down", "FSS", 37500, 42500, 4},
    {"up", "FSS", 5850, 6725, 8},      {"up", "FSS", 13750, 14500, 10},
    {"up", "FSS", 27000, 31000, 8},    {"up", "FSS", 47200, 50200, 3},
    {"down", "BSS", 11700, 12750, 10}, {"down", "BSS", 21400, 22000, 4},
    {"down", "BSS", 40500, 42500, 2},  {"up", "BSS", 17300, 18100, 6},
    {"up", "BSS", 24750, 25250, 3},    {"is", "FSS", 22550, 23550, 3},
    {"is", "FSS", 32300, 33400, 3},    {"is", "BSS", 54250, 58200, 2},
};
const double kWidths[] = {10, 20, 36, 50, 100, 250, 500, 1000};
// This table and the two after it are indexed by a mask's number modulo their lengths, written out
// as 4, 5 and 3 where they are used. A changed length needs the modulus changed too.
const char* const kRegions[] = {"1", "2", "3", "123"};
const char* const kPatterns[] = {"S.465", "S.580", "S.1428", "AP30B", "AP7"};
const char* const kRuleTypes[] = {"single entry", "aggregate", "operational"};

// The probe request's range, as the extraction computes it.
constexpr double kProbeLow = ProbeRequest::kFrequency - ProbeRequest::kBandwidth / 2000000;
constexpr double kProbeHigh = ProbeRequest::kFrequency + ProbeRequest::kBandwidth / 2000000;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The schema's statements split into table definitions and index definitions,
// so that rows go in before the indexes are built.
void SplitSchema(const std::string& schema, std::string* tables, std::string* indexes) {
    std::string statement;
    std::istringstream lines(schema);
    std::string line;
    while (std::getline(lines, line)) {
        // Comments go first, so that a semicolon inside one cannot end a statement. The schema
        // must not use two dashes inside a quoted text.
        const std::size_t dash = line.find("--");
        if (dash != std::string::npos) line.erase(dash);
        statement += line + "\n";
        // A statement ends with the line that holds its semicolon. Statements sharing a line stay
        // together and are sorted as one, and text after the last semicolon is not passed on.
        if (line.find(';') == std::string::npos) continue;
        // The match is exact, in capitals with single spaces; anything else counts as a table
        // definition.
        if (statement.find("CREATE INDEX") != std::string::npos ||
            statement.find("CREATE UNIQUE INDEX") != std::string::npos) {
            *indexes += statement;
        } else {
            *tables += statement;
        }
        statement.clear();
    }
}

// Keeps one statement per table for all rows. The tables must exist before it is constructed, and
// it must not outlive the database.
class Writer {
  public:
    explicit Writer(Db& db)
        : mask_(db,
                "INSERT INTO RF_OVEX_MASK (RULE_ID, RR_REFERENCE, RULE_TYPE, VALID_FROM, "
                "VALID_TO, MASK_ID, MASK_ARGMT, FREQ_MIN, FREQ_MAX, RR_REGION, RR_SERVICE, "
                "LINK_DIRECTION, RF_DIAM, RF_BAND_WDTH, RF_PATTERN, RF_PATTERN_RR) "
                "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)"),
          time_(db,
                "INSERT INTO OVEX_TIME (MASK_ID, MASK_STEP, OVEX, TIME_PERCENT) "
                "VALUES (?1,?2,?3,?4)"),
          special_(db,
                   "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX, TIME_PERCENT, "
                   "ADJUST_FACT, RF_BEAM_WDTH, RF_DIAM, ES_LONG_MIN, ES_LONG_MAX, ES_LAT_MIN, "
                   "ES_LAT_MAX, ES_MIN_GAIN, ES_MIN_ELEV, GSO_BSS_LONG, GSO_MAX_INCLIN, "
                   "NGSO_MIN_ALT, NGSO_MAX_ALT, ES_G2T_MIN, ES_EMI_BDWIDTH_MIN) "
                   "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)"),
          service_(db,
                   "INSERT INTO RF_SERVICE_CLASS (GENERIC_SERVICE, SPACE_STATION_CLASS, "
                   "BASE_TRANSMIT_CLASS, ROAMING_RECEIVE_CLASS) VALUES (?1,?2,?3,?4)") {}

    // AddLatitudeMask fills this by position, so the order of the fields matters. The character
    // pointers are borrowed and must stay valid until AddMask returns.
    struct Mask {
        int ruleId;
        std::string reference;
        const char* ruleType;
        const char* validFrom;  // null: open
        const char* validTo;
        int maskId;
        int argmt;
        double freqMin, freqMax;
        const char* region;
        const char* service;
        const char* direction;
        double diam;
        double bandWidth;
        const char* pattern;
    };

    // The parameters follow the column list of the constructor's INSERT. The one pattern fills
    // both RF_PATTERN and RF_PATTERN_RR.
    void AddMask(const Mask& m) {
        mask_.Int(1, m.ruleId)
            .Text(2, m.reference.c_str())
            .Text(3, m.ruleType)
            .Text(4, m.validFrom)
            .Text(5, m.validTo)
            .Int(6, m.maskId)
            .Int(7, m.argmt)
            .Real(8, m.freqMin)
            .Real(9, m.freqMax)
            .Text(10, m.region)
            .Text(11, m.service)
            .Text(12, m.direction)
            .Real(13, m.diam)
            .Real(14, m.bandWidth)
            .Text(15, m.pattern)
            .Text(16, m.pattern)
            .Run();
    }

    // Steps are written in a shuffled MASK_STEP order, as rows of a real table
    // come, so that the step query's ordering does real work.
    void AddSteps(std::mt19937& random, int maskId, int argmt, int steps) {
        std::vector<int> order(static_cast<std::size_t>(steps));
        for (int i = 0; i < steps; ++i) order[static_cast<std::size_t>(i)] = i + 1;
        std::shuffle(order.begin(), order.end(), random);
        std::uniform_real_distribution<double> jitter(0.0, 1.0);
        for (int step : order) {
            // Percentages rise evenly to the last step, which is set to exactly 100: of 10 steps
            // the first has 91 and the ninth 99.
            const double percent = step == steps ? 100.0 : 90.0 + 10.0 * step / steps;
            // The random part stays below 1 while steps lie 2.5 apart, so values still rise with
            // the step: the first lies from -177.5 to -176.5, the second from -175 to -174.
            const double ovex = -180.0 + 2.5 * step + jitter(random);
            // The same choice of table as the extraction makes: 0 means OVEX_TIME, anything else
            // the special cases.
            if (argmt == 0) {
                time_.Int(1, maskId).Int(2, step).Real(3, ovex).Real(4, percent).Run();
                continue;
            }
            // Several columns are NULL on some steps only, so a reader meets both missing and
            // present values within one mask. The latitude bands are 5 degrees wide and adjoin:
            // step 1 covers -85 to -80, step 2 starts at -80.
            special_.Int(1, maskId)
                .Int(2, step)
                .Real(3, ovex)
                .Real(4, percent)
                .Real(5, step % 3 == 0 ? -0.85 : 0.0)
                .Real(6, step % 2 == 0 ? 2.0 + step * 0.1 : kNull)
                .Real(7, 60.0 * step)
                .Real(8, -180.0 + step)
                .Real(9, 180.0 - step)
                .Real(10, -90.0 + 5 * step)
                .Real(11, -85.0 + 5 * step)
                .Real(12, 30.0 + step)
                .Real(13, step % 4 == 0 ? kNull : 5.0 + step)
                .Real(14, step % 5 == 0 ? 101.0 : kNull)
                .Real(15, 0.1 * step)
                .Real(16, 500.0 * step)
                .Real(17, 500.0 * step + 2000.0)
                .Real(18, 10.0 + step)
                .Real(19, step % 2 == 0 ? 1.0 : kNull)
                .Run();
        }
    }

    void AddServiceClass(const char* service, const char* space, const char* base,
                         const char* roaming) {
        service_.Text(1, service).Text(2, space).Text(3, base).Text(4, roaming).Run();
    }

  private:
    Insert mask_;
    Insert time_;
    Insert special_;
    Insert service_;
};

// Writes the masks meant to answer the probe request. Their numbers run from 1 to kMaskCount,
// which must stay below 75, the number of the latitude mask.
void AddProbeMasks(Writer& writer, std::mt19937& random) {
    for (int i = 0; i < ProbeRequest::kMaskCount; ++i) {
        Writer::Mask m;
        // Four masks share each rule, so ordering by RULE_ID leaves ties for the later sort
        // columns to settle.
        m.ruleId = 1 + i / 4;
        m.reference = "47 CFR 25.208 Table " + std::to_string(1 + i / 4);
        m.ruleType = kRuleTypes[i % 3];
        // Open, started and ending bounds, all around the probe day.
        m.validFrom = i % 5 == 1 ? "2006-01-01" : nullptr;
        m.validTo = i % 5 == 2 ? "2030-12-31" : (i % 5 == 3 ? "2024-01-15" : nullptr);
        m.maskId = 1 + i;
        // The first seven masks have their steps in OVEX_TIME, the others in OVEX_SPECIAL_CASES.
        m.argmt = i < 7 ? 0 : 2;
        m.freqMin = 10700;
        m.freqMax = i % 2 == 0 ? 11700 : 10950;
        m.region = "123";
        m.service = "FSS";
        m.direction = "down";
        // The tenth mask has no diameter; the others cycle through 60, 120, 180 and 240.
        m.diam = i == 9 ? kNull : 60.0 * (1 + i % 4);
        m.bandWidth = 40;
        m.pattern = kPatterns[i % 5];
        writer.AddMask(m);
        writer.AddSteps(random, m.maskId, m.argmt, 10);
    }
}

// Mask 75: the latitude bands of the latitude-dependent limit.
void AddLatitudeMask(Writer& writer) {
    Writer::Mask m{40,         "47 CFR 25.208(c)",
                   "latitude", nullptr,
                   nullptr,    75,
                   5,          3400,
                   4200,       "2",
                   "FSS",      "down",
                   kNull,      4,
                   "S.1428"};
    // No AddSteps here: AddLatitudeBands writes the special-case rows of this mask.
    writer.AddMask(m);
}

// Adjoining bands share an edge, which the strict and non-strict comparisons of the latitude
// queries give to one of them. The sloped band meets its neighbours: -111.125 - 0.85 * 57.5 is
// -160, and at 63.75 it gives -165.3125, close to the -165.3 of the last band. The south mirrors
// the north.
void AddLatitudeBands(Db& db) {
    db.Exec(
        "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX, TIME_PERCENT, ADJUST_FACT, "
        "ES_LAT_MIN, ES_LAT_MAX) VALUES "
        "(75,1,-160,100,0,0,57.5),(75,2,-111.125,100,-0.85,57.5,63.75),"
        "(75,3,-165.3,100,0,63.75,90),(75,4,-160,100,0,-57.5,0),"
        "(75,5,-111.125,100,-0.85,-63.75,-57.5),(75,6,-165.3,100,0,-90,-63.75)");
}

// Class-of-station codes: a fixed set of a few hundred, whatever the size.
void AddServiceClasses(Writer& writer) {
    writer.AddServiceClass("FSS", ProbeRequest::kStationClass, "TC", "TC");
    char code[3] = {0, 0, 0};
    int n = 0;
    // 21 first letters and 13 second letters, A to Y in steps of two, make 273 codes. Every third
    // is BSS, which gives 91 of them.
    for (char a = 'F'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; b += 2) {
            code[0] = a;
            code[1] = b;
            writer.AddServiceClass(++n % 3 == 0 ? "BSS" : "FSS", code, nullptr, nullptr);
        }
    }
}

void AddFillerMasks(Writer& writer, std::mt19937& random, int count) {
    int totalWeight = 0;
    for (const Band& band : kBands) totalWeight += band.weight;
    std::uniform_int_distribution<int> pickWeight(0, totalWeight - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The distribution includes its upper bound, hence the count less one.
    std::uniform_int_distribution<int> pickWidth(0, sizeof kWidths / sizeof kWidths[0] - 1);
    std::uniform_int_distribution<int> pickSteps(8, 12);
    for (int i = 0; i < count; ++i) {
        // The draw walks the table, taking off each weight it passes. A draw of 20 loses 8, then
        // 12, and stops with 0 at the third band, 17300 to 21200.
        int w = pickWeight(random);
        const Band* band = kBands;
        while (w >= band->weight) w -= (band++)->weight;
        const double width = kWidths[pickWidth(random)];
        // A mask wider than its band starts at the band's lower edge and runs past the upper: 1000
        // MHz in 24750 to 25250 gives 24750 to 25750.
        const double span = band->high - band->low;
        // Band edges are whole MHz, as regulatory texts give them.
        const double freqMin = static_cast<double>(
            static_cast<long>(band->low + unit(random) * (span > width ? span - width : 0)));
        Writer::Mask m;
        // Rules from 100 and masks from 1000 keep the filler apart from the latitude mask's 40 and
        // 75 and from the low numbers of the probe masks.
        m.ruleId = 100 + i / 4;
        m.reference = "Rule " + std::to_string(100 + i / 4) + " Table " + std::to_string(i % 7);
        m.ruleType = kRuleTypes[i % 3];
        m.maskId = 1000 + i;
        // One mask in five has special-case steps, with argument 3 or 2: mask 4 gets 2, mask 9
        // gets 3.
        m.argmt = i % 5 == 4 ? (i % 3 == 0 ? 3 : 2) : 0;
        m.freqMin = freqMin;
        m.freqMax = freqMin + width;
        m.region = kRegions[i % 4];
        m.service = band->service;
        m.direction = band->direction;
        m.diam = i % 7 == 0 ? kNull : 30.0 * (1 + i % 10);
        m.bandWidth = i % 3 == 0 ? 4 : 40;
        m.pattern = kPatterns[i % 5];
        // The same inclusive overlap as the extraction's query, without the dates. Masks that pass
        // it are given expired dates below, so the probe's answer does not grow with the database.
        const bool hitsProbe = std::string(m.service) == "FSS" &&
                               std::string(m.direction) == "down" && m.freqMin <= kProbeHigh &&
                               m.freqMax >= kProbeLow;
        // One draw decides both dates, so they cannot contradict each other.
        const double validity = unit(random);
        if (hitsProbe) {
            // Earlier versions of the rules: expired before the probe day.
            m.validFrom = validity < 0.5 ? nullptr : "1998-04-01";
            m.validTo = validity < 0.5 ? "2005-12-30" : "2019-06-30";
        } else {
            // About 15 percent start in 2006, another 15 percent ended in 2005 and the rest are
            // open on both sides. The two ranges of the draw do not meet, so no mask ends before
            // it starts.
            m.validFrom = validity < 0.15 ? "2006-01-01" : nullptr;
            m.validTo = validity > 0.85 ? "2005-12-30" : nullptr;
        }
        writer.AddMask(m);
        writer.AddSteps(random, m.maskId, m.argmt, pickSteps(random));
    }
}

}  // namespace

void WriteLimitsDatabase(const std::string& schemaSqlPath, const std::string& path, int maskCount) {
    if (maskCount < ProbeRequest::kMaskCount) {
        throw std::runtime_error("a limits database needs at least the probe masks");
    }
    std::string tables, indexes;
    SplitSchema(ReadText(schemaSqlPath), &tables, &indexes);
    // Everything is written beside the target and renamed at the end, so a failed run leaves no
    // half-written database under path. An abandoned file of an earlier run is removed first.
    const std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    {
        Db db(temp);
        // Without a journal or syncing, writing is faster but an interrupted file cannot be
        // recovered, which is acceptable only because it is still the temporary one.
        db.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
        db.Exec(tables);
        db.Exec("BEGIN");
        {
            // The inner block ends the writer and its statements before the commit.
            Writer writer(db);
            // The seed depends only on the count, so with the same standard library the same count
            // gives the same rows. Reordering the calls that draw from it changes the data.
            std::mt19937 random(20240115u + static_cast<unsigned>(maskCount));
            AddProbeMasks(writer, random);
            AddLatitudeMask(writer);
            AddLatitudeBands(db);
            AddServiceClasses(writer);
            // The probe masks and mask 75 are part of the requested count. At the smallest count
            // allowed this is -1, and the filler loop adds nothing.
            AddFillerMasks(writer, random, maskCount - ProbeRequest::kMaskCount - 1);
        }
        db.Exec("COMMIT");
        db.Exec(indexes);
        // Run after the indexes exist, since the statistics describe them too.
        db.Exec("ANALYZE");
    }
    // The block above has closed the database by now, so the file is complete when it takes its
    // final name.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + temp + " to " + path);
    }
}

}  // namespace ovex_bench
