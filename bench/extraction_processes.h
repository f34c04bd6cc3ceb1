// Child processes that each open a facade of their own on one database and run
// the benchmarks' extraction in batches on request: the threads benchmark with
// its threads replaced by processes, which share no memory, no allocator and
// none of SQLite's process-wide state, only the machine. Beside the threads'
// figures they tell what sharing one process costs from what the processors
// themselves give up when several are busy.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ovex_bench {

class ExtractionProcesses {
  public:
    // Starts count children on path. Each opens its facade, runs one
    // extraction to warm its connection, and then waits for batches.
    ExtractionProcesses(int count, const std::string& path);
    // Tells the children to end and waits for them.
    ~ExtractionProcesses();
    ExtractionProcesses(const ExtractionProcesses&) = delete;
    ExtractionProcesses& operator=(const ExtractionProcesses&) = delete;

    // False when a child could not be started or could not open the file.
    bool Ready() const { return ready_; }

    struct Batch {
        // The mean of the children's own elapsed seconds, as the threads
        // benchmark averages its threads' real time; below 0 when one failed.
        double seconds = 0;
        // The processor time of every child over its batch, added up.
        double processorSeconds = 0;
    };
    // Every child runs batch extractions at once.
    Batch RunBatch(int batch);

  private:
    struct Child {
        pid_t pid = -1;
        int channel = -1;  // the parent's end: batch sizes out, elapsed seconds back
    };

    std::vector<Child> children_;
    bool ready_ = false;
};

}  // namespace ovex_bench
