#!/usr/bin/env bash
# The Windows installer end to end, under Wine set up as a Japanese Windows
# in its own Xvfb server:
# - what Windows is told of each program: started as the user (the
#   installer and its uninstaller too: only "すべてのユーザー" asks for
#   administrator rights, by starting itself again), made for Windows 10
#   and 11, today's common controls, long paths; the full version on the
#   program, the helper and the module;
# - for all users, silently: what it put in Program Files, the common Start
#   menu and the uninstall key (HKLM); one run with the reduction on driven
#   through the installed program's window with real input, a screenshot;
#   installed again over it while the program runs, and removed while it
#   runs: both refused (exit code 3), nothing changed;
# - installed again over it without the reduction (/NOIMAGING): the
#   reduction's files go, the program copies, and a run with the reduction
#   on gets the library box, naming the installer for all users as the
#   remedy; removed by the entry's QuietUninstallString, as Windows runs it,
#   leaving nothing;
# - for this user alone (/CurrentUser), first without the reduction (the box
#   names the installer for this user), then with it: into
#   %LOCALAPPDATA%\Programs, the user's own Start menu and uninstall key
#   (HKCU), nothing in Program Files or HKLM; one run;
# - an earlier version for this user into a folder of the user's choosing
#   (/D), then this one over it without /D: where the earlier one is, one
#   entry, this version's files; and beside it an install for all users:
#   each removed by its own QuietUninstallString, the other left whole.
# Usage: windows_installer_e2e.sh WINE64 INSTALLER SCREENSHOT MAKENSIS NSI STAGE VERSION
set -euo pipefail
WINE=$1 installer=$2 shot=$3 makensis=$4 nsi=$5 stage=$6 version=$7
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

# Until the uninstaller is done: it hands over to a copy of itself in the
# user's Temp folder (NSIS 3: ~nsuN.tmp\Un.exe, or Un_A.exe and on where
# that is taken) and returns at once; the copy is waited for.
uninstaller_done() {
  for _ in $(seq 300); do
    pgrep -f '~nsu[^ ]*\.tmp.Un(_.)?\.exe' >/dev/null || return 0
    sleep 0.1
  done
  fail "the uninstaller did not end"
}

# removed FOLDER MENU_ENTRY KEY: nothing left behind.
removed() {
  uninstaller_done
  [[ -e $1 ]] && fail "left after uninstalling: $(find "$1")"
  [[ -e $2 ]] && fail "the Start menu entry is left"
  "$WINE" reg query "$3" >/dev/null 2>&1 && fail "the entry in Apps & features is left"
  return 0
}

# uninstall UNINSTALLER FOLDER MENU_ENTRY KEY: removed silently.
uninstall() {
  "$WINE" "$1" /S || fail "the silent uninstall failed"
  removed "$2" "$3" "$4"
}

# command_line LINE: LINE run as Windows runs a command line, from a batch
# file, as it stands (Wine quotes each argument it is given, and NSIS takes
# _?= only unquoted, the last thing on the line); its exit code.
command_line() {
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$WINEPREFIX/drive_c/command.bat"
  "$WINE" cmd /c 'C:\command.bat'
}

# quiet_uninstall KEY FOLDER MENU_ENTRY: removed by the entry's
# QuietUninstallString, run as Windows runs it (its command line as it stands).
quiet_uninstall() {
  "$WINE" reg export "$1" "$(windows_path "$work/entry.reg")" /y >/dev/null 2>&1 || fail "no entry $1"
  local command
  command=$(iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | sed -n 's/^"QuietUninstallString"="\(.*\)"\r\?$/\1/p' |
            sed 's/\\\\/\\/g; s/\\"/"/g')
  [[ -n $command ]] || fail "the entry $1 has no QuietUninstallString"
  command_line "$command" || fail "$command failed"
  removed "$2" "$3" "$1"
}

# manifest FILE: what the program tells Windows of itself.
manifest() { wrestool -x --raw -t 24 "$1" 2>/dev/null; }

# The version Windows shows for FILE: the strings of its version resource.
version_strings() { wrestool -x --raw -t 16 "$1" 2>/dev/null | strings -el; }

# Started as the user, never elevated by a heuristic or a request of its
# own; the programs made for today's Windows.
manifest "$installer" | grep -q 'level="asInvoker"' || fail "the installer asks for more than the user's rights"
for program in orvanta.exe orvanta-imaging-helper.exe; do
  m=$(manifest "$stage/$program")
  for declared in 'level="asInvoker"' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' 'Microsoft.Windows.Common-Controls' \
                  'version="6.0.0.0"' 'longPathAware>true'; do
    grep -qF "$declared" <<<"$m" || fail "$program's manifest lacks $declared"
  done
done
for file in orvanta.exe orvanta-imaging-helper.exe orvanta_imaging.dll; do
  version_strings "$stage/$file" | grep -qx "$version" || fail "$file does not carry the version $version"
done

# For all users.
"$WINE" "$installer" /S /AllUsers || fail "the silent install for all users failed"
check_installed "$all_users_folder"
[[ -f $all_users_menu ]] || fail "no Start menu entry for all users"
check_entry "$all_users_key" 'C:\Program Files\Orvanta'
wrestool -l "$all_users_folder/orvanta.exe" | grep -q "type=group_icon" || fail "orvanta.exe carries no icon"
manifest "$all_users_folder/uninstall.exe" | grep -q 'level="asInvoker"' || fail "the uninstaller asks for more than the user's rights"
start_program 'C:\Program Files\Orvanta\orvanta.exe'
SHOT=$shot drive_run "$work/dest" reduce
check_run "$work/dest"

# While the program runs, neither an install over it nor its removal
# touches anything (the uninstaller run in place, to wait for its end).
before=$(cd "$all_users_folder" && find . -type f -printf '%p %s %T@\n' | sort)
set +e
"$WINE" "$installer" /S /AllUsers
installed_over=$?
command_line '"C:\Program Files\Orvanta\uninstall.exe" /S _?=C:\Program Files\Orvanta'
removed_under=$?
set -e
[[ $installed_over == 3 ]] || fail "an install over the running program ended with $installed_over, not 3"
[[ $removed_under == 3 ]] || fail "removing the running program ended with $removed_under, not 3"
[[ $(cd "$all_users_folder" && find . -type f -printf '%p %s %T@\n' | sort) == "$before" ]] ||
  fail "the refused install or removal changed the program's folder"
"$WINE" reg query "$all_users_key" >/dev/null 2>&1 || fail "the refused removal took the entry away"
quit_program

# Installed again over it, without the photo reduction: its files go; the
# program starts and copies, and a run with the reduction on is refused
# with the library box.
"$WINE" "$installer" /S /AllUsers /NOIMAGING || fail "the silent install without the reduction failed"
[[ -f $all_users_folder/orvanta.exe ]] || fail "the install without the reduction lacks orvanta.exe"
for file in orvanta_imaging.dll orvanta-imaging-helper.exe libjpeg-62.dll libpng16.dll libwebp.dll libwebpdemux.dll libzlib.dll; do
  [[ -e $all_users_folder/$file ]] && fail "/NOIMAGING over an install with the reduction left $file"
done
rm -rf "$work/dest" && mkdir "$work/dest"
start_photo_run 'C:\Program Files\Orvanta\orvanta.exe' "$work/dest"
box=$(window_named 'ライブラリ未検出')
sleep 0.5
import -window root "${shot%.png}-without-reduction.png"
remedy_named "$box" "Orvanta-$version-setup.exe /S /AllUsers"
[[ -z $(ls "$work/dest") ]] || fail "a refused run left files: $(ls "$work/dest")"
quit_program
quiet_uninstall "$all_users_key" "$all_users_folder" "$all_users_menu"

# For this user alone: nothing for all users is touched. Without the
# reduction first: the box names the installer for this user.
"$WINE" "$installer" /S /CurrentUser /NOIMAGING || fail "the silent install for this user without the reduction failed"
rm -rf "$work/dest" && mkdir "$work/dest"
start_photo_run 'C:\users\'"$USER"'\AppData\Local\Programs\Orvanta\orvanta.exe' "$work/dest"
remedy_named "$(window_named 'ライブラリ未検出')" "Orvanta-$version-setup.exe /S /CurrentUser"
quit_program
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

# An earlier version for this user, into a folder of the user's choosing,
# then this one over it without naming the folder: it goes where the
# earlier one is; one entry, this version's files.
earlier=$work/Orvanta-0.0.9-setup.exe
chosen_folder="$WINEPREFIX/drive_c/Tools/Orvanta"
user_folder=$chosen_folder
"$makensis" -V1 -DVERSION=0.0.9 -DSTAGE="$stage" -DOUTFILE="$earlier" "$nsi" || fail "the earlier version's installer could not be built"
"$WINE" "$earlier" /S /CurrentUser '/D=C:\Tools\Orvanta' || fail "the earlier version's install failed"
[[ -f $chosen_folder/orvanta.exe ]] || fail "/D=C:\Tools\Orvanta did not install there"
"$WINE" "$installer" /S /CurrentUser || fail "the install over the earlier version failed"
[[ -e "$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs/Orvanta" ]] &&
  fail "the upgrade went to the usual folder, not where the earlier version is"
check_entry "$user_key" 'C:\Tools\Orvanta'
"$WINE" reg export "$user_key" "$(windows_path "$work/entry.reg")" /y >/dev/null 2>&1 || fail "no entry after the upgrade"
grep -q "^\"DisplayVersion\"=\"$version\"" <(iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r') ||
  fail "after the upgrade the entry is not of version $version"
[[ $(grep -c 'DisplayName' <(iconv -f UTF-16 -t UTF-8 "$work/entry.reg")) == 1 ]] || fail "the upgrade left two entries"
cmp -s "$user_folder/orvanta.exe" "$stage/orvanta.exe" || fail "the upgrade left the earlier program"

# Beside it, an install for all users: each removed by its own entry, the
# other left whole.
"$WINE" "$installer" /S /AllUsers || fail "the install for all users beside this user's failed"
check_installed "$all_users_folder"
quiet_uninstall "$user_key" "$user_folder" "$user_menu"
check_installed "$all_users_folder"
check_entry "$all_users_key" 'C:\Program Files\Orvanta'
quiet_uninstall "$all_users_key" "$all_users_folder" "$all_users_menu"
echo "windows installer e2e: 9 passed, 0 failed"
