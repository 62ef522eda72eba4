#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) over the project's own sources, as the compile commands of
# the build in $1 have them; fails on any finding and lists the findings by check at the end.
#   run-tidy.sh BUILD_DIR [JOBS]
set -euo pipefail
build=${1:?build directory with compile_commands.json}
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Sources of the programs and the toolkit; tests, benchmarks and fuzz targets are not analysed.
status=0
"$runner" -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -quiet \
    "$root/(console|converter|records|demo|samples|examples)/.*\.cpp$" >"$log" 2>&1 || status=$?
grep -v -E '^/\S*clang-tidy\S* |^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy-14 |^Running clang-tidy|^\s*$' "$log" \
    | sed -E 's/\x1b\[[0-9;]*m//g' || true
findings=$(sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ': (error|warning): ' | sort -u || true)
if [ -n "$findings" ] || [ "$status" -ne 0 ]; then
    echo
    echo "clang-tidy: $(printf '%s\n' "$findings" | grep -c . || true) finding(s):"
    printf '%s\n' "$findings" | sed -E 's/.*\[([^],]+).*\]$/\1/' | sort | uniq -c | sort -rn
    exit 1
fi
echo "clang-tidy: no findings"
