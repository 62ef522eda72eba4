#!/usr/bin/env bash
# Checks the Debian packages that "make package" wrote into the given build directory: their
# names, versions, descriptions and dependencies, and that each holds what it should and
# nothing of the other's.
set -euo pipefail
dir="${1:?usage: check-packages.sh BUILD_DIR}"
version=$(sed -n 's/^project(vorka04to05 VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
failures=0
fail() { echo "check-packages: $*" >&2; failures=$((failures + 1)); }

package_file() {
  local found=("$dir"/"$1"_*.deb)
  [ -e "${found[0]}" ] || { fail "no package $1 in $dir"; return 1; }
  echo "${found[0]}"
}

# expect_field DEB FIELD PATTERN
expect_field() {
  local value
  value=$(dpkg-deb -f "$1" "$2")
  [[ "$value" =~ $3 ]] || fail "$(basename "$1"): $2 is '$value', expected /$3/"
}

# expect_files DEB yes|no PATTERN...
expect_files() {
  local deb=$1 wanted=$2 contents
  shift 2
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for pattern in "$@"; do
    if grep -Eq "$pattern" <<<"$contents"; then
      [ "$wanted" = yes ] || fail "$(basename "$deb") holds $pattern"
    else
      [ "$wanted" = no ] || fail "$(basename "$deb") lacks $pattern"
    fi
  done
}

programs=$(package_file vorka-tools) || exit 1
development=$(package_file libvorka-console-dev) || exit 1

for deb in "$programs" "$development"; do
  expect_field "$deb" Version "^${version//./\\.}$"
  expect_field "$deb" Description "."
  expect_field "$deb" Maintainer "."
done
expect_field "$programs" Depends "libc6"
expect_field "$programs" Depends "libstdc\+\+6"
expect_field "$development" Depends "libstdc\+\+-dev"
expect_field "$development" Description "^Console toolkit .*development files"

program_files=("^\./usr/bin/vorka04to05$" "^\./usr/bin/console-demo$")
[ -d "$(dirname "$0")/../records" ] && program_files+=("^\./usr/bin/vorka-records$")
expect_files "$programs" yes "${program_files[@]}"
expect_files "$programs" no "/include/" "\.a$" "/cmake/" "\.pc$"
expect_files "$development" yes \
  "^\./usr/include/vorka/console/console\.h$" \
  "^\./usr/lib/[^/]+/libvorka-console\.a$" \
  "^\./usr/lib/[^/]+/cmake/VorkaConsole/VorkaConsoleConfig\.cmake$" \
  "^\./usr/lib/[^/]+/cmake/VorkaConsole/VorkaConsoleConfigVersion\.cmake$" \
  "^\./usr/lib/[^/]+/cmake/VorkaConsole/VorkaConsoleTargets\.cmake$" \
  "^\./usr/lib/[^/]+/pkgconfig/vorka-console\.pc$"
expect_files "$development" no "/bin/" "/include/vorka/console/(output|colour|codepage)\.h"

if [ $failures -gt 0 ]; then
  echo "check-packages: $failures problem(s)" >&2
  exit 1
fi
echo "check-packages: $(basename "$programs") and $(basename "$development") hold what they should"
