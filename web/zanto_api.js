// zanto in JavaScript: the C API of zanto.h over the WebAssembly build
// (zanto.js and zanto.wasm beside this file). A song's bytes go in, the
// converted song's bytes come out; nothing is printed and no file is touched.
// Works in a browser (page or worker) and in Node 20.
//
//   import { convert, report } from 'zanto';
//   const { status, song, message } = await convert(bytes, { timebase: 480, name: 'SONG.RCP' });
//   const timing = await report(bytes, { timebase: 480 });
import createZanto from './zanto.js';

// The timebases the conversion takes, from the library: filled once the
// module has started (after init() or any call; timebases() waits for it),
// and the one a conversion takes by default.
export let TIMEBASES = Object.freeze([]);
export const DEFAULT_TIMEBASE = 96;

// The reports a conversion can also make: the ZANTO_REPORT_* bits.
const REPORT_BITS = { text: 1, json: 2, notes: 4 };

// zanto_settings in the module's memory (wasm32; src/api/zanto_web.cpp
// checks the offsets against the header), and the accessors' selectors.
const SETTINGS_SIZE = 36;
const S = { size: 0, timebase: 4, keepRepeats: 8, mend: 12, kind: 16, name: 20, reports: 24, wantLog: 28, output: 32 };
const TEXT = { message: 0, english: 1, fix: 2, log: 3, logUtf8: 4, report: 5, reportJson: 6, reportNotes: 7 };
const NUMBER = { inputTimebase: 0, outputTimebase: 1, track: 2, largestFitting: 3, tracks: 4 };

// The largest song the library takes (MAX_SONG_BYTES of src/engine/engine.h).
// A larger one is refused by the library from its size alone, before it reads
// a byte: it is not copied into the module's memory, which would keep that
// much for as long as the module lives.
const MAX_SONG_BYTES = 16 * 1024 * 1024;

const utf8 = new TextDecoder();
const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';
let started = null;

// Starts the module, once; later calls answer the same module. `moduleArgs`
// go to the module's factory (wasmBinary, locateFile) and count only on the
// first call; without them the module finds zanto.wasm beside this file (in
// Node it reads it from there). Every other call starts it when it must.
export function init(moduleArgs = {}) {
  started ??= (async () => {
    const args = { ...moduleArgs };
    if (isNode && !args.wasmBinary && !args.locateFile) {
      const { readFile } = await import('node:fs/promises');
      args.wasmBinary = await readFile(new URL('./zanto.wasm', import.meta.url));
    }
    const m = await createZanto(args);
    TIMEBASES = Object.freeze(readTimebases(m));
    return m;
  })().catch((e) => {
    started = null; // a later call may try again
    throw e;
  });
  return started;
}

function songBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('zanto: the song must be a Uint8Array, an ArrayBuffer or a view of one');
}

// The list of zanto_timebases() in module `m`.
function readTimebases(m) {
  const count = m._zanto_timebases(0, 0);
  const at = m._malloc(4 * count);
  if (!at) throw new RangeError('zanto: out of memory in the module');
  try {
    m._zanto_timebases(at, count);
    return Array.from(m.HEAP32.subarray(at >> 2, (at >> 2) + count));
  } finally {
    m._free(at);
  }
}

// A timebase as the library takes it: a number, or a string that holds one
// (a <select>'s value); 0 or none is the default. A number the library's int
// cannot hold goes as -1, which it refuses (it would otherwise wrap into the
// list).
function timebaseOf(value) {
  if (value == null) return 0;
  const number = typeof value === 'string' && /^\s*[-+]?\d+\s*$/.test(value) ? Number(value) : value;
  if (typeof number !== 'number' || Number.isNaN(number)) {
    throw new TypeError(`zanto: the timebase must be a number or a string of digits, not ${typeof value === 'string' ? JSON.stringify(value) : typeof value}`);
  }
  return Number.isInteger(number) && number >= -(2 ** 31) && number < 2 ** 31 ? number : -1;
}

// A NUL-terminated text of the module's memory, found by the typed array's
// own search (a notes report runs to many megabytes); null for NULL.
function textAt(m, p) {
  return p ? utf8.decode(m.HEAPU8.subarray(p, m.HEAPU8.indexOf(0, p))) : null;
}

// One call of zanto_run in module `m`, everything it gives read out of the
// module's memory and freed there.
function convertIn(m, bytes, { timebase = 0, keepRepeats = false, mend = false, kind = 0, name = null, reports = [], midi = false } = {}) {
  const song = songBytes(bytes);
  const ticks = timebaseOf(timebase);
  let bits = 0;
  for (const r of reports) {
    if (!Object.hasOwn(REPORT_BITS, r)) throw new TypeError(`zanto: no report "${r}" (text, json or notes)`);
    bits |= REPORT_BITS[r];
  }
  const nameBytes = name == null ? null : new TextEncoder().encode(`${name}\0`);
  const taken = [];
  const take = (size) => {
    const p = m._malloc(Math.max(size, 1));
    if (!p) throw new RangeError('zanto: out of memory in the module');
    taken.push(p);
    return p;
  };
  try {
    const tooLarge = song.length > MAX_SONG_BYTES;
    const songAt = take(tooLarge ? 1 : song.length);
    const nameAt = nameBytes ? take(nameBytes.length) : 0;
    const settings = take(SETTINGS_SIZE);
    // The views are taken after the last allocation: a growing memory replaces them.
    if (!tooLarge) m.HEAPU8.set(song, songAt);
    if (nameBytes) m.HEAPU8.set(nameBytes, nameAt);
    m.HEAPU8.fill(0, settings, settings + SETTINGS_SIZE);
    const i32 = m.HEAP32;
    const set = (offset, value) => { i32[(settings + offset) >> 2] = value; };
    set(S.size, SETTINGS_SIZE);
    set(S.timebase, ticks);
    set(S.keepRepeats, keepRepeats ? 1 : 0);
    set(S.mend, mend ? 1 : 0);
    set(S.kind, Number(kind) || 0);
    set(S.name, nameAt);
    set(S.reports, bits);
    set(S.wantLog, 1);
    set(S.output, midi ? 1 : 0);
    // (size_t is 32 bits here: a size past it goes as the largest it holds.)
    const outcome = m._zanto_run(songAt, Math.min(song.length, 0xffffffff), settings);
    if (!outcome) throw new RangeError('zanto: out of memory in the module');
    try {
      const code = m._zanto_outcome_code(outcome);
      const text = (which) => textAt(m, m._zanto_outcome_text(outcome, which) >>> 0);
      const number = (which) => m._zanto_outcome_number(outcome, which);
      const sizeAt = take(4);
      const dataAt = m._zanto_outcome_data(outcome, sizeAt) >>> 0;
      const songOut = dataAt ? m.HEAPU8.slice(dataAt, dataAt + (m.HEAP32[sizeAt >> 2] >>> 0)) : null;
      const logAt = m._zanto_outcome_text(outcome, TEXT.log) >>> 0;
      const japanese = text(TEXT.message);
      const english = text(TEXT.english);
      return {
        status: code === 0 ? 0 : 1,
        code,
        codeName: textAt(m, m._zanto_error_name(code) >>> 0),
        song: songOut,
        log: logAt ? m.HEAPU8.slice(logAt, m.HEAPU8.indexOf(0, logAt)) : new Uint8Array(),
        logText: text(TEXT.logUtf8) ?? '',
        message: japanese == null ? null : `${japanese}\n${english}`,
        messageEn: english,
        fix: text(TEXT.fix),
        inputTimebase: number(NUMBER.inputTimebase),
        outputTimebase: number(NUMBER.outputTimebase),
        track: number(NUMBER.track),
        largestFitting: number(NUMBER.largestFitting),
        tracks: number(NUMBER.tracks),
        reportText: text(TEXT.report),
        reportJson: text(TEXT.reportJson),
        reportNotes: text(TEXT.reportNotes),
      };
    } finally {
      m._zanto_outcome_free(outcome);
    }
  } finally {
    for (const p of taken) m._free(p);
  }
}

// One conversion and all it tells: options as for convert, and `reports`, a
// list of 'text', 'json' and 'notes', the reports made from the same
// conversion (each null unless asked for and the song converted). Resolves
// to { status, code, codeName, song, log, logText, message, messageEn, fix,
// inputTimebase, outputTimebase, track, largestFitting, tracks, reportText,
// reportJson, reportNotes }.
export async function convertEx(bytes, options = {}) {
  const m = await init();
  try {
    return convertIn(m, bytes, options);
  } catch (e) {
    // A trap leaves the module unusable: the next call starts a new one.
    if (e instanceof WebAssembly.RuntimeError) started = null;
    throw e;
  }
}

// Converts the song. Options: { timebase (a number or a string of digits;
// 0: 96), keepRepeats, mend, kind (18 or 36; 0: by the name), name }.
// Resolves to { status, song, message }: status 0 with the converted song
// and message null; otherwise song null and the message (Japanese, as the
// command line gives it where it has one), a line break and its English
// meaning. A timebase neither a number nor digits rejects with a TypeError.
export async function convert(bytes, options = {}) {
  const { status, song, message } = await convertEx(bytes, { ...options, reports: [] });
  return { status, song, message };
}

// The error of a report of a song that was not converted.
export class ZantoError extends Error {
  constructor(result) {
    super(result.message ?? `zanto: status ${result.status}`);
    this.name = 'ZantoError';
    this.status = result.status;
    this.code = result.code;
    this.codeName = result.codeName;
    this.messageEn = result.messageEn;
    this.fix = result.fix;
  }
}

// What the conversion does to the song's timing: resolves to the JSON report
// of `zanto --report=json` as an object; rejects with a ZantoError (its
// message the command line's) when the song is refused.
export async function report(bytes, options = {}) {
  const result = await convertEx(bytes, { ...options, reports: ['json'] });
  if (result.status !== 0) throw new ZantoError(result);
  return JSON.parse(result.reportJson);
}

// The timebases a conversion goes to, from the library.
export async function timebases() {
  await init();
  return TIMEBASES;
}

// "1.03" and what follows it in `zanto --version`.
export async function version() {
  const m = await init();
  const p = m._zanto_version();
  return utf8.decode(m.HEAPU8.subarray(p, m.HEAPU8.indexOf(0, p)));
}

// The song as a Standard MIDI File (format 1, as `zanto --midi` writes it;
// the control files its header names are named in it as missing): options
// { timebase, keepRepeats, name }; timebase 0 or none exports the song as it
// is, another one the song converted to it. Resolves to { status, code,
// codeName, midi, message, messageEn, fix }: status 0 with the file's bytes,
// otherwise midi null and the message as for convert.
export async function toMidi(bytes, { timebase = 0, keepRepeats = false, name = null } = {}) {
  const { status, code, codeName, song, message, messageEn, fix } = await convertEx(bytes, { timebase, keepRepeats, name, midi: true });
  return { status, code, codeName, midi: song, message, messageEn, fix };
}
