"""The folder form: the walk of the named songs and folders, each song
converted on a worker thread and written under a temporary name in its
output's folder, synced, then named."""
from __future__ import annotations

import errno
import os
import secrets
import stat
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Tuple

from . import Refused, _run
from . import _library as _c

# Larger than any song: 36 tracks of the most events a track can hold.
MAX_SONG_BYTES = 4 << 20

# The folder form's own reasons: English, Japanese; "{}" the other song.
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
    "name_collision": ("refused: {} has the same output; rename one of the two", "出力ファイルが {} と重なります"),
    "out_not_regular": ("refused: the output's name holds something that is not a regular file (--overwrite "
                        "replaces only files)", "出力ファイルが通常のファイルではありません"),
    "folder_not_safe": ("refused: a folder on the way to the output is a link, another user's, or one that others "
                        "may write to", "出力フォルダが安全ではありません"),
    "too_many_files": ("too many files are open: raise the limit (ulimit -n) or give fewer --jobs",
                       "開いているファイルが多すぎます"),
}


class SongResult:
    """One song of the folder form, as its JSON line says it."""

    __slots__ = ("input", "output", "status", "message", "message_ja", "other", "input_timebase",
                 "output_timebase", "report")

    def __init__(self, input: str, output: str, status: str = "converted", message: str = "",
                 message_ja: str = "", other: str = "") -> None:
        self.input, self.output, self.status = input, output, status
        self.message, self.message_ja = message, message_ja
        self.other = other  # another song the message names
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


def refused(input: str, output: str, status: str, reason: str, other: str = "") -> SongResult:
    en, ja = REASONS[reason]
    return SongResult(input, output, status, en.format(other), ja.format(other), other)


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


class Task(NamedTuple):
    input: str    # as found: the name given, or the folder's and the path below it
    output: str   # the output folder, the path below the named folder, the extension in upper case
    folder: str   # the folders of `output` below the output folder ('/' between them)
    name: str     # the output's own name


def walk(inputs: List[str], out_dir: str, out_id: Optional[Tuple[int, int]], song: Callable[[Task], None],
         failed: Callable[[SongResult], None]) -> None:
    """The songs of `inputs` in order; inside a folder the names in byte
    order, depth first, files of other kinds, symbolic links and the output
    folder passed over. A song whose output an earlier one has is refused,
    unless it is the same file named again, which is passed over. With one
    input only songs of one folder can clash, and only its names are held."""
    run_claims: Dict[str, str] = {}
    whole_run = len(inputs) > 1

    def take(task: Task, claims: Dict[str, str]) -> None:
        first = claims.get(task.output)
        if first is None:
            claims[task.output] = task.input
            song(task)
        elif is_file(first) and is_file(task.input) and identity(first, True) == identity(task.input, True):
            pass  # the same song named twice
        else:
            failed(refused(task.input, task.output, "failed", "name_collision", first))

    def folder(path: str, out: str, below: str) -> None:
        try:
            with os.scandir(path) as it:
                entries = sorted(((e.name, e) for e in it), key=lambda p: os.fsencode(p[0]))
        except OSError as e:
            failed(refused(path, "", "failed", "too_many_files" if e.errno in (errno.EMFILE, errno.ENFILE)
                           else "folder_cannot_read"))
            return
        here: Dict[str, str] = {}
        claims = run_claims if whole_run else here
        for name, e in entries:
            sub = join(path, name)
            try:
                is_song_file = e.is_file(follow_symlinks=False)
                is_dir = e.is_dir(follow_symlinks=False)
            except OSError:
                continue
            if is_song_file:
                if song_extension(name):
                    out_name = output_name(name)
                    take(Task(sub, join(out, out_name), below, out_name), claims)
            elif is_dir:
                if identity(sub, False) != out_id:
                    folder(sub, join(out, name), below + "/" + name if below else name)

    for named in inputs:
        try:
            st = os.stat(named)
        except OSError:
            failed(refused(named, "", "failed", "not_found"))
            continue
        if stat.S_ISDIR(st.st_mode):
            if (st.st_dev, st.st_ino) != out_id:
                folder(named, out_dir, "")
        elif not song_extension(named):
            failed(refused(named, "", "failed", "not_song_name"))
        else:
            out_name = output_name(named.rsplit("/", 1)[-1])
            take(Task(named, join(out_dir, out_name), "", out_name), run_claims)


def is_file(path: str) -> bool:
    try:
        return stat.S_ISREG(os.stat(path).st_mode)
    except OSError:
        return False


class FolderRefused(Exception):
    """A folder on the way to an output that is not taken: its reason."""

    def __init__(self, reason: str) -> None:
        super().__init__(reason)
        self.reason = reason


def open_errno(e: OSError, otherwise: str) -> str:
    return "too_many_files" if e.errno in (errno.EMFILE, errno.ENFILE) else otherwise


def safe_folder(st: os.stat_result) -> bool:
    """This user's, written by nobody else (its group only when that is this
    user's own)."""
    if st.st_uid != os.geteuid() or st.st_mode & stat.S_IWOTH:
        return False
    return not st.st_mode & stat.S_IWGRP or st.st_gid == os.getegid()


def open_below(root: int, below: str) -> int:
    """The folder `below` (parts joined by '/') inside the open folder
    `root`, each part made when missing and opened without following a link;
    a part that is a link, another user's folder or one others may write is
    refused. Answers a descriptor the caller closes."""
    fd = os.dup(root)
    try:
        for part in below.split("/") if below else []:
            if part in ("", "."):
                continue
            if part == "..":
                raise FolderRefused("out_cannot_create")
            try:
                os.mkdir(part, 0o777, dir_fd=fd)
            except FileExistsError:
                pass
            except OSError as e:
                raise FolderRefused(open_errno(e, "out_cannot_create")) from None
            try:
                sub = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=fd)
            except OSError as e:
                raise FolderRefused("folder_not_safe" if e.errno in (errno.ELOOP, errno.ENOTDIR)
                                    else open_errno(e, "out_cannot_create")) from None
            os.close(fd)
            fd = sub
            if not safe_folder(os.fstat(fd)):
                raise FolderRefused("folder_not_safe")
        return fd
    except BaseException:
        os.close(fd)
        raise


class CannotCreate(OSError):
    """The output's temporary file could not be made."""


def write_atomically(target: str, data: bytes, overwrite: bool, folder: Optional[int] = None) -> None:
    """`data` as the file `target` (its name alone in the open `folder`,
    when given): written under a fresh name in its folder, synced, then
    renamed over it (with `overwrite`) or linked to its name
    (FileExistsError when a file took it), and the folder synced. The
    temporary is gone afterwards, whatever happens."""
    own = folder is None
    if own:
        where, name = os.path.split(target)
        folder = os.open(where or ".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    else:
        name = target
    temporary = f".{name}.{secrets.token_hex(6)}.tmp"
    try:
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666,
                         dir_fd=folder)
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
                os.replace(temporary, name, src_dir_fd=folder, dst_dir_fd=folder)
            else:
                os.link(temporary, name, src_dir_fd=folder, dst_dir_fd=folder, follow_symlinks=False)
            os.fsync(folder)
        finally:
            try:
                os.unlink(temporary, dir_fd=folder)
            except FileNotFoundError:
                pass
    finally:
        if own:
            os.close(folder)


def convert_one(task: Task, root: int, timebase: int, overwrite: bool, keep_repeats: bool,
                report: bool) -> SongResult:
    """One song, on a worker thread: looked up, read, converted, written."""
    input, output = task.input, task.output
    try:
        there: Optional[os.stat_result] = os.lstat(output)
    except OSError:
        there = None
    if there is not None:
        if identity(input, True) == (there.st_dev, there.st_ino):
            return refused(input, output, "failed", "out_is_input")
        if not overwrite:
            return refused(input, output, "skipped", "out_exists")
        if not stat.S_ISREG(there.st_mode):
            return refused(input, output, "failed", "out_not_regular")
    try:
        with open(input, "rb") as f:
            data = f.read(MAX_SONG_BYTES + 1)
    except OSError as e:
        return refused(input, output, "failed", open_errno(e, "cannot_read"))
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
        folder = open_below(root, task.folder)
    except FolderRefused as e:
        return refused(input, output, "failed", e.reason)
    except OSError as e:
        return refused(input, output, "failed", open_errno(e, "out_cannot_create"))
    try:
        write_atomically(task.name, done.data, overwrite, folder)
    except CannotCreate as e:
        return refused(input, output, "failed", open_errno(e, "out_cannot_create"))
    except FileExistsError:
        return refused(input, output, "skipped", "out_exists")
    except IsADirectoryError:
        return refused(input, output, "failed", "out_not_regular")
    except OSError:
        return refused(input, output, "failed", "out_write_failure")
    finally:
        os.close(folder)
    return r


def out_dir_refused(out_dir: str, is_input: bool) -> Refused:
    """The output folder refused: one of the folders to convert, or not made."""
    from . import Code

    if is_input:
        return Refused(Code.OUTPUT_IS_INPUT, f"フォルダ {out_dir} は入力フォルダです",
                       f"Output folder {out_dir} is also a folder of songs to convert: name another output folder.",
                       "name another output folder.")
    return Refused(Code.OUTPUT_FAILED, f"フォルダ {out_dir} が作成できません",
                   f"Output folder {out_dir} cannot be made: a file stands in its way, or you may not write there.")


def run_folder(inputs: List[str], out_dir: str, timebase: int, jobs: Optional[int], overwrite: bool,
               keep_repeats: bool, report: bool,
               each: Optional[Callable[[SongResult], None]] = None) -> Tuple[List[SongResult], int]:
    """Every song of `inputs` into `out_dir`; `each` is called with each
    result as it comes (on one thread at a time). Answers the results in the
    walk's order and how many failed. Refused when the output folder cannot
    be made or is one of the inputs."""
    try:
        os.makedirs(out_dir, exist_ok=True)
        root = os.open(out_dir, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError:
        raise out_dir_refused(out_dir, False) from None
    try:
        st = os.fstat(root)
        out_id = (st.st_dev, st.st_ino)
        if any(identity(i, True) == out_id for i in inputs):
            raise out_dir_refused(out_dir, True)
        slots: List[Optional[SongResult]] = []
        tasks: List[Tuple[int, Task]] = []
        lock = threading.Lock()

        def done(at: int, r: SongResult) -> None:
            slots[at] = r
            if each is not None:
                with lock:
                    each(r)

        walk(inputs, out_dir, out_id, lambda task: (tasks.append((len(slots), task)), slots.append(None)),
             slots.append)
        for at, r in enumerate(slots):
            if r is not None:
                done(at, r)
        workers = jobs if jobs and jobs > 0 else (os.cpu_count() or 1)
        pool = ThreadPoolExecutor(max_workers=workers)
        try:
            futures = [pool.submit(lambda at, task: done(at, convert_one(task, root, timebase, overwrite,
                                                                          keep_repeats, report)), at, task)
                       for at, task in tasks]
            for f in futures:
                f.result()  # what went wrong on a worker is raised here
        finally:
            # Interrupted: the songs not started are dropped, those started finish.
            pool.shutdown(wait=True, cancel_futures=True)
    finally:
        os.close(root)
    results = [r for r in slots if r is not None]
    return results, sum(r.status == "failed" for r in results)
