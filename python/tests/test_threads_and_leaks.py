"""Threads, each with its own database or sharing one, get the answers of a
single thread; many open, extract and close cycles do not grow the process."""

import datetime
import os
import threading

import pytest

import ovexlimits

REQUEST = dict(direction="down", service="FSS", frequency=10950.0, bandwidth=36e6,
               date=datetime.date(2024, 1, 15))
THREADS = 4
ROUNDS = 50


def run_in_threads(work):
    failures = []

    def guarded(index):
        try:
            work(index)
        except Exception as error:  # noqa: BLE001 - reported below
            failures.append(error)
    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_threads_with_a_database_each_and_sharing_one(sample_path):
    with ovexlimits.open(sample_path) as db:
        expected = (db.extract(**REQUEST), db.latitude_limit(60.0), db.service_code("EC"))

        def own_database(_):
            with ovexlimits.open(sample_path) as own:
                for _ in range(ROUNDS):
                    assert (own.extract(**REQUEST), own.latitude_limit(60.0),
                            own.service_code("EC")) == expected

        def shared_database(_):
            for _ in range(ROUNDS):
                assert (db.extract(**REQUEST), db.latitude_limit(60.0),
                        db.service_code("EC")) == expected
        run_in_threads(own_database)
        run_in_threads(shared_database)


def test_failures_in_threads_each_carry_their_own_text(tmp_path):
    def open_missing(index):
        missing = tmp_path / f"missing-{index}.sqlite"
        for _ in range(ROUNDS):
            try:
                ovexlimits.open(missing)
            except ovexlimits.OpenError as error:
                assert f"'{missing}'" in str(error)
            else:
                raise AssertionError("a missing file opened")
    run_in_threads(open_missing)


def resident_kib():
    with open("/proc/self/statm") as statm:
        pages = int(statm.read().split()[1])
    import resource
    return pages * resource.getpagesize() // 1024


@pytest.mark.skipif(os.environ.get("OVEX_ADDRESS_SANITIZER") == "1",
                    reason="AddressSanitizer keeps freed memory resident in its quarantine")
def test_open_extract_close_cycles_do_not_grow_the_process(sample_path, tmp_path):
    missing = tmp_path / "missing.sqlite"

    def cycles(count):
        for _ in range(count):
            with ovexlimits.open(sample_path) as db:
                db.extract(**REQUEST)
                db.latitude_limit(60.0)
            try:
                ovexlimits.open(missing)
            except ovexlimits.OpenError:
                pass
    cycles(200)  # caches and allocator pools reach their working size
    before = resident_kib()
    cycles(2000)
    growth = resident_kib() - before
    # 2000 leaked extractions would be some 20 MiB; allocator noise stays far below.
    assert growth < 2048, f"resident size grew by {growth} KiB over 2000 cycles"
