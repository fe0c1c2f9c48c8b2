// The page: the choice of songs (files or folders) and options, the worker
// that converts them, the progress, the rows of #results and the zip of
// every converted song.
import { applyWords, currentLanguage, onLanguage, setLanguage, t } from './i18n.js';
import { folderCount, fromDrop, fromInput, hasSignature, songKind } from './intake.js';
import { forgetMusic, zipWithMidi } from './music.js';
import { createRow, fillReport, fillRow, label, refuseRow } from './rows.js';
import { zipStored } from './zip.js';

const filesInput = document.getElementById('files');
const folderInput = document.getElementById('folder');
const timebase = document.getElementById('timebase');
const rn = document.getElementById('rn');
const convertButton = document.getElementById('convert');
const results = document.getElementById('results');
const all = document.getElementById('all');
const status = document.getElementById('status');
const progress = document.getElementById('progress');
const dropZone = document.getElementById('drop');
const chosen = dropZone.querySelector('.chosen');
const languageChoice = document.getElementById('lang');

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });

let picked = []; // the selection: [{ file, path }]
let run = 0; // the current conversion; answers to an earlier one are dropped
let choice = null; // its options
let rows = []; // its rows (rows.js)
let sent = []; // the rows whose songs went to the worker, by the worker's index
let steps = 0; // progress: two steps per song, the conversion and the timing check
let answered = 0; // songs the converter or the page has answered
let checked = 0; // songs whose timing is checked, or that were refused
let converted = 0;
let urls = [];
let statusWords = ['loading'];

function say(...words) {
  statusWords = words;
  status.textContent = t(...words);
}

function forgetDownloads() {
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  forgetMusic();
  all.replaceChildren();
}

function songUrl(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  urls.push(url);
  return url;
}

// The folder and zip of a conversion: t480, or t480-rn.
const folderName = (c) => `t${c.timebase}${c.rn ? '-rn' : ''}`;

// The zip of every converted song, each under the folder of the timebase
// and the folders it came from, by the name the converter gave it.
function offerZip() {
  const converted = rows.filter((r) => r.output);
  if (rows.length < 2 || converted.length === 0) return;
  const folder = folderName(choice);
  const files = converted.map((r) => {
    const slash = r.path.lastIndexOf('/');
    return { name: `${folder}/${r.path.slice(0, slash + 1)}${r.output.name}`, bytes: r.output.bytes };
  });
  const link = document.createElement('a');
  link.href = songUrl(zipStored(files));
  link.download = `${folder}.zip`;
  link.dataset.count = String(converted.length);
  link.textContent = t('zip', link.download, converted.length);
  zipWithMidi(link, converted, files, zipStored);
  all.append(link);
}

// Counts what a song has come to: `answer` when it is converted or refused,
// `check` when its timing is checked (a refused song needs no check).
function step({ answer = 0, check = 0, ok = 0 }) {
  answered += answer;
  checked += check;
  converted += ok;
  steps += answer + check;
  progress.value = steps;
  if (answered < rows.length) say('converting', answered, rows.length);
  else if (steps < progress.max) say('checking', checked, rows.length);
  else say('finished', converted, rows.length);
}

worker.onmessage = ({ data }) => {
  if ('ready' in data) {
    if (data.ready) {
      convertButton.disabled = false;
      say('ready');
    } else {
      say('noStart', data.error);
    }
    return;
  }
  if (data.id !== run) return;
  if (data.converted) {
    offerZip();
    return;
  }
  if (data.done) {
    if (data.error) say('stopped', data.error);
    return;
  }
  const row = sent[data.index];
  if ('status' in data) {
    fillRow(row, data, () => songUrl(data.output.bytes));
    step(data.output ? { answer: 1, ok: 1 } : { answer: 1, check: 1 });
  }
  if (data.report) {
    fillReport(row, data.report);
    step({ check: 1 });
  }
};

async function convert() {
  choice = { timebase: Number(timebase.value), rn: rn.checked };
  run += 1;
  const id = run;
  forgetDownloads();
  // The rows are in place before anything is read, so that no row of the
  // previous conversion stays behind.
  rows = picked.map((p) => Object.assign(createRow(p.path, choice.timebase), { file: p.file }));
  results.replaceChildren(...rows.map((r) => r.element));
  sent = [];
  steps = 0;
  answered = 0;
  checked = 0;
  converted = 0;
  if (picked.length === 0) {
    progress.hidden = true;
    say('chooseFirst');
    return;
  }
  progress.max = 2 * picked.length;
  progress.value = 0;
  progress.hidden = false;
  say('converting', 0, picked.length);
  const selection = picked;
  const read = await Promise.all(selection.map(async (p) => new Uint8Array(await p.file.arrayBuffer())));
  if (id !== run) return;
  const songs = [];
  let refused = 0;
  read.forEach((bytes, i) => {
    const row = rows[i];
    if (songKind(selection[i].path)) {
      sent.push(row);
      songs.push({ name: selection[i].file.name, bytes });
    } else {
      refuseRow(row, [hasSignature(bytes) ? 'looksLikeSong' : 'notSong', selection[i].file.name]);
      refused += 1;
    }
  });
  step({ answer: refused, check: refused });
  if (songs.length === 0) return;
  worker.postMessage({ id, songs, choice }, songs.map((s) => s.bytes.buffer));
}

convertButton.addEventListener('click', convert);

function choose(list, folders) {
  picked = list;
  const n = list.length;
  chosen.dataset.count = String(n);
  chosen.dataset.folders = String(folders);
  chosen.textContent = n === 0 ? t('noneChosen') : t('chosen', n, folders);
}

filesInput.addEventListener('change', () => choose(fromInput(filesInput), 0));
folderInput.addEventListener('change', () => {
  const list = fromInput(folderInput);
  choose(list, folderCount(list));
});
dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('over');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('over'));
dropZone.addEventListener('drop', async (event) => {
  event.preventDefault();
  dropZone.classList.remove('over');
  if (event.dataTransfer.files.length === 0) return;
  const dropped = fromDrop(event.dataTransfer);
  // Dropped files without folders become the selection of the file input too.
  if (dropped.folders === 0) filesInput.files = event.dataTransfer.files;
  const list = await dropped.files;
  choose(list, folderCount(list));
});

// The language: the page's words, the rows and the status follow a switch.
function showLanguage() {
  languageChoice.value = currentLanguage();
  applyWords();
  status.textContent = t(...statusWords);
  const n = picked.length;
  chosen.textContent = n === 0 ? t('noneChosen') : t('chosen', n, Number(chosen.dataset.folders ?? 0));
  for (const row of rows) label(row);
  const zip = all.querySelector('a');
  if (zip) zip.textContent = t('zip', zip.download, Number(zip.dataset.count));
}
languageChoice.addEventListener('change', () => setLanguage(languageChoice.value));
onLanguage(showLanguage);
showLanguage();
