#!/usr/bin/python3
"""zanto --midi, read back by a real MIDI library (mido): one small song per
family of events, each with the messages expected at their ticks; the same
song as it is and converted to 480 ticks; and a rendering by FluidSynth whose
sound starts at the notes' times at two tempos.

usage: midi_export_test.py ZANTO [SOUNDFONT]
"""
import array
import os
import subprocess
import sys
import tempfile
import wave

import mido

ZANTO = sys.argv[1]
SOUNDFONT = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3"
failures = []


def header(tempo=120, num=4, den=4, key=0, bias=0, timebase=48, la="", gs="", tracks=0x12, title="TEST SONG",
           slots=()):
    h = bytearray(1414)
    h[0:32] = b"RCM-PC98V2.0(C)COME ON MUSIC\r\n\0\0"
    h[0x20:0x60] = title.encode().ljust(64, b" ")
    h[0x60:0x1B0] = b" " * 336
    h[0x1B0:0x1C0] = b"\x40" * 16
    h[0x1C0] = timebase & 0xFF
    h[0x1E7] = timebase >> 8
    h[0x1C1], h[0x1C2], h[0x1C3], h[0x1C4], h[0x1C5] = tempo, num, den, key, bias & 0xFF
    h[0x1C6:0x1D2] = la.encode().ljust(12, b" ")
    h[0x1D6:0x1E2] = gs.encode().ljust(12, b" ")
    h[0x1E6] = tracks
    for n, body in enumerate(slots):
        h[0x406 + 48 * n:0x406 + 48 * n + 24] = b"SLOT".ljust(24, b" ")
        h[0x406 + 48 * n + 24:0x406 + 48 * n + 48] = bytes(body).ljust(24, b"\xF7")
    return bytes(h)


def track(events, channel=0, key_offset=0, st_plus=0, mode=0, name="TRACK", number=1):
    body = b"".join(bytes(e) for e in events) + b"\xFE\0\0\0"
    t = bytearray(44)
    size = 44 + len(body)
    t[0], t[1] = size & 0xFF, (size >> 8) & 0xFF
    t[2], t[4], t[5], t[6], t[7] = number, channel, key_offset, st_plus & 0xFF, mode
    t[8:44] = name.encode().ljust(36, b" ")
    return bytes(t) + body


def song(tracks, **kw):
    tracks = list(tracks) + [track([]) for _ in range(18 - len(tracks))]
    return header(**kw) + b"".join(tracks)


def describe(msg):
    if msg.type == "set_tempo":
        return "tempo:%d" % msg.tempo
    if msg.type == "key_signature":
        return "key:" + msg.key
    if msg.type == "midi_port":
        return "port:%d" % msg.port
    if msg.type == "text":
        return "text:" + msg.text
    if msg.type == "track_name":
        return "track_name:" + msg.name
    if msg.type == "time_signature":
        return "time:%d/%d" % (msg.numerator, msg.denominator)
    if msg.is_meta:
        return msg.type
    return msg.hex()


def read_tracks(path):
    mid = mido.MidiFile(path)
    out = []
    for t in mid.tracks:
        tick, msgs = 0, []
        for m in t:
            tick += m.time
            if m.type != "end_of_track":
                msgs.append((tick, describe(m)))
        out.append(msgs)
    return mid, out


def export(data, *options, name="SONG", files=None):
    work = tempfile.mkdtemp()
    with open(os.path.join(work, name + ".RCP"), "wb") as f:
        f.write(data)
    for fname, content in (files or {}).items():
        with open(os.path.join(work, fname), "wb") as f:
            f.write(content)
    out = os.path.join(work, "OUT")
    run = subprocess.run([ZANTO, "--midi", *options, os.path.join(work, name), out], capture_output=True)
    return run, out + ".mid"


def check(label, got, want):
    if got != want:
        failures.append("%s:\n  got  %s\n  want %s" % (label, got, want))


def song_track(data, n=0, *options, files=None):
    run, path = export(data, *options, files=files)
    if run.returncode != 0:
        failures.append("%s: exit %d: %r" % (options, run.returncode, run.stderr))
        return None, []
    mid, tracks = read_tracks(path)
    return mid, tracks


def channel_messages(msgs):
    return [m for m in msgs if not m[1].startswith("track_name")]


N = lambda key, step, gate, vel=100: (key, step, gate, vel)

# Each family: the song's tracks and header, then the expected messages of
# the SMF track of song track 1 (or of the conductor: track "c").
FAMILIES = [
    ("ties and rests",
     dict(tracks=[track([N(60, 48, 40), N(60, 48, 0), N(62, 24, 30), N(62, 24, 10), N(64, 48, 48), N(64, 48, 20),
                         N(65, 10, 30, 0)])]),
     1, [(0, "90 3C 64"), (40, "80 3C 40"), (96, "90 3E 64"), (130, "80 3E 40"), (144, "90 40 64"),
         (192, "80 40 40"), (192, "90 40 64"), (212, "80 40 40")]),
    ("key offset, play bias and the off bit",
     dict(tracks=[track([N(60, 10, 5)], key_offset=0x0C), track([N(36, 10, 5)], key_offset=0x80, channel=9),
                  track([N(60, 10, 5)], key_offset=0x74, channel=1)], bias=2),
     None, [[(0, "90 4A 64"), (5, "80 4A 40")], [(0, "99 24 64"), (5, "89 24 40")], [(0, "91 32 64"), (5, "81 32 40")]]),
    ("ST+ both ways: a negative one shifts the song",
     dict(tracks=[track([N(60, 10, 5)], st_plus=5), track([N(62, 10, 5)], st_plus=-5, channel=1)]),
     None, [[(10, "90 3C 64"), (15, "80 3C 40")], [(0, "91 3E 64"), (5, "81 3E 40")]]),
    ("channel off, channel and port changes, release on the starting channel",
     dict(tracks=[track([N(60, 10, 30), (0xE6, 10, 18, 0), N(62, 10, 5), (0xE6, 0, 0, 0), N(64, 10, 5)]),
                  track([N(60, 10, 5), (0xEB, 0, 7, 100)], channel=0xFF)]),
     None, [[(0, "port:0"), (0, "90 3C 64"), (10, "port:1"), (20, "91 3E 64"), (25, "81 3E 40"), (30, "80 3C 40")],
            [(0, "port:0")]]),
    ("user, track and parameter exclusives with their checksums",
     dict(tracks=[track([(0x90, 1, 5, 9), (0x98, 1, 0, 0), (0xF7, 0, 0x41, 0x10), (0xF7, 0, 0x16, 0x12),
                         (0xF7, 0, 0x83, 0x10), (0xF7, 0, 0x00, 0x04), (0xF7, 0, 0x20, 0x84), (0xF7, 0, 0xF7, 0),
                         (0xDF, 1, 0x10, 0x42), (0xDD, 1, 0x40, 0x01), (0xDE, 1, 0x30, 0x04), (0xDC, 1, 0x22, 0x33),
                         (0xC1, 1, 0x85, 0x07), (0xD2, 1, 0x02, 0x03), (0xE2, 1, 5, 8), (0xEE, 1, 0x00, 0x40),
                         (0xEA, 1, 0x30, 0), (0xED, 1, 60, 0x20)], channel=3)],
          slots=[[0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x00, 0x7F, 0x80, 0x81, 0x82, 0x84, 0xF7]]),
     1, [(0, "F0 41 10 42 12 40 00 7F 05 09 03 30 F7"), (1, "F0 41 10 16 12 10 00 04 20 4C F7"),
         (4, "F0 41 10 42 12 40 01 30 04 0B F7"), (5, "F0 41 32 03 22 33 F7"), (6, "F0 43 13 01 05 07 F7"),
         (7, "F0 43 10 4C 00 00 02 03 F7"), (8, "B3 00 08"), (8, "C3 05"), (9, "E3 00 40"), (10, "D3 30"),
         (11, "A3 3C 20")]),
    ("tempo at once, relative to the header, in whole BPM",
     dict(tracks=[track([(0xE7, 48, 32, 0), (0xE7, 48, 50, 0), N(60, 1, 1)])]),
     "c", [(0, "tempo:1000000"), (0, "key:C"), (48, "tempo:645161")]),
    ("key signature from the header and 0xF5",
     dict(tracks=[track([N(60, 24, 5), (0xF5, 0x13, 0, 0), N(60, 24, 5)])], key=0x0A),
     "c", [(0, "tempo:500000"), (0, "key:Bb"), (24, "key:F#m")]),
    ("repeats (count 3, count 0 twice) and a same-measure reference",
     dict(tracks=[track([(0xF9, 1, 0, 0), N(60, 10, 5), (0xF8, 3, 0, 0), (0xF9, 1, 0, 0), N(62, 10, 5),
                         (0xF8, 0, 0, 0), (0xFD, 0, 0, 0), (0xFC, 0, 0, 0), N(64, 10, 5)])]),
     1, [(t, m) for k, t0 in ((60, 0), (60, 10), (60, 20), (62, 30), (62, 40), (60, 50), (60, 60), (60, 70),
                              (62, 80), (62, 90), (64, 100))
         for t, m in ((t0, "90 %02X 64" % k), (t0 + 5, "80 %02X 40" % k))]),
    ("a muted track: its name only, its tempo left out",
     dict(tracks=[track([N(60, 10, 5)]), track([(0xE7, 0, 32, 0), N(60, 10, 5)], mode=1, name="MUTED")]),
     None, [[(0, "90 3C 64"), (5, "80 3C 40")], []]),
]


def main():
    for label, made, which, want in FAMILIES:
        made = dict(made)
        data = song(made.pop("tracks"), **made)
        mid, tracks = song_track(data)
        if mid is None:
            continue
        if which == "c":
            check(label, [m for m in tracks[0] if m[1].startswith(("tempo", "key"))], want)
        elif which is None:
            check(label, [channel_messages(t) for t in tracks[1:1 + len(want)]], want)
        else:
            check(label, channel_messages(tracks[which]), want)

    data = song([track([N(60, 10, 5)]), track([(0xE7, 0, 32, 0), N(60, 10, 5)], mode=1, name="MUTED")])
    mid, tracks = song_track(data)
    check("a muted track keeps its place and name", (len(tracks), tracks[2]), (19, [(0, "track_name:MUTED")]))
    check("a muted track's tempo is left out", [m for _, m in tracks[0] if m.startswith("tempo")], ["tempo:500000"])

    # A gradual change from 60 to 240 BPM over 45 steps (gradation 128),
    # moving every 2 steps; then one back to 120 cut short by the change after it.
    data = song([track([(0xE7, 100, 32, 0), (0xE7, 50, 128, 128), (0xE7, 6, 64, 1), (0xE7, 1, 64, 0), N(60, 1, 1)])])
    mid, tracks = song_track(data)
    tempos = [(t, 60000000 // int(m[6:])) for t, m in tracks[0] if m.startswith("tempo")]
    check("ramp up: every 2 ticks, rising, to the target at 45", [t for t, _ in tempos if 100 < t <= 145],
          list(range(102, 145, 2)) + [145])
    ramp = [bpm for t, bpm in tempos if 100 < t <= 145]
    check("ramp up: values", (ramp[0], ramp[-1], sorted(ramp) == ramp), (60 + 180 * 2 // 45, 240, True))
    check("ramp down cut short by the next change",
          [(t, bpm) for t, bpm in tempos if t > 145], [(152, 239), (154, 238), (156, 120)])
    check("tempo before the ramps", tempos[:2], [(0, 60), (102, 68)])

    # Control files: one beside the song in another letter case, one missing.
    cm6 = bytearray(0x4E34)
    cm6[0:0x10] = b"COME ON MUSIC".ljust(16, b" ")
    cm6[0x80:0x97] = bytes(range(0x17))
    data = song([track([N(60, 10, 5)])], la="SONG.CM6", gs="GONE.GSD")
    run, path = export(data, files={"song.cm6": bytes(cm6)})
    check("control files: exit", run.returncode, 0)
    check("control files: console", b"CONTROL FILE GONE.GSD NOT FOUND" in run.stdout, True)
    mid, tracks = read_tracks(path)
    check("control files: tracks", len(tracks), 1 + 1 + 18)
    texts = [m for _, m in tracks[0] if m.startswith("text:")]
    check("control files: missing one named", texts, ["text:control file GONE.GSD not found: not sent"])
    setup = tracks[1]
    check("control files: reset first, then the system area", [m for _, m in setup[:2]],
          ["F0 41 10 16 12 7F 00 00 00 01 F7",
           "F0 41 10 16 12 10 00 00 " + " ".join("%02X" % b for b in range(0x17)) + " %02X F7"
           % ((128 - (0x10 + sum(range(0x17))) % 128) % 128)])
    first_note = channel_messages(tracks[2])[0]
    lead_in = first_note[0]
    check("control files: the song starts after whole measures holding them",
          (lead_in % 192 == 0 and lead_in > setup[-1][0], first_note[1]), (True, "90 3C 64"))

    # The same song as it is and converted to 480: the same messages at ticks x 10.
    mix = [track([N(60, 30, 40), N(60, 30, 20), (0xE7, 20, 80, 0), (0xEB, 5, 10, 64), (0xEE, 5, 0, 0x50),
                  (0xF9, 1, 0, 0), N(64, 200, 250), (0xF8, 2, 0, 0), (0x98, 3, 1, 2), (0xF7, 0, 0x41, 0x10),
                  (0xF7, 0, 0x80, 0xF7), N(67, 10, 10)], st_plus=3),
           track([N(36, 12, 6), N(38, 12, 6), (0xE6, 0, 20, 0), N(40, 24, 100)], channel=9, key_offset=0x80)]
    data = song(mix)
    _, as_is = song_track(data)
    mid480, converted = song_track(data, 0, "-t480")
    check("converted: resolution", mid480.ticks_per_beat, 480)
    scaled = [[(t * 10, m) for t, m in tr] for tr in as_is]
    no_comment = [[(t, m) for t, m in tr if not m.startswith("text:TIMEBASE")] for tr in converted]
    check("converted to 480: the same messages at ticks x 10", no_comment, scaled)

    render_check()
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("midi export: all checks passed")


def onsets(path, threshold=0.02, quiet=0.05):
    """Times (s) where the sound rises above `threshold` after `quiet` s below it."""
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    window = rate // 200  # 5 ms
    peak = max(abs(s) for s in samples) or 1
    times, below = [], quiet
    for start in range(0, len(samples) // channels - window, window):
        level = max(abs(samples[(start + i) * channels]) for i in range(0, window, 4)) / peak
        if level > threshold and below >= quiet:
            times.append(start / rate)
        below = below + window / rate if level <= threshold else 0
    return times


def render_check():
    for bpm in (120, 75):
        # Four short notes a quarter apart: at 120 BPM every 0.5 s, at 75 every 0.8 s.
        data = song([track([(0xEC, 0, 0, 0), N(72, 48, 12, 120), N(72, 48, 12, 120), N(72, 48, 12, 120),
                            N(72, 48, 12, 120)])], tempo=bpm)
        run, path = export(data)
        wav = path + ".wav"
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "1", "-r", "22050", "-F", wav, SOUNDFONT, path],
                       capture_output=True, check=True)
        got = onsets(wav)[:4]
        want = [k * 60.0 / bpm for k in range(4)]
        if len(got) != 4 or any(abs(g - w - got[0]) > 0.03 for g, w in zip(got, want)):
            failures.append("fluidsynth at %d BPM: onsets %s, want %s (+ latency)" % (bpm, got, want))


if __name__ == "__main__":
    main()
