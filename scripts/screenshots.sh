#!/usr/bin/env bash
# Takes screenshots of what a user sees, into OUT_DIR (default: shots/):
# the main window at start, with the reduction options on, the progress
# dialog during a run of many names, and the final box.
# Needs a build (scripts/build.sh) and xvfb, xdotool, xclip and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/support/x11_session.sh
out=${1:-shots}
mkdir -p "$out"
work=$(mktemp -d)
trap 'stop_session; rm -rf "$work"' EXIT

python3 bench/make_tree.py "$work/src" --files 40000 --folders 400 --distinct 40000 >/dev/null
find "$work/src" -type f -printf '%f\n' | sort -u | sed -n '1,10000p' > "$work/names.txt"
mkdir "$work/dest"

start_session "${ORVANTA_BUILD_DIR:-build}/app/orvanta" "$work/app.log"
shot() { import -window root -crop 700x760+0+0 "$out/$1.png"; }

shot 1-start
click "${RESIZE_CHECK[@]}"
shot 2-reduction-enabled
click "${RESIZE_CHECK[@]}"
choose_folder "${SRC_BUTTON[@]}" 'コピー元のフォルダーを選択' "$work/src"
choose_folder "${DEST_BUTTON[@]}" 'コピー先のフォルダーを選択' "$work/dest"
click "${NAMES_FIELD[@]}"
# Paste the names as a user would.
xclip -selection clipboard -i "$work/names.txt" &
sleep 0.3
xdotool key ctrl+v
sleep 1
xdotool mousemove --window "$window" "${RUN_BUTTON[@]}" click 1
sleep 0.15
shot 3-progress
focus '処理'
sleep 0.2
shot 4-final-box
echo "screenshots in $out/"
