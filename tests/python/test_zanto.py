"""The Python package against the command line of the same build: the same
bytes, messages, reports and folders, from many threads at once."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

import pytest

import zanto
from conftest import TIMEBASES, generated_songs, header_song, note, run_cli, track

SONGS = generated_songs()


def song_dir(tmp_path, name, song):
    (tmp_path / name).write_bytes(song)
    return str(tmp_path)


@pytest.mark.parametrize("label,song,name", SONGS, ids=[s[0] for s in SONGS])
def test_convert_is_the_command_line(tmp_path, label, song, name):
    """At every timebase, with and without -rn: the same song, or the same
    refusal with the same Japanese message."""
    cwd = song_dir(tmp_path, name, song)
    out = "O" + name[-4:]
    for timebase in TIMEBASES:
        for keep in (False, True):
            p = run_cli([f"-t{timebase}"] + (["-rn"] if keep else []) + [name, out], cwd)
            where = f"{label} -t{timebase}{' -rn' if keep else ''}"
            if p.returncode == 0:
                assert zanto.convert(song, timebase, keep_repeats=keep, name=name) == \
                    (tmp_path / out).read_bytes(), where
                os.remove(tmp_path / out)
            else:
                with pytest.raises(zanto.Refused) as refused:
                    zanto.convert(song, timebase, keep_repeats=keep, name=name)
                assert refused.value.message == p.stderr.decode("cp932").strip("\n"), where


DEMO_CUT = "demo cut"
# code, the song (or how to make it of the demo song), options, the Japanese message.
CODES = [
    (zanto.Code.NOT_A_SONG, b"RCM", {}, "ファイル SONG.RCP が読み込めません"),
    (zanto.Code.NOT_A_SONG, b"X" * 100, {}, "ＲＣＭのデータファイルではありません"),
    (zanto.Code.DAMAGED, DEMO_CUT, {}, "ファイル SONG.RCP 読み込み異常 sts:2"),
    (zanto.Code.TIMEBASE_REFUSED, header_song([], declared=96), {"timebase": 60},
     "ファイル SONG.RCP のタイムベースは 96 です 指定できるタイムベース: -t120 -t192 -t240 -t288 -t384 -t480"),
    (zanto.Code.TOO_MANY_EVENTS,
     header_song([track([bytes((0xF9, 0, 0, 0))] * 6 + [note(2, 1)] + [bytes((0xF8, 255, 0, 0))] * 6)]), {},
     "トラック 1 のイベントが多すぎます"),
    (zanto.Code.TRACK_TOO_LARGE, header_song([track([note(200, 100)] * 5000)]), {"timebase": 480},
     "トラック 1 のデータが大きすぎます"),
    (zanto.Code.BAD_TIMEBASE, None, {"timebase": 100},
     "タイムベース 100 は指定できません 指定できるタイムベース: 60 96 120 144 192 240 288 336 384 432 480"),
    (zanto.Code.BAD_ARGUMENT, None, {"kind": 20}, "引数 settings.kind が違います"),
    (zanto.Code.TOO_BIG, b"\0" * (16 * 1024 * 1024 + 1), {}, "ファイル SONG.RCP が大きすぎます"),
]


@pytest.mark.parametrize("code,song,options,message", CODES, ids=[c[0].name for c in CODES])
def test_every_code_raises_with_its_message(tmp_path, demo, code, song, options, message):
    song = demo if song is None else demo[:1500] if song == DEMO_CUT else song
    with pytest.raises(zanto.Refused) as refused:
        zanto.convert(song, **options)
    e = refused.value
    assert isinstance(e, ValueError) and e.code is code and e.message == message
    assert str(e) == e.message_en and e.message_en
    if e.fix:
        assert e.message_en.endswith(e.fix)
    if code in (zanto.Code.TOO_MANY_EVENTS, zanto.Code.TRACK_TOO_LARGE):
        assert e.track == 1
    if code is zanto.Code.TRACK_TOO_LARGE:
        assert e.largest_fitting == 120 and "-t120" in e.fix
    if options.get("timebase", 96) in TIMEBASES and code is not zanto.Code.TOO_BIG and "kind" not in options:
        # The command line says the same, by the same name.
        p = run_cli(["-t%d" % options.get("timebase", 96), "SONG.RCP", "OUT"], song_dir(tmp_path, "SONG.RCP", song))
        assert p.returncode == 1 and p.stderr.decode("cp932").strip("\n") == message


def test_codes_are_the_librarys():
    """The enum holds every code of the library, by its name and number."""
    from zanto._library import lib

    names = []
    while lib.zanto_error_name(len(names)) is not None:
        names.append(lib.zanto_error_name(len(names)).decode())
    assert names == ["ZANTO_" + c.name for c in zanto.Code]


def test_options_of_the_wrong_type():
    for call in (lambda: zanto.convert("a song", 96), lambda: zanto.convert(b"", "96"),
                 lambda: zanto.convert(b"", True), lambda: zanto.convert(b"", 96, kind="R36")):
        with pytest.raises(TypeError):
            call()


REPORTED = [s for s in SONGS if s[0] in ("demo", "seed3", "seed5", "seed13")]


@pytest.mark.parametrize("label,song,name", REPORTED, ids=[s[0] for s in REPORTED])
def test_report_and_timebases_are_the_command_lines(tmp_path, label, song, name):
    cwd = song_dir(tmp_path, name, song)
    for timebase, keep in ((60, False), (120, True), (480, False)):
        args = [f"-t{timebase}"] + (["-rn"] if keep else []) + [name]
        p = run_cli(["--report=json"] + args, cwd)
        if p.returncode == 0:
            assert zanto.report(song, timebase, keep_repeats=keep, name=name) == json.loads(p.stdout)
        else:
            with pytest.raises(zanto.Refused):
                zanto.report(song, timebase, keep_repeats=keep, name=name)
    p = run_cli(["--report=notes", "-t120", name], cwd)
    if p.returncode == 0:
        assert zanto.report(song, 120, name=name, notes=True) == json.loads(p.stdout)
    p = run_cli(["--report=timebases-json", name], cwd)
    assert p.returncode == 0, p.stderr
    assert zanto.timebases(song, name=name) == json.loads(p.stdout)["timebases"]


@pytest.mark.parametrize("label,song,name", SONGS[:4] + SONGS[-1:], ids=[s[0] for s in SONGS[:4] + SONGS[-1:]])
def test_to_midi_is_zanto_midi(tmp_path, label, song, name):
    cwd = song_dir(tmp_path, name, song)
    for timebase in (None, 480):
        p = run_cli(["--midi"] + ([f"-t{timebase}"] if timebase else []) + [name, "O"], cwd)
        if p.returncode == 0:
            midi = zanto.to_midi(song, timebase, name=name)
            assert midi == (tmp_path / "O.mid").read_bytes()
            mido = pytest.importorskip("mido")
            assert len(zanto.to_mido(song, timebase, name=name).tracks) == len(mido.MidiFile(tmp_path / "O.mid").tracks)
        else:
            with pytest.raises(zanto.Refused):
                zanto.to_midi(song, timebase, name=name)


def test_convert_file(tmp_path, demo):
    song = tmp_path / "in" / "Song.rcp"
    song.parent.mkdir()
    song.write_bytes(demo)
    expected = zanto.convert(demo, 480)
    assert zanto.convert_file(song, timebase=480) == expected
    (tmp_path / "out").mkdir()
    written = zanto.convert_file(song, tmp_path / "out", 480)
    assert written == tmp_path / "out" / "Song.RCP" and written.read_bytes() == expected
    # An existing output is kept unless asked; then replaced by the whole song.
    written.write_bytes(b"kept")
    with pytest.raises(FileExistsError):
        zanto.convert_file(song, written, 240)
    assert written.read_bytes() == b"kept"
    zanto.convert_file(song, written, 240, overwrite=True)
    assert written.read_bytes() == zanto.convert(demo, 240)
    # A refused song writes nothing, and no temporary is left.
    bad = tmp_path / "in" / "Bad.RCP"
    bad.write_bytes(demo[:1500])
    with pytest.raises(zanto.Refused):
        zanto.convert_file(bad, tmp_path / "out" / "Bad.RCP")
    with pytest.raises(FileNotFoundError):
        zanto.convert_file(tmp_path / "none.RCP")
    assert sorted(os.listdir(tmp_path / "out")) == ["Song.RCP"]


def make_tree(root, demo):
    """Songs in folders, in any letter case, with what the walk passes over
    or refuses beside them."""
    songs = root / "songs"
    (songs / "b" / "deep").mkdir(parents=True)
    (songs / "a.RCP").write_bytes(demo)
    (songs / "b" / "two.rcp").write_bytes(SONGS[0][1])
    (songs / "b" / "deep" / "three.R36").write_bytes(SONGS[1][1])
    (songs / "b" / "deep" / "long.r36").write_bytes(SONGS[2][1])
    (songs / "b" / "cut.RCP").write_bytes(demo[:1500])
    (songs / "b" / "big.Rcp").write_bytes(header_song([track([note(200, 100)] * 5000)]))
    (songs / "readme.txt").write_text("not a song")
    (songs / "link.RCP").symlink_to("a.RCP")
    (songs / "c").mkdir()
    (songs / "c" / "x.RCP").write_bytes(demo)
    (songs / "c" / "x.rcp").write_bytes(demo)  # the same output as x.RCP
    (root / "out2").mkdir()
    (root / "out2" / "b").symlink_to("../songs")  # a link on the way to outputs
    (root / "out3" / "a.RCP").mkdir(parents=True)  # an output's name that holds a folder


def tree(root):
    """Every file below `root` (work files aside) and its bytes."""
    files = {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".work"]
        for n in names:
            path = os.path.join(folder, n)
            files[os.path.relpath(path, root)] = os.readlink(path) if os.path.islink(path) else open(path, "rb").read()
    return files


def lines(text):
    # The summary's time is the run's own.
    return sorted(re.sub(rb"( in |\()[0-9.]+ ", b"T ", l) for l in text.splitlines())


FOLDER_RUNS = [  # the command line and the locale
    (["-t480", "--out-dir", "out", "songs/", "songs/readme.txt", "missing.RCP", "--report=json"], "C.UTF-8"),
    (["-t480", "--out-dir", "out", "songs/", "--report=json"], "C.UTF-8"),                   # all there: skipped
    (["--overwrite", "-t120", "-rn", "--report=json", "--out-dir=out", "songs"], "C.UTF-8"),  # replaced
    (["--out-dir", "songs", "songs/a.RCP", "--report=json"], "ja_JP.UTF-8"),                 # the output is the song
    (["-q", "-T240", "--out-dir", "out/q", "--jobs", "3", "songs/b", "songs/a.RCP"], "ja_JP.UTF-8"),
    (["--out-dir", "out/q", "songs/b", "songs/none"], "ja_JP.SJIS"),                           # Shift-JIS lines
    (["-q", "--out-dir", "out/q", "songs/b"], "C"),                                          # quiet about skipped
    (["--out-dir", "out2", "songs", "--report=json"], "C.UTF-8"),
    (["--overwrite", "--out-dir", "out3", "songs/a.RCP", "songs/c/x.rcp", "songs/a.RCP", "--report=json"], "C.UTF-8"),
    (["--out-dir", "out4", "songs/c/x.RCP", "songs/c/x.rcp", "songs/b/deep"], "ja_JP.UTF-8"),   # one output, two songs
    (["--out-dir", "songs/b", "songs", "songs/b"], "C.UTF-8"),                               # the output folder is an input
    (["--out-dir", "songs/a.RCP", "songs/b"], "ja_JP.UTF-8"),                                 # and one that cannot be made
    (["--out-dir", "songs/b/out", "songs/b", "--report=json"], "C.UTF-8"),                   # inside an input: passed over
]


def test_python_m_zanto_is_the_folder_form(tmp_path, demo):
    """The same outputs, JSON lines, messages, summary and status, run after
    run on two copies of one tree."""
    for side in ("cli", "py"):
        (tmp_path / side).mkdir()
        make_tree(tmp_path / side, demo)
    for args, lang in FOLDER_RUNS:
        env = {k: v for k, v in os.environ.items() if k in ("ZANTO_LIBRARY", "PYTHONPATH", "PATH")}
        env.update(LANG=lang)
        cli = run_cli(args, str(tmp_path / "cli"), {"LANG": lang})
        py = subprocess.run([sys.executable, "-m", "zanto"] + args, cwd=tmp_path / "py", env=env,
                            capture_output=True)
        assert (py.returncode, lines(py.stdout), lines(py.stderr)) == \
            (cli.returncode, lines(cli.stdout), lines(cli.stderr)), (args, lang)
        assert tree(tmp_path / "py") == tree(tmp_path / "cli"), args


def test_convert_folder_is_the_folder_form(tmp_path, demo, monkeypatch):
    for side in ("cli", "py"):
        (tmp_path / side).mkdir()
        make_tree(tmp_path / side, demo)
    args = ["songs/", "songs/readme.txt", "missing.RCP"]
    cli = run_cli(["--out-dir", "out", "--report=json", "-t480"] + args, str(tmp_path / "cli"))
    monkeypatch.chdir(tmp_path / "py")
    results = zanto.convert_folder(args, "out", 480, report=True)
    by_input = lambda r: r["input"]  # noqa: E731
    assert sorted(results, key=by_input) == sorted((json.loads(l) for l in cli.stdout.splitlines()), key=by_input)
    assert {r["status"] for r in results} == {"converted", "failed"}
    assert tree(tmp_path / "py") == tree(tmp_path / "cli")
    again = zanto.convert_folder("songs", "out", 480, jobs=2)
    assert {r["status"] for r in again if r["input"].startswith("songs/b/deep")} == {"skipped"}


def test_eight_threads_at_once(demo):
    """Eight threads converting different songs over and over give what one
    thread gives."""
    work = [(s, t, n) for _, s, n in SONGS for t in (120, 480)]
    expected = {}
    for s, t, n in work:
        try:
            expected[(s, t)] = zanto.convert(s, t, name=n)
        except zanto.Refused as e:
            expected[(s, t)] = e.code
    wrong = []

    def thread(k):
        for i in range(6):
            s, t, n = work[(k * 5 + i * 3) % len(work)]
            try:
                got = zanto.convert(s, t, name=n)
            except zanto.Refused as e:
                got = e.code
            if got != expected[(s, t)]:
                wrong.append((k, i))

    threads = [threading.Thread(target=thread, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not wrong


def test_import_without_the_library_says_how_to_install_it(tmp_path):
    env = dict(os.environ, ZANTO_LIBRARY=str(tmp_path / "libzanto.so.1"))
    p = subprocess.run([sys.executable, "-c", "import zanto"], env=env, capture_output=True, text=True)
    assert p.returncode == 1
    assert "libzanto.so.1 could not be loaded" in p.stderr and "apt install" in p.stderr
    assert "ZANTO_LIBRARY=" in p.stderr and "Traceback" in p.stderr  # an ImportError, not a crash


def test_installs_offline_with_its_types(tmp_path):
    source = tmp_path / "source"
    shutil.copytree(os.path.dirname(zanto.__file__) + "/..", source,
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    p = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q",
                        "--target", str(tmp_path / "site"), str(source)], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    site = tmp_path / "site" / "zanto"
    assert {"__init__.py", "__main__.py", "_folder.py", "_library.py", "py.typed"} <= set(os.listdir(site))
    env = dict(os.environ, PYTHONPATH=str(tmp_path / "site"))
    p = subprocess.run([sys.executable, "-c", "import zanto; print(zanto.__file__, zanto.version)"], env=env,
                       capture_output=True, text=True)
    assert p.returncode == 0 and p.stdout.startswith(str(site)), p.stderr


def test_version(tmp_path):
    p = run_cli(["--version"], str(tmp_path))
    assert p.stdout.decode().splitlines()[0] == f"zanto {zanto.version}"
    assert zanto.version_info[:2] == tuple(int(x) for x in zanto.version.split("."))
    assert zanto.version_info.api >= 1001


def test_a_stopped_folder_run_leaves_whole_songs_and_no_temporary(tmp_path, demo):
    songs = tmp_path / "songs"
    songs.mkdir()
    for i in range(2000):
        (songs / f"s{i:04}.RCP").write_bytes(demo)
    env = {k: v for k, v in os.environ.items() if k in ("ZANTO_LIBRARY", "PYTHONPATH", "PATH")}
    p = subprocess.Popen([sys.executable, "-m", "zanto", "--jobs", "1", "--out-dir", "out", "songs"], cwd=tmp_path,
                         env=env, stdout=subprocess.DEVNULL, stderr=open(tmp_path / "err", "wb"))
    while not any(n.endswith(".RCP") for n in os.listdir(tmp_path / "out")) if (tmp_path / "out").exists() else True:
        assert p.poll() is None  # stopped once the first outputs have their names
    p.send_signal(signal.SIGTERM)
    assert p.wait() == 128 + signal.SIGTERM, (tmp_path / "err").read_text(errors="replace")[-2000:]
    left = os.listdir(tmp_path / "out")
    assert 0 < len(left) < 2000 and all(n.endswith(".RCP") for n in left)
    converted = zanto.convert(demo)
    assert all((tmp_path / "out" / n).read_bytes() == converted for n in left)
