#!/usr/bin/env bash
# Starts the built program in a real X server and drives it only with real
# input, as a user would: both folders through the real folder chooser, the
# names typed into the field, the run button clicked, the final box
# dismissed. Then checks the copied files and the report on disk.
# Usage: e2e_real_window.sh PATH/TO/orvanta
set -euo pipefail
source "$(dirname "$0")/support/x11_session.sh"
work=$(mktemp -d)
trap 'stop_session; rm -rf "$work"' EXIT

mkdir -p "$work/src/2024/summer" "$work/dest"
printf 'photo bytes' > "$work/src/2024/summer/IMG_0001.jpg"
printf 'notes' > "$work/src/readme.txt"

start_session "$1" "$work/app.log"
choose_folder "${SRC_BUTTON[@]}" 'コピー元のフォルダーを選択' "$work/src"
# Typed again into an emptied field while it does not hold them: a click
# that came while the chooser was still closing gave the field no focus.
for _ in 1 2 3; do
  click "${NAMES_FIELD[@]}"
  xdotool key ctrl+a Delete
  for name in IMG_0001.jpg missing.jpg readme.txt; do
    xdotool type --delay 5 "$name"
    xdotool key Return
  done
  typed=$(field_text)
  [[ $typed == $'IMG_0001.jpg\nmissing.jpg\nreadme.txt' ]] && break
  echo "e2e: the names field held '$typed'; typing the names again" >&2
done
[[ $typed == $'IMG_0001.jpg\nmissing.jpg\nreadme.txt' ]] || session_failed "the names field holds: $typed"
choose_folder "${DEST_BUTTON[@]}" 'コピー先のフォルダーを選択' "$work/dest"
start_run '処理完了'
# The run ends at its final box; Return dismisses it.
dismiss '処理完了'

fail() {
  echo "e2e: $*" >&2
  cat "$work/app.log" "$work"/dest/copy_report_*.csv >&2 2>/dev/null || true
  [[ -n ${E2E_FAILURE_SHOT:-} ]] && import -window root "$E2E_FAILURE_SHOT"
  exit 1
}
[[ $(cat "$work/dest/IMG_0001.jpg" 2>/dev/null) == 'photo bytes' ]] || fail "IMG_0001.jpg was not copied"
[[ $(cat "$work/dest/readme.txt" 2>/dev/null) == 'notes' ]] || fail "readme.txt was not copied"
report=$(ls "$work"/dest/copy_report_*.csv) || fail "no report"
grep -q $'^missing.jpg,未発見,-,失敗,' "$report" || fail "report lacks the missing name"
grep -q $',3,2,1,0\r$' "$report" || fail "report summary is wrong"

click "${QUIT_BUTTON[@]}"
for _ in $(seq 30); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the quit button did not end the program"
app_pid=
echo "e2e: 1 passed, 0 failed"
