#!/usr/bin/env bash
# The browser page: builds the converter for WebAssembly (Debian's emscripten,
# installed when missing) and puts the site together from web/ and the build,
# with the synthesizer of web/package.json from npm and a soundfont made from
# Debian's fluidr3mono-gm-soundfont.
#
#   scripts/web.sh [--port N]     builds it and serves it on http://127.0.0.1:8000/ (or port N)
#   scripts/web.sh --build DIR    only builds it: DIR holds the whole site, index.html at its root
#   scripts/web.sh --npm DIR      builds the npm package DIR/zanto-1.03.0.tgz (the ES module
#                                 web/zanto_api.js over the C API, with its types and the module)
#
# ZANTO_JOBS sets how many compilers run at once, as for the other scripts
# (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

port=8000
site=
npm_dir=
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --build) site=${2:?--build needs a directory}; shift 2 ;;
    --npm) npm_dir=${2:?--npm needs a directory}; shift 2 ;;
    *) echo "usage: scripts/web.sh [--port N] | --build DIR | --npm DIR" >&2; exit 2 ;;
  esac
done

# What the build needs from Debian: emscripten; for the site also npm (the
# synthesizer's packages), the soundfont it is made from and oggenc.
soundfont_source=/usr/share/sounds/sf3/FluidR3Mono_GM.sf3
need=()
command -v emcmake >/dev/null || need+=(emscripten)
if [ -z "$npm_dir" ]; then
  command -v npm >/dev/null || need+=(npm)
  command -v oggenc >/dev/null || need+=(vorbis-tools)
  [ -f "$soundfont_source" ] || need+=(fluidr3mono-gm-soundfont)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "web: installing ${need[*]}" >&2
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  else
    echo "web: missing ${need[*]}: install Debian's packages (apt-get install ${need[*]})" >&2
    exit 1
  fi
fi

# Debian's emscripten links with the system's node, which finds its
# JavaScript packages there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${ZANTO_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p build-wasm
if ! { emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release && cmake --build build-wasm -j "$jobs"; } \
  >build-wasm/web-build.log 2>&1; then
  cat build-wasm/web-build.log >&2
  echo "web: the WebAssembly build failed" >&2
  exit 1
fi

if [ -n "$npm_dir" ]; then
  command -v npm >/dev/null || { echo "web: npm is missing: install Debian's npm package" >&2; exit 1; }
  mkdir -p "$npm_dir"
  npm_dir=$(cd "$npm_dir" && pwd)
  stage=$(mktemp -d "${TMPDIR:-/tmp}/zanto-npm-XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  cp packaging/npm/package.json packaging/npm/README.md web/zanto_api.js web/zanto_api.d.ts \
     build-wasm/zanto.js build-wasm/zanto.wasm "$stage"/
  if ! (cd "$stage" && npm pack --silent --pack-destination "$npm_dir" >"$stage/pack.log" 2>&1); then
    cat "$stage/pack.log" >&2
    echo "web: npm pack failed" >&2
    exit 1
  fi
  version=$(sed -n 's/^  "version": "\(.*\)",$/\1/p' packaging/npm/package.json)
  echo "web: npm package $npm_dir/zanto-$version.tgz"
  exit 0
fi

serve=0
if [ -z "$site" ]; then
  site=build-wasm/site
  serve=1
fi
# The synthesizer from npm (web/package.json, at the versions of its lock),
# its modules naming each other by path, as a page without a bundler loads
# them, with their licences.
deps=build-wasm/web-deps
if ! cmp -s web/package-lock.json "$deps/package-lock.json" || [ ! -d "$deps/node_modules" ]; then
  rm -rf "$deps"
  mkdir -p "$deps"
  cp web/package.json web/package-lock.json "$deps"/
  if ! (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
    cat "$deps/npm.log" >&2
    echo "web: npm ci failed for the site's packages" >&2
    exit 1
  fi
fi
modules=$deps/node_modules

# The page's soundfont: the General MIDI bank made small once
# (scripts/soundfont.mjs), again only when the script changes.
soundfont=build-wasm/soundfont.sf3
if [ ! -s "$soundfont" ] || [ scripts/soundfont.mjs -nt "$soundfont" ]; then
  echo "web: making the soundfont from $soundfont_source" >&2
  node scripts/soundfont.mjs "$modules" "$soundfont_source" "$soundfont.part" >build-wasm/soundfont.log 2>&1 ||
    { cat build-wasm/soundfont.log >&2; echo "web: the soundfont could not be made" >&2; exit 1; }
  mv "$soundfont.part" "$soundfont"
fi

mkdir -p "$site/vendor"
cp web/index.html web/style.css web/*.js build-wasm/zanto.js build-wasm/zanto.wasm "$soundfont" "$site"/
sed 's|from "spessasynth_core"|from "./spessasynth_core.js"|' "$modules/spessasynth_lib/dist/index.js" >"$site/vendor/spessasynth_lib.js"
sed 's|from "stb-vorbis"|from "./stb-vorbis.js"|' "$modules/spessasynth_core/dist/index.js" >"$site/vendor/spessasynth_core.js"
cp "$modules/stb-vorbis/dist/index.js" "$site/vendor/stb-vorbis.js"
cp "$modules/spessasynth_lib/dist/spessasynth_processor.min.js" "$site/vendor/"
for p in spessasynth_lib spessasynth_core stb-vorbis; do cp "$modules/$p/LICENSE" "$site/vendor/LICENSE.$p"; done
cp /usr/share/doc/fluidr3mono-gm-soundfont/copyright "$site/soundfont.copyright"
if grep -q 'from "[^.]' "$site"/vendor/*.js; then
  echo "web: a module of vendor/ still names a package" >&2
  exit 1
fi
echo "web: site built in $site"

if [ "$serve" = 1 ]; then
  echo "web: serving http://127.0.0.1:$port/ (Ctrl-C stops it)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
fi
