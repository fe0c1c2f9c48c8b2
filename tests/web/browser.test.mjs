// The page in headless Chromium, served on 127.0.0.1: three songs picked,
// converted at -t480 and then at -t60 -rn by keyboard; the demo song dropped;
// a song that drifts at -t60 and its piano roll; notes without a match; the
// largest benchmark song. Every download, the zip and every report are
// compared with the native output, a refused song shows its message, and the
// page asks nothing of another host and logs no console error.
// scripts/web_test.sh sets ZANTO_URL (the served site) and ZANTO_CHROMIUM;
// ZANTO_SCREENSHOT, when set, is where the screenshot of the demo song goes;
// ZANTO_ROLL_SCREENSHOT, that of the report and piano roll of a drifting song.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { makeSongs, readZip, runNative, setting, sha256 } from './songs.mjs';

const url = setting('ZANTO_URL');
const origin = new URL(url).origin;
const songs = makeSongs();
const demo = new Uint8Array(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../examples/DEMO.RCP')));
const sjis = new TextDecoder('shift_jis');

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
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 900, height: 720 } });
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
    name, mimeType: 'application/octet-stream', buffer: Buffer.from(name === 'DEMO.RCP' ? demo : songs[name]),
  })));
}

// Drops the songs on the drop zone, as a file manager would.
async function drop(names) {
  const files = names.map((name) => [name, Buffer.from(name === 'DEMO.RCP' ? demo : songs[name]).toString('base64')]);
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
    const links = [...row.querySelectorAll('a[download]')];
    return {
      song: row.dataset.song,
      status: row.dataset.status,
      log: row.querySelector('.log').textContent,
      links: links.map((a) => ({ name: a.download, href: a.href })),
      siblings: row.parentElement.children.length,
    };
  }));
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
    const log = row.querySelector('.log').textContent;
    if (!report) return { log, report: null };
    const lines = [...report.querySelectorAll('.tracks li'), report.querySelector('.verdict')];
    return { log, report: { status: row.dataset.report, text: lines.map((line) => `${line.textContent}\n`).join('') } };
  }));
}

// Checks every row against the native run of the same song and options:
// the console text, the download, and the report of what it did to the timing.
async function checkAgainstNative(names, args) {
  const rows = await rowsWhenDone(names.length);
  assert.deepEqual(rows.map((r) => r.song), names);
  assert.equal(await page.$$eval('[data-song]', (all) => all.length), names.length, 'no other element has data-song');
  const converted = [];
  for (const row of rows) {
    const native = runNative(row.song, songs[row.song], args);
    const what = `${row.song} ${args.join(' ')}`;
    assert.equal(row.siblings, names.length, `${what}: #results holds the songs alone`);
    assert.equal(row.log, sjis.decode(native.stdout) + sjis.decode(native.stderr), `${what}: console text`);
    if (native.status === 0) {
      assert.equal(row.status, 'ok', what);
      assert.equal(row.links.length, 1, what);
      const { name, href } = row.links[0];
      assert.equal(name, row.song, what);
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
    const zipHref = await page.$eval('#all a[download]', (a) => a.href);
    assert.deepEqual(readZip(await fetchBytes(zipHref)).map(([name, , , sum]) => [name, sum]), converted, `${args.join(' ')}: the zip`);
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
    labelled: ['files', 'timebase', 'rn'].map((id) => document.getElementById(id).labels.length),
  }));
  assert.deepEqual(state, {
    multiple: true,
    values: ['60', '96', '120', '144', '192', '240', '288', '336', '384', '432', '480'],
    timebase: '96',
    rn: false,
    labelled: [1, 1, 1],
  });
});

test('three songs at -t480, then again at -t60 -rn with the keyboard alone', async () => {
  const names = ['SONG18.RCP', 'SONG36.R36', 'BADSIG.RCP'];
  await pick(names);
  await page.selectOption('#timebase', '480');
  await page.click('#convert');
  const first = await checkAgainstNative(names, ['-t480']);
  assert.match(first[2].log, /\nＲＣＭのデータファイルではありません\n$/);

  // Tab reaches every control in order; the selection is kept.
  await page.focus('#files');
  const order = [];
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(order, ['timebase', 'rn', 'convert']);
  await page.focus('#timebase');
  await page.keyboard.press('Home');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  await page.keyboard.press('Tab');
  assert.deepEqual(await page.evaluate(() => [timebase.value, rn.checked, files.files.length]), ['60', true, 3]);
  await page.keyboard.press('Enter');
  await checkAgainstNative(names, ['-t60', '-rn']);
});

test('the demo song and a file that is no song, dropped; the screenshot', async () => {
  await page.selectOption('#timebase', '96');
  await page.uncheck('#rn');
  await drop(['DEMO.RCP', 'notes.txt']);
  assert.deepEqual(await page.evaluate(() => [...files.files].map((f) => f.name)), ['DEMO.RCP', 'notes.txt']);
  await page.click('#convert');
  songs['DEMO.RCP'] = demo;
  const rows = await checkAgainstNative(['DEMO.RCP', 'notes.txt'], ['-t96']);
  assert.ok(rows[1].log.endsWith('\nファイル notes.R36 がみつかりません\n'), rows[1].log);
  const shot = process.env.ZANTO_SCREENSHOT;
  if (shot) await page.screenshot({ path: shot, fullPage: true });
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
  await checkAgainstNative(['SONG18.RCP', 'SILENT.RCP'], ['-t60', '-rn']);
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

test('no request outside 127.0.0.1 and no console error', () => {
  const outside = requests.filter((r) => !r.startsWith(`${origin}/`) && !r.startsWith('blob:') && !r.startsWith('data:'));
  assert.deepEqual(outside, []);
  assert.ok(requests.some((r) => r.endsWith('/zanto.wasm')), 'the module was fetched from the site');
  assert.deepEqual(consoleErrors, []);
});
