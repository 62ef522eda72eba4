#!/usr/bin/env bash
# Prints the names of the calls and variables that the toolkit's public header declares
# directly in namespace console, one per line, sorted: what the shared library must export,
# the static one define, and the manual page vorka-console(3) name. Inline and constexpr
# definitions, types and aliases have no symbol and are left out, and so are members of
# nested namespaces and classes.
#   public-api.sh [HEADER]   (default: console/include/console/console.h)
set -euo pipefail
header="${1:-$(dirname "$0")/../console/include/console/console.h}"
# Comments and preprocessor lines out, then the declarations at the namespace's own level.
sed -e 's://.*$::' -e '/^[[:space:]]*#/d' "$header" | tr '\n' ' ' | sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/::g' |
awk '
  function flush_statement(   s, name) {
    s = statement; statement = ""
    gsub(/^[ \t]+|[ \t]+$/, "", s)
    if (s == "" || s ~ /^(inline|constexpr|static_assert|using|typedef|template|struct|class|enum|union|namespace)[^A-Za-z0-9_]/) return
    if (index(s, "(") > 0) {
      name = substr(s, 1, index(s, "(") - 1)       # the identifier before the parameter list
      sub(/[ \t]+$/, "", name)
      sub(/.*[^A-Za-z0-9_]/, "", name)
    } else if (s ~ /^extern[^A-Za-z0-9_]/) {
      name = s
      sub(/[ \t]*=.*$/, "", name)                  # an initialiser
      sub(/[ \t]*\[[^]]*\]$/, "", name)            # an array bound
      sub(/.*[^A-Za-z0-9_]/, "", name)
    } else {
      return
    }
    if (name != "") print name
  }
  {
    text = $0
    for (i = 1; i <= length(text); i++) {
      c = substr(text, i, 1)
      if (c == "{") {
        depth++
        # The namespace itself opens level 1; everything deeper is a body or a nested scope.
        if (depth == 1) statement = ""
        continue
      }
      if (c == "}") {
        depth--
        # Back at the namespace level after a body: a function definition ends there; a class
        # or enum definition still ends with its semicolon.
        if (depth == 1 && statement !~ /^[ \t]*(struct|class|enum|union)[^A-Za-z0-9_]/) statement = ""
        continue
      }
      if (depth != 1) continue
      if (c == ";") { flush_statement(); continue }
      statement = statement c
    }
  }
' | sort -u
