#!/usr/bin/env bash
# A project that builds its own library on the toolkit as a subproject installs and exports it
# (the toolkit's install rules with VORKA_INSTALL=ON, no packaging brought in), and a second
# project finds that installation and links it.
#   subproject_install.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1 work=$2/subproject-install
rm -rf "$work"
cmake -S "$source/tests/consumer/subproject" -B "$work/build" -G Ninja -DTOOLKIT_SOURCE_DIR="$source" \
      -DCMAKE_BUILD_TYPE=Release
status=0
# CPack is global: the toolkit never brings it into a project that uses it.
if [ -e "$work/build/CPackConfig.cmake" ] || [ -e "$work/build/vorka/CPackConfig.cmake" ]; then
  echo "the toolkit brought CPack into the project" >&2; status=1
fi
# The lists are read whole before grep looks: with pipefail, a grep -q that stops early would
# make the writer's SIGPIPE read as "not found".
if grep -Eq '^package:' <<<"$(ninja -C "$work/build" -t targets all)"; then
  echo "the toolkit brought a package target into the project" >&2; status=1
fi
cmake --build "$work/build"
cmake --install "$work/build" --prefix "$work/prefix"
for file in include/vorka/console/console.h share/doc/libvorka-console-dev/copyright; do
  [ -f "$work/prefix/$file" ] || { echo "the installation lacks $file" >&2; status=1; }
done
if [ -n "$(find "$work/prefix" -path '*/bin/*' -o -name '*.deb')" ]; then
  echo "the installation holds programs of the toolkit's project" >&2; status=1
fi
cmake -S "$source/tests/consumer/subproject/downstream" -B "$work/downstream" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
cmake --build "$work/downstream"
result=$("$work/downstream/downstream")
version=$(sed -n 's/^project(vorka04to05 VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
if [ "$result" != "Hallo, ANNA! ($version)" ]; then
  echo "downstream printed: $result" >&2; status=1
fi
[ $status -eq 0 ] && echo "subproject install: $result"
exit $status
