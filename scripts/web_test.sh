#!/usr/bin/env bash
# The browser page's tests: the library's WebAssembly module under node against
# the native binary (tests/web/module.test.mjs), the npm package installed and
# used from node (tests/web/package.test.mjs), then the page in headless
# Chromium on a local static server (tests/web/browser.test.mjs), and the
# module's types (web/zanto_api.d.ts) against a typed example under the
# TypeScript compiler. Installs what is missing (emscripten, chromium,
# fonts-ipafont-gothic, the npm packages of tests/web/package.json:
# playwright-core, typescript). Ends with "web: N passed, N failed"; exits non-zero
# when a test failed or could not run.
#
#   scripts/web_test.sh [--native PATH] [--screenshot PNG] [--phone-screenshot PNG] [--roll-screenshot PNG]
#                       [--timing ROUNDS [--before SITE]] [--play-timing ROUNDS]
# The native binary is build/zanto (built here when missing); the screenshots
# of the page at desktop and phone size go to build-wasm/web.png and
# build-wasm/phone.png, those in Japanese beside them with "-ja" before
# ".png" (docs/web.png, docs/phone.png and their -ja forms are the docs'), the
# one of the report and piano roll of a drifting song to build-wasm/roll.png
# (docs/roll.png).
# --timing runs tests/web/timing.mjs instead of the tests: the page's times in
# headless Chromium against the native binary's; with --before, against those
# of the site in SITE (another build's scripts/web.sh --build) too, served
# beside it, in the same rounds.
# --play-timing runs tests/web/play_timing.mjs instead: the time from a press
# of Play to sound on the largest benchmark song, first and second press.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

native=$root/build/zanto
shot=$root/build-wasm/web.png
roll_shot=$root/build-wasm/roll.png
phone_shot=$root/build-wasm/phone.png
timing=
play_timing=
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --native) native=$(realpath "$2"); shift 2 ;;
    --screenshot) shot=$(realpath -m "$2"); shift 2 ;;
    --roll-screenshot) roll_shot=$(realpath -m "$2"); shift 2 ;;
    --phone-screenshot) phone_shot=$(realpath -m "$2"); shift 2 ;;
    --timing) timing=${2:?--timing needs a number of rounds}; shift 2 ;;
    --before) before=$(realpath "${2:?--before needs a site}"); shift 2 ;;
    --play-timing) play_timing=${2:?--play-timing needs a number of rounds}; shift 2 ;;
    *) echo "usage: scripts/web_test.sh [--native PATH] [--screenshot PNG] [--phone-screenshot PNG] [--roll-screenshot PNG] [--timing ROUNDS [--before SITE]] [--play-timing ROUNDS]" >&2
       exit 2 ;;
  esac
done

fail() {
  echo "web: $1" >&2
  echo "web: 0 passed, 1 failed"
  exit 1
}

need=()
command -v emcmake >/dev/null || need+=(emscripten)
command -v chromium >/dev/null || need+=(chromium)
[ -d /usr/share/fonts/opentype/ipafont-gothic ] || need+=(fonts-ipafont-gothic)
if [ ${#need[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null || fail "missing ${need[*]}, and apt-get cannot install them here"
  echo "web: installing ${need[*]}"
  apt-get update -qq >/dev/null || fail "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    fail "cannot install ${need[*]}"
fi
if [ ! -d tests/web/node_modules/playwright-core ] || [ ! -x tests/web/node_modules/.bin/tsc ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error) || fail "npm ci failed in tests/web"
fi

jobs=${ZANTO_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ ! -x "$native" ] || [ ! -x build/zanto_web_songs ] || [ ! -x build/zanto_bench_songs ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs" --target zanto zanto_web_songs zanto_bench_songs >/dev/null
fi

site=$root/build-wasm/site-test
rm -rf "$site"
bash scripts/web.sh --build "$site" >/dev/null || fail "the site did not build"
npm_dir=$root/build-wasm/npm
rm -rf "$npm_dir"
bash scripts/web.sh --npm "$npm_dir" >/dev/null || fail "the npm package did not build"

# A static server of a site on a free port: the system picks it, the server
# prints it; serve DIR sets $port. Their end by kill is not a failure of this
# script (errexit holds in the trap).
servers=() logs=()
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null; wait "$s" 2>/dev/null || true; done; rm -f "${logs[@]}"' EXIT
serve() {
  local log server
  log=$(mktemp)
  logs+=("$log")
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$log" 2>&1 &
  server=$!
  servers+=("$server")
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$log")
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || fail "the static server did not start: $(cat "$log")"
}
serve "$site"

export ZANTO_SITE=$site ZANTO_NATIVE=$native
export ZANTO_WEB_SONGS=$root/build/zanto_web_songs ZANTO_BENCH_SONGS=$root/build/zanto_bench_songs
export ZANTO_URL=http://127.0.0.1:$port/ ZANTO_CHROMIUM=$(command -v chromium) ZANTO_SCREENSHOT=$shot
export ZANTO_ROLL_SCREENSHOT=$roll_shot ZANTO_PHONE_SCREENSHOT=$phone_shot ZANTO_NPM_TGZ=$npm_dir/zanto-1.03.0.tgz
if [ -n "$play_timing" ]; then
  (cd tests/web && node play_timing.mjs "$play_timing")
  exit
fi
if [ -n "$timing" ]; then
  if [ -n "$before" ]; then
    url=$ZANTO_URL
    serve "$before"
    export ZANTO_BEFORE_URL=http://127.0.0.1:$port/ ZANTO_URL=$url
  fi
  (cd tests/web && node timing.mjs "$timing")
  exit
fi

report=$(mktemp)
status=0
(cd tests/web && node --test --test-reporter=tap module.test.mjs package.test.mjs browser.test.mjs) >"$report" 2>&1 || status=$?
cat "$report"
passed=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$report")
failed=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$report")
rm -f "$report"
if [ -z "$passed" ] || [ -z "$failed" ]; then
  passed=${passed:-0}
  failed=$((${failed:-0} + 1))
fi
[ "$status" = 0 ] || [ "$failed" -gt 0 ] || failed=1
echo "web: $passed passed, $failed failed"
[ "$failed" = 0 ]
