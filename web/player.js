// The page's player: a song's MIDI file (midi.js) played by a SoundFont
// synthesizer in an AudioWorklet (spessasynth, in vendor/) with a General
// MIDI soundfont of the site's own (soundfont.sf3), so that each song sounds
// at its own tempo and tempo changes, with its programs, controllers and
// exclusives. The synthesizer, its module and the soundfont are fetched at
// the first press of Play and kept for the next ones (the soundfont also in
// the browser's cache).
//
// The input and the converted song play at once on two synthesizers, one of
// them heard: A and B switch which, at the same moment of the music.

const VENDOR = new URL('./vendor/', import.meta.url);
const PROCESSOR = new URL('spessasynth_processor.min.js', VENDOR).href;
const SOUNDFONT = new URL('./soundfont.sf3', import.meta.url).href;
const FADE = 0.015; // seconds of a switch's crossfade
const TAIL = 1.5; // seconds rendered after the last event, for the release

let engine = null; // Promise of { lib, core, bank }

// The synthesizer's modules and the soundfont's bytes, fetched once; a
// failure lets the next press try again.
function loadEngine() {
  engine ??= Promise.all([
    import(new URL('spessasynth_lib.js', VENDOR).href),
    import(new URL('spessasynth_core.js', VENDOR).href),
    fetch(SOUNDFONT, { cache: 'force-cache' }).then((r) => {
      if (!r.ok) throw new Error(`soundfont.sf3: HTTP ${r.status}`);
      return r.arrayBuffer();
    }),
  ]).then(([lib, core, bank]) => ({ lib, core, bank }));
  engine.catch(() => { engine = null; });
  return engine;
}

function bufferOf(bytes) {
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}

// One side to play: the parsed MIDI file and the position in the report's
// ticks at a time in seconds.
function sideOf(core, bytes, timebase, name) {
  const midi = core.BasicMIDI.fromArrayBuffer(bufferOf(bytes));
  return { midi, file: { binary: bufferOf(bytes), fileName: `${name}.mid` }, tickAt: (seconds) => (midi.secondsToMIDITicks(seconds) * timebase) / midi.timeDivision };
}

// The MIDI file rendered offline (stereo, the left channel answered) as Play
// sounds it: { samples, sampleRate, duration } with the music's start at
// sample 0.
export async function renderSide(midiBytes, sampleRate = 48000) {
  const { lib, core, bank } = await loadEngine();
  const midi = core.BasicMIDI.fromArrayBuffer(bufferOf(midiBytes));
  const context = new OfflineAudioContext(2, Math.ceil((midi.duration + TAIL) * sampleRate), sampleRate);
  await context.audioWorklet.addModule(PROCESSOR);
  const synth = new lib.WorkletSynthesizer(context);
  synth.connect(context.destination);
  await synth.startOfflineRender({
    midiSequence: midi,
    soundBankList: [{ bankOffset: 0, soundBankBuffer: bank.slice(0) }],
    loopCount: 0,
    sequencerOptions: { skipToFirstNoteOn: false },
  });
  const buffer = await context.startRendering();
  return { samples: buffer.getChannelData(0), sampleRate, duration: midi.duration };
}

let live = null; // Promise of the page's context and its two synthesizers
let playing = null; // the one playback at a time

// The context of the page and a synthesizer per side, each with its gain
// (one at 1, the other at 0) and its sequencer; made once. The context is
// made at once, within the press that asks for it, as browsers require.
function liveSynths() {
  if (live) return live;
  // At 48 kHz the synthesizer's clock keeps the song's time exactly; at
  // 44.1 kHz it runs 0.1 % slow.
  const context = new AudioContext({ sampleRate: 48000 });
  live = (async () => {
    const [{ lib, core, bank }] = await Promise.all([loadEngine(), context.audioWorklet.addModule(PROCESSOR)]);
    const side = async () => {
      const synth = new lib.WorkletSynthesizer(context);
      const gain = context.createGain();
      gain.gain.value = 0;
      synth.connect(gain);
      gain.connect(context.destination);
      await synth.isReady;
      await synth.soundBankManager.addSoundBank(bank.slice(0), 'gm');
      const sequencer = new lib.Sequencer(synth, { skipToFirstNoteOn: false });
      sequencer.loopCount = 0;
      return { synth, gain, sequencer };
    };
    const [input, output] = await Promise.all([side(), side()]);
    return { context, core, input, output };
  })();
  live.catch(() => { live = null; });
  return live;
}

// Plays a song. `files` is { input, output }: functions that answer (a
// promise of) each side's MIDI file; `timebase` that of the positions given
// to onPosition. `events`: onPosition(tick, side) at every frame once the
// sound starts (tick null past the end), onEnd() once it stops,
// onError(error) when it could not start. Answers { stop, switchTo(side),
// side() } at once, before anything is loaded; a playback already running
// is stopped first.
export function play(files, timebase, events) {
  playing?.stop();
  let side = 'input';
  let stopped = false;
  let frame = 0;
  let synths = null;
  let sides = null;

  const heard = (which, at) => {
    const now = synths.context.currentTime;
    for (const name of ['input', 'output']) {
      const g = synths[name].gain.gain;
      g.cancelScheduledValues(now);
      g.setValueAtTime(g.value, now);
      g.linearRampToValueAtTime(name === which ? 1 : 0, now + at);
    }
  };

  function stop() {
    if (stopped) return;
    stopped = true;
    if (playing === controller) playing = null;
    cancelAnimationFrame(frame);
    if (synths) {
      heard(null, FADE);
      for (const name of ['input', 'output']) {
        synths[name].sequencer.pause();
        synths[name].synth.stopAll(true);
      }
    }
    events.onEnd?.();
  }

  function switchTo(to) {
    side = to;
    if (synths && !stopped) heard(side, FADE);
  }

  function tick() {
    if (stopped) return;
    const { sequencer } = synths[side];
    const seconds = sequencer.currentHighResolutionTime;
    const { midi, tickAt } = sides[side];
    if (sequencer.isFinished && synths.input.sequencer.isFinished && synths.output.sequencer.isFinished) {
      stop();
      return;
    }
    events.onPosition?.(seconds >= 0 && seconds <= midi.duration ? tickAt(Math.max(0, seconds)) : null, side);
    frame = requestAnimationFrame(tick);
  }

  const controller = { stop, switchTo, side: () => side };
  playing = controller;
  const made = liveSynths();
  (async () => {
    const [ready, input, output] = await Promise.all([made, files.input(), files.output()]);
    if (stopped) return;
    await ready.context.resume();
    synths = ready;
    sides = { input: sideOf(ready.core, input, timebase, 'input'), output: sideOf(ready.core, output, timebase, 'output') };
    for (const name of ['input', 'output']) {
      synths[name].synth.stopAll(true);
      synths[name].sequencer.loadNewSongList([sides[name].file]);
      synths[name].sequencer.play();
    }
    heard(side, 0.002);
    frame = requestAnimationFrame(tick);
  })().catch((error) => {
    if (stopped) return;
    events.onError?.(error);
    stop();
  });
  return controller;
}

export const current = () => playing;
