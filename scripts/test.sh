#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh -DBUILD_TESTING=ON
ctest --test-dir "${ORVANTA_BUILD_DIR:-build}" --output-on-failure --parallel 2
