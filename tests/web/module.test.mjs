// The converter module under node, without a browser: every conversion gives
// the native binary's bytes (status, standard output, standard error, the
// converted song), and the module survives many calls.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { eventCodes, makeSongs, readZip, runNative, setting, sha256 } from './songs.mjs';

const site = setting('ZANTO_SITE');
const { default: createZanto } = await import(pathToFileURL(join(site, 'zanto.js')));
const { createConverter, converterOptions, TIMEBASES } = await import(pathToFileURL(join(site, 'converter.js')));
const { zipStored } = await import(pathToFileURL(join(site, 'zip.js')));
const { consoleText } = await import(pathToFileURL(join(site, 'rows.js')));

// The page's worker loads zanto.wasm beside zanto.js by URL; under node the
// module gets its bytes directly.
const converter = await createConverter(createZanto, { wasmBinary: readFileSync(join(site, 'zanto.wasm')) });
const songs = makeSongs();

const CHOICES = TIMEBASES.flatMap((timebase) => [false, true].map((rn) => ({ timebase, rn })));

function label(name, choice) {
  return `${name} ${converterOptions(choice).join(' ')}`;
}

// Converts in the module and natively and compares everything; answers the
// module's result.
function compare(name, bytes, choice, expectedOutput) {
  const web = converter.convert(name, bytes, choice);
  const native = runNative(name, bytes, converterOptions(choice));
  const what = label(name, choice);
  assert.equal(web.status, native.status, what);
  assert.deepEqual(web.stdout, native.stdout, `${what}: standard output`);
  assert.deepEqual(web.stderr, native.stderr, `${what}: standard error`);
  assert.deepEqual(converter.workFiles(), [], `${what}: work files left in the module`);
  assert.deepEqual(native.workLeft, [], `${what}: work files left by the native run`);
  if (expectedOutput === null) {
    assert.equal(web.output, null, what);
    assert.deepEqual(Object.keys(native.files), [name], `${what}: the native run left the folder as it was`);
  } else {
    assert.equal(web.output.name, expectedOutput, what);
    assert.ok(native.files[expectedOutput], `${what}: native output ${expectedOutput}`);
    assert.deepEqual(web.output.bytes, native.files[expectedOutput], `${what}: converted song`);
  }
  return web;
}

test('the generated songs hold same-measure references and repeats', () => {
  for (const name of ['SONG18.RCP', 'SONG36.R36']) {
    const codes = eventCodes(songs[name]);
    for (const code of [0xfc, 0xf9, 0xf8]) assert.ok(codes.has(code), `${name} holds code ${code.toString(16)}`);
  }
});

test('18- and 36-track songs at every timebase, with and without -rn, give the native bytes', () => {
  for (const name of ['SONG18.RCP', 'SONG36.R36']) {
    for (const choice of CHOICES) {
      const web = compare(name, songs[name], choice, name);
      assert.equal(web.status, 0, label(name, choice));
    }
  }
});

// It is made to convert at the default timebase, each event to one.
test('the largest benchmark song (36 tracks of 16,000 events) gives the native bytes', () => {
  for (const choice of [{ timebase: 96, rn: false }, { timebase: 96, rn: true }]) {
    compare('BIG.R36', songs['BIG.R36'], choice, 'BIG.R36');
  }
});

test('names: a lower-case extension is found and the output gets the kind in upper case', () => {
  const cases = [
    ['song18.rcp', songs['SONG18.RCP'], 'song18.RCP'],
    ['Song36.r36', songs['SONG36.R36'], 'Song36.R36'],
  ];
  for (const [name, bytes, output] of cases) compare(name, bytes, { timebase: 120, rn: false }, output);
});

test('refused songs give the native status and message, and no song', () => {
  const both = [{ timebase: 480, rn: false }, { timebase: 60, rn: true }];
  const cases = [
    // Refused once its repeats are written out, so not with -rn.
    ['TOOMANY.RCP', 'トラック 3 のイベントが多すぎます', [{ timebase: 480, rn: false }, { timebase: 60, rn: false }]],
    ['CUT.R36', null, both],
    ['BADSIG.RCP', 'ＲＣＭのデータファイルではありません', both],
    ['EMPTY.RCP', null, both],
    ['notes.txt', 'ファイル notes.R36 がみつかりません', both],
  ];
  for (const [name, message, choices] of cases) {
    for (const choice of choices) {
      const web = compare(name, songs[name], choice, null);
      assert.equal(web.status, 1, label(name, choice));
      assert.notEqual(web.stderr.length, 0, `${label(name, choice)}: a message`);
      // The page shows the message decoded from Shift-JIS.
      if (message) assert.equal(consoleText(new Uint8Array(), web.stderr), `\n${message}\n`, label(name, choice));
    }
  }
});

test('the module keeps its stack over 100 conversions', () => {
  converter.convert('SONG18.RCP', songs['SONG18.RCP'], { timebase: 96, rn: false });
  const after_one = converter.stackPointer();
  const names = ['SONG18.RCP', 'SONG36.R36', 'BADSIG.RCP', 'TOOMANY.RCP'];
  for (let i = 0; i < 100; i++) {
    const name = names[i % names.length];
    converter.convert(name, songs[name], CHOICES[i % CHOICES.length]);
  }
  assert.equal(converter.stackPointer(), after_one);
  // And it still converts as the native binary does.
  compare('SONG36.R36', songs['SONG36.R36'], { timebase: 432, rn: true }, 'SONG36.R36');
});

test('the console text: standard output, then standard error, Shift-JIS decoded, line breaks kept', () => {
  const web = converter.convert('TOOMANY.RCP', songs['TOOMANY.RCP'], { timebase: 96, rn: false });
  const text = consoleText(web.stdout, web.stderr);
  assert.match(text, /^\n\nZANTO\.EXE {2}Ver\. 1\.03\nﾚｺﾝﾎﾟｰｻﾞ98 \(RCP R36\) FILE TIMEBASE ｺﾝﾊﾞｰﾀ\n/);
  assert.ok(text.endsWith('pass3\nT01 T02 T03 \nトラック 3 のイベントが多すぎます\n'), JSON.stringify(text.slice(-80)));
});

test('the zip of the converted songs unpacks to the same files', () => {
  const converted = ['SONG18.RCP', 'SONG36.R36'].map(
    (name) => converter.convert(name, songs[name], { timebase: 480, rn: false }).output,
  );
  const files = [...converted, { name: 'SONG18.RCP', bytes: new Uint8Array([1, 2, 3]) }, { name: '曲.RCP', bytes: new Uint8Array(0) }];
  const date = [2024, 6, 30, 12, 34, 56];
  assert.deepEqual(readZip(zipStored(files, new Date(2024, 5, 30, 12, 34, 56))), [
    ['SONG18.RCP', 0, date, sha256(files[0].bytes)],
    ['SONG36.R36', 0, date, sha256(files[1].bytes)],
    ['SONG18-2.RCP', 0, date, sha256(files[2].bytes)],
    ['曲.RCP', 0, date, sha256(files[3].bytes)],
  ]);
});
