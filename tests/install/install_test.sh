#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a host would:
# the installed files are where they belong, the public headers compile alone
# as C++11, a host builds and runs with pkg-config and with the CMake package,
# and the installed tool finds its sample database and event-handler library.
#   install_test.sh BUILD_DIR HOST_SOURCE_DIR LIBDIR LIBEXECDIR JET_FIXTURE
set -uo pipefail
build=$1
host_src=$2
libdir_name=$3
libexecdir_name=$4
jet_fixture=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
libdir="$prefix/$libdir_name"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
}

for f in \
    "$libdir/libOvexLimitsDbAccessLib.so.4.1.0" \
    "$libdir/libOvexLimitsDbAccessLib.so.4" \
    "$libdir/libOvexLimitsDbAccessLib.so" \
    "$libdir/libMsgRelayLib.so" \
    "$libdir/pkgconfig/OvexLimitsDbAccessLib.pc" \
    "$libdir/cmake/OvexLimitsDbAccessLib/OvexLimitsDbAccessLibConfig.cmake" \
    "$libdir/cmake/OvexLimitsDbAccessLib/OvexLimitsDbAccessLibConfigVersion.cmake" \
    "$prefix/include/OvexLimitsDbAccessLib/msgrelay.h" \
    "$prefix/bin/ovex-limits" \
    "$prefix/$libexecdir_name/ovex-mdb-reader" \
    "$prefix/$libexecdir_name/ovex-mdf-reader" \
    "$prefix/share/OvexLimitsDbAccessLib/sample-limits.sqlite"; do
    [ -e "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
soname=$(readelf -d "$libdir/libOvexLimitsDbAccessLib.so.4.1.0" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libOvexLimitsDbAccessLib.so.4 ] || fail "SONAME is '$soname'"

# Each public header stands alone in plain C++11.
headers=(ovex_limitsreadonlyrequests.h ovex_limitstypes.h ovex_limitsaccess.h ovex_limitsexport.h)
for h in "${headers[@]}"; do
    [ -e "$prefix/include/OvexLimitsDbAccessLib/$h" ] || { fail "header $h not installed"; continue; }
    echo "#include <$h>" | c++ -std=c++11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only \
        -I"$prefix/include/OvexLimitsDbAccessLib" -x c++ - || fail "$h does not compile alone as C++11"
done

sample="$prefix/share/OvexLimitsDbAccessLib/sample-limits.sqlite"
expected_masks="masks: 1 2 3 4 71 72 75 82 150 151"

# pkg-config
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs OvexLimitsDbAccessLib) || fail "pkg-config knows no OvexLimitsDbAccessLib"
[ "$(pkg-config --modversion OvexLimitsDbAccessLib)" = 4.1.0 ] || fail "pkg-config version"
# shellcheck disable=SC2086
c++ -std=c++11 "$host_src/host.cpp" $flags -Wl,-rpath,"$libdir" -o "$work/host_pc" || fail "pkg-config host does not build"
[ "$("$work/host_pc" "$sample")" = "$expected_masks" ] || fail "pkg-config host: $("$work/host_pc" "$sample" 2>&1)"

# CMake package
if cmake -S "$host_src" -B "$work/host_cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
    cmake --build "$work/host_cmake" >>"$work/cmake.log" 2>&1; then
    [ "$("$work/host_cmake/host" "$sample")" = "$expected_masks" ] || fail "CMake host: $("$work/host_cmake/host" "$sample" 2>&1)"
    # The event-handler library is found beside the installed library.
    "$work/host_cmake/host" "$work/missing.sqlite" 2>"$work/host.err"
    [ $? -eq 3 ] || fail "CMake host opened a missing file"
    grep -q "Could not find file" "$work/host.err" || fail "host: no event on stderr: $(cat "$work/host.err")"
else
    cat "$work/cmake.log"
    fail "CMake host does not configure or build"
fi
cmake -S "$host_src" -B "$work/host_v5" -DCMAKE_PREFIX_PATH="$prefix" -DOVEX_VERSION_WANTED=5 \
    >/dev/null 2>&1 && fail "find_package accepted version 5 of a 4.1 package"

# The installed tool: sample database and event-handler library found from its own place.
"$prefix/bin/ovex-limits" extract --direction down --service FSS --frequency 10950 \
    --bandwidth 36000000 --date 2024-01-15 --format json >"$work/tool.json" || fail "installed tool: extract"
[ "$(jq -c '[.masks[].maskId]' "$work/tool.json")" = "[1,2,3,4,71,72,75,82,150,151]" ] || fail "installed tool: masks"
"$prefix/bin/ovex-limits" latitude 10 --db "$work/missing.sqlite" 2>"$work/tool.err"
grep -q "Could not find file" "$work/tool.err" || fail "installed tool: no event on stderr: $(cat "$work/tool.err")"
# A Jet file through the installed reader program, converted and used.
OVEX_MDB_READER= "$prefix/bin/ovex-limits" convert "$jet_fixture" "$work/converted.sqlite" >/dev/null ||
    fail "installed tool: convert"
[ "$("$prefix/bin/ovex-limits" tables --db "$work/converted.sqlite" --format csv | grep -c .)" -gt 1 ] ||
    fail "installed tool: converted file has no tables"
# Started by its bare name from PATH, the installed tool still finds the reader beside it.
(cd "$work" && PATH="$prefix/bin:$PATH" OVEX_MDB_READER= ovex-limits tables --db "$jet_fixture" >/dev/null) ||
    fail "installed tool started from PATH: tables of a Jet file"
# Without its own reader, installed code never falls back on the build tree's.
mv "$prefix/$libexecdir_name/ovex-mdb-reader" "$work/reader.moved"
OVEX_MDB_READER= "$prefix/bin/ovex-limits" latitude 10 --db "$jet_fixture" 2>"$work/noreader.err"
[ $? -eq 3 ] && grep -q "Provider cannot be found" "$work/noreader.err" ||
    fail "installed library without its reader: $(cat "$work/noreader.err")"
OVEX_MDB_READER= "$prefix/bin/ovex-limits" tables --db "$jet_fixture" >/dev/null 2>"$work/noreader.err"
[ $? -eq 3 ] && grep -q "$prefix/$libexecdir_name/ovex-mdb-reader" "$work/noreader.err" ||
    fail "installed tool without its reader: $(cat "$work/noreader.err")"
mv "$work/reader.moved" "$prefix/$libexecdir_name/ovex-mdb-reader"

if [ "$failures" -ne 0 ]; then
    echo "install: $failures failed"
    exit 1
fi
echo "install: all passed"
