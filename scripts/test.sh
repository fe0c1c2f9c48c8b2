#!/usr/bin/env bash
# Builds zanto and runs every test. Exits non-zero when a test fails or none ran.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --no-tests=error)

# The same suite once more under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; any report fails the test that caused it.
sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs" --no-tests=error)

# The Windows cross-compile and its smoke table under wine.
bash scripts/windows.sh

# The browser page: the WebAssembly module against the native binary, and the page in headless Chromium.
bash scripts/web_test.sh --native build/zanto
