// The conversion runs here, off the page's thread, so that the page stays
// responsive while a large song converts.
//   page -> worker: { id, songs: [{ name, bytes }], choice: { timebase, rn } }
//   worker -> page: { ready: true } once, or { ready: false, error } if the
//   module cannot start; then for each song, in order,
//   { id, index, status, stdout, stderr, output, error }; { id, converted: true }
//   once every song is converted; for each converted song, in order,
//   { id, index, report: { status, text, stderr, roll } } (text: the English
//   report's bytes; roll: see report.js; null when the report failed); and
//   { id, done: true } ({ id, done: true, error } when the worker itself failed).
import createZanto from './zanto.js';
import { createConverter } from './converter.js';
import { readNotesReport, reportBuffers } from './report.js';

let converter = null;
let latest = 0; // the id of the newest conversion; reports of older ones are dropped

async function start() {
  converter = await createConverter(createZanto);
}

// One song; a fault of the module itself (not a refused song) is answered as
// `error`, and the module is started afresh for the next song.
async function convertOne(song, choice) {
  try {
    return converter.convert(song.name, song.bytes, choice);
  } catch (e) {
    await start();
    return { status: -1, stdout: new Uint8Array(), stderr: new Uint8Array(), output: null, error: String(e) };
  }
}

// The report of a converted song: the English lines and the notes of both
// songs, each a run of the module of its own. A fault of the module is
// answered as for a conversion.
async function reportOne(song, choice) {
  try {
    const text = converter.report(song.name, song.bytes, choice);
    if (text.status !== 0) return { status: text.status, text: text.stdout, stderr: text.stderr, roll: null };
    const notes = converter.report(song.name, song.bytes, choice, 'notes');
    if (notes.status !== 0) return { status: notes.status, text: text.stdout, stderr: notes.stderr, roll: null };
    const roll = readNotesReport(new TextDecoder().decode(notes.stdout));
    return { status: 0, text: text.stdout, stderr: notes.stderr, roll };
  } catch (e) {
    await start();
    return { status: -1, text: new Uint8Array(), stderr: new Uint8Array(), roll: null, error: String(e) };
  }
}

// Lets a message from the page in (a newer conversion) between two songs.
const pause = () => new Promise((resolve) => { setTimeout(resolve, 0); });

const started = start();
let queue = started.catch(() => {});

self.onmessage = (event) => {
  const { id, songs, choice } = event.data;
  latest = id;
  queue = queue.then(async () => {
    const converted = [];
    for (let index = 0; index < songs.length; index++) {
      const result = await convertOne(songs[index], choice);
      if (result.output) converted.push(index);
      const transfer = result.output ? [result.output.bytes.buffer] : [];
      self.postMessage({ id, index, ...result }, transfer);
    }
    self.postMessage({ id, converted: true });
    for (const index of converted) {
      await pause();
      if (id !== latest) break;
      const report = await reportOne(songs[index], choice);
      const transfer = report.roll ? reportBuffers(report.roll) : [];
      self.postMessage({ id, index, report }, transfer);
    }
    self.postMessage({ id, done: true });
  }).catch((e) => self.postMessage({ id, done: true, error: String(e) }));
};

started.then(
  () => self.postMessage({ ready: true }),
  (e) => self.postMessage({ ready: false, error: String(e) }),
);
