// Makes the page's General MIDI soundfont, small enough to load at the first
// press of Play, from a larger SF2/SF3 file: keeps the melodic bank and the
// GM/GS drum kits, drops the rest, shortens what a note of a song rarely
// reaches (an unlooped sample past MAX_SECONDS, a looped one past its loop),
// lowers every sample to at most RATE Hz through a windowed-sinc filter and
// encodes it again with Debian's oggenc at QUALITY.
//
//   node scripts/soundfont.mjs MODULES IN.sf3 OUT.sf3
// MODULES is the node_modules folder of the site's npm packages (web/package.json).
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const RATE = 22050;
const QUALITY = '-1';
const MAX_SECONDS = 2.5; // an unlooped sample is cut there, with a fade
const FADE_SECONDS = 0.2;
const TAIL_SECONDS = 0.05; // what a looped sample keeps after its loop
const KITS = new Set([0, 8, 16, 24, 25, 32, 40, 48]); // GS kits, Standard to Orchestra

const [modules, input, output] = process.argv.slice(2);
if (!modules || !input || !output) {
  console.error('usage: node scripts/soundfont.mjs MODULES IN.sf3 OUT.sf3');
  process.exit(2);
}
const load = (name) => import(pathToFileURL(join(modules, name, 'dist/index.js')).href);
const { SoundBankLoader } = await load('spessasynth_core');
await (await load('stb-vorbis')).StbVorbis.ready; // the decoder of the Vorbis samples starts asynchronously

// The sample lowered from `from` to `to` Hz: each output point a
// Hann-windowed sinc sum over the input, its cut-off below the new Nyquist.
function resample(data, from, to) {
  if (to >= from) return data;
  const ratio = to / from;
  const half = 16; // taps on each side, in input points at the new rate's scale
  const cutoff = 0.95 * ratio;
  const out = new Float32Array(Math.floor(data.length * ratio));
  const reach = Math.ceil(half / ratio);
  for (let i = 0; i < out.length; i++) {
    const centre = i / ratio;
    const first = Math.max(0, Math.ceil(centre - reach));
    const last = Math.min(data.length - 1, Math.floor(centre + reach));
    let sum = 0;
    for (let k = first; k <= last; k++) {
      const x = k - centre;
      const w = 0.5 + 0.5 * Math.cos((Math.PI * x) / reach);
      const s = x === 0 ? 1 : Math.sin(Math.PI * cutoff * x) / (Math.PI * cutoff * x);
      sum += data[k] * cutoff * s * w;
    }
    out[i] = sum;
  }
  return out;
}

function encode(data, rate) {
  const pcm = new Int16Array(data.length);
  for (let i = 0; i < data.length; i++) pcm[i] = Math.max(-32768, Math.min(32767, Math.round(data[i] * 32767)));
  const run = spawnSync('oggenc', ['-Q', '-r', '-B', '16', '-C', '1', '-R', String(rate), '-q', QUALITY, '-o', '-', '-'], {
    input: Buffer.from(pcm.buffer), maxBuffer: 1 << 28,
  });
  if (run.status !== 0) throw new Error(`oggenc failed: ${run.stderr}`);
  return new Uint8Array(run.stdout);
}

const bank = SoundBankLoader.fromArrayBuffer(readFileSync(input).buffer);
for (const preset of [...bank.presets]) {
  const drums = preset.isGMGSDrum || preset.bankMSB === 128;
  const keep = drums ? KITS.has(preset.program) : preset.bankMSB === 0 && preset.bankLSB === 0;
  if (!keep) bank.deletePreset(preset);
}
bank.removeUnusedElements();

// The samples some zone plays looped (sample modes 1 or 3, in the zone or
// its instrument's global zone); the others sound once from start to end.
const SAMPLE_MODES = 54;
const looping = new Set();
for (const instrument of bank.instruments) {
  const global = instrument.globalZone.getGenerator(SAMPLE_MODES, 0);
  for (const zone of instrument.zones) {
    if (zone.getGenerator(SAMPLE_MODES, global) & 1) looping.add(zone.sample);
  }
}

for (const sample of bank.samples) {
  let data = sample.getAudioData();
  const looped = looping.has(sample);
  const end = looped
    ? Math.min(data.length, sample.loopEnd + 1 + Math.round(TAIL_SECONDS * sample.sampleRate))
    : Math.min(data.length, Math.round(MAX_SECONDS * sample.sampleRate));
  if (end < data.length) {
    data = data.slice(0, end);
    if (!looped) {
      const fade = Math.round(FADE_SECONDS * sample.sampleRate);
      for (let i = 0; i < fade; i++) data[end - 1 - i] *= i / fade;
    }
  }
  const rate = Math.min(sample.sampleRate, RATE);
  const ratio = rate / sample.sampleRate;
  const lowered = resample(data, sample.sampleRate, rate);
  sample.loopStart = Math.round(sample.loopStart * ratio);
  sample.loopEnd = Math.min(lowered.length - 1, Math.round(sample.loopEnd * ratio));
  sample.sampleRate = rate;
  sample.setCompressedData(encode(lowered, rate));
}
bank.soundBankInfo.comment = `${bank.soundBankInfo.comment ?? ''}\nMade smaller for the zanto page: the GM bank and the GS drum kits, ${RATE} Hz, Vorbis quality ${QUALITY}.`;
writeFileSync(output, new Uint8Array(bank.writeSF2({ software: 'zanto scripts/soundfont.mjs' })));
