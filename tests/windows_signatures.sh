#!/usr/bin/env bash
# Every Windows program and library Orvanta ships signed, with SHA-256, by
# the certificate the build was given: every PE file (programs, DLLs, Qt's
# plugins) as staged, as the portable zip holds them, as the installer puts
# them (installed under Wine, the uninstaller it writes included) and as
# the MSI holds them; the installer and the MSI themselves; and every PE
# file the installer and the uninstaller carry inside them, unpacked by
# 7-Zip (the NSIS plugins they load from the user's Temp folder).
# Usage: windows_signatures.sh WINE64 PKCS12 PASSWORD_FILE STAGE INSTALLER MSI ZIP MSIEXTRACT
set -euo pipefail
WINE=$1 pkcs12=$2 password=$3 stage=$4 installer=$5 msi=$6 zip=$7 msiextract=$8
source "$(dirname "$0")/support/windows_session.sh"
start_windows "$(mktemp -d)"

# The certificate itself, taken out of the PKCS#12 file, as the trusted root.
openssl pkcs12 -in "$pkcs12" -passin "file:$password" -nokeys -clcerts -out "$work/trusted.pem" 2>/dev/null ||
  fail "the certificate could not be read"

checked=0
verify() {
  local report
  report=$(osslsigncode verify -CAfile "$work/trusted.pem" -in "$1" 2>&1) || fail "$1 is not signed by it: $report"
  grep -qi 'Message digest algorithm *: *SHA256' <<<"$report" || fail "$1 is not signed with SHA-256: $report"
  checked=$((checked + 1))
}

# verify_every FOLDER LEAST: every PE file below FOLDER, at least LEAST of them.
verify_every() {
  local before=$checked count
  while IFS= read -r -d '' file; do verify "$file"; done < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
  count=$((checked - before))
  [[ $count -ge $2 ]] || fail "only $count programs and libraries in $1, not $2"
}

# What the stage holds: the program, the helper, the module, Qt's three
# libraries and two plugins, the runtime's three, the codecs' four.
shipped=$(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) | wc -l)
[[ $shipped -ge 14 ]] || fail "the stage holds only $shipped programs and libraries"
verify_every "$stage" "$shipped"
verify "$installer"
mkdir "$work/setup"
7z x -o"$work/setup" "$installer" >/dev/null || fail "the installer could not be unpacked"
# The stage and at least the plugins System, UserInfo and nsDialogs.
verify_every "$work/setup" "$((shipped + 3))"
verify "$msi"
mkdir "$work/zip"
(cd "$work/zip" && python3 -m zipfile -e "$zip" .)
verify_every "$work/zip" "$shipped"
mkdir "$work/msi"
(cd "$work/msi" && "$msiextract" "$msi" >/dev/null) || fail "the MSI's files could not be taken out"
verify_every "$work/msi" "$shipped"
"$WINE" "$installer" /S /CurrentUser || fail "the install failed"
# What the installer put in place, and the uninstaller it wrote.
installed="$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs/Orvanta"
verify_every "$installed" "$((shipped + 1))"
mkdir "$work/uninstaller"
7z x -o"$work/uninstaller" "$installed/uninstall.exe" >/dev/null || fail "the uninstaller could not be unpacked"
# At least the plugins System and UserInfo.
verify_every "$work/uninstaller" 2
echo "windows signatures: $checked files signed"
