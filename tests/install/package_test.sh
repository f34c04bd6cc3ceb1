#!/usr/bin/env bash
# Builds the Debian packages from the build tree, unpacks them into a
# throwaway root and uses them from there as a Debian user would: the tool on
# its sample database, a host built against the -dev package, and the Python
# module; the tool has its manual page; then lintian must report no error
# and nothing about the tool's manual page.
#   package_test.sh BUILD_DIR HOST_SOURCE_DIR PYTHON
set -uo pipefail
# (grep reads its whole input in the checks below: grep -q would stop early and,
# under pipefail, turn the writer's broken pipe into a failure)
build=$1
host_src=$2
python=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
}
version=$(sed -n 's/^CPACK_PACKAGE_VERSION:.*=//p' "$build/CMakeCache.txt")
version=${version:-4.1.0}
runtime=libovexlimitsdbaccesslib4
packages=("$runtime" libovexlimitsdbaccesslib-dev ovex-limits python3-ovexlimits)
root="$work/root"
for p in "${packages[@]}"; do
    deb=$(ls "$work/out/${p}_"*.deb 2>/dev/null | head -n 1)
    if [ -z "$deb" ]; then
        fail "no package $p"
        continue
    fi
    dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
    [ -e "$root/usr/share/doc/$p/copyright" ] || fail "$p has no copyright file"
    if [ "$p" != "$runtime" ]; then
        dpkg-deb -f "$deb" Depends | grep -F "$runtime (= " >/dev/null || fail "$p does not depend on $runtime"
    fi
done
[ "$failures" -eq 0 ] || exit 1
dpkg-deb -f "$work/out/${runtime}_"*.deb Depends | grep -F "libsqlite3-0" >/dev/null ||
    fail "$runtime does not declare its dependency on libsqlite3-0"
dpkg-deb -f "$work/out/python3-ovexlimits_"*.deb Depends | grep -F "python3 (>= " >/dev/null ||
    fail "python3-ovexlimits does not declare its Python version"
libdir=$(dirname "$(find "$root/usr/lib" -name 'libOvexLimitsDbAccessLib.so.4' | head -n 1)")
expected_masks="masks: 1 2 3 4 71 72 75 82 150 151"

# The tool, with its sample database and the Jet reader from the packages.
"$root/usr/bin/ovex-limits" extract --direction down --service FSS --frequency 10950 \
    --bandwidth 36000000 --date 2024-01-15 --format json >"$work/tool.json" ||
    fail "packaged tool: extract"
[ "$(jq -c '[.masks[].maskId]' "$work/tool.json" 2>/dev/null)" = "[1,2,3,4,71,72,75,82,150,151]" ] ||
    fail "packaged tool: masks $(head -c 200 "$work/tool.json")"
ldd "$root/usr/bin/ovex-limits" | grep -F "libOvexLimitsDbAccessLib.so.4 => $root/" >/dev/null ||
    fail "packaged tool does not use the packaged library"

# A host built against the -dev package.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs OvexLimitsDbAccessLib) || fail "pkg-config: no OvexLimitsDbAccessLib"
# shellcheck disable=SC2086
c++ -std=c++11 "$host_src/host.cpp" $flags -Wl,-rpath,"$libdir" -o "$work/host" ||
    fail "host does not build against the -dev package"
[ "$("$work/host" "$root/usr/share/OvexLimitsDbAccessLib/sample-limits.sqlite" 2>&1)" = "$expected_masks" ] ||
    fail "packaged host: $("$work/host" "$root/usr/share/OvexLimitsDbAccessLib/sample-limits.sqlite" 2>&1)"

# The Python module, and the library it loads, from the packages.
PYTHONPATH="$root/usr/lib/python3/dist-packages" "$python" - "$root" >"$work/python.out" 2>&1 <<'PY' ||
import sys, ovexlimits
root = sys.argv[1]
assert ovexlimits.__file__.startswith(root), ovexlimits.__file__
with ovexlimits.open(root + "/usr/share/OvexLimitsDbAccessLib/sample-limits.sqlite") as db:
    masks = db.extract(direction="down", service="FSS", frequency=10950.0, bandwidth=36e6,
                       date="2024-01-15")
    print("masks:", *[m.mask_id for m in masks])
try:
    ovexlimits.open(root + "/missing.sqlite")
except ovexlimits.OpenError as error:
    assert "Could not find file" in str(error), error
libraries = [line.split()[-1] for line in open("/proc/self/maps") if ".so" in line]
for name in ("libOvexLimitsDbAccessLib.so.4", "libMsgRelayLib.so"):
    assert any(l.startswith(root) and name in l for l in libraries), (name, libraries)
PY
    fail "packaged Python module: $(cat "$work/python.out")"
[ "$(head -n 1 "$work/python.out")" = "$expected_masks" ] || fail "packaged Python module: $(cat "$work/python.out")"

# The tool's manual page, and that man reads it without a warning.
manual="$root/usr/share/man/man1/ovex-limits.1.gz"
if [ ! -e "$manual" ]; then
    fail "ovex-limits has no manual page"
elif command -v man >/dev/null; then
    man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
    [ -z "$man_warnings" ] || fail "manual page: $man_warnings"
fi

# lintian, when installed: no errors, and nothing about the tool's manual page.
if command -v lintian >/dev/null; then
    lintian --fail-on error "$work/out/"*.deb >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(grep -v '^W:' "$work/lintian.log")"
    grep -E '^[EW]: ovex-limits: .*manual-page' "$work/lintian.log" >"$work/lintian.man" &&
        fail "lintian on the tool's manual page: $(cat "$work/lintian.man")"
else
    echo "lintian is not installed: the packages were not checked with it"
fi

if [ "$failures" -ne 0 ]; then
    echo "package: $failures failed"
    exit 1
fi
echo "package: all passed"
