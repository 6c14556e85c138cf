#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as built for
# use; then built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), which also builds and briefly runs the fuzz targets; then the
# suites without a window and the tests on slow and silent shares built
# with ThreadSanitizer (clang); then
# everything built for Windows (mingw-w64, with the libraries and Qt that
# scripts/windows-deps.sh builds from Debian's sources, cached outside the
# tree): the suites without a window and the window's under Wine, and the
# installer installed, used and removed under Wine and Xvfb, every file
# signed with a throwaway certificate.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage's start in the log, so its time can be read off.
stage() { echo "== $1: $(date +%T)"; }
stage "installing what is missing"
scripts/install-deps.sh test
stage "as built for use"
scripts/build.sh -DBUILD_TESTING=ON
ctest --test-dir "${ORVANTA_BUILD_DIR:-build}" --output-on-failure --parallel 2

stage "AddressSanitizer, UndefinedBehaviorSanitizer and fuzzing"
sanitize_dir=${ORVANTA_SANITIZE_BUILD_DIR:-build-sanitize}
CC=clang CXX=clang++ ORVANTA_BUILD_DIR=$sanitize_dir scripts/build.sh \
  -DBUILD_TESTING=ON -DORVANTA_SANITIZE=ON -DORVANTA_FUZZ=ON
ctest --test-dir "$sanitize_dir" --output-on-failure --parallel 2
# What each fuzz target reached of the project's code.
grep -h ' coverage: ' "$sanitize_dir/Testing/Temporary/LastTest.log" || true

stage "ThreadSanitizer"
tsan_dir=${ORVANTA_TSAN_BUILD_DIR:-build-tsan}
CC=clang CXX=clang++ cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=ON -DORVANTA_TSAN=ON
cmake --build "$tsan_dir" --parallel "$(nproc)" --target run_tests imaging_tests engine_tests media_tests orvanta-slowfs
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$tsan_dir" -L core --output-on-failure --parallel 2
# A run "from another machine" is a child forked from the test's threads
# that starts threads of its own: ThreadSanitizer follows it when told to.
TSAN_OPTIONS="halt_on_error=1 die_after_fork=0" ctest --test-dir "$tsan_dir" -R '^media_file_systems$' \
  --output-on-failure

stage "Windows libraries and Qt (built once into the cache)"
windows_dir=${ORVANTA_WINDOWS_BUILD_DIR:-build-windows}
windows_prefix=$(scripts/windows-deps.sh qt | tail -n 1)
stage "Windows"
# Signed as a company would sign them, with a throwaway certificate.
tests/support/throwaway_certificate.sh "$windows_dir/signing"
ORVANTA_WINDOWS_PREFIX=$windows_prefix cmake -S . -B "$windows_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DCMAKE_PREFIX_PATH="$windows_prefix" -DORVANTA_SIGN_PKCS12="$PWD/$windows_dir/signing/signing.p12" \
  -DORVANTA_SIGN_PASSWORD_FILE="$PWD/$windows_dir/signing/signing.password" \
  -DORVANTA_SLOWFS="$PWD/${ORVANTA_BUILD_DIR:-build}/tests/orvanta-slowfs"
cmake --build "$windows_dir" --parallel "$(nproc)"
ctest --test-dir "$windows_dir" --output-on-failure
stage "done"
