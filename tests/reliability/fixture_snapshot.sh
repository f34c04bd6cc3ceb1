#!/usr/bin/env bash
# Prints, for every database the tests read (the fixtures in tests/fixtures and
# the sample database in the build tree), its hash, size and modification time,
# and the listing of each folder that holds one. Two snapshots taken around the
# test suite must be identical: the library opens databases for reading only and
# must neither change them nor leave files (journals, locks, copies) beside them.
#
#   fixture_snapshot.sh BUILD_DIR > before.txt; ...; fixture_snapshot.sh BUILD_DIR > after.txt
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build}

folders=(tests/fixtures)
[ -d "$build_dir/share/OvexLimitsDbAccessLib" ] && folders+=("$build_dir/share/OvexLimitsDbAccessLib")

for folder in "${folders[@]}"; do
    echo "== $folder"
    find "$folder" -printf '%y %p\n' | LC_ALL=C sort
    find "$folder" -type f -printf '%p\n' | LC_ALL=C sort | while read -r file; do
        printf '%s %s\n' "$(sha256sum "$file" | cut -d' ' -f1)" \
            "$(stat -c '%s %Y.%y' "$file") $file"
    done
done
