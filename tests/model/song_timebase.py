#!/usr/bin/env python3
"""The song's own timebase: the binary on the demo song with the timebase its
header declares set to each value of a table, against the Python model, and
against the plain fact that a song at 96 converted to 480 is the song at 48
converted to 240 with only the timebase said differently.

Each case runs the binary in a fresh directory with TMP set and compares the
status, standard output and standard error (Shift-JIS, Python's cp932) and
every file left; a refused song leaves its directory as it was.

    song_timebase.py BINARY DEMO_SONG
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zanto_model as model  # noqa: E402

TARGETS = model.TARGETS


def declared(song, low, high):
    s = bytearray(song)
    s[448], s[487] = low, high
    return bytes(s)


def at(song, ticks):
    return declared(song, ticks & 0xFF, ticks >> 8)


def run_binary(binary, args, files):
    """Status, standard output, standard error and the files afterwards."""
    with tempfile.TemporaryDirectory(prefix="zanto-tb-") as d:
        tmp = os.path.join(d, "tmp") + "/"
        os.makedirs(tmp)
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        p = subprocess.run([binary] + args, cwd=d, env={"PATH": os.environ.get("PATH", ""), "TMP": tmp},
                           stdin=subprocess.DEVNULL, capture_output=True)
        left = {}
        for name in os.listdir(d):
            if name != "tmp":
                with open(os.path.join(d, name), "rb") as f:
                    left[name] = f.read()
        if os.listdir(tmp):
            left["work files"] = repr(sorted(os.listdir(tmp)))
        return p.returncode, p.stdout, p.stderr, left


def timebase_comment(ticks):
    """The ten events that open every converted track: TIMEBASE, the three
    digits and eight spaces, two characters an event."""
    text = b"TIMEBASE %03d        " % ticks
    return b"".join(bytes((0xF6 if i == 0 else 0xF7, 0)) + text[i:i + 2] for i in range(0, 20, 2))


def refusal(name, ticks, reachable):
    if reachable:
        text = "\nファイル %s のタイムベースは %d です 指定できるタイムベース: %s\n" % (
            name, ticks, " ".join("-t%d" % t for t in reachable))
    else:
        text = "\nファイル %s のタイムベースは %d です 変換できるタイムベースはありません\n" % (name, ticks)
    return text.encode("cp932")


def main():
    binary, demo_path = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(demo_path, "rb") as f:
        demo = f.read()
    ok = fail = 0

    def check(label, got, want):
        nonlocal ok, fail
        if got == want:
            ok += 1
        else:
            fail += 1
            print(f"FAIL {label}: got {got!r:.300}\n     expected {want!r:.300}")

    # declared header bytes | what the song is read at (None: refused for
    # every target listed as refused) | targets that go | targets refused
    as48 = set(TARGETS)
    table = [
        ("48", at(demo, 48), 48, as48, set()),
        ("0: read as 48", at(demo, 0), 48, as48, set()),
        ("23: read as 48", at(demo, 23), 48, {96, 480}, set()),
        ("961: read as 48", at(demo, 961), 48, {96, 480}, set()),
        ("bytes FF FF: read as 48", declared(demo, 0xFF, 0xFF), 48, {60, 480}, set()),
        ("24", at(demo, 24), 24, {60, 96, 120, 144, 192, 240}, {288, 480}),
        ("60", at(demo, 60), 60, {120, 240, 480}, {60, 96, 144, 192, 288, 336, 384, 432}),
        ("96", at(demo, 96), 96, {120, 192, 240, 288, 384, 480}, {60, 96, 144, 336, 432}),
        ("240", at(demo, 240), 240, {480}, {60, 96, 120, 144, 192, 240, 288, 336, 384, 432}),
        ("480", at(demo, 480), 480, set(), set(TARGETS)),
        ("960", at(demo, 960), 960, set(), {60, 480}),
    ]
    for label, song, source, goes, refused in table:
        reachable = [t for t in TARGETS if t % source == 0 and 2 <= t // source <= 10 or 2 * t == 5 * source
                     or 4 * t == 5 * source]
        check(f"{label}: the timebases it can go to", set(reachable) >= goes and not (set(reachable) & refused),
              True)
        for target in sorted(goes | refused):
            for rn in ([], ["-rn"]) if target in (120, 480) else ([],):
                args = rn + [f"-t{target}", "SONG", "OUT"]
                name = f"{label} -> {target}{' -rn' if rn else ''}"
                got = run_binary(binary, args, {"SONG.RCP": song})
                want = model.run(args, {"SONG.RCP": song})
                check(f"{name}: as the model", got, want)
                if target in refused:
                    check(f"{name}: refused", got[0], 1)
                    check(f"{name}: its message", got[2], refusal("SONG.RCP", source, reachable))
                    check(f"{name}: nothing written", sorted(got[3]), ["SONG.RCP"])
                else:
                    check(f"{name}: converted", got[0], 0)
                    out = got[3].get("OUT.RCP", b"")
                    check(f"{name}: header says the new timebase", (out[448:449], out[487:488]),
                          (bytes([target & 0xFF]), bytes([target >> 8])))

    # A song at 96 plays at the same speed at 480: it is the song at 48 at 240,
    # but for the timebase in the header and in each track's comment.
    for rn in ([], ["-rn"]):
        _, _, _, from96 = run_binary(binary, rn + ["-t480", "SONG", "OUT"], {"SONG.RCP": at(demo, 96)})
        _, _, _, from48 = run_binary(binary, rn + ["-t240", "SONG", "OUT"], {"SONG.RCP": demo})
        check("every track opens with its timebase comment", from48["OUT.RCP"].count(timebase_comment(240)), 18)
        want = bytearray(from48["OUT.RCP"].replace(timebase_comment(240), timebase_comment(480)))
        want[448], want[487] = 480 & 0xFF, 480 >> 8
        check(f"96 -> 480{' -rn' if rn else ''} is 48 -> 240 but for the timebase", from96["OUT.RCP"], bytes(want))

    # Converted twice, in place: the second run is refused and the song kept.
    song96 = run_binary(binary, ["DEMO", "DEMO"], {"DEMO.RCP": demo})[3]["DEMO.RCP"]
    status, _, err, left = run_binary(binary, ["DEMO", "DEMO"], {"DEMO.RCP": song96})
    check("a song converted twice in place: refused", (status, left), (1, {"DEMO.RCP": song96}))

    print(f"{ok} passed, {fail} failed")
    return 1 if fail else 0


if __name__ == "__main__":
    sys.exit(main())
