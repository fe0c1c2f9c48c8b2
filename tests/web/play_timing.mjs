// The time from a press of Play to sound, in headless Chromium, on the
// benchmark's largest song (36 tracks of 16,000 events) converted at -t96.
// Each round opens a fresh browser context (an empty cache: the synthesizer
// and the soundfont are fetched as on a first visit), converts the song,
// presses Play (the first press: everything is fetched, the two MIDI files
// made and the synthesizers started), stops it and presses Play again (the
// second press: what is kept is reused). Sound is the first moment a tap on
// the page's audio output (an AnalyserNode beside every connection to the
// context's destination) holds a sample above 1/1000 of full scale; a time
// runs from the press (the click's event) to that moment.
// Prints each round, then the median and range of each time.
//   node play_timing.mjs [ROUNDS]     (scripts/web_test.sh --play-timing sets the rest)
import { chromium } from 'playwright-core';

import { makeSongs, setting } from './songs.mjs';

const rounds = Number(process.argv[2] ?? 5);
const big = makeSongs()['BIG.R36'];

// In the page before its scripts: the tap and the press's time.
function listen() {
  const connect = AudioNode.prototype.connect;
  const taps = new Map();
  AudioNode.prototype.connect = function tapped(target, ...rest) {
    if (target instanceof AudioDestinationNode && !(this instanceof AnalyserNode)) {
      let tap = taps.get(target.context);
      if (!tap) {
        tap = target.context.createAnalyser();
        tap.fftSize = 2048;
        taps.set(target.context, tap);
        const data = new Float32Array(tap.fftSize);
        const poll = setInterval(() => {
          tap.getFloatTimeDomainData(data);
          if (window.pressed !== undefined && window.sounded === undefined && data.some((v) => Math.abs(v) > 1e-3)) {
            window.sounded = performance.now();
          }
        }, 2);
        window.addEventListener('pagehide', () => clearInterval(poll));
      }
      connect.call(this, tap);
    }
    return connect.call(this, target, ...rest);
  };
  document.addEventListener('click', (event) => {
    if (event.target.closest?.('.play') && window.pressed === undefined) window.pressed = performance.now();
  }, true);
}

const browser = await chromium.launch({
  executablePath: setting('ZANTO_CHROMIUM'),
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
const times = { first: [], second: [] };
try {
  for (let round = 1; round <= rounds; round++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript(listen);
    await page.goto(setting('ZANTO_URL'));
    await page.waitForSelector('#convert:enabled');
    await page.selectOption('#timebase', '96');
    await page.setInputFiles('#files', [{ name: 'BIG.R36', mimeType: 'application/octet-stream', buffer: Buffer.from(big) }]);
    await page.click('#convert');
    await page.waitForFunction(() => document.querySelector('[data-song="BIG.R36"]')?.dataset.report === 'shown', null, { timeout: 120000 });
    const row = '[data-song="BIG.R36"]';
    const press = async () => {
      await page.evaluate(() => { delete window.pressed; delete window.sounded; });
      await page.click(`${row} .play`);
      await page.waitForFunction(() => window.sounded !== undefined, null, { timeout: 120000, polling: 5 });
      return page.evaluate(() => window.sounded - window.pressed);
    };
    const first = await press();
    await page.click(`${row} .play`); // Stop
    await page.waitForFunction((r) => !('playing' in document.querySelector(r).dataset), row);
    await page.waitForTimeout(300);
    const second = await press();
    await page.click(`${row} .play`);
    times.first.push(first);
    times.second.push(second);
    console.log(`round ${round}: first press to sound ${first.toFixed(0)} ms, second press ${second.toFixed(0)} ms`);
    await context.close();
  }
} finally {
  await browser.close();
}
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
for (const [which, v] of Object.entries(times)) {
  console.log(`${which} press to sound: median ${median(v).toFixed(0)} ms (${Math.min(...v).toFixed(0)}–${Math.max(...v).toFixed(0)}) over ${v.length} rounds`);
}
