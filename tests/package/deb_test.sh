#!/usr/bin/env bash
# The Debian package: cpack builds it from the build directory; its control
# data and file list are those a user and dpkg need; the binary unpacked from
# it converts the demo song as the built binary does; lintian finds no error
# (lintian missing fails the test only when ZANTO_REQUIRE_LINTIAN=1).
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
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb"): $(ls "$work/pkg")"; exit 1; }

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

if command -v lintian >/dev/null; then
  # Status 1: a tag at the level of an error; above: lintian could not check.
  lintian "$deb" >"$work/lintian" 2>&1 && status=0 || status=$?
  [ "$status" = 0 ] || fail "lintian status $status: $(cat "$work/lintian")"
  grep -q '^E: ' "$work/lintian" && fail "lintian errors: $(grep '^E: ' "$work/lintian")"
  grep -q '^W: ' "$work/lintian" && echo "lintian warnings: $(grep '^W: ' "$work/lintian" | tr '\n' ' ')"
elif [ "${ZANTO_REQUIRE_LINTIAN:-0}" = 1 ]; then
  fail "lintian is not installed"
else
  echo "lintian not installed: its check is skipped"
fi

[ "$failed" = 0 ] && echo "package $(basename "$deb"): ok"
exit "$failed"
