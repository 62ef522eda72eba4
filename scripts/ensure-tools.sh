#!/usr/bin/env bash
# Installs the build and test tools from Debian's packages when one is missing.
#   ensure-tools.sh [tests] [bench] [package] [x11] [fuzz] [tidy]
# Without arguments only what building needs (nlohmann-json3-dev among it); "tests" adds GoogleTest,
# pkg-config (the consumer builds), tmux and GNU screen (the full-screen tests), xfsprogs, btrfs-progs,
# e2fsprogs, exfatprogs and exfat-fuse (the converter's tests on real file systems, as root), acl and
# attr (setfacl/getfacl and setfattr/getfattr for the converter's access list tests), bash-completion
# (the completion's test) and locales
# (the sources from which the terminal tests make a Latin-1 locale), "bench" Google Benchmark,
# "package" what the Debian packages need and what checks them (lintian, hardening-check from
# devscripts, man and col for the manual pages, pkg-config for the packaged examples), "x11" the
# virtual X server, xdotool and the terminal emulators the keyboard is tested in, "fuzz" clang
# with libFuzzer and the sanitizer runtimes and llvm-cov/llvm-profdata for the coverage report,
# "tidy" clang-tidy.
set -euo pipefail
want_tests=0 want_bench=0 want_package=0 want_x11=0 want_fuzz=0 want_tidy=0
for what in "$@"; do
  case "$what" in
    tests) want_tests=1 ;;
    bench) want_bench=1 ;;
    package) want_package=1 ;;
    x11) want_x11=1 ;;
    fuzz) want_fuzz=1 ;;
    tidy) want_tidy=1 ;;
    *) echo "ensure-tools.sh: unknown argument $what" >&2; exit 2 ;;
  esac
done
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
# vorka-records writes JSON Lines through nlohmann's header-only library.
[ -e /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
if [ $want_tests -eq 1 ]; then
  [ -e /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -n "$(find /usr/lib -name GTestConfig.cmake -print -quit 2>/dev/null)" ] || missing+=(libgtest-dev libgmock-dev)
  command -v pkg-config >/dev/null || missing+=(pkg-config)
  # vorka-records' terminal tests make a Latin-1 locale with localedef from Debian's sources.
  [ -e /usr/share/i18n/locales/de_DE ] || missing+=(locales)
  # The full-screen programs are tested in a real terminal emulator at several sizes.
  command -v tmux >/dev/null || missing+=(tmux)
  # ... and inside GNU screen, a terminal without back-colour erase that keeps a program's colours.
  command -v screen >/dev/null || missing+=(screen)
  # The converter's clone, rights and change tests format small XFS, btrfs and ext4 images; only
  # root can mount them.
  if [ "$(id -u)" -eq 0 ] && ! command -v mkfs.xfs >/dev/null && [ ! -x /usr/sbin/mkfs.xfs ]; then missing+=(xfsprogs); fi
  if [ "$(id -u)" -eq 0 ] && ! command -v mkfs.btrfs >/dev/null && [ ! -x /usr/sbin/mkfs.btrfs ]; then missing+=(btrfs-progs); fi
  if [ "$(id -u)" -eq 0 ] && ! command -v mkfs.ext4 >/dev/null && [ ! -x /usr/sbin/mkfs.ext4 ]; then missing+=(e2fsprogs); fi
  # exFAT through FUSE, for the rights matrix on a file system without owners, bits or ACLs.
  if [ "$(id -u)" -eq 0 ] && [ ! -x /usr/sbin/mkfs.exfat ]; then missing+=(exfatprogs); fi
  if [ "$(id -u)" -eq 0 ] && [ ! -x /usr/sbin/mount.exfat-fuse ]; then missing+=(exfat-fuse); fi
  # The converter's access tests set and read ACLs and extended attributes of real files.
  [ -x /usr/bin/setfacl ] && [ -x /usr/bin/getfacl ] || missing+=(acl)
  [ -x /usr/bin/setfattr ] && [ -x /usr/bin/getfattr ] || missing+=(attr)
  # vorka-records' completion is tested with the functions it is written for.
  [ -e /usr/share/bash-completion/bash_completion ] || missing+=(bash-completion)
fi
if [ $want_bench -eq 1 ]; then
  [ -n "$(find /usr/lib -name benchmarkConfig.cmake -print -quit 2>/dev/null)" ] || missing+=(libbenchmark-dev)
fi
if [ $want_package -eq 1 ]; then
  command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
  command -v lintian >/dev/null || missing+=(lintian)
  command -v hardening-check >/dev/null || missing+=(devscripts)
  command -v man >/dev/null || missing+=(man-db)
  command -v col >/dev/null || missing+=(bsdextrautils)
  command -v pkg-config >/dev/null || missing+=(pkg-config)
fi
if [ $want_x11 -eq 1 ]; then
  command -v Xvfb >/dev/null || missing+=(xvfb)
  command -v xdotool >/dev/null || missing+=(xdotool)
  command -v xdpyinfo >/dev/null || missing+=(x11-utils)
  command -v xterm >/dev/null || missing+=(xterm)
  command -v urxvt >/dev/null || missing+=(rxvt-unicode)
  command -v st >/dev/null || missing+=(stterm)
  command -v mlterm >/dev/null || missing+=(mlterm)
  command -v kitty >/dev/null || missing+=(kitty)
  command -v alacritty >/dev/null || missing+=(alacritty)
  command -v sakura >/dev/null || missing+=(sakura)
  command -v script >/dev/null || missing+=(bsdutils)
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
