#!/usr/bin/env bash
# The shared library's dynamic symbol table holds exactly the expected exports:
# the members of the two exported classes, their virtual tables and type
# information, and nothing of the layers linked into it.
#   exports_test.sh LIBRARY EXPECTED_LIST
set -euo pipefail
lib=$1
expected=$2

actual=$(nm -DC --defined-only "$lib" | cut -d' ' -f3- | sort -u)
if ! diff <(sort -u "$expected") <(printf '%s\n' "$actual"); then
    echo "FAIL: exported symbols of $lib differ from $expected (< missing, > unexpected)"
    exit 1
fi
echo "exports match: $(printf '%s\n' "$actual" | wc -l) symbols"
