#!/usr/bin/env python3
"""Differential test: the built zanto binary against the Python model.

Generates seeded random songs, converts each with the binary and with the
model under every timebase option, with and without -rn (and now and then
under a command line the program refuses), in a fresh directory with TMP
set, and compares exit status, every file of the directory afterwards,
standard output and standard error; no work file may be left.  On a
mismatch it prints the seed, the command line, the first differing track
and event, and keeps the song as mismatch-<seed>-<file name> in the --keep
directory.

    differential.py BINARY [--songs N] [--seed FIRST] [--jobs J] [--keep DIR]
"""

import argparse
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zanto_model as model  # noqa: E402

ORDINARY_COMMANDS = [c for c in range(0x80, 0x100)
                     if c not in (0xFE, 0xFD, 0xFC, 0xF9, 0xF8, 0xF5, 0xF6, 0xF7, 0x98)]

# ---------------------------------------------------------------------------
# Song generation


def tick(rng):
    """A step or gate byte: every value can come, small and round ones often."""
    k = rng.random()
    if k < 0.30:
        return rng.randrange(256)
    if k < 0.45:
        return 0
    if k < 0.75:
        return rng.randrange(1, 49)
    if k < 0.95:
        return rng.choice((1, 2, 3, 5, 6, 12, 19, 20, 24, 38, 39, 40, 48, 96, 192, 193))
    return rng.randrange(200, 256)


def note(rng, step=None, gate=None):
    s = tick(rng) if step is None else step
    g = tick(rng) if gate is None else gate
    return bytes((rng.randrange(128), s, g, rng.randrange(128)))


def continuations(rng, n):
    return [bytes((0xF7, rng.randrange(256), rng.randrange(256), rng.randrange(256))) for _ in range(n)]


def same_measure(rng, measure_no):
    b2 = (rng.randrange(64) << 2) | (measure_no >> 8)
    return bytes((0xFC, measure_no & 0xFF, b2, rng.randrange(256)))


def event_group(rng, measures_so_far):
    """One musical event, or a small run of events that belong together."""
    k = rng.random()
    if k < 0.42:
        return [note(rng)]
    if k < 0.52:
        # A chord: notes of step 0, then one that takes the time.
        chord = [note(rng, step=0) for _ in range(rng.randrange(1, 5))]
        return chord + [note(rng, step=rng.choice((tick(rng), 0, 24, 48)))]
    if k < 0.60:
        # A long gate beyond the step.
        s = rng.randrange(0, 60)
        return [note(rng, step=s, gate=rng.randrange(min(s + 1, 255), 256))]
    if k < 0.68:
        return [bytes((rng.choice(ORDINARY_COMMANDS), tick(rng), rng.randrange(256), rng.randrange(256)))]
    if k < 0.73:
        return [bytes((0x98, tick(rng), rng.randrange(256), rng.randrange(256)))] + \
            continuations(rng, rng.randrange(0, 5))
    if k < 0.77:
        return [bytes((0xF6, rng.randrange(256), rng.randrange(256), rng.randrange(256)))] + \
            continuations(rng, rng.randrange(0, 5))
    if k < 0.80:
        return continuations(rng, rng.randrange(1, 3))          # orphan continuation
    if k < 0.84:
        return [bytes((0xF5, rng.randrange(256), rng.randrange(256), rng.randrange(256)))]
    if k < 0.92:
        # A same-measure event inside a measure, naming an earlier, the
        # current, or a later measure.
        which = rng.random()
        if which < 0.6 and measures_so_far > 0:
            m = rng.randrange(measures_so_far)
        elif which < 0.8:
            m = measures_so_far
        else:
            m = rng.randrange(measures_so_far, 1024)
        return [same_measure(rng, m)]
    if k < 0.95:
        return [bytes((0xF8, rng.randrange(256), rng.randrange(256), rng.randrange(256)))]  # dangling
    if k < 0.97:
        return [bytes((0xF9, rng.randrange(256), rng.randrange(256), rng.randrange(256)))]  # never closed
    return [note(rng, step=rng.randrange(200, 256), gate=rng.randrange(200, 256))]


class TrackGen:
    def __init__(self, rng, size):
        self.rng = rng
        self.events = []
        self.measures = 0
        self.size = size

    def measure(self):
        rng = self.rng
        if rng.random() < 0.15:
            # A measure that is a same-measure event of its own.
            if rng.random() < 0.7 and self.measures > 0:
                m = rng.randrange(self.measures)
            else:
                m = rng.randrange(0, self.measures + 3)
            self.events.append(same_measure(rng, min(m, 1023)))
            self.measures += 1
            return
        for _ in range(rng.randrange(0, 7)):
            self.events += event_group(rng, self.measures)
        self.events.append(bytes((0xFD, rng.choice((0, 0, rng.randrange(256))), rng.randrange(256),
                                  rng.randrange(256))))
        self.measures += 1

    def block(self, depth):
        rng = self.rng
        n = rng.randrange(1, 5)
        for _ in range(n):
            if len(self.events) >= self.size:
                return
            if depth < 12 and rng.random() < 0.2:
                self.events.append(bytes((0xF9, rng.randrange(256), rng.randrange(256), rng.randrange(256))))
                self.block(depth + 1)
                count = rng.choice((0, 1, 2, 2, 3, 4, rng.randrange(256)))
                self.events.append(bytes((0xF8, count, rng.randrange(256), rng.randrange(256))))
            else:
                self.measure()


def make_track(rng, size):
    g = TrackGen(rng, size)
    while len(g.events) < size:
        g.block(0)
    end = bytes((0xFE, rng.choice((0, rng.randrange(256))), rng.randrange(256), rng.randrange(256)))
    header = bytearray(rng.randrange(256) for _ in range(44))
    header[6] = rng.choice((0, 1, 5, 10, 12, 48, 50, 60, 100, 255, rng.randrange(256)))
    return bytes(header) + b"".join(g.events) + end


def expanded_ok(track, limit):
    """Whether the track stays within `limit` events after expansion."""
    song = song_bytes([track], 0x12)
    r = model.Run()
    try:
        model.split_song(r, "S", song)
        model.expand_song(r, "S", song)
    except model.Failure:
        return False
    return len(r.work[model.track_name(1, 3)]) // 4 <= limit


def song_bytes(tracks, count_byte, rng=None):
    header = bytearray(rng.randrange(256) for _ in range(model.SONG_HEADER_SIZE)) if rng \
        else bytearray(model.SONG_HEADER_SIZE)
    header[:28] = model.SIGNATURE
    header[486] = count_byte
    if rng and rng.random() < 0.3:
        # A timebase of the song's own: converted from it, or refused.
        declared = rng.choice((24, 30, 60, 96, 120, 192, 240, 480, 960))
        header[448], header[487] = declared & 0xFF, declared >> 8
    return bytes(header) + b"".join(tracks)


def hostile_song(rng):
    """A song past the limits or cut short: these must end with status 1 (or
    0), the same in program and model, and leave no work file."""
    k = rng.random()
    tracks = [make_track(rng, rng.randrange(0, 30)) for _ in range(rng.randrange(0, 4))]
    if k < 0.25:
        # Nested repeats of count 255: far more events than a track holds.
        depth = rng.randrange(2, 12)
        body = [note(rng, step=rng.randrange(1, 10), gate=rng.randrange(20))]
        for _ in range(depth):
            body = [bytes((0xF9, 0, 0, 0))] + body + [bytes((0xF8, 255, 0, 0))]
        tracks.append(bytes(44) + b"".join(body) + bytes((0xFE, 0, 0, 0)))
    elif k < 0.45:
        # Long steps: fits at small timebases, too large at big ones.
        n = rng.randrange(3000, 6000)
        tracks.append(bytes(44) + b"".join(note(rng, step=rng.randrange(150, 256), gate=rng.randrange(256))
                                           for _ in range(n)) + bytes((0xFE, 0, 0, 0)))
    elif k < 0.6:
        # Exactly at or one past the largest track the workspace holds.
        n = model.MAX_TRACK_EVENTS - 1 + rng.choice((0, 1))
        tracks.append(bytes(44) + bytes((0xF5, 0, 0, 0)) * n + bytes((0xFE, 0, 0, 0)))
    elif k < 0.8:
        # Random bytes after the header.
        tracks.append(bytes(rng.randrange(256) for _ in range(rng.randrange(0, 3000))))
    song = song_bytes(tracks, rng.choice((0x12, 0x24)), rng)
    if k >= 0.8 or rng.random() < 0.3:
        song = song[:rng.randrange(0, len(song) + 1)]
    if rng.random() < 0.1:
        # Not a song: one byte of the signature changed, or all of it in lower case.
        bad = bytearray(song)
        if rng.random() < 0.5:
            bad[:28] = bad[:28].lower()
        elif bad:
            at = rng.randrange(min(28, len(bad)))
            bad[at] ^= 1 << rng.randrange(8)
        song = bytes(bad)
    return song


def many_measures_track(rng):
    """More than a thousand short measures, with same-measure events naming
    measures near the top of what their ten bits can name."""
    events = []
    measures = 0
    for _ in range(rng.randrange(1000, 1200)):
        if measures > 900 and rng.random() < 0.1:
            events.append(same_measure(rng, rng.randrange(990, 1024)))
        else:
            if rng.random() < 0.5:
                events.append(note(rng, step=rng.randrange(0, 8), gate=rng.randrange(0, 30)))
            events.append(bytes((0xFD, 0, 0, 0)))
        measures += 1
    header = bytearray(44)
    header[6] = rng.randrange(256)
    return bytes(header) + b"".join(events) + bytes((0xFE, 0, 0, 0))


def make_song(seed):
    """Answers (song bytes, whether it is a .R36 file)."""
    rng = random.Random(seed)
    if rng.random() < 0.06:
        return hostile_song(rng), rng.random() < 0.5
    r36 = rng.random() < 0.3
    declared = 36 if r36 else 18
    if rng.random() < 0.08:
        declared = 54 - declared          # the count byte decides, not the extension
    if declared == 36:
        count_byte = 0x24
    else:
        count_byte = rng.choice((0x12, 0x12, 0x00, 0x25, rng.randrange(256)))
        if count_byte == 0x24:
            count_byte = 0x12
    tracks = []
    present = declared if rng.random() < 0.9 else rng.randrange(declared + 1)
    big = rng.random() < 0.05
    for _ in range(present):
        k = rng.random()
        if k < 0.35:
            size = 0
        elif k < 0.9:
            size = rng.randrange(1, 80)
        else:
            size = rng.randrange(80, 400)
        if big and not tracks:
            size = rng.randrange(1500, 4500)
        limit = 20000 if big else 3000
        for _attempt in range(6):
            t = make_track(rng, size)
            if expanded_ok(t, limit):
                break
            size //= 2
        tracks.append(t)
    if tracks and rng.random() < 0.08:
        tracks[rng.randrange(len(tracks))] = many_measures_track(rng)
    song = song_bytes(tracks, count_byte, rng)
    if present == declared and rng.random() < 0.2:
        song += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 60)))
    return song, r36


OPTION_SETS = [[o] for o in model.TIMEBASE_OPTIONS] + [[o, "-rn"] for o in model.TIMEBASE_OPTIONS]


def option_variants(rng, opts):
    """The same settings written in another of their accepted forms."""
    opts = list(opts)
    if opts == ["-t96"] and rng.random() < 0.5:
        return []
    if rng.random() < 0.3:
        opts = [o.upper() for o in opts]
    if len(opts) == 2 and rng.random() < 0.5:
        opts.reverse()
    return opts


# ---------------------------------------------------------------------------
# Comparison


def locate(song, offset):
    """Where byte `offset` of a converted song lies: 'header' or (track, event)."""
    if offset < model.SONG_HEADER_SIZE:
        return "song header byte %d" % offset
    pos = model.SONG_HEADER_SIZE
    t = 1
    while pos < len(song):
        if offset < pos + 44:
            return "track %d header byte %d" % (t, offset - pos)
        p = pos + 44
        k = 0
        while p + 4 <= len(song):
            if offset < p + 4:
                return "track %d event %d (after the 10 comment events: %d)" % (t, k, k - 10)
            code = song[p]
            p += 4
            k += 1
            if code == 0xFE:
                break
        pos = p
        t += 1
    return "past the end, offset %d" % offset


def event_at(song, offset):
    at = offset - (offset - model.SONG_HEADER_SIZE) % 4 if offset >= model.SONG_HEADER_SIZE else offset
    return song[at:at + 4].hex(" ")


def first_diff(a, b):
    for k in range(min(len(a), len(b))):
        if a[k] != b[k]:
            return k
    return min(len(a), len(b)) if len(a) != len(b) else None


def names_for(rng, r36):
    """The input file's name on disk, and the two names on the command line."""
    ext = ".R36" if r36 else ".RCP"
    k = rng.random()
    if k < 0.75:
        disk = "SONG" + ext
    else:
        disk = rng.choice(("song", "Song", "SONG")) + rng.choice((ext.lower(), ext, ext.capitalize()))
    in_arg = rng.choice(("SONG",) * 6 + ("SONG.MID", "song", "SONG.R36", "SONG.RCP", "SONG."))
    k = rng.random()
    out_arg = "OUT" if k < 0.8 else ("OUT.MID" if k < 0.9 else ("out" if k < 0.95 else in_arg))
    return disk, in_arg, out_arg


def bad_command_lines(in_arg, out_arg):
    """Command lines the program refuses, or reads otherwise than meant."""
    return [["-t100", in_arg, out_arg], ["-Rn", in_arg, out_arg], ["-t96", "-t1200", in_arg, out_arg],
            [in_arg, out_arg, "-t60"], [in_arg], [], ["-rn", "-t60", "-t96", in_arg, out_arg],
            ["-t60", in_arg], ["-t96 ", in_arg, out_arg], ["-T60", "-rn", in_arg]]


OPTION = re.compile(r"^(-[tT](60|96|120|144|192|240|288|336|384|432|480)|-rn|-RN)$")


def expected_run(argv, files):
    """What the program does with `argv`: the DOS tool's run where the DOS tool
    took the line as it stands; the program also takes the options anywhere
    and any number of them (the later timebase wins, -rn combines), and a
    line with a name missing or an unknown option that the DOS tool would have
    taken as names gets the DOS tool's usage (after its option message for an
    unknown option)."""
    n = len(argv) + 1
    old_took = n in (3, 4, 5) and all(OPTION.match(a) for a in argv[:n - 3])
    options = [a for a in argv if a.startswith("-")]
    names = [a for a in argv if not a.startswith("-")]
    unknown = [a for a in options if not OPTION.match(a)]
    if not unknown and len(names) == 2:
        timebases = [a for a in options if a[1] in "tT"]
        keep = [a for a in options if a[1] in "rR"]
        return model.run(timebases[-1:] + keep[:1] + names, files)
    if not old_took:
        return model.run(argv, files)
    r = model.Run()
    model.print_banner(r)
    if unknown:
        r.err += model.sj(model.MSG_OPTION)
    model.print_usage(r)
    return 1, bytes(r.out), bytes(r.err), dict(files)


WORK_FILE = re.compile(r"(rcphdr\.\$\$\$|track\d\d\.\d\$\$)$")


def run_binary(binary, workdir, files, args, tmp_kind):
    """Runs the binary in `workdir` holding only `files`; answers status,
    standard output, standard error, the files afterwards and the work files
    left.  TMP names a directory ("dir"), a name prefix in the working
    directory ("prefix"), or is unset ("unset")."""
    for n in os.listdir(workdir):
        p = os.path.join(workdir, n)
        if os.path.isdir(p):
            shutil.rmtree(p)
        else:
            os.remove(p)
    env = dict(os.environ)
    env.pop("TMP", None)
    if tmp_kind == "dir":
        os.mkdir(os.path.join(workdir, "w"))
        env["TMP"] = os.path.join(workdir, "w") + os.sep
    elif tmp_kind == "prefix":
        env["TMP"] = os.path.join(workdir, "pre")
    for name, data in files.items():
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    proc = subprocess.run([binary] + args, cwd=workdir, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    after = {}
    left = []
    for n in os.listdir(workdir):
        p = os.path.join(workdir, n)
        if os.path.isfile(p):
            if WORK_FILE.search(n):
                left.append(n)
                continue
            with open(p, "rb") as f:
                after[n] = f.read()
    if tmp_kind == "dir":
        left += os.listdir(os.path.join(workdir, "w"))
    return proc.returncode, proc.stdout, proc.stderr, after, sorted(left)


def compare(st_b, out_b, err_b, files_b, left, st_m, out_m, err_m, files_m):
    problems = []
    if st_b != st_m:
        problems.append("exit status: program %d, model %d" % (st_b, st_m))
    for name in sorted(set(files_b) | set(files_m)):
        b, m = files_b.get(name), files_m.get(name)
        if m is None:
            problems.append("program wrote %s, model did not" % name)
        elif b is None:
            problems.append("model wrote %s, program did not" % name)
        elif b != m:
            d = first_diff(b, m)
            problems.append("%s differs at %s: program %s, model %s (lengths %d, %d)" % (
                name, locate(m, d), event_at(b, d), event_at(m, d), len(b), len(m)))
    if out_b != out_m:
        d = first_diff(out_b, out_m)
        problems.append("standard output differs at byte %d: program %r, model %r" % (
            d, out_b[max(0, d - 20):d + 40], out_m[max(0, d - 20):d + 40]))
    if err_b != err_m:
        problems.append("standard error: program %r, model %r" % (
            err_b.decode("cp932", "replace"), err_m.decode("cp932", "replace")))
    if left:
        problems.append("work files left: %s" % " ".join(left))
    return problems


def check_song(args):
    binary, seed, keep = args
    song, r36 = make_song(seed)
    rng = random.Random(seed * 7919 + 1)
    report = []
    stats = {"runs": 0, "ok": 0, "failed": 0}
    with tempfile.TemporaryDirectory(prefix="zanto-diff-") as workdir:
        for opts in OPTION_SETS:
            written = option_variants(rng, opts)
            disk, in_arg, out_arg = names_for(rng, r36)
            files = {disk: song}
            if rng.random() < 0.1:
                # Another file the name could resolve to, holding another song.
                decoy = rng.choice(("song.rcp", "Song.Rcp", "SONG.rcp", "sONG.RCP", "song.r36", "SONG.R36",
                                    "Song.R36", "SONG.RCP"))
                if decoy not in files:
                    files[decoy] = song[:len(song) // 2] if rng.random() < 0.5 else model.SIGNATURE + b"x"
            argv = written + [in_arg, out_arg]
            if rng.random() < 0.03:
                argv = rng.choice(bad_command_lines(in_arg, out_arg))
            st_m, out_m, err_m, files_m = expected_run(argv, files)
            tmp_kind = rng.choice(("dir",) * 8 + ("prefix", "unset"))
            st_b, out_b, err_b, files_b, left = run_binary(binary, workdir, files, argv, tmp_kind)
            stats["runs"] += 1
            stats["ok" if st_m == 0 else "failed"] += 1
            problems = compare(st_b, out_b, err_b, files_b, left, st_m, out_m, err_m, files_m)
            if problems:
                path = os.path.join(keep, "mismatch-%d-%s" % (seed, disk))
                with open(path, "wb") as f:
                    f.write(song)
                report.append("seed %d, song file %s, command line %s, TMP %s, song kept as %s:\n  %s" % (
                    seed, disk, " ".join(argv), tmp_kind, path, "\n  ".join(problems)))
    return seed, report, stats


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("binary")
    ap.add_argument("--songs", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1, help="seed of the first song")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--keep", default=".", help="directory for the songs of mismatches")
    ap.add_argument("--max-reports", type=int, default=20)
    ap.add_argument("--progress", type=int, default=0, help="report every N songs on standard error")
    a = ap.parse_args()
    binary = os.path.abspath(a.binary)
    keep = os.path.abspath(a.keep)
    work = [(binary, s, keep) for s in range(a.seed, a.seed + a.songs)]
    total = {"runs": 0, "ok": 0, "failed": 0}
    bad_seeds = []
    reports = 0
    if a.jobs > 1:
        pool = multiprocessing.Pool(a.jobs)
        results = pool.imap_unordered(check_song, work)
    else:
        pool = None
        results = map(check_song, work)
    done = 0
    for seed, report, stats in results:
        done += 1
        if a.progress and done % a.progress == 0:
            print("%d songs done" % done, file=sys.stderr, flush=True)
        for k in total:
            total[k] += stats[k]
        if report:
            bad_seeds.append(seed)
            for line in report:
                if reports < a.max_reports:
                    print(line, flush=True)
                reports += 1
    if pool:
        pool.close()
        pool.join()
    print("%d songs, %d runs (%d converted by the model, %d with model status 1), %d mismatching runs%s" % (
        a.songs, total["runs"], total["ok"], total["failed"], reports,
        (", seeds " + " ".join(map(str, sorted(bad_seeds)[:50]))) if bad_seeds else ""))
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())
