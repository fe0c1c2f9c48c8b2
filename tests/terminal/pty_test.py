#!/usr/bin/env python3
"""What the program writes to a terminal and to a pipe, byte for byte.

Each case runs the binary with standard output and standard error each a
pseudo-terminal or a pipe, in a locale, and compares every byte written with
the text expected. A terminal whose locale's language is not Japanese gets
the messages and the usage in plain English; everything else is the Japanese
text: UTF-8 where the stream is a terminal and the locale's character set is
UTF-8, the Shift-JIS bytes (Python's cp932 codec) otherwise. File names
inside the text are always the bytes given.

    pty_test.py ZANTO_BINARY DEMO_SONG
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios

BANNER = "\n\nZANTO.EXE  Ver. 1.03\nﾚｺﾝﾎﾟｰｻﾞ98 (RCP R36) FILE TIMEBASE ｺﾝﾊﾞｰﾀ\nC++ rebuild for today's systems\n"
USAGE = ("【使用法】 ZANTO {option} [input filename] [output filename]\n"
         "           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480\n"
         "                   -rn : same measure , repeat を展開しない\n")
# A terminal that shows neither Shift-JIS nor UTF-8 gets the katakana in ASCII letters.
BANNER_ASCII = ("\n\nZANTO.EXE  Ver. 1.03\nRECOMPOSER98 (RCP R36) FILE TIMEBASE CONVERTER\n"
                "C++ rebuild for today's systems\n")
USAGE_EN = ("Usage: zanto {option} INPUT OUTPUT   (both names are needed; options anywhere)\n"
            "           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480\n"
            "                   -rn : keep same measures and repeats, not expanded\n"
            "Run `zanto --help` for more.\n")
# The fix after the message, on a Japanese terminal.
JAPANESE_FIX = {
    "too many events, with the fix": "-rn を付けると (same measure と repeat を展開せずに) 小さくなります\n",
    "too large, with the largest timebase that fits": "収まる最大のタイムベースは 96 です (-t96)\n",
}
TAGS = "T01 T02 T03 T04 T05 T06 T07 T08 T09 T10 T11 T12 T13 T14 T15 T16 T17 T18 "


def raw_pty():
    """A pseudo-terminal that passes bytes through unchanged (no LF to CR LF)."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


def run(binary, args, env, cwd, out_tty, err_tty):
    """Runs the binary; answers its status and the bytes of both streams."""
    ends = []
    for tty in (out_tty, err_tty):
        ends.append(raw_pty() if tty else os.pipe())
    proc = subprocess.Popen([binary] + args, stdin=subprocess.DEVNULL, stdout=ends[0][1], stderr=ends[1][1],
                            env=env, cwd=cwd)
    for _, w in ends:
        os.close(w)
    data = {r: b"" for r, _ in ends}
    open_ends = [r for r, _ in ends]
    while open_ends:
        ready, _, _ = select.select(open_ends, [], [], 30)
        if not ready:
            proc.kill()
            raise RuntimeError("no output for 30 s")
        for r in ready:
            try:
                chunk = os.read(r, 65536)
            except OSError:  # a terminal whose other end is closed
                chunk = b""
            if chunk:
                data[r] += chunk
            else:
                open_ends.remove(r)
                os.close(r)
    status = proc.wait()
    return status, data[ends[0][0]], data[ends[1][0]]


def encoded(parts, utf8):
    """The expected bytes: (text, is_name) parts, the program's text encoded
    as the stream gets it, names as UTF-8 bytes (the system gave them so)."""
    return b"".join(t.encode("utf-8") if is_name or utf8 else t.encode("cp932") for t, is_name in parts)


def big_repeat_song():
    """An 18-track song whose track 2 holds a repeat of 200 notes 100 times:
    expanded it has more events than a track can hold."""
    def track(body):
        body += bytes([0xFE, 0, 0, 0])
        length = 44 + len(body)
        return bytes([length & 0xFF, length >> 8]) + bytes(42) + body
    header = bytearray(1414)
    header[0:28] = b"RCM-PC98V2.0(C)COME ON MUSIC"
    header[448] = 48
    header[486] = 18
    repeat = bytes([0xF9, 0, 0, 0]) + bytes([60, 1, 1, 80]) * 200 + bytes([0xF8, 100, 0, 0])
    return bytes(header) + b"".join(track(repeat if t == 2 else b"") for t in range(1, 19))


def long_steps_song():
    """An 18-track song whose track 1 holds 4500 notes of step 255: it fits
    at 60 and 96 and grows too large from 120 up."""
    def track(body):
        body += bytes([0xFE, 0, 0, 0])
        length = 44 + len(body)
        return bytes([length & 0xFF, length >> 8]) + bytes(42) + body
    header = bytearray(1414)
    header[0:28] = b"RCM-PC98V2.0(C)COME ON MUSIC"
    header[448] = 48
    header[486] = 18
    return bytes(header) + track(bytes([60, 255, 10, 80]) * 4500) + b"".join(track(b"") for _ in range(17))


def build_locale(root, name, source, charmap):
    """Builds a locale into `root` (for LOCPATH) when the system has the
    sources; answers whether it is there."""
    if os.path.isdir(os.path.join(root, name)):
        return True
    if not shutil.which("localedef") or not os.path.exists(f"/usr/share/i18n/locales/{source}"):
        return False
    subprocess.run(["localedef", "--no-archive", "-c", "-i", source, "-f", charmap, os.path.join(root, name)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.exists(os.path.join(root, name, "LC_CTYPE"))


def main():
    binary, demo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="zanto-pty-")
    try:
        return check(binary, demo, work)
    finally:
        shutil.rmtree(work)


def check(binary, demo, work):
    locales = os.path.join(work, "locales")
    os.makedirs(locales)
    available = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    # locale name, its character set is UTF-8, its language is Japanese
    settings = [("C", False, False), ("C.UTF-8", True, False),
                ("xx_XX.UTF-8", True, False)]  # the last named but not installed
    skipped = []
    if any(a.lower() in ("en_us.utf8", "en_us.utf-8") for a in available) or \
            build_locale(locales, "en_US.UTF-8", "en_US", "UTF-8"):
        settings.append(("en_US.UTF-8", True, False))
    else:
        skipped.append("en_US.UTF-8")
    if any(a.lower() in ("ja_jp.utf8", "ja_jp.utf-8") for a in available) or \
            build_locale(locales, "ja_JP.UTF-8", "ja_JP", "UTF-8"):
        settings.append(("ja_JP.UTF-8", True, True))
    else:
        skipped.append("ja_JP.UTF-8")
    sjis = next((a for a in available if a.lower() in ("ja_jp.sjis", "ja_jp.shift_jis")), None)
    if sjis or build_locale(locales, "ja_JP.SJIS", "ja_JP", "SHIFT_JIS"):
        settings.append((sjis or "ja_JP.SJIS", False, True))
    else:
        skipped.append("ja_JP.SJIS")

    song_dir = os.path.join(work, "songs")
    out_dir = os.path.join(song_dir, "out")
    tmp_dir = os.path.join(work, "tmp") + "/"
    os.makedirs(out_dir)
    os.makedirs(tmp_dir)
    shutil.copy(demo, os.path.join(song_dir, "DEMO.RCP"))
    with open(os.path.join(song_dir, "テキスト.RCP"), "wb") as f:
        f.write(b"just some text, no song at all" * 2)
    with open(os.path.join(song_dir, "BIG.RCP"), "wb") as f:
        f.write(big_repeat_song())
    with open(os.path.join(song_dir, "LONG.RCP"), "wb") as f:
        f.write(long_steps_song())
    with open(demo, "rb") as f:
        at96 = bytearray(f.read())
    at96[448] = 96
    with open(os.path.join(song_dir, "AT96.RCP"), "wb") as f:
        f.write(at96)

    # name | arguments | status | standard output: Japanese parts, English parts
    # | standard error: Japanese parts, English parts (None: as the Japanese)
    runs = [
        ("missing song", ["NONE", "OUT"], 1, [(BANNER, False)], None,
         [("\nファイル ", False), ("NONE.R36", True), (" がみつかりません\n", False)],
         [("\nSong file ", False), ("NONE.R36", True), (" not found.\n", False)]),
        ("missing song, UTF-8 name", ["ソング/無い", "OUT"], 1, [(BANNER, False)], None,
         [("\nファイル ", False), ("ソング/無い.R36", True), (" がみつかりません\n", False)],
         [("\nSong file ", False), ("ソング/無い.R36", True), (" not found.\n", False)]),
        ("bad option", ["-t100", "A", "B"], 1, [(BANNER + USAGE, False)], [(BANNER + USAGE_EN, False)],
         [("\nオプションの指定が違います\n", False)],
         [("\nUnknown option: -t100. The options: -t60 ... -t480 (the new timebase), -rn (keep same measures and "
           "repeats), --mend (sound as before), --midi (a MIDI file), --out-dir DIR, --jobs N, --overwrite, -q, "
           "--report[=json|notes|timebases|timebases-json]. "
           "Run `zanto --help` for more.\n", False)]),
        ("output name missing", ["-t480", "DEMO"], 1, [(BANNER + USAGE, False)], [(BANNER + USAGE_EN, False)], [],
         [("\nThe output name is missing after DEMO. To convert it: zanto -t480 DEMO OUT (writes OUT.RCP or "
           "OUT.R36), or into a folder: zanto --out-dir DIR -t480 DEMO\n", False)]),
        ("usage", [], 1, [(BANNER + USAGE, False)], [(BANNER + USAGE_EN, False)], [], None),
        ("not a song, the name only in English", ["テキスト", "OUT"], 1, [(BANNER, False)], None,
         [("\nＲＣＭのデータファイルではありません\n", False)],
         [("\n", False), ("テキスト.RCP", True),
          (" is not a song of the sequencer: it does not start as every .RCP and .R36 song does.\n", False)]),
        ("too many events, with the fix", ["BIG", "OUT"], 1,
         [(BANNER + "\npass1\n" + TAGS + "\npass2\n" + TAGS + "\npass3\nT01 T02 ", False)], None,
         [("\nトラック 2 のイベントが多すぎます\n", False)],
         [("\nTrack 2 of BIG.RCP has too many events for the conversion. Converting with -rn (same measures "
           "and repeats kept, not expanded) keeps it smaller.\n", False)]),
        ("too large, with the largest timebase that fits", ["-t480", "LONG", "OUT"], 1,
         [(BANNER + "\npass1\n" + TAGS + "\npass2\n" + TAGS + "\npass3\n" + TAGS + "\npass4\nT01 ", False)], None,
         [("\nトラック 1 のデータが大きすぎます\n", False)],
         [("\nTrack 1 of LONG.RCP grows too large at this timebase: the largest timebase it fits at is 96 "
           "(-t96).\n", False)]),
        ("a song at 96, refused", ["-t96", "AT96", "OUT"], 1, [(BANNER, False)], None,
         [("\nファイル ", False), ("AT96.RCP", True),
          (" のタイムベースは 96 です 指定できるタイムベース: -t120 -t192 -t240 -t288 -t384 -t480\n", False)],
         [("\n", False), ("AT96.RCP", True),
          (" is a song at timebase 96 (its header says so): from 96 it converts, at the same speed, only to "
           "-t120, -t192, -t240, -t288, -t384 or -t480. Nothing was written.\n", False)]),
        ("conversion to a UTF-8 name", ["-rn", "DEMO", "out/ソング2"], 0,
         [(BANNER + "\npass1\n" + TAGS + "\npass2 nothing\npass3 nothing\npass4\n" + TAGS
           + "\n\nNOW MAKING FILE ", False), ("out/ソング2.RCP", True), ("\n\nConvert end\n", False)], None,
         [], None),
    ]

    failures = 0
    total = 0
    for locale, utf8, japanese in settings:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": locale, "TMP": tmp_dir, "LOCPATH": locales}
        if locale in ("C", "C.UTF-8"):
            del env["LOCPATH"]
        for name, args, status, out_ja, out_en, err_ja, err_en in runs:
            for out_tty in (True, False):
                for err_tty in (True, False):
                    total += 1
                    got_status, out, err = run(binary, args, env, song_dir, out_tty, err_tty)
                    english_out = out_tty and not japanese and out_en is not None
                    english_err = err_tty and not japanese and err_en is not None
                    want_out = encoded(out_en if english_out else out_ja, out_tty and utf8)
                    want_err = encoded(err_en if english_err else err_ja, err_tty and utf8)
                    if out_tty and not utf8 and not japanese:
                        want_out = want_out.replace(BANNER.encode("cp932"), BANNER_ASCII.encode())
                    if err_tty and japanese and name in JAPANESE_FIX:
                        # A Japanese reader at a terminal is told the fix, as the English tells it.
                        want_err += encoded([(JAPANESE_FIX[name], False)], utf8)
                    label = (f"{locale}, stdout {'tty' if out_tty else 'pipe'}, "
                             f"stderr {'tty' if err_tty else 'pipe'}: {name}")
                    problem = None
                    if got_status != status:
                        problem = f"status {got_status}, expected {status}"
                    elif out != want_out:
                        problem = f"standard output {out!r}, expected {want_out!r}"
                    elif err != want_err:
                        problem = f"standard error {err!r}, expected {want_err!r}"
                    if problem:
                        failures += 1
                        print(f"FAIL {label}: {problem}")
    for s in skipped:
        print(f"skipped: no {s} locale on this system")
    print(f"terminal cases: {total - failures} of {total} as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
