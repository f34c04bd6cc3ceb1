#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, if any is missing.
# As root it runs apt-get itself; otherwise it prints the line to run.
#   install-deps.sh [LOG_FILE]
# The package manager's output goes to LOG_FILE (build/install-deps.log by
# default), not to the terminal: one line says what is being installed, and a
# failure shows the end of the log and where the rest is.
set -euo pipefail

packages=(
    cmake g++ make ninja-build pkg-config
    libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
    mdbtools mdbtools-dev zlib1g-dev
    libcli11-dev nlohmann-json3-dev
    libxml2-utils jq clang clang-format-14 libclang-rt-14-dev valgrind
    python3 python3-dev pybind11-dev python3-pytest python3-pandas
    dpkg-dev file fakeroot lintian
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}"
    echo "Run: sudo apt-get install -y ${missing[*]}"
    exit 1
fi

log=${1:-"$(dirname "$0")/../build/install-deps.log"}
mkdir -p "$(dirname "$log")"
echo "Installing Debian packages: ${missing[*]} (log: $log)"
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; } \
    >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "Installing the packages failed; the whole log is in $log" >&2
    exit 1
fi
