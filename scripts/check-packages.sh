#!/usr/bin/env bash
# Checks the Debian packages that "make package" wrote into the given build directory: their
# names, versions, descriptions and dependencies, and that each holds what it should and
# nothing of the other's; then with the ecosystem's own tools: lintian, hardening-check on each
# program, every manual page rendered by man with its warnings, each program's --help against
# its page, the section 3 page against the public header, and the example project built
# against the -dev package unpacked into a folder.
set -euo pipefail
dir="${1:?usage: check-packages.sh BUILD_DIR}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
version=$(sed -n 's/^project(vorka04to05 VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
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
expect_field "$development" Depends "^libstdc\+\+-[0-9]+-dev \| libstdc\+\+-dev$"
expect_field "$development" Description "^console toolkit .*development files"

program_files=("^\./usr/bin/vorka04to05$" "^\./usr/bin/vorka05to04$" "^\./usr/bin/console-demo$"
"^\./usr/bin/vorka-records$" "^\./usr/share/man/man1/vorka04to05\.1\.gz$"
"^\./usr/share/man/man1/vorka05to04\.1\.gz$" "^\./usr/share/man/man1/vorka-records\.1\.gz$"
                "^\./usr/share/man/man1/console-demo\.1\.gz$" "^\./usr/share/doc/vorka-tools/copyright$"
                "^\./usr/share/doc/vorka-tools/changelog\.gz$"
                "^\./usr/share/bash-completion/completions/vorka-records$")
for guide in converter-safety migrating-a-site vorka-records keyboard benchmarks; do
  program_files+=("^\./usr/share/doc/vorka-tools/$guide\.md\.gz$")
done
expect_files "$programs" yes "${program_files[@]}"
expect_files "$programs" no "/include/" "\.a$" "/cmake/" "\.pc$" "\.so" "/man3/"
expect_files "$development" yes \
  "^\./usr/include/vorka/console/console\.h$" \
  "^\./usr/lib/[^/]+/libvorka-console\.a$" \
  "^\./usr/lib/[^/]+/cmake/VorkaConsole/VorkaConsoleConfig\.cmake$" \
  "^\./usr/lib/[^/]+/cmake/VorkaConsole/VorkaConsoleConfigVersion\.cmake$" \
  "^\./usr/lib/[^/]+/cmake/VorkaConsole/VorkaConsoleTargets\.cmake$" \
  "^\./usr/lib/[^/]+/pkgconfig/vorka-console\.pc$" \
  "^\./usr/share/man/man3/vorka-console\.3\.gz$" \
  "^\./usr/share/doc/libvorka-console-dev/copyright$" \
  "^\./usr/share/doc/libvorka-console-dev/changelog\.gz$" \
  "^\./usr/share/doc/libvorka-console-dev/examples/CMakeLists\.txt$" \
  "^\./usr/share/doc/libvorka-console-dev/examples/order\.cpp$" \
  "^\./usr/share/doc/libvorka-console-dev/library\.md\.gz$" \
  "^\./usr/share/doc/libvorka-console-dev/keyboard\.md\.gz$" \
  "^\./usr/share/doc/libvorka-console-dev/development\.md\.gz$" \
  "^\./usr/share/doc/libvorka-console-dev/fuzzing\.md\.gz$"
expect_files "$development" no "/bin/" "/include/vorka/console/(output|colour|codepage)\.h" "/man1/" \
  "/converter-safety\.md" "/bash-completion/"
expect_files "$programs" no "/library\.md" "/development\.md"
# Every guide of docs/ goes with one package at least.
packaged=$(dpkg-deb -c "$programs"; dpkg-deb -c "$development")
for guide in "$source_dir"/docs/*.md; do
  grep -qE "/usr/share/doc/[^/]+/$(basename "$guide" .md)\.md\.gz$" <<<"$packaged" ||
    fail "docs/$(basename "$guide") is in neither package"
done

# lintian: no error, and no warning but the ones listed here and justified in docs/development.md
# ("Debian packages"); none today.
allowed_warnings=()
if ! report=$(lintian --fail-on none --display-level '>=warning' "$programs" "$development" 2>&1); then
  fail "lintian did not run: $report"
fi
while read -r line; do
  [[ "$line" =~ ^[EW]:\  ]] || continue
  tag=$(awk '{print $3}' <<<"$line")
  if [[ "$line" == W:* ]] && printf '%s\n' "${allowed_warnings[@]}" | grep -qxF -- "$tag"; then
    continue
  fi
  fail "lintian: $line"
done <<<"$report"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$programs" "$work/root"
dpkg-deb -x "$development" "$work/root"
bin="$work/root/usr/bin"

# The distribution's hardening in every program. Debian 12's dpkg-buildflags has no control
# flow protection, so hardening-check is not asked for it.
for program in "$bin"/*; do
  hardening-check --nocfprotection "$program" >"$work/hardening" 2>&1 || fail "hardening-check: $(cat "$work/hardening")"
done

# Manual pages: rendered without a warning; the text of each for the comparisons below.
render() { MANWIDTH=250 LC_ALL=C.UTF-8 man -l "$1" 2>/dev/null | col -b; }
for page in "$work"/root/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot render $(basename "$page")"
  [ -z "$warnings" ] || fail "man --warnings on $(basename "$page"): $warnings"
  render "$page" >"$work/$(basename "$page" .gz).txt"
  wide=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -bx | LC_ALL=C.UTF-8 grep -nE '^.{81,}$' || true)
  [ -z "$wide" ] || fail "$(basename "$page") has lines over 80 columns at MANWIDTH=80: $wide"
done

# Every command and option a program's --help names is on its page: options are the words
# that begin with - or --; commands are the words that follow the program's name in a usage
# line and also head a line of the help's table of commands. Each command's own --help counts.
# The converter runs in an empty folder: an argument it does not take would start a run.
# What it printed goes to $work/said.txt; the folder is checked here, not in a subshell, so
# that a program writing into it fails the check.
run_help() {
  local empty="$work/empty"
  rm -rf "$empty"; mkdir "$empty"
  (cd "$empty" && timeout 20 "$@" </dev/null >"$work/said.txt" 2>&1) || true
  [ -z "$(ls -A "$empty")" ] || fail "'$*' wrote into its folder"
}
# status_of PROGRAM ARGUMENT... [>/dev/full]: its exit status, run in an empty folder.
status_of() {
  local empty="$work/empty" out=/dev/null status=0
  rm -rf "$empty"; mkdir "$empty"
  if [ "${*: -1}" = ">/dev/full" ]; then out=/dev/full; set -- "${@:1:$#-1}"; fi
  (cd "$empty" && timeout 20 "$@" </dev/null >"$out" 2>/dev/null) || status=$?
  echo "$status"
}
options_in() { { grep -oE '(^|[^[:alnum:]_-])--?[[:alpha:]][[:alnum:]-]*' || true; } | sed -E 's/^[^-]//' | sort -u; }
commands_in() {
  local program=$1 text=$2 word
  for word in $({ grep -oE "(^|[[:space:]:])$program [a-z][a-z0-9-]*" <<<"$text" || true; } | awk '{print $NF}' | sort -u); do
    if grep -qE "^[[:space:]]+$word[[:space:]]{2,}" <<<"$text"; then echo "$word"; fi
  done
}
on_page() { grep -qE -- "(^|[^[:alnum:]_-])$2([^[:alnum:]_-]|$)" "$work/$1.txt"; }
for program in vorka04to05 vorka05to04 vorka-records console-demo; do
  [ -f "$work/$program.1.txt" ] || { fail "no manual page for $program"; continue; }
  run_help "$bin/$program" --help
  help=$(<"$work/said.txt")
  cp "$work/said.txt" "$work/helps"
  names=$(options_in <<<"$help")
  for command in $(commands_in "$program" "$help"); do
    names+=$'\n'"$command"
    run_help "$bin/$program" "$command" --help
    names+=$'\n'$(options_in <"$work/said.txt")
    cat "$work/said.txt" >>"$work/helps"
  done
  if grep -qxF -- --version <<<"$names"; then
    run_help "$bin/$program" --version
    said=$(<"$work/said.txt")
    grep -qE "(^|[^0-9.])${version//./\\.}([^0-9.]|$)" <<<"$said" || fail "$program --version says '$said', not $version"
  fi
  # The help sends the reader to the manual page, not to a file of the source tree.
  grep -qF "man $program" <<<"$help" || fail "$program --help does not name 'man $program'"
  if grep -qE 'README|docs/' <<<"$help"; then fail "$program --help names a file of the repository"; fi
  # Every exit status the program can return is on its page: the ones its help texts name
  # ("mit N"), and the ones it gives for --help, an unknown option and help it cannot write.
  statuses=$({ grep -oE '(Ende|[,;]) mit [0-9]+' "$work/helps" || true; } | awk '{print $NF}')
  for run in "--help" "--no-such-option" "--help >/dev/full"; do
    statuses+=$'\n'$(status_of "$bin/$program" $run)
  done
  exit_section=$(awk '/^EXIT STATUS/ {on = 1; next} /^[A-Z][A-Z ]*$/ {on = 0} on' "$work/$program.1.txt")
  for status in $(sort -un <<<"$statuses"); do
    grep -qE "^[[:space:]]+$status([[:space:]]|$)" <<<"$exit_section" ||
      fail "$program can end with $status, its manual page's EXIT STATUS does not say so"
  done
  count=0
  for name in $(sort -u <<<"$names"); do
    count=$((count + 1))
    on_page "$program.1" "$name" || fail "$program --help names $name, its manual page does not"
  done
  echo "check-packages: $program(1) names all $count commands and options of its --help"
done

# The toolkit's page names every call and variable of the header.
for name in $(bash "$source_dir/scripts/public-api.sh" "$work/root/usr/include/vorka/console/console.h"); do
  on_page vorka-console.3 "$name" || fail "vorka-console(3) does not name $name"
done

# The pkg-config module names plain absolute folders, so that pkg-config leaves out the
# system's own: nothing but the header's folder and the library.
pc_dir=$(dirname "$(find "$work/root" -name vorka-console.pc -print -quit)")
pc_cflags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags vorka-console | xargs)
pc_libs=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --libs vorka-console | xargs)
[ "$pc_cflags" = "-I/usr/include/vorka" ] || fail "pkg-config --cflags vorka-console gives '$pc_cflags'"
[ "$pc_libs" = "-lvorka-console" ] || fail "pkg-config --libs vorka-console gives '$pc_libs'"

# The example project from the -dev package, built against the package unpacked into a folder
# (for pkg-config, that folder as its system root).
examples="$work/root/usr/share/doc/libvorka-console-dev/examples"
for way in package pkg-config; do
  PKG_CONFIG_SYSROOT_DIR="$work/root" \
  bash "$source_dir/tests/consumer/build_and_run.sh" $way "$source_dir" "$work/examples" "$work/root/usr" "$examples" \
    >"$work/examples.log" 2>&1 || fail "the packaged examples with $way: $(tail -n 20 "$work/examples.log")"
done

if [ $failures -gt 0 ]; then
  echo "check-packages: $failures problem(s)" >&2
  exit 1
fi
echo "check-packages: $(basename "$programs") and $(basename "$development") hold what they should"
