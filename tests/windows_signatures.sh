#!/usr/bin/env bash
# Every Windows file of ours signed, and signed with SHA-256 by the
# certificate the build was given: the program, its helper and module (as
# staged and as the portable zip holds them), the installer, the MSI, and
# the uninstaller as the installer writes it (installed under Wine).
# Usage: windows_signatures.sh WINE64 PKCS12 PASSWORD_FILE STAGE INSTALLER MSI ZIP
set -euo pipefail
WINE=$1 pkcs12=$2 password=$3 stage=$4 installer=$5 msi=$6 zip=$7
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

for file in orvanta.exe orvanta-imaging-helper.exe orvanta_imaging.dll; do verify "$stage/$file"; done
verify "$installer"
verify "$msi"
mkdir "$work/zip"
(cd "$work/zip" && python3 -m zipfile -e "$zip" .)
for file in orvanta.exe orvanta-imaging-helper.exe orvanta_imaging.dll; do
  verify "$(find "$work/zip" -name "$file" | head -n 1)"
done
"$WINE" "$installer" /S /CurrentUser || fail "the install failed"
verify "$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs/Orvanta/uninstall.exe"
echo "windows signatures: $checked files signed"
