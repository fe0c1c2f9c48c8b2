#!/usr/bin/env bash
# Builds zanto and runs every suite: the tests of a plain build, the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, the library's and the folder
# form's threads under ThreadSanitizer, the fuzz target over its corpus with
# a memory limit, the replacement, signal and crash tests of a build without
# unnamed files (the named-temporary way of macOS, the BSDs and vfat), the
# Windows build with its smoke table under wine, the Python package and the browser page. What
# the suites need and the machine lacks is
# installed first, in one step. Ends with one line over every suite run,
# "N passed, N failed, N skipped tests" (a skipped test is not a passed one);
# exits non-zero when a test failed or a suite ran none or skipped them all.
# A suite is left out only by name, in ZANTO_SKIP_SUITES (comma-separated,
# e.g. ZANTO_SKIP_SUITES="wine smoke,web"), and the closing line then counts
# it among the skipped suites.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${ZANTO_JOBS:-$(nproc 2>/dev/null || echo 2)}
export ZANTO_REQUIRE_LINTIAN=1

# --- what the suites need: a file or command, and the Debian package with it
needs=(
  "/usr/include/gtest/gtest.h libgtest-dev"
  "python3 python3"
  "dpkg-shlibdeps dpkg-dev"
  "lintian lintian"
  "pkg-config pkgconf"
  "man man-db"
  "/usr/share/i18n/locales/ja_JP locales"
  "x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64"
  "/usr/lib/wine/wine64 wine64"
  "wine wine"
  "emcmake emscripten"
  "chromium chromium"
  "/usr/share/fonts/opentype/ipafont-gothic fonts-ipafont-gothic"
  "clang++ clang"
  "/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev"
  "/usr/lib/python3/dist-packages/mido python3-mido"
  "/usr/lib/python3/dist-packages/pytest python3-pytest"
  "/usr/lib/python3/dist-packages/setuptools python3-setuptools"
  "/usr/lib/python3/dist-packages/pip python3-pip"
  "fluidsynth fluidsynth"
  "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3 fluidr3mono-gm-soundfont"
  "oggenc vorbis-tools"
)
missing=()
for need in "${needs[@]}"; do
  read -r what package <<<"$need"
  [ -e "$what" ] || command -v "$what" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" != 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    install() { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }
    # A package that cannot be had is no reason to stop here: the others are
    # installed one by one, and the suites that need it say so themselves.
    apt-get update -qq >/dev/null || true
    if ! install "${missing[@]}"; then
      for package in "${missing[@]}"; do
        install "$package" || echo "installing: $package failed; the suites that need it will say so"
      done
    fi
  else
    echo "installing: not possible here (needs root and apt-get); the suites that need them will say so"
  fi
fi

# --- the suites. Each is one call of `suite NAME COMMAND...`; its output is
# shown and counted (scripts/count.sh): passed, failed and skipped tests.
. scripts/count.sh
passed=0 failed=0 skipped=0 bad_suites=() skipped_suites=()
logs=$(mktemp -d "${TMPDIR:-/tmp}/zanto-test-XXXXXX")
trap 'rm -rf "$logs"' EXIT
suite() {
  local name=$1 log=$logs/$1 status=0 p f s why
  shift
  if [[ ",${ZANTO_SKIP_SUITES:-}," == *",$name,"* ]]; then
    echo "=== $name: skipped (ZANTO_SKIP_SUITES)"
    skipped_suites+=("$name")
    return
  fi
  echo "=== $name"
  "$@" 2>&1 | tee "$log" || status=$?
  count_suite "$log" "$status"
  if [ -n "$why" ]; then echo "$name: $why"; fi
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  if [ "$status" != 0 ] || [ "$f" != 0 ]; then bad_suites+=("$name"); fi
}

# Steps are joined with &&: a suite runs where bash ignores `set -e`.
plain() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build -j "$jobs" &&
    (cd build && ctest --output-on-failure -j "$jobs" --no-tests=error)
}
# Any sanitizer report fails the test that caused it.
sanitized() {
  local flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" >/dev/null &&
    cmake --build build-asan -j "$jobs" &&
    (cd build-asan &&
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure -j "$jobs" --no-tests=error)
}

# Without unnamed files: the fault sweep, the safety tables and the crash test.
named() {
  cmake -S . -B build-named -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANTO_UNNAMED_FILES=OFF >/dev/null &&
    cmake --build build-named -j "$jobs" --target zanto zanto_tests &&
    (cd build-named &&
      ctest --output-on-failure -j "$jobs" --no-tests=error \
        -R '^(Songs/FaultSweep|SharedWorkDirectory|SharedFolders|Output|Input|Signals|Crash|Durability|Batch)\.')
}

# The library's conversions from many threads at once, under ThreadSanitizer:
# the tests of the C API, the eight-thread one among them, and the folder form's.
threads() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-fsanitize=thread" >/dev/null &&
    cmake --build build-tsan -j "$jobs" --target zanto zanto_tests &&
    (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" --no-tests=error -R '^(Api|Batch)\.')
}

# The Python package over the plain build's library, against its binary
# (Debian's Python, which has pytest and mido); builds nothing.
python_package() {
  [ -x build/zanto ] && [ -e build/libzanto.so.1 ] || { echo "python: no plain build (build/zanto, build/libzanto.so.1)"; return 1; }
  ZANTO_LIBRARY=$PWD/build/libzanto.so.1 ZANTO_BINARY=$PWD/build/zanto PYTHONPATH=$PWD/python PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python
}

# The fuzz target, built with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, run once over every input of its corpus (no new
# inputs) with the memory limits of a fuzzing run: an input whose conversion
# and notes report take more than 256 MB, or one allocation more than 64 MB,
# fails it, as does any fault the target checks.
fuzz() {
  local inputs
  inputs=$(find fuzz/corpus -type f | wc -l)
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DZANTO_FUZZ=ON \
    -DZANTO_TESTS=OFF >/dev/null &&
    cmake --build build-fuzz -j "$jobs" --target zanto_fuzz &&
    build-fuzz/zanto_fuzz -runs=0 -rss_limit_mb=256 -malloc_limit_mb=64 fuzz/corpus &&
    echo "fuzz corpus: $inputs passed, 0 failed"
}

suite "ctest plain" plain
suite "python" python_package
suite "ctest sanitizer" sanitized
suite "ctest named temporaries" named
suite "ctest threads" threads
suite "fuzz corpus" fuzz
suite "wine smoke" bash scripts/windows.sh
# The browser page: the WebAssembly module against the native binary, and the page in headless Chromium.
suite "web" bash scripts/web_test.sh --native build/zanto

echo
[ "${#bad_suites[@]}" = 0 ] || echo "failed suites: ${bad_suites[*]}"
if [ "${#skipped_suites[@]}" = 0 ]; then
  echo "$passed passed, $failed failed, $skipped skipped tests"
else
  echo "skipped suites (ZANTO_SKIP_SUITES): $(IFS=,; echo "${skipped_suites[*]}")"
  echo "$passed passed, $failed failed, $skipped skipped tests, ${#skipped_suites[@]} skipped suites"
fi
[ "$failed" = 0 ] && [ "$passed" != 0 ]
