#!/usr/bin/env python3
"""Writes DEMO.RCP, a short 18-track song at 48 ticks per quarter note.

The song is our own: a melody with a same-measure reference and a nested
repeat, chords and long notes, a comment and an exclusive event, and a drum
pattern in a repeat. Run it from anywhere; the file lands next to this script
unless a path is given:

    python3 examples/make_demo.py [output path]
"""

import os
import sys

SIGNATURE = b"RCM-PC98V2.0(C)COME ON MUSIC"
SONG_HEADER_SIZE = 1414
TRACK_HEADER_SIZE = 44
TRACKS = 18


def note(number, step, gate, velocity=100):
    return bytes([number, step, gate, velocity])


def measure_end():
    return bytes([0xFD, 0, 0, 0])


def same_measure(m):
    # Ten-bit measure number: byte 1 and the two low bits of byte 2.
    return bytes([0xFC, m & 0xFF, (m >> 8) & 3, 0])


def repeat_start():
    return bytes([0xF9, 0, 0, 0])


def repeat_end(count):
    return bytes([0xF8, count, 0, 0])


def continuation(a, b):
    return bytes([0xF7, 0, a, b])


def comment(text):
    # Two characters in the comment start, two in each continuation.
    data = text.encode("ascii")
    if len(data) % 2:
        data += b" "
    events = [bytes([0xF6, 0, data[0], data[1]])]
    events += [continuation(data[i], data[i + 1]) for i in range(2, len(data), 2)]
    return events


def exclusive(step, data):
    # The exclusive event holds two data bytes; the rest follow in continuations.
    events = [bytes([0x98, step, data[0], data[1]])]
    events += [continuation(data[i], data[i + 1]) for i in range(2, len(data), 2)]
    return events


def end_of_track():
    return bytes([0xFE, 0, 0, 0])


def track(events):
    body = b"".join(events) + end_of_track()
    length = TRACK_HEADER_SIZE + len(body)
    header = bytearray(TRACK_HEADER_SIZE)
    header[0] = length & 0xFF
    header[1] = length >> 8
    return bytes(header) + body


def melody():
    return [
        # Measure 0: a rising arpeggio.
        note(60, 48, 40), note(64, 48, 40), note(67, 48, 40), note(72, 48, 44), measure_end(),
        # Measure 1: D, then F twice, then A, all twice over; then G.
        repeat_start(), note(62, 24, 20),
        repeat_start(), note(65, 12, 10), repeat_end(2),
        note(69, 24, 20), repeat_end(2),
        note(67, 48, 46), measure_end(),
        # Measure 2: measure 0 again.
        same_measure(0),
        # Measure 3: one whole note, longer than a converted event can carry.
        note(72, 192, 190), measure_end(),
    ]


def chords():
    return [
        # Chord notes of step 0 sound together with the note that follows.
        note(48, 0, 180, 80), note(52, 0, 180, 80), note(55, 192, 180, 80), measure_end(),
        note(53, 0, 190, 80), note(57, 0, 190, 80), note(60, 192, 190, 80), measure_end(),
        # A bass note held over the next one.
        note(36, 96, 250, 90), note(38, 96, 90, 90), measure_end(),
        note(36, 192, 192, 90), measure_end(),
    ]


def sound_setup():
    return comment("zanto demo") + exclusive(0, bytes([0x10, 0x20, 0x30, 0x40, 0x50, 0x60])) + [
        note(79, 96, 90, 70), note(76, 96, 90, 70), measure_end(),
    ]


def drums():
    bar = [note(36, 24, 6, 110), note(42, 24, 6, 70), note(38, 24, 6, 100), note(42, 24, 6, 70)]
    return [repeat_start()] + bar + bar + [measure_end(), repeat_end(4)]


def song():
    header = bytearray(SONG_HEADER_SIZE)
    header[0:len(SIGNATURE)] = SIGNATURE
    header[448] = 48  # timebase, low byte
    header[486] = TRACKS
    header[487] = 0  # timebase, high byte
    contents = {1: melody(), 2: chords(), 3: sound_setup(), 10: drums()}
    return bytes(header) + b"".join(track(contents.get(t, [])) for t in range(1, TRACKS + 1))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "DEMO.RCP")
    with open(path, "wb") as f:
        f.write(song())


if __name__ == "__main__":
    main()
