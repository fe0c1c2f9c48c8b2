// One row of #results per song, made to be scanned: a line with its name,
// its timebase and the new one, a badge for what the conversion did to the
// timing (exact, within N ticks, drifts, refused), the player and the
// download; a refused song's message under it; the console text and the
// report folded below (the report first), the piano roll drawn when the fold
// first opens.
// A row's data-status is set once its line and download are in place, its
// data-verdict once the badge is final, its data-report once the report is.
import { currentLanguage, t } from './i18n.js';
import { labelMusic, midiLink, playControls } from './music.js';
import { japaneseLines } from './report_words.js';
import { createRoll } from './roll.js';

function element(name, className, text) {
  const e = document.createElement(name);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

const ticks = (v) => String(Number(Math.abs(v).toFixed(2)));

// The badge's word for the row's state.
function badgeText(row) {
  switch (row.verdict) {
    case 'exact': return t('exact');
    case 'bounded': return t('within', ticks(row.maxShift));
    case 'drifts': return t('drifts', ticks(row.maxShift));
    case 'changed': return t('changed', row.added, row.missing);
    case 'refused': return t('refused');
    case 'checking': return t('checkingBadge');
    case 'unchecked': return t('unchecked');
    default: return t('waiting');
  }
}

// A row for the song at `path`, waiting for the converter; `timebase` is
// the one chosen.
export function createRow(path, timebase) {
  const e = element('article', 'song');
  e.dataset.song = path;
  const line = element('div', 'line');
  const name = element('span', 'name', path);
  const tb = element('span', 'tb');
  const badge = element('span', 'badge');
  const actions = element('span', 'actions');
  line.append(name, tb, badge, actions);
  e.append(line);
  const row = {
    element: e, path, timebase, inputTimebase: null, verdict: 'waiting', maxShift: 0,
    line, tb, badge, actions, output: null, report: null, fold: null, roll: null, player: null, reportLines: null,
  };
  label(row);
  return row;
}

// Writes the row's words in the current language.
export function label(row) {
  row.tb.textContent = row.inputTimebase ? `${row.inputTimebase} → ${row.timebase}` : '';
  row.badge.textContent = badgeText(row);
  row.badge.className = `badge ${row.verdict}`;
  const link = row.actions.querySelector('a[download]');
  if (link) {
    link.textContent = t('download');
    link.title = t('downloadTitle', link.download, row.timebase);
  }
  const more = row.actions.querySelector('.more');
  if (more) more.textContent = t('more');
  labelMusic(row);
  if (row.fold) {
    row.fold.querySelector('h4.console').textContent = t('consoleTitle');
    if (row.reportLines) writeReport(row);
    if (row.roll) drawRoll(row);
  }
}

function setVerdict(row, verdict) {
  row.verdict = verdict;
  row.badge.textContent = badgeText(row);
  row.badge.className = `badge ${verdict}`;
  if (verdict !== 'checking' && verdict !== 'waiting') row.element.dataset.verdict = verdict;
}

// The button that folds the console text and the report in and out.
function foldButton(row) {
  const button = element('button', 'more', t('more'));
  button.type = 'button';
  button.setAttribute('aria-expanded', 'false');
  button.addEventListener('click', () => {
    const open = row.fold.hidden;
    row.fold.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
    if (open && row.report?.roll && !row.roll) drawRoll(row);
  });
  return button;
}

export function openFold(row) {
  const button = row.actions.querySelector('.more');
  if (button && row.fold.hidden) button.click();
}

// The program's message alone, in Japanese: the first line of the message
// the converter gives (its English follows).
function japaneseMessage(result) {
  return (result.message ?? '').trim().split('\n')[0];
}

// Fills the row with the converter's answer; `songUrl()` makes the object
// URL of the converted song. It is made when the link is first pointed at,
// focused or pressed: a thousand rows do not each copy their song into a
// blob before anyone asks for it.
export function fillRow(row, result, songUrl) {
  // The timebases show once the song was read and converted: never for a
  // file that is no song.
  row.inputTimebase = result.output ? result.inputTimebase : null;
  if (result.outputTimebase) row.timebase = result.outputTimebase;
  row.output = result.output;
  const fold = element('div', 'fold');
  fold.hidden = true;
  fold.append(element('h4', 'console', t('consoleTitle')));
  const log = element('pre', 'log', result.logText);
  fold.append(log);
  row.fold = fold;
  if (result.output) {
    const link = element('a');
    link.href = '#';
    link.download = result.output.name;
    const ready = () => {
      if (link.getAttribute('href') === '#') link.href = songUrl();
    };
    for (const kind of ['pointerenter', 'pointerdown', 'focus', 'click']) link.addEventListener(kind, ready);
    row.actions.append(link, midiLink(row), foldButton(row));
    setVerdict(row, 'checking');
  } else {
    // The message in Japanese as the program gives it, its English meaning
    // and the fix beneath when the converter tells them.
    const message = element('div', 'message');
    const ja = result.error ? t('converterStopped', result.error) : japaneseMessage(result);
    const first = element('p', 'ja', ja);
    first.lang = result.error ? document.documentElement.lang : 'ja';
    message.append(first);
    if (result.messageEn) {
      const en = element('p', 'en', result.messageEn);
      en.lang = 'en';
      message.append(en);
    }
    row.element.append(message);
    row.actions.append(foldButton(row));
    setVerdict(row, 'refused');
  }
  row.element.append(fold);
  label(row);
  row.element.dataset.status = result.output ? 'ok' : 'failed';
}

function drawRoll(row) {
  const old = row.roll?.element;
  row.roll = createRoll(row.report.roll);
  if (old) old.replaceWith(row.roll.element);
  else row.fold.querySelector('.report').append(row.roll.element);
  row.roll.draw();
}

// The report's words in the current language: the program's English lines
// as it writes them (the song's own timebase where it is not 48, a line
// per track, the song's), or the same lines in Japanese.
function writeReport(row) {
  const { section, english } = row.reportLines;
  const lines = currentLanguage() === 'ja' && row.report.roll ? japaneseLines(row.report.roll) : english;
  section.lang = currentLanguage() === 'ja' && row.report.roll ? 'ja' : 'en';
  section.querySelector('h4').textContent = t('reportTitle');
  section.querySelector('.head').replaceChildren(...lines.head.map((line) => element('p', '', line)));
  section.querySelector('.tracks').replaceChildren(...lines.tracks.map((line) => element('li', '', line)));
  section.querySelector('summary').textContent = t('tracksWith', lines.tracks.filter((line) => !line.startsWith('  ')).length);
  section.querySelector('.verdict').textContent = lines.song;
  // The badge's tooltip is the song's line.
  if (row.report.roll) row.badge.title = lines.song;
}

// Adds the report of the song's conversion: the badge from its verdict, its
// lines (one per track and one for the song) in the fold, the player, and
// the piano roll once the fold is open. data-report, set last, is "shown",
// or "failed" when the report could not be made (the program's message is
// shown then).
export function fillReport(row, report) {
  row.report = report;
  const section = element('section', 'report');
  const tracks = element('details');
  tracks.append(element('summary'), element('ul', 'tracks'));
  section.append(element('h4'), element('div', 'head'), tracks, element('p', 'verdict'));
  const all = report.text.split('\n').filter((line) => line !== '');
  // The places a mended conversion mended follow the song's line; each
  // track's changes (indented) follow its line.
  const lines = all.filter((l) => !l.startsWith('mended: '));
  const mended = all.filter((l) => l.startsWith('mended: '));
  if (mended.length > 0) {
    const places = element('ul', 'mended');
    for (const line of mended) places.append(element('li', '', line));
    section.append(places);
  }
  const song = lines.pop() ?? '';
  // The lines before the tracks' name the song's own timebase.
  const first = lines.findIndex((line) => line.startsWith('track '));
  const head = lines.splice(0, first < 0 ? lines.length : first);
  row.reportLines = { section, english: { head, tracks: lines, song } };
  // Many tracks fold away behind their count.
  tracks.open = lines.length <= 8;
  writeReport(row);
  // The report comes first in the fold, the console text after it.
  row.fold.prepend(section);
  if (report.roll) {
    row.maxShift = report.roll.maxShift ?? 0;
    row.added = report.roll.added ?? 0;
    row.missing = report.roll.missing ?? 0;
    setVerdict(row, report.roll.verdict);
    if (report.roll.tracks.some((tr) => tr.keys.length > 0)) {
      row.actions.insertBefore(playControls(row, report.roll.timebase, () => openFold(row)), row.actions.firstChild);
    }
    if (!row.fold.hidden) drawRoll(row);
  } else {
    section.append(element('pre', 'message', report.error));
    setVerdict(row, 'unchecked');
  }
  row.element.dataset.report = report.roll ? 'shown' : 'failed';
}
