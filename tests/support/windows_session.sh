# Shared by the Windows end-to-end tests: a fresh Wine prefix set up as a
# Japanese Windows (Japanese system locale, a Japanese dialog font) in its
# own Xvfb server, and the moves a user makes in the program's window.
# Source it with WINE set to wine64's path, then call start_windows WORK;
# the EXIT trap it sets ends Wine and the X server and removes WORK.
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

wine_pid=
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

fail() {
  echo "windows e2e: $*" >&2
  [[ -n ${DISPLAY:-} && -n ${shot:-} ]] && import -window root "${shot%.png}-failed.png" 2>/dev/null || true
  exit 1
}

end_windows() {
  [[ -n $wine_pid ]] && kill "$wine_pid" 2>/dev/null || true
  "$(dirname "$WINE")/wineserver" -k 2>/dev/null || true
  stop_session
  [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
}

# A fresh prefix under WORK, speaking Japanese.
start_windows() {
  work=$1
  trap end_windows EXIT
  # Wine names the user's folders after USER, which a CI run may lack, and
  # links Desktop, Documents and the like into HOME: the test's own.
  mkdir -p "$work/home"
  export WINEPREFIX=$work/prefix WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 USER=${USER:-$(id -un)} \
    HOME=$work/home
  # Room for the window at 150 %.
  SCREEN_SIZE=1920x1200 start_x_server "$work/x"
  "$WINE" wineboot --init >/dev/null 2>&1
  # Wine's own stands in for Tahoma and draws kana from a fallback whose
  # height its metrics do not allow for: the dialog font is Noto CJK (which
  # Wine finds among the system's fonts), as a Japanese Windows has a
  # Japanese one.
  for font in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'MS UI Gothic' 'Yu Gothic UI' 'Meiryo UI'; do
    "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$font" \
      /d 'Noto Sans CJK JP' /f >/dev/null 2>&1
  done
  "$WINE" reg query 'HKCU\Control Panel\International' /v LocaleName 2>/dev/null | grep -q ja-JP ||
    fail "Wine does not speak Japanese (is the ja_JP.UTF-8 locale installed?)"
}

# The screen's logical pixels per inch, as Windows' display scaling sets
# them: 96 at 100 %, 120 at 125 %, 144 at 150 %.
set_dpi() {
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$WINE" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
    /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$WINE" wineboot --restart >/dev/null 2>&1 || true
}

# Windows' "Make text bigger" at PERCENT: the system's fonts, the dialog
# font among them (which the program's text follows), at that size of a
# Japanese Windows' 12-pixel Yu Gothic UI, drawn by Noto CJK as above.
set_text_size() {
  local font
  font=$(python3 -c 'import struct, sys
face = "Noto Sans CJK JP".encode("utf-16-le").ljust(64, b"\0")
print((struct.pack("<5i8B", -12 * int(sys.argv[1]) // 100, 0, 0, 0, 400, 0, 0, 0, 128, 0, 0, 0, 0x22) + face).hex())' "$1")
  for metric in MessageFont StatusFont MenuFont CaptionFont SmCaptionFont IconFont; do
    "$WINE" reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v "$metric" /t REG_BINARY /d "$font" /f >/dev/null 2>&1
  done
  "$WINE" wineboot --restart >/dev/null 2>&1 || true
}

# start_program WINDOWS_PATH: the program as the Start menu starts it.
start_program() {
  "$WINE" "$1" >"$work/app.log" 2>&1 &
  wine_pid=$!
  window=$(window_named 'Orvanta')
  [[ -n $window ]] || fail "the program's window did not appear"
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

# start_photo_run WINDOWS_PATH DEST: the program started, one photo's name
# typed, the reduction turned on and the run started.
start_photo_run() {
  start_program "$1"
  choose_windows_folder "${SRC_BUTTON[@]}" "$work/src"
  click "${NAMES_FIELD[@]}"
  xdotool type --delay 5 IMG_0001.jpg
  choose_windows_folder "${DEST_BUTTON[@]}" "$2"
  click "${RESIZE_CHECK[@]}"
  click "${RUN_BUTTON[@]}"
}

quit_program() {
  click "${QUIT_BUTTON[@]}"
  for _ in $(seq 50); do kill -0 "$wine_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$wine_pid" 2>/dev/null && fail "the quit button did not end the program"
  wine_pid=
}

# Ends the program by its window's close box (Alt+F4), wherever its
# buttons stand.
close_program() {
  xdotool windowfocus --sync "$window"
  xdotool key alt+F4
  for _ in $(seq 50); do kill -0 "$wine_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$wine_pid" 2>/dev/null && fail "closing the window did not end the program"
  wine_pid=
}

# Positions in the window as Windows' style lays it out (670 x 730 at 96 dpi).
SRC_BUTTON=(596 39)
NAMES_FIELD=(322 272)
DEST_BUTTON=(596 523)
RESIZE_CHECK=(27 583)
RUN_BUTTON=(200 696)
QUIT_BUTTON=(534 696)

# Windows' folder chooser, titled as the window asks: the path typed into its name
# field, then Return. Back in the window, Wine takes the first clicks only
# to activate it: clicks on the window's bare margin.
choose_windows_folder() {
  click "$1" "$2"
  focus 'のフォルダーを選択'
  xdotool type --delay 2 "$(windows_path "$3")"
  xdotool key Return
  wait_gone 'のフォルダーを選択'
  xdotool windowfocus --sync "$window"
  click 335 4
  click 335 4
  sleep 0.5
}

# The tree every run copies from: a photo of 640 x 480 to be halved, a note,
# and a receipt whose Japanese name is pasted into the names field.
make_source_tree() {
  mkdir -p "$work/src/2024/夏" "$work/src/経理"
  python3 -c '
import sys
w, h = 640, 480
sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h) + bytes(v for y in range(h) for x in range(w) for v in (x * 255 // w, y * 255 // h, (x * y) % 256)))
' | cjpeg -quality 90 >"$work/src/2024/夏/IMG_0001.jpg"
  printf 'notes' >"$work/src/notes.txt"
  printf 'receipt' >"$work/src/経理/領収書 2024年.txt"
}

# drive_run DEST [reduce]: one run from the source tree into DEST through
# the window, the names typed and pasted, the reduction on when asked;
# SHOT (if set) is taken at the final box, which is then dismissed.
drive_run() {
  local dest=$1 reduce=${2:-}
  rm -rf "$dest" && mkdir -p "$dest"
  choose_windows_folder "${SRC_BUTTON[@]}" "$work/src"
  click "${NAMES_FIELD[@]}"
  for name in IMG_0001.jpg missing.jpg notes.txt; do
    xdotool type --delay 5 "$name"
    xdotool key Return
  done
  printf '領収書 2024年.txt' | xclip -selection clipboard -i 2>/dev/null
  xdotool key ctrl+v
  choose_windows_folder "${DEST_BUTTON[@]}" "$dest"
  [[ -n $reduce ]] && click "${RESIZE_CHECK[@]}"
  click "${RUN_BUTTON[@]}"
  local box
  box=$(window_named '処理完了')
  [[ -n $box ]] || fail "the run's final box did not appear"
  # Drawn once it takes focus.
  xdotool windowfocus --sync "$box"
  sleep 0.5
  [[ -n ${SHOT:-} ]] && import -window root "$SHOT"
  xdotool key Return
  wait_gone '処理完了'
}

# check_run DEST: what a run with the reduction on leaves in DEST.
check_run() {
  local dest=$1 size report
  size=$(python3 - "$dest/IMG_0001.jpg" <<'PY'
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
  [[ $(cat "$dest/notes.txt" 2>/dev/null) == notes ]] || fail "notes.txt was not copied"
  [[ $(cat "$dest/領収書 2024年.txt" 2>/dev/null) == receipt ]] || fail "領収書 2024年.txt was not copied"
  report=$(ls "$dest"/copy_report_*.csv) || fail "no report"
  grep -q '^IMG_0001.jpg,発見,.*,成功,画像を縮小してコピーしました' "$report" ||
    fail "the report lacks the reduced photo: $(cat "$report")"
  grep -q '^missing.jpg,未発見,-,失敗,' "$report" || fail "the report lacks the missing name"
  grep -q '^領収書 2024年.txt,発見,.*,成功,' "$report" || fail "the report lacks the pasted name: $(cat "$report")"
  grep -q $',4,3,1,0\r$' "$report" || fail "the report's summary is wrong: $(cat "$report")"
}

# remedy_named BOX COMMAND: the library box names COMMAND as what brings the
# reduction; dismissed.
remedy_named() {
  xdotool windowfocus --sync "$1"
  local text
  text=$(field_text)
  grep -qF "$2" <<<"$text" || fail "the library box does not name $2: $text"
  xdotool key Return
  wait_gone 'ライブラリ未検出'
}
