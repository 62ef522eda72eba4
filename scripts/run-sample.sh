#!/usr/bin/env bash
# Converts a scratch copy of the bundled sample data and shows what changed.
#   scripts/run-sample.sh PATH/TO/vorka04to05
# The copy lives in sample-run/ (emptied first); samples/VORKA.DAT itself is never touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:?usage: $0 PATH/TO/vorka04to05}")"
run="$root/sample-run"

rm -rf "$run"
mkdir -p "$run"
cp "$root/samples/VORKA.DAT" "$run/VORKA.DAT"
cd "$run"

# Every file in the scratch directory with its size.
show_files() { ls -l --time-style=+ | tail -n +2 | awk '{printf "  %-10s %6d bytes\n", $NF, $5}'; }
# The first record: offsets, bytes in hex and, on the right, the printable characters.
show_record() { od -A d -t x1z -v -N "$2" "$1" | sed 's/^/  /'; }

# The program clears the screen, so what was there before is shown after it has finished.
before="$(
  echo "== before, in $run"
  show_files
  echo "-- first record of VORKA.DAT (layout 04, 72 bytes)"
  show_record VORKA.DAT 72
)"

status=0
"$program" || status=$?
echo "== $program ended with exit status $status"
echo "$before"

echo "== after"
show_files
echo "-- first record of VORKA.DAT (layout 05, 84 bytes)"
show_record VORKA.DAT 84
if [ -e VORKA.SIK ]; then
  if cmp -s VORKA.SIK "$root/samples/VORKA.DAT"; then
    echo "-- VORKA.SIK is a byte-for-byte copy of the original VORKA.DAT"
  else
    echo "-- VORKA.SIK differs from the original VORKA.DAT"
  fi
fi
records=$(( $(stat -c %s VORKA.DAT) / 84 ))
echo "-- $records records; run 'make sample' again to start over from the bundled sample"
exit "$status"
