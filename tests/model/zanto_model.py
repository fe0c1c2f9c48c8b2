#!/usr/bin/env python3
"""A second, independent implementation of the zanto conversion in plain Python.

It follows the program's own steps one by one (pass 1 splitting, pass 2
same-measure expansion, pass 3 repeat expansion, pass 4 conversion, assembly
and header patch), with the same names, but keeps the work files as byte
strings in memory.  `run` takes a command line and the files of the working
directory and answers the exit status, the console text (standard output and
standard error, in Shift-JIS) and the files written.

Standard library only.  Usable as a module (`run`, `convert_song`) or as a
command: zanto_model.py {option} input output, run in the directory of the
song, like the program itself.
"""

import os
import sys
from fractions import Fraction

SIGNATURE = b"RCM-PC98V2.0(C)COME ON MUSIC"
SIGNATURE_SIZE = 28
SONG_HEADER_SIZE = 1414
TRACK_HEADER_SIZE = 44
EVENT_SIZE = 4
MAX_TRACK_EVENTS = 16383
MAX_MEASURES = 1024          # every measure a same-measure event can name, 0..1023
MAX_TRACK_BYTES = 65535

END_OF_TRACK = 0xFE
MEASURE_END = 0xFD
SAME_MEASURE = 0xFC
REPEAT_START = 0xF9
REPEAT_END = 0xF8
CONTROL = 0xF5
COMMENT = 0xF6
CONTINUATION = 0xF7
EXCLUSIVE = 0x98

# Codes whose byte 1 is data, not a step: never rescaled, never divided,
# passed over by the look-ahead.
STEP_EXEMPT = (END_OF_TRACK, MEASURE_END, REPEAT_START, REPEAT_END, SAME_MEASURE,
               CONTROL, CONTINUATION, COMMENT)
PASSED_CONTROLS = (MEASURE_END, CONTROL, REPEAT_START, REPEAT_END, SAME_MEASURE)

PIECE = 192
TIE_GATE = 193
MAX_GATE = 255

THIRD_BANNER_LINE = "C++ rebuild for today's systems"

OPTION_TABLE = [
    (("-t60", "-T60"), 5, 3),
    (("-t96", "-T96"), 2, 1),
    (("-t120", "-T120"), 5, 2),
    (("-t144", "-T144"), 3, 1),
    (("-t192", "-T192"), 4, 1),
    (("-t240", "-T240"), 5, 1),
    (("-t288", "-T288"), 6, 1),
    (("-t336", "-T336"), 7, 1),
    (("-t384", "-T384"), 8, 1),
    (("-t432", "-T432"), 9, 1),
    (("-t480", "-T480"), 10, 1),
]
TIMEBASE_OPTIONS = [forms[0] for forms, _, _ in OPTION_TABLE]


def sj(text):
    return text.encode("cp932")


MSG_OPTION = "\nオプションの指定が違います\n"
MSG_NOT_FOUND = "\nファイル %s がみつかりません\n"
MSG_CANNOT_READ = "\nファイル %s が読み込めません\n"
MSG_NOT_RCM = "\nＲＣＭのデータファイルではありません\n"
MSG_READ_FAILURE = "\nファイル %s 読み込み異常\n"
MSG_READ_STS = "\nファイル %s 読み込み異常 sts:%d\n"
MSG_TOO_MANY_EVENTS = "\nトラック %d のイベントが多すぎます\n"
MSG_TOO_LARGE = "\nトラック %d のデータが大きすぎます\n"
MSG_TIMEBASE = "\nファイル %s のタイムベースは %d です 指定できるタイムベース: %s\n"
MSG_TIMEBASE_NONE = "\nファイル %s のタイムベースは %d です 変換できるタイムベースはありません\n"

# The ratios new/old timebase the conversion does, as (multiplier, divisor
# code): x2 to x10, x5/2 (halved) and x5/4 (quartered).
RATIOS = {Fraction(k): (k, 1) for k in range(2, 11)}
RATIOS[Fraction(5, 2)] = (5, 2)
RATIOS[Fraction(5, 4)] = (5, 3)
TARGETS = [60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480]


class Failure(Exception):
    """A stage returned -1 after printing its message."""


class Run:
    """Program-wide storage of one run: settings, counters, tables, workspace, console."""

    def __init__(self):
        self.tb_mul = 2
        self.tb_div_code = 1
        self.source = 48
        self.no_expand = 0
        self.is_r36 = 0
        self.declared_tracks = 18
        self.track_total = 0
        self.measure_offsets = [0] * MAX_MEASURES
        self.out = bytearray()
        self.err = bytearray()
        self.work = {}            # work-file name -> bytes
        self.files = {}           # working-directory files -> bytes
        # Conversion workspace, allocated once and never cleared between tracks.
        self.ev_buf = [(0, 0, 0, 0)] * MAX_TRACK_EVENTS
        self.step_buf = [0] * MAX_TRACK_EVENTS
        self.gate_buf = [0] * MAX_TRACK_EVENTS
        self.defer_buf = [0] * MAX_TRACK_EVENTS
        self.since_buf = [0] * MAX_TRACK_EVENTS
        self.defer_out_buf = [0] * MAX_TRACK_EVENTS
        self.state_buf = [0] * MAX_TRACK_EVENTS
        self.pending_from = 0
        self.loaded_high = 0      # one past the highest index any track has loaded

    def print_out(self, text):
        self.out += sj(text)

    def fail(self, text):
        self.err += sj(text)
        raise Failure()

    def new_timebase(self):
        tb = self.source * self.tb_mul
        if self.tb_div_code == 2:
            tb //= 2
        elif self.tb_div_code == 3:
            tb //= 4
        return tb

    def set_slot(self, index, value):
        # Boundaries past the last nameable measure are counted but not stored.
        if 0 <= index < MAX_MEASURES:
            self.measure_offsets[index] = value


# ---------------------------------------------------------------------------
# Driver


def print_banner(r):
    r.print_out("\n\nZANTO.EXE  Ver. 1.03\n")
    r.print_out("ﾚｺﾝﾎﾟｰｻﾞ98 (RCP R36) FILE TIMEBASE ｺﾝﾊﾞｰﾀ\n")
    r.print_out(THIRD_BANNER_LINE + "\n")


def print_usage(r):
    r.print_out("【使用法】 ZANTO {option} [input filename] [output filename]\n")
    r.print_out("           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480\n")
    r.print_out("                   -rn : same measure , repeat を展開しない\n")


def parse_option(r, text):
    for forms, mul, div in OPTION_TABLE:
        if text in forms:
            r.tb_mul = mul
            r.tb_div_code = div
            return 0
    if text in ("-rn", "-RN"):
        r.no_expand = 1
        return 0
    return -1


def split_name(name):
    """Directory part (drive and directory), base name, extension."""
    slash = name.rfind("/")
    head, last = name[:slash + 1], name[slash + 1:]
    dot = last.rfind(".")
    if dot < 0:
        return head, last, ""
    return head, last[:dot], last[dot:]


def find_case_variant(r, name):
    head, _, _ = split_name(name)
    last = name[len(head):]
    found = sorted(n for n in r.files
                   if n.startswith(head) and "/" not in n[len(head):]
                   and n[len(head):].lower() == last.lower() and n != name)
    return found[0] if found else None


def resolve_input_name(r, name):
    head, base, _ = split_name(name)
    rcp = head + base + ".RCP"
    r36 = head + base + ".R36"
    if rcp in r.files:
        r.is_r36 = 0
        return rcp
    variant = find_case_variant(r, rcp)
    if variant is not None:
        r.is_r36 = 0
        return variant
    r.is_r36 = 1
    if r36 in r.files:
        return r36
    variant = find_case_variant(r, r36)
    return variant if variant is not None else r36


def make_output_name(r, name):
    head, base, _ = split_name(name)
    return head + base + (".R36" if r.is_r36 else ".RCP")


def check_signature(r, name):
    if name not in r.files:
        r.fail(MSG_NOT_FOUND % name)
    if len(r.files[name]) < SIGNATURE_SIZE:
        r.fail(MSG_CANNOT_READ % name)
    if r.files[name][:SIGNATURE_SIZE] != SIGNATURE:
        r.fail(MSG_NOT_RCM)


def declared_timebase(song):
    """Bytes 448 and 487 of the header; 48 when they hold no timebase
    (outside 24..960) or the header does not reach them."""
    if len(song) < 488:
        return 48
    t = song[448] | song[487] << 8
    return t if 24 <= t <= 960 else 48


def take_song_timebase(r, name):
    """A song at a timebase of its own goes from there at the same speed, or
    is refused with the timebases it can go to."""
    source = declared_timebase(r.files[name])
    if source == 48:
        return
    target = r.new_timebase()
    if Fraction(target, source) in RATIOS:
        r.tb_mul, r.tb_div_code = RATIOS[Fraction(target, source)]
        r.source = source
        return
    reachable = [t for t in TARGETS if Fraction(t, source) in RATIOS]
    if reachable:
        r.fail(MSG_TIMEBASE % (name, source, " ".join("-t%d" % t for t in reachable)))
    r.fail(MSG_TIMEBASE_NONE % (name, source))


def run(args, files):
    """Runs the program on `args` (without the program name) in a working
    directory holding `files` (name -> bytes).  Returns (status, stdout bytes,
    stderr bytes, files after the run)."""
    r = Run()
    r.files = dict(files)
    print_banner(r)
    n = len(args) + 1
    if n not in (3, 4, 5):
        print_usage(r)
        return 1, bytes(r.out), bytes(r.err), r.files
    for k in range(n - 3):
        if parse_option(r, args[k]) == -1:
            r.err += sj(MSG_OPTION)
            print_usage(r)
            return 1, bytes(r.out), bytes(r.err), r.files
    input_name = resolve_input_name(r, args[n - 3])
    output_name = make_output_name(r, args[n - 2])
    try:
        check_signature(r, input_name)
        take_song_timebase(r, input_name)
    except Failure:
        return 1, bytes(r.out), bytes(r.err), r.files
    try:
        song = r.files[input_name]
        split_song(r, input_name, song)
        if r.no_expand == 1:
            r.print_out("\npass2 nothing\n")
            r.print_out("pass3 nothing\n")
        else:
            expand_song(r, input_name, song)
        convert_timebase(r)
        assemble_song(r, output_name)
        patch_header(r, output_name)
    except Failure:
        r.work.clear()
        return 1, bytes(r.out), bytes(r.err), r.files
    return 0, bytes(r.out), bytes(r.err), r.files


def convert_song(song, options=(), r36=False, output_name="OUT"):
    """Converts one song as `zanto options SONG output_name` would in a
    directory that holds only SONG.RCP (or SONG.R36 with `r36`)."""
    name = "SONG.R36" if r36 else "SONG.RCP"
    status, out, err, files = run(list(options) + ["SONG", output_name], {name: song})
    out_name = output_name + (".R36" if r36 else ".RCP")
    return status, out, err, files.get(out_name) if status == 0 else None


# ---------------------------------------------------------------------------
# Pass 1: the song split into the header and one work file per track


def print_tag(r, t):
    if t == 19:
        r.print_out("\n")
    r.print_out("T%02d " % t)


def track_name(t, stage):
    return "track%02d.%d$$" % (t, stage)


def split_song(r, input_name, song):
    r.print_out("\npass1\n")
    pos = 0
    header = song[pos:pos + SONG_HEADER_SIZE]
    if len(header) < SONG_HEADER_SIZE:
        r.fail(MSG_READ_FAILURE % input_name)
    pos += SONG_HEADER_SIZE
    r.declared_tracks = 36 if header[486] == 0x24 else 18
    r.work["rcphdr.$$$"] = bytes(header)
    for t in range(1, r.declared_tracks + 1):
        print_tag(r, t)
        measure_open = 0
        name = track_name(t, 3 if r.no_expand == 1 else 1)
        track_header = song[pos:pos + TRACK_HEADER_SIZE]
        if len(track_header) == 0:
            r.track_total = t - 1
            return
        if len(track_header) < TRACK_HEADER_SIZE:
            r.work[name] = b""
            r.fail(MSG_READ_STS % (input_name, len(track_header)))
        pos += TRACK_HEADER_SIZE
        out = bytearray(track_header)
        r.work[name] = out
        while True:
            e = song[pos:pos + EVENT_SIZE]
            if len(e) < EVENT_SIZE:
                r.fail(MSG_READ_STS % (input_name, len(e)))
            pos += EVENT_SIZE
            code = e[0]
            if code == MEASURE_END:
                measure_open = 0
            elif code == SAME_MEASURE:
                if measure_open:
                    out += bytes((MEASURE_END, 0, 0, 0))
                    measure_open = 0
            else:
                measure_open = 1
            out += e
            if code == END_OF_TRACK:
                break
        r.work[name] = bytes(out)
    r.track_total = r.declared_tracks


# ---------------------------------------------------------------------------
# Passes 2 and 3


def expand_song(r, input_name, song):
    r.print_out("\npass2\n")
    pos = SONG_HEADER_SIZE
    for t in range(1, r.track_total + 1):
        print_tag(r, t)
        pos = expand_same_measures(r, song, pos, t)
    r.print_out("\npass3\n")
    for t in range(1, r.track_total + 1):
        print_tag(r, t)
        expand_repeats(r, t)
    r.print_out("\n")


def expand_same_measures(r, song, pos, t):
    """Writes track t's events, read again from the song at `pos`, with
    every same-measure event replaced by the measure it names; answers the
    position after the track."""
    source = r.work[track_name(t, 1)]
    out = bytearray(song[pos:pos + TRACK_HEADER_SIZE])
    pos += TRACK_HEADER_SIZE
    counted = 0                      # events written other than repeat brackets

    def write(e):
        nonlocal counted
        out.extend(e)
        if e[0] not in (REPEAT_START, REPEAT_END):
            counted += 1
            if counted > MAX_TRACK_EVENTS:
                r.fail(MSG_TOO_MANY_EVENTS % t)

    r.set_slot(0, 44)
    source_pos = 44
    measure_index = 0
    measure_open = 0
    while True:
        e = song[pos:pos + EVENT_SIZE]
        pos += EVENT_SIZE
        code = e[0]
        if code == MEASURE_END:
            write(e)
            source_pos += 4
            measure_index += 1
            r.set_slot(measure_index, source_pos)
            measure_open = 0
        elif code == SAME_MEASURE:
            if measure_open:
                write(bytes((MEASURE_END, 0, 0, 0)))
                source_pos += 4
                measure_index += 1
                r.set_slot(measure_index, source_pos)
                measure_open = 0
            m = e[1] + (e[2] & 3) * 256
            if m > measure_index:
                m = 0
            copy_measure(source, write, r.measure_offsets[m])
            r.set_slot(measure_index, r.measure_offsets[m])
            source_pos += 4
            measure_index += 1
            r.set_slot(measure_index, source_pos)
        else:
            measure_open = 1
            write(e)
            source_pos += 4
            if code == END_OF_TRACK:
                break
    r.work[track_name(t, 2)] = bytes(out)
    del r.work[track_name(t, 1)]
    return pos


def copy_measure(source, write, at):
    while True:
        e = source[at:at + EVENT_SIZE]
        if len(e) < EVENT_SIZE:
            raise AssertionError("copy ran past the source work file")
        at += EVENT_SIZE
        if e[0] == SAME_MEASURE:
            write(bytes((MEASURE_END, 0, 0, 0)))
            return
        write(e)
        if e[0] == MEASURE_END:
            return


def expand_repeats(r, t):
    src = r.work[track_name(t, 2)]
    out = bytearray(src[:TRACK_HEADER_SIZE])
    pos = TRACK_HEADER_SIZE
    out_bytes = 44
    repeat_starts = []               # a stack: nesting has no fixed limit

    def check_count():
        if (out_bytes - TRACK_HEADER_SIZE) // EVENT_SIZE > MAX_TRACK_EVENTS:
            r.fail(MSG_TOO_MANY_EVENTS % t)

    while True:
        e = src[pos:pos + EVENT_SIZE]
        pos += EVENT_SIZE
        code = e[0]
        if code == REPEAT_START:
            repeat_starts.append(out_bytes)
        elif code == REPEAT_END:
            if not repeat_starts:
                continue
            start = repeat_starts.pop()
            count = e[1]
            n = out_bytes - start
            if n == 0:
                continue
            for _ in range(count - 1):
                out += out[start:start + n]
                out_bytes += n
                check_count()
        else:
            out += e
            out_bytes += 4
            check_count()
            if code == END_OF_TRACK:
                break
    out[0:2] = (out_bytes & 0xFFFF).to_bytes(2, "little")
    r.work[track_name(t, 3)] = bytes(out)
    del r.work[track_name(t, 2)]


# ---------------------------------------------------------------------------
# Pass 4: loading and scaling


def halve(v, phase):
    if v % 2 == 0:
        return v // 2, phase
    if phase == 0:
        return (v - 1) // 2 + 2, 1
    return (v - 1) // 2 - 1, 0


def quarter(v, phase, bump):
    """bump is 2 for steps, 1 for gates."""
    q = v >> 2
    rem = v % 4
    if rem in (0, 1):
        return q, phase
    if rem == 2:
        if phase == 0:
            return q + bump, 1
        return q - 1, 0
    return q + bump, phase


def timebase_comment(r):
    digits = b"%03d" % r.new_timebase()
    text = b"TIMEBASE " + digits + b" " * 8
    events = []
    for k in range(10):
        events.append(bytes((COMMENT if k == 0 else CONTINUATION, 0, text[2 * k], text[2 * k + 1])))
    return b"".join(events)


def convert_timebase(r):
    r.print_out("pass4\n")
    for t in range(1, r.track_total + 1):
        print_tag(r, t)
        r.pending_from = 0
        convert_track(r, t)
        scale_st_plus(r, t)


class Track:
    """Per-track context of the conversion."""

    def __init__(self):
        self.out = bytearray()
        self.track_bytes = 0
        self.measure_index = 0
        self.longest_pending_gate = 0


def convert_track(r, t):
    src = r.work[track_name(t, 3)]
    c = Track()
    c.out += src[:TRACK_HEADER_SIZE]
    c.track_bytes = 44
    pos = TRACK_HEADER_SIZE
    step_phase = 0
    gate_phase = 0
    c.out += timebase_comment(r)
    c.track_bytes = 84
    loaded_end = False
    for i in range(MAX_TRACK_EVENTS):
        e = src[pos:pos + EVENT_SIZE]
        pos += EVENT_SIZE
        code = e[0]
        r.ev_buf[i] = (e[0], e[1], e[2], e[3])
        step = e[1] * r.tb_mul
        gate = e[2] * r.tb_mul
        r.defer_buf[i] = 0
        if r.tb_div_code == 2:
            if code not in STEP_EXEMPT:
                step, step_phase = halve(step, step_phase)
            if code < 0x80:
                gate, gate_phase = halve(gate, gate_phase)
        elif r.tb_div_code == 3:
            if code not in STEP_EXEMPT:
                step, step_phase = quarter(step, step_phase, 2)
            if code < 0x80:
                gate, gate_phase = quarter(gate, gate_phase, 1)
        r.step_buf[i] = step
        r.gate_buf[i] = gate
        r.since_buf[i] = 0
        r.defer_out_buf[i] = 0
        r.loaded_high = max(r.loaded_high, i + 1)
        if code == END_OF_TRACK:
            r.state_buf[i] = 2
            loaded_end = True
            break
        r.state_buf[i] = 0
    if not loaded_end:
        r.fail(MSG_TOO_MANY_EVENTS % t)
    emit_track(r, c)
    if c.track_bytes > MAX_TRACK_BYTES:
        r.fail(MSG_TOO_LARGE % t)
    c.out[0:2] = (c.track_bytes & 0xFFFF).to_bytes(2, "little")
    r.work[track_name(t, 4)] = bytes(c.out)
    del r.work[track_name(t, 3)]


def scale_st_plus(r, t):
    data = bytearray(r.work[track_name(t, 4)])
    b = (data[6] * r.tb_mul) % 256
    if r.tb_mul == 5:
        if r.tb_div_code == 2:
            b //= 2
        elif r.tb_div_code == 3:
            b //= 4
    data[6] = b
    r.work[track_name(t, 4)] = bytes(data)


# ---------------------------------------------------------------------------
# Pass 4: emission


def emit(c, rec):
    c.out += bytes(rec)
    c.track_bytes += 4


def emit_track(r, c):
    ev, step, gate, state = r.ev_buf, r.step_buf, r.gate_buf, r.state_buf
    r.set_slot(0, c.track_bytes)
    c.measure_index = 0
    for i in range(MAX_TRACK_EVENTS):
        code = ev[i][0]
        if code in PASSED_CONTROLS:
            rec = list(ev[i])
            if code == MEASURE_END:
                c.measure_index += 1
                r.set_slot(c.measure_index, c.track_bytes + 4)
            elif code == SAME_MEASURE:
                m = rec[1] + (rec[2] & 3) * 256
                if m > c.measure_index:
                    m = 0
                target = r.measure_offsets[m]
                rec[2] = (rec[2] & 3) | (target & 0xFC)
                rec[3] = (target >> 8) & 0xFF
                r.set_slot(c.measure_index, target)
                c.measure_index += 1
                r.set_slot(c.measure_index, c.track_bytes + 4)
            emit(c, rec)
            state[i] = 1
        elif code == COMMENT:
            emit(c, ev[i])
            state[i] = 1
            j = i + 1
            while ev[j][0] == CONTINUATION:
                emit(c, ev[j])
                state[j] = 1
                j += 1
        elif code == CONTINUATION:
            # A continuation that follows no comment or exclusive is dropped.
            state[i] = 1
        elif code == END_OF_TRACK:
            flush_track_end(r, c, i)
            return
        elif code >= 0x80:
            emit_command(r, c, i)
        elif step[i] >= gate[i]:
            emit_short_note(r, c, i)
        else:
            emit_long_note(r, c, i)


def emit_command(r, c, i):
    ev, step, state = r.ev_buf, r.step_buf, r.state_buf
    if step[i] != 0:
        continue_held_notes(r, c, i)
    rec = list(ev[i])
    if step[i] > PIECE:
        rec[1] = PIECE
        step[i] -= PIECE
    else:
        rec[1] = step[i]
        state[i] = 1
    emit(c, rec)
    if ev[i][0] == EXCLUSIVE:
        j = i + 1
        while ev[j][0] == CONTINUATION:
            emit(c, ev[j])
            state[j] = 1
            j += 1
    while state[i] != 1:
        continue_held_notes(r, c, i)
        if step[i] > PIECE:
            piece = PIECE
            step[i] -= PIECE
        else:
            piece = step[i]
            state[i] = 1
        emit(c, (0, piece, 0, 0))


def emit_short_note(r, c, i):
    ev, step, gate, state = r.ev_buf, r.step_buf, r.gate_buf, r.state_buf
    if step[i] != 0:
        continue_held_notes(r, c, i)
    while step[i] > PIECE:
        rec = list(ev[i])
        rec[1] = PIECE
        if gate[i] > PIECE:
            rec[2] = TIE_GATE
            gate[i] -= PIECE
        else:
            rec[2] = gate[i]
            gate[i] = 0
        emit(c, rec)
        step[i] -= PIECE
        continue_held_notes(r, c, i)
    rec = list(ev[i])
    rec[1] = step[i]
    rec[2] = gate[i]
    emit(c, rec)
    state[i] = 1


def emit_long_note(r, c, i):
    ev, step, gate, state = r.ev_buf, r.step_buf, r.gate_buf, r.state_buf
    if step[i] != 0:
        continue_held_notes(r, c, i)
    while step[i] > PIECE:
        rec = list(ev[i])
        rec[1] = PIECE
        rec[2] = TIE_GATE
        emit(c, rec)
        step[i] -= PIECE
        gate[i] -= PIECE
        continue_held_notes(r, c, i)
    if step[i] == 0:
        r.defer_buf[i] = 1
        return
    rec = list(ev[i])
    rec[1] = step[i]
    if gate[i] > MAX_GATE:
        s = look_ahead_steps(r, i)
        rec[2] = s + 1
        gate[i] -= s
    else:
        rec[2] = gate[i]
        state[i] = 1
    emit(c, rec)
    r.since_buf[i] = step[i]
    step[i] = 0


def flush_track_end(r, c, i):
    ev, gate, state = r.ev_buf, r.gate_buf, r.state_buf
    for j in range(r.pending_from, i):
        if state[j] != 1 and gate[j] > c.longest_pending_gate:
            c.longest_pending_gate = gate[j]
    while True:
        unfinished = [j for j in range(r.pending_from, i) if state[j] != 1]
        last = unfinished[-1] if unfinished else -1
        for j in unfinished:
            rec = list(ev[j])
            rec[1] = PIECE if j == last else 0
            if gate[j] > PIECE:
                rec[2] = TIE_GATE
                gate[j] -= PIECE
            else:
                rec[2] = gate[j]
                state[j] = 1
            emit(c, rec)
        if c.longest_pending_gate > PIECE:
            c.longest_pending_gate -= PIECE
        else:
            break
    emit(c, ev[i])
    state[i] = 1


# ---------------------------------------------------------------------------
# Pass 4: held notes and deferred notes


def held_gate(r, i, cur):
    if r.gate_buf[i] > MAX_GATE:
        s = look_ahead_steps(r, cur)
        r.gate_buf[i] -= s
        return s + 1
    r.state_buf[i] = 1
    return r.gate_buf[i]


def continue_held_notes(r, c, cur):
    ev, step, gate, state = r.ev_buf, r.step_buf, r.gate_buf, r.state_buf
    since, defer, defer_out = r.since_buf, r.defer_buf, r.defer_out_buf
    p = step[cur] if step[cur] <= PIECE else PIECE
    first = True
    for i in range(r.pending_from, cur):
        if state[i] == 1:
            continue
        if first:
            r.pending_from = i
            first = False
        note, velocity = ev[i][0], ev[i][3]
        if defer[i] != 1 or defer_out[i] == 1:
            since[i] += p
            if since[i] < 255:
                continue
            g = held_gate(r, i, cur)
            emit(c, (note, 0, g, velocity))
            since[i] = p
        elif ev[cur][0] >= 0x80 or gate[i] > gate[cur]:
            g = held_gate(r, i, cur)
            emit(c, (note, 0, g, velocity))
            since[i] = p
            defer_out[i] = 1
        elif step[cur] > PIECE:
            if gate[i] > PIECE:
                emit(c, (note, 0, TIE_GATE, velocity))
                gate[i] -= PIECE
            else:
                emit(c, (note, 0, gate[i] + 1, velocity))
                state[i] = 1
        elif step[cur] >= gate[cur]:
            emit(c, (note, 0, gate[i], velocity))
            state[i] = 1
        else:
            g = held_gate(r, i, cur)
            emit(c, (note, 0, g, velocity))
            since[i] = p
            defer_out[i] = 1


def look_ahead_steps(r, start):
    ev, step, state = r.ev_buf, r.step_buf, r.state_buf
    total = 0
    # Entries no track has ever loaded are zero and add nothing.
    for j in range(start, r.loaded_high):
        if ev[j][0] in STEP_EXEMPT:
            continue
        if state[j] == 1:
            continue
        s = step[j]
        while s > PIECE:
            if total + PIECE >= 255:
                return total
            total += PIECE
            s -= PIECE
        if total + s >= 255:
            return total
        total += s
    return total


# ---------------------------------------------------------------------------
# Assembly and header patch


def assemble_song(r, output_name):
    r.print_out("\n\nNOW MAKING FILE %s\n" % output_name)
    out = bytearray(r.work.pop("rcphdr.$$$"))
    for t in range(1, r.track_total + 1):
        data = r.work.pop(track_name(t, 4))
        out += data[:TRACK_HEADER_SIZE]
        pos = TRACK_HEADER_SIZE
        while True:
            e = data[pos:pos + EVENT_SIZE]
            if len(e) < EVENT_SIZE:
                raise AssertionError("converted track without its end")
            out += e
            pos += EVENT_SIZE
            if e[0] == END_OF_TRACK:
                break
    r.files[output_name] = bytes(out)


def patch_header(r, output_name):
    tb = r.new_timebase()
    out = bytearray(r.files[output_name])
    out[448] = tb & 0xFF
    high = (tb >> 8) & 0xFF
    if high != 0:
        # The count the song's header gave (its tracks were read by it), not
        # the name's: a name's count loses tracks 19 to 36.
        out[486] = 0x24 if r.declared_tracks == 36 else 0x12
    out[487] = high
    r.files[output_name] = bytes(out)
    r.print_out("\nConvert end\n")


# ---------------------------------------------------------------------------


def main(argv):
    names = {}
    for arg in argv[-2:]:
        head = os.path.dirname(arg) or "."
        if os.path.isdir(head):
            for n in os.listdir(head):
                path = n if head == "." else os.path.join(head, n)
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        names[path] = f.read()
    status, out, err, files = run(argv, names)
    sys.stdout.buffer.write(out)
    sys.stderr.buffer.write(err)
    if status == 0:
        for n, data in files.items():
            if names.get(n) != data:
                with open(n, "wb") as f:
                    f.write(data)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
