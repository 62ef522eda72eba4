#!/usr/bin/env bash
# The shared toolkit installed as docs/library.md says: the development component alone is a working
# CMake package (the library itself, not a dangling link), and a full installation's
# console-demo finds the library from its own place, without LD_LIBRARY_PATH.
#   shared_install.sh SOURCE_DIR WORK_DIR   (WORK_DIR/shared-build: the shared build)
set -euo pipefail
source=$1 work=$2
build="$work/shared-build"
status=0
fail() { echo "shared install: $*" >&2; status=1; }
unset LD_LIBRARY_PATH

# The development component: library, header and CMake package; the example project builds
# with find_package, links the shared library and runs.
dev="$work/shared-dev"
rm -rf "$dev"
cmake --install "$build" --prefix "$dev" --component development
library=$(find "$dev" -name 'libvorka-console.so' -print -quit)
[ -n "$library" ] && [ -e "$library" ] || fail "no working libvorka-console.so in the development component"
bash "$source/tests/consumer/build_and_run.sh" package "$source" "$work/shared-examples" "$dev"
readelf -d "$work/shared-examples/package/order" | grep -q 'NEEDED.*libvorka-console\.so\.' ||
  fail "the example does not use the shared library"

# Everything: the programs run from the installation.
all="$work/shared-all"
rm -rf "$all"
cmake --install "$build" --prefix "$all"
demo="$all/bin/console-demo"
runpath=$(readelf -d "$demo" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[[ "$runpath" == '$ORIGIN/../lib'* ]] || fail "console-demo's RUNPATH is '$runpath'"
resolved=$(ldd "$demo" | awk '$1 ~ /^libvorka-console/ { print $3 }')
[ "$(realpath "$resolved")" = "$(realpath "$(find "$all" -name 'libvorka-console.so.*.*.*' -print -quit)")" ] ||
  fail "console-demo finds its library at '$resolved'"
"$demo" </dev/null >/dev/null || fail "the installed console-demo exits with $?"
"$all/bin/vorka-records" --version >/dev/null || fail "the installed vorka-records exits with $?"
[ -f "$all/share/doc/vorka-tools/copyright" ] || fail "no licence with the programs"
[ -f "$all/share/doc/libvorka-console-dev/copyright" ] || fail "no licence with the library"
[ $status -eq 0 ] && echo "shared install: find_package, and console-demo with RUNPATH $runpath"
exit $status
