#!/usr/bin/env bash
# A signing that fails fails the build's step, naming the file: the build's
# own signing script, run as the build runs it over the stage (find's
# "-exec ... {} +", whose failure find passes on), over two programs and a
# file that cannot be signed.
# Usage: windows_signing_failure.sh SIGN_SCRIPT PE_FILE
set -euo pipefail
sign=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/a.exe"
cp "$program" "$work/c.exe"
echo "not a program" >"$work/b.dll"
status=0
find "$work" \( -name "*.dll" -o -name "*.exe" \) -exec sh "$sign" {} + 2>"$work/said" || status=$?
[[ $status -ne 0 ]] || { echo "signing failure: the step succeeded with b.dll unsigned" >&2; exit 1; }
grep -q "signing failed: .*b.dll" "$work/said" || { echo "signing failure: b.dll not named: $(cat "$work/said")" >&2; exit 1; }
echo "signing failure: the step failed, naming b.dll"
