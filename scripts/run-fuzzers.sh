#!/usr/bin/env bash
# Runs every fuzz target of the build in $1 for $2 seconds (default 30) from its corpus under
# fuzz/corpus/<target>/. New inputs go to a scratch directory, never into the repository. A
# crash or a failed check fails the run and prints the input that caused it, in hex.
#   run-fuzzers.sh BUILD_DIR [SECONDS] [TARGET...]
set -uo pipefail
# The build directory as given (absolute, or relative to where the script is called from).
build=$(cd "${1:?fuzz build directory}" && pwd) || exit 2
seconds=${2:-30}
shift $(( $# > 1 ? 2 : 1 ))
root=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_key_decoder fuzz_text fuzz_build_records fuzz_records fuzz_widgets)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target/new" "$scratch/$target/artifacts"
    echo "== $target: ${seconds}s from fuzz/corpus/$target"
    if ! (cd "$scratch/$target" && TMPDIR="$scratch/$target" "$build/fuzz/$target" \
            -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=artifacts/ \
            new "$root/fuzz/corpus/$target" >log 2>&1); then
        failed+=("$target")
        grep -E -A3 "check failed|ERROR:|runtime error" "$scratch/$target/log" | head -40
        grep -E "^Base64:" "$scratch/$target/log" | head -1
        for input in "$scratch/$target"/artifacts/*; do
            [ -e "$input" ] || continue
            echo "-- input that fails $target ($(stat -c %s "$input") bytes, $(basename "$input")):"
            od -An -tx1 -v "$input" | head -64
            echo "-- replay: $build/fuzz/$target FILE (the bytes above, e.g. xxd -r -p)"
        done
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$scratch/$target/log" | tr '\n' ' '
    echo
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "fuzzing: every target held"
