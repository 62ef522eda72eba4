#!/usr/bin/env bash
# Builds the example project against the toolkit one way and runs it with keys on a pipe.
#   build_and_run.sh package|pkg-config|subdirectory SOURCE_DIR WORK_DIR [PREFIX [EXAMPLES_DIR]]
# package and pkg-config use the toolkit installed in PREFIX (default WORK_DIR/prefix); the
# example project is SOURCE_DIR/examples unless EXAMPLES_DIR names another copy.
set -euo pipefail
way=$1 source=$2 work=$3
prefix="${4:-$work/prefix}"
examples="${5:-$source/examples}"
build="$work/$way"
rm -rf "$build"
configure=(cmake -S "$examples" -B "$build" -G Ninja -DTOOLKIT_FROM="$way")
case "$way" in
  package) configure+=(-DCMAKE_PREFIX_PATH="$prefix") ;;
  pkg-config) export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name vorka-console.pc -print -quit)")" ;;
  subdirectory) configure+=(-DTOOLKIT_SOURCE_DIR="$source") ;;
esac
"${configure[@]}"
cmake --build "$build" -j 2

# Each element takes every key already waiting when it ends, so the keys for the menu, the
# name field and the question go in one batch each, once the element has drawn itself.
keys="$build/keys"
screen="$build/screen"
rm -f "$keys" "$screen"
mkfifo "$keys"
"$build/order" <"$keys" >"$screen" &
order=$!
exec 3>"$keys"
shows() {
  for _ in $(seq 200); do
    grep -Fq -- "$1" "$screen" && return 0
    sleep 0.05
  done
  echo "the screen never showed $1" >&2
  return 1
}
shows "Kaffee" && printf '\033[B\r' >&3
shows $'\033[0;30;46m' && printf 'Anna\r' >&3   # the field, black on cyan
shows "Bestellen?" && printf 'j' >&3
exec 3>&-
wait "$order"
output=$(cat "$screen")
result=$(tail -n 1 <<<"$output")
expected="order: drink=Tee mit Zitrone name=Hallo, ANNA! answer=1 version=0.4.0"
if [ "$result" != "$expected" ]; then
  echo "expected: $expected" >&2
  echo "got:      $result" >&2
  exit 1
fi
echo "$way: $result"
