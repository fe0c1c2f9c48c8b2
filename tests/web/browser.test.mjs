// The page in headless Chromium, served on 127.0.0.1: three songs picked,
// converted at -t480 and then at -t60 -rn by keyboard; the demo song dropped
// beside a file that is no song; a folder picked; the badges of an exact, a
// bounded, a drifting and a refused song; a song that drifts at -t60 and its
// piano roll; notes without a match; the largest benchmark song; 1,000
// songs; the player rendered offline; the page in Japanese. Every download,
// the zip and every report are compared with the native output, and the
// page asks nothing of another host and logs no console error.
// scripts/web_test.sh sets ZANTO_URL (the served site) and ZANTO_CHROMIUM;
// ZANTO_SCREENSHOT and ZANTO_PHONE_SCREENSHOT, when set, are where the
// screenshots at desktop and phone size go; ZANTO_ROLL_SCREENSHOT, that of
// the report and piano roll of a drifting song.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import {
  buildSong, handPlayed, makeSongs, onTheGrid, readZip, readZipMarks, runNative, setting, sha256,
} from './songs.mjs';

const url = setting('ZANTO_URL');
const origin = new URL(url).origin;
const songs = makeSongs();
const demo = new Uint8Array(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../examples/DEMO.RCP')));
const sjis = new TextDecoder('shift_jis');
songs['DEMO.RCP'] = demo;

// The console text of a native run as a UTF-8 terminal shows it: the
// program's Shift-JIS text decoded, the song's name as it was given (the
// run writes the name's own bytes, UTF-8 here, among the Shift-JIS).
function terminalText(native, name) {
  const garbled = sjis.decode(new TextEncoder().encode(name));
  return (sjis.decode(native.stdout) + sjis.decode(native.stderr)).replaceAll(garbled, name);
}
songs['GRID.RCP'] = buildSong([onTheGrid(16)]);
songs['HAND.RCP'] = buildSong([handPlayed(24)]);
songs['ソング.RCP'] = buildSong([onTheGrid(8, 70)]);
// Key 35 struck again while it sounds: the old tool's rules strike it once more.
songs['RESTRUCK.RCP'] = buildSong([[[35, 24, 240, 73], [35, 24, 30, 41], [40, 12, 6, 64], [41, 12, 6, 64], [42, 12, 6, 64], [43, 12, 6, 64]]]);
// Not songs: no song's extension; the page lists them apart by their own names.
songs['SONG18.BAK'] = songs['SONG18.RCP'];

let browser;
let page;
const requests = [];
const consoleErrors = [];

before(async () => {
  browser = await chromium.launch({
    executablePath: setting('ZANTO_CHROMIUM'),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  context.on('request', (request) => requests.push(request.url()));
  page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  await page.goto(url);
  await page.waitForSelector('#convert:enabled');
});

after(async () => {
  await browser?.close();
});

function pick(names) {
  return page.setInputFiles('#files', names.map((name) => ({
    name, mimeType: 'application/octet-stream', buffer: Buffer.from(songs[name]),
  })));
}

// Drops the songs on the drop zone, as a file manager would.
async function drop(names) {
  const files = names.map((name) => [name, Buffer.from(songs[name]).toString('base64')]);
  const dataTransfer = await page.evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    return transfer;
  }, files);
  await page.dispatchEvent('#drop', 'dragover', { dataTransfer });
  await page.dispatchEvent('#drop', 'drop', { dataTransfer });
}

// Waits until every row of the conversion is finished; answers the rows.
async function rowsWhenDone(count) {
  await page.waitForFunction(
    (n) => document.querySelectorAll('#results [data-status]').length === n,
    count,
    { timeout: 60000 },
  );
  return page.$$eval('#results [data-song]', (rows) => rows.map((row) => {
    const links = [...row.querySelectorAll('a[download]:not(.midi)')];
    return {
      song: row.dataset.song,
      status: row.dataset.status,
      log: row.querySelector('.log')?.textContent ?? null,
      message: row.querySelector('.message')?.textContent ?? null,
      timebases: row.querySelector('.tb').textContent,
      links: links.map((a) => ({ name: a.download, href: a.href })),
      siblings: row.parentElement.children.length,
    };
  }));
}

// The row's fold (its console text and report) opened by a click.
async function openFold(song) {
  const button = page.locator(`[data-song="${song}"] .more`);
  if ((await button.getAttribute('aria-expanded')) !== 'true') await button.click();
}

// The bytes behind a link of the page, carried out of it as base64.
async function fetchBytes(href) {
  const base64 = await page.evaluate(async (h) => {
    const blob = await (await fetch(h)).blob();
    const reader = new FileReader();
    const read = new Promise((resolve) => { reader.onload = () => resolve(reader.result); });
    reader.readAsDataURL(blob);
    return (await read).split(',')[1];
  }, href);
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// Waits until every converted row shows its report; answers, per row, the
// console text of its .log and the report's text as the page shows it (the
// lines of the tracks, then the song's), or null for a row without one.
async function reportsWhenDone() {
  await page.waitForFunction(
    () => [...document.querySelectorAll('#results [data-status="ok"]')].every((row) => row.dataset.report),
    null,
    { timeout: 60000 },
  );
  return page.$$eval('#results [data-song]', (rows) => rows.map((row) => {
    const report = row.querySelector('.report');
    const log = row.querySelector('.log')?.textContent ?? null;
    if (!report) return { log, report: null };
    const lines = [...report.querySelectorAll('.tracks li'), report.querySelector('.verdict'), ...report.querySelectorAll('.mended li')];
    return { log, report: { status: row.dataset.report, text: lines.map((line) => `${line.textContent}\n`).join('') } };
  }));
}

// Checks every row against the native run of the same song and options:
// the console text, the download, and the report of what it did to the
// timing. `names` are the rows expected, in their order.
async function checkAgainstNative(names, args) {
  const rows = await rowsWhenDone(names.length);
  assert.deepEqual(rows.map((r) => r.song), names);
  assert.equal(await page.$$eval('[data-song]', (all) => all.length), names.length, 'no other element has data-song');
  const timebase = args[0].slice(2);
  const converted = [];
  for (const row of rows) {
    const what = `${row.song} ${args.join(' ')}`;
    assert.equal(row.siblings, names.length, `${what}: #results holds the songs alone`);
    const native = runNative(row.song, songs[row.song], args);
    assert.equal(row.log, sjis.decode(native.stdout) + sjis.decode(native.stderr), `${what}: console text`);
    // The timebases only of a song that was read (the refused ones here are not).
    assert.equal(row.timebases, native.status === 0 ? `48 → ${timebase}` : '', what);
    if (native.status === 0) {
      assert.equal(row.status, 'ok', what);
      assert.equal(row.links.length, 1, what);
      const { name } = row.links[0];
      assert.equal(name, row.song, what);
      // The song's blob is made once the pointer comes to its link.
      const link = page.locator(`[data-song="${row.song}"] a[download]:not(.midi)`);
      await link.hover();
      const href = await link.evaluate((a) => a.href);
      assert.match(href, /^blob:/, what);
      const bytes = await fetchBytes(href);
      assert.deepEqual(bytes, native.files[name], `${what}: the download`);
      converted.push([name, sha256(bytes)]);
    } else {
      assert.equal(row.status, 'failed', what);
      assert.deepEqual(row.links, [], `${what}: no download`);
    }
  }
  if (names.length > 1) {
    const folder = `t${timebase}${args.includes('-rn') ? '-rn' : ''}${args.includes('--mend') ? '-mend' : ''}`;
    const [zipName, zipHref] = await page.$eval('#all a[download]', (a) => [a.download, a.href]);
    assert.equal(zipName, `${folder}.zip`);
    assert.deepEqual(readZip(await fetchBytes(zipHref)).map(([name, , , sum]) => [name, sum]),
      converted.map(([name, sum]) => [`${folder}/${name}`, sum]), `${args.join(' ')}: the zip`);
  }
  const reports = await reportsWhenDone();
  rows.forEach((row, i) => {
    const what = `${row.song} ${args.join(' ')}: the report`;
    assert.equal(reports[i].log, row.log, `${what} leaves the console text as it was`);
    if (row.status !== 'ok') {
      assert.equal(reports[i].report, null, what);
      return;
    }
    const native = runNative(row.song, songs[row.song], ['--report', ...args], [row.song]);
    assert.equal(native.status, 0, what);
    assert.deepEqual(reports[i].report, { status: 'shown', text: sjis.decode(native.stdout) }, what);
  });
  return rows;
}

test('the controls: their values, defaults and labels', async () => {
  const state = await page.evaluate(() => ({
    multiple: document.getElementById('files').multiple,
    values: [...document.querySelectorAll('#timebase option')].map((o) => o.value),
    timebase: document.getElementById('timebase').value,
    rn: document.getElementById('rn').checked,
    mend: document.getElementById('mend').checked,
    labelled: ['files', 'folder', 'timebase', 'rn', 'mend', 'lang'].map((id) => document.getElementById(id).labels.length),
    folder: document.getElementById('folder').webkitdirectory,
  }));
  assert.deepEqual(state, {
    multiple: true,
    values: ['60', '96', '120', '144', '192', '240', '288', '336', '384', '432', '480'],
    timebase: '96',
    rn: false,
    mend: false,
    labelled: [1, 1, 1, 1, 1, 1],
    folder: true,
  });
  // The pickers are two buttons of their own names, each opening its chooser.
  assert.deepEqual(await page.$$eval('#files, #folder', (inputs) => inputs.map((i) => i.labels[0].textContent)), ['Files…', 'Folder…']);
  for (const [id, multiple] of [['files', true], ['folder', true]]) {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(`label:has(#${id})`)]);
    assert.deepEqual([await chooser.element().evaluate((e) => e.id), chooser.isMultiple()], [id, multiple]);
  }
});

test('three songs at -t480, then again at -t60 -rn with the keyboard alone', async () => {
  // Picked out of order, the rows come in the order of their paths.
  await pick(['SONG18.RCP', 'SONG36.R36', 'BADSIG.RCP']);
  const names = ['BADSIG.RCP', 'SONG18.RCP', 'SONG36.R36'];
  await page.selectOption('#timebase', '480');
  await page.click('#convert');
  const first = await checkAgainstNative(names, ['-t480']);
  assert.match(first[0].log, /\nＲＣＭのデータファイルではありません\n$/);

  // Tab reaches every control in order; the selection is kept.
  await page.focus('#files');
  const order = [];
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(order, ['folder', 'timebase', 'rn', 'mend', 'convert']);
  await page.focus('#timebase');
  await page.keyboard.press('Home');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.deepEqual(await page.evaluate(() => [timebase.value, rn.checked, files.files.length]), ['60', true, 3]);
  await page.keyboard.press('Enter');
  await checkAgainstNative(names, ['-t60', '-rn']);

  // The rows by keyboard: from Convert, Tab goes to the note on timebases,
  // the choice of MIDI files in the zip, the zip, the buttons of the badges
  // the rows have and the order, then through each row's player (A and B
  // wait for it to play), downloads and fold; Enter opens the fold,
  // which shows the console text and the report.
  const verdicts = await page.$$eval('#results [data-verdict]', (rows) => rows.map((r) => r.dataset.verdict));
  const filters = ['exact', 'bounded', 'drifts', 'refused', 'unchecked'].filter((v) => verdicts.includes(v));
  await page.focus('#convert');
  const reached = [];
  while (reached.at(-1) !== 'SONG18.RCP:more' && reached.length < 20) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => {
      const e = document.activeElement;
      if (e.dataset.filter) return `filter:${e.dataset.filter}`;
      return `${e.closest('[data-song]')?.dataset.song ?? (e.id || e.parentElement.id)}:${e.className || e.tagName}`;
    }));
  }
  assert.deepEqual(reached, [':SUMMARY', 'zip-midi:INPUT', 'all:A', 'filter:all', ...filters.map((v) => `filter:${v}`), 'sort:SELECT',
    'BADSIG.RCP:more', 'SONG18.RCP:play', 'SONG18.RCP:A', 'SONG18.RCP:midi', 'SONG18.RCP:more']);
  const fold = page.locator('[data-song="SONG18.RCP"] .fold');
  assert.equal(await fold.isVisible(), false);
  await page.keyboard.press('Enter');
  assert.equal(await fold.isVisible(), true);
  assert.equal(await page.locator('[data-song="SONG18.RCP"] .more').getAttribute('aria-expanded'), 'true');
  assert.ok(await page.locator('[data-song="SONG18.RCP"] .roll-view svg').isVisible(), 'the roll is drawn on opening');
  await page.keyboard.press('Enter');
  assert.equal(await fold.isVisible(), false);
  // And by mouse.
  await page.click('[data-song="SONG36.R36"] .more');
  assert.equal(await page.locator('[data-song="SONG36.R36"] .log').isVisible(), true);
});

test('files that are no songs, dropped beside songs: listed once under the rows, not counted, no timebase shown', async () => {
  await page.selectOption('#timebase', '96');
  await page.uncheck('#rn');
  await drop(['notes.txt', 'DEMO.RCP', 'SONG18.BAK', 'EMPTY.RCP']);
  assert.deepEqual(await page.evaluate(() => [...files.files].map((f) => f.name)), ['notes.txt', 'DEMO.RCP', 'SONG18.BAK', 'EMPTY.RCP']);
  await page.click('#convert');
  await checkAgainstNative(['DEMO.RCP', 'EMPTY.RCP'], ['-t96']);
  const shown = await page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    progress: [document.getElementById('progress').value, document.getElementById('progress').max],
    hidden: document.getElementById('notsongs').hidden,
    summary: document.querySelector('#notsongs summary').textContent,
    items: [...document.querySelectorAll('#notsongs li')].map((li) => [li.dataset.file, li.textContent]),
  }));
  assert.deepEqual(shown, {
    status: 'Done: 1 of 2 converted.',
    progress: [4, 4],
    hidden: false,
    summary: 'not songs: 2 files',
    items: [
      ['SONG18.BAK', 'SONG18.BAK has the signature of a song but not its extension: rename it to .RCP (18 tracks) or .R36 (36 tracks) and add it again.'],
      ['notes.txt', 'notes.txt is not a song: only .RCP and .R36 files are converted.'],
    ],
  });
  // Nothing but files that are no songs: no row, and the page says why.
  await pick(['notes.txt']);
  await page.click('#convert');
  await page.waitForFunction(() => document.querySelector('#notsongs summary').textContent === 'not songs: 1 file');
  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('#results > *').length, document.getElementById('status').textContent]),
    [0, 'None of the chosen files is a song: only .RCP and .R36 files are converted.']);
});

// The colours and words of the rows' badges.
const badges = () => page.$$eval('#results [data-song]', (rows) => Object.fromEntries(rows.map((row) => {
  const badge = row.querySelector('.badge');
  const style = getComputedStyle(badge);
  return [row.dataset.song, { verdict: row.dataset.verdict, word: badge.textContent, colour: style.backgroundColor, text: style.color }];
})));

test('the badges of an exact, a bounded, a drifting and a refused song; the screenshots', async () => {
  await page.selectOption('#timebase', '60');
  await page.uncheck('#rn');
  const names = ['BADSIG.RCP', 'DEMO.RCP', 'DRIFT.RCP', 'GRID.RCP'];
  await pick(['GRID.RCP', 'DEMO.RCP', 'BADSIG.RCP', 'DRIFT.RCP']);
  await page.click('#convert');
  await checkAgainstNative(names, ['-t60']);
  const shown = await badges();
  const verdicts = names.map((n) => {
    if (n === 'BADSIG.RCP') return 'refused';
    return JSON.parse(sjis.decode(runNative(n, songs[n], ['--report=json', '-t60'], [n]).stdout)).verdict;
  });
  assert.deepEqual(verdicts, ['refused', 'bounded', 'drifts', 'exact'], 'the native binary judges the songs so');
  const drift = JSON.parse(sjis.decode(runNative('DRIFT.RCP', songs['DRIFT.RCP'], ['--report=json', '-t60'], ['DRIFT.RCP']).stdout));
  assert.deepEqual(names.map((n) => [shown[n].verdict, shown[n].word]), [
    ['refused', 'refused'], ['bounded', 'within 1.5 ticks'], ['drifts', `drifts ${Math.abs(drift.max_shift)} ticks`], ['exact', 'exact'],
  ]);
  // Four looks: no two badges share their colours.
  const looks = names.map((n) => `${shown[n].colour} ${shown[n].text}`);
  assert.equal(new Set(looks).size, 4, looks.join(' | '));
  // The refused song's message stands under its line, unfolded: in Japanese
  // as the program gives it, its English meaning beneath.
  const message = await page.$eval('[data-song="BADSIG.RCP"] .message', (m) => ({
    visible: m.checkVisibility(), ja: m.querySelector('.ja').textContent, en: m.querySelector('.en')?.textContent,
  }));
  assert.deepEqual(message, {
    visible: true, ja: 'ＲＣＭのデータファイルではありません',
    en: "BADSIG.RCP is not a song of the sequencer: it does not start as every .RCP and .R36 song does.",
  });

  // Desktop size: the controls and the results side by side, in view together.
  const inView = await page.evaluate(() => ['#convert', '#results [data-song]'].map((q) => {
    const box = document.querySelector(q).getBoundingClientRect();
    return box.top >= 0 && box.bottom <= innerHeight;
  }));
  assert.deepEqual(inView, [true, true]);
  // In Japanese too every badge's words fit in it, clear of the buttons beside it.
  const fit = async () => page.$$eval('#results [data-song]', (rows) => rows.map((row) => {
    const badge = row.querySelector('.badge');
    const box = badge.getBoundingClientRect();
    const next = row.querySelector('.actions > *')?.getBoundingClientRect();
    return [row.dataset.song, badge.textContent, badge.scrollWidth <= badge.clientWidth && (!next || box.right <= next.left)];
  }));
  const shot = process.env.ZANTO_SCREENSHOT;
  await openFold('DRIFT.RCP');
  if (shot) await page.screenshot({ path: shot });
  await page.selectOption('#lang', 'ja');
  const fits = await fit();
  assert.deepEqual(fits.map(([, , ok]) => ok), [true, true, true, true], JSON.stringify(fits));
  assert.match(fits[2][1], /^ずれ [\d.]+ ティック$/);
  if (shot) await page.screenshot({ path: shot.replace(/\.png$/, '-ja.png') });
  await page.selectOption('#lang', 'en');
  // Phone size: nothing scrolls sideways but the roll's own box; the view
  // moves to the rows when a conversion starts.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.click('#convert');
  // At the top of the view, or as near as the page's end lets it come.
  const [top, scrolled, end] = await page.evaluate(() => [document.getElementById('converted').getBoundingClientRect().top,
    scrollY, document.documentElement.scrollHeight - innerHeight]);
  assert.ok(scrolled > 0 && (Math.abs(top) < 1 || scrolled >= end - 1), `the rows' section is ${top} px from the top of the view`);
  await rowsWhenDone(names.length);
  await reportsWhenDone();
  await openFold('DEMO.RCP');
  const wide = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  assert.ok(wide[0] <= wide[1], `the page is ${wide[0]} px wide in a ${wide[1]} px window`);
  const phone = process.env.ZANTO_PHONE_SCREENSHOT;
  if (phone) {
    // The rows as a phone shows them, folded.
    for (const open of await page.$$('.more[aria-expanded="true"]')) await open.click();
    await page.$eval('#converted', (e) => e.scrollIntoView());
    await page.screenshot({ path: phone });
    await page.selectOption('#lang', 'ja');
    await page.$eval('#converted', (e) => e.scrollIntoView());
    await page.screenshot({ path: phone.replace(/\.png$/, '-ja.png') });
    await page.selectOption('#lang', 'en');
  }
  await page.setViewportSize({ width: 1280, height: 800 });
});

test('a key struck again while it sounds: a red "changed" badge; sound as before writes what --mend writes', async () => {
  await page.selectOption('#timebase', '480');
  await page.uncheck('#rn');
  await page.uncheck('#mend');
  const names = ['GRID.RCP', 'RESTRUCK.RCP'];
  await pick(names);
  await page.click('#convert');
  await checkAgainstNative(names, ['-t480']);
  const plain = await badges();
  assert.deepEqual([plain['RESTRUCK.RCP'].verdict, plain['RESTRUCK.RCP'].word], ['changed', 'changed: 1 note added']);
  assert.equal(await page.$eval('[data-song="RESTRUCK.RCP"] .badge', (b) => b.title),
    'song: changed: 1 note added (measure 1, beat 2, key B1: struck again while it sounds)');
  assert.equal(plain['GRID.RCP'].verdict, 'exact');
  const red = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--drifts').trim());
  const probe = await page.evaluate((c) => { const e = document.createElement('i'); e.style.color = c; document.body.append(e); const v = getComputedStyle(e).color; e.remove(); return v; }, red);
  assert.equal(plain['RESTRUCK.RCP'].colour, probe, 'red as a drifting song');

  await page.check('#mend');
  await page.click('#convert');
  await checkAgainstNative(names, ['-t480', '--mend']);
  const mended = await badges();
  assert.deepEqual([mended['RESTRUCK.RCP'].verdict, mended['GRID.RCP'].verdict], ['exact', 'exact']);
  await page.uncheck('#mend');
});

test('a folder picked through the folder input: its tree in the rows and in the zip, names in UTF-8', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'zanto-web-folder-'));
  const tree = { 'album/disc 1/SONG18.RCP': 'SONG18.RCP', 'album/disc 1/ソング.RCP': 'ソング.RCP', 'album/SONG36.R36': 'SONG36.R36', 'album/notes.txt': 'notes.txt' };
  try {
    for (const [path, name] of Object.entries(tree)) {
      mkdirSync(dirname(join(dir, path)), { recursive: true });
      writeFileSync(join(dir, path), songs[name]);
    }
    await page.selectOption('#timebase', '480');
    await page.setInputFiles('#folder', join(dir, 'album'));
    assert.match(await page.textContent('.chosen'), /^4 files chosen from 1 folder\.$/);
    await page.click('#convert');
    const rows = await rowsWhenDone(3);
    assert.deepEqual(rows.map((r) => r.song), ['album/SONG36.R36', 'album/disc 1/SONG18.RCP', 'album/disc 1/ソング.RCP']);
    assert.deepEqual(await page.$$eval('#notsongs li', (items) => items.map((li) => li.dataset.file)), ['album/notes.txt']);
    const byPath = Object.fromEntries(rows.map((r) => [r.song, r]));
    const converted = [];
    for (const [path, name] of Object.entries(tree)) {
      if (name === 'notes.txt') continue;
      const native = runNative(name, songs[name], ['-t480']);
      assert.equal(byPath[path].status, 'ok', path);
      assert.equal(byPath[path].log, terminalText(native, name), `${path}: the console text`);
      if (name === 'ソング.RCP') assert.match(byPath[path].log, /\nNOW MAKING FILE ソング\.RCP\n/, 'a Japanese name shows as itself');
      converted.push([`t480/${path}`, sha256(native.files[name])]);
    }
    const zipHref = await page.$eval('#all a[download]', (a) => a.href);
    const zip = await fetchBytes(zipHref);
    // The zip in the order of the rows.
    const inRows = rows.map((r) => converted.find(([name]) => name === `t480/${r.song}`));
    assert.deepEqual(readZip(zip).map(([name, , , sum]) => [name, sum]), inRows);
    for (const [name, utf8, system, mode, unicodePath] of readZipMarks(zip)) {
      assert.deepEqual([utf8, system, mode, unicodePath], [true, 3, 0o100644, true], name);
    }
    // Debian's unzip lists the names as they are.
    if (spawnSync('unzip', ['-v']).error?.code !== 'ENOENT') {
      writeFileSync(join(dir, 't480.zip'), zip);
      const listed = spawnSync('unzip', ['-l', join(dir, 't480.zip')], { env: { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' } });
      assert.equal(listed.status, 0, String(listed.stderr));
      for (const [name] of converted) assert.ok(String(listed.stdout).includes(name), `unzip -l shows ${name}:\n${listed.stdout}`);
    }
  } finally {
    rmSync(dir, { recursive: true });
  }
});

test('the rows in the order of the command line, a count per badge that filters, a sort by name or by the largest change', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'zanto-web-order-'));
  // "a" before "a b" (folder by folder), though " " comes before "/".
  const tree = { 'set/x/GRID.RCP': 'GRID.RCP', 'set/DRIFT.RCP': 'DRIFT.RCP', 'set/a b/HAND.RCP': 'HAND.RCP',
    'set/a/DEMO.RCP': 'DEMO.RCP', 'set/BADSIG.RCP': 'BADSIG.RCP', 'set/cover.jpg': 'notes.txt' };
  try {
    for (const [path, name] of Object.entries(tree)) {
      mkdirSync(dirname(join(dir, path)), { recursive: true });
      writeFileSync(join(dir, path), songs[name]);
    }
    // The command line's folder form, one song at a time, names them in its
    // order when it runs again (each is skipped or fails).
    const folderForm = () => spawnSync(setting('ZANTO_NATIVE'), ['--out-dir', 'out', '--jobs', '1', '-t60', 'set'], { cwd: dir });
    folderForm();
    const run = folderForm();
    const cli = String(run.stdout + run.stderr).split('\n')
      .map((line) => Object.keys(tree).find((p) => line.startsWith(`${p}:`) || line.startsWith(`${p} `))).filter(Boolean);
    assert.equal(cli.length, 5, String(run.stdout + run.stderr));
    await page.selectOption('#timebase', '60');
    await page.uncheck('#rn');
    await page.setInputFiles('#folder', join(dir, 'set'));
    await page.click('#convert');
    await rowsWhenDone(5);
    await reportsWhenDone();
    // The view shows a change of the badges at the next frame.
    const state = () => page.evaluate(async () => new Promise(requestAnimationFrame)).then(() => page.evaluate(() => ({
      shown: [...document.querySelectorAll('#results [data-song]')].filter((r) => !r.hidden).map((r) => r.dataset.song),
      counts: Object.fromEntries([...document.querySelectorAll('#view [data-filter]')].filter((b) => !b.hidden)
        .map((b) => [b.dataset.filter, Number(b.dataset.count)])),
      pressed: document.querySelector('#view [aria-pressed="true"]').dataset.filter,
    })));
    const first = await state();
    assert.deepEqual(first.shown, cli);
    assert.deepEqual(first.shown, ['set/BADSIG.RCP', 'set/DRIFT.RCP', 'set/a/DEMO.RCP', 'set/a b/HAND.RCP', 'set/x/GRID.RCP']);
    const verdict = Object.fromEntries(await page.$$eval('#results [data-song]', (rows) => rows.map((r) => [r.dataset.song, r.dataset.verdict])));
    assert.deepEqual(first.counts, { all: 5, exact: 1, bounded: 1, drifts: 2, refused: 1 }, JSON.stringify(verdict));
    // A badge's button shows its rows alone; pressed again, every row.
    for (const filter of ['drifts', 'refused', 'exact']) {
      await page.click(`#view [data-filter="${filter}"]`);
      const now = await state();
      assert.deepEqual(now.shown, cli.filter((p) => verdict[p] === filter), filter);
      assert.equal(now.pressed, filter);
    }
    await page.click('#view [data-filter="exact"]');
    assert.deepEqual((await state()).shown, cli);
    // By file name; by the largest change (its size, as the native report
    // gives it), the refused song last.
    await page.selectOption('#sort', 'name');
    assert.deepEqual((await state()).shown, ['set/BADSIG.RCP', 'set/a/DEMO.RCP', 'set/DRIFT.RCP', 'set/x/GRID.RCP', 'set/a b/HAND.RCP']);
    await page.selectOption('#sort', 'change');
    const shift = (p) => Math.abs(JSON.parse(sjis.decode(runNative(tree[p], songs[tree[p]], ['--report=json', '-t60'], [tree[p]]).stdout)).max_shift);
    const byChange = (await state()).shown;
    assert.equal(byChange.at(-1), 'set/BADSIG.RCP');
    const sizes = byChange.slice(0, -1).map(shift);
    assert.deepEqual(sizes, [...sizes].sort((a, b) => b - a), `${byChange} by ${sizes}`);
    assert.equal(sizes.at(-1), 0);
    // A filter with the sort: the drifting songs, the larger change first.
    await page.click('#view [data-filter="drifts"]');
    assert.deepEqual((await state()).shown, byChange.filter((p) => verdict[p] === 'drifts'));
    await page.click('#view [data-filter="drifts"]');
    await page.selectOption('#sort', 'path');
    assert.deepEqual((await state()).shown, cli);
  } finally {
    rmSync(dir, { recursive: true });
  }
});

test('a worker per core: three cores, three workers, each converting some of the songs, the rows in their order', async () => {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  await context.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => 3 });
    const Real = window.Worker;
    window.songsPerWorker = [];
    window.Worker = class extends Real {
      constructor(...args) {
        super(...args);
        const at = window.songsPerWorker.push(0) - 1;
        const post = this.postMessage.bind(this);
        this.postMessage = (message, transfer) => {
          window.songsPerWorker[at] += message.songs?.length ?? 0;
          post(message, transfer);
        };
      }
    };
  });
  const saved = page;
  page = await context.newPage();
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  try {
    await page.goto(url);
    await page.waitForSelector('#convert:enabled');
    const names = ['BADSIG.RCP', 'DEMO.RCP', 'DRIFT.RCP', 'GRID.RCP', 'HAND.RCP', 'SILENT.RCP', 'SONG18.RCP', 'SONG36.R36'];
    await pick([...names].reverse());
    await page.selectOption('#timebase', '120');
    await page.click('#convert');
    await checkAgainstNative(names, ['-t120']);
    const perWorker = await page.evaluate(() => [window.songsPerWorker, document.getElementById('results').dataset.workers]);
    assert.equal(perWorker[0].length, 3);
    assert.equal(perWorker[1], '3');
    assert.equal(perWorker[0].reduce((a, b) => a + b), names.length);
    assert.ok(perWorker[0].every((n) => n > 0), `songs per worker: ${perWorker[0]}`);
  } finally {
    page = saved;
    await context.close();
  }
});

// The colours of the page, as the browser computes them: [r, g, b].
const rgb = (css) => css.match(/\d+/g).slice(0, 3).map(Number);

// The converted notes of the roll as drawn: per note of the list, the fill
// and the box in the page, and the pixel at its centre where the note is the
// topmost thing there (from a screenshot of the roll).
async function drawnNotes() {
  const view = await page.$('.roll-view');
  const shot = await view.screenshot();
  return page.evaluate(async (png) => {
    const roll = document.querySelector('.roll-view');
    const origin = roll.getBoundingClientRect();
    const image = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const swatches = Object.fromEntries([...document.querySelectorAll('.legend .swatch')]
      .map((s) => [s.className.replace('swatch ', ''), getComputedStyle(s).backgroundColor]));
    const notes = {};
    for (const rect of roll.querySelectorAll('rect.note')) {
      const box = rect.getBoundingClientRect();
      const cx = Math.floor(box.x + box.width / 2);
      const cy = Math.floor(box.y + box.height / 2);
      const topmost = document.elementFromPoint(cx, cy) === rect;
      notes[rect.dataset.note] = {
        fill: getComputedStyle(rect).fill,
        box: [box.x, box.y, box.width, box.height],
        pixel: topmost ? [...context.getImageData(cx - origin.x, cy - origin.y, 1, 1).data.slice(0, 3)] : null,
      };
    }
    const outline = document.querySelector('.roll .largest .outline')?.getBoundingClientRect();
    return {
      swatches,
      notes,
      marker: outline ? { box: [outline.x, outline.y, outline.width, outline.height],
        label: document.querySelector('.roll .largest text').textContent } : null,
      caption: document.querySelector('.roll figcaption').textContent,
    };
  }, shot.toString('base64'));
}

test('a song that drifts at -t60: the piano roll draws the shifted notes in the shift colours', async () => {
  await page.selectOption('#timebase', '60');
  await page.uncheck('#rn');
  await pick(['DRIFT.RCP']);
  await page.click('#convert');
  await checkAgainstNative(['DRIFT.RCP'], ['-t60']);
  await openFold('DRIFT.RCP');
  const native = JSON.parse(sjis.decode(runNative('DRIFT.RCP', songs['DRIFT.RCP'], ['--report=notes', '-t60'], ['DRIFT.RCP']).stdout));
  assert.equal(native.verdict, 'drifts');
  const shift = ([, , inStart, inEnd, outStart, outEnd]) => Math.max(Math.abs(outStart - inStart), Math.abs(outEnd - inEnd));
  const order = ['s0', 's1', 's2', 's3', 's4'];

  // The roll opens on the track of the song's largest shift.
  assert.equal(await page.$eval('.roll select', (s) => s.value), String(native.max_shift_track));
  const shot = process.env.ZANTO_ROLL_SCREENSHOT;
  if (shot) await (await page.$('#results [data-song] .report')).screenshot({ path: shot });
  const drawn = await drawnNotes();
  const list = native.tracks.find((t) => t.track === native.max_shift_track).note_list;
  assert.equal(Object.keys(drawn.notes).length, list.length, 'a rectangle per converted note');
  const inPlace = rgb(drawn.swatches.s0);
  const shiftColours = order.slice(1).map((k) => drawn.swatches[k]);
  let sampled = 0;
  let lastClass = 0;
  const byShift = list.map((note, i) => [shift(note), i]).sort((a, b) => a[0] - b[0]);
  for (const [size, i] of byShift) {
    const { fill, pixel } = drawn.notes[i];
    const what = `note ${i} (${list[i]}), shifted by ${size}`;
    if (size === 0) {
      assert.equal(fill, drawn.swatches.s0, what);
    } else {
      // A shift colour, never a smaller shift's.
      assert.ok(shiftColours.includes(fill), `${what}: ${fill}`);
      const cls = shiftColours.indexOf(fill) + 1;
      assert.ok(cls >= lastClass, `${what}: colour of shift class ${cls} after ${lastClass}`);
      lastClass = cls;
    }
    if (pixel) {
      assert.deepEqual(pixel, rgb(fill), `${what}: the pixel at its centre`);
      sampled += 1;
    }
  }
  assert.ok(sampled >= list.length - 2, `pixels checked of ${sampled} notes`);
  const inPlaceCount = byShift.filter(([size]) => size === 0).length;
  assert.equal(inPlaceCount, 6, 'the six quarter notes stay in place');
  assert.ok(lastClass >= 3, 'the drift reaches the colour of shifts up to an eighth note');
  assert.notDeepEqual(inPlace, rgb(shiftColours[0]));

  // The largest shift: its note outlined, its size written beside it.
  const [largestSize, largest] = byShift[byShift.length - 1];
  assert.equal(largestSize, native.max_shift);
  const [nx, ny, nw, nh] = drawn.notes[largest].box;
  const [mx, my, mw, mh] = drawn.marker.box;
  assert.ok(mx < nx && my < ny && mx + mw > nx + nw && my + mh > ny + nh, `the marker ${drawn.marker.box} round ${drawn.notes[largest].box}`);
  assert.equal(drawn.marker.label, `largest shift +${native.max_shift} ticks`);
  assert.match(drawn.caption, new RegExp(`the largest shift, \\+${native.max_shift} ticks .* is note ${largest + 1} `));

  // Twice the width of a quarter note draws every note twice as far apart.
  const span = async () => page.$$eval('.roll rect.note', (rects) => rects.at(-1).x.baseVal.value - rects[0].x.baseVal.value);
  const narrow = await span();
  await page.selectOption('.roll select >> nth=1', '48');
  assert.ok(Math.abs((await span()) - 2 * narrow) < 0.01, `${narrow} then ${await span()}`);
  await page.selectOption('.roll select >> nth=1', '24');

  // The other track, chosen with the keyboard: the bass stays in place.
  await page.focus('.roll select');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.$eval('.roll select', (s) => s.value), '2');
  const bass = await drawnNotes();
  assert.equal(Object.keys(bass.notes).length, 7);
  for (const note of Object.values(bass.notes)) assert.equal(note.fill, bass.swatches.s0);
  assert.equal(bass.marker, null);
  assert.match(bass.caption, /^Track 2: 7 notes, 0 moved\.$/);
  // Then the width of a quarter note, then the roll itself, which scrolls.
  const reached = [];
  for (let i = 0; i < 2; i++) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.className || document.activeElement.id));
  }
  assert.deepEqual(reached.map((o) => o.replace(/^roll\d+-/, '')), ['zoom', 'roll-view']);
});

test('notes without a match: drawn on the side they are on; a song without notes', async () => {
  await page.selectOption('#timebase', '60');
  await page.check('#rn');
  await pick(['SONG18.RCP', 'SILENT.RCP']);
  await page.click('#convert');
  await checkAgainstNative(['SILENT.RCP', 'SONG18.RCP'], ['-t60', '-rn']);
  await openFold('SONG18.RCP');
  await openFold('SILENT.RCP');
  assert.deepEqual(await page.$eval('[data-song="SILENT.RCP"] .report', (r) => [
    r.querySelectorAll('.tracks li').length, r.querySelector('.verdict').textContent, r.querySelector('figure').textContent,
  ]), [0, 'song: exact', 'No track has notes to draw.']);
  const native = JSON.parse(sjis.decode(runNative('SONG18.RCP', songs['SONG18.RCP'], ['--report=notes', '-t60', '-rn'], ['SONG18.RCP']).stdout));
  // A track with notes on one side only, of both kinds.
  const track = native.tracks.find((t) => t.note_list.some((n) => n[2] === null) && t.note_list.some((n) => n[4] === null));
  assert.ok(track, 'the song has a track with notes on either side alone');
  await page.selectOption('[data-song="SONG18.RCP"] .roll select >> nth=0', String(track.track));
  const drawn = await page.evaluate(() => ({
    extra: [...document.querySelectorAll('.roll rect.note.extra')].map((r) => [Number(r.dataset.note), getComputedStyle(r).fill]),
    rects: document.querySelectorAll('.roll rect.note').length,
    missing: (document.querySelector('.roll .ghost.missing').getAttribute('d').match(/M/g) ?? []).length,
    colour: getComputedStyle(document.querySelector('.legend .swatch.extra')).backgroundColor,
  }));
  const onlyConverted = track.note_list.flatMap((n, i) => (n[2] === null ? [i] : []));
  const onlyInput = track.note_list.filter((n) => n[4] === null).length;
  assert.deepEqual(drawn.extra.map(([i]) => i), onlyConverted);
  for (const [, fill] of drawn.extra) assert.equal(fill, drawn.colour);
  assert.equal(drawn.rects, track.note_list.length - onlyInput, 'a rectangle per converted note');
  assert.equal(drawn.missing, onlyInput, 'an outline per note of the input alone');
});

test('the largest benchmark song', async () => {
  await page.selectOption('#timebase', '96');
  await page.uncheck('#rn');
  await pick(['BIG.R36', 'SONG18.RCP']);
  await page.click('#convert');
  await checkAgainstNative(['BIG.R36', 'SONG18.RCP'], ['-t96']);
});

test('1,000 songs: the progress bar reaches its end, rows come as they finish, the page answers meanwhile', async () => {
  const count = 1000;
  const files = Array.from({ length: count }, (_, i) => ({
    name: `S${String(i).padStart(4, '0')}.${i % 10 === 9 ? 'R36' : 'RCP'}`,
    mimeType: 'application/octet-stream',
    buffer: Buffer.from(i % 10 === 9 ? buildSong([onTheGrid(4 + (i % 7))], 36) : buildSong([handPlayed(4 + (i % 13))])),
  }));
  await page.selectOption('#timebase', '480');
  await page.setInputFiles('#files', files);
  // The page's own clock: the longest wait between two timer ticks while it works.
  await page.evaluate(() => {
    // The turns in which rows got their data-status.
    window.rowBatches = 0;
    new MutationObserver((changes) => {
      if (changes.some((c) => c.attributeName === 'data-status')) window.rowBatches += 1;
    }).observe(document.getElementById('results'), { subtree: true, attributes: true, attributeFilter: ['data-status'] });
    window.gaps = { last: performance.now(), longest: 0 };
    window.gaps.timer = setInterval(() => {
      const now = performance.now();
      window.gaps.longest = Math.max(window.gaps.longest, now - window.gaps.last);
      window.gaps.last = now;
    }, 20);
  });
  const started = Date.now();
  await page.click('#convert');
  const seen = [];
  for (;;) {
    const asked = Date.now();
    const state = await page.evaluate(() => ({
      value: document.getElementById('progress').value,
      max: document.getElementById('progress').max,
      rows: document.querySelectorAll('#results [data-status]').length,
    }));
    seen.push({ ...state, answer: Date.now() - asked });
    if (state.value === state.max) break;
    assert.ok(Date.now() - started < 240000, 'the songs convert within four minutes');
    await new Promise((resolve) => { setTimeout(resolve, 100); });
  }
  const ms = Date.now() - started;
  const longest = await page.evaluate(() => {
    clearInterval(window.gaps.timer);
    return window.gaps.longest;
  });
  const max = seen.at(-1).max;
  assert.equal(max, 2 * count);
  const batches = await page.evaluate(() => window.rowBatches);
  assert.ok(batches > 1, `rows appear before the last song is converted: in ${batches} turns`);
  assert.equal(await page.$eval('#results', (r) => r.dataset.workers), String(await page.evaluate(() => navigator.hardwareConcurrency)));
  const values = seen.map((s) => s.value);
  assert.deepEqual(values, [...values].sort((a, b) => a - b), 'the bar only moves forward');
  assert.ok(longest < 1000, `the page's timer waited at most ${longest} ms`);
  const answers = seen.map((s) => s.answer).sort((a, b) => a - b);
  const verdicts = await page.$$eval('#results [data-song]', (rows) => rows.map((r) => r.dataset.verdict));
  assert.equal(verdicts.length, count);
  assert.deepEqual([...new Set(verdicts)], ['exact']);
  assert.equal(await page.$eval('#all a[download]', (a) => [a.download, a.dataset.count].join(' ')), 't480.zip 1000');
  // No song was copied into a blob before its link was reached; the focus
  // makes the one it reaches.
  const hrefs = () => page.$$eval('#results a[download]:not(.midi)', (links) => links.map((a) => a.getAttribute('href').split(':')[0]));
  assert.deepEqual([...new Set(await hrefs())], ['#']);
  await page.focus('[data-song="S0999.R36"] a[download]:not(.midi)');
  const after = await hrefs();
  assert.deepEqual([after.at(-1), after.filter((h) => h === 'blob').length], ['blob', 1]);
  console.log(`1,000 songs at -t480 in ${ms} ms; the page answered within ${answers.at(-1)} ms ` +
    `(median ${answers[answers.length >> 1]} ms over ${answers.length} questions); its timer waited at most ${Math.round(longest)} ms`);
});

// The onsets of a rendered sound: the times (seconds) at which it rises above
// a tenth of its loudest after a silence of at least 20 ms.
function onsets(samples, sampleRate) {
  let loudest = 0;
  for (const v of samples) loudest = Math.max(loudest, Math.abs(v));
  const threshold = loudest / 10;
  const quiet = Math.round(0.02 * sampleRate);
  const found = [];
  let since = quiet;
  for (let i = 0; i < samples.length; i++) {
    if (Math.abs(samples[i]) >= threshold) {
      if (since >= quiet) found.push(i / sampleRate);
      since = 0;
    } else {
      since += 1;
    }
  }
  return found;
}

// A drum track (channel 10, no transposition) of closed hi-hats a quarter
// note apart: four at the header's tempo, then a tempo change to `rate`/64
// of it and four more, at timebase 48.
function tempoSong(bpm, rate) {
  const hats = Array.from({ length: 4 }, () => [42, 48, 4, 110]);
  const song = buildSong([[...hats, [0xe7, 0, rate, 0], ...hats]]);
  song[0x1c0] = 48;
  song[0x1c1] = bpm;
  song[0x1c2] = 4;
  song[0x1c3] = 4;
  song[1414 + 4] = 9;
  song[1414 + 5] = 0x80;
  return song;
}

test('Play renders through an OfflineAudioContext at the song\'s tempo and its tempo change, the input and the converted song alike', async () => {
  for (const [bpm, rate] of [[150, 32], [90, 128]]) {
    const song = tempoSong(bpm, rate);
    const converted = runNative('T.RCP', song, ['-t480'], ['T.RCP', 'OUT.RCP']).files['OUT.RCP'];
    const rendered = await page.evaluate(async ([input, output]) => {
      const { midiOf } = await import('./midi.js');
      const { renderSide } = await import('./player.js');
      const out = [];
      for (const bytes of [input, output]) {
        const { samples, sampleRate } = await renderSide(await midiOf(Uint8Array.from(bytes), 'T.RCP'), 48000);
        out.push({ samples: [...samples], sampleRate });
      }
      return out;
    }, [[...song], [...converted]]);
    // The tempo after the change is in whole beats per minute.
    const quarter = 60 / bpm;
    const after = 60 / Math.floor((bpm * rate) / 64);
    const expected = [0, 1, 2, 3].map((k) => k * quarter).concat([0, 1, 2, 3].map((k) => 4 * quarter + k * after));
    rendered.forEach(({ samples, sampleRate }, side) => {
      const what = `${bpm} BPM, rate ${rate}, the ${side ? 'converted song' : 'input'}`;
      const heard = onsets(samples, sampleRate);
      assert.equal(heard.length, expected.length, `${what}: onsets at ${heard.map((v) => v.toFixed(3))}`);
      // The synthesizer starts notes at its blocks of 128 samples (2.7 ms):
      // each onset comes within one block and the hi-hat's attack.
      heard.forEach((v, i) => assert.ok(v >= expected[i] && v < expected[i] + 0.004, `${what}: onset ${i} at ${v} s for ${expected[i]} s`));
    });
  }
});

// The place of every part of a row's line, to show that nothing moves.
const linePlaces = (p, song) => p.$$eval(`[data-song="${song}"] .line, [data-song="${song}"] .line *`,
  (all) => all.map((e) => { const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round).join(' '); }));

test('Play from its button on a touch screen: it sounds, A and B switch by touch and by key, the row stays still, the roll follows, Stop stops', async () => {
  const context = await browser.newContext({ hasTouch: true, viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  const touch = await context.newPage();
  touch.on('pageerror', (error) => consoleErrors.push(String(error)));
  await touch.goto(url);
  await touch.waitForSelector('#convert:enabled');
  await touch.selectOption('#timebase', '60');
  await touch.setInputFiles('#files', [{ name: 'HAND.RCP', mimeType: 'application/octet-stream', buffer: Buffer.from(songs['HAND.RCP']) }]);
  await touch.click('#convert');
  await touch.waitForFunction(() => document.querySelector('[data-song="HAND.RCP"]')?.dataset.report === 'shown');
  const row = '[data-song="HAND.RCP"]';
  await touch.tap(`${row} .more`);
  const still = await linePlaces(touch, 'HAND.RCP');
  const playing = () => touch.$eval(row, (r) => r.dataset.playing ?? null);
  await touch.tap(`${row} .play`);
  await touch.waitForFunction((r) => document.querySelector(r).dataset.playing === 'input', row, { timeout: 30000 });
  assert.equal(await touch.textContent(`${row} .play`), 'Stop');
  assert.deepEqual(await touch.$$eval(`${row} .side`, (b) => b.map((e) => e.getAttribute('aria-pressed'))), ['true', 'false']);
  await touch.waitForFunction(() => document.querySelector('.roll .playhead').getAttribute('visibility') === 'visible');
  const first = await touch.$eval('.roll .playhead', (l) => Number(l.getAttribute('x1')));
  await touch.waitForTimeout(300);
  const later = await touch.$eval('.roll .playhead', (l) => Number(l.getAttribute('x1')));
  assert.ok(later > first, `the playing position moves: ${first} then ${later}`);
  await touch.tap(`${row} .side[data-side="b"]`);
  await touch.waitForFunction((r) => document.querySelector(r).dataset.playing === 'output', row);
  assert.deepEqual(await touch.$$eval(`${row} .side`, (b) => b.map((e) => e.getAttribute('aria-pressed'))), ['false', 'true']);
  assert.deepEqual(await linePlaces(touch, 'HAND.RCP'), still, 'the row does not move while it plays');
  await touch.tap(`${row} .side[data-side="a"]`);
  await touch.waitForFunction((r) => document.querySelector(r).dataset.playing === 'input', row);
  await touch.focus(`${row} .play`);
  await touch.keyboard.press('b');
  await touch.waitForFunction((r) => document.querySelector(r).dataset.playing === 'output', row);
  await touch.tap(`${row} .play`);
  assert.equal(await playing(), null);
  assert.equal(await touch.textContent(`${row} .play`), 'Play');
  assert.equal(await touch.$eval('.roll .playhead', (l) => l.getAttribute('visibility')), 'hidden');
  assert.deepEqual(await touch.$$eval(`${row} .side`, (b) => b.map((e) => e.disabled)), [true, true]);
  assert.deepEqual(await linePlaces(touch, 'HAND.RCP'), still, 'the row is as it was');
  await context.close();
});

test('the MIDI download of each row and the zip with the MIDI files are the bytes of zanto --midi', async () => {
  const names = ['GRID.RCP', 'HAND.RCP'];
  for (const args of [['-t480'], ['-t60', '-rn']]) {
    await page.selectOption('#timebase', args[0].slice(2));
    await page.setChecked('#rn', args.includes('-rn'));
    await pick(names);
    await page.click('#convert');
    await rowsWhenDone(names.length);
    const folder = `t${args[0].slice(2)}${args.includes('-rn') ? '-rn' : ''}`;
    const expected = [];
    for (const name of names) {
      const native = runNative(name, songs[name], ['--midi', ...args], [name, 'OUT']);
      assert.equal(native.status, 0, `zanto --midi ${args.join(' ')} ${name}`);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(`[data-song="${name}"] a.midi`)]);
      const midiName = name.replace(/\.RCP$/, '.mid');
      assert.equal(download.suggestedFilename(), midiName);
      assert.deepEqual(new Uint8Array(readFileSync(await download.path())), native.files['OUT.mid'], `${name} ${args.join(' ')}: the MIDI download`);
      const song = runNative(name, songs[name], args).files[name];
      expected.push([`${folder}/${name}`, sha256(song)], [`${folder}/${midiName}`, sha256(native.files['OUT.mid'])]);
    }
    for (const withMidi of [true, false]) {
      await page.setChecked('#zip-midi', withMidi);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#all a[download]')]);
      const entries = readZip(new Uint8Array(readFileSync(await download.path()))).map(([name, , , sum]) => [name, sum]);
      assert.deepEqual(entries, withMidi ? expected : expected.filter(([name]) => !name.endsWith('.mid')),
        `${args.join(' ')}: the zip ${withMidi ? 'with' : 'without'} the MIDI files`);
    }
  }
});

// Lines of the report in Japanese, of songs converted at -t60.
const JA = {
  DEMO: 'ソング全体: 誤差 1.5 ティック以内 (テンポ 120 で 12.5 ミリ秒)',
  DRIFT: 'ソング全体: 別の時刻に鳴る音・イベント 37、最大 20.25 ティック遅れ (四分音符 0.34 個分、テンポ 71 で 285.2 ミリ秒、トラック 1)。最初のずれ: トラック 1 の 2 小節 4 拍',
  DRIFT_TRACK: 'トラック 1: 音符 46、その他のイベント 0。開始 +0〜+20.25 ティック (四分音符 +0〜+0.34 個分)、' +
    '終わり -0.25〜+19.5 ティック (四分音符 -0.004〜+0.33 個分)。1 ティック以上長くなる音 0、短くなる音 20。' +
    '別の時刻に鳴る音・イベント 37 (最初のずれ: 2 小節 4 拍)',
  SONG18: 'ソング全体: 別の時刻に鳴る音・イベント 3489、終わりが最大 69.25 ティック遅れ (四分音符 1.15 個分、テンポ 114 で 607.5 ミリ秒、トラック 15)。最初のずれ: トラック 3 の 3 小節 1 拍',
};

test('the page in Japanese where the browser asks for it, with a switch; the console text as it is', async () => {
  const context = await browser.newContext({ locale: 'ja-JP', viewport: { width: 1280, height: 800 } });
  const ja = await context.newPage();
  ja.on('pageerror', (error) => consoleErrors.push(String(error)));
  await ja.goto(url);
  await ja.waitForSelector('#convert:enabled');
  const words = () => ja.evaluate(() => [document.documentElement.lang, document.getElementById('convert').textContent,
    document.getElementById('lang').value]);
  assert.deepEqual(await words(), ['ja', '変換', 'ja']);
  assert.deepEqual(await ja.$$eval('#files, #folder', (inputs) => inputs.map((i) => i.labels[0].textContent)), ['ファイル…', 'フォルダー…']);
  await ja.setInputFiles('#files', [{ name: 'ソング.RCP', mimeType: 'application/octet-stream', buffer: Buffer.from(songs['ソング.RCP']) },
    { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from(songs['notes.txt']) }]);
  await ja.click('#convert');
  await ja.waitForFunction(() => document.querySelector('[data-song="ソング.RCP"]')?.dataset.report);
  const native = runNative('ソング.RCP', songs['ソング.RCP'], ['-t96']);
  const row = () => ja.evaluate(() => [...document.querySelectorAll('[data-song], #notsongs li')].map((r) => (r.dataset.song
    ? [r.querySelector('.badge').textContent, r.querySelector('.log').textContent] : [r.dataset.file, r.textContent])));
  assert.deepEqual(await row(), [['完全一致', terminalText(native, 'ソング.RCP')], ['notes.txt', 'notes.txt はソングではありません。変換できるのは .RCP と .R36 のファイルだけです。']]);
  assert.equal(await ja.textContent('#notsongs summary'), 'ソングではないファイル: 1 個');
  await ja.selectOption('#lang', 'en');
  assert.deepEqual(await words(), ['en', 'Convert', 'en']);
  assert.deepEqual(await row(), [['exact', terminalText(native, 'ソング.RCP')], ['notes.txt', 'notes.txt is not a song: only .RCP and .R36 files are converted.']]);
  assert.equal(await ja.textContent('#notsongs summary'), 'not songs: 1 file');
  await ja.selectOption('#lang', 'ja');

  // The report's lines in Japanese, from the report's fields; in English as the program writes them.
  await ja.selectOption('#timebase', '60');
  await ja.setInputFiles('#files', ['GRID.RCP', 'DEMO.RCP', 'DRIFT.RCP', 'SONG18.RCP'].map((name) => ({
    name, mimeType: 'application/octet-stream', buffer: Buffer.from(songs[name]) })));
  await ja.click('#convert');
  await ja.waitForFunction(() => [...document.querySelectorAll('[data-song]')].every((r) => r.dataset.report));
  const lines = () => ja.$$eval('[data-song] .report', (reports) => reports.map((r) => [
    r.lang, ...[...r.querySelectorAll('.head p, .tracks li, .verdict')].map((line) => line.textContent)]));
  const japanese = await lines();
  assert.deepEqual(japanese.map((r) => [r[0], r.at(-1)]), [
    ['ja', JA.DEMO],
    ['ja', JA.DRIFT],
    ['ja', 'ソング全体: 完全一致'],
    ['ja', JA.SONG18],
  ]);
  assert.equal(japanese[1][1], JA.DRIFT_TRACK);
  await ja.selectOption('#lang', 'en');
  const english = await lines();
  ['DEMO.RCP', 'DRIFT.RCP', 'GRID.RCP', 'SONG18.RCP'].forEach((name, i) => {
    const text = sjis.decode(runNative(name, songs[name], ['--report', '-t60'], [name]).stdout);
    assert.deepEqual(english[i], ['en', ...text.split('\n').filter((line) => line !== '')], name);
    assert.equal(english[i].length, japanese[i].length, `${name}: as many lines in Japanese`);
  });
  // The choice is kept for the next visit.
  await ja.reload();
  await ja.waitForSelector('#convert:enabled');
  assert.deepEqual(await words(), ['en', 'Convert', 'en']);
  await context.close();
});

test('no request outside 127.0.0.1 and no console error', () => {
  const outside = requests.filter((r) => !r.startsWith(`${origin}/`) && !r.startsWith('blob:') && !r.startsWith('data:'));
  assert.deepEqual(outside, []);
  assert.ok(requests.some((r) => r.endsWith('/zanto.wasm')), 'the module was fetched from the site');
  assert.deepEqual(consoleErrors, []);
});
