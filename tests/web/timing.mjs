// Times of the page in headless Chromium against the native binary, in
// interleaved rounds: each round loads the page afresh, converts the demo song
// (the first conversion after the load) and then the benchmark's largest song
// (36 tracks of 16,000 events), and runs the native binary on the same two
// songs. A page time runs from the press of Convert to the row's data-status,
// and for the report to its data-report; a native time is the whole process
// (for the report: the conversion, `--report` and `--report=notes`, three
// runs for what the page gets from one call), with its work files in /dev/shm
// when there is one. With ZANTO_BEFORE_URL set (another build of the page,
// served), every round measures that page too, in turn with this one, and
// the ratios of this page's times to that one's are printed as well.
// Each round also converts 1,000 small generated songs (18 and 36 tracks) at
// -t480: in the page (and the other build's) from the press of Convert until
// the progress bar is full (every song converted and its timing checked),
// with the longest task of the page's thread meanwhile; natively as one
// process per song, one after the other.
// Prints each round, then the median of the per-round ratios with their
// range, and the load average.
//   node timing.mjs [ROUNDS]     (scripts/web_test.sh --timing sets the rest)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { buildSong, handPlayed, makeSongs, onTheGrid, setting } from './songs.mjs';

const rounds = Number(process.argv[2] ?? 11);
const here = dirname(fileURLToPath(import.meta.url));
const songs = { 'DEMO.RCP': readFileSync(join(here, '../../examples/DEMO.RCP')), 'BIG.R36': makeSongs()['BIG.R36'] };
const native = resolve(setting('ZANTO_NATIVE'));
const scratch = mkdtempSync(join(existsSync('/dev/shm') ? '/dev/shm' : tmpdir(), 'zanto-web-timing-'));
for (const [name, bytes] of Object.entries(songs)) writeFileSync(join(scratch, name), bytes);
// The 1,000 songs, as the browser test makes them.
const thousand = Array.from({ length: 1000 }, (_, i) => ({
  name: `S${String(i).padStart(4, '0')}.${i % 10 === 9 ? 'R36' : 'RCP'}`,
  mimeType: 'application/octet-stream',
  buffer: Buffer.from(i % 10 === 9 ? buildSong([onTheGrid(4 + (i % 7))], 36) : buildSong([handPlayed(4 + (i % 13))])),
}));
for (const song of thousand) writeFileSync(join(scratch, song.name), song.buffer);
const thousandRuns = thousand.map((song) => ['-t480', song.name, 'OUT']);

function nativeMs(name, runs = [[name, 'OUT']]) {
  const start = process.hrtime.bigint();
  for (const args of runs) {
    const run = spawnSync(native, args, { cwd: scratch, env: { ...process.env, TMP: `${scratch}/` }, maxBuffer: 64 << 20 });
    if (run.status !== 0) throw new Error(`native ${args.join(' ')}: status ${run.status}`);
  }
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// The three runs the page makes of a song: the conversion and both reports.
const nativeReportMs = (name) => nativeMs(name, [[name, 'OUT'], ['--report', name], ['--report=notes', name]]);

// Converts one song in the page: answers [ms to the converted row, ms to its
// report], so that the next conversion does not wait behind this report.
async function pageMs(page, name) {
  await page.setInputFiles('#files', [{ name, mimeType: 'application/octet-stream', buffer: Buffer.from(songs[name]) }]);
  return page.evaluate(() => new Promise((done, failed) => {
    const start = performance.now();
    const results = document.getElementById('results');
    let converted = null;
    const seen = new MutationObserver(() => {
      const row = results.querySelector('[data-status]');
      if (!row) return;
      if (row.dataset.status !== 'ok') {
        seen.disconnect();
        failed(new Error('not converted'));
      }
      converted ??= performance.now() - start;
      if (!row.dataset.report) return;
      seen.disconnect();
      done([converted, performance.now() - start]);
    });
    seen.observe(results, { subtree: true, attributes: true, childList: true });
    document.getElementById('convert').click();
  }));
}

// Converts the 1,000 songs at -t480 in the page: answers [ms from the press
// of Convert until the progress bar is full, the longest task of the page's
// thread meanwhile in ms (0 when none passed 50 ms, the least the browser
// reports)].
async function page1000(page) {
  await page.setInputFiles('#files', thousand);
  await page.selectOption('#timebase', '480');
  return page.evaluate(() => new Promise((done) => {
    const bar = document.getElementById('progress');
    let longest = 0;
    const tasks = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
    });
    tasks.observe({ type: 'longtask' });
    const start = performance.now();
    document.getElementById('convert').click();
    const poll = setInterval(() => {
      if (bar.max > 1 && bar.value === bar.max) {
        clearInterval(poll);
        const ms = performance.now() - start;
        // The tasks that ended by now are reported after a turn.
        setTimeout(() => {
          tasks.disconnect();
          done([ms, longest]);
        }, 100);
      }
    }, 5);
  }));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x) => x.toFixed(2);

const browser = await chromium.launch({
  executablePath: setting('ZANTO_CHROMIUM'),
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
// A fresh page of `url`, ready to convert: answers [context, page, ms to ready].
async function openPage(url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForSelector('#convert:enabled');
  return [context, page, Date.now() - t0];
}

const beforeUrl = process.env.ZANTO_BEFORE_URL;
const load = [loadavg()[0]];
const rows = [];
try {
  for (let r = 0; r < rounds; r++) {
    // The other build's page first in even rounds, second in odd ones.
    const before = {};
    const measureBefore = async () => {
      const [context, page, ready] = await openPage(beforeUrl);
      before.ready = ready;
      [before.demo, before.demoReport] = await pageMs(page, 'DEMO.RCP');
      [before.big, before.bigReport] = await pageMs(page, 'BIG.R36');
      [before.thousand, before.thousandLongest] = await page1000(page);
      await context.close();
    };
    if (beforeUrl && r % 2 === 0) await measureBefore();
    const [context, page, ready] = await openPage(setting('ZANTO_URL'));
    // Native and page in turn, the order swapped every round.
    const row = { ready };
    const onPage = async (song, key) => {
      [row[`${key}Page`], row[`${key}ReportPage`]] = await pageMs(page, song);
    };
    const natively = (song, key) => {
      row[`${key}Native`] = nativeMs(song);
      row[`${key}ReportNative`] = nativeReportMs(song);
    };
    for (const [song, key] of [['DEMO.RCP', 'demo'], ['BIG.R36', 'big']]) {
      if (r % 2 === 0) {
        await onPage(song, key);
        natively(song, key);
      } else {
        natively(song, key);
        await onPage(song, key);
      }
    }
    const onPage1000 = async () => {
      [row.thousandPage, row.thousandLongest] = await page1000(page);
    };
    const natively1000 = () => {
      row.thousandNative = nativeMs('', thousandRuns);
    };
    if (r % 2 === 0) {
      await onPage1000();
      natively1000();
    } else {
      natively1000();
      await onPage1000();
    }
    await context.close();
    if (beforeUrl && r % 2 === 1) await measureBefore();
    if (beforeUrl) Object.assign(row, { beforeReady: before.ready, demoBefore: before.demo, demoReportBefore: before.demoReport,
      bigBefore: before.big, bigReportBefore: before.bigReport, thousandBefore: before.thousand,
      thousandLongestBefore: before.thousandLongest });
    rows.push(row);
    console.log(`round ${r + 1}: ready ${row.ready} ms; demo page ${f(row.demoPage)} native ${f(row.demoNative)} ms,` +
      ` report ${f(row.demoReportPage)} / ${f(row.demoReportNative)} ms;` +
      ` largest page ${f(row.bigPage)} native ${f(row.bigNative)} ms, report ${f(row.bigReportPage)} / ${f(row.bigReportNative)} ms;` +
      ` 1,000 songs page ${f(row.thousandPage)} native ${f(row.thousandNative)} ms, longest task ${f(row.thousandLongest)} ms` +
      (beforeUrl ? `; before: ready ${row.beforeReady} ms, demo ${f(row.demoBefore)} / ${f(row.demoReportBefore)} ms,` +
        ` largest ${f(row.bigBefore)} / ${f(row.bigReportBefore)} ms, 1,000 songs ${f(row.thousandBefore)} ms,` +
        ` longest task ${f(row.thousandLongestBefore)} ms` : ''));
  }
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true });
}
load.push(loadavg()[0]);

for (const [what, p, n] of [['demo song, first conversion', 'demoPage', 'demoNative'], ['largest song', 'bigPage', 'bigNative'],
  ['demo song, to its report', 'demoReportPage', 'demoReportNative'], ['largest song, to its report', 'bigReportPage', 'bigReportNative'],
  ['1,000 songs, converted and checked (native: converted, a process each)', 'thousandPage', 'thousandNative']]) {
  const ratios = rows.map((row) => row[p] / row[n]);
  console.log(`${what}: page ${f(median(rows.map((row) => row[p])))} ms, native ${f(median(rows.map((row) => row[n])))} ms` +
    ` (medians); page/native ratio median ${f(median(ratios))}, range ${f(Math.min(...ratios))} to ${f(Math.max(...ratios))}`);
}
if (beforeUrl) {
  for (const [what, p, b] of [['demo song, first conversion', 'demoPage', 'demoBefore'], ['largest song', 'bigPage', 'bigBefore'],
    ['demo song, to its report', 'demoReportPage', 'demoReportBefore'], ['largest song, to its report', 'bigReportPage', 'bigReportBefore'],
    ['1,000 songs, converted and checked', 'thousandPage', 'thousandBefore']]) {
    const ratios = rows.map((row) => row[p] / row[b]);
    console.log(`${what}: this page ${f(median(rows.map((row) => row[p])))} ms, before ${f(median(rows.map((row) => row[b])))} ms` +
      ` (medians); this/before ratio median ${f(median(ratios))}, range ${f(Math.min(...ratios))} to ${f(Math.max(...ratios))}`);
  }
  console.log(`longest task during the 1,000 songs (0: none over 50 ms): before, median ${f(median(rows.map((row) => row.thousandLongestBefore)))} ms,` +
    ` largest ${f(Math.max(...rows.map((row) => row.thousandLongestBefore)))} ms`);
  console.log(`page load to ready before: median ${median(rows.map((row) => row.beforeReady))} ms`);
}
console.log(`longest task during the 1,000 songs (0: none over 50 ms): median ${f(median(rows.map((row) => row.thousandLongest)))} ms,` +
  ` largest ${f(Math.max(...rows.map((row) => row.thousandLongest)))} ms`);
console.log(`page load to ready: median ${median(rows.map((row) => row.ready))} ms`);
console.log(`rounds ${rounds}; load average (1 min) ${f(load[0])} before, ${f(load[1])} after, on ${cpus().length} cores`);
