// The page in headless Chromium, served on 127.0.0.1: three songs picked,
// converted at -t480 and then at -t60 -rn by keyboard; the demo song dropped;
// the largest benchmark song. Every download and the zip are fetched and
// compared with the native output, a refused song shows its message, and the
// page asks nothing of another host and logs no console error.
// scripts/web_test.sh sets ZANTO_URL (the served site) and ZANTO_CHROMIUM;
// ZANTO_SCREENSHOT, when set, is where the screenshot of the demo song goes.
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

// Checks every row against the native run of the same song and options.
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
  const zipHref = await page.$eval('#all a[download]', (a) => a.href);
  assert.deepEqual(readZip(await fetchBytes(zipHref)).map(([name, , , sum]) => [name, sum]), converted, `${args.join(' ')}: the zip`);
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

test('the largest benchmark song', async () => {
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
