#!/usr/bin/env bash
# Line coverage of the project's sources reached by the fuzz corpora: runs every target of the
# coverage build in $1 (-DVORKA_FUZZ_COVERAGE=ON) once over fuzz/corpus/<target>/ and any
# further directories named <dir>/<target>/ (a corpus grown by a longer run), then writes a
# summary per target and for all together, and an HTML report to $1/coverage/html.
#   fuzz-coverage.sh BUILD_DIR [EXTRA_CORPUS_ROOT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The build directory as given (absolute, or relative to where the script is called from).
build=$(cd "${1:?coverage build directory}" && pwd)
shift
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)
out="$build/coverage"
rm -rf "$out"
mkdir -p "$out"
targets=(fuzz_key_decoder fuzz_text fuzz_build_records fuzz_records fuzz_widgets)
# The targets' own code and the system's headers are not what is measured.
ignore="^/usr/|^$root/fuzz/"
# File, lines, lines missed, line coverage, from llvm-cov's report.
lines() {
    awk -v root="$root/" 'BEGIN { print "file lines missed covered" }
        /%/ && !/^Filename/ { name = $1; sub(root, "", name); print name, $8, $9, $10 }' | column -t
}
objects=()
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
    dirs=("$root/fuzz/corpus/$target")
    for extra in "$@"; do [ -d "$extra/$target" ] && dirs+=("$(cd "$extra/$target" && pwd)"); done
    mkdir -p "$scratch/$target"
    (cd "$scratch/$target" && TMPDIR="$scratch/$target" LLVM_PROFILE_FILE="$out/$target.profraw" \
        "$build/fuzz/$target" -runs=0 "${dirs[@]}" >"$scratch/$target.log" 2>&1) ||
        { echo "$target failed on its corpus:" >&2; tail -20 "$scratch/$target.log" >&2; exit 1; }
    "$profdata" merge -sparse "$out/$target.profraw" -o "$out/$target.profdata"
    echo "== $target"
    "$cov" report "$build/fuzz/$target" -instr-profile="$out/$target.profdata" \
        -ignore-filename-regex="$ignore" | lines
    objects+=(-object "$build/fuzz/$target")
done
"$profdata" merge -sparse "$out"/*.profraw -o "$out/all.profdata"
echo "== all targets together"
"$cov" report "${objects[@]:1}" -instr-profile="$out/all.profdata" -ignore-filename-regex="$ignore" 2>/dev/null | lines
"$cov" show "${objects[@]:1}" -instr-profile="$out/all.profdata" -ignore-filename-regex="$ignore" \
    -format=html -output-dir="$out/html" -show-line-counts-or-regions 2>/dev/null
echo "HTML report: $out/html/index.html"
