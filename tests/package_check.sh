#!/usr/bin/env bash
# Builds both Debian packages from a build, lists them, validates the menu
# entry and the AppStream data, has lintian check them (no errors), unpacks
# both into a temporary root and starts the unpacked program, offscreen, to
# see the module load from its installed place.
# Usage: package_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" || { cat "$work/cpack.log"; exit 1; }
program=$(ls "$work"/orvanta_*.deb)
imaging=$(ls "$work"/orvanta-imaging_*.deb)
for deb in "$program" "$imaging"; do
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Depends Recommends
  dpkg-deb --contents "$deb" | awk '{print $6}'
done

desktop-file-validate "$source/app/desktop/org.orvanta.Orvanta.desktop"
appstreamcli validate --no-net "$source/app/desktop/org.orvanta.Orvanta.metainfo.xml"
lintian --fail-on error --suppress-tags-from-file /dev/null "$program" "$imaging"

root="$work/root"
dpkg -x "$program" "$root"
dpkg -x "$imaging" "$root"
dpkg-deb --field "$program" Recommends | grep -qx 'orvanta-imaging'
check=$(QT_QPA_PLATFORM=offscreen ORVANTA_SELF_CHECK=1 "$root/usr/bin/orvanta")
echo "$check"
[[ "$check" == "module loaded: $root/usr/lib/"*"/orvanta" ]]
# Without the module package the program still starts, and says why.
rm -rf "$root"/usr/lib/*/orvanta
! QT_QPA_PLATFORM=offscreen ORVANTA_SELF_CHECK=1 "$root/usr/bin/orvanta"
