// One row of #results per song: its name, the console text of its
// conversion, and the download of the converted song. A row is made when the
// song is sent to the converter and filled when the answer comes back; its
// data-status is set last, once everything else is in place. The report of a
// converted song comes after that and goes below.
import { createRoll } from './roll.js';

const sjis = new TextDecoder('shift_jis');

// The converter's console text: standard output, then standard error.
export function consoleText(stdout, stderr) {
  return sjis.decode(stdout) + sjis.decode(stderr);
}

export function createRow(name) {
  const row = document.createElement('article');
  row.className = 'song';
  row.dataset.song = name;
  const title = document.createElement('h3');
  title.textContent = name;
  const state = document.createElement('p');
  state.className = 'state';
  state.textContent = 'converting…';
  row.append(title, state);
  return row;
}

// Fills the row with the converter's answer; `url` is the object URL of the
// converted song when there is one.
export function fillRow(row, result, url) {
  const state = row.querySelector('.state');
  const log = document.createElement('pre');
  log.className = 'log';
  log.textContent = consoleText(result.stdout, result.stderr);
  row.append(log);
  if (result.output) {
    const link = document.createElement('a');
    link.href = url;
    link.download = result.output.name;
    link.textContent = `Download ${result.output.name}`;
    state.textContent = 'converted: ';
    state.append(link);
  } else if (result.error) {
    state.textContent = `the converter stopped: ${result.error}`;
  } else {
    state.textContent = 'not converted: the converter’s message is below';
  }
  row.dataset.status = result.output ? 'ok' : 'failed';
}

// Adds the report of the song's conversion to its row: the program's English
// lines, one per track and one for the song, and the piano roll. Its
// data-report, set last, is "shown", or "failed" when the report could not be
// made (the program's message is shown then).
export function fillReport(row, report) {
  const section = document.createElement('section');
  section.className = 'report';
  const title = document.createElement('h4');
  title.textContent = 'What the conversion does to the timing';
  section.append(title);
  const lines = consoleText(report.text, new Uint8Array()).split('\n').filter((line) => line !== '');
  const verdict = lines.pop();
  const list = document.createElement('ul');
  list.className = 'tracks';
  for (const line of lines) {
    const item = document.createElement('li');
    item.textContent = line;
    list.append(item);
  }
  const song = document.createElement('p');
  song.className = 'verdict';
  song.textContent = verdict ?? '';
  // Many tracks fold away behind their count.
  const tracks = document.createElement('details');
  tracks.open = lines.length <= 8;
  const summary = document.createElement('summary');
  summary.textContent = `${lines.length} track${lines.length === 1 ? '' : 's'} with notes or other events`;
  tracks.append(summary, list);
  section.append(tracks, song);
  if (report.roll) {
    const roll = createRoll(report.roll);
    section.append(roll.element);
    row.append(section);
    roll.draw();
  } else {
    const message = document.createElement('pre');
    message.className = 'message';
    message.textContent = report.error ?? consoleText(new Uint8Array(), report.stderr);
    section.append(message);
    row.append(section);
  }
  row.dataset.report = report.roll ? 'shown' : 'failed';
}
