#!/usr/bin/env bash
# Builds the two Debian packages, orvanta and orvanta-imaging, into
# packages/ (installing what building them needs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
ORVANTA_BUILD_DIR=build-package scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
mkdir -p packages
cpack --config build-package/CPackConfig.cmake -B packages
rm -rf packages/_CPack_Packages
ls packages/*.deb
