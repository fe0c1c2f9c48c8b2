#!/usr/bin/env bash
# Cross-compiles zanto.exe with mingw-w64 and runs a smoke table against it
# under wine64: each case runs the Windows build and the Linux build on the same
# songs and compares status, standard output, standard error, the files written
# and the work directory, byte for byte. A failing case fails the script, and
# so do packages that cannot be installed: the table never passes unrun.
#
#   scripts/windows.sh            (the Linux build is taken from build/zanto)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out_dir=$root/build-windows
linux_zanto=${ZANTO_LINUX:-$root/build/zanto}
packages=(g++-mingw-w64-x86-64 wine64 wine locales man-db)

# Debian's wine64 keeps its loader and server out of the PATH.
find_wine64() {
  if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else command -v wine64 || true; fi
}

have_tools() {
  command -v x86_64-w64-mingw32-g++ >/dev/null && [ -n "$(find_wine64)" ] && [ -d /usr/share/i18n/locales ] &&
    command -v man >/dev/null
}

if ! have_tools; then
  installed=0
  if command -v apt-get >/dev/null && [ "$(id -u)" = 0 ]; then
    if apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null; then
      installed=1
    fi
  fi
  if [ "$installed" = 0 ] || ! have_tools; then
    echo "windows: cannot run: ${packages[*]} cannot be installed on this machine"
    echo "windows smoke table: 0 passed, 1 failed"
    exit 1
  fi
fi

jobs=${ZANTO_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --no-warn-unused-cli -S . -B "$out_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out_dir" -j "$jobs" >/dev/null
exe=$out_dir/zanto.exe
if [ ! -x "$linux_zanto" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs" --target zanto >/dev/null
fi

# Wine runs in a Japanese locale, so that its ANSI code page is 932 (Shift-JIS)
# as on the systems the songs come from; the locale is built here if missing.
locale_dir=$out_dir/locale
[ -d "$locale_dir/ja_JP.UTF-8" ] || { mkdir -p "$locale_dir" && localedef -i ja_JP -f UTF-8 "$locale_dir/ja_JP.UTF-8"; }
export WINEPREFIX=$out_dir/wine WINEDEBUG=-all WINEARCH=win64
wine64=$(find_wine64)
wineserver=$(dirname "$wine64")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver

win_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Runs zanto.exe in directory $1 with TMP set to $2 (a Linux path) and the
# remaining arguments; standard output and error go to $1.out and $1.err.
# Wine sets a TMP of its own, so the value is set inside the Windows shell.
wine_zanto() {
  local dir=$1 tmp=$2
  shift 2
  (cd "$dir" && env LOCPATH="$locale_dir" LC_ALL=ja_JP.UTF-8 "$wine64" cmd /c \
    "set TMP=$(win_path "$tmp")&& $(win_path "$exe") $*" >"$dir.out" 2>"$dir.err")
}

linux_zanto_run() {
  local dir=$1 tmp=$2
  shift 2
  (cd "$dir" && TMP=$tmp "$linux_zanto" "$@" >"$dir.out" 2>"$dir.err")
}

# The wine prefix is made before the first case, so that its set-up says
# nothing into a case's output.
if [ ! -d "$WINEPREFIX" ]; then
  env LOCPATH="$locale_dir" LC_ALL=ja_JP.UTF-8 "$wine64" wineboot -i >/dev/null 2>&1
fi

# --- songs, written byte by byte -------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/zanto-windows-XXXXXX")
trap 'rm -rf "$work"; "$wineserver" -k >/dev/null 2>&1 || true' EXIT
songs=$work/songs
mkdir -p "$songs"

hex() { local h; for h in "$@"; do printf "\\x$h"; done; }
zeros() { head -c "$1" /dev/zero; }
# Song header: the signature, then zeros; byte 486 holds the track count byte.
# CR, LF and ^Z bytes stand where a text-mode file would change or stop.
header() {
  printf 'RCM-PC98V2.0(C)COME ON MUSIC'
  hex 0d 0a 1a 0a; zeros $((486 - 32)); hex "$1"; zeros $((1414 - 487))
}
# A track: a 44-byte header (ST+ in byte 6), then the events given in hex.
track() { zeros 6; hex 0c 0d 0a 1a; zeros 34; hex "$@"; }
end_track() { track fe 00 00 00; }

{
  header 12
  # Notes with a chord note, a measure end, a same-measure copy of measure 0,
  # a repeat played three times and a long note.
  track 3c 30 28 64  40 00 60 64  0a 1a 0d 0a  43 30 28 64  fd 00 00 00  fc 00 00 00 \
        f9 00 00 00  48 18 10 50  f8 03 00 00  3c f0 ff 64  fe 00 00 00
  # A long ordinary command and a comment.
  track e2 c8 05 00  f6 00 41 42  f7 00 43 44  3c 60 c0 64  fe 00 00 00
  for _ in $(seq 3 18); do end_track; done
} >"$songs/SONG.RCP"
{
  header 24
  track 3c 30 28 64  3e 90 ff 64  fe 00 00 00
  for _ in $(seq 2 36); do end_track; done
} >"$songs/TRK.R36"
# Repeats of 255 inside repeats of 255: too many events for track 1.
{
  header 12
  track f9 00 00 00  f9 00 00 00  3c 01 01 64  f8 ff 00 00  f8 ff 00 00  fe 00 00 00
  for _ in $(seq 2 18); do end_track; done
} >"$songs/BOMB.RCP"
# 6000 quarter notes: at 480 each becomes three events, too large for a track.
{ header 12; track; printf '\x3c\x30\x28\x64%.0s' $(seq 6000); hex fe 00 00 00; } >"$songs/LONG.RCP"
# Track 2 ends two bytes into an event.
{ header 12; end_track; track 3c 30 28 64  3c 18; } >"$songs/BAD.RCP"

cp examples/DEMO.RCP "$songs/DEMO.RCP"

sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# --- the table ---------------------------------------------------------------
# name | expected status | arguments | expected standard error (UTF-8, empty: none)
cases=(
  "no option (96)|0|SONG OUT|"
  "multiply (-t480)|0|-t480 SONG OUT|"
  "upper case (-T144)|0|-T144 SONG.MID OUT.MID|"
  "halve (-t120)|0|-t120 SONG OUT|"
  "quarter (-t60)|0|-t60 SONG OUT|"
  "no expansion (-rn)|0|-rn SONG OUT|"
  "two options (-RN -t240)|0|-RN -t240 SONG OUT|"
  "36 tracks (.R36)|0|-t192 TRK OUT|"
  "in place|0|-t336 SONG.RCP SONG|"
  "name in lower case|0|-t288 song.mid out|"
  "demo song|0|-t120 DEMO OUT|"
  "demo song (-rn -t60)|0|-rn -t60 DEMO OUT|"
  "bad option|1|-t100 SONG OUT|\nオプションの指定が違います\n"
  "not found|1|NONE OUT|\nファイル NONE.R36 がみつかりません\n"
  "cut short, work files removed|1|-t480 BAD OUT|\nファイル BAD.RCP 読み込み異常 sts:2\n"
  "too many events, work files removed|1|BOMB OUT|\nトラック 1 のイベントが多すぎます\n"
  "track too large in pass 4, work files removed|1|-t480 LONG OUT|\nトラック 1 のデータが大きすぎます\n"
  "output in a missing directory|1|SONG NODIR/OUT|\nファイル NODIR/OUT.RCP が作成できません\n"
  "output name is a directory|1|SONG DIR|\nファイル DIR.RCP が作成できません\n"
)

failed=0
total=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

for i in "${!cases[@]}"; do
  IFS='|' read -r name status args want_err <<<"${cases[$i]}"
  total=$((total + 1))
  lin=$work/lin$i win=$work/win$i
  for d in "$lin" "$win"; do mkdir -p "$d/tmp" "$d/DIR.RCP" && cp "$songs"/* "$d/"; done
  read -r -a argv <<<"$args"
  linux_zanto_run "$lin" "$lin/tmp/" "${argv[@]}" && lin_status=0 || lin_status=$?
  wine_zanto "$win" "$win/tmp/" "${argv[@]}" && win_status=0 || win_status=$?
  problem=
  if [ "$win_status" != "$status" ] || [ "$lin_status" != "$status" ]; then
    problem="status windows $win_status, linux $lin_status, expected $status"
  elif ! cmp -s "$lin.out" "$win.out"; then
    problem="standard output differs"
  elif ! cmp -s "$lin.err" "$win.err"; then
    problem="standard error differs"
  elif ! cmp -s "$win.err" <(printf '%b' "$want_err" | iconv -f UTF-8 -t CP932); then
    problem="standard error is not the expected message"
  elif ! diff -r "$lin" "$win" >/dev/null; then
    problem="files differ: $(diff -rq "$lin" "$win" | head -1)"
  elif [ -n "$(ls -A "$win/tmp")" ]; then
    problem="work files left: $(ls -A "$win/tmp" | tr '\n' ' ')"
  elif [ "$status" = 0 ] && ! grep -q 'Convert end' "$win.out"; then
    problem="no closing line"
  fi
  if [ -n "$problem" ]; then fail "$name" "$problem"; else echo "ok   $name"; fi
done

# A name in Shift-JIS whose "ソ" ends in the byte of '\': the extension after
# it is still found and replaced, so the song converts as in the Linux case.
total=$((total + 1))
name="Shift-JIS name (ソ.ソ)"
win=$work/win-dbcs
mkdir -p "$win/tmp" "$win/ソ"
cp "$songs/SONG.RCP" "$win/ソ/SONG.RCP"
wine_zanto "$win" "$win/tmp/" -t480 'ソ\SONG.ソ' 'ソ\OUT.ソ' && win_status=0 || win_status=$?
if [ "$win_status" != 0 ]; then
  fail "$name" "status $win_status: $(iconv -f CP932 "$win.err" | tr '\n' ' ')"
elif ! cmp -s "$win/ソ/OUT.RCP" "$work/lin1/OUT.RCP"; then
  fail "$name" "ソ/OUT.RCP differs from the Linux output"
elif ! grep -qF "NOW MAKING FILE $(sjis 'ソ\OUT.RCP')" "$win.out"; then
  fail "$name" "the output name is not ソ\\OUT.RCP"
else
  echo "ok   $name"
fi

# Two runs started together on one work directory take turns: both outputs
# are those of the Linux run.
total=$((total + 1))
name="two runs on one TMP"
shared=$work/shared-tmp
mkdir -p "$shared"
for k in 1 2; do mkdir -p "$work/par$k" && cp "$songs/SONG.RCP" "$work/par$k/"; done
wine_zanto "$work/par1" "$shared/" -t480 SONG OUT & first=$!
wine_zanto "$work/par2" "$shared/" -t480 SONG OUT & second=$!
wait "$first" && s1=0 || s1=$?
wait "$second" && s2=0 || s2=$?
if [ "$s1" != 0 ] || [ "$s2" != 0 ]; then
  fail "$name" "status $s1 and $s2: $(cat "$work/par1.err" "$work/par2.err" | iconv -f CP932 | tr '\n' ' ')"
elif ! cmp -s "$work/par1/OUT.RCP" "$work/lin1/OUT.RCP" || ! cmp -s "$work/par2/OUT.RCP" "$work/lin1/OUT.RCP"; then
  fail "$name" "an output differs from the Linux output"
elif [ -n "$(ls -A "$shared")" ]; then
  fail "$name" "work files left: $(ls -A "$shared" | tr '\n' ' ')"
else
  echo "ok   $name"
fi

# The console: the same messages, readable on a terminal, at code page 932
# and at another code page (three cases).
mkdir -p "$work/console"
console_log=$work/console.log
env LOCPATH="$locale_dir" LC_ALL=ja_JP.UTF-8 python3 tests/terminal/wine_console.py "$wine64" "$(win_path "$exe")" \
  "$work/console" >"$console_log" 2>&1 || true
total=$((total + 3))
cat "$console_log"
failed=$((failed + $(grep -c '^FAIL' "$console_log" || true)))
[ "$(grep -c '^ok' "$console_log" || true)" = 3 ] || [ "$(grep -c '^FAIL' "$console_log" || true)" != 0 ] ||
  fail "console" "the console cases did not run: $(tail -1 "$console_log")"

# The zip package: zanto.exe, the README for Windows (CRLF) and the manual page as text.
total=$((total + 1))
name="zip package"
zip=$out_dir/zanto-1.03-windows-x86_64.zip
rm -f "$zip"
if ! (cd "$out_dir" && cpack -G ZIP >"$work/cpack.log" 2>&1); then
  fail "$name" "cpack: $(tail -3 "$work/cpack.log" | tr '\n' ' ')"
elif ! listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip"); then
  fail "$name" "no $zip"
elif [ "$(sort <<<"$listing" | tr '\n' ' ')" != "zanto-1.03-windows-x86_64/README.txt zanto-1.03-windows-x86_64/zanto-manual.txt zanto-1.03-windows-x86_64/zanto.exe " ]; then
  fail "$name" "contents: $(tr '\n' ' ' <<<"$listing")"
elif ! python3 -c 'import sys, zipfile; t = zipfile.ZipFile(sys.argv[1]).read("zanto-1.03-windows-x86_64/zanto-manual.txt").decode(); sys.exit(not ("EXIT STATUS" in t and "がみつかりません" in t and "\b" not in t))' "$zip"; then
  fail "$name" "the manual text is not the rendered page"
elif ! python3 -c 'import sys, zipfile; t = zipfile.ZipFile(sys.argv[1]).read("zanto-1.03-windows-x86_64/README.txt"); sys.exit(not (t.count(b"\r\n") == t.count(b"\n") > 0 and b"zanto.exe -t480" in t))' "$zip"; then
  fail "$name" "README.txt is not the Windows readme with CRLF line ends"
else
  echo "ok   $name"
fi

if [ "$failed" != 0 ]; then
  echo "windows smoke table: $failed of $total cases FAILED"
  exit 1
fi
echo "windows smoke table: all $total cases as on Linux"
