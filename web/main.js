// The page: the choice of songs and options, the worker that converts them,
// and the rows of #results with their downloads and reports.
import { createRow, fillReport, fillRow } from './rows.js';
import { zipStored } from './zip.js';

const filesInput = document.getElementById('files');
const timebase = document.getElementById('timebase');
const rn = document.getElementById('rn');
const convertButton = document.getElementById('convert');
const results = document.getElementById('results');
const all = document.getElementById('all');
const status = document.getElementById('status');
const dropZone = document.getElementById('drop');

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });

let run = 0; // the current conversion; answers to an earlier one are dropped
let choice = null; // its options
let rows = []; // its songs: { element, output }
let urls = [];

function forgetDownloads() {
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  all.replaceChildren();
}

function songUrl(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  urls.push(url);
  return url;
}

function offerZip() {
  const converted = rows.filter((r) => r.output).map((r) => r.output);
  if (rows.length < 2 || converted.length === 0) return;
  const link = document.createElement('a');
  link.href = songUrl(zipStored(converted));
  link.download = `songs-t${choice.timebase}${choice.rn ? '-rn' : ''}.zip`;
  const count = `${converted.length} song${converted.length > 1 ? 's' : ''}`;
  link.textContent = `Download every converted song in one file: ${link.download} (${count})`;
  all.append(link);
}

const finished = () => `Converted ${rows.filter((r) => r.element.dataset.status).length} of ${rows.length}.`;

worker.onmessage = ({ data }) => {
  if ('ready' in data) {
    if (data.ready) {
      convertButton.disabled = false;
      status.textContent = 'Ready: choose songs and press Convert.';
    } else {
      status.textContent = `The converter could not start: ${data.error}`;
    }
    return;
  }
  if (data.id !== run) return;
  if (data.converted) {
    offerZip();
    return;
  }
  if (data.done) {
    status.textContent = data.error ? `The converter stopped: ${data.error}` : finished();
    return;
  }
  if (data.report) {
    fillReport(rows[data.index].element, data.report);
    return;
  }
  const row = rows[data.index];
  row.output = data.output;
  fillRow(row.element, data, data.output ? songUrl(data.output.bytes) : null);
  const done = finished();
  status.textContent = rows.every((r) => r.element.dataset.status) && rows.some((r) => r.output)
    ? `${done} Measuring what the conversion does to the timing…` : done;
};

async function convert() {
  const files = [...filesInput.files];
  choice = { timebase: Number(timebase.value), rn: rn.checked };
  run += 1;
  const id = run;
  forgetDownloads();
  // The rows are in place before anything is read, so that no row of the
  // previous conversion stays behind.
  rows = files.map((file) => ({ element: createRow(file.name), output: null }));
  results.replaceChildren(...rows.map((r) => r.element));
  if (files.length === 0) {
    status.textContent = 'Choose one or more songs first.';
    return;
  }
  status.textContent = `Converting ${files.length} song${files.length > 1 ? 's' : ''}…`;
  const songs = await Promise.all(
    files.map(async (file) => ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })),
  );
  if (id !== run) return;
  worker.postMessage({ id, songs, choice }, songs.map((s) => s.bytes.buffer));
}

convertButton.addEventListener('click', convert);

function showSelection() {
  const n = filesInput.files.length;
  dropZone.querySelector('.chosen').textContent =
    n === 0 ? 'No song chosen.' : `${n} chosen: ${[...filesInput.files].map((f) => f.name).join(', ')}`;
}

filesInput.addEventListener('change', showSelection);
dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('over');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('over'));
dropZone.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('over');
  if (event.dataTransfer.files.length === 0) return;
  // Dropped songs become the selection, as if they had been picked.
  filesInput.files = event.dataTransfer.files;
  showSelection();
});
