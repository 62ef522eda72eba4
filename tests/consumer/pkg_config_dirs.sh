#!/usr/bin/env bash
# The pkg-config module names the library and header folders it is installed in, also when
# they are given as absolute paths instead of paths under the prefix.
#   pkg_config_dirs.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1 work=$2
build="$work/absolute-dirs"
rm -rf "$build"
cmake -S "$source" -B "$build" -G Ninja -DVORKA_BUILD_PROGRAMS=OFF -DVORKA_BUILD_TESTS=OFF -DVORKA_INSTALL=ON \
  -DCMAKE_INSTALL_PREFIX=/opt/vorka -DCMAKE_INSTALL_LIBDIR=/srv/vorka/lib -DCMAKE_INSTALL_INCLUDEDIR=/srv/vorka/include \
  >/dev/null
export PKG_CONFIG_PATH="$build"
cflags=$(pkg-config --cflags vorka-console | xargs)
libs=$(pkg-config --libs vorka-console | xargs)
status=0
[ "$cflags" = "-I/srv/vorka/include/vorka" ] || { echo "cflags: $cflags" >&2; status=1; }
[ "$libs" = "-L/srv/vorka/lib -lvorka-console" ] || { echo "libs: $libs" >&2; status=1; }
exit $status
