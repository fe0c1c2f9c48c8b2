"""What the tests of the Python package share: the command line of the same
build (ZANTO_BINARY), runs of it in a directory of their own, and songs made
here by the model's generator.

    ZANTO_LIBRARY=build/libzanto.so.1 ZANTO_BINARY=build/zanto PYTHONPATH=python \\
        python3 -m pytest tests/python
"""
import os
import random
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "model"))
import differential  # noqa: E402
import zanto_model  # noqa: E402

BINARY = os.environ.get("ZANTO_BINARY", "")
DEMO = os.path.join(HERE, "..", "..", "examples", "DEMO.RCP")
TIMEBASES = zanto_model.TARGETS


def run_cli(args, cwd, env=None):
    """The command line in `cwd` with its work files in a folder of their own."""
    tmp = os.path.join(cwd, ".work")
    os.makedirs(tmp, exist_ok=True)
    e = {"PATH": os.environ.get("PATH", ""), "TMP": tmp + "/", "LANG": "C.UTF-8"}
    e.update(env or {})
    p = subprocess.run([BINARY] + list(args), cwd=cwd, env=e, stdin=subprocess.DEVNULL, capture_output=True)
    assert not os.listdir(tmp), "work files left"
    return p


def header_song(tracks, count_byte=0x12, declared=None):
    """A song of these tracks (each its 44-byte header and events), its
    header zero but for the signature, the track count and the timebase."""
    header = bytearray(zanto_model.SONG_HEADER_SIZE)
    header[:28] = zanto_model.SIGNATURE
    header[486] = count_byte
    if declared is not None:
        header[448], header[487] = declared & 0xFF, declared >> 8
    return bytes(header) + b"".join(tracks)


def track(events):
    return bytes(44) + b"".join(events) + bytes((0xFE, 0, 0, 0))


def note(step, gate, key=60, velocity=100):
    return bytes((key, step, gate, velocity))


def generated_songs():
    """Songs of the model's generator, ordinary and hostile: (label, bytes, file name)."""
    songs = []
    for seed in (3, 5, 8, 13, 21, 34, 55, 89):
        song, r36 = differential.make_song(seed)
        songs.append((f"seed{seed}", song, "S.R36" if r36 else "S.RCP"))
    for seed in (1, 2, 4, 6):
        rng = random.Random(seed)
        songs.append((f"hostile{seed}", differential.hostile_song(rng), "S.RCP"))
    with open(DEMO, "rb") as f:
        songs.append(("demo", f.read(), "S.RCP"))
    return songs


@pytest.fixture(scope="session")
def demo():
    with open(DEMO, "rb") as f:
        return f.read()


def pytest_configure(config):
    if not BINARY or not os.access(BINARY, os.X_OK):
        raise pytest.UsageError("ZANTO_BINARY must name the zanto binary of the build under test")


def pytest_terminal_summary(terminalreporter):
    # The line the test script counts.
    stats = terminalreporter.stats
    passed = len(stats.get("passed", []))
    failed = len(stats.get("failed", [])) + len(stats.get("error", []))
    terminalreporter.write_line(f"python: {passed} passed, {failed} failed")
