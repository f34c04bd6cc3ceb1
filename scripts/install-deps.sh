#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, if any is missing.
# As root it runs apt-get itself; otherwise it prints the line to run.
set -euo pipefail

packages=(
    cmake g++ make ninja-build pkg-config
    libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
    mdbtools mdbtools-dev
    libcli11-dev nlohmann-json3-dev
    libxml2-utils jq clang libclang-rt-14-dev valgrind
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

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages: ${missing[*]}"
    echo "Run: sudo apt-get install -y ${missing[*]}"
    exit 1
fi
