#!/usr/bin/env bash
# Builds the libraries the Windows build needs (zlib, libpng, libjpeg-turbo,
# libwebp, Highway, utf8proc, GoogleTest; with the argument "qt", Qt's base as well) from
# Debian's own source packages with Debian's mingw-w64 toolchain, and the
# MSI tools (msitools' wixl, for this machine) from Debian's source with
# the mend in scripts/patches, into a cache outside the tree that later
# builds reuse: $ORVANTA_WINDOWS_CACHE, /var/cache/orvanta/windows by
# default. What is already built there is left as it is. Prints the prefix.
#
#   windows-deps.sh [qt]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${ORVANTA_WINDOWS_CACHE:-/var/cache/orvanta/windows}
prefix=$cache/prefix
toolchain=$here/cmake/mingw-w64-x86_64.cmake
mkdir -p "$cache/src" "$prefix"

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
missing=()
# msitools' own build needs come last.
for package in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake ninja-build \
               dpkg-dev nasm bison gobject-introspection libgcab-dev libgirepository1.0-dev libglib2.0-dev \
               libgsf-1-dev libxml2-dev meson valac; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# Source packages come from the machine's own Debian archive.
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    "${sudo[@]}" tee /etc/apt/sources.list.d/orvanta-src.sources >/dev/null
  need_update=1
fi
if [[ ${#missing[@]} -gt 0 || -n ${need_update:-} ]]; then
  "${sudo[@]}" apt-get update -q
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Unpacks a source package once; prints its folder.
unpack() {
  local package=$1
  local folder
  folder=$(find "$cache/src" -maxdepth 1 -type d -name "${2:-$package}-*" | head -n 1)
  if [[ -z $folder ]]; then
    # The newest version first; where the archive no longer serves it, the
    # release's own.
    (cd "$cache/src" && { apt-get source -q "$package" >/dev/null 2>&1 ||
                          apt-get source -q "$package/$(. /etc/os-release && echo "$VERSION_CODENAME")" >/dev/null; })
    folder=$(find "$cache/src" -maxdepth 1 -type d -name "${2:-$package}-*" | head -n 1)
  fi
  echo "$folder"
}

# Configures, builds and installs one CMake project into the prefix.
build() {
  local name=$1 source=$2
  shift 2
  [[ -f $cache/$name.done ]] && return
  cmake -S "$source" -B "$cache/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null
  cmake --build "$cache/build/$name" --parallel "$(nproc)" >/dev/null
  cmake --install "$cache/build/$name" >/dev/null
  touch "$cache/$name.done"
}

export ORVANTA_WINDOWS_PREFIX=$prefix
zlib_source=$(unpack zlib)
# Debian's source leaves out win32/, whose resource script only carries the
# DLL's version information; one with the version alone serves.
if [[ ! -s $zlib_source/win32/zlib1.rc ]]; then
  mkdir -p "$zlib_source/win32"
  printf '1 VERSIONINFO\nFILEVERSION 1,2,13,0\nPRODUCTVERSION 1,2,13,0\nBEGIN\nEND\n' >"$zlib_source/win32/zlib1.rc"
fi
build zlib "$zlib_source"
build libpng "$(unpack libpng1.6)" -DPNG_TESTS=OFF -DPNG_SHARED=ON -DPNG_STATIC=OFF -DZLIB_ROOT="$prefix"
build libjpeg-turbo "$(unpack libjpeg-turbo)" -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF
build libwebp "$(unpack libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DBUILD_SHARED_LIBS=ON
# Highway as a static library: the resampler's targets are picked at run
# time by its own code, linked into the module.
build highway "$(unpack highway)" -DBUILD_SHARED_LIBS=OFF -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF \
  -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_INSTALL=ON -DBUILD_TESTING=OFF
build utf8proc "$(unpack utf8proc)" -DBUILD_SHARED_LIBS=OFF -DUTF8PROC_ENABLE_TESTING=OFF
build googletest "$(unpack googletest)" -Dgtest_disable_pthreads=OFF

# wixl, which writes the MSI, from Debian's msitools with one patch of
# ours (scripts/patches/msitools-codepage.patch): as released, it writes a
# table's text in the build machine's codepage whatever the product
# declares, and crashes on text that codepage cannot hold (any name mixing
# ASCII and Japanese); mended, the text is written in the declared
# codepage, and text it cannot hold fails the build clearly.
if [[ ! -f $cache/msitools.done ]]; then
  msitools_source=$(unpack msitools)
  # Unpacking applied Debian's own patches; ours goes on top, once.
  if [[ ! -f $msitools_source/.orvanta-patched ]]; then
    patch -d "$msitools_source" -p1 -N -s <"$here/scripts/patches/msitools-codepage.patch"
    touch "$msitools_source/.orvanta-patched"
  fi
  rm -rf "$cache/build/msitools"
  # Its own libmsi, not a system one: found through the run path.
  LDFLAGS="-Wl,-rpath,$cache/msitools/lib" meson setup "$cache/build/msitools" "$msitools_source" \
    --prefix="$cache/msitools" --libdir=lib >/dev/null
  ninja -C "$cache/build/msitools" >/dev/null
  ninja -C "$cache/build/msitools" install >/dev/null
  touch "$cache/msitools.done"
fi

# Qt 6.4.2, the version of Debian's own Linux build, whose host tools
# (moc, rcc, uic) it uses. Debian's source leaves out the tablet library
# the Windows plugin would use, and dynamic OpenGL needs OpenGL, which the
# program does not: both off. About 1,100 steps, built on every core this
# script may use: tens of minutes on 2.
if [[ ${1:-} == qt ]]; then
  dpkg-query -W -f='${Status}' qt6-base-dev 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends qt6-base-dev
  build qtbase "$(unpack qt6-base)" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
fi
echo "$prefix"
