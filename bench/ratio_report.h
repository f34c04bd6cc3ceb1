// A console reporter that also keeps each benchmark's time per iteration and
// throughput, and prints the ratios that the targets are stated in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

namespace ovex_bench {

class RatioReport : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // The peak growth of the process that opened a Jet file and read tables
    // from it, against the bytes of those tables' pages; below 0 when not measured.
    struct JetMemory {
        std::int64_t hostBytes = -1;
        std::int64_t tableBytes = -1;
    };

    // Prints every ratio with its target. The Jet ratios are shown as not
    // measured when withJet is false. oneTable is the benchmarks' table read
    // alone, everyTable every user table of the same file.
    void PrintRatios(bool withJet, const JetMemory& oneTable, const JetMemory& everyTable) const;

  private:
    struct Measure {
        double seconds = 0;           // real time per iteration
        double cpuSeconds = 0;        // this process's processor time per iteration
        double readerCpuSeconds = 0;  // the reader processes' (Jet/first_open)
        double childCpuSeconds = 0;   // the worker processes' per item (Extract/processes)
        double itemsPerSecond = 0;    // 0 when not counted
    };
    const Measure* Find(const std::string& name) const;

    std::map<std::string, Measure> measures_;
};

}  // namespace ovex_bench
