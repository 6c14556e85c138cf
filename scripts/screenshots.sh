#!/usr/bin/env bash
# Takes screenshots of what a user sees, into OUT_DIR (default: shots/):
# the main window at start, with the reduction options on, the progress
# dialog during a run of many names, and the final box.
# Needs a build (scripts/build.sh) and xvfb, xdotool, xclip and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-shots}
mkdir -p "$out"
work=$(mktemp -d)
display=:$((90 + RANDOM % 400))
trap 'kill ${app_pid:-} ${x_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT

python3 bench/make_tree.py "$work/src" --files 40000 --folders 400 --distinct 40000 >/dev/null
find "$work/src" -type f -printf '%f\n' | sort -u | sed -n '1,10000p' > "$work/names.txt"
mkdir "$work/dest"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
x_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"${ORVANTA_BUILD_DIR:-build}/app/orvanta" >/dev/null 2>&1 &
app_pid=$!
window=$(xdotool search --sync --onlyvisible --name 'Orvanta' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5
shot() { import -window root -crop 700x760+0+0 "$out/$1.png"; }
focus() { xdotool windowfocus --sync "$(xdotool search --sync --onlyvisible --name "$1" | head -n 1)"; sleep 0.3; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
choose_folder() {
  click "$1" "$2"; focus "$3"; xdotool type --delay 2 "$4"; xdotool key Return; sleep 0.5
  xdotool windowfocus --sync "$window"
}

shot 1-start
click 29 573
shot 2-reduction-enabled
click 29 573
choose_folder 588 43 'コピー元のフォルダーを選択' "$work/src"
choose_folder 588 505 'コピー先のフォルダーを選択' "$work/dest"
click 313 261
# Paste the names as a user would.
xclip -selection clipboard -i "$work/names.txt" &
sleep 0.3
xdotool key ctrl+v
sleep 1
xdotool mousemove --window "$window" 204 695 click 1
sleep 0.15
shot 3-progress
focus '処理'
sleep 0.2
shot 4-final-box
echo "screenshots in $out/"
