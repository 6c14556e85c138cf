#!/usr/bin/env bash
# The folder chooser and the save dialog on a share that holds every
# request, in the real window: the place typed is on a share gone silent.
# The window stays drawn and says the share does not answer, counting the
# seconds; a cancel there ends the chooser at once, and the window takes
# input again: a folder elsewhere is chosen as usual. A report saved onto
# a share that holds the save is said to wait the same way; cancelled, it
# is offered to be saved in another place.
# Usage: held_share_real_window.sh PATH/TO/orvanta PATH/TO/orvanta-slowfs
set -euo pipefail
[[ -e /dev/fuse ]] || { echo "held: no FUSE here" >&2; exit 77; }
source "$(dirname "$0")/support/x11_session.sh"
work=$(mktemp -d)
cleanup() {
  local status=$?
  stop_session
  (( status == 0 )) || cat "$work/app.log" >&2 2>/dev/null || true
  rm -f "$work/hold" "$work/gate"
  fusermount3 -u "$work/share" 2>/dev/null || umount -l "$work/share" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/backing/held" "$work/backing/free" "$work/share" "$work/src" "$work/dest"
printf 'a' > "$work/src/a.txt"
ORVANTA_SLOWFS_HOLD="$work/hold" ORVANTA_SLOWFS_GATE="$work/gate" "$2" "$work/backing" "$work/share" 0
for _ in $(seq 100); do mountpoint -q "$work/share" && break; sleep 0.1; done
mountpoint -q "$work/share" || { echo "held: the share did not mount" >&2; exit 1; }

# held CHOOSER_TITLE PLACE: in the chooser shown, PLACE on the held share is
# typed and chosen; the window waits counting, and a cancel there ends the
# chooser.
held() {
  focus "$1"
  xdotool type --delay 2 "$2"
  xdotool key Return
  waits_counting
  # Its window goes at once, though its process stays while the share holds it.
  wait_gone "$1"
}

# take_offer TITLE: the box titled so, its second button (beside OK, which
# has the focus) pressed.
take_offer() {
  focus "$1"
  for keys in Tab shift+Tab; do
    xdotool key "$keys" space
    gone_within "$1" 5 && return 0
    focus "$1"
  done
  session_failed "the box titled $1 took no offer"
}

start_session "$1" "$work/app.log"
touch "$work/hold"
click "${SRC_BUTTON[@]}"
held 'コピー元のフォルダーを選択' "$work/share/held/"
# The share answers again from here, until it holds the last chooser.
rm -f "$work/hold"
# The window takes input again.
choose_folder "${SRC_BUTTON[@]}" 'コピー元のフォルダーを選択' "$work/src"
for _ in 1 2 3; do
  focus 'Orvanta'
  click "${SRC_ENTRY[@]}"
  chosen=$(field_text)
  [[ $chosen == "$work/src" ]] && break
done
[[ $chosen == "$work/src" ]] || session_failed "the source folder holds '$chosen'"

# A report the destination cannot take (it is gone), offered to be saved
# elsewhere: saved where the share holds it, then the save dialog on the
# held share.
for _ in 1 2 3; do
  click "${NAMES_FIELD[@]}"
  xdotool key ctrl+a Delete
  xdotool type --delay 5 a.txt
  [[ $(field_text) == a.txt ]] && break
done
choose_folder "${DEST_BUTTON[@]}" 'コピー先のフォルダーを選択' "$work/dest"
rmdir "$work/dest"
start_run '処理完了'
take_offer '処理完了'
# Saved where the share holds its putting in place.
echo 'rename report.csv' > "$work/gate"
type_path 'CSVログの保存先を選択' "$work/share/free/report.csv"
waits_counting
take_offer '保存エラー'
touch "$work/hold"
held 'CSVログの保存先を選択' "$work/share/held/report.csv"
# The share answers again, and the window takes input: the quit button
# ends the program, once the save it let go has been answered.
rm -f "$work/hold" "$work/gate"
click "${QUIT_BUTTON[@]}"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && session_failed "the quit button did not end the program"
app_pid=
echo "held: 1 passed, 0 failed"
