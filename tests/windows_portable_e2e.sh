#!/usr/bin/env bash
# The portable zip end to end, under Wine set up as a Japanese Windows: the
# zip unpacked into a folder with a Japanese name, its program driven
# through one run with the reduction on, then the folder removed. The
# registry and the user's profile are then as they were: the program wrote
# nothing but the run's destination. Then the window at 125 % and 150 %
# display scaling (120 and 144 dpi) and at 200 % text size, screenshots
# beside SCREENSHOT; and, its reduction's module taken away, the library
# box naming the zip to unpack again. And while a run of photos goes on,
# a log-off's question (WM_QUERYENDSESSION, sent to the window as Windows
# sends it, the log-off then called off) is answered no, and once the run
# is over, yes. (Wine does not
# implement ShutdownBlockReasonCreate, which names the reason on Windows'
# log-off screen: the answer itself is what is tested.)
# Usage: windows_portable_e2e.sh WINE64 ZIP SCREENSHOT TEST_CHILD
set -euo pipefail
WINE=$1 zip=$2 shot=$3 child=$4
source "$(dirname "$0")/support/windows_session.sh"
start_windows "$(mktemp -d)"
make_source_tree

# The registry, and every file of the prefix but the run's with its
# content, once Wine has written them out (wineserver saves the registry
# when it ends). Wine's own first-run settling is done by then. The user's
# folders (Desktop, Documents...) are links into the test's own home, and
# are followed.
snapshot() {
  "$(dirname "$WINE")/wineserver" -w
  {
    # Each key's line carries the time it was last written: the keys and
    # values are compared. Left out: the three keys Wine itself writes anew
    # as each program's display starts (the display adapters' and monitors'
    # classes, with the time, and the network cards), which no program of
    # the user's writes.
    for hive in system user userdef; do
      sed -E 's/^(\[.*\]) [0-9]+$/\1/; /^#time=/d' "$WINEPREFIX/$hive.reg" |
        awk 'function under(key) { return index($0, "[" key) == 1 }
          /^\[/ { wine = under("Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards") ||
                         under("System\\\\CurrentControlSet\\\\Control\\\\Class\\\\{4D36E968-E325-11CE-BFC1-08002BE10318}") ||
                         under("System\\\\CurrentControlSet\\\\Control\\\\Class\\\\{4D36E96E-E325-11CE-BFC1-08002BE10318}") }
          !wine'
    done
    (cd "$WINEPREFIX/drive_c" && find -L . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum &&
      find -L . -type d | LC_ALL=C sort)
  } >"$1"
}

folder="$work/ポータブル版"
mkdir -p "$folder"
(cd "$folder" && python3 -m zipfile -e "$zip" .) || fail "the zip could not be unpacked"
program_folder=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name 'Orvanta-*-portable')
[[ -n $program_folder ]] || fail "the zip holds no Orvanta-VERSION-portable folder: $(ls "$folder")"
for file in orvanta.exe Qt6Widgets.dll platforms/qwindows.dll translations/qtbase_ja.qm orvanta_imaging.dll \
            orvanta-imaging-helper.exe libjpeg-62.dll; do
  [[ -f $program_folder/$file ]] || fail "the zip lacks $file"
done
program=$(windows_path "$program_folder/orvanta.exe")

# Wine settles its display, monitors and fonts in the first program with a
# window: Notepad's, opened and closed, before the snapshot.
# Its window may be found before it takes keys: asked to close until it has.
"$WINE" notepad >/dev/null 2>&1 &
notepad_pid=$!
for _ in $(seq 150); do
  kill -0 "$notepad_pid" 2>/dev/null || break
  for notepad in $(xdotool search --onlyvisible --name 'メモ帳' 2>/dev/null); do
    xdotool windowfocus "$notepad" key alt+F4 2>/dev/null || true
  done
  sleep 0.2
done
kill -0 "$notepad_pid" 2>/dev/null && fail "Notepad did not close"
snapshot "$work/before"
start_program "$program"
SHOT=$shot drive_run "$work/dest" reduce
check_run "$work/dest"
quit_program
snapshot "$work/after"
diff -u "$work/before" "$work/after" >"$work/changes" || fail "the program changed the registry or the profile: $(head -c 3000 "$work/changes")"

# Sharp at 125 % and 150 %: the window laid out at the larger size.
for dpi in 120 144; do
  set_dpi "$dpi"
  start_program "$program"
  width=$(xwininfo -id "$window" | awk '/Width:/ {print $2}')
  expected=$((670 * dpi / 96))
  (( width >= expected - 20 && width <= expected + 20 )) || fail "at $dpi dpi the window is $width wide, not about $expected"
  import -window root "${shot%.png}-${dpi}dpi.png"
  close_program
done
set_dpi 96

# At 200 % text size: the window grows with its text and opens whole on the
# screen (the screenshot shows every text whole).
set_text_size 200
start_program "$program"
read -r x y width height < <(xwininfo -id "$window" |
  awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2}
       END {print x, y, w, h}')
(( width >= 800 )) || fail "at 200 % text the window is $width wide, as at normal text"
(( x >= 0 && y >= 0 && x + width <= 1920 && y + height <= 1200 )) ||
  fail "at 200 % text the window lies off the screen: $width x $height at $x, $y"
import -window root "${shot%.png}-text200.png"
close_program
set_text_size 100

# The session's end refused while a run goes on, let through once it is over.
mkdir -p "$work/many"
convert -size 4000x3000 gradient:navy-orange -quality 90 "$work/many/P000.jpg"
for i in $(seq 1 59); do ln "$work/many/P000.jpg" "$work/many/P$(printf %03d "$i").jpg"; done
rm -rf "$work/dest" && mkdir "$work/dest"
start_program "$program"
choose_windows_folder "${SRC_BUTTON[@]}" "$work/many"
click "${NAMES_FIELD[@]}"
(cd "$work/many" && ls) | xclip -selection clipboard -i 2>/dev/null
xdotool key ctrl+v
choose_windows_folder "${DEST_BUTTON[@]}" "$work/dest"
click "${RESIZE_CHECK[@]}"
click "${RUN_BUTTON[@]}"
[[ -n $(window_named '処理中...') ]] || fail "the run did not start"
asked=$("$WINE" "$child" ask-session-end "Orvanta（画像縮小機能付き）" 2>/dev/null | tr -d '\r') ||
  fail "the window could not be asked whether the session may end"
[[ -z $(xdotool search --name '処理完了' 2>/dev/null) ]] ||
  fail "the run was over before the session's end was asked"
[[ $asked == "answer: 0" ]] || fail "during a run, the session's end was answered \"$asked\""
box=$(window_named '処理完了')
[[ -n $box ]] || fail "the run's final box did not appear"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_gone '処理完了'
asked=$("$WINE" "$child" ask-session-end "Orvanta（画像縮小機能付き）" 2>/dev/null | tr -d '\r') ||
  fail "the idle window could not be asked whether the session may end"
[[ $asked == "answer: 1" ]] || fail "idle, the session's end was answered \"$asked\""
quit_program

# A portable copy without its reduction: unpacked again, not installed.
rm "$program_folder/orvanta_imaging.dll"
rm -rf "$work/dest" && mkdir "$work/dest"
start_photo_run "$program" "$work/dest"
remedy_named "$(window_named 'ライブラリ未検出')" "tar -xf $(basename "$zip")"
quit_program

rm -rf "$folder"
echo "windows portable e2e: 5 passed, 0 failed"
