#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz target: small songs, each behind the
option byte that the target reads first (low four bits mod 12: timebase, 0 none,
1..11 = 60 96 120 144 192 240 288 336 384 432 480; bit 7: -rn; bit 6: .R36)."""
import os
import sys

SIG = b"RCM-PC98V2.0(C)COME ON MUSIC"
END = (0xFE, 0, 0, 0)
BAR = (0xFD, 0, 0, 0)
TB = {None: 0, 60: 1, 96: 2, 120: 3, 144: 4, 192: 5, 240: 6, 288: 7, 336: 8, 384: 9, 432: 10, 480: 11}


def header(tracks36=False):
    h = bytearray(1414)
    h[0:28] = SIG
    h[448] = 48
    h[486] = 0x24 if tracks36 else 0x12
    return bytes(h)


def track(events, st_plus=0):
    t = bytearray(44)
    t[6] = st_plus
    for e in events:
        t += bytes(e)
    return bytes(t)


def song(tracks, tracks36=False):
    return header(tracks36) + b"".join(tracks)


def pick(tb=None, rn=False, r36=False):
    return bytes([TB[tb] | (0x80 if rn else 0) | (0x40 if r36 else 0)])


def note(n, step, gate, vel=100):
    return (n, step, gate, vel)


SEEDS = {
    "empty_18": pick() + song([track([END])] * 18),
    "empty_36_r36_t480": pick(480, r36=True) + song([track([END])] * 36, tracks36=True),
    "header_only": pick(120) + header(),
    "bad_signature": pick() + b"RCM-PC98V2.0(C)COME ON MUSIX" + header()[28:] + track([END]),
    "truncated_track": pick(96) + header() + track([note(60, 48, 40)]),
    "long_gates_t480": pick(480) + song([track([note(60, 48, 96), note(62, 48, 40), BAR, END], st_plus=12)]),
    "chords_t480": pick(480) + song([track([note(60, 0, 24), note(64, 24, 24), BAR,
                                             note(60, 0, 48), note(64, 24, 12), BAR, END])]),
    "chord_follows_t384": pick(384) + song([track([note(60, 0, 40), note(67, 0, 30), note(64, 60, 60), END])]),
    "commands_t240": pick(240) + song([track([(0xE7, 50, 120, 0), (0x98, 30, 1, 2), (0xF7, 0, 3, 4),
                                               (0xF7, 0, 5, 6), (0xF6, 0, 0x41, 0x42), (0xF7, 0, 0x43, 0x44),
                                               (0xF5, 9, 1, 1), note(60, 12, 255), END])]),
    "odd_steps_t60": pick(60) + song([track([note(60, 1, 1), note(61, 2, 2), note(62, 3, 3), note(63, 2, 2),
                                              (0x98, 3, 5, 0), note(64, 7, 200), END])] * 2),
    "odd_steps_t120": pick(120) + song([track([note(60, 1, 1), note(61, 1, 1), note(62, 1, 2), note(63, 2, 1),
                                               (0xE6, 5, 0, 0), note(64, 99, 255), END])]),
    "same_measure": pick(192) + song([track([note(60, 12, 6), BAR, note(62, 12, 6), (0xFC, 0, 0, 0),
                                              note(64, 12, 6), BAR, (0xFC, 2, 0, 0), (0xFC, 9, 3, 0), END])]),
    "same_measure_rn": pick(192, rn=True) + song([track([note(60, 12, 6), BAR, note(62, 12, 6), (0xFC, 0, 0, 0),
                                                          note(64, 12, 6), BAR, (0xFC, 2, 0, 0), END])]),
    "repeats_nested": pick(288) + song([track([(0xF9, 0, 0, 0), note(60, 6, 3), (0xF9, 0, 0, 0), note(62, 6, 30),
                                                (0xF8, 2, 0, 0), note(64, 6, 3), (0xF8, 2, 0, 0), (0xF8, 3, 0, 0),
                                                (0xF9, 0, 0, 0), (0xF8, 255, 0, 0), (0xF9, 0, 0, 0), BAR, END])]),
    "repeats_rn_t144": pick(144, rn=True) + song([track([(0xF9, 0, 0, 0), note(60, 6, 30), (0xF8, 4, 0, 0),
                                                          BAR, END])]),
    "repeat_255": pick(432) + song([track([(0xF9, 0, 0, 0), note(60, 1, 200), BAR, (0xF8, 255, 0, 0), END])]),
    "two_tracks_r36_t336": pick(336, r36=True) + song([track([note(50, 200, 250), END]),
                                                       track([note(51, 0, 255), (0xE2, 255, 1, 2), END])],
                                                      tracks36=True),
    "held_through_end_t480": pick(480) + song([track([note(60, 10, 200), note(61, 0, 255), note(62, 0, 100),
                                                      BAR, END])]),
    # Near the limits: more measures than the measure table, repeats that
    # overflow the workspace or the 16-bit track length, brackets nested
    # deeper than ten.
    "many_measures_t480": pick(480) + song([track([note(60, 1, 1)] + [BAR] * 1100 +
                                                   [(0xFC, 0xFF, 0x03, 0), (0xFC, 5, 0, 0), note(61, 4, 300 % 256), END])]),
    "repeat_overflow": pick(96) + song([track([(0xF9, 0, 0, 0)] + [note(60 + k % 12, 1, 1) for k in range(70)] +
                                               [(0xF8, 255, 0, 0), END])]),
    "too_large_t480": pick(480) + song([track([(0xF9, 0, 0, 0)] + [note(60 + k, 255, 255) for k in range(5)] +
                                               [(0xE7, 255, 0, 0),
                                                (0xF8, 255, 0, 0), (0xF9, 0, 0, 0), BAR, (0xF8, 20, 0, 0), END])]),
    "deep_repeats": pick(144) + song([track([(0xF9, 0, 0, 0)] * 12 + [note(60, 1, 1)] + [(0xF8, 2, 0, 0)] * 12 +
                                             [END])]),
    "rn_workspace_full": pick(96, rn=True) + song([track([note(60, 1, 1)] * 16400 + [END])]),
    "held_across_brackets_rn_t480": pick(480, rn=True) + song([track([(0xF9, 0, 0, 0), note(61, 30, 5), note(60, 10, 30),
                                                                      (0xF8, 3, 0, 0), BAR, (0xFC, 0, 0, 0),
                                                                      note(62, 50, 5), END])]),
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, "seed_" + name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds in {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
