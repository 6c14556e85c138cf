#!/usr/bin/env bash
# The MSI end to end, under Wine set up as a Japanese Windows: installed
# silently by msiexec (files in Program Files, the common Start menu entry,
# the entry in "Apps & features"), one run with the reduction on through the
# installed program, removed silently leaving nothing; then installed with
# the reduction left out (ADDLOCAL=Program) and removed.
# Usage: windows_msi_e2e.sh WINE64 MSI
set -euo pipefail
WINE=$1 msi=$2
source "$(dirname "$0")/support/windows_session.sh"
start_windows "$(mktemp -d)"
make_source_tree

product='Orvanta ファイル一括コピー'
folder="$WINEPREFIX/drive_c/Program Files/Orvanta"
# Windows puts a per-machine package's shortcut in the common Start menu;
# Wine's msiexec resolves ProgramMenuFolder to the user's whatever ALLUSERS
# says. Either counts; neither may be left.
menu_entries=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
              "$WINEPREFIX/drive_c/users/$USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk")
in_start_menu() { [[ -f ${menu_entries[0]} || -f ${menu_entries[1]} ]]; }
package=$(windows_path "$msi")

# Whether "Apps & features" lists the product (under its product code).
listed() {
  "$WINE" reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' "$(windows_path "$work/apps.reg")" \
    /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$work/apps.reg" | grep -q "^\"DisplayName\"=\"$product\""
}

removed() {
  "$WINE" msiexec /x "$package" /qn || fail "msiexec /x failed"
  [[ -e $folder ]] && fail "left in Program Files: $(find "$folder")"
  in_start_menu && fail "the Start menu entry is left"
  listed && fail "the entry in Apps & features is left"
  return 0
}

"$WINE" msiexec /i "$package" /qn || fail "msiexec /i failed"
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

"$WINE" msiexec /i "$package" ADDLOCAL=Program /qn || fail "msiexec /i ADDLOCAL=Program failed"
[[ -f $folder/orvanta.exe ]] || fail "ADDLOCAL=Program did not install the program"
[[ -e $folder/orvanta_imaging.dll || -e $folder/orvanta-imaging-helper.exe ]] && fail "ADDLOCAL=Program installed the reduction"
removed
echo "windows msi e2e: 2 passed, 0 failed"
