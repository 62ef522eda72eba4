#!/usr/bin/env bash
# Builds the Debian packages into BUILD_DIR (default build/package) the way Debian builds its
# own: the distribution's compiler and linker flags from dpkg-buildflags, all hardening
# features on (stack protector, fortify, relro, immediate binding, PIE), no build type of our
# own, and warnings not turned into errors (a newer compiler's new warning must not stop a
# package build; CI's own builds keep them as errors).
#
# The packages are reproducible, as Debian checks: the same source gives the same bytes
# wherever it lies and whenever it is built. SOURCE_DATE_EPOCH is the date of the newest entry
# of the Debian changelog (cmake/debian/changelog; one given in the environment is kept), for
# the packages' file times; the source and build folders are mapped out of everything the
# compiler writes (-ffile-prefix-map: file names, debug information, __FILE__), so the build ID,
# computed over the linked program with its debug information before it is stripped, does not
# depend on them; the programs get their install RUNPATH at link time, not a build-tree one
# rewritten later; files are written with umask 022. scripts/reproducible-packages.sh checks
# this by building twice.
#   build-packages.sh [BUILD_DIR]
set -euo pipefail
umask 022
dir="${1:-build/package}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$dir"
build_dir="$(cd "$dir" && pwd)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source_dir/cmake/debian/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
# dpkg-buildflags' own path mappings (fixfilepath, fixdebugpath) name the current folder;
# ours name both folders whatever the current one is, the build folder last so that it wins
# where it lies inside the source.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
maps="-ffile-prefix-map=$source_dir=. -ffile-prefix-map=$build_dir=build"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) $maps"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$source_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DVORKA_BUILD_TESTS=OFF -DVORKA_WERROR=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
      -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
cd "$dir"
rm -f ./*.deb
cpack -G DEB
