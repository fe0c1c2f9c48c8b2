// The workers that convert: one per core the browser reports
// (navigator.hardwareConcurrency), each with its own module. A batch of songs
// is dealt out in small chunks, the next one to whichever worker is free, so
// that a large song holds up only its own worker; each answer carries the
// song's index, so that it lands in its own row whatever the order the
// workers finish in. A chunk's files are read when it goes to its worker,
// so that only the songs being converted are held, and reading a thousand
// files never stalls the page at once.
//   createPool(count, { onReady, onMessage }): onReady(ok, error) once the
//   first worker is ready (or every one has failed); onMessage(data) for each
//   answer or report of a song ({ id, index, ... }, see worker.js).
//   pool.run(id, songs, choice): songs [{ index, name, file }] (a File or
//   Blob); a newer run drops the chunks an older one has not yet started.
//   pool.size: the number of workers.

// Chunks of about this many per worker and batch: enough to keep every
// worker busy to the end, few enough that the messages stay cheap.
const CHUNKS_PER_WORKER = 4;
const LARGEST_CHUNK = 32;

export function createPool(count, { onReady, onMessage }) {
  const workers = [];
  let failed = 0;
  let said = false;
  let queue = []; // the chunks of the current run not yet sent: [{ id, songs, choice }]
  let current = 0; // the id of the current run

  const say = (ok, error) => {
    if (said) return;
    said = true;
    onReady(ok, error);
  };

  // Gives the worker its next chunk, read, when it is ready and free.
  async function feed(w) {
    if (!w.ready || w.busy || queue.length === 0) return;
    const { id, songs, choice } = queue.shift();
    w.busy = true;
    w.run = id;
    let read;
    try {
      read = await Promise.all(songs.map(async ({ index, name, file }) => ({ index, name, bytes: new Uint8Array(await file.arrayBuffer()) })));
    } catch (e) {
      // A file that cannot be read any more (removed since it was picked).
      read = null;
      if (id === current) onMessage({ id, done: true, error: String(e) });
    }
    if (read === null || id !== current) {
      w.busy = false;
      feed(w);
      return;
    }
    w.worker.postMessage({ id, songs: read, choice }, read.map((s) => s.bytes.buffer));
  }

  // The first worker starts alone, so that the page is ready as soon as one
  // module is; the others start once it has (or has failed), with the code
  // it compiled.
  let rest = false;
  function startRest(module) {
    if (rest) return;
    rest = true;
    for (let i = 1; i < count; i++) start(module);
  }

  function start(module) {
    const w = { worker: new Worker(new URL('./worker.js', import.meta.url), { type: 'module' }), ready: false, busy: false, run: 0 };
    w.worker.onmessage = ({ data }) => {
      if ('ready' in data) {
        if (data.ready) {
          w.ready = true;
          say(true);
          feed(w);
        } else if (++failed === count) {
          say(false, data.error);
        }
        startRest(data.module ?? null);
        return;
      }
      if (data.done) {
        w.busy = false;
        feed(w);
      }
      onMessage(data);
    };
    // A worker that cannot start or that dies: it takes no more chunks, and
    // the batch it was on is told.
    w.worker.onerror = (event) => {
      event.preventDefault();
      const error = event.message || 'the worker stopped';
      const wasReady = w.ready;
      w.ready = false;
      if (!wasReady) {
        if (++failed === count) say(false, error);
        startRest(null);
      } else if (w.busy) {
        w.busy = false;
        onMessage({ id: w.run, done: true, error });
      }
    };
    w.worker.postMessage({ start: module });
    workers.push(w);
  }
  start(null);

  function run(id, songs, choice) {
    // A newer run tells every worker, so that the one busy with an older
    // chunk stops at its next song.
    for (const w of workers) if (w.busy) w.worker.postMessage({ latest: id });
    const size = Math.min(LARGEST_CHUNK, Math.max(1, Math.ceil(songs.length / (count * CHUNKS_PER_WORKER))));
    current = id;
    queue = [];
    for (let at = 0; at < songs.length; at += size) queue.push({ id, songs: songs.slice(at, at + size), choice });
    for (const w of workers) feed(w);
  }

  return { run, size: count };
}

// The number of workers for this browser: a worker per core it reports.
export function coreCount() {
  const n = typeof navigator === 'undefined' ? 1 : Number(navigator.hardwareConcurrency);
  return Number.isInteger(n) && n > 0 ? n : 1;
}
