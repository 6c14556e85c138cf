#!/usr/bin/env bash
# Builds the installers into packages/ (installing what building them needs):
#   package.sh          the two Debian packages, orvanta and orvanta-imaging
#   package.sh windows  for Windows: the installer, Orvanta-VERSION-setup.exe
#                       (for one user or all, the photo reduction a component
#                       that can be left out); the portable zip,
#                       Orvanta-VERSION-portable.zip; and the MSI,
#                       Orvanta-VERSION.msi (per machine, the reduction a
#                       feature). Signed where a certificate is given:
#                       ORVANTA_SIGN_PKCS12 (a PKCS#12 file),
#                       ORVANTA_SIGN_PASSWORD_FILE (a file holding its
#                       password) and, optionally, ORVANTA_SIGN_TIMESTAMP
#                       (an RFC 3161 time-stamp service's address).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == windows ]]; then
  scripts/install-deps.sh package-windows
  prefix=$(scripts/windows-deps.sh qt | tail -n 1)
  build_dir=${ORVANTA_WINDOWS_PACKAGE_DIR:-build-windows-package}
  if [[ -n ${ORVANTA_SIGN_PKCS12:-} ]]; then
    [[ -r $ORVANTA_SIGN_PKCS12 && -r ${ORVANTA_SIGN_PASSWORD_FILE:-} ]] ||
      { echo "ORVANTA_SIGN_PKCS12 and ORVANTA_SIGN_PASSWORD_FILE must name readable files" >&2; exit 2; }
    echo "Signing with $ORVANTA_SIGN_PKCS12"
  else
    echo "No certificate given (ORVANTA_SIGN_PKCS12): the Windows files are built unsigned"
  fi
  ORVANTA_WINDOWS_PREFIX=$prefix cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_PREFIX_PATH="$prefix" -DORVANTA_SIGN_PKCS12="$(realpath -q "${ORVANTA_SIGN_PKCS12:-}" || true)" \
    -DORVANTA_SIGN_PASSWORD_FILE="$(realpath -q "${ORVANTA_SIGN_PASSWORD_FILE:-}" || true)" \
    -DORVANTA_SIGN_TIMESTAMP="${ORVANTA_SIGN_TIMESTAMP:-}"
  cmake --build "$build_dir" --parallel "$(nproc)"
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
