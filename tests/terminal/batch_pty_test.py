#!/usr/bin/env python3
"""The folder form on a terminal and in a pipe.

On a terminal standard error gets the progress line, redrawn in place, and
each refused song's line in the reader's language (English unless the locale
is Japanese); in a pipe there is no progress line and the line is Japanese,
in Shift-JIS. The summary goes to standard output either way.

    batch_pty_test.py ZANTO_BINARY DEMO_SONG
"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_test import run  # noqa: E402

ENGLISH = "readme.txt: refused: not an .RCP or .R36 file\n"
JAPANESE = "readme.txt: RCP R36 のファイルではありません\n"
# A file that is no song: the conversion's own message, as a single run prints it.
NOT_SONG = "songs/junk.RCP: ＲＣＭのデータファイルではありません\n"


def check(binary, demo, work):
    songs = os.path.join(work, "songs")
    os.makedirs(songs)
    for i in range(3):
        shutil.copy(demo, os.path.join(songs, f"S{i}.RCP"))
    for name in ("readme.txt", "songs/junk.RCP"):
        with open(os.path.join(work, name), "w") as f:
            f.write("no song, though longer than a song's signature\n")
    # locale | standard error a terminal | the refused file's line and the failed song's, as their bytes
    english_not_song = rb"songs/junk\.RCP: [ -~]+\n"  # in English: plain ASCII
    cases = [
        ("C.UTF-8", True, ENGLISH.encode(), english_not_song),
        ("C", True, ENGLISH.encode(), english_not_song),
        ("ja_JP.UTF-8", True, JAPANESE.encode("utf-8"), re.escape(NOT_SONG.encode("utf-8"))),
        ("C.UTF-8", False, JAPANESE.encode("cp932"), re.escape(NOT_SONG.encode("cp932"))),
        ("ja_JP.UTF-8", False, JAPANESE.encode("cp932"), re.escape(NOT_SONG.encode("cp932"))),
    ]
    failures = 0
    for n, (locale, err_tty, line, failed_line) in enumerate(cases):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": locale}
        out_dir = f"out{n}"
        status, out, err = run(binary, ["--out-dir", out_dir, "songs", "readme.txt"], env, work, False, err_tty)
        label = f"{locale}, stderr {'tty' if err_tty else 'pipe'}"
        problems = []
        if status != 1:
            problems.append(f"status {status}, expected 1")
        if not out.startswith(b"3 converted, 0 skipped, 2 failed in ") or not out.endswith(b" s\n"):
            problems.append(f"summary {out!r}")
        if line not in err:
            problems.append(f"no line {line!r} in {err!r}")
        if not re.search(b"(^|\n|\x1b\\[K)" + failed_line, err):
            problems.append(f"no line {failed_line!r} in {err!r}")
        if err_tty and not re.search(rb"\r\d/\d\+? songs, \d+ songs/s", err):
            problems.append(f"no progress line in {err!r}")
        if not err_tty and (b"\r" in err or b"songs/s" in err):
            problems.append(f"a progress line in a pipe: {err!r}")
        if err_tty and not err[err.rfind(b"\r"):].startswith(b"\r\x1b[K"):
            problems.append(f"the progress line is not taken away at the end: {err!r}")
        if sorted(os.listdir(os.path.join(work, out_dir))) != ["S0.RCP", "S1.RCP", "S2.RCP"]:
            problems.append("outputs missing")
        for p in problems:
            print(f"FAIL {label}: {p}")
        failures += bool(problems)
    print(f"batch terminal cases: {len(cases) - failures} of {len(cases)} as expected")
    return 1 if failures else 0


def main():
    binary, demo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="zanto-batch-pty-")
    try:
        return check(binary, demo, work)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
