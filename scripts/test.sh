#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as built for
# use, then built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), which also builds and briefly runs the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh -DBUILD_TESTING=ON
ctest --test-dir "${ORVANTA_BUILD_DIR:-build}" --output-on-failure --parallel 2

sanitize_dir=${ORVANTA_SANITIZE_BUILD_DIR:-build-sanitize}
CC=clang CXX=clang++ ORVANTA_BUILD_DIR=$sanitize_dir scripts/build.sh \
  -DBUILD_TESTING=ON -DORVANTA_SANITIZE=ON -DORVANTA_FUZZ=ON
ctest --test-dir "$sanitize_dir" --output-on-failure --parallel 2
