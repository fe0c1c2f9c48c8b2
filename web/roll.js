// The piano roll of a converted song: one track at a time, the input's notes
// at the new timebase drawn under the converted notes, every converted note
// coloured by how far it moved, measures and ticks along the top, and the
// note that moved most marked, keys named (C4 = key 60) and measures
// numbered from 1. Drawn as SVG from a report of report.js; a line marks the
// playing position while the player sounds it.
import { t as word } from './i18n.js';

const SVG = 'http://www.w3.org/2000/svg';
const ZOOMS = [6, 12, 24, 48, 96]; // pixels per quarter note
const PAD = 6; // pixels before tick 0 and after the last note
const BANDS = [12, 24, 38]; // baselines of the measure numbers, the ticks, the marker
const TOP = 44; // pixels above the highest key's row
const LABEL_GAP = 44; // the least room between two measure labels

let rolls = 0; // for the ids of the controls of each roll

// The classes of shift the legend shows, by the size of a shift in ticks.
function shiftClasses(timebase) {
  return [
    { upTo: 0, label: word('inPlace') },
    { upTo: 1.5, label: word('oneRounding') },
    { upTo: timebase / 8, label: word('upTo32', timebase / 8) },
    { upTo: timebase / 2, label: word('upTo8', timebase / 2) },
    { upTo: Infinity, label: word('more8') },
  ];
}

const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

// The name of a key: C4 is key 60, C-1 key 0.
export function keyName(key) {
  return `${NOTE_NAMES[key % 12]}${Math.floor(key / 12) - 1}`;
}

function shiftClass(classes, shift) {
  return classes.findIndex((c) => Math.abs(shift) <= c.upTo);
}

function ticksText(v) {
  const s = String(Number(v.toFixed(4)));
  return v > 0 ? `+${s}` : s;
}

function svg(name, attributes, text) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function html(name, attributes = {}, text = undefined) {
  const e = document.createElement(name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function select(id, options, chosen) {
  const s = html('select', { id });
  for (const [value, label] of options) s.append(html('option', { value }, label));
  s.value = String(chosen);
  return s;
}

// The note that moved most: its index, or -1 when every note is in place.
function largestShift(t) {
  let best = -1;
  for (let i = 0; i < t.shifts.length; i++) {
    const s = Math.abs(t.shifts[i]);
    if (s > 0 && (best < 0 || s > Math.abs(t.shifts[best]))) best = i;
  }
  return best;
}

// The drawing of one track at `pxq` pixels per quarter note; answers the
// svg, the key labels beside it, and the index and x of the marked note.
function draw(t, timebase, pxq, classes) {
  const n = t.keys.length;
  let low = 127;
  let high = 0;
  let end = t.measures.length ? t.measures[t.measures.length - 1] : 0;
  for (let i = 0; i < n; i++) {
    low = Math.min(low, t.keys[i]);
    high = Math.max(high, t.keys[i]);
    for (let k = 0; k < 4; k++) if (t.times[4 * i + k] > end) end = t.times[4 * i + k];
  }
  low = Math.max(0, low - 1);
  high = Math.min(127, high + 1);
  const row = Math.max(4, Math.min(10, Math.round(300 / (high - low + 1))));
  const x = (tick) => PAD + (tick * pxq) / timebase;
  const y = (key) => TOP + (high - key) * row;
  const width = Math.ceil(x(end) + PAD);
  const height = y(low - 1);
  const roll = svg('svg', { width, height, class: 'notes', role: 'img' });

  // Rows of the black keys, then the quarter notes and the measures.
  let black = '';
  for (let key = low; key <= high; key++) {
    if ([1, 3, 6, 8, 10].includes(key % 12)) black += `M0 ${y(key)}h${width}v${row}h${-width}z`;
  }
  let quarters = '';
  for (let q = 0; q * timebase <= end; q++) quarters += `M${x(q * timebase)} ${TOP - 4}v4`;
  const starts = [0, ...t.measures];
  let bars = '';
  for (const m of t.measures) bars += `M${x(m)} ${BANDS[1] + 4}V${height}`;
  roll.append(svg('path', { class: 'black-keys', d: black }), svg('path', { class: 'beats', d: quarters }),
    svg('path', { class: 'bars', d: bars }));
  // Measure numbers and the tick where each starts, as far apart as they fit.
  let lastLabel = -Infinity;
  starts.slice(0, t.measures.length || 1).forEach((tick, m) => {
    if (x(tick) - lastLabel < LABEL_GAP) return;
    lastLabel = x(tick);
    roll.append(svg('text', { class: 'measure', x: x(tick) + 2, y: BANDS[0] }, String(m + 1)),
      svg('text', { class: 'tick', x: x(tick) + 2, y: BANDS[1] }, String(tick)));
  });

  // The input's notes under the converted ones.
  let ghosts = '';
  let missing = '';
  const box = (i, k) => {
    const from = t.times[4 * i + k];
    return [x(from), y(t.keys[i]), Math.max(1, x(t.times[4 * i + k + 1]) - x(from)), row - 1];
  };
  for (let i = 0; i < n; i++) {
    if (Number.isNaN(t.times[4 * i])) continue;
    const [bx, by, bw, bh] = box(i, 0);
    const d = `M${bx} ${by}h${bw}v${bh}h${-bw}z`;
    if (Number.isNaN(t.times[4 * i + 2])) missing += d;
    else ghosts += d;
  }
  roll.append(svg('path', { class: 'ghost', d: ghosts }), svg('path', { class: 'ghost missing', d: missing }));
  for (let i = 0; i < n; i++) {
    if (Number.isNaN(t.times[4 * i + 2])) continue;
    const [bx, by, bw, bh] = box(i, 2);
    const kind = Number.isNaN(t.shifts[i]) ? 'extra' : `s${shiftClass(classes, t.shifts[i])}`;
    roll.append(svg('rect', { class: `note ${kind}`, x: bx, y: by, width: bw, height: bh, 'data-note': i }));
  }

  // The marker: an outline round the note that moved most and its shift.
  const best = largestShift(t);
  let markX = null;
  if (best >= 0) {
    const [bx, by, bw, bh] = box(best, 2);
    markX = bx;
    const label = word('largestLabel', ticksText(t.shifts[best]));
    const right = bx > width - 160;
    const mark = svg('g', { class: 'largest' });
    mark.append(
      svg('rect', { class: 'outline', x: bx - 2, y: by - 2, width: bw + 4, height: bh + 4 }),
      svg('path', { class: 'pointer', d: `M${bx} ${BANDS[2] + 2}V${by - 2}M${bx - 4} ${BANDS[2] - 4}h8l-4 6z` }),
      svg('text', { x: right ? bx - 7 : bx + 7, y: BANDS[2], 'text-anchor': right ? 'end' : 'start' }, label),
    );
    roll.append(mark);
  }

  const keys = svg('svg', { width: 32, height, class: 'keys', 'aria-hidden': 'true' });
  const named = row >= 8 ? [0, 2, 4, 5, 7, 9, 11] : [0];
  for (let key = low; key <= high; key++) {
    if (named.includes(key % 12)) {
      keys.append(svg('text', { x: 29, y: y(key) + row - 1, 'text-anchor': 'end', class: key % 12 ? 'key' : 'key c' }, keyName(key)));
    }
  }
  const head = svg('line', { class: 'playhead', x1: 0, x2: 0, y1: 0, y2: height, visibility: 'hidden' });
  roll.append(head);
  return { roll, keys, markX, best, head, x };
}

function caption(t, timebase, best) {
  const moved = t.shifts.filter((s) => s !== 0 && !Number.isNaN(s)).length;
  const unpaired = t.shifts.filter((s) => Number.isNaN(s)).length;
  let text = word('caption', t.track, t.keys.length, moved, unpaired);
  if (best >= 0) {
    const s = t.shifts[best];
    const quarters = `${s > 0 ? '+' : ''}${(s / timebase).toFixed(2)}`;
    text += word('captionLargest', ticksText(s), quarters, best + 1, keyName(t.keys[best]));
  } else {
    text += word('captionEnd');
  }
  return text;
}

// The roll with its controls: a choice of track and of width, the legend,
// the drawing in a box that scrolls (arrow keys, Home and End) and a caption.
// Answers { element, draw }: draw() once the element is in the page, where
// the box has its width.
export function createRoll(report) {
  const { timebase } = report;
  const tracks = report.tracks.filter((t) => t.keys.length > 0);
  const figure = html('figure', { class: 'roll' });
  if (tracks.length === 0) {
    figure.append(html('figcaption', {}, word('noNotes')));
    return { element: figure, draw: () => {}, setPosition: () => {} };
  }
  const id = `roll${++rolls}`;
  const first = tracks.find((t) => t.track === report.maxShiftTrack) ?? tracks[0];
  const trackChoice = select(`${id}-track`, tracks.map((t) => [t.track, word('trackOption', t.track, t.keys.length)]), first.track);
  const zoomChoice = select(`${id}-zoom`, ZOOMS.map((z) => [z, `${z} px`]), 24);
  const controls = html('p', { class: 'roll-controls' });
  controls.append(html('label', { for: trackChoice.id }, word('rollOf')), ' ', trackChoice, ' ',
    html('label', { for: zoomChoice.id }, word('quarterIs')), ' ', zoomChoice);

  const classes = shiftClasses(timebase);
  const legend = html('ul', { class: 'legend', 'aria-label': word('legendLabel') });
  classes.forEach((c, k) => {
    const item = html('li');
    item.append(html('span', { class: `swatch s${k}` }), c.label);
    legend.append(item);
  });
  for (const kind of ['ghost', 'extra', 'largest']) {
    const item = html('li');
    item.append(html('span', { class: `swatch ${kind}` }), word(kind === 'largest' ? 'largestLegend' : kind));
    legend.append(item);
  }
  legend.append(html('li', { class: 'keys-legend' }, word('keysLegend')));

  const view = html('div', { class: 'roll-view', tabindex: '0' });
  const keys = html('div', { class: 'roll-keys' });
  const body = html('div', { class: 'roll-body' });
  body.append(keys, view);
  const text = html('figcaption', { 'aria-live': 'polite' });
  figure.append(controls, legend, body, text);

  let drawn = null;
  function show(centreOnMark) {
    const t = tracks.find((k) => k.track === Number(trackChoice.value));
    const pxq = Number(zoomChoice.value);
    const middle = (view.scrollLeft + view.clientWidth / 2) / (view.scrollWidth || 1);
    drawn = draw(t, timebase, pxq, classes);
    drawn.roll.setAttribute('aria-label', caption(t, timebase, drawn.best));
    view.replaceChildren(drawn.roll);
    keys.replaceChildren(drawn.keys);
    text.textContent = caption(t, timebase, drawn.best);
    const at = centreOnMark ? (drawn.markX ?? 0) : middle * view.scrollWidth;
    view.scrollLeft = Math.max(0, at - view.clientWidth / 2);
  }
  trackChoice.addEventListener('change', () => show(true));
  zoomChoice.addEventListener('change', () => show(false));
  view.addEventListener('keydown', (event) => {
    if (event.key === 'Home') view.scrollLeft = 0;
    else if (event.key === 'End') view.scrollLeft = view.scrollWidth;
    else return;
    event.preventDefault();
  });
  // The playing position in ticks of the new timebase, or null: a line on
  // the roll, kept in view while it moves.
  function setPosition(tick) {
    if (!drawn) return;
    if (tick === null) {
      drawn.head.setAttribute('visibility', 'hidden');
      return;
    }
    const at = drawn.x(tick);
    drawn.head.setAttribute('x1', at);
    drawn.head.setAttribute('x2', at);
    drawn.head.setAttribute('visibility', 'visible');
    if (at < view.scrollLeft + 16 || at > view.scrollLeft + view.clientWidth - 16) {
      view.scrollLeft = Math.max(0, at - view.clientWidth / 4);
    }
  }
  return { element: figure, draw: () => show(true), setPosition };
}
