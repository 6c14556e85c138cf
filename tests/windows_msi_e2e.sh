#!/usr/bin/env bash
# The MSI end to end, under Wine set up as a Japanese Windows: installed
# silently by msiexec (files in Program Files, a Start menu entry,
# the entry in "Apps & features"), one run with the reduction on through the
# installed program, removed silently leaving nothing; then installed with
# the reduction left out (ADDLOCAL=Program), where the library box names the
# MSI's own remedy, and removed; then an earlier version, this one over it,
# and this one built again (another product code) over that: one entry,
# this version's files, the features chosen kept (read in the package). The
# installer's install for all users and the MSI's refuse each other, each
# naming the other, changing nothing.
# Usage: windows_msi_e2e.sh WINE64 MSI WIXL WXS STAGE VERSION NEXT_VERSION COMPONENT FINISH_MSI INSTALLER
set -euo pipefail
WINE=$1 msi=$2 wixl=$3 wxs=$4 stage=$5 version=$6 next_version=$7 component=$8 finish_msi=$9 installer=${10}
source "$(dirname "$0")/support/windows_session.sh"
start_windows "$(mktemp -d)"
make_source_tree

product='Orvanta ファイル一括コピー'
folder="$WINEPREFIX/drive_c/Program Files/Orvanta"
# Windows puts a per-machine package's shortcut in the common Start menu.
# Wine's msiexec resolves ProgramMenuFolder to the user's own menu, with
# ALLUSERS=1 too (as an administrator's deployment runs it; Debian 12's
# Wine 8.0 does so whatever the package says), so there either counts, and
# neither may be left; the package's per-machine scope is checked by its
# folder and its entry in HKLM.
menu_entries=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
              "$WINEPREFIX/drive_c/users/$USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk")
in_start_menu() { [[ -f ${menu_entries[0]} || -f ${menu_entries[1]} ]]; }
package=$(windows_path "$msi")

# How many entries "Apps & features" lists for the product (under their
# product codes), and of which versions.
entries() {
  "$WINE" reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' "$(windows_path "$work/apps.reg")" \
    /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$work/apps.reg" | tr -d '\r' |
    awk -v product="\"DisplayName\"=\"$product\"" '/^\[/ { name = 0; shown = "" } $0 == product { name = 1 }
      /^"DisplayVersion"=/ { shown = $0 } name && shown { print shown; name = 0 }'
}
listed() { [[ -n $(entries) ]]; }

# msiexec ARGUMENTS...: Windows Installer, once the one before it has
# ended (for up to 10 s). Wine's msiexec now and then fails with
# "ShellExecuteEx が失敗: 内部エラーです" (one run in four here); that, and
# only that, is tried once more, and what it left is checked as ever.
msiexec() {
  for _ in $(seq 100); do pgrep -f 'msiexec\.exe' >/dev/null || break; sleep 0.1; done
  local status=0
  "$WINE" msiexec "$@" 2>"$work/msiexec.err" || status=$?
  if (( status != 0 )) && grep -aq ShellExecuteEx "$work/msiexec.err"; then
    sleep 1
    status=0
    "$WINE" msiexec "$@" 2>"$work/msiexec.err" || status=$?
  fi
  cat "$work/msiexec.err" >&2
  return "$status"
}

removed() {
  msiexec /x "$package" /qn || fail "msiexec /x failed"
  [[ -e $folder ]] && fail "left in Program Files: $(find "$folder")"
  in_start_menu && fail "the Start menu entry is left"
  listed && fail "the entry in Apps & features is left"
  return 0
}

msiexec /i "$package" /qn || fail "msiexec /i failed"
for file in orvanta.exe Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_ja.qm \
            orvanta_imaging.dll orvanta-imaging-helper.exe libjpeg-62.dll; do
  [[ -f $folder/$file ]] || fail "the MSI did not install $file"
done
in_start_menu || fail "no Start menu entry"
listed || fail "no entry named $product in Apps & features"
start_program 'C:\Program Files\Orvanta\orvanta.exe'
drive_run "$work/dest" reduce
check_run "$work/dest"
quit_program
removed

# As an administrator's deployment: for all users.
msiexec /i "$package" ALLUSERS=1 /qn || fail "msiexec /i ALLUSERS=1 failed"
[[ -f $folder/orvanta.exe ]] || fail "ALLUSERS=1 did not install into Program Files"
in_start_menu || fail "ALLUSERS=1 put no Start menu entry"
listed || fail "ALLUSERS=1 put no entry in Apps & features for the machine"
removed

msiexec /i "$package" ADDLOCAL=Program /qn || fail "msiexec /i ADDLOCAL=Program failed"
[[ -f $folder/orvanta.exe ]] || fail "ADDLOCAL=Program did not install the program"
[[ -e $folder/orvanta_imaging.dll || -e $folder/orvanta-imaging-helper.exe ]] && fail "ADDLOCAL=Program installed the reduction"
# The library box names what adds the feature to an install from the MSI.
start_photo_run 'C:\Program Files\Orvanta\orvanta.exe' "$work/dest"
box=$(window_named 'ライブラリ未検出')
xdotool windowfocus --sync "$box"
box_text=$(field_text)
grep -qF "msiexec /i Orvanta-$version.msi ADDLOCAL=ALL" <<<"$box_text" || fail "the library box does not name the MSI's remedy: $box_text"
xdotool key Return
wait_gone 'ライブラリ未検出'
quit_program
removed

# An earlier version, this one over it, and this one built again over that
# (built as the build does, in the stage).
build_msi() {
  (cd "$stage" && "$wixl" -a x64 -D VERSION="$1" -D NEXT_VERSION="$2" -D PROGRAM_COMPONENT="$component" \
    -I "$stage" -o "$3" "$wxs") && sh "$finish_msi" "$(dirname "$wixl")/msibuild" "$3" "$1" "$2"
}
build_msi 0.0.9 0.0.10 "$work/earlier.msi" || fail "the earlier version's MSI could not be built"
build_msi "$version" "$next_version" "$work/again.msi" || fail "the MSI could not be built again"
msiexec /i "$(windows_path "$work/earlier.msi")" /qn || fail "the earlier version's MSI failed"
[[ $(entries) == "\"DisplayVersion\"=\"0.0.9\"" ]] || fail "the earlier version is not listed alone: $(entries)"
msiexec /i "$package" /qn || fail "the MSI over the earlier version failed"
[[ $(entries) == "\"DisplayVersion\"=\"$version\"" ]] || fail "after the upgrade, listed: $(entries)"
msiexec /i "$(windows_path "$work/again.msi")" /qn || fail "the MSI built again failed"
[[ $(entries) == "\"DisplayVersion\"=\"$version\"" ]] || fail "the MSI built again made a second entry: $(entries)"
cmp -s "$folder/orvanta.exe" "$stage/orvanta.exe" || fail "the upgrade left the earlier program"
msiexec /x "$(windows_path "$work/again.msi")" /qn || fail "removing the MSI built again failed"
[[ -e $folder ]] && fail "left in Program Files: $(find "$folder")"
listed && fail "the entry in Apps & features is left"

# Installed without the reduction, then the same version built again over
# it: the program and the reduction's feature as they were. Wine 8.0's
# Windows Installer does not carry out MigrateFeatureStates ("unhandled msi
# action"), which keeps the reduction left out on Windows, so what it reads
# is checked in the package: every upgrade row migrates the features chosen.
msiexec /i "$package" ADDLOCAL=Program /qn || fail "msiexec /i ADDLOCAL=Program failed"
msiexec /i "$(windows_path "$work/again.msi")" /qn || fail "the MSI built again over ADDLOCAL=Program failed"
[[ -f $folder/orvanta.exe ]] || fail "the MSI built again lacks the program"
msiexec /x "$(windows_path "$work/again.msi")" /qn || fail "removing the MSI built again failed"
for built in "$msi" "$work/again.msi"; do
  rows=$("$(dirname "$wixl")/msiinfo" export "$built" Upgrade | tail -n +4)
  migrating=$(awk -F'\t' '$5 % 2 == 1' <<<"$rows" | wc -l)
  [[ $migrating == 2 ]] || fail "upgrades of $(basename "$built") that keep the features chosen: $rows"
done

# The MSI's install and the installer's for all users share a folder, and
# refuse each other. Over the MSI's, the installer ends with 4, changing
# nothing; over the installer's, the MSI fails naming it.
msiexec /i "$package" /qn || fail "msiexec /i failed"
before=$(cd "$folder" && find . -type f -printf '%p %s %T@\n' | sort)
set +e
"$WINE" "$installer" /S /AllUsers
over_msi=$?
set -e
[[ $over_msi == 4 ]] || fail "the installer for all users over the MSI ended with $over_msi, not 4"
[[ $(cd "$folder" && find . -type f -printf '%p %s %T@\n' | sort) == "$before" ]] || fail "the refused installer changed the MSI's folder"
"$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta' >/dev/null 2>&1 &&
  fail "the refused installer wrote its entry"
removed
"$WINE" "$installer" /S /AllUsers || fail "the installer for all users failed"
if msiexec /i "$package" /qn; then fail "the MSI installed over the installer's install for all users"; fi
"$WINE" reg query 'HKLM\Software\Orvanta' /v InstalledByMsi >/dev/null 2>&1 && fail "the refused MSI wrote its key"
[[ -f $folder/orvanta.exe ]] || fail "the refused MSI took the installer's files"
"$WINE" "$folder/uninstall.exe" /S /AllUsers || fail "the installer's uninstaller failed"
# It hands over to a copy of itself in Temp; that copy is waited for.
for _ in $(seq 300); do pgrep -f '~nsu[^ ]*\.tmp.Un(_.)?\.exe' >/dev/null || break; sleep 0.1; done
echo "windows msi e2e: 8 passed, 0 failed"
