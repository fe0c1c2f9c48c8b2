#!/usr/bin/env bash
# The Debian packages: cpack builds zanto, libzanto-dev and python3-zanto from
# the build directory; their control data and file lists are those a user and dpkg
# need; the binary unpacked from the first converts the demo song as the built
# binary does, and so does a small C program compiled against the header and
# pkg-config file unpacked from the second and linked with its static and its
# shared library; the Python package unpacked from the third, over the
# library of the second, converts it as the binary does; lintian finds no error (lintian missing fails the test only
# when ZANTO_REQUIRE_LINTIAN=1).
#
#   deb_test.sh BUILD_DIR DEMO_SONG
set -euo pipefail
build=$(cd "$1" && pwd) demo=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zanto-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

(cd "$build" && "${CPACK:-cpack}" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$work/pkg/zanto_1.03-1_$(dpkg --print-architecture).deb
dev=$work/pkg/libzanto-dev_1.03-1_$(dpkg --print-architecture).deb
py=$work/pkg/python3-zanto_1.03-1_all.deb
for package in "$deb" "$dev" "$py"; do
  [ -f "$package" ] || { echo "FAIL: no $(basename "$package"): $(ls "$work/pkg")"; exit 1; }
done

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zanto ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.03-1 ] || fail "Version: $(field Version)"
# Depends is computed from the binary: the C and C++ runtime with versions.
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  grep -qF "$lib (>= " <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q '^ Description: timebase converter for PC-98 sequencer songs' <<<"$info" || fail "no description line"
[ "$(field Description | wc -l)" -ge 4 ] || fail "no long description"

contents=$(dpkg-deb --contents "$deb" | awk '{print $1, $NF}')
for entry in "-rwxr-xr-x ./usr/bin/zanto" "-rw-r--r-- ./usr/share/man/man1/zanto.1.gz" \
             "-rw-r--r-- ./usr/share/doc/zanto/copyright" "-rw-r--r-- ./usr/share/doc/zanto/changelog.Debian.gz"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "contents lack $entry"
done
[ "$(wc -l <<<"$(grep -v '/$' <<<"$contents")")" = 4 ] || fail "files beyond the four: $contents"

dpkg-deb -x "$deb" "$work/root"
gzip -dc "$work/root/usr/share/man/man1/zanto.1.gz" | grep -q '^\.TH ZANTO 1' || fail "manual page is not a page"
mkdir -p "$work/run/tmp" "$work/ref/tmp"
cp "$demo" "$work/run/DEMO.RCP" && cp "$demo" "$work/ref/DEMO.RCP"
(cd "$work/run" && TMP=tmp/ "$work/root/usr/bin/zanto" -t480 DEMO OUT >../run.out 2>../run.err) || fail "unpacked binary: status $?"
(cd "$work/ref" && TMP=tmp/ "$build/zanto" -t480 DEMO OUT >../ref.out 2>../ref.err) || fail "built binary: status $?"
cmp -s "$work/run/OUT.RCP" "$work/ref/OUT.RCP" || fail "the unpacked binary's song differs from the built binary's"
cmp -s "$work/run.out" "$work/ref.out" || fail "the unpacked binary's progress differs"
[ ! -s "$work/run.err" ] || fail "standard error: $(cat "$work/run.err")"
[ -z "$(ls -A "$work/run/tmp")" ] || fail "work files left"
[ "$("$work/root/usr/bin/zanto" --version | head -1)" = "zanto 1.03" ] || fail "--version"

# --- libzanto-dev
devfield() { dpkg-deb --field "$dev" "$1"; }
[ "$(devfield Section)" = libdevel ] || fail "libzanto-dev Section: $(devfield Section)"
for lib in libc6 libstdc++6; do
  grep -qF "$lib (>= " <<<"$(devfield Depends)" || fail "libzanto-dev Depends lacks $lib: $(devfield Depends)"
done
[ "$(dpkg-deb --ctrl-tarfile "$dev" | tar -xO ./shlibs)" = "libzanto 1 libzanto-dev (>= 1.03-1)" ] ||
  fail "shlibs: $(dpkg-deb --ctrl-tarfile "$dev" | tar -xO ./shlibs)"
contents=$(dpkg-deb --contents "$dev" | awk '{print $1, $6, $7, $8}' | sed 's/ *$//')
for entry in "-rw-r--r-- ./usr/include/zanto.h" "-rw-r--r-- ./usr/lib/libzanto.a" \
             "-rw-r--r-- ./usr/lib/libzanto.so.1.03" "lrwxrwxrwx ./usr/lib/libzanto.so.1 -> libzanto.so.1.03" \
             "lrwxrwxrwx ./usr/lib/libzanto.so -> libzanto.so.1" "-rw-r--r-- ./usr/lib/pkgconfig/zanto.pc" \
             "-rw-r--r-- ./usr/share/doc/libzanto-dev/copyright" \
             "-rw-r--r-- ./usr/share/doc/libzanto-dev/changelog.Debian.gz"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "libzanto-dev contents lack $entry"
done
[ "$(wc -l <<<"$(grep -v '/$' <<<"$contents")")" = 8 ] || fail "libzanto-dev files beyond the eight: $contents"

dpkg-deb -x "$dev" "$work/dev"
lib=$work/dev/usr/lib
# The shared library names itself by its soname and exports the C API alone.
readelf -d "$lib/libzanto.so.1.03" | grep -qF '(SONAME)             Library soname: [libzanto.so.1]' ||
  fail "soname: $(readelf -d "$lib/libzanto.so.1.03" | grep SONAME)"
exported=$(nm -D --defined-only "$lib/libzanto.so.1.03" | awk '$2 == "T" {print $3}' | sed 's/@.*//' | sort | tr '\n' ' ')
[ "$exported" = "zanto_convert zanto_convert_ex zanto_error_english zanto_error_name zanto_free zanto_outcome_code zanto_outcome_data zanto_outcome_free zanto_outcome_number zanto_outcome_text zanto_result_free zanto_run zanto_timebases zanto_version zanto_version_number " ] ||
  fail "exported functions: $exported"
[ -z "$(nm -D --defined-only "$lib/libzanto.so.1.03" | awk '$2 != "T" && $2 != "A"')" ] ||
  fail "other symbols exported: $(nm -D --defined-only "$lib/libzanto.so.1.03" | awk '$2 != "T" && $2 != "A"')"

# A C program against the unpacked header and library, found through
# pkg-config, linked once with the shared library and once with the static.
pc() { PKG_CONFIG_SYSROOT_DIR=$work/dev PKG_CONFIG_LIBDIR=$lib/pkgconfig pkg-config "$@" zanto; }
[ "$(pc --modversion)" = 1.03 ] || fail "pkg-config version: $(pc --modversion)"
program=$(dirname "$0")/convert_song.c
cc=${CC:-cc}
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror $(pc --cflags) "$program" -o "$work/shared" $(pc --libs) 2>"$work/cc.log" ||
  fail "compiled against the shared library: $(cat "$work/cc.log")"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror $(pc --cflags) "$program" -o "$work/static" \
  $(pc --static --libs | sed 's/-lzanto/-Wl,-Bstatic -lzanto -Wl,-Bdynamic/') 2>"$work/cc.log" ||
  fail "compiled against the static library: $(cat "$work/cc.log")"
readelf -d "$work/shared" | grep -qF '[libzanto.so.1]' || fail "the shared build does not load libzanto.so.1"
readelf -d "$work/static" | grep -qF 'libzanto' && fail "the static build loads libzanto"
for kind in shared static; do
  [ -x "$work/$kind" ] || continue
  LD_LIBRARY_PATH=$lib "$work/$kind" "$work/run/DEMO.RCP" "$work/$kind.RCP" 480 >"$work/$kind.out" 2>&1 ||
    fail "$kind program: status $?: $(cat "$work/$kind.out")"
  cmp -s "$work/$kind.RCP" "$work/ref/OUT.RCP" || fail "the $kind program's song differs from the binary's"
  grep -qx 'zanto 1\.03.*' "$work/$kind.out" || fail "the $kind program's version: $(cat "$work/$kind.out")"
done
# A refusal: the message, then its English meaning.
head -c 100 "$demo" >"$work/cut.RCP"
printf 'X' | dd of="$work/cut.RCP" bs=1 seek=0 conv=notrunc status=none
LD_LIBRARY_PATH=$lib "$work/shared" "$work/cut.RCP" "$work/cut.out" 96 >"$work/cut.log" 2>&1 && fail "a bad song converted"
[ "$(head -1 "$work/cut.log")" = "ＲＣＭのデータファイルではありません" ] || fail "refusal: $(cat "$work/cut.log")"
[ "$(wc -l <"$work/cut.log")" -ge 2 ] || fail "refusal without its meaning: $(cat "$work/cut.log")"
[ ! -e "$work/cut.out" ] || fail "a refused song was written"

# --- python3-zanto: pure Python over the library of libzanto-dev.
pyfield() { dpkg-deb --field "$py" "$1"; }
[ "$(pyfield Architecture)" = all ] || fail "python3-zanto Architecture: $(pyfield Architecture)"
[ "$(pyfield Section)" = python ] || fail "python3-zanto Section: $(pyfield Section)"
[ "$(pyfield Depends)" = "python3:any, libzanto-dev (>= 1.03-1)" ] || fail "python3-zanto Depends: $(pyfield Depends)"
contents=$(dpkg-deb --contents "$py" | awk '{print $1, $NF}' | grep -v '/$')
site=./usr/lib/python3/dist-packages/zanto
expected="-rw-r--r-- $site/__init__.py
-rw-r--r-- $site/__main__.py
-rw-r--r-- $site/_folder.py
-rw-r--r-- $site/_library.py
-rw-r--r-- $site/py.typed
-rw-r--r-- ./usr/share/doc/python3-zanto/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/python3-zanto/copyright"
[ "$(sort <<<"$contents")" = "$(sort <<<"$expected")" ] || fail "python3-zanto contents: $contents"
dpkg-deb -x "$py" "$work/py"
if command -v python3 >/dev/null; then
  LD_LIBRARY_PATH=$lib PYTHONPATH=$work/py/usr/lib/python3/dist-packages python3 -c '
import sys, zanto
song = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(zanto.convert(song, 480, name="DEMO.RCP"))
assert zanto.__file__.startswith(sys.argv[3]), zanto.__file__
' "$work/run/DEMO.RCP" "$work/python.RCP" "$work/py/" 2>"$work/py.log" || fail "python3-zanto: $(cat "$work/py.log")"
  cmp -s "$work/python.RCP" "$work/ref/OUT.RCP" || fail "python3-zanto's song differs from the binary's"
fi

if command -v lintian >/dev/null; then
  # Status 1: a tag at the level of an error; above: lintian could not check.
  lintian "$deb" "$dev" "$py" >"$work/lintian" 2>&1 && status=0 || status=$?
  [ "$status" = 0 ] || fail "lintian status $status: $(cat "$work/lintian")"
  grep -q '^E: ' "$work/lintian" && fail "lintian errors: $(grep '^E: ' "$work/lintian")"
  grep -q '^W: ' "$work/lintian" && echo "lintian warnings: $(grep '^W: ' "$work/lintian" | tr '\n' ' ')"
elif [ "${ZANTO_REQUIRE_LINTIAN:-0}" = 1 ]; then
  fail "lintian is not installed"
else
  echo "lintian not installed: its check is skipped"
fi

[ "$failed" = 0 ] && echo "packages $(basename "$deb"), $(basename "$dev") and $(basename "$py"): ok"
exit "$failed"
