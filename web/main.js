// The page: the choice of songs (files or folders) and options, the workers
// that convert them, the progress, the rows of #results, the files that are
// not songs, and the zip of every converted song.
import { applyWords, currentLanguage, onLanguage, setLanguage, t } from './i18n.js';
import { folderCount, fromDrop, fromInput, hasSignature, SIGNATURE_SIZE, songKind } from './intake.js';
import { forgetMusic, zipWithMidi } from './music.js';
import { coreCount, createPool } from './pool.js';
import { createRow, fillReport, fillRow, label } from './rows.js';
import { comparePaths, createView } from './view.js';
import { zipStored } from './zip.js';

const filesInput = document.getElementById('files');
const folderInput = document.getElementById('folder');
const timebase = document.getElementById('timebase');
const rn = document.getElementById('rn');
const mend = document.getElementById('mend');
const convertButton = document.getElementById('convert');
const results = document.getElementById('results');
const all = document.getElementById('all');
const status = document.getElementById('status');
const progress = document.getElementById('progress');
const dropZone = document.getElementById('drop');
const chosen = dropZone.querySelector('.chosen');
const languageChoice = document.getElementById('lang');
const convertedSection = document.getElementById('converted');
const notSongs = document.getElementById('notsongs');
const view = createView(document.getElementById('view'), results);

let picked = []; // the selection: [{ file, path }]
let run = 0; // the current conversion; answers to an earlier one are dropped
let choice = null; // its options
let rows = []; // its rows (rows.js), in the order of their paths
let others = []; // the files of the selection that are not songs: [{ path, words }]
let steps = 0; // progress: two steps per song, the conversion and the timing check
let answered = 0; // songs the converter has answered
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

// The folder and zip of a conversion: t480, t480-rn, t480-rn-mend.
const folderName = (c) => `t${c.timebase}${c.rn ? '-rn' : ''}${c.mend ? '-mend' : ''}`;

// The zip of every converted song, in the order of their paths, each under
// the folder of the timebase and the folders it came from, by the name the
// converter gave it.
function offerZip() {
  const done = rows.filter((r) => r.output);
  if (rows.length < 2 || done.length === 0) return;
  const folder = folderName(choice);
  const files = done.map((r) => {
    const slash = r.path.lastIndexOf('/');
    return { name: `${folder}/${r.path.slice(0, slash + 1)}${r.output.name}`, bytes: r.output.bytes };
  });
  const link = document.createElement('a');
  link.href = songUrl(zipStored(files));
  link.download = `${folder}.zip`;
  link.dataset.count = String(done.length);
  link.textContent = t('zip', link.download, done.length);
  zipWithMidi(link, done, files, zipStored);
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
  if (answer && answered === rows.length) offerZip();
}

const pool = createPool(coreCount(), {
  onReady(ok, error) {
    if (ok) {
      convertButton.disabled = false;
      say('ready');
    } else {
      say('noStart', error);
    }
  },
  onMessage(data) {
    if (data.id !== run) return;
    if (data.error) say('stopped', data.error);
    for (const answer of data.answers ?? []) {
      const row = rows[answer.index];
      fillRow(row, answer, () => songUrl(answer.output.bytes));
      step(answer.output ? { answer: 1, ok: 1 } : { answer: 1, check: 1 });
    }
    for (const { index, report } of data.reports ?? []) {
      fillReport(rows[index], report);
      step({ check: 1 });
    }
    if (data.answers || data.reports) view.changed();
  },
});
results.dataset.workers = String(pool.size);

// The files that are not songs, listed once under the rows, each with why.
function listOthers() {
  notSongs.hidden = others.length === 0;
  notSongs.querySelector('summary').textContent = t('notSongs', others.length);
  notSongs.querySelector('ul').replaceChildren(...others.map((o) => {
    const item = document.createElement('li');
    item.dataset.file = o.path;
    item.textContent = t(...o.words);
    return item;
  }));
}

// On a phone the rows are under the controls: the view goes to them.
function showResults() {
  const top = convertedSection.getBoundingClientRect().top;
  if (top > innerHeight * 0.5) convertedSection.scrollIntoView({ block: 'start' });
}

async function convert() {
  choice = { timebase: Number(timebase.value), rn: rn.checked, mend: mend.checked };
  run += 1;
  const id = run;
  forgetDownloads();
  // Songs are what the command line takes for songs: a song's extension.
  // The rows are in place before anything is read, so that no row of the
  // previous conversion stays behind.
  const songs = picked.filter((p) => songKind(p.path)).sort((a, b) => comparePaths(a.path, b.path));
  const rest = picked.filter((p) => !songKind(p.path)).sort((a, b) => comparePaths(a.path, b.path));
  rows = songs.map((p) => Object.assign(createRow(p.path, choice.timebase), { file: p.file }));
  results.replaceChildren(...rows.map((r) => r.element));
  view.show(rows);
  others = rest.map((p) => ({ path: p.path, words: ['notSong', p.file.name] }));
  listOthers();
  steps = 0;
  answered = 0;
  checked = 0;
  converted = 0;
  if (picked.length === 0 || songs.length === 0) {
    progress.hidden = true;
    say(picked.length === 0 ? 'chooseFirst' : 'noSongs');
  } else {
    progress.max = 2 * songs.length;
    progress.value = 0;
    progress.hidden = false;
    say('converting', 0, songs.length);
    showResults();
  }
  // An empty batch too, so that what is left of the previous one is dropped.
  pool.run(id, songs.map((p, index) => ({ index, name: p.file.name, file: p.file })), choice);
  // A file without a song's extension but with a song's signature is told so.
  const heads = await Promise.all(rest.map(async (p) => hasSignature(new Uint8Array(await p.file.slice(0, SIGNATURE_SIZE).arrayBuffer()))));
  if (id !== run) return;
  heads.forEach((signed, i) => { if (signed) others[i].words = ['looksLikeSong', rest[i].file.name]; });
  listOthers();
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
  listOthers();
  view.relabel();
  const zip = all.querySelector('a');
  if (zip) zip.textContent = t('zip', zip.download, Number(zip.dataset.count));
}
languageChoice.addEventListener('change', () => setLanguage(languageChoice.value));
onLanguage(showLanguage);
showLanguage();
