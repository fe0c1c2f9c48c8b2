// One of the page's workers (pool.js): converts the songs it is given off the
// page's thread, so that the page stays responsive while they convert.
//   page -> worker: { id, songs: [{ index, name, bytes }], choice: { timebase, rn } },
//   a chunk of the batch `id`; { latest: id } when a newer batch has begun.
//   Its first message is { start: module }, the compiled WebAssembly.Module
//   another worker made, or { start: null } to compile its own.
//   worker -> page: { ready: true, module } once (the compiled module), or
//   { ready: false, error } if the module cannot start; then, per chunk, { id, answers: [...] } as songs
//   are converted, each answer { index, status, log, output, error,
//   message, messageEn, inputTimebase, outputTimebase, logText };
//   { id, reports: [{ index, report: { status, text, roll, error } }] }
//   for the converted songs (text: the English report; roll: see report.js,
//   null, with the error, when the report failed); and { id, done: true }
//   ({ id, done: true, error } when the worker itself failed).
// log holds the console bytes (Shift-JIS) of both streams in the order a
// pipe gets them; logText is the same text as a UTF-8 terminal shows it.
// message (the Japanese message, a line break, its
// English meaning) and messageEn (the meaning with the fix) are null for a
// converted song. Each song is converted once: its reports come from the
// same conversion and wait until every song of the chunk is converted, so
// that the rows come first.
import { createConverter } from './converter.js';
import { readNotesReport, reportBuffers } from './report.js';

let converter = null;
let latest = 0; // the id of the newest batch; the rest of older ones is dropped

// The report of a converted song as the page takes it.
function reportOf(result) {
  try {
    const roll = readNotesReport(result.reportNotes);
    return { status: 0, text: result.reportText, roll };
  } catch (e) {
    return { status: -1, text: '', roll: null, error: String(e) };
  }
}

// One song: its answer, and its reports as the library gave them (read
// once the answer is out, so that the row comes first). A fault of the
// module itself (not a refused song) is answered as `error`.
async function convertOne(song, choice) {
  try {
    const { reportText, reportNotes, ...answer } = await converter.convert(song.name, song.bytes, choice);
    return { answer, report: answer.output ? { reportText, reportNotes } : null };
  } catch (e) {
    const error = String(e);
    const answer = {
      status: -1, log: new Uint8Array(), output: null, error,
      message: null, messageEn: null, inputTimebase: 0, outputTimebase: 0, logText: '',
    };
    return { answer, report: null };
  }
}

// Lets a message from the page in (a newer batch) now and then: a message
// through a channel of its own, which no timer clamp delays.
const channel = new MessageChannel();
let resume = null;
channel.port1.onmessage = () => resume();
let lastPause = 0;
function pause() {
  return new Promise((resolve) => {
    resume = resolve;
    channel.port2.postMessage(0);
  });
}

// Answers go out together, a few times a frame at most: one message per
// song would cost the page more than the songs.
const FLUSH_MS = 12;

// Sends what `list` holds under `key` and empties it.
function flush(id, key, list, transfer) {
  if (list.length === 0) return;
  self.postMessage({ id, [key]: list.splice(0) }, transfer.splice(0));
}

async function convertChunk({ id, songs, choice }) {
  const reports = [];
  const answers = [];
  const transfer = [];
  let sent = performance.now();
  const due = async (key, list) => {
    const now = performance.now();
    if (now - sent >= FLUSH_MS) {
      flush(id, key, list, transfer);
      sent = now;
    }
    if (now - lastPause >= FLUSH_MS) {
      await pause();
      lastPause = performance.now();
    }
  };
  for (const song of songs) {
    if (id !== latest) break;
    const { answer, report } = await convertOne(song, choice);
    if (report) reports.push([song.index, report]);
    answers.push({ index: song.index, ...answer });
    if (answer.output) transfer.push(answer.output.bytes.buffer);
    await due('answers', answers);
  }
  flush(id, 'answers', answers, transfer);
  const made = [];
  for (const [index, result] of reports) {
    if (id !== latest) break;
    const report = reportOf(result);
    made.push({ index, report });
    if (report.roll) transfer.push(...reportBuffers(report.roll));
    await due('reports', made);
  }
  flush(id, 'reports', made, transfer);
}

// The module's code is compiled once, by the first worker, and handed to
// the others (its first message, { start: module or null }): one copy of
// the code to compile and optimise rather than one per core.
let compiled = null;
let begin;
let fail;
const begun = new Promise((resolve) => { begin = resolve; });
const failed = new Promise((resolve, reject) => { fail = reject; });
const wasmUrl = new URL('./zanto.wasm', import.meta.url);
const started = begun.then((shared) => Promise.race([failed, createConverter({
  instantiateWasm(imports, receive) {
    (async () => {
      compiled = shared ?? await WebAssembly.compile(await (await fetch(wasmUrl)).arrayBuffer());
      receive(await WebAssembly.instantiate(compiled, imports), compiled);
    })().catch(fail);
    return {};
  },
})])).then((c) => { converter = c; });
let queue = started.catch(() => {});

self.onmessage = ({ data }) => {
  if ('start' in data) {
    begin(data.start);
    return;
  }
  if ('latest' in data) {
    latest = Math.max(latest, data.latest);
    return;
  }
  latest = Math.max(latest, data.id);
  queue = queue.then(() => convertChunk(data))
    .then(() => self.postMessage({ id: data.id, done: true }))
    .catch((e) => self.postMessage({ id: data.id, done: true, error: String(e) }));
};

started.then(
  () => self.postMessage({ ready: true, module: compiled }),
  (e) => self.postMessage({ ready: false, error: String(e) }),
);
