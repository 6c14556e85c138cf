#!/usr/bin/env bash
# The Windows installer end to end, under Wine set up as a Japanese Windows
# in its own Xvfb server:
# - for all users, silently: what it put in Program Files, the common Start
#   menu and the uninstall key (HKLM); one run with the reduction on driven
#   through the installed program's window with real input, a screenshot;
#   removed silently, leaving nothing;
# - for all users without the reduction: the program copies, and a run with
#   the reduction on gets the library box;
# - for this user alone (/CurrentUser): into %LOCALAPPDATA%\Programs, the
#   user's own Start menu and uninstall key (HKCU), nothing in Program Files
#   or HKLM; one run; removed silently, leaving nothing.
# Usage: windows_installer_e2e.sh WINE64 INSTALLER SCREENSHOT
set -euo pipefail
WINE=$1 installer=$2 shot=$3
source "$(dirname "$0")/support/windows_session.sh"
start_windows "$(mktemp -d)"
make_source_tree

product='Orvanta ファイル一括コピー'
all_users_folder="$WINEPREFIX/drive_c/Program Files/Orvanta"
all_users_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
all_users_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta'
user_folder="$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs/Orvanta"
user_menu="$WINEPREFIX/drive_c/users/$USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta'

# check_entry KEY FOLDER: the entry in "Apps & features", named and
# pointing at the install. reg export writes UTF-16, where reg query's
# console would lose the kana.
check_entry() {
  "$WINE" reg export "$1" "$(windows_path "$work/entry.reg")" /y >/dev/null 2>&1 || fail "no entry $1"
  local entry
  entry=$(iconv -f UTF-16 -t UTF-8 "$work/entry.reg")
  grep -q "^\"DisplayName\"=\"$product\"" <<<"$entry" || fail "the entry $1 is not named $product"
  grep -qiF "\"InstallLocation\"=\"${2//\\/\\\\}\"" <<<"$entry" || fail "the entry $1 does not name $2: $entry"
}

# check_installed FOLDER: the program, Qt, the reduction and the uninstaller.
check_installed() {
  for file in orvanta.exe Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
              translations/qtbase_ja.qm orvanta_imaging.dll orvanta-imaging-helper.exe libjpeg-62.dll uninstall.exe; do
    [[ -f $1/$file ]] || fail "the install lacks $file"
  done
}

# uninstall UNINSTALLER FOLDER MENU_ENTRY KEY: removed silently, as "Apps &
# features" would: nothing left behind.
uninstall() {
  "$WINE" "$1" /S || fail "the silent uninstall failed"
  # The uninstaller hands over to a copy of itself and returns at once.
  for _ in $(seq 100); do [[ -e $2 || -e $3 ]] || break; sleep 0.2; done
  [[ -e $2 ]] && fail "left after uninstalling: $(find "$2")"
  [[ -e $3 ]] && fail "the Start menu entry is left"
  "$WINE" reg query "$4" >/dev/null 2>&1 && fail "the entry in Apps & features is left"
  return 0
}

# For all users.
"$WINE" "$installer" /S /AllUsers || fail "the silent install for all users failed"
check_installed "$all_users_folder"
[[ -f $all_users_menu ]] || fail "no Start menu entry for all users"
check_entry "$all_users_key" 'C:\Program Files\Orvanta'
wrestool -l "$all_users_folder/orvanta.exe" | grep -q "type=group_icon" || fail "orvanta.exe carries no icon"
wrestool -l "$all_users_folder/orvanta.exe" | grep -q "type=version" || fail "orvanta.exe carries no version information"
start_program 'C:\Program Files\Orvanta\orvanta.exe'
SHOT=$shot drive_run "$work/dest" reduce
check_run "$work/dest"
quit_program
uninstall 'C:\Program Files\Orvanta\uninstall.exe' "$all_users_folder" "$all_users_menu" "$all_users_key"

# For all users, without the photo reduction: the program starts and
# copies, and a run with the reduction on is refused with the library box.
"$WINE" "$installer" /S /AllUsers /NOIMAGING || fail "the silent install without the reduction failed"
[[ -f $all_users_folder/orvanta.exe ]] || fail "the install without the reduction lacks orvanta.exe"
[[ -e $all_users_folder/orvanta_imaging.dll || -e $all_users_folder/orvanta-imaging-helper.exe ]] &&
  fail "/NOIMAGING installed the reduction"
rm -rf "$work/dest" && mkdir "$work/dest"
start_program 'C:\Program Files\Orvanta\orvanta.exe'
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
uninstall 'C:\Program Files\Orvanta\uninstall.exe' "$all_users_folder" "$all_users_menu" "$all_users_key"

# For this user alone: nothing for all users is touched.
"$WINE" "$installer" /S /CurrentUser || fail "the silent install for this user failed"
check_installed "$user_folder"
[[ -f $user_menu ]] || fail "no Start menu entry for this user"
check_entry "$user_key" 'C:\users\'"$USER"'\AppData\Local\Programs\Orvanta'
[[ -e $all_users_folder ]] && fail "an install for this user wrote into Program Files"
[[ -e $all_users_menu ]] && fail "an install for this user wrote into the common Start menu"
"$WINE" reg query "$all_users_key" >/dev/null 2>&1 && fail "an install for this user wrote into HKLM"
start_program 'C:\users\'"$USER"'\AppData\Local\Programs\Orvanta\orvanta.exe'
drive_run "$work/dest" reduce
check_run "$work/dest"
quit_program
uninstall 'C:\users\'"$USER"'\AppData\Local\Programs\Orvanta\uninstall.exe' "$user_folder" "$user_menu" "$user_key"
echo "windows installer e2e: 3 passed, 0 failed"
