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
const { readNotesReport } = await import(pathToFileURL(join(site, 'report.js')));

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

// The report of the module against the native binary's, in each form.
function compareReport(name, bytes, choice, form) {
  const web = converter.report(name, bytes, choice, form);
  const option = form ? `--report=${form}` : '--report';
  const native = runNative(name, bytes, [option, ...converterOptions(choice)], [name]);
  const what = `${option} ${label(name, choice)}`;
  assert.equal(web.status, native.status, what);
  assert.deepEqual(web.stdout, native.stdout, `${what}: standard output`);
  assert.deepEqual(web.stderr, native.stderr, `${what}: standard error`);
  assert.deepEqual(converter.workFiles(), [], `${what}: work files left in the module`);
  assert.deepEqual(Object.keys(native.files), [name], `${what}: no file but the song`);
  return web;
}

test('reports in every form give the native output, refused songs the native message', () => {
  const choices = [{ timebase: 60, rn: false }, { timebase: 120, rn: true }, { timebase: 480, rn: false }];
  for (const name of ['SONG18.RCP', 'SONG36.R36', 'DRIFT.RCP']) {
    for (const choice of choices) {
      for (const form of ['', 'json', 'notes']) {
        assert.equal(compareReport(name, songs[name], choice, form).status, 0, `${name} ${form}`);
      }
    }
  }
  for (const name of ['BADSIG.RCP', 'TOOMANY.RCP', 'notes.txt']) {
    for (const form of ['', 'notes']) {
      const web = compareReport(name, songs[name], { timebase: 96, rn: false }, form);
      assert.equal(web.status, 1, `${name} ${form}`);
      assert.notEqual(web.stderr.length, 0, `${name} ${form}: a message`);
    }
  }
});

test('the report of the notes as the page reads it: times per note and the larger shift of each', () => {
  const web = converter.report('DRIFT.RCP', songs['DRIFT.RCP'], { timebase: 60, rn: false }, 'notes');
  const json = JSON.parse(new TextDecoder().decode(web.stdout));
  const read = readNotesReport(new TextDecoder().decode(web.stdout));
  assert.equal(read.verdict, 'drifts');
  assert.deepEqual(read.tracks.map((t) => [t.track, t.keys.length]), [[1, 46], [2, 7]]);
  const [melody, bass] = read.tracks;
  assert.deepEqual([...melody.times.slice(0, 8)], json.tracks[0].note_list.slice(0, 2).flatMap((n) => n.slice(2)));
  // The drift grows to the last note, the song's largest shift; the first six
  // notes and the bass stay in place.
  assert.equal(Math.max(...melody.shifts.map(Math.abs)), read.maxShift);
  assert.equal(melody.shifts[45], read.maxShift);
  assert.deepEqual([...melody.shifts.slice(0, 6)], [0, 0, 0, 0, 0, 0]);
  assert.ok(melody.shifts.slice(6).every((s) => s !== 0));
  assert.deepEqual([...bass.shifts], [0, 0, 0, 0, 0, 0, 0]);

  // A note on one side only: no times on the other, no shift. Of a start and
  // an end shift the larger in size is the note's, with its sign.
  const cases = [
    [[60, 100, 0, 10, null, null], [0, 10, NaN, NaN], NaN],
    [[60, 100, null, null, 5, 15], [NaN, NaN, 5, 15], NaN],
    [[60, 100, 0, 12.5, 0, 11], [0, 12.5, 0, 11], -1.5],
    [[60, 100, 10, 20, 11.25, 20.5], [10, 20, 11.25, 20.5], 1.25],
  ];
  const notes = readNotesReport(JSON.stringify({
    timebase: 60, verdict: 'bounded', max_shift: -1.5, max_shift_track: 1,
    tracks: [{ track: 1, notes: 3, commands: 0, measures: [240], note_list: cases.map(([n]) => n) }],
  }));
  const [t] = notes.tracks;
  cases.forEach(([note, times, shift], i) => {
    assert.deepEqual([...t.times.slice(4 * i, 4 * i + 4)], times, JSON.stringify(note));
    assert.ok(Object.is(t.shifts[i], shift), `${JSON.stringify(note)}: shift ${t.shifts[i]}`);
  });
  assert.deepEqual([...t.keys], [60, 60, 60, 60]);
  assert.deepEqual([...t.measures], [240]);
});

test('the module keeps its stack over 100 conversions and some reports', () => {
  converter.convert('SONG18.RCP', songs['SONG18.RCP'], { timebase: 96, rn: false });
  const after_one = converter.stackPointer();
  const names = ['SONG18.RCP', 'SONG36.R36', 'BADSIG.RCP', 'TOOMANY.RCP'];
  for (let i = 0; i < 100; i++) {
    const name = names[i % names.length];
    converter.convert(name, songs[name], CHOICES[i % CHOICES.length]);
    if (i % 10 === 0) converter.report(name, songs[name], CHOICES[i % CHOICES.length], ['', 'json', 'notes'][i % 3]);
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
