#!/usr/bin/env python3
"""The folder form on a terminal and in a pipe.

On a terminal standard error gets the progress line, redrawn in place; in a
pipe there is none. Every line, on a terminal and in a pipe alike, is in the
reader's language (English unless the locale is Japanese) and in UTF-8 where
the locale's character set is UTF-8. The summary, naming the output folder,
goes to standard output.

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
# In English the message names the song: the name is not said twice.
NOT_SONG_EN = ("songs/junk.RCP is not a song of the sequencer: it does not start as every .RCP and .R36 song "
               "does.\n")
SUMMARY_EN = rb"3 converted, 0 skipped, 2 failed in [0-9.]+ s, outputs in out\d\n"
SUMMARY_JA = "3 曲を変換、0 曲をスキップ、2 曲が失敗 \\([0-9.]+ 秒\\)、出力先 out\\d\n"


def check(binary, demo, work):
    songs = os.path.join(work, "songs")
    os.makedirs(songs)
    for i in range(3):
        shutil.copy(demo, os.path.join(songs, f"S{i}.RCP"))
    for name in ("readme.txt", "songs/junk.RCP"):
        with open(os.path.join(work, name), "w") as f:
            f.write("no song, though longer than a song's signature\n")
    # locale | standard error a terminal | the refused file's line, the failed song's line, the summary
    english = (ENGLISH.encode(), re.escape(NOT_SONG_EN.encode()), SUMMARY_EN)
    cases = [
        ("C.UTF-8", True) + english,
        ("C", True) + english,
        ("ja_JP.UTF-8", True, JAPANESE.encode("utf-8"), re.escape(NOT_SONG.encode("utf-8")),
         SUMMARY_JA.encode("utf-8")),
        # Through a pipe, the same bytes.
        ("en_US.UTF-8", False) + english,
        ("C", False) + english,
        ("ja_JP.UTF-8", False, JAPANESE.encode("utf-8"), re.escape(NOT_SONG.encode("utf-8")),
         SUMMARY_JA.encode("utf-8")),
        ("ja_JP.SJIS", False, JAPANESE.encode("cp932"), re.escape(NOT_SONG.encode("cp932")),
         SUMMARY_JA.encode("cp932")),
    ]
    failures = 0
    for n, (locale, err_tty, line, failed_line, summary) in enumerate(cases):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": locale}
        out_dir = f"out{n}"
        status, out, err = run(binary, ["--out-dir", out_dir, "songs", "readme.txt"], env, work, False, err_tty)
        label = f"{locale}, stderr {'tty' if err_tty else 'pipe'}"
        problems = []
        if status != 1:
            problems.append(f"status {status}, expected 1")
        if not re.fullmatch(summary, out):
            problems.append(f"summary {out!r}")
        if line not in err:
            problems.append(f"no line {line!r} in {err!r}")
        if not re.search(b"(^|\n|\x1b\\[K)" + failed_line, err):
            problems.append(f"no line {failed_line!r} in {err!r}")
        if not err_tty:
            # Nothing else: the two lines, in either order.
            rest = err.replace(line, b"", 1)
            if not re.fullmatch(failed_line, rest):
                problems.append(f"more than the two lines: {err!r}")
        progress = rb"\r\d/\d\+? songs, \d+ songs/s" if line == ENGLISH.encode() else \
            "\r\\d/\\d\\+? 曲、毎秒 \\d+ 曲".encode("utf-8")
        if err_tty and not re.search(progress, err):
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
