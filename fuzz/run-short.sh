#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a few seconds from its
# seed corpus. Exits non-zero when a target finds a crash, a leak or a timeout.
#   fuzz/run-short.sh [build-dir] [seconds-per-target]
# build-dir defaults to $BUILD_DIR or build-fuzz, seconds to 10. A lone number
# is taken as the seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build-fuzz}"
seconds=10
if [ $# -ge 1 ] && ! [[ "$1" =~ ^[0-9]+$ ]]; then
    build_dir="$1"
    shift
fi
if [ $# -ge 1 ]; then
    seconds="$1"
fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [build-dir] [seconds-per-target], seconds a positive whole number" >&2
    exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DOVEX_BUILD_FUZZ=ON \
    -DOVEX_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(jet_sql jet_lifting variant connection_text onedate sqlite_open jet_open mdf_reader)
cmake --build "$build_dir" --target "${targets[@]/#/fuzz_}"

status=0
for name in "${targets[@]}"; do
    work="$build_dir/fuzz-short/$name"
    mkdir -p "$work"
    dict=()
    [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
    # fuzz/<name>.flags: further libFuzzer flags of one target, overriding the defaults.
    flags=()
    [ -f "fuzz/$name.flags" ] && read -ra flags <"fuzz/$name.flags"
    echo "== fuzz_$name for ${seconds}s"
    if ! "$build_dir/fuzz/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "${flags[@]}" -artifact_prefix="$work/" "$work" "fuzz/corpus/$name" >"$work.log" 2>&1; then
        echo "fuzz_$name FAILED; see $work.log and the artifact in $work/"
        tail -n 30 "$work.log"
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$work.log" || true
    fi
done
exit "$status"
