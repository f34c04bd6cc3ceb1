"""Python against C++ on the sample database: the same extraction through
ovexlimits and through the facade (bench_sample_extract). C++ and Python take
turns, PAIRS times, each timing the mean of CALLS calls (the median of its
rounds), so that a change in the machine's load between them touches both;
the figure is the median of the pairs' ratios. Then 4 threads against 1 in
Python, each thread with a database of its own.

    python_extract.py BENCH_SAMPLE_EXTRACT DATABASE
"""

import statistics
import subprocess
import sys
import threading
import time

import ovexlimits

PAIRS = 7
ROUNDS = 3
CALLS = 300
REQUEST = dict(direction="down", service="FSS", frequency=10950.0, bandwidth=36e6,
               date=20240115)


def python_ns_per_call(path):
    with ovexlimits.open(path) as db:
        for _ in range(CALLS):
            db.extract(**REQUEST)
        per_call = []
        for _ in range(ROUNDS):
            start = time.perf_counter_ns()
            for _ in range(CALLS):
                db.extract(**REQUEST)
            per_call.append((time.perf_counter_ns() - start) / CALLS)
    return statistics.median(per_call)


def throughput(path, threads):
    """Extractions per second of `threads` threads, each on its own database."""
    databases = [ovexlimits.open(path) for _ in range(threads)]
    barrier = threading.Barrier(threads + 1)

    def work(db):
        barrier.wait()
        for _ in range(CALLS):
            db.extract(**REQUEST)
    workers = [threading.Thread(target=work, args=(db,)) for db in databases]
    for worker in workers:
        worker.start()
    barrier.wait()
    start = time.perf_counter()
    for worker in workers:
        worker.join()
    elapsed = time.perf_counter() - start
    for db in databases:
        db.close()
    return threads * CALLS / elapsed


def main():
    cpp_program, path = sys.argv[1], sys.argv[2]
    pairs = []
    for _ in range(PAIRS):
        cpp = float(subprocess.run([cpp_program, path, str(ROUNDS), str(CALLS)], check=True,
                                   capture_output=True, text=True).stdout)
        pairs.append((python_ns_per_call(path), cpp))
    python = statistics.median(p for p, _ in pairs)
    cpp = statistics.median(c for _, c in pairs)
    ratio = statistics.median(p / c for p, c in pairs)
    one = statistics.median(throughput(path, 1) for _ in range(3))
    four = statistics.median(throughput(path, 4) for _ in range(3))
    print(f"Python extraction on the sample database: {python / 1000:.1f} us, "
          f"C++ {cpp / 1000:.1f} us, ratio {ratio:.2f} (target <= 1.5)")
    print(f"Python throughput, 4 threads / 1 thread: {four / one:.2f} "
          f"({four:.0f} / {one:.0f} extractions per second)")


if __name__ == "__main__":
    main()
