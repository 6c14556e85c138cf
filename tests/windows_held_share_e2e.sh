#!/usr/bin/env bash
# The folder chooser and the save dialog on a share that holds every
# request, under Wine set up as a Japanese Windows: the place typed is on a
# share gone silent. The window stays drawn and says the share does not
# answer, counting the seconds; a cancel there ends the chooser at once,
# and the window takes input again: a run is made as usual. Its report,
# which the destination cannot take, is then to be saved onto the held
# share, and the save dialog waits the same way.
# Usage: windows_held_share_e2e.sh WINE64 ZIP SLOWFS
set -euo pipefail
WINE=$1 zip=$2 slowfs=$3
[[ -e /dev/fuse ]] || { echo "windows held: no FUSE here" >&2; exit 77; }
source "$(dirname "$0")/support/windows_session.sh"
start_windows "$(mktemp -d)"
unmount_share() {
  rm -f "$work/hold"
  fusermount3 -u "$work/share" 2>/dev/null || umount -l "$work/share" 2>/dev/null || true
  end_windows
}
trap unmount_share EXIT
make_source_tree

mkdir -p "$work/backing/held" "$work/share" "$work/program"
ORVANTA_SLOWFS_HOLD="$work/hold" "$slowfs" "$work/backing" "$work/share" 0
for _ in $(seq 100); do mountpoint -q "$work/share" && break; sleep 0.1; done
mountpoint -q "$work/share" || fail "the share did not mount"
(cd "$work/program" && python3 -m zipfile -e "$zip" .) || fail "the zip could not be unpacked"
program=$(windows_path "$(find "$work/program" -name orvanta.exe)")

# held CHOOSER_TITLE PLACE [CHECK]: in the chooser shown, PLACE on the held
# share typed and chosen; the window waits counting, and once that is
# cancelled, with the share still holding the chooser, CHECK (if given)
# shows the window takes input. Windows ends a chooser's process, and its
# window with it, as it is cancelled; under Wine a process whose request
# the share has taken ends only once the share answers (Linux keeps it
# till then), and its window, which stays over the program's meanwhile,
# goes then.
held() {
  focus "$1"
  touch "$work/hold"
  xdotool type --delay 2 "$(windows_path "$2")"
  xdotool key Return
  waits_counting
  [[ -z ${3:-} ]] || "$3"
  rm -f "$work/hold"
  wait_gone "$1"
}

# Names typed into the window's field and read back. Under Wine the held
# chooser's window stays over the program's until the share answers: the
# window is moved clear of it first, as a user would drag it.
names_field_takes_typing() {
  local typed
  xdotool windowmove "$window" 0 0
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$window"
    click "${NAMES_FIELD[@]}"
    xdotool key ctrl+a
    xdotool type --delay 5 typed.txt
    typed=$(field_text)
    [[ $typed == typed.txt ]] && break
  done
  [[ $typed == typed.txt ]] || fail "the window took no input after the cancel: its names field holds '$typed'"
  xdotool key ctrl+a Delete
}

start_program "$program"
click "${SRC_BUTTON[@]}"
# A chooser that answers is never said to wait, past the patience given to
# one starting (10 s): its beats reach the program.
focus 'コピー元のフォルダーを選択'
sleep 11
xdotool search --onlyvisible --name '共有フォルダーの応答を待っています' >/dev/null 2>&1 &&
  fail "a chooser that answers was said to wait for the share"
held 'コピー元のフォルダーを選択' "$work/share/held" names_field_takes_typing

# A run as usual, into a destination gone before it starts, so that its
# report is offered to be saved elsewhere.
choose_windows_folder "${SRC_BUTTON[@]}" "$work/src"
click "${NAMES_FIELD[@]}"
xdotool type --delay 5 notes.txt
mkdir -p "$work/dest"
choose_windows_folder "${DEST_BUTTON[@]}" "$work/dest"
rmdir "$work/dest"
click "${RUN_BUTTON[@]}"
box=$(window_named '処理完了') || exit 1
for keys in Tab shift+Tab; do
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key "$keys" space
  gone_within '処理完了' 5 && break
done
wait_gone '処理完了'
held 'CSVログの保存先を選択' "$work/share/held/report.csv"

# The share answers again, and the window takes input: the quit button ends
# the program.
xdotool windowfocus --sync "$window"
click 335 4
quit_program
echo "windows held: 1 passed, 0 failed"
