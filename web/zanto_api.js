// zanto in JavaScript: the C API of zanto.h over the WebAssembly build
// (zanto.js and zanto.wasm beside this file). A song's bytes go in, the
// converted song's bytes come out; nothing is printed and no file is touched.
// Works in a browser (page or worker) and in Node 20.
//
//   import { convert, report } from 'zanto';
//   const { status, song, message } = await convert(bytes, { timebase: 480, name: 'SONG.RCP' });
//   const timing = await report(bytes, { timebase: 480 });
import createZanto from './zanto.js';

// The timebases the conversion takes, and the one it takes by default.
export const TIMEBASES = Object.freeze([60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480]);
export const DEFAULT_TIMEBASE = 96;

// The reports a conversion can also make: the ZANTO_REPORT_* bits.
const REPORT_BITS = { text: 1, json: 2, notes: 4 };

// The byte offsets of zanto_options and zanto_result in the module's memory
// (wasm32; src/driver/web_exports.cpp checks them against the header).
const OPTIONS_SIZE = 16;
const RESULT_SIZE = 52;
const R = {
  status: 0, song: 4, songSize: 8, log: 12, logSize: 16, logUtf8: 20, message: 24, messageEn: 28,
  inputTimebase: 32, outputTimebase: 36, reportText: 40, reportJson: 44, reportNotes: 48,
};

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
    return createZanto(args);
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

// One call of zanto_convert_ex in module `m`, everything it gives read out
// of the module's memory and freed there.
function convertIn(m, bytes, { timebase = 0, keepRepeats = false, mend = false, name = null, reports = [] } = {}) {
  if (timebase == null) timebase = 0;
  const song = songBytes(bytes);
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
    const songAt = take(song.length);
    const nameAt = nameBytes ? take(nameBytes.length) : 0;
    const options = take(OPTIONS_SIZE);
    const result = take(RESULT_SIZE);
    // The views are taken after the last allocation: a growing memory replaces them.
    m.HEAPU8.set(song, songAt);
    if (nameBytes) m.HEAPU8.set(nameBytes, nameAt);
    const i32 = m.HEAP32;
    i32[options >> 2] = nameAt;
    // A value off the list goes as -1, which the library refuses with its
    // message (a large number would otherwise wrap into the list).
    i32[(options >> 2) + 1] = timebase === 0 || TIMEBASES.includes(timebase) ? timebase : -1;
    i32[(options >> 2) + 2] = keepRepeats ? 1 : 0;
    i32[(options >> 2) + 3] = bits;
    (mend ? m._zanto_web_convert_mended : m._zanto_convert_ex)(songAt, song.length, options, result);
    try {
      const word = (offset) => m.HEAP32[(result + offset) >> 2];
      const pointer = (offset) => word(offset) >>> 0;
      const bytesAt = (p, size) => (p ? m.HEAPU8.slice(p, p + size) : null);
      // A text up to its NUL, found by the typed array's own search: a notes
      // report runs to many megabytes.
      const text = (offset) => {
        const p = pointer(offset);
        return p ? utf8.decode(m.HEAPU8.subarray(p, m.HEAPU8.indexOf(0, p))) : null;
      };
      return {
        status: word(R.status),
        song: bytesAt(pointer(R.song), pointer(R.songSize)),
        log: bytesAt(pointer(R.log), pointer(R.logSize)) ?? new Uint8Array(),
        logText: text(R.logUtf8) ?? '',
        message: text(R.message),
        messageEn: text(R.messageEn),
        inputTimebase: word(R.inputTimebase),
        outputTimebase: word(R.outputTimebase),
        reportText: text(R.reportText),
        reportJson: text(R.reportJson),
        reportNotes: text(R.reportNotes),
      };
    } finally {
      m._zanto_result_free(result);
    }
  } finally {
    for (const p of taken) m._free(p);
  }
}

// One conversion and all it tells: options as for convert, and `reports`, a
// list of 'text', 'json' and 'notes', the reports made from the same
// conversion (each null unless asked for and the song converted). Resolves
// to { status, song, log, logText, message, messageEn, inputTimebase,
// outputTimebase, reportText, reportJson, reportNotes }.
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

// Converts the song. Resolves to { status, song, message }: status 0 with the
// converted song and message null; otherwise song null and the message the
// command line would print, a line break and its English meaning.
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
    this.messageEn = result.messageEn;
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

// "1.03" and what follows it in `zanto --version`.
export async function version() {
  const m = await init();
  const p = m._zanto_version();
  return utf8.decode(m.HEAPU8.subarray(p, m.HEAPU8.indexOf(0, p)));
}
