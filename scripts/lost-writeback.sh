#!/bin/bash
# A disk that fails to write for a moment, made real: ext4 on a loop device whose image lies
# on a tmpfs that is full while the converter starts and is freed again while it runs. The
# writes that reach the device in that moment fail, and the kernel reports it once, to the
# first call that asks (the run's sync_file_range). The converter must end with 1 and leave
# VORKA.DAT as it was, or convert it completely; an exit 0 with records lost is the fault.
#
#   scripts/lost-writeback.sh PROGRAM [RUNS]     (as root; RUNS defaults to 3)
#
# VORKA_LOST_MIB sets the data file's size (default 96 MiB: more than the 64 MiB the run
# lets its writeback lag behind, so that it waits for an earlier range during the run).
# Exit status 0 when every run came out sound, 1 when one lost data, 77 when the test cannot
# be set up here (no root, no tmpfs or loop device; the test suite counts it as skipped).
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 PROGRAM [RUNS]" >&2
    exit 2
fi
program=$(realpath "$1")
runs=${2:-3}
mib=${VORKA_LOST_MIB:-96}
sample=$(dirname "$(realpath "$0")")/../samples/VORKA.DAT

if [[ $(id -u) -ne 0 ]]; then
    echo "$0: needs root (tmpfs, loop device, mount)" >&2
    exit 77
fi

work=$(mktemp -d /tmp/vorka-lost-writeback.XXXXXX)
device=""
cleanup() {
    cd /
    mountpoint -q "$work/mnt" && umount "$work/mnt"
    [[ -n $device ]] && losetup -d "$device" 2>/dev/null
    mountpoint -q "$work/backing" && umount "$work/backing"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/backing" "$work/mnt" "$work/reference"

# The data file: the sample's 40 records doubled until it reaches the size; and its
# conversion, made on an ordinary disk, to compare with.
cp "$sample" "$work/old.dat"
while (($(stat -c %s "$work/old.dat") < mib * 1024 * 1024)); do
    cat "$work/old.dat" "$work/old.dat" >"$work/double.dat"
    mv "$work/double.dat" "$work/old.dat"
done
old_size=$(stat -c %s "$work/old.dat")
new_size=$((old_size / 72 * 84))
cp "$work/old.dat" "$work/reference/VORKA.DAT"
(cd "$work/reference" && "$program" >/dev/null)
image_mib=$(((old_size + new_size) / 1048576 * 3 / 2 + 64))
if ! mount -t tmpfs -o "size=$((image_mib + 64))M" tmpfs "$work/backing"; then
    echo "$0: no tmpfs can be mounted here" >&2
    exit 77
fi

lost=0
for ((run = 1; run <= runs; ++run)); do
    # A fresh file system, its metadata areas written out in full (lazy init off), so that
    # only the run's new data blocks need space in the image.
    rm -f "$work/backing/image" "$work/backing/fill"
    truncate -s "${image_mib}M" "$work/backing/image"
    mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$work/backing/image"
    if ! device=$(losetup -f --show "$work/backing/image"); then
        echo "$0: no loop device" >&2
        device=""
        exit 77
    fi
    mount "$device" "$work/mnt"
    cp "$work/old.dat" "$work/mnt/VORKA.DAT"
    sync

    # The tmpfs full, then the run; the space comes back once the run has written 65 MiB of
    # the converted file (just past its first wait for an earlier range, at 64 MiB), or when it ends.
    dd if=/dev/zero of="$work/backing/fill" bs=1M status=none 2>/dev/null || true
    cd "$work/mnt"
    "$program" >"$work/screen" 2>&1 &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        written=$(stat -c %s VORKA.XYX 2>/dev/null || echo 0)
        ((written >= 65 * 1048576)) && break
        sleep 0.005
    done
    rm -f "$work/backing/fill"
    status=0
    wait "$pid" || status=$?
    cd /

    # What reached the disk: the file system mounted again, nothing left in the page cache.
    umount "$work/mnt"
    mount "$device" "$work/mnt"
    if cmp -s "$work/mnt/VORKA.DAT" "$work/reference/VORKA.DAT"; then
        data="converted completely"
        sound=$((status == 0))
    elif cmp -s "$work/mnt/VORKA.DAT" "$work/old.dat"; then
        data="unchanged"
        sound=$((status == 1))
    else
        differ=$(cmp -l "$work/mnt/VORKA.DAT" "$work/reference/VORKA.DAT" 2>/dev/null | wc -l || true)
        data="DAMAGED ($differ bytes differ from the conversion)"
        sound=0
    fi
    message=$(tr -d '\033' <"$work/screen" | tr '\n' ' ' | sed -e 's/\[[0-9;]*[mHJ]//g' -e 's/\xc4//g' | iconv -f cp850 -t utf-8 2>/dev/null || true)
    echo "run $run: exit $status, VORKA.DAT $data; screen: ${message:0:300}"
    ((sound)) || lost=1
    umount "$work/mnt"
    losetup -d "$device"
    device=""
done
exit "$lost"
