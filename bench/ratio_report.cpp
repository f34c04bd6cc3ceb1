/*
 * Turns benchmark timings into the ratios the targets are stated in. ReportRuns stores one measure
 * per benchmark name in measures_ as results arrive. PrintRatios then looks the names up through
 * Find, divides pairs of them and hands each quotient to PrintLine, so it has to run after the
 * benchmarks. A ratio that cannot be formed travels as -1, which PrintLine shows as not measured.
 */
#include "ratio_report.h"

#include <cstdio>

namespace ovex_bench {
namespace {

// Which side of the target passes. None prints the value as information, and its target argument
// is ignored.
enum class Goal { AtMost, AtLeast, None };

// A negative value is the marker for a missing measurement; zero is a real result. The verdict
// compares the unrounded value, so 1.2004 against at most 1.2 prints as 1.200 and still says
// MISSED.
void PrintLine(const char* what, double value, Goal goal, double target) {
    if (value < 0) {
        std::printf("  %-52s %10s   %s\n", what, "-", "not measured");
        return;
    }
    const char* verdict = "info";
    char targetText[32] = "";
    if (goal == Goal::AtMost) {
        verdict = value <= target ? "met" : "MISSED";
        std::snprintf(targetText, sizeof targetText, "<= %.2f", target);
    } else if (goal == Goal::AtLeast) {
        verdict = value >= target ? "met" : "MISSED";
        std::snprintf(targetText, sizeof targetText, ">= %.2f", target);
    }
    std::printf("  %-52s %10.3f   %-9s %s\n", what, value, targetText, verdict);
}

}  // namespace

// May be called repeatedly, since results add up in measures_. Single runs pass the filter as well
// as medians, and a later entry replaces an earlier one of the same name, so the median stands
// once it arrives after its repetitions.
void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // With repetitions only the median stands for the benchmark.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
        // A failed run stores nothing, so ratios that depend on its name alone come out as not
        // measured. The base reporter below still receives it and shows the error.
        if (run.error_occurred) continue;
        Measure m;
        // Adjusted times are per iteration in the run's own unit, and the multiplier is that
        // unit's count per second: 1500 us / 1e6 = 0.0015 s. Benchmarks reported in different
        // units can then be divided by each other.
        m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        m.cpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Counters are optional. One that is absent leaves its field at 0, which the divisions in
        // PrintRatios reject as a divisor.
        const auto reader = run.counters.find("reader_cpu_s");
        if (reader != run.counters.end()) m.readerCpuSeconds = reader->second.value;
        const auto child = run.counters.find("extraction_cpu_s");
        if (child != run.counters.end()) m.childCpuSeconds = child->second.value;
        const auto items = run.counters.find("items_per_second");
        if (items != run.counters.end()) m.itemsPerSecond = items->second.value;
        // run_name carries no aggregate suffix, so a median is found under the plain benchmark
        // name.
        measures_[run.run_name.str()] = m;
    }
    ConsoleReporter::ReportRuns(runs);
}

// Returns null for an unknown name. The pointer refers into the map and stays valid while other
// entries are added.
const RatioReport::Measure* RatioReport::Find(const std::string& name) const {
    const auto it = measures_.find(name);
    return it == measures_.end() ? nullptr : &it->second;
}

void RatioReport::PrintRatios(bool withJet, const JetMemory& oneTable,
                              const JetMemory& everyTable) const {
    // Real time of a over that of b: 3 ms against 2 ms gives 1.5. A missing name or a zero divisor
    // gives -1.
    auto ratio = [this](const std::string& a, const std::string& b) {
        const Measure* x = Find(a);
        const Measure* y = Find(b);
        return x && y && y->seconds > 0 ? x->seconds / y->seconds : -1.0;
    };
    std::printf("\nRatios (same run, same machine):\n");
    for (const char* size : {"sample", "100", "10000", "100000"}) {
        const std::string label = std::string("extraction facade/floor, ") + size +
                                  (std::string(size) == "sample" ? " database" : " masks");
        PrintLine(
            label.c_str(),
            ratio(std::string("Extract/facade/") + size, std::string("Extract/floor/") + size),
            Goal::AtMost, 1.2);
    }
    // Another frequency each time: new SQL texts for every extraction.
    for (const char* size : {"sample", "100", "10000"}) {
        const std::string label = std::string("varied extraction facade/floor, ") + size +
                                  (std::string(size) == "sample" ? " database" : " masks");
        PrintLine(label.c_str(),
                  ratio(std::string("Sweep/facade/") + size, std::string("Sweep/floor/") + size),
                  Goal::AtMost, 1.2);
    }
    // The mask query's fixed text bounds the index walk at one end only, so
    // the floor's own growth is what the facade's is held to.
    const double floorGrowth = ratio("Extract/floor/100000", "Extract/floor/100");
    // The target here is a measured value: if the floor grows 4.0 times, a facade growth of 3.9 is
    // met and 4.1 is missed.
    PrintLine("extraction growth 10^5/10^2 masks, facade",
              ratio("Extract/facade/100000", "Extract/facade/100"), Goal::AtMost, floorGrowth);
    PrintLine("extraction growth 10^5/10^2 masks, floor", floorGrowth, Goal::None, 0);
    for (const char* size : {"100", "100000"}) {
        std::string label = std::string("latitude facade/floor, ") + size + " masks";
        PrintLine(
            label.c_str(),
            ratio(std::string("Latitude/facade/") + size, std::string("Latitude/floor/") + size),
            Goal::None, 0);
        label = std::string("service lookup facade/floor, ") + size + " masks";
        PrintLine(
            label.c_str(),
            ratio(std::string("Service/facade/") + size, std::string("Service/floor/") + size),
            Goal::None, 0);
    }
    PrintLine("open sample database, facade/sqlite3_open",
              ratio("OpenSample/facade", "OpenSample/floor"), Goal::None, 0);

    const Measure* one = Find("Extract/threads/real_time/threads:1");
    const Measure* four = Find("Extract/threads/real_time/threads:4");
    // Throughput is compared, so higher is better: 3000 items/s against 1000 gives 3.0, which is
    // met. The lookup names must match the full run names, suffixes included.
    PrintLine(
        "throughput 4 threads/1 thread, one facade each",
        one && four && one->itemsPerSecond > 0 ? four->itemsPerSecond / one->itemsPerSecond : -1.0,
        Goal::AtLeast, 3.0);
    // The same work in processes, which share nothing but the machine: how far
    // the processors alone fall short of 4, and what one process's threads
    // lose beside that.
    const Measure* oneProcess = Find("Extract/processes/1/manual_time");
    const Measure* fourProcesses = Find("Extract/processes/4/manual_time");
    PrintLine("throughput 4 processes/1 process, one facade each",
              oneProcess && fourProcesses && oneProcess->itemsPerSecond > 0
                  ? fourProcesses->itemsPerSecond / oneProcess->itemsPerSecond
                  : -1.0,
              Goal::None, 0);
    // Below 1 means that threads deliver less than separate processes: 3.0 against 3.6 times the
    // same single rate gives 0.833.
    PrintLine("throughput 4 threads/4 processes",
              four && fourProcesses && fourProcesses->itemsPerSecond > 0
                  ? four->itemsPerSecond / fourProcesses->itemsPerSecond
                  : -1.0,
              Goal::None, 0);
    // Processor time per extraction moves less with the machine's load than
    // throughput does: what four busy workers cost each extraction.
    PrintLine("processor time per extraction, 4 threads/1 thread",
              one && four && one->cpuSeconds > 0 ? four->cpuSeconds / one->cpuSeconds : -1.0,
              Goal::None, 0);
    // Uses the workers' counter because cpuSeconds covers only this process, while the extractions
    // run in the child processes.
    PrintLine("processor time per extraction, 4 processes/1 process",
              oneProcess && fourProcesses && oneProcess->childCpuSeconds > 0
                  ? fourProcesses->childCpuSeconds / oneProcess->childCpuSeconds
                  : -1.0,
              Goal::None, 0);

    PrintLine("Jet open + first query / libmdb reading the table",
              withJet ? ratio("Jet/first_open", "Jet/libmdb") : -1.0, Goal::AtMost, 1.2);
    // Processor time moves less than wall time on a loaded machine; the
    // reader's counts as well as the host's, libmdb runs in this process.
    const Measure* firstOpen = Find("Jet/first_open");
    const Measure* libmdb = Find("Jet/libmdb");
    // For example, 0.03 s in the host plus 0.08 s in the reader over 0.10 s for libmdb gives 1.1,
    // which is met.
    PrintLine("Jet open + first query / libmdb, processor time (host + reader)",
              withJet && firstOpen && libmdb && libmdb->cpuSeconds > 0
                  ? (firstOpen->cpuSeconds + firstOpen->readerCpuSeconds) / libmdb->cpuSeconds
                  : -1.0,
              Goal::AtMost, 1.2);
    PrintLine("Jet reopen of the unchanged file, the open alone / first open + query",
              withJet ? ratio("Jet/reopen_open_only", "Jet/first_open") : -1.0, Goal::AtMost, 0.05);
    PrintLine("Jet reopen of the unchanged file + query / first open + query",
              withJet ? ratio("Jet/reopen", "Jet/first_open") : -1.0, Goal::None, 0);
    // Needs no withJet test of its own: without a stored Jet/first_open the ratio is already -1.
    PrintLine("data file open + first query / the same rows from a Jet file",
              ratio("DataFile/first_open", "Jet/first_open"), Goal::AtMost, 2.0);
    PrintLine("data file reopen of the unchanged file + query / first open + query",
              ratio("DataFile/reopen", "DataFile/first_open"), Goal::None, 0);
    // The opening process's own growth is held to the bytes of the tables it
    // read; the reader process's peak is a cost of its own, printed beside it.
    auto perTable = [withJet](const JetMemory& m) {
        // Zero growth counts as a measurement, but zero table bytes cannot be a divisor. The casts
        // keep the fraction: 5 MB over 2 MB is 2.5, where integer division would give 2.
        return withJet && m.hostBytes >= 0 && m.tableBytes > 0
                   ? static_cast<double>(m.hostBytes) / static_cast<double>(m.tableBytes)
                   : -1.0;
    };
    PrintLine("Jet host-side peak growth / bytes of every table read", perTable(everyTable),
              Goal::AtMost, 3.0);
    PrintLine("Jet host-side peak growth / bytes of one table read", perTable(oneTable), Goal::None,
              0);
}

}  // namespace ovex_bench
