#!/usr/bin/env bash
# Runs the share tests against a real SMB server: Debian's Samba on the
# loopback address with a throwaway configuration in a temporary folder,
# its share reached the two ways a Linux desktop without the kernel's SMB
# client reaches a NAS: smbnetfs (FUSE over libsmbclient) and GNOME's GVfs
# (gvfsd and gvfsd-fuse in a session bus of this script's own, the share
# mounted with gio). Every process started here is ended by its own pid,
# and every mount unmounted, however the tests end. Exits 77 (skipped)
# where the tools, FUSE or root are not to be had, saying why.
#
#   with_samba.sh SAMBA_TESTS [gtest options...]
set -uo pipefail
skip() {
  echo "share tests skipped: $*"
  exit 77
}
[[ -c /dev/fuse ]] || skip "/dev/fuse is missing"
[[ $(id -u) -eq 0 ]] || skip "serving a share as its files' owner needs root"
for tool in smbd smbclient smbnetfs dbus-run-session gio fusermount3 unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[[ -x /usr/libexec/gvfsd && -x /usr/libexec/gvfsd-fuse && -x /usr/libexec/gvfsd-smb ]] || skip "GVfs's daemons are not installed"
# GVfs needs a session bus: the script goes on inside one of its own.
if [[ -z ${ORVANTA_IN_SESSION_BUS:-} ]]; then
  ORVANTA_IN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
tests=$1
shift

source "$(dirname "$0")/support/leftovers.sh"
clear_leftovers orvanta-samba
work=$(mktemp -d /tmp/orvanta-samba.XXXXXX)
pids=()
mounts=()
cleanup() {
  [[ -n ${gvfs_mounted:-} ]] && timeout 10 gio mount -u smb://127.0.0.1/nas >/dev/null 2>&1
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    fusermount3 -u "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  # The server, however often a test restarted it.
  [[ -f $work/smbd.pid ]] && kill "$(cat "$work/smbd.pid")" 2>/dev/null
  # Each ends in its own time: waited for, then ended for good.
  for _ in $(seq 50); do
    pgrep -f "$work" >/dev/null || break
    sleep 0.1
  done
  pkill -KILL -f "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside (a time limit, Ctrl+C), the clean-up runs all the same.
trap 'exit 143' TERM HUP
trap 'exit 130' INT

mkdir -p "$work"/{share,lock,state,cache,private,home/.smb,smbnetfs,runtime}
chmod 700 "$work/runtime"
cat >"$work/smb.conf" <<CONF
[global]
  server role = standalone server
  interfaces = lo
  bind interfaces only = yes
  map to guest = Bad User
  server min protocol = SMB2
  disable netbios = yes
  pid directory = $work
  lock directory = $work/lock
  state directory = $work/state
  cache directory = $work/cache
  private dir = $work/private
  log file = $work/log.%m
[nas]
  path = $work/share
  read only = no
  guest ok = yes
  force user = root
CONF
smbd -D -s "$work/smb.conf" || skip "smbd would not start"
for _ in $(seq 100); do
  smbclient -N //127.0.0.1/nas -c ls >/dev/null 2>&1 && break
  sleep 0.1
done
smbclient -N //127.0.0.1/nas -c ls >/dev/null 2>&1 || { echo "the share does not answer"; exit 1; }

wait_for() {
  for _ in $(seq 200); do
    [[ -d $1 ]] && return 0
    sleep 0.05
  done
  echo "$1 did not appear"
  exit 1
}

# smbnetfs, with its own configuration in a home of this script's.
cp /etc/smbnetfs.conf "$work/home/.smb/smbnetfs.conf"
echo 'include "smbnetfs.auth"' >>"$work/home/.smb/smbnetfs.conf"
echo 'auth "guest" ""' >"$work/home/.smb/smbnetfs.auth"
chmod 600 "$work/home/.smb/smbnetfs.auth"
printf '[global]\nclient min protocol = SMB2\n' >"$work/home/.smb/smb.conf"
HOME=$work/home smbnetfs "$work/smbnetfs" -o allow_other
mounts+=("$work/smbnetfs")
wait_for "$work/smbnetfs/127.0.0.1/nas"

# GVfs, as GNOME's file manager reaches a share.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR/gvfs"
/usr/libexec/gvfsd --no-fuse >"$work/gvfsd.log" 2>&1 &
pids+=($!)
# Until this gvfsd holds its name, gvfsd-fuse and gio would have the bus
# start another, which mounts its own gvfsd-fuse outside this folder.
timeout 10 gdbus wait --session org.gtk.vfs.Daemon
/usr/libexec/gvfsd-fuse "$XDG_RUNTIME_DIR/gvfs" -f >"$work/gvfsd-fuse.log" 2>&1 &
pids+=($!)
mounts+=("$XDG_RUNTIME_DIR/gvfs")
gvfs_share=$XDG_RUNTIME_DIR/gvfs/smb-share:server=127.0.0.1,share=nas
for _ in $(seq 50); do
  gio mount -a smb://127.0.0.1/nas >/dev/null 2>&1 </dev/null && break
  sleep 0.2
done
gvfs_mounted=1
wait_for "$gvfs_share"

ORVANTA_SAMBA_CONF=$work/smb.conf ORVANTA_SAMBA_PIDFILE=$work/smbd.pid ORVANTA_SAMBA_SHARE=$work/share \
  ORVANTA_SMBNETFS_SHARE=$work/smbnetfs/127.0.0.1/nas ORVANTA_GVFS_SHARE=$gvfs_share \
  "$tests" "$@"
