#!/usr/bin/env bash
# Runs the pipeline benchmark on a file system that can share blocks between
# files (XFS with reflink, or Btrfs), made in a loop-mounted image file, so
# that the tool's copies can be timed there as well as on the build's own file
# system. Needs root to attach the loop device and mount it; installs
# xfsprogs or btrfs-progs through apt-get when its mkfs is missing. Everything
# it makes (mount, loop device, image) is removed when it ends, however it ends.
#
# usage: bench/loopfs.sh [--fs xfs|btrfs] [--size SIZE] [--image-dir DIR]
#                        [--bench PATH] [-- BENCHMARK OPTIONS]
#   --fs xfs|btrfs   the file system (default xfs)
#   --size SIZE      the image's size, as truncate takes it (default 8G; the
#                    image is sparse; case 1 needs about 4.5 GB in it)
#   --image-dir DIR  where the image file goes (default: the benchmark's folder)
#   --bench PATH     the benchmark (default build/bench/olvex_pipeline_bench)
# Options after -- go to the benchmark, for example: -- --cases 2,3 --runs 3
#
# When it cannot run here (not root, no mkfs and none installable, no loop
# device) it says so on one line starting "loopfs.sh: skipped:" and exits 0.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FS=xfs
SIZE=8G
IMAGE_DIR=
BENCH="$ROOT/build/bench/olvex_pipeline_bench"
BENCH_ARGS=()

usage() {
    sed -n '9,16p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}
die() {
    printf 'loopfs.sh: %s\n' "$*" >&2
    exit 2
}
skip() {
    printf 'loopfs.sh: skipped: %s\n' "$*"
    exit 0
}

while (($# > 0)); do
    case "$1" in
    --fs) FS=${2:?--fs needs a value}; shift 2 ;;
    --size) SIZE=${2:?--size needs a value}; shift 2 ;;
    --image-dir) IMAGE_DIR=${2:?--image-dir needs a value}; shift 2 ;;
    --bench) BENCH=${2:?--bench needs a value}; shift 2 ;;
    --) shift; BENCH_ARGS=("$@"); break ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown option $1" ;;
    esac
done

case "$FS" in
xfs) MKFS=mkfs.xfs PACKAGE=xfsprogs MKFS_ARGS=(-q -f -m reflink=1) ;;
btrfs) MKFS=mkfs.btrfs PACKAGE=btrfs-progs MKFS_ARGS=(-q -f) ;;
*) die "--fs takes xfs or btrfs, not $FS" ;;
esac
[[ -x "$BENCH" ]] || die "no benchmark at $BENCH; build it (cmake --preset bench && cmake --build --preset bench) or name it with --bench"
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
IMAGE_DIR=${IMAGE_DIR:-$(dirname "$BENCH")}

[[ $(id -u) == 0 ]] || skip "needs root to attach a loop device and mount a file system"

# The mkfs programs live in sbin, which a plain PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"
if ! command -v "$MKFS" >/dev/null; then
    echo "loopfs.sh: $MKFS missing; installing $PACKAGE"
    export DEBIAN_FRONTEND=noninteractive
    if ! command -v apt-get >/dev/null; then
        skip "$MKFS is missing and there is no apt-get to install $PACKAGE"
    fi
    if ! apt-get -q -y install "$PACKAGE" </dev/null; then
        apt-get -q update </dev/null || true
        apt-get -q -y install "$PACKAGE" </dev/null || true
    fi
    command -v "$MKFS" >/dev/null || skip "$MKFS is missing and $PACKAGE could not be installed"
fi
command -v losetup >/dev/null || skip "losetup is missing"

IMAGE=
DEVICE=
MOUNT=
finish() {
    local status=$?
    if [[ -n "$MOUNT" ]]; then
        if mountpoint -q "$MOUNT"; then
            umount "$MOUNT" || umount -l "$MOUNT" || true
        fi
        rmdir "$MOUNT" 2>/dev/null || true
    fi
    if [[ -n "$DEVICE" ]]; then
        losetup -d "$DEVICE" 2>/dev/null || true
    fi
    if [[ -n "$IMAGE" ]]; then
        rm -f "$IMAGE"
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

IMAGE=$(mktemp "$IMAGE_DIR/olvex-loopfs-$FS.XXXXXX.img")
truncate -s "$SIZE" "$IMAGE"
"$MKFS" "${MKFS_ARGS[@]}" "$IMAGE" >/dev/null
if ! DEVICE=$(losetup --find --show "$IMAGE" 2>/dev/null); then
    DEVICE=
    skip "no loop device could be attached here"
fi
MOUNT=$(mktemp -d /tmp/olvex-loopfs-mount.XXXXXX)
if ! mount -t "$FS" "$DEVICE" "$MOUNT"; then
    skip "the $FS image could not be mounted (the kernel may lack $FS)"
fi

echo "loopfs.sh: $FS image of $SIZE at $IMAGE, on $DEVICE, mounted at $MOUNT"
# Not exec: the trap must still unmount and remove the image afterwards.
"$BENCH" --folder "$MOUNT" "${BENCH_ARGS[@]}"
