#!/usr/bin/env bash
# Builds the Debian packages twice from two copies of the source tree in two folders of
# different names and depths, at different times, and compares the packages byte for byte,
# as Debian's reproducibility checks do. The copies hold the files git knows and the ones it
# does not ignore, so work not yet committed is checked too.
#   reproducible-packages.sh [WORK_DIR]
# WORK_DIR (default: a new folder under $TMPDIR) is kept when the packages differ, so that
# they can be compared at leisure (diffoscope, where it is installed, shows where).
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-}"
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/vorka-reproducible.XXXXXX")
else
  rm -rf "$work"; mkdir -p "$work"
fi
work="$(cd "$work" && pwd)"
# The first build in the tree's own build/package, started from the tree; the second from
# another folder, into a build folder outside its tree.
copies=("$work/a/vorka" "$work/second-build/with/a/longer/path/vorka-0.x")
builds=("build/package" "$work/second-build/out-of-tree/package")
starts=("${copies[0]}" "$work")

# The tree's files, NUL-separated: what git knows and does not ignore, or outside a git
# checkout everything but the build folders and the sample run.
list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done
  else
    find . -path ./build -prune -o -path ./sample-run -prune -o -path './build*' -prune -o \
      \( -type f -o -type l \) -printf '%P\0'
  fi
}

status=0
for n in 0 1; do
  copy=${copies[n]}
  mkdir -p "$copy"
  (cd "$source_dir" && list_files | tar --null -T - -cf -) | tar -xf - -C "$copy"
  log="$copy.log"
  # The second build a little later, so that a file time taken from the clock shows.
  [ $n -eq 0 ] || sleep 1
  if ! (cd "${starts[n]}" && JOBS="${JOBS:-$(nproc)}" bash "$copy/scripts/build-packages.sh" "${builds[n]}") >"$log" 2>&1; then
    echo "reproducible-packages: the build in $copy failed:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
done

first="${copies[0]}/${builds[0]}" second="${builds[1]}"
names=$(cd "$first" && ls ./*.deb | sort)
[ -n "$names" ] || { echo "reproducible-packages: no package in $first" >&2; exit 1; }
[ "$names" = "$(cd "$second" && ls ./*.deb | sort)" ] || {
  echo "reproducible-packages: the two builds made different packages:" >&2
  ls "$first" "$second" >&2
  exit 1
}
for deb in $names; do
  deb=${deb#./}
  if cmp -s "$first/$deb" "$second/$deb"; then
    echo "reproducible-packages: $deb is the same, byte for byte, from both folders"
    continue
  fi
  status=1
  echo "reproducible-packages: $deb differs between $first and $second" >&2
  if command -v diffoscope >/dev/null; then
    echo "diffoscope \"$first/$deb\" \"$second/$deb\" shows where; its beginning:" >&2
    timeout 300 diffoscope --no-progress --text - "$first/$deb" "$second/$deb" 2>&1 | head -n 60 >&2 || true
  else
    echo "install diffoscope (apt-get install diffoscope) and run" \
         "diffoscope \"$first/$deb\" \"$second/$deb\" to see where" >&2
  fi
done

if [ $status -eq 0 ]; then
  rm -rf "$work"
else
  echo "reproducible-packages: both builds are kept in $work" >&2
fi
exit $status
