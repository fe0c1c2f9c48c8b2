// The conversion runs here, off the page's thread, so that the page stays
// responsive while a large song converts.
//   page -> worker: { id, songs: [{ name, bytes }], choice: { timebase, rn } }
//   worker -> page: { ready: true } once, or { ready: false, error } if the
//   module cannot start; then for each song, in order,
//   { id, index, status, stdout, stderr, output, error }, and { id, done: true }
//   ({ id, done: true, error } when the worker itself failed).
import createZanto from './zanto.js';
import { createConverter } from './converter.js';

let converter = null;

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

const started = start();
let queue = started.catch(() => {});

self.onmessage = (event) => {
  const { id, songs, choice } = event.data;
  queue = queue.then(async () => {
    for (let index = 0; index < songs.length; index++) {
      const result = await convertOne(songs[index], choice);
      const transfer = result.output ? [result.output.bytes.buffer] : [];
      self.postMessage({ id, index, ...result }, transfer);
    }
    self.postMessage({ id, done: true });
  }).catch((e) => self.postMessage({ id, done: true, error: String(e) }));
};

started.then(
  () => self.postMessage({ ready: true }),
  (e) => self.postMessage({ ready: false, error: String(e) }),
);
