#!/usr/bin/env bash
# Takes screenshots of what a user sees, into OUT_DIR (default: shots/):
# the main window at start, with the reduction options on, the progress
# dialog during a run of many names, and the final box; then the window, the
# dialog and the box again at twice the text size (18 point text, as a KDE
# desktop's font setting gives it), that run set up from the keyboard alone.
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
stop_session

mkdir -p "$work/config" && rm -rf "$work/dest" && mkdir "$work/dest"
printf '[General]\nfont=Noto Sans CJK JP,18,-1,5,50,0,0,0,0,0\n' > "$work/config/kdeglobals"
XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$work/config" \
  start_session "${ORVANTA_BUILD_DIR:-build}/app/orvanta" "$work/app.log"
large() { import -window root -crop 1000x1000+0+0 "$out/$1.png"; }
# From the first control: the source's button, the names, the destination's
# button, the reduction, the run button.
xdotool key Tab space
focus 'コピー元のフォルダーを選択' && xdotool type "$work/src" && xdotool key Return
wait_gone 'コピー元のフォルダーを選択' && xdotool windowfocus --sync "$window"
xclip -selection clipboard -i "$work/names.txt" &
sleep 0.3
xdotool key Tab ctrl+v Tab Tab space
sleep 1
focus 'コピー先のフォルダーを選択' && xdotool type "$work/dest" && xdotool key Return
wait_gone 'コピー先のフォルダーを選択' && xdotool windowfocus --sync "$window"
xdotool key Tab space
large 5-large-text
# The tree's photos are not real: the run copies them as they are.
xdotool key space Tab space
sleep 0.3
large 6-large-text-progress
focus '処理完了'
sleep 0.2
large 7-large-text-final-box
echo "screenshots in $out/"
