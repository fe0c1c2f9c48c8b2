// A song as the Standard MIDI File that `zanto --midi` writes, made by the
// library on a worker of its own, started when a file is first asked for.
let worker = null;
let next = 0;
const waiting = new Map();

function midiWorker() {
  if (worker) return worker;
  worker = new Worker(new URL('./midi_worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }) => {
    const { resolve, reject } = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.midi) resolve(data.midi);
    else reject(new Error(data.message ?? `status ${data.status}`));
  };
  worker.onerror = (event) => {
    for (const { reject } of waiting.values()) reject(new Error(event.message || 'the MIDI worker failed'));
    waiting.clear();
    worker = null; // the next file starts a new one
  };
  return worker;
}

// The MIDI file of the song `bytes` (a copy goes to the worker; `name`, its
// file name, is for the messages only). Rejects with the program's message
// when the song cannot be read.
export function midiOf(bytes, name) {
  const id = ++next;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    midiWorker().postMessage({ id, bytes, name });
  });
}

// The name of a song's MIDI file: its extension becomes .mid.
export function midiName(songName) {
  const slash = songName.lastIndexOf('/');
  const dot = songName.lastIndexOf('.');
  return `${dot > slash ? songName.slice(0, dot) : songName}.mid`;
}
