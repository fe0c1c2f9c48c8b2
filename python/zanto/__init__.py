"""zanto: the timebase conversion of PC-98 sequencer songs (.RCP, .R36).

A song's bytes go in, the song at a finer timebase comes out, byte for byte
what the command line ``zanto`` writes::

    import zanto
    song480 = zanto.convert(open("SONG.RCP", "rb").read(), 480)

A song the conversion refuses raises :class:`Refused` (a ``ValueError``)
with the library's code and its message in Japanese and English. The
package calls the C library ``libzanto.so.1`` through ctypes: found as the
dynamic loader finds it, or at the path in the environment variable
``ZANTO_LIBRARY``. Every call may run on any thread; the library keeps no
state between calls and ctypes lets go of the GIL while it converts, so
threads convert at once (:func:`convert_folder` does so).
"""
from __future__ import annotations

import ctypes
import enum
import json
import os
from pathlib import Path
from typing import TYPE_CHECKING, Any, Dict, List, NamedTuple, Optional, Sequence, Union, overload

from . import _library as _c
from ._library import lib as _lib

if TYPE_CHECKING:  # pragma: no cover
    import mido

__all__ = [
    "Code", "Refused", "VersionInfo", "convert", "report", "timebases", "to_midi", "to_mido",
    "convert_file", "convert_folder", "version", "version_info",
]

StrPath = Union[str, "os.PathLike[str]"]
Song = Union[bytes, bytearray, memoryview]


class Code(enum.IntEnum):
    """Why a conversion did not happen: the codes of zanto.h (``ZANTO_`` left
    off), the same numbers. Those from NOT_FOUND on come of files and the
    folder form, not of a song's bytes."""

    OK = 0
    BAD_ARGUMENT = 1
    BAD_TIMEBASE = 2
    TOO_BIG = 3
    NOT_A_SONG = 4
    NO_MEMORY = 5
    UNSUPPORTED = 6
    DAMAGED = 7
    TIMEBASE_REFUSED = 8
    TOO_MANY_EVENTS = 9
    TRACK_TOO_LARGE = 10
    NOT_FOUND = 11
    CANNOT_READ = 12
    WORK_FILE = 13
    OUTPUT_FAILED = 14
    LOCK = 15
    BAD_OPTION = 16
    OUTPUT_EXISTS = 17
    OUTPUT_IS_INPUT = 18
    NAME_COLLISION = 19
    UNSAFE_FOLDER = 20
    TOO_MANY_FILES = 21
    NO_THREAD = 22
    CHANGING = 23


def _text(b: Optional[bytes]) -> Optional[str]:
    # The library's texts are UTF-8 except where a file name of other bytes
    # stands in them; those bytes come back as os.fsencode gives them.
    return None if b is None else b.decode("utf-8", "surrogateescape")


class Refused(ValueError):
    """A song the library would not convert.

    ``code`` is a :class:`Code` (a plain ``int`` for a code newer than this
    package); ``message`` the message in Japanese as the command line prints
    it; ``message_en`` its English meaning with the fix; ``fix`` the fix alone
    or ``None``; ``track`` the track of the failure (0: none);
    ``largest_fitting`` for TRACK_TOO_LARGE the largest timebase that fits (0:
    none). ``str()`` of it is the English."""

    code: Union[Code, int]
    message: str
    message_en: str
    fix: Optional[str]
    track: int
    largest_fitting: int

    def __init__(self, code: Union[Code, int], message: str, message_en: str, fix: Optional[str] = None,
                 track: int = 0, largest_fitting: int = 0) -> None:
        super().__init__(message_en)
        self.code = Code(code) if code in Code._value2member_map_ else code
        self.message = message
        self.message_en = message_en
        self.fix = fix
        self.track = track
        self.largest_fitting = largest_fitting

    def __repr__(self) -> str:
        name = self.code.name if isinstance(self.code, Code) else self.code
        return f"Refused({name}, {self.message_en!r})"


class _Done(NamedTuple):
    data: bytes
    input_timebase: int
    output_timebase: int
    tracks: int
    report: Optional[str]


def _song_bytes(song: Song) -> bytes:
    if isinstance(song, bytes):
        return song
    if isinstance(song, (bytearray, memoryview)):
        return bytes(song)
    raise TypeError(f"a song is bytes, bytearray or memoryview, not {type(song).__name__}")


def _int(value: object, what: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} is an int, not {type(value).__name__}")
    if not -2**31 <= value < 2**31:
        raise OverflowError(f"{what} {value} is out of range")
    return value


def _run(song: Song, timebase: Optional[int], keep_repeats: bool, mend: bool, kind: Optional[int],
         name: Optional[StrPath], reports: int = 0, output: int = _c.OUTPUT_SONG) -> _Done:
    """One zanto_run: the outcome read and freed; a failure raised."""
    data = _song_bytes(song)
    s = _c.Settings()
    s.size = ctypes.sizeof(_c.Settings)
    s.timebase = 0 if timebase is None else _int(timebase, "timebase")
    s.keep_repeats = 1 if keep_repeats else 0
    s.mend = 1 if mend else 0
    s.kind = 0 if kind is None else _int(kind, "kind")
    encoded = None if name is None else os.fsencode(name)
    s.name = encoded
    s.reports = reports
    s.output = output
    pointer = ctypes.c_char_p(data)  # the bytes themselves, not a copy; kept alive for the call
    o = _lib.zanto_run(ctypes.cast(pointer, _c.u8p), len(data), ctypes.byref(s))
    if not o:
        raise MemoryError("zanto: no memory for the conversion")
    try:
        code = _lib.zanto_outcome_code(o)
        if code != Code.OK:
            raise Refused(code, _text(_lib.zanto_outcome_text(o, _c.TEXT_MESSAGE)) or "",
                          _text(_lib.zanto_outcome_text(o, _c.TEXT_ENGLISH)) or "",
                          _text(_lib.zanto_outcome_text(o, _c.TEXT_FIX)),
                          _lib.zanto_outcome_number(o, _c.NUMBER_TRACK),
                          _lib.zanto_outcome_number(o, _c.NUMBER_LARGEST_FITTING))
        size = ctypes.c_size_t()
        at = _lib.zanto_outcome_data(o, ctypes.byref(size))
        which = {_c.REPORT_JSON: _c.TEXT_REPORT_JSON, _c.REPORT_NOTES: _c.TEXT_REPORT_NOTES}.get(reports)
        return _Done(ctypes.string_at(at, size.value),
                     _lib.zanto_outcome_number(o, _c.NUMBER_INPUT_TIMEBASE),
                     _lib.zanto_outcome_number(o, _c.NUMBER_OUTPUT_TIMEBASE),
                     _lib.zanto_outcome_number(o, _c.NUMBER_TRACKS),
                     _text(_lib.zanto_outcome_text(o, which)) if which is not None else None)
    finally:
        _lib.zanto_outcome_free(o)


def convert(song: Song, timebase: int = 96, *, keep_repeats: bool = False, mend: bool = False,
            kind: Optional[int] = None, name: Optional[StrPath] = None) -> bytes:
    """The song converted to ``timebase`` (60, 96, 120, 144, 192, 240, 288,
    336, 384, 432 or 480), the bytes ``zanto -tN`` writes.

    ``keep_repeats`` keeps same-measure references and repeats as they are
    (``-rn``); ``mend`` asks for a song that sounds as before (``--mend``),
    where the library does it. ``kind`` is 18 (.RCP) or 36 (.R36) tracks;
    ``None`` takes it from ``name``'s extension (".R36" in any letter case:
    36, else 18). ``name`` names the song in messages ("SONG.RCP" without).
    Raises :class:`Refused` when the song is not converted."""
    return _run(song, timebase, keep_repeats, mend, kind, name).data


def report(song: Song, timebase: int = 96, *, keep_repeats: bool = False, mend: bool = False,
           kind: Optional[int] = None, name: Optional[StrPath] = None, notes: bool = False) -> Dict[str, Any]:
    """What converting to ``timebase`` does to the timing of every track: the
    object ``zanto --report=json`` prints (with ``notes``, that of
    ``--report=notes``, every note of both songs). Options as for
    :func:`convert`; raises :class:`Refused` when the song is not converted."""
    done = _run(song, timebase, keep_repeats, mend, kind, name, _c.REPORT_NOTES if notes else _c.REPORT_JSON)
    return json.loads(done.report or "null")


def _all_timebases() -> List[int]:
    count = _lib.zanto_timebases(None, 0)
    out = (ctypes.c_int * count)()
    _lib.zanto_timebases(out, count)
    return list(out)


# Refusals of the song itself, whatever the timebase: no table is made of it.
_SONG_REFUSALS = (Code.BAD_ARGUMENT, Code.TOO_BIG, Code.NOT_A_SONG, Code.NO_MEMORY, Code.UNSUPPORTED)


def timebases(song: Song, *, keep_repeats: bool = False, kind: Optional[int] = None,
              name: Optional[StrPath] = None) -> List[Dict[str, Any]]:
    """Every timebase the song can go to, ascending, each a dict as in
    ``zanto --report=timebases-json``: ``timebase``, ``fits``; when it fits
    ``size``, ``verdict``, ``max_shift``, ``max_shift_track``, ``moved``,
    ``unpaired``, ``added``, ``missing``, ``changes`` (the strikes added and
    missing and every change a listener hears), ``finest_exact`` (true for the finest timebase that keeps
    every note where it was) and ``too_large`` (the songs too large to be
    compared note by note); else ``why``, in English. A song that
    declares a timebase of its own lists only those it converts to. Raises
    :class:`Refused` for bytes that are no song."""
    rows: List[Dict[str, Any]] = []
    finest = None
    for ticks in _all_timebases():
        try:
            done = _run(song, ticks, keep_repeats, False, kind, name, _c.REPORT_JSON)
        except Refused as e:
            if e.code in _SONG_REFUSALS:
                raise
            if e.code != Code.TIMEBASE_REFUSED:
                rows.append({"timebase": ticks, "fits": False, "why": e.message_en})
            continue
        r = json.loads(done.report or "{}")
        rows.append({"timebase": ticks, "fits": True, "size": len(done.data), "verdict": r["verdict"],
                     "max_shift": r["max_shift"], "max_shift_track": r["max_shift_track"], "moved": r["moved"],
                     "unpaired": r["unpaired"], "added": r["added"], "missing": r["missing"],
                     "changes": len(r["changes"]), "finest_exact": False, "too_large": r["too_large"]})
        if r["verdict"] == "exact":
            finest = rows[-1]
    if finest is not None:
        finest["finest_exact"] = True
    return rows


def to_midi(song: Song, timebase: Optional[int] = None, *, keep_repeats: bool = False, mend: bool = False,
            kind: Optional[int] = None, name: Optional[StrPath] = None) -> bytes:
    """The song as a Standard MIDI File (format 1), the bytes of ``zanto
    --midi``: at the song's own timebase, or with ``timebase`` converted to
    it first (``keep_repeats`` as for :func:`convert`). Raises
    :class:`Refused` when the song cannot be read."""
    return _run(song, timebase, keep_repeats, mend, kind, name, output=_c.OUTPUT_MIDI).data


def to_mido(song: Song, timebase: Optional[int] = None, **options: Any) -> "mido.MidiFile":
    """:func:`to_midi` read by mido (``python3-mido``) into a
    ``mido.MidiFile``; ImportError where mido is not installed."""
    try:
        import io

        import mido
    except ImportError:
        raise ImportError("zanto.to_mido needs mido: apt install python3-mido (or pip install mido)") from None
    return mido.MidiFile(file=io.BytesIO(to_midi(song, timebase, **options)))


@overload
def convert_file(path: StrPath, out: None = None, timebase: int = 96, *, keep_repeats: bool = False,
                 mend: bool = False, kind: Optional[int] = None, overwrite: bool = False) -> bytes: ...
@overload
def convert_file(path: StrPath, out: StrPath, timebase: int = 96, *, keep_repeats: bool = False,
                 mend: bool = False, kind: Optional[int] = None, overwrite: bool = False) -> Path: ...
def convert_file(path: StrPath, out: Optional[StrPath] = None, timebase: int = 96, *, keep_repeats: bool = False,
                 mend: bool = False, kind: Optional[int] = None,
                 overwrite: bool = False) -> Union[bytes, Path]:
    """Converts the song file ``path`` (its extension gives the kind, and its
    name stands in messages). Without ``out`` answers the converted bytes
    and writes nothing. With ``out`` writes them there and answers its path:
    into a folder ``out`` under the song's own name, its extension in upper
    case as the folder form gives it. The output is written under a temporary
    name in its folder, synced, then named: an existing file is replaced only
    with ``overwrite`` (else FileExistsError) and only by the complete song.
    ``out`` may be ``path`` itself, with ``overwrite``. Raises
    :class:`Refused` for a refused song (nothing written) and OSError for a
    file that cannot be read or written, or that kept changing while it was
    read (another program writing it)."""
    from ._folder import output_name, read_song, write_atomically

    name = os.fspath(path)
    # Read as the folder form reads: one version of a file another program may be writing.
    song = read_song(name, 16 << 20)
    data = convert(song, timebase, keep_repeats=keep_repeats, mend=mend, kind=kind, name=name)
    if out is None:
        return data
    target = os.fspath(out)
    if os.path.isdir(target):
        target = os.path.join(target, output_name(os.path.basename(name)))
    if not overwrite and os.path.lexists(target):
        raise FileExistsError(17, "the output exists (overwrite=True replaces it)", target)
    write_atomically(target, data, overwrite)
    return Path(target)


def convert_folder(src: Union[StrPath, Sequence[StrPath]], dst: StrPath, timebase: int = 96,
                   jobs: Optional[int] = None, overwrite: bool = False, *, keep_repeats: bool = False,
                   report: bool = False) -> List[Dict[str, Any]]:
    """Converts every .RCP and .R36 song (any letter case) below the folder
    ``src`` (or a list of folders and song files) into ``dst``, at the same
    place and name with the extension in upper case, as ``zanto --out-dir DST
    -tN SRC`` does: the folders made as needed, files of other kinds and
    symbolic links inside a folder passed over, an existing output left alone
    and its song skipped unless ``overwrite``, a song that fails not stopping
    the others. Each output is written under a temporary name in its folder,
    synced, then named.

    The songs are converted on ``jobs`` threads (None: one per core); the
    library runs without the GIL, so the threads convert at once. Answers one
    dict per song in the order of the walk, the folder form's JSON line of it
    (``--report=json``): ``input``, ``output``, ``status`` ("converted",
    "skipped" or "failed"), then ``input_timebase`` and ``output_timebase``,
    or ``message`` (English); with ``report`` also ``report``, the
    :func:`report` of each converted song. Raises :class:`Refused` when
    ``dst`` cannot be made (OUTPUT_FAILED) or is one of the folders to
    convert (OUTPUT_IS_INPUT), before any song."""
    from ._folder import run_folder

    inputs = [src] if isinstance(src, (str, os.PathLike)) else list(src)
    results, _ = run_folder([os.fspath(i) for i in inputs], os.fspath(dst), _int(timebase, "timebase"), jobs,
                            overwrite, keep_repeats, report)
    return [r.as_dict() for r in results]


class VersionInfo(NamedTuple):
    """The library's version: the program's (1, 3 of "1.03") and that of
    its C API (zanto_version_number: 1001 for 1.1)."""

    major: int
    minor: int
    api: int


def _version() -> str:
    text = _text(_lib.zanto_version()) or ""
    return text.split()[0] if text.split() else text


#: The library's version, "1.03".
version: str = _version()
#: The same as numbers, with the C API's version number.
version_info: VersionInfo = VersionInfo(int(version.split(".")[0]), int(version.split(".")[1]),
                                        _lib.zanto_version_number())
__version__ = version
