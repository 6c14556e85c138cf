# Sourced by the harnesses that mount file systems for the tests. A run
# killed outright (SIGKILL, the machine's session ending) runs no trap: the
# next run unmounts what it left, detaches its loop devices and removes its
# folder. A folder that a running process still names is a run under way,
# and is left alone.
#
#   clear_leftovers PREFIX    (the folders /tmp/PREFIX.*)
clear_leftovers() {
  local dir mount loop
  for dir in /tmp/"$1".*; do
    [[ -d $dir ]] || continue
    pgrep -f "$dir" >/dev/null && continue
    # Deepest first: one may be served from another.
    awk -v d="$dir/" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r | while read -r mount; do
      umount -l "$mount" 2>/dev/null
    done
    losetup -n -O NAME,BACK-FILE 2>/dev/null | awk -v d="$dir/" 'index($2, d) == 1 { print $1 }' |
      while read -r loop; do losetup -d "$loop" 2>/dev/null; done
    rm -rf "$dir"
  done
}
