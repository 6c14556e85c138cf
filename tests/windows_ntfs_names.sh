#!/usr/bin/env bash
# The scan of the Windows build on a real NTFS folder holding names of up to
# 255 UTF-16 units (765 bytes of UTF-8), which ntfs-3g keeps and Wine lists
# but cannot create: the folder is written from Linux through ntfs-3g, then
# the Windows core tests' LongNames cases scan it under Wine. Exits 77
# (skipped) without root, /dev/fuse or ntfs-3g.
# Usage: windows_ntfs_names.sh WINE64 WINDOWS_CORE_TESTS
set -uo pipefail
wine=$1 tests=$2
[[ -c /dev/fuse && $(id -u) -eq 0 ]] || { echo "skipped: mounting an image needs root and /dev/fuse"; exit 77; }
command -v ntfs-3g >/dev/null && command -v mkntfs >/dev/null || { echo "skipped: ntfs-3g is not installed"; exit 77; }

work=$(mktemp -d /tmp/orvanta-ntfs-names.XXXXXX)
cleanup() {
  fusermount3 -u "$work/ntfs" 2>/dev/null || umount -l "$work/ntfs" 2>/dev/null
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ntfs"
truncate -s 16M "$work/ntfs.img"
mkntfs -F -q -f "$work/ntfs.img" 2>/dev/null
ntfs-3g "$work/ntfs.img" "$work/ntfs" || exit 1

# The same names as the LongNames cases expect: 5, 255, 256, 304 and 765
# bytes, then two short ones that sort after the long ones.
python3 - "$work/ntfs/names" <<'PY'
import os, sys
folder = sys.argv[1]
os.makedirs(folder)
def name_of_bytes(size, letter):
    name = '写' * (size // 3)
    return name + letter * (size - len(name.encode()))
names = [name_of_bytes(size, chr(ord('a') + i)) for i, size in enumerate([5, 255, 256, 304, 765])]
names += ['納品書.txt', '請求書.txt']
for name in names:
    with open(os.path.join(folder, name), 'w') as out: out.write(name[:3])
PY
ORVANTA_LONG_NAMES_FOLDER="Z:${work//\//\\}\\ntfs\\names" WINEPREFIX="${WINEPREFIX:?}" WINEDEBUG=-all \
  "$wine" "$tests" --gtest_filter='LongNames.*OnARealFileSystem*'
