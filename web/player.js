// A small synthesizer of the page's own, so that a change of timing can be
// heard: Web Audio, one oscillator per note, its key and velocity from the
// notes report, a plain waveform per track. It plays the input (at the new
// timebase) and then the converted song; A and B switch to either side at
// the position reached. The song's own tempo is not read: a quarter note
// lasts half a second.

const WAVES = ['triangle', 'square', 'sawtooth', 'sine'];
const ATTACK = 0.005; // seconds
const RELEASE = 0.03;
const PEAK = 0.12; // gain of a note at velocity 127
const LOOKAHEAD = 0.25; // seconds scheduled ahead of the clock
const GAP = 0.8; // seconds of silence between the input and the converted song

export const SECONDS_PER_QUARTER = 0.5;

// The notes of one side ('input' or 'output') of a report of report.js, in
// order of their start: { track, key, velocity, start, end } in ticks.
export function sideNotes(report, side) {
  const k = side === 'input' ? 0 : 2;
  const notes = [];
  for (const t of report.tracks) {
    for (let i = 0; i < t.keys.length; i++) {
      const start = t.times[4 * i + k];
      if (Number.isNaN(start)) continue;
      notes.push({ track: t.track, key: t.keys[i], velocity: t.velocities[i], start, end: t.times[4 * i + k + 1] });
    }
  }
  return notes.sort((a, b) => a.start - b.start);
}

// The last tick at which a note of the notes sounds.
const lastTick = (notes) => notes.reduce((m, n) => Math.max(m, n.end), 0);

// One voice: the note sounds from `at` (seconds of the context's clock) for
// `length` seconds. Answers its gain node, so that it can be faded out.
function voice(context, destination, note, at, length) {
  const osc = context.createOscillator();
  osc.type = WAVES[(note.track - 1) % WAVES.length];
  osc.frequency.value = 440 * 2 ** ((note.key - 69) / 12);
  const gain = context.createGain();
  const peak = (PEAK * Math.max(1, note.velocity)) / 127;
  const end = at + Math.max(length, ATTACK);
  gain.gain.setValueAtTime(0, at);
  gain.gain.linearRampToValueAtTime(peak, at + ATTACK);
  gain.gain.setValueAtTime(peak, end);
  gain.gain.linearRampToValueAtTime(0, end + RELEASE);
  osc.connect(gain).connect(destination);
  osc.start(at);
  osc.stop(end + RELEASE + 0.01);
  return { osc, gain, end: end + RELEASE };
}

// One side rendered offline (mono): answers { samples, sampleRate,
// secondsPerTick }, tick 0 at sample 0.
export async function renderSide(report, side, sampleRate = 22050) {
  const notes = sideNotes(report, side);
  const spt = SECONDS_PER_QUARTER / report.timebase;
  const seconds = lastTick(notes) * spt + RELEASE + 0.1;
  const context = new OfflineAudioContext(1, Math.ceil(seconds * sampleRate), sampleRate);
  for (const n of notes) voice(context, context.destination, n, n.start * spt, (n.end - n.start) * spt);
  const buffer = await context.startRendering();
  return { samples: buffer.getChannelData(0), sampleRate, secondsPerTick: spt };
}

let context = null;
let playing = null; // the one playback at a time

// Plays the report's song: the input, then the converted song. `events`:
// onPosition(tick, side) at every frame, onEnd() once it stops. Answers
// { stop, switchTo(side) }; a playback already running is stopped first.
export function play(report, events) {
  playing?.stop();
  context ??= new AudioContext();
  context.resume();
  const master = context.createGain();
  master.gain.value = 0.8;
  master.connect(context.destination);
  const spt = SECONDS_PER_QUARTER / report.timebase;
  const sides = { input: sideNotes(report, 'input'), output: sideNotes(report, 'output') };
  const length = Math.max(lastTick(sides.input), lastTick(sides.output));

  let side = 'input';
  let chosen = false; // once A or B is pressed, the end of a side ends the playback
  let origin = context.currentTime + 0.05; // the clock's time at tick 0 of the side
  let next = 0; // the first note of the side not yet scheduled
  let voices = [];
  let timer = 0;
  let frame = 0;

  const tickNow = () => (context.currentTime - origin) / spt;

  function schedule() {
    const notes = sides[side];
    const until = context.currentTime + LOOKAHEAD;
    while (next < notes.length && origin + notes[next].start * spt < until) {
      const n = notes[next++];
      voices.push(voice(context, master, n, Math.max(origin + n.start * spt, context.currentTime), (n.end - n.start) * spt));
    }
    voices = voices.filter((v) => v.end > context.currentTime);
    if (tickNow() > length + RELEASE / spt) {
      if (side === 'input' && !chosen) {
        side = 'output';
        origin = context.currentTime + GAP;
        next = 0;
      } else {
        stop();
      }
    }
  }

  function silence() {
    const now = context.currentTime;
    for (const v of voices) {
      v.gain.gain.cancelScheduledValues(now);
      v.gain.gain.setValueAtTime(v.gain.gain.value, now);
      v.gain.gain.linearRampToValueAtTime(0, now + 0.02);
      v.osc.stop(now + 0.03);
    }
    voices = [];
  }

  function switchTo(to) {
    chosen = true;
    if (to === side) return;
    const at = Math.max(0, tickNow());
    silence();
    side = to;
    origin = context.currentTime - at * spt;
    next = sides[side].findIndex((n) => n.start >= at);
    if (next < 0) next = sides[side].length;
  }

  function stop() {
    if (playing !== controller) return;
    playing = null;
    clearInterval(timer);
    cancelAnimationFrame(frame);
    silence();
    master.disconnect();
    events.onEnd?.();
  }

  function tick() {
    const at = tickNow();
    events.onPosition?.(at >= 0 && at <= length ? at : null, side);
    frame = requestAnimationFrame(tick);
  }

  const controller = { stop, switchTo, side: () => side };
  playing = controller;
  schedule();
  timer = setInterval(schedule, 50);
  frame = requestAnimationFrame(tick);
  return controller;
}

export const current = () => playing;
