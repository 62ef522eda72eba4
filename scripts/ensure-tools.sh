#!/usr/bin/env bash
# Installs the build and test tools from Debian's packages when one is missing.
#   ensure-tools.sh [tests] [bench] [package] [fuzz] [tidy]
# Without arguments only what building needs; "tests" adds GoogleTest, pkg-config (the
# consumer builds) and xfsprogs (the converter's clone test), "bench" Google Benchmark,
# "package" what the Debian packages need, "fuzz" clang with libFuzzer and the sanitizer
# runtimes and llvm-cov/llvm-profdata for the coverage report, "tidy" clang-tidy.
set -euo pipefail
want_tests=0 want_bench=0 want_package=0 want_fuzz=0 want_tidy=0
for what in "$@"; do
  case "$what" in
    tests) want_tests=1 ;;
    bench) want_bench=1 ;;
    package) want_package=1 ;;
    fuzz) want_fuzz=1 ;;
    tidy) want_tidy=1 ;;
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
fi
if [ $want_bench -eq 1 ]; then
  [ -n "$(find /usr/lib -name benchmarkConfig.cmake -print -quit 2>/dev/null)" ] || missing+=(libbenchmark-dev)
fi
if [ $want_package -eq 1 ]; then
  command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
fi
if [ $want_fuzz -eq 1 ]; then
  command -v clang++-14 >/dev/null || missing+=(clang-14)
  [ -n "$(find /usr/lib/llvm-14/lib/clang -name 'libclang_rt.fuzzer-x86_64.a' -print -quit 2>/dev/null)" ] || missing+=(libclang-rt-14-dev)
  command -v llvm-cov-14 >/dev/null || missing+=(llvm-14)
fi
if [ $want_tidy -eq 1 ]; then
  command -v run-clang-tidy-14 >/dev/null || missing+=(clang-tidy-14)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
