"""The C library libzanto.so.1 through ctypes: found, checked and declared.

Every call is declared with the exact argument and result types of zanto.h.
ctypes lets go of the GIL for the length of each conversion, and the library
keeps nothing between calls, so threads convert at once.
"""
from __future__ import annotations

import ctypes
import os

# The oldest library with the calls used here: zanto_run and its outcome.
NEEDED_VERSION = 1001

INSTALL_HELP = """\
zanto: the C library libzanto.so.1 could not be loaded ({why}).
The Python package zanto converts through it. Install it in one of these ways:
  - Debian or Ubuntu: build the packages from zanto's source tree,
      cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DZANTO_TESTS=OFF
      cmake --build build-release --parallel && (cd build-release && cpack -G DEB)
    then `sudo apt install ./build-release/libzanto-dev_*.deb` (or python3-zanto, which pulls it in);
  - from source: `cmake --install build --prefix ~/.local`, then
      export LD_LIBRARY_PATH=~/.local/lib
  - or name the file itself: export ZANTO_LIBRARY=/path/to/libzanto.so.1"""

u8p = ctypes.POINTER(ctypes.c_ubyte)


class Settings(ctypes.Structure):
    """struct zanto_settings."""

    _fields_ = [
        ("size", ctypes.c_size_t),
        ("timebase", ctypes.c_int),
        ("keep_repeats", ctypes.c_int),
        ("mend", ctypes.c_int),
        ("kind", ctypes.c_int),
        ("name", ctypes.c_char_p),
        ("reports", ctypes.c_int),
        ("want_log", ctypes.c_int),
        ("output", ctypes.c_int),
    ]


# Of zanto.h: what a conversion makes, the reports, the texts and numbers of
# an outcome.
OUTPUT_SONG, OUTPUT_MIDI = 0, 1
REPORT_TEXT, REPORT_JSON, REPORT_NOTES = 1, 2, 4
TEXT_MESSAGE, TEXT_ENGLISH, TEXT_FIX = 0, 1, 2
TEXT_LOG, TEXT_LOG_UTF8, TEXT_REPORT, TEXT_REPORT_JSON, TEXT_REPORT_NOTES = 3, 4, 5, 6, 7
NUMBER_INPUT_TIMEBASE, NUMBER_OUTPUT_TIMEBASE, NUMBER_TRACK = 0, 1, 2
NUMBER_LARGEST_FITTING, NUMBER_TRACKS = 3, 4

OutcomeP = ctypes.c_void_p  # zanto_outcome*, opaque

# name: (result type, argument types)
_CALLS = {
    "zanto_version": (ctypes.c_char_p, []),
    "zanto_version_number": (ctypes.c_uint, []),
    "zanto_error_name": (ctypes.c_char_p, [ctypes.c_int]),
    "zanto_error_english": (ctypes.c_char_p, [ctypes.c_int]),
    "zanto_run": (OutcomeP, [u8p, ctypes.c_size_t, ctypes.POINTER(Settings)]),
    "zanto_outcome_code": (ctypes.c_int, [OutcomeP]),
    "zanto_outcome_data": (u8p, [OutcomeP, ctypes.POINTER(ctypes.c_size_t)]),
    "zanto_outcome_text": (ctypes.c_char_p, [OutcomeP, ctypes.c_int]),
    "zanto_outcome_number": (ctypes.c_long, [OutcomeP, ctypes.c_int]),
    "zanto_outcome_free": (None, [OutcomeP]),
    "zanto_timebases": (ctypes.c_size_t, [ctypes.POINTER(ctypes.c_int), ctypes.c_size_t]),
}


# The calls that convert let go of the GIL (CDLL); those that only read an
# outcome take a moment and keep it (PyDLL), so that threads do not hand the
# GIL back and forth for them.
_CONVERTING = {"zanto_run", "zanto_outcome_free"}


class _Library:
    pass


def _load() -> _Library:
    path = os.environ.get("ZANTO_LIBRARY") or "libzanto.so.1"
    try:
        converting = ctypes.CDLL(path)
        reading = ctypes.PyDLL(path)
    except OSError as e:
        raise ImportError(INSTALL_HELP.format(why=e)) from None
    lib = _Library()
    for name, (restype, argtypes) in _CALLS.items():
        try:
            f = getattr(converting if name in _CONVERTING else reading, name)
        except AttributeError:
            raise ImportError(INSTALL_HELP.format(
                why=f"{path} has no {name}: it is older than zanto 1.03 with the API {NEEDED_VERSION // 1000}."
                    f"{NEEDED_VERSION % 1000}")) from None
        f.restype, f.argtypes = restype, argtypes
        setattr(lib, name, f)
    if lib.zanto_version_number() < NEEDED_VERSION:
        raise ImportError(INSTALL_HELP.format(
            why=f"{path} is of the API {lib.zanto_version_number()}, older than {NEEDED_VERSION}"))
    return lib


lib = _load()
