// The timing report of a converted song as the page uses it: the output of
// `--report=notes` read into arrays per track, which pass from the worker to
// the page without a copy. Times are in ticks of the new timebase.
//   { timebase, inputTimebase, verdict, added, missing, firstChange, changes,
//     maxShift, maxShiftTrack, maxShiftMs, maxShiftBpm (the largest shift in
//     milliseconds at the tempo there), moved,
//     unpaired, firstHeard, tracks: [{ track, notes, commands, startShift,
//     endShift, longer, shorter, moved, unpaired, firstHeard, measures, keys,
//     velocities, times, shifts }] }
// startShift and endShift are [least, largest]; firstHeard is { measure,
// beat } (and the song's its track) or null; the counts are the report's.
// keys[i] is the key of note i, velocities[i] its velocity; times[4i..4i+3]
// its input start and end and its converted start and end (NaN on the side it is missing from);
// shifts[i] the larger in size of its start and end shifts (NaN when it has
// no match).

export function readNotesReport(text) {
  const report = JSON.parse(text);
  return {
    timebase: report.timebase,
    verdict: report.verdict,
    added: report.added,
    missing: report.missing,
    firstChange: report.changes?.[0] ?? null,
    changes: report.changes ?? [],
    maxShift: report.max_shift,
    maxShiftTrack: report.max_shift_track,
    maxShiftMs: report.max_shift_ms,
    maxShiftBpm: report.max_shift_bpm,
    inputTimebase: report.input_timebase,
    moved: report.moved,
    unpaired: report.unpaired,
    firstHeard: report.first_heard,
    tracks: report.tracks.map((t) => {
      const n = t.note_list.length;
      const keys = new Uint8Array(n);
      const velocities = new Uint8Array(n);
      const times = new Float64Array(4 * n);
      const shifts = new Float64Array(n);
      t.note_list.forEach(([key, velocity, ...when], i) => {
        keys[i] = key;
        velocities[i] = velocity;
        when.forEach((v, k) => { times[4 * i + k] = v ?? NaN; });
        const start = times[4 * i + 2] - times[4 * i];
        const end = times[4 * i + 3] - times[4 * i + 1];
        shifts[i] = Math.abs(start) >= Math.abs(end) ? start : end;
      });
      return {
        track: t.track, notes: t.notes, commands: t.commands, startShift: t.start_shift, endShift: t.end_shift,
        longer: t.longer, shorter: t.shorter, moved: t.moved, unpaired: t.unpaired, firstHeard: t.first_heard,
        measures: Float64Array.from(t.measures), keys, velocities, times, shifts,
      };
    }),
  };
}

// The buffers of a report, for postMessage's transfer list.
export function reportBuffers(report) {
  return report.tracks.flatMap((t) => [t.measures.buffer, t.keys.buffer, t.velocities.buffer, t.times.buffer, t.shifts.buffer]);
}
