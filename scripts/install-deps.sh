#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing or packaging
# needs, and only those that are missing.
# Usage: install-deps.sh run|test|package|package-windows
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n libxcb1-dev
  libjpeg62-turbo-dev libpng-dev libwebp-dev libhwy-dev libutf8proc-dev libseccomp-dev
  fonts-noto-cjk
)
if [[ "${1:-run}" == test || "${1:-run}" == package ]]; then
  packages+=(dpkg-dev)
fi
if [[ "${1:-run}" == test || "${1:-run}" == package-windows ]]; then
  packages+=(nsis icoutils osslsigncode openssl p7zip-full)
fi
if [[ "${1:-run}" == test ]]; then
  packages+=(googletest libgtest-dev libgmock-dev python3 xvfb xdotool x11-utils clang libclang-rt-14-dev
             desktop-file-utils appstream lintian
             fuse3 libfuse3-dev fusefat exfat-fuse ntfs-3g dosfstools exfatprogs fd-find wine64 libjpeg-turbo-progs imagemagick
             xclip locales-all samba smbclient smbnetfs gvfs-fuse gvfs-backends gvfs-daemons dbus
             at-spi2-core gir1.2-atspi-2.0 python3-gi orca speech-dispatcher evilwm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
