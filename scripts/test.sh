#!/usr/bin/env bash
# Builds zanto and runs every test. Exits non-zero when a test fails or none ran.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --no-tests=error)
# The Windows cross-compile and its smoke table under wine.
bash scripts/windows.sh
