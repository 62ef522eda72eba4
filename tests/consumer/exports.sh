#!/usr/bin/env bash
# The libraries show the public header's calls and variables and nothing else:
# - the shared library (nm -D) exports exactly those names, each with the symbol version
#   VORKA_CONSOLE_0.3 (no internals, no C names, no standard library template instances);
# - the static one (nm -g) defines each of them, visible, and every other strong symbol it
#   defines is an internal of namespace console with hidden visibility, so that neither a name
#   of a program's own nor a shared object built on the library meets them.
# The expected names come from the header (scripts/public-api.sh), so a declaration the
# version script console/vorka-console.map lacks is found here.
#   exports.sh SOURCE_DIR SHARED_LIBRARY STATIC_LIBRARY
set -euo pipefail
source=$1 shared=$2 static=$3
version_node=VORKA_CONSOLE_0.3
failures=0
fail() { echo "exports: $*" >&2; failures=$((failures + 1)); }

expected=$(bash "$source/scripts/public-api.sh" "$source/console/include/console/console.h" | sed 's/^/console::/')
[ "$(wc -l <<<"$expected")" -ge 30 ] || fail "only $(wc -l <<<"$expected") public names found in the header"

# The name of a demangled symbol without its parameters, ABI tag and version.
bare_name() { sed -E 's/@.*$//; s/\[abi:[^]]*\]//g; s/\(.*$//'; }

# Shared library: every dynamic symbol it defines.
dynamic=$(nm -D --defined-only -C "$shared")
[ -n "$dynamic" ] || fail "nm -D shows nothing for $shared"
while read -r _ type symbol; do
  if [ "$type" = A ]; then
    [ "$symbol" = "$version_node" ] || fail "$shared defines the version node $symbol, expected $version_node"
    continue
  fi
  [[ "$symbol" == *"@@$version_node" ]] || fail "$shared exports '$symbol' without the version $version_node"
done <<<"$dynamic"
exported=$(grep -v ' A ' <<<"$dynamic" | cut -d' ' -f3- | bare_name | sort -u)
missing=$(comm -23 <(echo "$expected") <(echo "$exported"))
extra=$(comm -13 <(echo "$expected") <(echo "$exported"))
[ -z "$missing" ] || fail "declared in console.h but not exported (list them in console/vorka-console.map):" $missing
[ -z "$extra" ] || fail "exported but not declared in console.h:" $extra

# Static library: the strong global symbols it defines, and their visibility.
strong=$(nm -g --defined-only -C "$static" | awk 'NF >= 3 && $2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }')
defined_public=$(bare_name <<<"$strong" | sort -u | comm -12 - <(echo "$expected"))
missing_static=$(comm -23 <(echo "$expected") <(echo "$defined_public"))
[ -z "$missing_static" ] || fail "declared in console.h but not defined in $static:" $missing_static
while read -r symbol; do
  name=$(bare_name <<<"$symbol")
  grep -qxF -- "$name" <<<"$expected" && continue
  [[ "$name" == console::* ]] || fail "$static defines '$symbol' outside namespace console"
done <<<"$strong"
# Visibility from the symbol tables: public names default, everything else of ours hidden.
visibility=$(readelf -s -W -C "$static" | awk '$5 == "GLOBAL" && $7 != "UND" && $1 ~ /:$/ { vis = $6; $1 = $2 = $3 = $4 = $5 = $6 = $7 = ""; sub(/^ +/, ""); print vis "\t" $0 }')
[ -n "$visibility" ] || fail "readelf shows no global symbols in $static"
while IFS=$'\t' read -r vis symbol; do
  name=$(bare_name <<<"$symbol")
  if grep -qxF -- "$name" <<<"$expected"; then
    [ "$vis" = DEFAULT ] || fail "$static: public '$symbol' is $vis"
  else
    [ "$vis" = HIDDEN ] || fail "$static: internal '$symbol' is $vis, not HIDDEN"
  fi
done <<<"$visibility"

if [ $failures -gt 0 ]; then
  echo "exports: $failures problem(s)" >&2
  exit 1
fi
echo "exports: $(wc -l <<<"$expected") public names; $shared exports them alone as $version_node, $static hides the rest"
