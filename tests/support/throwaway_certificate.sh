#!/usr/bin/env bash
# Makes a throwaway code-signing certificate in FOLDER, for the tests of
# signed Windows files: signing.p12 (PKCS#12, its key and certificate) and
# signing.password (its password). Made once; kept while FOLDER stands.
#
#   throwaway_certificate.sh FOLDER
set -euo pipefail
folder=$1
[[ -s $folder/signing.p12 && -s $folder/signing.password ]] && exit 0
mkdir -p "$folder"
openssl rand -hex 16 >"$folder/signing.password"
openssl req -x509 -newkey rsa:3072 -sha256 -days 3650 -nodes -subj "/CN=Orvanta test signing/O=The Orvanta developers" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$folder/signing.key" -out "$folder/signing.crt" 2>/dev/null
openssl pkcs12 -export -inkey "$folder/signing.key" -in "$folder/signing.crt" -out "$folder/signing.p12" \
  -passout "file:$folder/signing.password"
rm -f "$folder/signing.key" "$folder/signing.crt"
