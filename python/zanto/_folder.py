"""The folder form: the walk of the named songs and folders, each song
converted on a worker thread and written under a temporary name in its
output's folder, synced, then named."""
from __future__ import annotations

import ctypes
import errno
import os
import queue
import secrets
import stat
import time
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Tuple, Union

from . import Refused, _run
from . import _library as _c

# Outputs named together after one sync: at most this many, or what came in
# this long, whichever is first.
COMMIT_BATCH = 128
COMMIT_WAIT = 0.2

# The library's cap on a song's size, which the command line's folder form
# reads up to as well.
MAX_SONG_BYTES = 16 << 20

# The folder form's own reasons: English, Japanese; "{}" the other song.
REASONS = {
    "out_exists": ("skipped: the output already exists (--overwrite replaces it)", "出力ファイルがすでにあります"),
    "out_is_input": ("refused: the output would be the song itself", "出力ファイルが入力ファイルと同じです"),
    "not_song_name": ("refused: not an .RCP or .R36 file", "RCP R36 のファイルではありません"),
    "not_found": ("not found", "ファイルがみつかりません"),
    "cannot_read": ("the file cannot be read", "ファイルが読み込めません"),
    "too_large": ("the file is too large to be a song (over 16 MiB)", "ファイルが大きすぎます"),
    "folder_cannot_read": ("the folder cannot be read", "フォルダが読み込めません"),
    "out_cannot_create": ("the output cannot be created: check that you may write to its folder and that its "
                          "disk has room", "出力ファイルが作成できません"),
    "out_write_failure": ("the output could not be written: check that its disk has room", "出力ファイル書き込み異常"),
    "name_collision": ("refused: {} has the same output; rename one of the two", "出力ファイルが {} と重なります"),
    "out_not_regular": ("refused: the output's name holds something that is not a regular file (--overwrite "
                        "replaces only files)", "出力ファイルが通常のファイルではありません"),
    "folder_not_safe": ("refused: a folder on the way to the output is a link, another user's, or one that others "
                        "may write to", "出力フォルダが安全ではありません"),
    "changed": ("the file kept changing while it was read: wait until it is written, then run again",
                "ファイルが読み込めません"),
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


class Changing(OSError):
    """Every read of a song met it changing: another program is writing it."""


# A file written over while it is read gives the start of one version and the
# rest of another: it is read again, after a pause that lets a writer finish,
# until a read begins and ends on one version, this many times at most.
READ_ATTEMPTS = 5
FIRST_PAUSE = 0.010  # doubled after each further read
# A change this recent may share the clock tick that stamps files with a
# write during the read, which would then not move the file's times: the read
# waits until it lies in the past, this long at most.
TICK = 0.010
SETTLE_LIMIT = 0.050


def _state(st: os.stat_result) -> Tuple[int, int, int, int, int]:
    return st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns


def read_song(path: str, limit: int = MAX_SONG_BYTES) -> bytes:
    """The file whole (a byte past `limit` at most), of one version: Changing
    when every read met another program writing it."""
    pause = FIRST_PAUSE
    for attempt in range(1, READ_ATTEMPTS + 1):
        with open(path, "rb") as f:
            before = os.fstat(f.fileno())
            waited = 0.0
            while True:
                since = time.time() - max(before.st_mtime_ns, before.st_ctime_ns) / 1e9
                if not 0 <= since < TICK or waited >= SETTLE_LIMIT:
                    break
                time.sleep(TICK - since)
                waited += TICK - since
                before = os.fstat(f.fileno())
            data = f.read(limit + 1)
            after = os.fstat(f.fileno())
        settled = waited < SETTLE_LIMIT
        if len(data) > limit or (settled and _state(after) == _state(before) and len(data) == after.st_size):
            return data
        if attempt < READ_ATTEMPTS:
            time.sleep(pause)
            pause *= 2
    raise Changing(errno.EAGAIN, "the file kept changing while it was read", path)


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


def write_temporary(folder: int, name: str, data: bytes, sync: bool) -> str:
    """`data` in a fresh file beside `name` in the open `folder` (synced when
    `sync`); answers its name. CannotCreate when it cannot be made; the file
    is gone again when it cannot be written."""
    temporary = f".{name}.{secrets.token_hex(6)}.tmp"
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
            if sync:
                os.fsync(fd)
        finally:
            os.close(fd)
    except BaseException:
        remove(folder, temporary)
        raise
    return temporary


def give_name(folder: int, temporary: str, name: str, overwrite: bool) -> None:
    """The written temporary takes its name: renamed over a file there (with
    `overwrite`), else linked to the name (FileExistsError when a file has
    it). The temporary's own name is gone afterwards, whatever happens."""
    try:
        if overwrite:
            os.replace(temporary, name, src_dir_fd=folder, dst_dir_fd=folder)
        else:
            os.link(temporary, name, src_dir_fd=folder, dst_dir_fd=folder, follow_symlinks=False)
    finally:
        remove(folder, temporary)


def remove(folder: int, name: str) -> None:
    try:
        os.unlink(name, dir_fd=folder)
    except FileNotFoundError:
        pass


def write_atomically(target: str, data: bytes, overwrite: bool) -> None:
    """`data` as the file `target`: written under a fresh name in its folder,
    synced, then named as give_name says, and the folder synced."""
    where, name = os.path.split(target)
    folder = os.open(where or ".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        give_name(folder, write_temporary(folder, name, data, True), name, overwrite)
        os.fsync(folder)
    finally:
        os.close(folder)


class Staged(NamedTuple):
    """A converted song written under a temporary name, waiting for its own."""

    result: SongResult
    folder: int  # open; closed once named
    temporary: str
    name: str
    device: int


def _syncfs() -> Optional[Callable[[int], int]]:
    # One sync of a whole file system, where the system has it (Linux).
    try:
        call = ctypes.CDLL(None, use_errno=True).syncfs
    except (OSError, AttributeError):
        return None
    call.argtypes, call.restype = [ctypes.c_int], ctypes.c_int
    return call


syncfs = _syncfs()


def convert_one(task: Task, root: int, timebase: int, overwrite: bool, keep_repeats: bool,
                report: bool) -> Union[SongResult, Staged]:
    """One song, on a worker thread: looked up, read, converted and written
    under a temporary name, not synced (Staged); or why not."""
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
        data = read_song(input)
    except Changing:
        return refused(input, output, "failed", "changed")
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
        temporary = write_temporary(folder, task.name, done.data, syncfs is None)
        return Staged(r, folder, temporary, task.name, os.fstat(folder).st_dev)
    except CannotCreate as e:
        reason = open_errno(e, "out_cannot_create")
    except OSError:
        reason = "out_write_failure"
    os.close(folder)
    return refused(input, output, "failed", reason)


def commit(batch: List[Staged], overwrite: bool) -> List[SongResult]:
    """Puts the data of every output of `batch` on the disk (one sync of each
    file system), then names each, then syncs each folder once."""
    results: List[SongResult] = []
    folders: Dict[Tuple[int, int], int] = {}
    try:
        return name_all(batch, overwrite, results, folders)
    except BaseException:
        # Interrupted: the outputs not yet named lose their temporaries.
        for s in batch[len(results):]:
            remove(s.folder, s.temporary)
            os.close(s.folder)
        raise
    finally:
        for fd in folders.values():
            try:
                os.fsync(fd)
            except OSError:
                pass
            os.close(fd)


def name_all(batch: List[Staged], overwrite: bool, results: List[SongResult],
             folders: Dict[Tuple[int, int], int]) -> List[SongResult]:
    synced = {}
    for s in batch:
        if syncfs is not None and s.device not in synced:
            synced[s.device] = syncfs(s.folder) == 0
    for s in batch:
        r = s.result
        try:
            if syncfs is not None and not synced[s.device]:
                raise OSError("not synced")
            give_name(s.folder, s.temporary, s.name, overwrite)
            st = os.fstat(s.folder)
            if (st.st_dev, st.st_ino) not in folders:
                folders[(st.st_dev, st.st_ino)] = os.dup(s.folder)
        except FileExistsError:
            r = refused(r.input, r.output, "skipped", "out_exists")  # another file took the name meanwhile
        except IsADirectoryError:
            r = refused(r.input, r.output, "failed", "out_not_regular")
        except OSError:
            r = refused(r.input, r.output, "failed", "out_write_failure")
        finally:
            os.close(s.folder)
            results.append(r)
    return results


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

        def done(at: int, r: SongResult) -> None:
            slots[at] = r
            if each is not None:
                each(r)

        walk(inputs, out_dir, out_id, lambda task: (tasks.append((len(slots), task)), slots.append(None)),
             slots.append)
        for at, r in enumerate(slots):
            if r is not None:
                done(at, r)
        workers = jobs if jobs and jobs > 0 else (os.cpu_count() or 1)
        # Bounded, so that what is in flight (each output's folder open) stays small.
        finished: "queue.Queue[Tuple[int, Union[SongResult, Staged, BaseException]]]" = queue.Queue(2 * workers + 8)

        def work(at: int, task: Task) -> None:
            try:
                finished.put((at, convert_one(task, root, timebase, overwrite, keep_repeats, report)))
            except BaseException as e:  # raised on the collecting thread
                finished.put((at, e))

        pool = ThreadPoolExecutor(max_workers=workers)
        futures = [pool.submit(work, at, task) for at, task in tasks]
        waiting: List[Tuple[int, Staged]] = []
        received = 0
        try:
            first = 0.0
            while received < len(tasks):
                at, r = finished.get()
                received += 1
                if isinstance(r, BaseException):
                    raise r
                if isinstance(r, Staged):
                    if not waiting:
                        first = time.monotonic()
                    waiting.append((at, r))
                else:
                    done(at, r)
                if waiting and (received == len(tasks) or len(waiting) >= COMMIT_BATCH or
                                time.monotonic() - first >= COMMIT_WAIT):
                    batch, waiting = waiting, []
                    for (at, _), r in zip(batch, commit([s for _, s in batch], overwrite)):
                        done(at, r)
        except BaseException:
            # Interrupted: the songs not started are dropped, those started
            # finish, and no temporary stays.
            pool.shutdown(wait=False, cancel_futures=True)
            for _ in range(sum(not f.cancelled() for f in futures) - received):
                waiting.append((0, finished.get()[1]))  # type: ignore[arg-type]
            for _, staged in waiting:
                if isinstance(staged, Staged):
                    remove(staged.folder, staged.temporary)
                    os.close(staged.folder)
            raise
        finally:
            pool.shutdown(wait=True)
    finally:
        os.close(root)
    results = [r for r in slots if r is not None]
    return results, sum(r.status == "failed" for r in results)
