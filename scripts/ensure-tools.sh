#!/usr/bin/env bash
# Installs the build and test tools from Debian's packages when one is missing.
#   ensure-tools.sh [tests] [bench] [package]
# Without arguments only what building needs; "tests" adds GoogleTest, pkg-config (the
# consumer builds), xfsprogs (the converter's clone test), acl and attr (setfacl/getfacl and
# setfattr/getfattr for the converter's access list tests), "bench" Google Benchmark,
# "package" what the Debian packages need.
set -euo pipefail
want_tests=0 want_bench=0 want_package=0
for what in "$@"; do
  case "$what" in
    tests) want_tests=1 ;;
    bench) want_bench=1 ;;
    package) want_package=1 ;;
    *) echo "ensure-tools.sh: unknown argument $what" >&2; exit 2 ;;
  esac
done
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
if [ $want_tests -eq 1 ]; then
  [ -e /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -n "$(find /usr/lib -name GTestConfig.cmake -print -quit 2>/dev/null)" ] || missing+=(libgtest-dev libgmock-dev)
  command -v pkg-config >/dev/null || missing+=(pkg-config)
  # The converter's clone test formats a small XFS image; only root can mount it.
  if [ "$(id -u)" -eq 0 ] && ! command -v mkfs.xfs >/dev/null && [ ! -x /usr/sbin/mkfs.xfs ]; then missing+=(xfsprogs); fi
  # The converter's access tests set and read ACLs and extended attributes of real files.
  [ -x /usr/bin/setfacl ] && [ -x /usr/bin/getfacl ] || missing+=(acl)
  [ -x /usr/bin/setfattr ] && [ -x /usr/bin/getfattr ] || missing+=(attr)
fi
if [ $want_bench -eq 1 ]; then
  [ -n "$(find /usr/lib -name benchmarkConfig.cmake -print -quit 2>/dev/null)" ] || missing+=(libbenchmark-dev)
fi
if [ $want_package -eq 1 ]; then
  command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
