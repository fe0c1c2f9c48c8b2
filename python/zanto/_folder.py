"""The folder form: the walk of the named songs and folders, each song
converted on a worker thread and written under a temporary name in its
output's folder, synced, then named."""
from __future__ import annotations

import os
import secrets
import stat
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Callable, Dict, List, Optional, Tuple

from . import Refused, _run
from . import _library as _c

# Larger than any song: 36 tracks of the most events a track can hold.
MAX_SONG_BYTES = 4 << 20

# The folder form's own reasons: English, Japanese.
REASONS = {
    "out_exists": ("skipped: the output already exists (--overwrite replaces it)", "出力ファイルがすでにあります"),
    "out_is_input": ("refused: the output would be the song itself", "出力ファイルが入力ファイルと同じです"),
    "not_song_name": ("refused: not an .RCP or .R36 file", "RCP R36 のファイルではありません"),
    "not_found": ("not found", "ファイルがみつかりません"),
    "cannot_read": ("the file cannot be read", "ファイルが読み込めません"),
    "too_large": ("the file is too large to be a song (over 4 MiB)", "ファイルが大きすぎます"),
    "folder_cannot_read": ("the folder cannot be read", "フォルダが読み込めません"),
    "out_cannot_create": ("the output cannot be created: check that you may write to its folder and that its "
                          "disk has room", "出力ファイルが作成できません"),
    "out_write_failure": ("the output could not be written: check that its disk has room", "出力ファイル書き込み異常"),
}


class SongResult:
    """One song of the folder form, as its JSON line says it."""

    __slots__ = ("input", "output", "status", "message", "message_ja", "input_timebase", "output_timebase",
                 "report")

    def __init__(self, input: str, output: str, status: str = "converted", message: str = "",
                 message_ja: str = "") -> None:
        self.input, self.output, self.status = input, output, status
        self.message, self.message_ja = message, message_ja
        self.input_timebase = self.output_timebase = 0
        self.report: Optional[str] = None  # the JSON text, as the library gave it

    def as_dict(self) -> Dict[str, Any]:
        import json

        d: Dict[str, Any] = {"input": self.input, "output": self.output, "status": self.status}
        if self.status != "converted":
            d["message"] = self.message
        else:
            d["input_timebase"] = self.input_timebase
            d["output_timebase"] = self.output_timebase
        if self.report is not None:
            d["report"] = json.loads(self.report)
        return d


def refused(input: str, output: str, status: str, reason: str) -> SongResult:
    en, ja = REASONS[reason]
    return SongResult(input, output, status, en, ja)


def song_extension(name: str) -> str:
    """".RCP" or ".R36" for a name whose extension is one of them in any
    letter case, else ""."""
    base = name.rsplit("/", 1)[-1]
    dot = base.rfind(".")
    ext = base[dot:].upper() if dot >= 0 else ""
    return ext if ext in (".RCP", ".R36") else ""


def output_name(name: str) -> str:
    """The song's file name with its extension in upper case."""
    ext = song_extension(name)
    return name[: len(name) - len(ext)] + ext if ext else name


def join(folder: str, name: str) -> str:
    if not folder:
        return name
    return folder + name if folder.endswith("/") else folder + "/" + name


def identity(path: str, follow: bool) -> Optional[Tuple[int, int]]:
    try:
        st = os.stat(path, follow_symlinks=follow)
    except OSError:
        return None
    return st.st_dev, st.st_ino


def walk(inputs: List[str], out_dir: str, out_id: Optional[Tuple[int, int]],
         song: Callable[[str, str], None], failed: Callable[[str, str], None]) -> None:
    """The songs of `inputs` in order, each with its output's name; inside a
    folder the names in byte order, depth first, files of other kinds,
    symbolic links and the output folder passed over."""

    def folder(path: str, out: str) -> None:
        try:
            with os.scandir(path) as it:
                entries = sorted(((e.name, e) for e in it), key=lambda p: os.fsencode(p[0]))
        except OSError:
            failed(path, "folder_cannot_read")
            return
        for name, e in entries:
            sub = join(path, name)
            try:
                is_file = e.is_file(follow_symlinks=False)
                is_dir = e.is_dir(follow_symlinks=False)
            except OSError:
                continue
            if is_file:
                if song_extension(name):
                    song(sub, join(out, output_name(name)))
            elif is_dir:
                if identity(sub, False) != out_id:
                    folder(sub, join(out, name))

    for named in inputs:
        try:
            st = os.stat(named)
        except OSError:
            failed(named, "not_found")
            continue
        if stat.S_ISDIR(st.st_mode):
            if (st.st_dev, st.st_ino) != out_id:
                folder(named, out_dir)
        elif not song_extension(named):
            failed(named, "not_song_name")
        else:
            song(named, join(out_dir, output_name(named.rsplit("/", 1)[-1])))


class CannotCreate(OSError):
    """The output's temporary file could not be made."""


def write_atomically(target: str, data: bytes, overwrite: bool) -> None:
    """`data` as the file `target`: written under a fresh name in its folder,
    synced, then renamed over it (with `overwrite`) or linked to its name
    (FileExistsError when a file took it). The temporary is gone afterwards,
    whatever happens."""
    folder, base = os.path.split(target)
    temporary = os.path.join(folder, f".{base}.{secrets.token_hex(6)}.tmp")
    try:
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666)
    except OSError as e:
        raise CannotCreate(e.errno, e.strerror, temporary) from None
    try:
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
            os.fsync(fd)
        finally:
            os.close(fd)
        if overwrite:
            os.replace(temporary, target)
        else:
            os.link(temporary, target, follow_symlinks=False)
    finally:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass


def sync_folder(path: str) -> None:
    try:
        fd = os.open(path or ".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


def convert_one(task: Tuple[str, str], timebase: int, overwrite: bool, keep_repeats: bool,
                report: bool) -> SongResult:
    """One song, on a worker thread: looked up, read, converted, written."""
    input, output = task
    out_id = identity(output, False)
    if out_id is not None:
        if identity(input, True) == out_id:
            return refused(input, output, "failed", "out_is_input")
        if not overwrite:
            return refused(input, output, "skipped", "out_exists")
    try:
        with open(input, "rb") as f:
            data = f.read(MAX_SONG_BYTES + 1)
    except OSError:
        return refused(input, output, "failed", "cannot_read")
    if len(data) > MAX_SONG_BYTES:
        return refused(input, output, "failed", "too_large")
    try:
        done = _run(data, timebase, keep_repeats, False, None, input, _c.REPORT_JSON if report else 0)
    except Refused as e:
        return SongResult(input, output, "failed", e.message_en, e.message)
    r = SongResult(input, output)
    r.input_timebase, r.output_timebase = done.input_timebase, done.output_timebase
    r.report = done.report
    try:
        os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    except OSError:
        return refused(input, output, "failed", "out_cannot_create")
    try:
        write_atomically(output, done.data, overwrite)
    except CannotCreate:
        return refused(input, output, "failed", "out_cannot_create")
    except FileExistsError:
        return refused(input, output, "skipped", "out_exists")
    except OSError:
        return refused(input, output, "failed", "out_write_failure")
    return r


def run_folder(inputs: List[str], out_dir: str, timebase: int, jobs: Optional[int], overwrite: bool,
               keep_repeats: bool, report: bool,
               each: Optional[Callable[[SongResult], None]] = None) -> Tuple[List[SongResult], int]:
    """Every song of `inputs` into `out_dir`; `each` is called with each
    result as it comes (on one thread at a time). Answers the results in the
    walk's order and how many failed."""
    os.makedirs(out_dir, exist_ok=True)
    out_id = identity(out_dir, True)
    if out_id is None or not os.path.isdir(out_dir):
        raise NotADirectoryError(20, "the output folder cannot be made", out_dir)
    slots: List[Optional[SongResult]] = []
    tasks: List[Tuple[int, Tuple[str, str]]] = []
    lock = threading.Lock()

    def done(at: int, r: SongResult) -> None:
        slots[at] = r
        if each is not None:
            with lock:
                each(r)

    walk(inputs, out_dir, out_id,
         lambda i, o: (tasks.append((len(slots), (i, o))), slots.append(None)),
         lambda name, why: slots.append(refused(name, "", "failed", why)))
    for at, r in enumerate(slots):
        if r is not None:
            done(at, r)
    workers = jobs if jobs and jobs > 0 else (os.cpu_count() or 1)
    with ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [pool.submit(lambda at, task: done(at, convert_one(task, timebase, overwrite, keep_repeats,
                                                                      report)), at, task)
                   for at, task in tasks]
        for f in futures:
            f.result()  # what went wrong on a worker is raised here
    # The names made, on the disk.
    for folder in sorted({os.path.dirname(r.output) for r in slots if r is not None and r.status == "converted"}):
        sync_folder(folder)
    results = [r for r in slots if r is not None]
    return results, sum(r.status == "failed" for r in results)
