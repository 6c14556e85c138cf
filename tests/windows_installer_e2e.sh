#!/usr/bin/env bash
# The Windows installer end to end, under Wine in its own Xvfb server:
# installs it silently into a fresh Wine prefix, checks what it put in
# Program Files, the Start menu and the uninstall key, starts the installed
# program and drives one run with the reduction on through its window with
# real input, checks the files and the report, takes a screenshot, then
# uninstalls silently and checks that nothing is left.
# Usage: windows_installer_e2e.sh WINE64 INSTALLER SCREENSHOT
set -euo pipefail
wine=$1 installer=$2 shot=$3
source "$(dirname "$0")/support/x11_session.sh"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
wine_pid=
cleanup() {
  [[ -n $wine_pid ]] && kill "$wine_pid" 2>/dev/null || true
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  stop_session
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "windows e2e: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$shot" 2>/dev/null || true
  exit 1
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_x_server "$work/x"
"$wine" wineboot --init >/dev/null 2>&1
# A Japanese font for the system's dialog font, as a Japanese Windows has
# one; Wine's own stands in for Tahoma and draws kana from a fallback whose
# height its metrics do not allow for.
cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$WINEPREFIX/drive_c/windows/Fonts/"
for font in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2'; do
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$font" \
    /d 'Noto Sans CJK JP' /f >/dev/null 2>&1
done

installed="$WINEPREFIX/drive_c/Program Files/Orvanta"
menu_entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvanta ファイル一括コピー.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta'

"$wine" "$installer" /S || fail "the silent install failed"
for file in orvanta.exe Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
            translations/qtbase_ja.qm orvanta_imaging.dll orvanta-imaging-helper.exe libjpeg-62.dll uninstall.exe; do
  [[ -f $installed/$file ]] || fail "the install lacks $file"
done
[[ -f $menu_entry ]] || fail "no Start menu entry"
# reg export writes UTF-16, where reg query's console would lose the kana.
"$wine" reg export "$uninstall_key" "$(windows_path "$work/uninstall.reg")" /y >/dev/null 2>&1 ||
  fail "no entry in Apps & features"
iconv -f UTF-16 -t UTF-8 "$work/uninstall.reg" | grep -q '^"DisplayName"="Orvanta ファイル一括コピー"' ||
  fail "the entry in Apps & features is not named Orvanta ファイル一括コピー"

# A photo of 640 x 480, to be halved, and a note to copy.
mkdir -p "$work/src/2024/夏" "$work/dest"
python3 -c '
import sys
w, h = 640, 480
sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h) + bytes(v for y in range(h) for x in range(w) for v in (x * 255 // w, y * 255 // h, (x * y) % 256)))
' | cjpeg -quality 90 > "$work/src/2024/夏/IMG_0001.jpg"
printf 'notes' > "$work/src/notes.txt"

wrestool -l "$installed/orvanta.exe" | grep -q "type=group_icon" || fail "orvanta.exe carries no icon"
wrestool -l "$installed/orvanta.exe" | grep -q "type=version" || fail "orvanta.exe carries no version information"

# The installed program, as the Start menu starts it.
start_program() {
  "$wine" 'C:\Program Files\Orvanta\orvanta.exe' >"$work/app.log" 2>&1 &
  wine_pid=$!
  window=$(xdotool search --sync --onlyvisible --name 'Orvanta' | head -n 1)
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

quit_program() {
  click "${QUIT_BUTTON[@]}"
  for _ in $(seq 50); do kill -0 "$wine_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$wine_pid" 2>/dev/null && fail "the quit button did not end the program"
  wine_pid=
}

uninstall() {
  "$wine" 'C:\Program Files\Orvanta\uninstall.exe' /S || fail "the silent uninstall failed"
  for _ in $(seq 100); do [[ -e $installed ]] || break; sleep 0.2; done
  [[ -e $installed ]] && fail "left in Program Files: $(find "$installed")"
  [[ -e $menu_entry ]] && fail "the Start menu entry is left"
  "$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the entry in Apps & features is left"
  return 0
}

start_program

# Positions in the window as Windows' style lays it out (670 x 730).
SRC_BUTTON=(596 39)
NAMES_FIELD=(322 272)
DEST_BUTTON=(596 523)
RESIZE_CHECK=(27 583)
RUN_BUTTON=(200 696)
QUIT_BUTTON=(534 696)

# Windows' folder chooser: the path typed into its name field, then Open.
# Back in the window, Wine takes the first clicks only to activate it:
# clicks on the window's bare margin.
choose_windows_folder() {
  click "$1" "$2"
  focus 'Select Folder'
  xdotool type --delay 2 "$(windows_path "$3")"
  xdotool key alt+o
  sleep 0.8
  xdotool windowfocus --sync "$window"
  click 335 4
  click 335 4
  sleep 0.5
}

choose_windows_folder "${SRC_BUTTON[@]}" "$work/src"
click "${NAMES_FIELD[@]}"
for name in IMG_0001.jpg missing.jpg notes.txt; do
  xdotool type --delay 5 "$name"
  xdotool key Return
done
choose_windows_folder "${DEST_BUTTON[@]}" "$work/dest"
click "${RESIZE_CHECK[@]}"
click "${RUN_BUTTON[@]}"
for _ in $(seq 100); do ls "$work"/dest/copy_report_*.csv >/dev/null 2>&1 && break; sleep 0.2; done
sleep 1
import -window root "$shot"
focus '処理完了'
xdotool key Return
sleep 0.3

size=$(python3 - "$work/dest/IMG_0001.jpg" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
i = 2
while i < len(data):
    marker, length = data[i + 1], int.from_bytes(data[i + 2:i + 4], "big")
    if marker in (0xC0, 0xC1, 0xC2):
        print("%dx%d" % (int.from_bytes(data[i + 7:i + 9], "big"), int.from_bytes(data[i + 5:i + 7], "big")))
        break
    i += 2 + length
PY
) || fail "IMG_0001.jpg was not written"
[[ $size == 320x240 ]] || fail "IMG_0001.jpg is $size, not halved to 320x240"
[[ $(cat "$work/dest/notes.txt" 2>/dev/null) == notes ]] || fail "notes.txt was not copied"
report=$(ls "$work"/dest/copy_report_*.csv) || fail "no report"
grep -q '^IMG_0001.jpg,発見,.*,成功,画像を縮小してコピーしました' "$report" || fail "the report lacks the reduced photo: $(cat "$report")"
grep -q '^missing.jpg,未発見,-,失敗,' "$report" || fail "the report lacks the missing name"
grep -q $',3,2,1,0\r$' "$report" || fail "the report's summary is wrong: $(cat "$report")"

quit_program
# Removed silently, as "Apps & features" would: nothing left behind.
uninstall

# Installed without the photo reduction: the program starts and copies, and
# a run with the reduction on is refused with the library box.
"$wine" "$installer" /S /NOIMAGING || fail "the silent install without the reduction failed"
[[ -f $installed/orvanta.exe ]] || fail "the install without the reduction lacks orvanta.exe"
[[ -e $installed/orvanta_imaging.dll || -e $installed/orvanta-imaging-helper.exe ]] &&
  fail "/NOIMAGING installed the reduction"
rm -rf "$work/dest" && mkdir "$work/dest"
start_program
choose_windows_folder "${SRC_BUTTON[@]}" "$work/src"
click "${NAMES_FIELD[@]}"
xdotool type --delay 5 IMG_0001.jpg
choose_windows_folder "${DEST_BUTTON[@]}" "$work/dest"
click "${RESIZE_CHECK[@]}"
click "${RUN_BUTTON[@]}"
box=$(xdotool search --sync --onlyvisible --name 'ライブラリ未検出' | head -n 1)
sleep 0.5
import -window root "${shot%.png}-without-reduction.png"
xdotool windowfocus --sync "$box"
xdotool key Return
sleep 0.3
[[ -z $(ls "$work/dest") ]] || fail "a refused run left files: $(ls "$work/dest")"
quit_program
uninstall
echo "windows e2e: 1 passed, 0 failed"
