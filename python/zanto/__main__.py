"""python -m zanto: the command line's folder form,

    python -m zanto -t480 --out-dir OUT [--jobs N] [--overwrite] [--report=json] [-q] [-rn] SONG_OR_FOLDER...

with the same outputs, lines and exit status as ``zanto --out-dir``."""
from __future__ import annotations

import locale
import os
import sys
import time
from typing import List, Optional, Sequence

from . import Refused, _folder

USAGE = """\
usage: python -m zanto --out-dir DIR [--jobs N] [--overwrite] [--report=json] [-q]
                       [-t60|-t96|...|-t480] [-rn] SONG_OR_FOLDER...
Converts every .RCP and .R36 song named, and every one in a named folder and
its subfolders, into DIR at the same place and name, as zanto --out-dir does.
"""

TIMEBASES = (60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480)


class Line:
    """The command line, read as the folder form reads it: options anywhere,
    each also in upper case, names after `--` taken as they are."""

    def __init__(self) -> None:
        self.out_dir: Optional[str] = None
        self.jobs: Optional[int] = None
        self.overwrite = self.json = self.quiet = self.keep_repeats = False
        self.timebase = 96
        self.inputs: List[str] = []


def parse(argv: Sequence[str]) -> Line:
    line = Line()
    args = list(argv)
    i = 0
    names_only = False

    def value(option: str) -> str:
        nonlocal i
        if "=" in args[i]:
            return args[i].split("=", 1)[1]
        i += 1
        if i >= len(args):
            raise SystemExit(refuse(f"{option} needs a value"))
        return args[i]

    while i < len(args):
        a = args[i]
        upper = a.upper()
        if names_only or not a.startswith("-") or a == "-":
            line.inputs.append(a)
        elif a == "--":
            names_only = True
        elif a.split("=", 1)[0] == "--out-dir":
            line.out_dir = value("--out-dir")
        elif a.split("=", 1)[0] == "--jobs":
            text = value("--jobs")
            if not text.isdigit() or int(text) < 1:
                raise SystemExit(refuse(f"--jobs takes a number of threads, not {text}"))
            line.jobs = int(text)
        elif a == "--overwrite":
            line.overwrite = True
        elif a == "--report=json":
            line.json = True
        elif upper == "-Q":
            line.quiet = True
        elif upper == "-RN":
            line.keep_repeats = True
        elif upper.startswith("-T") and upper[2:].isdigit() and int(upper[2:]) in TIMEBASES:
            line.timebase = int(upper[2:])
        else:
            raise SystemExit(refuse(f"unknown option {a}"))
        i += 1
    if line.out_dir is None:
        raise SystemExit(refuse("--out-dir DIR is missing"))
    if not line.inputs:
        raise SystemExit(refuse("no song or folder is named"))
    return line


def refuse(what: str) -> int:
    sys.stderr.write(f"zanto: {what}\n{USAGE}")
    return 1


def reader_is_japanese() -> bool:
    for var in ("LC_ALL", "LC_MESSAGES", "LANG"):
        v = os.environ.get(var)
        if v:
            for stop in "_.@":
                v = v.split(stop, 1)[0]
            return v == "ja"
    return False


def locale_is_utf8() -> bool:
    """Whether the locale's character set is UTF-8, as the command line
    judges it: of the first of LC_ALL, LC_CTYPE and LANG that is set, by the
    locale itself, or by its name where it is not installed."""
    names = ["LC_ALL", "LC_CTYPE", "LANG"]
    if sys.flags.utf8_mode and os.environ.get("LC_CTYPE") in ("C.UTF-8", "C.utf8", "UTF-8"):
        names.remove("LC_CTYPE")  # put there by Python itself, for a locale it found to be C
    name = next((os.environ[v] for v in names if os.environ.get(v)), "C")
    saved = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, name)
        codeset = locale.nl_langinfo(locale.CODESET)
    except locale.Error:
        # A locale named but not installed still says what the terminal speaks.
        codeset = name.split(".", 1)[1].split("@", 1)[0] if "." in name else ""
    finally:
        locale.setlocale(locale.LC_CTYPE, saved)
    return codeset.lower().replace("-", "").replace("_", "") == "utf8"


class Printer:
    def __init__(self, line: Line) -> None:
        self.line = line
        self.english = not reader_is_japanese()
        self.utf8 = locale_is_utf8()
        self.counts = {"converted": 0, "skipped": 0, "failed": 0}

    def own(self, text: str) -> bytes:
        """The program's text: UTF-8 where the locale is, else Shift-JIS."""
        return text.encode("utf-8" if self.utf8 or self.english else "cp932", "surrogateescape")

    def named(self, text: str, name: str) -> bytes:
        """`text` with the file `name` in it kept as its bytes."""
        at = text.find(name) if name else -1
        if at < 0:
            return self.own(text)
        return self.own(text[:at]) + os.fsencode(name) + self.own(text[at + len(name):])

    def song(self, r: _folder.SongResult) -> None:
        self.counts[r.status] += 1
        if r.status != "converted" and not (self.line.quiet and r.status == "skipped"):
            reason = r.message if self.english else r.message_ja
            if r.input and r.input in reason:
                # A reason that names the song stands alone.
                text = self.named(reason, r.input)
            else:
                text = os.fsencode(r.input) + b": " + self.named(reason, r.other)
            sys.stderr.buffer.write(text + b"\n")
            sys.stderr.buffer.flush()
        if self.line.json:
            sys.stdout.buffer.write(json_line(r))
            sys.stdout.buffer.flush()

    def refusal(self, e: Refused) -> None:
        text = e.message_en if self.english else e.message
        sys.stderr.buffer.write(b"\n" + self.named(text, self.line.out_dir or "") + b"\n")

    def summary(self, seconds: float) -> None:
        c = self.counts
        if self.english:
            text = f"{c['converted']} converted, {c['skipped']} skipped, {c['failed']} failed in {seconds:.2f} s, " \
                   "outputs in "
        else:
            text = f"{c['converted']} 曲を変換、{c['skipped']} 曲をスキップ、{c['failed']} 曲が失敗 ({seconds:.2f} 秒)、出力先 "
        stream = sys.stderr if self.line.json else sys.stdout
        stream.buffer.write(self.own(text) + os.fsencode(self.line.out_dir or "") + b"\n")
        stream.buffer.flush()


def json_string(text: str) -> bytes:
    """`text` as a JSON string of its bytes: quotes and backslashes escaped,
    control characters as \\u00XX, every other byte as it is."""
    out = bytearray(b'"')
    for c in os.fsencode(text):
        if c in (0x22, 0x5C):
            out += b"\\" + bytes((c,))
        elif c < 0x20:
            out += b"\\u%04x" % c
        else:
            out.append(c)
    return bytes(out + b'"')


def json_line(r: _folder.SongResult) -> bytes:
    line = b'{"input":' + json_string(r.input) + b',"output":' + json_string(r.output) + \
        b',"status":"' + r.status.encode() + b'"'
    if r.status != "converted":
        line += b',"message":' + json_string(r.message)
    else:
        line += b',"input_timebase":%d,"output_timebase":%d' % (r.input_timebase, r.output_timebase)
    if r.report is not None:
        line += b',"report":' + os.fsencode(r.report).replace(b"\n", b"").replace(b"\r", b"")
    return line + b"}\n"


def main(argv: Optional[Sequence[str]] = None) -> int:
    line = parse(sys.argv[1:] if argv is None else argv)
    printer = Printer(line)
    start = time.monotonic()
    assert line.out_dir is not None
    try:
        _, failed = _folder.run_folder(line.inputs, line.out_dir, line.timebase, line.jobs, line.overwrite,
                                       line.keep_repeats, line.json, printer.song)
    except Refused as e:
        printer.refusal(e)
        return 1
    printer.summary(time.monotonic() - start)
    return 1 if failed else 0


class Stopped(BaseException):
    def __init__(self, signal_number: int) -> None:
        super().__init__(signal_number)
        self.signal_number = signal_number


def stop(signal_number: int, _frame: object) -> None:
    # The songs started finish and their temporaries go; the rest are dropped.
    raise Stopped(signal_number)


if __name__ == "__main__":
    import signal

    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, stop)
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(128 + signal.SIGINT)
    except Stopped as e:
        sys.exit(128 + e.signal_number)
