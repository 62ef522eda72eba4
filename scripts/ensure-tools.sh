#!/usr/bin/env bash
# Installs the build and test tools from Debian's packages when one is missing.
set -euo pipefail
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
[ -e /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -n "$(find /usr/lib -name GTestConfig.cmake -print -quit 2>/dev/null)" ] || missing+=(libgtest-dev libgmock-dev)
[ -n "$(find /usr/lib -name benchmarkConfig.cmake -print -quit 2>/dev/null)" ] || missing+=(libbenchmark-dev)
# The converter's clone test formats a small XFS image; only root can mount it.
if [ "$(id -u)" -eq 0 ] && ! command -v mkfs.xfs >/dev/null && [ ! -x /usr/sbin/mkfs.xfs ]; then missing+=(xfsprogs); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
