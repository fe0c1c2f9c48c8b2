// The rows as the reader asks to see them: in the order of their paths (the
// order the command line's folder form goes through a folder in), by file
// name, or the largest change first; all of them, or those of one badge,
// each badge's button counting its rows. Works on the rows of rows.js
// without changing them: it only orders and hides their elements.
import { t } from './i18n.js';

// The paths compared folder by folder, each name by its characters' code
// points (the order of their UTF-8 bytes), as the command line sorts the
// names of a folder.
function compareNames(a, b) {
  const x = [...a];
  const y = [...b];
  for (let i = 0; i < x.length && i < y.length; i++) {
    if (x[i] !== y[i]) return x[i].codePointAt(0) - y[i].codePointAt(0);
  }
  return x.length - y.length;
}

export function comparePaths(a, b) {
  const x = a.split('/');
  const y = b.split('/');
  for (let i = 0; i < x.length && i < y.length; i++) {
    const c = compareNames(x[i], y[i]);
    if (c !== 0) return c;
  }
  return x.length - y.length;
}

const fileName = (path) => path.slice(path.lastIndexOf('/') + 1);

// The badges that can be filtered by, in the order of their buttons.
export const VERDICTS = ['exact', 'bounded', 'drifts', 'refused', 'unchecked'];

// How much a row's song changed, for the sort by the largest change: the
// size of its largest shift; a song not (yet) checked comes after every
// checked one.
const change = (row) => (['exact', 'bounded', 'drifts'].includes(row.verdict) ? Math.abs(row.maxShift) : -1);

const ORDERS = {
  path: () => 0,
  name: (a, b) => compareNames(fileName(a.path), fileName(b.path)),
  change: (a, b) => change(b) - change(a),
};

// `bar` holds the buttons of the badges (data-filter) and the sort (#sort);
// `results` the rows' elements.
export function createView(bar, results) {
  const buttons = [...bar.querySelectorAll('[data-filter]')];
  const sort = bar.querySelector('#sort');
  let rows = []; // in the order of their paths
  let filter = 'all';
  let pending = false;

  function count() {
    const counts = Object.fromEntries(VERDICTS.map((v) => [v, 0]));
    for (const row of rows) if (row.verdict in counts) counts[row.verdict] += 1;
    counts.all = rows.length;
    for (const button of buttons) {
      const n = counts[button.dataset.filter];
      button.dataset.count = String(n);
      button.querySelector('.count').textContent = String(n);
      button.hidden = n === 0 && button.dataset.filter !== 'all' && button.dataset.filter !== filter;
      button.setAttribute('aria-pressed', String(button.dataset.filter === filter));
    }
  }

  // The rows' elements in the order chosen (the paths' order breaks ties),
  // only those of the badge chosen shown; an element is moved only when the
  // order changed.
  function arrange() {
    pending = false;
    count();
    const order = ORDERS[sort.value] ?? ORDERS.path;
    const sorted = rows.map((row, i) => [row, i]).sort(([a, i], [b, j]) => order(a, b) || i - j).map(([row]) => row);
    const now = results.children;
    if (sorted.some((row, i) => now[i] !== row.element)) results.append(...sorted.map((row) => row.element));
    for (const row of rows) row.element.hidden = filter !== 'all' && row.verdict !== filter;
    bar.hidden = rows.length === 0;
  }

  // A change of the rows' badges is shown once per frame at most.
  function changed() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(arrange);
  }

  for (const button of buttons) {
    button.addEventListener('click', () => {
      filter = button.dataset.filter === filter ? 'all' : button.dataset.filter;
      arrange();
    });
  }
  sort.addEventListener('change', arrange);

  function relabel() {
    for (const button of buttons) button.querySelector('.word').textContent = t(`show_${button.dataset.filter}`);
  }

  return {
    // A new conversion's rows: the filter goes back to every row, the sort stays.
    show(next) {
      rows = next;
      filter = 'all';
      arrange();
    },
    changed,
    relabel,
  };
}
