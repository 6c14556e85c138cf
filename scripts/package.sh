#!/usr/bin/env bash
# Builds the installers into packages/ (installing what building them needs):
#   package.sh          the two Debian packages, orvanta and orvanta-imaging
#   package.sh windows  for Windows: the installer, Orvanta-VERSION-setup.exe
#                       (for one user or all, the photo reduction a component
#                       that can be left out); the portable zip,
#                       Orvanta-VERSION-portable.zip; and the MSI,
#                       Orvanta-VERSION.msi (per machine, the reduction a
#                       feature)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == windows ]]; then
  scripts/install-deps.sh package-windows
  prefix=$(scripts/windows-deps.sh qt | tail -n 1)
  build_dir=${ORVANTA_WINDOWS_PACKAGE_DIR:-build-windows-package}
  ORVANTA_WINDOWS_PREFIX=$prefix cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_PREFIX_PATH="$prefix"
  cmake --build "$build_dir" --parallel 2
  mkdir -p packages
  cp "$build_dir"/Orvanta-*-setup.exe "$build_dir"/Orvanta-*-portable.zip "$build_dir"/Orvanta-*.msi packages/
  ls packages/Orvanta-*
  exit 0
fi
scripts/install-deps.sh package
ORVANTA_BUILD_DIR=build-package scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
mkdir -p packages
cpack --config build-package/CPackConfig.cmake -B packages
rm -rf packages/_CPack_Packages
ls packages/*.deb
