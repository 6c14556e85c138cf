#!/usr/bin/env bash
# Starts the built program in a real X server and drives it only with real
# input, as a user would: both folders through the real folder chooser, the
# names typed into the field, the run button clicked, the final box
# dismissed. Then checks the copied files and the report on disk.
# Usage: e2e_real_window.sh PATH/TO/orvanta
set -euo pipefail
program=$1
work=$(mktemp -d)
display=:$((90 + RANDOM % 400))
cleanup() {
  [[ -n ${app_pid:-} ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n ${x_pid:-} ]] && kill "$x_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/src/2024/summer" "$work/dest"
printf 'photo bytes' > "$work/src/2024/summer/IMG_0001.jpg"
printf 'notes' > "$work/src/readme.txt"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
x_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(xdotool search --sync --onlyvisible --name 'Orvanta' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5

# Positions inside the 670 x 730 window as the program lays it out.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
# With no window manager, keyboard focus goes where it is put.
focus() { xdotool windowfocus --sync "$(xdotool search --sync --onlyvisible --name "$1" | head -n 1)"; sleep 0.3; }
choose_folder() {
  click "$1" "$2"
  # The folder chooser opens with its path field focused.
  focus "$3"
  xdotool type --delay 5 "$4"
  xdotool key Return
  sleep 0.5
  xdotool windowfocus --sync "$window"
}

choose_folder 588 43 'コピー元のフォルダーを選択' "$work/src"
click 313 261
for name in IMG_0001.jpg missing.jpg readme.txt; do
  xdotool type --delay 5 "$name"
  xdotool key Return
done
choose_folder 588 505 'コピー先のフォルダーを選択' "$work/dest"
click 204 695
# The run ends at its final box; Return dismisses it.
for _ in $(seq 50); do ls "$work"/dest/copy_report_*.csv >/dev/null 2>&1 && break; sleep 0.2; done
focus '処理完了'
xdotool key Return
sleep 0.3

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

click 538 695
for _ in $(seq 30); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the quit button did not end the program"
app_pid=
echo "e2e: 1 passed, 0 failed"
