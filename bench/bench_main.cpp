// The library's benchmarks: each request through the facade beside its floor
// in the same run, then the ratios against their targets.
//
//   ovex_bench DATA_DIR [benchmark options]
//
// DATA_DIR holds limits-100.sqlite, limits-10000.sqlite and
// limits-100000.sqlite (made by make_bench_limits_db).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ado/jetsql/jet_sql.h"
#include "extraction_processes.h"
#include "floor_requests.h"
#include "jet_floor.h"
#include "limits_db_generator.h"
#include "ovex_limitsaccess.h"
#include "ovex_limitsreadonlyrequests.h"
#include "ratio_report.h"
#include "s_databaseconnection.h"

namespace ovex_bench {
namespace {

const int kSizes[] = {100, 10000, 100000};
// How many of the sweep's frequencies the results check compares.
constexpr int kSweepChecked = 50;
const char* const kJetTable = "Orders";

std::string g_dataDir;

std::string LimitsPath(int size) {
    return g_dataDir + "/limits-" + std::to_string(size) + ".sqlite";
}

stOvexStnCls ProbeStationClass() {
    stOvexStnCls stationClass = {};
    std::memcpy(stationClass.stnCls, ProbeRequest::kStationClass, 2);
    return stationClass;
}

stOvexServCode Service(const char* text) {
    stOvexServCode code = {};
    std::strncpy(code.servCode, text, sizeof code.servCode - 1);
    return code;
}

// One open facade per database, kept for the whole run: hosts open once and
// then loop over requests.
Ovex_LimitsReadOnlyRequests& FacadeFor(const std::string& path) {
    static std::map<std::string, std::unique_ptr<Ovex_LimitsReadOnlyRequests>> facades;
    auto& facade = facades[path];
    if (!facade) {
        facade = std::make_unique<Ovex_LimitsReadOnlyRequests>();
        if (facade->openConnectionToOvexLimitsDb(path.c_str()) != OVEX_OK) {
            throw std::runtime_error("the facade cannot open " + path);
        }
    }
    return *facade;
}

FloorRequests& FloorFor(const std::string& path) {
    static std::map<std::string, std::unique_ptr<FloorRequests>> floors;
    auto& floor = floors[path];
    if (!floor) floor = std::make_unique<FloorRequests>(path);
    return *floor;
}

bool ExtractOnce(Ovex_LimitsReadOnlyRequests& facade) {
    const stOvexServCode service = Service("FSS");
    const double frequency = ProbeRequest::kFrequency;
    const double bandwidth = ProbeRequest::kBandwidth;
    const std::uint32_t day = ProbeRequest::kDay;
    stOvexExams* exams = nullptr;
    int count = 0;
    if (facade.Extract_Limits(OVEX_LINK_DOWN, service, frequency, bandwidth, day, &exams, &count) !=
        OVEX_OK) {
        return false;
    }
    benchmark::DoNotOptimize(exams);
    facade.EmptyStOvexExams(exams, count);
    return true;
}

void ExtractThroughFacade(benchmark::State& state, Ovex_LimitsReadOnlyRequests& facade) {
    for (auto _ : state) {
        if (!ExtractOnce(facade)) {
            state.SkipWithError("extraction failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_ExtractFacade(benchmark::State& state, const std::string& path) {
    ExtractThroughFacade(state, FacadeFor(path));
}

void BM_ExtractFloor(benchmark::State& state, const std::string& path) {
    FloorRequests& floor = FloorFor(path);
    for (auto _ : state) {
        stOvexExams* exams = nullptr;
        int count = 0;
        if (floor.ExtractLimits("down", "FSS", ProbeRequest::kFrequency, ProbeRequest::kBandwidth,
                                ProbeRequest::kDay, &exams, &count) != OVEX_OK) {
            state.SkipWithError("extraction failed");
            break;
        }
        benchmark::DoNotOptimize(exams);
        FloorRequests::Release(exams, count);
    }
}

// The varied request: each extraction asks for the next frequency of the
// sweep, so its SQL texts differ from the last one's in their values. A
// frequency without masks is a warning with no array, as a host meets it.
void BM_SweepFacade(benchmark::State& state, const std::string& path) {
    Ovex_LimitsReadOnlyRequests& facade = FacadeFor(path);
    const stOvexServCode service = Service("FSS");
    int i = 0;
    for (auto _ : state) {
        stOvexExams* exams = nullptr;
        int count = 0;
        if (facade.Extract_Limits(OVEX_LINK_DOWN, service, ProbeRequest::SweepFrequency(i++),
                                  ProbeRequest::kBandwidth, ProbeRequest::kDay, &exams,
                                  &count) == OVEX_ERROR) {
            state.SkipWithError("extraction failed");
            break;
        }
        benchmark::DoNotOptimize(exams);
        facade.EmptyStOvexExams(exams, count);
    }
}

void BM_SweepFloor(benchmark::State& state, const std::string& path) {
    FloorRequests& floor = FloorFor(path);
    int i = 0;
    for (auto _ : state) {
        stOvexExams* exams = nullptr;
        int count = 0;
        if (floor.ExtractLimits("down", "FSS", ProbeRequest::SweepFrequency(i++),
                                ProbeRequest::kBandwidth, ProbeRequest::kDay, &exams,
                                &count) == OVEX_ERROR) {
            state.SkipWithError("extraction failed");
            break;
        }
        benchmark::DoNotOptimize(exams);
        FloorRequests::Release(exams, count);
    }
}

// Each thread opens its own facade on the same file and runs one extraction
// before the timed ones, so that its statements are prepared and its pages
// read, as every other benchmark's connection has them: the figure is the
// steady state, as in the process benchmark below.
void BM_ExtractThreads(benchmark::State& state) {
    Ovex_LimitsReadOnlyRequests facade;
    if (facade.openConnectionToOvexLimitsDb(LimitsPath(10000).c_str()) != OVEX_OK ||
        !ExtractOnce(facade)) {
        state.SkipWithError("open failed");
        return;
    }
    ExtractThroughFacade(state, facade);
}

// The same with processes in place of threads, each with its facade, run in
// batches long enough that the pause between two (the replies collected) is
// lost in them: what the machine alone gives up when several processors are
// busy. extraction_cpu_s is the processor time of one extraction, the
// children's, to set beside the threads' processor time column.
void BM_ExtractProcesses(benchmark::State& state) {
    constexpr int kBatch = 100;
    const int count = static_cast<int>(state.range(0));
    ExtractionProcesses workers(count, LimitsPath(10000));
    if (!workers.Ready()) {
        state.SkipWithError("a worker process could not open the database");
        return;
    }
    double processorSeconds = 0;
    for (auto _ : state) {
        const ExtractionProcesses::Batch batch = workers.RunBatch(kBatch);
        if (batch.seconds < 0) {
            state.SkipWithError("an extraction failed in a worker process");
            break;
        }
        state.SetIterationTime(batch.seconds);
        processorSeconds += batch.processorSeconds;
    }
    const std::int64_t extractions = static_cast<std::int64_t>(state.iterations()) * count * kBatch;
    state.SetItemsProcessed(extractions);
    if (extractions > 0) {
        state.counters["extraction_cpu_s"] = processorSeconds / static_cast<double>(extractions);
    }
}

void BM_LatitudeFacade(benchmark::State& state) {
    Ovex_LimitsReadOnlyRequests& facade = FacadeFor(LimitsPath(static_cast<int>(state.range(0))));
    const double latitude = ProbeRequest::kLatitude;
    for (auto _ : state) {
        double limit = 0;
        facade.CalulationOvexLimitByLatitude(latitude, limit);
        benchmark::DoNotOptimize(limit);
    }
}

void BM_LatitudeFloor(benchmark::State& state) {
    FloorRequests& floor = FloorFor(LimitsPath(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(floor.LimitByLatitude(ProbeRequest::kLatitude));
}

void BM_ServiceFacade(benchmark::State& state) {
    Ovex_LimitsReadOnlyRequests& facade = FacadeFor(LimitsPath(static_cast<int>(state.range(0))));
    const stOvexStnCls stationClass = ProbeStationClass();
    for (auto _ : state) {
        stOvexServCode code = {};
        facade.GetServiceCodeFromClassOfStation(stationClass, code);
        benchmark::DoNotOptimize(code);
    }
}

void BM_ServiceFloor(benchmark::State& state) {
    FloorRequests& floor = FloorFor(LimitsPath(static_cast<int>(state.range(0))));
    std::string service;
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor.ServiceOfClass(ProbeRequest::kStationClass, &service));
    }
}

void BM_OpenSampleFacade(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        Ovex_LimitsReadOnlyRequests facade;
        if (facade.openConnectionToOvexLimitsDb(path.c_str()) != OVEX_OK) {
            state.SkipWithError("open failed");
            break;
        }
        facade.closeConnectionToOvexLimitsDb();
    }
}

void BM_OpenSampleFloor(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* probe = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
        sqlite3_step(probe);
        sqlite3_finalize(probe);
        sqlite3_close(db);
    }
}

// Opens a Jet file through the base layer, runs one query on one table and
// reads every row, as a host's first request on a new file does.
std::int64_t OpenAndQueryJet(const std::string& path) {
    S_DatabaseConnection db(path.c_str(), true);
    ado::_RecordsetPtr rows = db.ExecuteSql(std::string("SELECT * FROM ") + kJetTable);
    std::int64_t n = 0;
    while (!rows->GetEOF()) {
        ++n;
        rows->MoveNext();
    }
    rows->Close();
    return n;
}

// Gives the file a new modification time, so that nothing kept from an
// earlier open of it can be taken for the same file.
void TouchFile(const std::string& path, long stamp) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = 1700000000 + stamp;
    times[0].tv_usec = times[1].tv_usec = 0;
    utimes(path.c_str(), times);
}

// Processor time of this process's children that have ended: the readers.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time column is this process's alone; the reader's (started,
// used and ended within each iteration) is counted as reader_cpu_s.
void BM_JetFirstOpen(benchmark::State& state, const std::string& path) {
    long stamp = 0;
    const double readersBefore = ChildrenCpuSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        TouchFile(path, ++stamp);
        state.ResumeTiming();
        try {
            benchmark::DoNotOptimize(OpenAndQueryJet(path));
        } catch (const S_SpaceException& e) {
            state.SkipWithError(e.GetMessageText().c_str());
            break;
        }
    }
    state.counters["reader_cpu_s"] = benchmark::Counter(ChildrenCpuSeconds() - readersBefore,
                                                        benchmark::Counter::kAvgIterations);
}

void BM_JetReopen(benchmark::State& state, const std::string& path) {
    TouchFile(path, 0);
    try {
        OpenAndQueryJet(path);
        for (auto _ : state) benchmark::DoNotOptimize(OpenAndQueryJet(path));
    } catch (const S_SpaceException& e) {
        state.SkipWithError(e.GetMessageText().c_str());
    }
}

// The open alone of the unchanged file: what the process-wide cache saves.
void BM_JetReopenOpenOnly(benchmark::State& state, const std::string& path) {
    TouchFile(path, 0);
    try {
        OpenAndQueryJet(path);
        for (auto _ : state) S_DatabaseConnection db(path.c_str(), true);
    } catch (const S_SpaceException& e) {
        state.SkipWithError(e.GetMessageText().c_str());
    }
}

void BM_JetLibmdb(benchmark::State& state, const std::string& path) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadJetTableWithLibmdb(path, kJetTable));
}

// Checks that the facade and the floor return the same records from every
// database before anything is timed: a floor that did less would flatter the
// library.
// Facade and floor give the same answers on every database benchmarked; the
// synthetic ones return the probe's masks.
bool CheckSameResults(const std::string& sampleDb) {
    bool ok = true;
    std::vector<std::string> paths = {sampleDb};
    for (int size : kSizes) paths.push_back(LimitsPath(size));
    for (const std::string& path : paths) {
        const bool synthetic = path != sampleDb;
        Ovex_LimitsReadOnlyRequests& facade = FacadeFor(path);
        FloorRequests& floor = FloorFor(path);
        stOvexExams* a = nullptr;
        stOvexExams* b = nullptr;
        int countA = 0, countB = 0;
        const double frequency = ProbeRequest::kFrequency, bandwidth = ProbeRequest::kBandwidth;
        const std::uint32_t day = ProbeRequest::kDay;
        const stOvexStatus sa = facade.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), frequency,
                                                      bandwidth, day, &a, &countA);
        const stOvexStatus sb =
            floor.ExtractLimits("down", "FSS", frequency, bandwidth, day, &b, &countB);
        std::string difference = CompareExtractions(a, countA, b, countB);
        if (sa != OVEX_OK || sb != OVEX_OK) difference = "status " + std::to_string(sa);
        if (difference.empty() && synthetic && countA != ProbeRequest::kMaskCount) {
            difference = "expected " + std::to_string(ProbeRequest::kMaskCount) + " masks, got " +
                         std::to_string(countA);
        }
        facade.EmptyStOvexExams(a, countA);
        FloorRequests::Release(b, countB);

        double limit = 0;
        facade.CalulationOvexLimitByLatitude(ProbeRequest::kLatitude, limit);
        if (difference.empty() && limit != floor.LimitByLatitude(ProbeRequest::kLatitude)) {
            difference = "latitude limit";
        }
        const stOvexStnCls stationClass = ProbeStationClass();
        stOvexServCode code = {};
        facade.GetServiceCodeFromClassOfStation(stationClass, code);
        std::string floorCode;
        floor.ServiceOfClass(ProbeRequest::kStationClass, &floorCode);
        if (difference.empty() && floorCode != code.servCode) difference = "service code";

        // The sweep's first frequencies, masks or none, on every database.
        for (int i = 0; i < kSweepChecked && difference.empty(); ++i) {
            const double swept = ProbeRequest::SweepFrequency(i);
            const stOvexStatus fa = facade.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), swept,
                                                          bandwidth, day, &a, &countA);
            const stOvexStatus fb =
                floor.ExtractLimits("down", "FSS", swept, bandwidth, day, &b, &countB);
            difference = CompareExtractions(a, countA, b, countB);
            if (fa != fb) difference = "status " + std::to_string(fa);
            if (!difference.empty()) difference += " at " + std::to_string(swept) + " MHz";
            facade.EmptyStOvexExams(a, countA);
            FloorRequests::Release(b, countB);
        }

        if (!difference.empty()) {
            std::cerr << "facade and floor differ on " << path << ": " << difference << "\n";
            ok = false;
        }
    }
    return ok;
}

// The query plans SQLite picks for the texts the engine runs on the largest
// database, taken from the connection's statement trace.
void PrintQueryPlans() {
    const std::string path = LimitsPath(100000);
    std::vector<std::string> texts;
    {
        S_DatabaseConnection db(path.c_str(), true);
        db.GetConnection()->SetStatementTrace([&](const std::string& sql) {
            if (texts.size() < 2) texts.push_back(sql);
        });
        Ovex_LimitsAccess engine(db);
        stOvexExams* exams = nullptr;
        int count = 0;
        const double frequency = ProbeRequest::kFrequency, bandwidth = ProbeRequest::kBandwidth;
        const std::uint32_t day = ProbeRequest::kDay;
        engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), frequency, bandwidth, day, &exams,
                              &count);
        Ovex_LimitsReadOnlyRequests().EmptyStOvexExams(exams, count);
    }
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    ado::jetsql::RegisterJetFunctions(raw);
    const char* const labels[] = {"mask query", "step query"};
    std::printf("\nQuery plans on %s:\n", path.c_str());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string sql = "EXPLAIN QUERY PLAN " + ado::jetsql::TranslateToSqlite(texts[i]);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) continue;
        std::printf("  %s:\n", labels[i]);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::printf("    %s\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(raw);

    // How many index entries the mask query's ranges cover on each size: led by
    // VALID_TO after service and direction, the index is walked over the masks
    // still valid on the day, and over those without an end that start below
    // the requested range.
    std::printf(
        "  index entries visited by the mask query (service, direction, then VALID_TO >= day,\n"
        "  or VALID_TO IS NULL and FREQ_MIN <= upper bound):\n");
    for (int size : kSizes) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(LimitsPath(size).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM RF_OVEX_MASK WHERE LINK_DIRECTION = 'down' AND "
                           "RR_SERVICE = 'FSS' AND (VALID_TO >= ?2 OR (VALID_TO IS NULL AND "
                           "FREQ_MIN <= ?1))",
                           -1, &stmt, nullptr);
        sqlite3_bind_double(stmt, 1, ProbeRequest::kFrequency + ProbeRequest::kBandwidth / 2000000);
        sqlite3_bind_text(stmt, 2, "2024-01-15", -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            std::printf("    %6d masks: %d\n", size, sqlite3_column_int(stmt, 0));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

bool JetProviderAvailable(const std::string& path) {
    try {
        OpenAndQueryJet(path);
        return true;
    } catch (const S_SpaceException& e) {
        std::printf("Jet benchmarks skipped: %s\n", e.GetMessageText().c_str());
        return false;
    }
}

// Runs the memory helper on the tables in a child process of its own, so that
// its peak is not mixed with this process's. parts receives the helper's own
// growth, its largest child's peak and the pages of files in its own growth.
std::int64_t JetPeakBytes(const std::string& helper, const std::string& path,
                          const std::vector<std::string>& tables, std::int64_t parts[3]) {
    std::string command = "'" + helper + "' '" + path + "'";
    for (const std::string& table : tables) command += " '" + table + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) return -1;
    long long total = -1, own = -1, child = -1, files = -1;
    if (std::fscanf(pipe.get(), "%lld %lld %lld %lld", &total, &own, &child, &files) != 4)
        return -1;
    parts[0] = own;
    parts[1] = child;
    parts[2] = files;
    return total;
}

// One line of the memory figures: the opening process's growth against the
// bytes of the tables read, with the part of it that is the code of libraries
// run for the first time (which does not grow with the tables) taken apart,
// and the reader's own peak beside it.
void PrintJetMemory(const char* what, std::int64_t total, const std::int64_t parts[3],
                    std::int64_t tableBytes) {
    if (total < 0 || tableBytes <= 0) return;
    const double table = static_cast<double>(tableBytes);
    std::printf(
        "  %s: tables %lld bytes; opening process %lld bytes (%.1fx), of which code pages "
        "%lld, the rest %lld (%.1fx); reader's own peak %lld bytes\n",
        what, static_cast<long long>(tableBytes), static_cast<long long>(parts[0]),
        static_cast<double>(parts[0]) / table, static_cast<long long>(parts[2]),
        static_cast<long long>(parts[0] - parts[2]),
        static_cast<double>(parts[0] - parts[2]) / table, static_cast<long long>(parts[1]));
}

// A copy of the Northwind data file of the shared fixtures in the data
// folder ($OVEX_MDF_FIXTURES/nw-itsligo.mdf), or empty when there is none.
std::string CopyDataFile() {
    const char* dir = std::getenv("OVEX_MDF_FIXTURES");
    if (!dir || !*dir) return {};
    std::ifstream in(std::string(dir) + "/nw-itsligo.mdf", std::ios::binary);
    if (!in) return {};
    const std::string copy = g_dataDir + "/bench-nw.mdf";
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return copy;
}

}  // namespace
}  // namespace ovex_bench

int main(int argc, char** argv) {
    using namespace ovex_bench;
    benchmark::Initialize(&argc, argv);
    if (argc < 4) {
        std::cerr << "usage: ovex_bench DATA_DIR SAMPLE_DB JET_FILE [MEMORY_HELPER]\n";
        return 2;
    }
    g_dataDir = argv[1];
    const std::string sampleDb = argv[2];
    const std::string jetSource = argv[3];
    const std::string memoryHelper = argc > 4 ? argv[4] : "";

    // The Jet benchmarks change the file's modification time: work on a copy.
    const std::string jetFile = g_dataDir + "/bench-nwind.mdb";
    {
        std::ifstream in(jetSource, std::ios::binary);
        std::ofstream out(jetFile, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }

    try {
        if (!CheckSameResults(sampleDb)) return 1;
        PrintQueryPlans();
    } catch (const std::exception& e) {
        std::cerr << "ovex_bench: " << e.what() << "\n";
        return 1;
    }
    std::printf("\n");

    for (int size : kSizes) {
        const std::string sizeName = std::to_string(size);
        benchmark::RegisterBenchmark(("Extract/facade/" + sizeName).c_str(), BM_ExtractFacade,
                                     LimitsPath(size));
        benchmark::RegisterBenchmark(("Extract/floor/" + sizeName).c_str(), BM_ExtractFloor,
                                     LimitsPath(size));
    }
    for (int size : {100, 10000}) {
        const std::string sizeName = std::to_string(size);
        benchmark::RegisterBenchmark(("Sweep/facade/" + sizeName).c_str(), BM_SweepFacade,
                                     LimitsPath(size));
        benchmark::RegisterBenchmark(("Sweep/floor/" + sizeName).c_str(), BM_SweepFloor,
                                     LimitsPath(size));
    }
    benchmark::RegisterBenchmark("Sweep/facade/sample", BM_SweepFacade, sampleDb);
    benchmark::RegisterBenchmark("Sweep/floor/sample", BM_SweepFloor, sampleDb);
    for (int size : {100, 100000}) {
        benchmark::RegisterBenchmark("Latitude/facade", BM_LatitudeFacade)->Arg(size);
        benchmark::RegisterBenchmark("Latitude/floor", BM_LatitudeFloor)->Arg(size);
        benchmark::RegisterBenchmark("Service/facade", BM_ServiceFacade)->Arg(size);
        benchmark::RegisterBenchmark("Service/floor", BM_ServiceFloor)->Arg(size);
    }
    benchmark::RegisterBenchmark("Extract/threads", BM_ExtractThreads)
        ->Threads(1)
        ->Threads(4)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Extract/processes", BM_ExtractProcesses)
        ->Arg(1)
        ->Arg(4)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Extract/facade/sample", BM_ExtractFacade, sampleDb);
    benchmark::RegisterBenchmark("Extract/floor/sample", BM_ExtractFloor, sampleDb);
    benchmark::RegisterBenchmark("OpenSample/facade", BM_OpenSampleFacade, sampleDb);
    benchmark::RegisterBenchmark("OpenSample/floor", BM_OpenSampleFloor, sampleDb);
    const bool withJet = JetProviderAvailable(jetFile);
    if (withJet) {
        benchmark::RegisterBenchmark("Jet/first_open", BM_JetFirstOpen, jetFile);
        benchmark::RegisterBenchmark("Jet/reopen", BM_JetReopen, jetFile);
        benchmark::RegisterBenchmark("Jet/reopen_open_only", BM_JetReopenOpenOnly, jetFile);
    }
    // The same rows from a SQL Server data file (Northwind's Orders, 830 rows,
    // as in nwind.mdb), when the shared fixtures are at hand.
    const std::string dataFile = CopyDataFile();
    if (!dataFile.empty()) {
        benchmark::RegisterBenchmark("DataFile/first_open", BM_JetFirstOpen, dataFile);
        benchmark::RegisterBenchmark("DataFile/reopen", BM_JetReopen, dataFile);
    }
    benchmark::RegisterBenchmark("Jet/libmdb", BM_JetLibmdb, jetFile);

    RatioReport report;
    benchmark::RunSpecifiedBenchmarks(&report);

    std::int64_t peak = -1, tableBytes = -1;
    std::int64_t parts[3] = {-1, -1, -1};
    // Every user table of the file as well: the most a host can read of the
    // largest Jet fixture.
    std::int64_t everyPeak = -1, everyBytes = -1;
    std::int64_t everyParts[3] = {-1, -1, -1};
    if (withJet && !memoryHelper.empty()) {
        peak = JetPeakBytes(memoryHelper, jetFile, {kJetTable}, parts);
        tableBytes = JetTableBytes(jetFile, kJetTable);
        const std::vector<std::string> tables = JetUserTables(jetFile);
        everyPeak = JetPeakBytes(memoryHelper, jetFile, tables, everyParts);
        everyBytes = JetTablesBytes(jetFile, tables, true);
    }
    RatioReport::JetMemory oneTable, everyTable;
    if (peak >= 0) oneTable = {parts[0], tableBytes};
    if (everyPeak >= 0) everyTable = {everyParts[0], everyBytes};
    report.PrintRatios(withJet, oneTable, everyTable);
    PrintJetMemory(kJetTable, peak, parts, tableBytes);
    PrintJetMemory("every user table, long values included", everyPeak, everyParts, everyBytes);
    benchmark::Shutdown();
    return 0;
}
