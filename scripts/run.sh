#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvanta.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh -DBUILD_TESTING=OFF
exec "${ORVANTA_BUILD_DIR:-build}/app/orvanta"
