// The conversion runs here, off the page's thread, so that the page stays
// responsive while a large song converts.
//   page -> worker: { id, songs: [{ name, bytes }], choice: { timebase, rn } }
//   worker -> page: { ready: true } once, or { ready: false, error } if the
//   module cannot start; then for each song, in order,
//   { id, index, status, log, output, error, message, messageEn,
//   inputTimebase, outputTimebase, logText }; { id, converted: true }
//   once every song is converted; for each converted song, in order,
//   { id, index, report: { status, text, roll, error } } (text: the English
//   report; roll: see report.js; null, with the error, when the report
//   failed); and { id, done: true } ({ id, done: true, error } when the
//   worker itself failed).
// log holds the console bytes (Shift-JIS) of both streams in the order a
// pipe gets them; logText is the same text as a UTF-8 terminal shows it.
// message (the Japanese message, a line break, its
// English meaning) and messageEn (the meaning with the fix) are null for a
// converted song. Each song is converted once: its reports come from the
// same conversion and wait until every song of the batch is converted.
import { createConverter } from './converter.js';
import { readNotesReport, reportBuffers } from './report.js';

let converter = null;
let latest = 0; // the id of the newest conversion; reports of older ones are dropped

async function start() {
  converter = await createConverter();
}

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

// Lets a message from the page in (a newer conversion) between two songs.
const pause = () => new Promise((resolve) => { setTimeout(resolve, 0); });

const started = start();
let queue = started.catch(() => {});

self.onmessage = (event) => {
  const { id, songs, choice } = event.data;
  latest = id;
  queue = queue.then(async () => {
    const reports = [];
    for (let index = 0; index < songs.length; index++) {
      const { answer, report } = await convertOne(songs[index], choice);
      if (report) reports.push([index, report]);
      const transfer = answer.output ? [answer.output.bytes.buffer] : [];
      self.postMessage({ id, index, ...answer }, transfer);
    }
    self.postMessage({ id, converted: true });
    for (const [index, made] of reports) {
      await pause();
      if (id !== latest) break;
      const report = reportOf(made);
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
