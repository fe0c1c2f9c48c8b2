// The MIDI files of the page, off its thread: the library's toMidi on one
// song at a time.
//   page -> worker: { id, bytes, name }
//   worker -> page: { id, status, midi, message } (midi null when the song
//   cannot be read; message then the program's, its English after a line break)
import { toMidi } from './zanto_api.js';

self.onmessage = async ({ data: { id, bytes, name } }) => {
  try {
    const { status, midi, message } = await toMidi(bytes, { name });
    self.postMessage({ id, status, midi, message }, midi ? [midi.buffer] : []);
  } catch (e) {
    self.postMessage({ id, status: -1, midi: null, message: String(e) });
  }
};
