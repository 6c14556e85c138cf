#!/usr/bin/env bash
# Runs the media tests against real file systems, each on an image of its
# own, mounted as a user's stick would be through Debian's FUSE drivers:
# FAT32 (fusefat), exFAT (exfat-fuse on a loop device), NTFS (ntfs-3g
# under Windows' naming rules), a second exFAT stick for the tests to pull
# out (its driver ended mid-run), and a folder served slowly by
# orvanta-slowfs for the cancel test, for a share whose listings falter, for
# a NAS folder shared by two machines and for a share that goes away. Everything is unmounted and detached
# however the tests end. Exits 77 (skipped) where FUSE or loop devices are
# not to be had, saying why.
#
#   with_media.sh MEDIA_TESTS ORVANTA_SLOWFS [gtest options...]
set -uo pipefail
tests=$1
slowfs=$2
shift 2

skip() {
  echo "media tests skipped: $*"
  exit 77
}
[[ -c /dev/fuse ]] || skip "/dev/fuse is missing"
[[ $(id -u) -eq 0 ]] || skip "mounting images needs root"
for tool in fusefat mount.exfat-fuse ntfs-3g mkfs.vfat mkfs.exfat mkntfs losetup fusermount3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

source "$(dirname "$0")/support/leftovers.sh"
clear_leftovers orvanta-media
work=$(mktemp -d /tmp/orvanta-media.XXXXXX)
mounts=()
loops=()
cleanup() {
  # Last mounted first: one is served from another.
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    mount=${mounts[i]}
    fusermount3 -u "$mount" 2>/dev/null || fusermount -u "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null
  done
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside (a time limit, Ctrl+C), the clean-up runs all the same.
trap 'exit 143' TERM HUP
trap 'exit 130' INT

wait_mounted() {
  for _ in $(seq 100); do
    mountpoint -q "$1" && return 0
    sleep 0.05
  done
  echo "could not mount $1"
  exit 1
}

mkdir -p "$work"/{fat32,fat32b,exfat,stick,ntfs,slow,slow-backing,flaky,flaky-backing,nas,nas-backing,slow-caseless,outage,outage-backing}
truncate -s 40M "$work/fat32.img"
mkfs.vfat -F 32 "$work/fat32.img" >/dev/null
fusefat -o rw+ "$work/fat32.img" "$work/fat32" >/dev/null
mounts+=("$work/fat32")
wait_mounted "$work/fat32"

truncate -s 16M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null
loop=$(losetup -f --show "$work/exfat.img") || skip "no loop device to be had"
loops+=("$loop")
mount.exfat-fuse "$loop" "$work/exfat" 2>/dev/null
mounts+=("$work/exfat")
wait_mounted "$work/exfat"

# A stick whose driver the tests end mid-run, as when it is pulled out:
# exfat-fuse on a loop device is a fuseblk file system, a disk of this
# machine reached through FUSE.
truncate -s 16M "$work/stick.img"
mkfs.exfat "$work/stick.img" >/dev/null
stick_loop=$(losetup -f --show "$work/stick.img") || skip "no loop device to be had"
loops+=("$stick_loop")
mount.exfat-fuse "$stick_loop" "$work/stick" 2>/dev/null
mounts+=("$work/stick")
wait_mounted "$work/stick"

truncate -s 16M "$work/ntfs.img"
mkntfs -F -q -f "$work/ntfs.img" 2>/dev/null
ntfs-3g -o windows_names "$work/ntfs.img" "$work/ntfs"
mounts+=("$work/ntfs")
wait_mounted "$work/ntfs"

# Writes held to 4 MB/s, as on a slow stick; its flushes logged.
ORVANTA_SLOWFS_FSYNC_LOG="$work/fsync.log" "$slowfs" "$work/slow-backing" "$work/slow" 0 4000000 -o max_threads=32
mounts+=("$work/slow")
wait_mounted "$work/slow"

# A share whose listings fail once part-way with EAGAIN ("try again").
# A share that does not tell cases apart and answers each request in 1 ms:
# the slow file system served from a second FAT32 image. The slow file
# system asks it many things at once, which fusefat's multi-threaded loop
# does not survive (its FAT ends up with a loop it walks forever): it
# answers one request at a time (-s), as a share's server would.
truncate -s 16M "$work/fat32b.img"
mkfs.vfat -F 32 "$work/fat32b.img" >/dev/null
fusefat -s -o rw+ "$work/fat32b.img" "$work/fat32b" >/dev/null
mounts+=("$work/fat32b")
wait_mounted "$work/fat32b"
ORVANTA_SLOWFS_GATE="$work/slow-caseless-gate" "$slowfs" "$work/fat32b" "$work/slow-caseless" 1000 -o max_threads=32
mounts+=("$work/slow-caseless")
wait_mounted "$work/slow-caseless"

ORVANTA_SLOWFS_FLAKY_LISTING=11 "$slowfs" "$work/flaky-backing" "$work/flaky" 0
mounts+=("$work/flaky")
wait_mounted "$work/flaky"

# A folder on a NAS that colleagues copy into at once: 2 ms a request; its
# flushes logged, and held while the gate file exists (threads enough for
# two runs' flushes held and the test's own requests).
ORVANTA_SLOWFS_FSYNC_LOG="$work/nas-fsync.log" ORVANTA_SLOWFS_GATE="$work/nas-gate" \
  "$slowfs" "$work/nas-backing" "$work/nas" 2000 -o max_threads=64
mounts+=("$work/nas")
wait_mounted "$work/nas"

# A share that goes away when told: 1 ms a request, and every request
# failing for a while once the test writes its error and length into the
# control file; every request held while the hold file exists; a reply
# lost once when told.
ORVANTA_SLOWFS_OUTAGE="$work/outage-control" ORVANTA_SLOWFS_HOLD="$work/outage-hold" \
  ORVANTA_SLOWFS_LOSE_REPLY="$work/outage-lose-reply" \
  "$slowfs" "$work/outage-backing" "$work/outage" 1000 -o max_threads=64
mounts+=("$work/outage")
wait_mounted "$work/outage"

ORVANTA_OUTAGE_MEDIA="$work/outage" ORVANTA_OUTAGE_CONTROL="$work/outage-control" \
  ORVANTA_OUTAGE_HOLD="$work/outage-hold" ORVANTA_OUTAGE_LOSE_REPLY="$work/outage-lose-reply" \
  ORVANTA_PULLED_STICK="$work/stick" \
  ORVANTA_NAS_MEDIA="$work/nas" ORVANTA_NAS_FSYNC_LOG="$work/nas-fsync.log" ORVANTA_NAS_GATE="$work/nas-gate" \
  ORVANTA_SLOW_CASELESS_GATE="$work/slow-caseless-gate" \
  ORVANTA_FLAKY_MEDIA="$work/flaky" ORVANTA_MEDIA="fat32=$work/fat32:exfat=$work/exfat:ntfs=$work/ntfs" ORVANTA_SLOW_MEDIA="$work/slow" \
  ORVANTA_SLOW_MEDIA_FSYNC_LOG="$work/fsync.log" ORVANTA_SLOW_CASELESS_MEDIA="$work/slow-caseless" \
  "$tests" "$@"
