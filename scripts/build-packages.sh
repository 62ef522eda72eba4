#!/usr/bin/env bash
# Builds the Debian packages into BUILD_DIR (default build/package) the way Debian builds its
# own: the distribution's compiler and linker flags from dpkg-buildflags, all hardening
# features on (stack protector, fortify, relro, immediate binding, PIE), no build type of our
# own, and warnings not turned into errors (a newer compiler's new warning must not stop a
# package build; CI's own builds keep them as errors).
#   build-packages.sh [BUILD_DIR]
set -euo pipefail
dir="${1:-build/package}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$source_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DVORKA_BUILD_TESTS=OFF -DVORKA_WERROR=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags"
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
cd "$dir"
rm -f ./*.deb
cpack -G DEB
