#!/usr/bin/env bash
# Builds tests/consumer/own_handler against an installed toolkit and runs it.
#   own_handler.sh SOURCE_DIR BUILD_DIR PREFIX [TOOLKIT_BUILD_DIR]
# With TOOLKIT_BUILD_DIR, its development component is installed into PREFIX first.
set -euo pipefail
source=$1 build=$2 prefix=$3 toolkit_build=${4:-}
rm -rf "$build"
if [ -n "$toolkit_build" ]; then
  rm -rf "$prefix"
  cmake --install "$toolkit_build" --prefix "$prefix" --component development >/dev/null
fi
cmake -S "$source/tests/consumer/own_handler" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build"
if readelf -d "$build/own_handler" | grep -q 'NEEDED.*libvorka-console'; then
  echo "linked with the shared toolkit"
else
  echo "linked with the static toolkit"
fi
"$build/own_handler"
