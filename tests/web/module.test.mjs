// The library in WebAssembly under node, without a browser: the page's
// converter (converter.js) and the JavaScript API (zanto_api.js) give the
// native binary's bytes (status, the console text of both streams as one
// pipe gets them, the converted song, the three reports), from one call per
// song, and the module survives many calls.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';

import { buildSong, eventCodes, makeSongs, readZip, runNative, setting, sha256 } from './songs.mjs';

const site = setting('ZANTO_SITE');
const api = await import(pathToFileURL(join(site, 'zanto_api.js')));
const { createConverter } = await import(pathToFileURL(join(site, 'converter.js')));
const { zipStored } = await import(pathToFileURL(join(site, 'zip.js')));
const { readNotesReport } = await import(pathToFileURL(join(site, 'report.js')));

// The page's worker loads zanto.wasm beside zanto.js by URL; under node the
// module gets its bytes directly.
const converter = await createConverter({ wasmBinary: readFileSync(join(site, 'zanto.wasm')) });
const songs = makeSongs();
const sjis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder();

const CHOICES = (await api.timebases()).flatMap((timebase) => [false, true].map((rn) => ({ timebase, rn })));

// The command line's options for a choice of the page.
function nativeOptions({ timebase, rn }) {
  return rn ? [`-t${timebase}`, '-rn'] : [`-t${timebase}`];
}

function label(name, choice) {
  return `${name} ${nativeOptions(choice).join(' ')}`;
}

// Converts in the module and natively and compares everything; answers the
// module's result.
async function compare(name, bytes, choice, expectedOutput) {
  const web = await converter.convert(name, bytes, choice);
  const native = runNative(name, bytes, nativeOptions(choice), [name, name], { merged: true });
  const what = label(name, choice);
  assert.equal(web.status, native.status, what);
  assert.deepEqual(web.log, native.stdout, `${what}: console bytes of both streams`);
  assert.equal(web.logText, sjis.decode(native.stdout), `${what}: console text`);
  assert.deepEqual(native.workLeft, [], `${what}: work files left by the native run`);
  if (expectedOutput === null) {
    assert.equal(web.output, null, what);
    assert.deepEqual(Object.keys(native.files), [name], `${what}: the native run left the folder as it was`);
    assert.equal(web.reportText, null, what);
    assert.equal(web.reportNotes, null, what);
  } else {
    assert.equal(web.output.name, expectedOutput, what);
    assert.ok(native.files[expectedOutput], `${what}: native output ${expectedOutput}`);
    assert.deepEqual(web.output.bytes, native.files[expectedOutput], `${what}: converted song`);
    assert.equal(web.message, null, what);
    assert.equal(web.messageEn, null, what);
    assert.equal(web.inputTimebase, 48, what);
    assert.equal(web.outputTimebase, choice.timebase, what);
  }
  return web;
}

test('the generated songs hold same-measure references and repeats', () => {
  for (const name of ['SONG18.RCP', 'SONG36.R36']) {
    const codes = eventCodes(songs[name]);
    for (const code of [0xfc, 0xf9, 0xf8]) assert.ok(codes.has(code), `${name} holds code ${code.toString(16)}`);
  }
});

test('18- and 36-track songs at every timebase, with and without -rn, give the native bytes', async () => {
  for (const name of ['SONG18.RCP', 'SONG36.R36']) {
    for (const choice of CHOICES) {
      const web = await compare(name, songs[name], choice, name);
      assert.equal(web.status, 0, label(name, choice));
    }
  }
});

// It is made to convert at the default timebase, each event to one.
test('the largest benchmark song (36 tracks of 16,000 events) gives the native bytes', async () => {
  for (const choice of [{ timebase: 96, rn: false }, { timebase: 96, rn: true }]) {
    await compare('BIG.R36', songs['BIG.R36'], choice, 'BIG.R36');
  }
});

test('names: a lower-case extension is found and the output gets the kind in upper case', async () => {
  const cases = [
    ['song18.rcp', songs['SONG18.RCP'], 'song18.RCP'],
    ['Song36.r36', songs['SONG36.R36'], 'Song36.R36'],
  ];
  for (const [name, bytes, output] of cases) await compare(name, bytes, { timebase: 120, rn: false }, output);
});

test('refused songs give the native status and console text, the message with its meaning, and no song', async () => {
  const both = [{ timebase: 480, rn: false }, { timebase: 60, rn: true }];
  const cases = [
    // Refused once its repeats are written out, so not with -rn.
    ['TOOMANY.RCP', 'トラック 3 のイベントが多すぎます', [{ timebase: 480, rn: false }, { timebase: 60, rn: false }]],
    ['CUT.R36', null, both],
    ['BADSIG.RCP', 'ＲＣＭのデータファイルではありません', both],
    ['EMPTY.RCP', 'ファイル EMPTY.RCP が読み込めません', both],
  ];
  for (const [name, message, choices] of cases) {
    for (const choice of choices) {
      const what = label(name, choice);
      const web = await compare(name, songs[name], choice, null);
      assert.equal(web.status, 1, what);
      // The message: its Japanese line (the console's last), a line break, the English meaning.
      const japanese = web.logText.split('\n').at(-2);
      assert.ok(web.messageEn, `${what}: an English meaning`);
      assert.equal(web.message, `${japanese}\n${web.messageEn}`, what);
      if (message) {
        assert.equal(japanese, message, what);
        assert.ok(sjis.decode(web.log).endsWith(`\n${message}\n`), what);
      }
    }
  }
});

test('the reports of the one conversion equal the native --report and --report=notes', async () => {
  const choices = [{ timebase: 60, rn: false }, { timebase: 120, rn: true }, { timebase: 480, rn: false }];
  for (const name of ['SONG18.RCP', 'SONG36.R36', 'DRIFT.RCP', 'SILENT.RCP']) {
    for (const choice of choices) {
      const what = label(name, choice);
      const web = await converter.convert(name, songs[name], choice);
      assert.equal(web.status, 0, what);
      for (const [form, got] of [['', web.reportText], ['notes', web.reportNotes]]) {
        const option = form ? `--report=${form}` : '--report';
        const native = runNative(name, songs[name], [option, ...nativeOptions(choice)], [name]);
        assert.equal(native.status, 0, `${option} ${what}`);
        assert.equal(got, utf8.decode(native.stdout), `${option} ${what}`);
      }
    }
  }
});

test('the API with mend: as the native binary with --mend, and otherwise not', async () => {
  // Key 35 struck again while it sounds.
  const song = buildSong([[[35, 24, 240, 73], [35, 24, 30, 41], [40, 12, 6, 64], [41, 12, 6, 64], [42, 12, 6, 64], [43, 12, 6, 64]]]);
  const name = 'RESTRUCK.RCP';
  for (const mend of [false, true]) {
    const args = ['-t480', ...(mend ? ['--mend'] : [])];
    const native = runNative(name, song, args);
    assert.deepEqual(await api.convert(song, { timebase: 480, mend, name }), { status: 0, song: native.files[name], message: null }, args.join(' '));
    const json = runNative(name, song, ['--report=json', ...args], [name]);
    const report = await api.report(song, { timebase: 480, mend, name });
    assert.deepEqual(report, JSON.parse(utf8.decode(json.stdout)), args.join(' '));
    assert.equal(report.verdict, mend ? 'exact' : 'changed');
  }
});

test('the API: convert and report as the native binary, refusals with the message', async () => {
  for (const [name, timebase, keepRepeats] of [['SONG18.RCP', 480, false], ['SONG36.R36', 60, true], ['DRIFT.RCP', 0, false]]) {
    const args = [...(timebase ? [`-t${timebase}`] : []), ...(keepRepeats ? ['-rn'] : [])];
    const what = `${name} ${args.join(' ')}`;
    const native = runNative(name, songs[name], args);
    const got = await api.convert(songs[name], { timebase, keepRepeats, name });
    assert.deepEqual(got, { status: 0, song: native.files[name], message: null }, what);
    const json = runNative(name, songs[name], ['--report=json', ...args], [name]);
    assert.deepEqual(await api.report(songs[name], { timebase, keepRepeats, name }), JSON.parse(utf8.decode(json.stdout)), what);
  }
  // An ArrayBuffer and a view of part of one are songs too.
  const song = songs['SONG18.RCP'];
  const padded = new Uint8Array(song.length + 8);
  padded.set(song, 4);
  const want = (await api.convert(song, { timebase: 192 })).song;
  assert.deepEqual((await api.convert(song.slice().buffer, { timebase: 192 })).song, want);
  assert.deepEqual((await api.convert(new DataView(padded.buffer, 4, song.length), { timebase: 192 })).song, want);

  const refused = await api.convert(songs['BADSIG.RCP'], { name: 'BADSIG.RCP' });
  assert.equal(refused.status, 1);
  assert.equal(refused.song, null);
  assert.match(refused.message, /^ＲＣＭのデータファイルではありません\n\S/);
  await assert.rejects(api.report(songs['BADSIG.RCP'], { name: 'BADSIG.RCP' }), (e) => e.name === 'ZantoError' && e.status === 1 &&
    e.message === refused.message && typeof e.messageEn === 'string' && e.messageEn.length > 0);
  // A timebase not in the list: refused with its code and a message, no song.
  for (const timebase of [100, -96, 481, 96.5, '100', 2 ** 32 + 96]) {
    const bad = await api.convertEx(song, { timebase });
    assert.notEqual(bad.status, 0, `timebase ${timebase}`);
    assert.equal(bad.song, null, `timebase ${timebase}`);
    assert.equal(bad.codeName, 'ZANTO_BAD_TIMEBASE', `timebase ${timebase}`);
    assert.match(bad.messageEn, /^Timebase -?\d+ is not one of 60, 96, 120, .* or 480\. /, `timebase ${timebase}`);
  }
  // A timebase as a string of digits (a <select>'s value) is that number; anything else no number at all.
  assert.deepEqual((await api.convert(song, { timebase: '192' })).song, want);
  for (const timebase of ['abc', '', '96px', {}, true]) {
    await assert.rejects(api.convert(song, { timebase }), (e) => e instanceof TypeError && /timebase must be a number/.test(e.message), String(timebase));
  }
  // The codes of refusals, and what they name.
  assert.equal(refused.code, undefined, 'convert gives status, song and message alone');
  const signature = await api.convertEx(songs['BADSIG.RCP'], { name: 'BADSIG.RCP' });
  assert.equal(signature.codeName, 'ZANTO_NOT_A_SONG');
  assert.equal(signature.code, 4);
  const tooMany = await api.convertEx(songs['TOOMANY.RCP'], { timebase: 480, name: 'TOOMANY.RCP' });
  assert.deepEqual([tooMany.codeName, tooMany.track], ['ZANTO_TOO_MANY_EVENTS', 3]);
  assert.match(tooMany.fix, /-rn/);
  assert.equal((await api.convertEx(song, { mend: true })).codeName, 'ZANTO_OK');
  assert.equal((await api.convertEx(song, { kind: 36 })).tracks, 36);
  assert.deepEqual(await api.timebases(), [60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480]);
  assert.deepEqual(api.TIMEBASES, await api.timebases());
  await assert.rejects(api.convert('not bytes', {}), TypeError);
  for (const form of ['pdf', 'toString']) await assert.rejects(api.convertEx(song, { reports: [form] }), TypeError, form);
  assert.match(await api.version(), /^1\.03/);
});

test('the report of the notes as the page reads it: times per note and the larger shift of each', async () => {
  const web = await converter.convert('DRIFT.RCP', songs['DRIFT.RCP'], { timebase: 60, rn: false });
  const json = JSON.parse(web.reportNotes);
  const read = readNotesReport(web.reportNotes);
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

test('the module keeps its memory over 100 conversions with reports', async () => {
  const module = await api.init();
  const cycle = [['SONG18.RCP', 480, false], ['SONG36.R36', 60, true], ['BADSIG.RCP', 96, false],
    ['TOOMANY.RCP', 480, false], ['BIG.R36', 96, false], ['DRIFT.RCP', 60, false]];
  const round = async () => {
    for (const [name, timebase, rn] of cycle) await converter.convert(name, songs[name], { timebase, rn });
  };
  // Two rounds take the memory the round needs at most; sixteen more, with
  // the largest song in each, would make it grow by what any of them left.
  await round();
  await round();
  const before = module.HEAPU8.length;
  for (let i = 0; i < 16; i++) await round();
  assert.equal(module.HEAPU8.length, before, 'the memory did not grow');
  // And it still converts as the native binary does.
  await compare('SONG36.R36', songs['SONG36.R36'], { timebase: 432, rn: true }, 'SONG36.R36');
});

test('a song over the size cap is refused without being copied into the module', async () => {
  const module = await api.init();
  const song = songs['SONG18.RCP'];
  for (const size of [16 * 1024 * 1024 + 1, 64 * 1024 * 1024]) {
    const big = new Uint8Array(size);
    big.set(song);
    const before = module.HEAPU8.length;
    const got = await api.convertEx(big, { name: 'BIG.RCP' });
    assert.equal(module.HEAPU8.length, before, `${size}: the module's memory did not grow`);
    assert.equal(got.status, 1);
    assert.equal(got.song, null);
    assert.equal(got.codeName, 'ZANTO_TOO_BIG');
    assert.equal(got.messageEn, `BIG.RCP is too large to be a song: ${size} bytes, where the library takes at most 16 MiB.`);
  }
});

test('a song whose repeats play out to billions of notes: the report says it is too large, the song is made', async () => {
  const note = [60, 48, 40, 100];
  const nested = buildSong([[...Array(4).fill([0xf9, 0, 0, 0]), note, ...Array(4).fill([0xf8, 255, 0, 0])]]);
  const choice = { timebase: 480, keepRepeats: true, name: 'NEST.RCP' };
  const got = await api.convertEx(nested, { ...choice, reports: ['json', 'text'] });
  assert.equal(got.status, 0);
  assert.deepEqual(got.song, (await api.convert(nested, choice)).song);
  const json = JSON.parse(got.reportJson);
  assert.equal(json.too_large, true);
  assert.equal(json.verdict, 'unchecked');
  assert.deepEqual(json.tracks, []);
  assert.match(got.reportText, /^song: too large to compare: /);
  const native = runNative('NEST.RCP', nested, ['--report=json', '-rn', '-t480'], ['NEST.RCP']);
  assert.equal(got.reportJson, utf8.decode(native.stdout));
});

test('the console text: both streams as a pipe gets them, Shift-JIS decoded, line breaks kept', async () => {
  const web = await converter.convert('TOOMANY.RCP', songs['TOOMANY.RCP'], { timebase: 96, rn: false });
  const text = sjis.decode(web.log);
  assert.match(text, /^\n\nZANTO\.EXE {2}Ver\. 1\.03\nﾚｺﾝﾎﾟｰｻﾞ98 \(RCP R36\) FILE TIMEBASE ｺﾝﾊﾞｰﾀ\n/);
  assert.ok(text.endsWith('pass3\nT01 T02 T03 \nトラック 3 のイベントが多すぎます\n'), JSON.stringify(text.slice(-80)));
  assert.equal(web.logText, text);
});

test('the zip of the converted songs unpacks to the same files', async () => {
  const converted = [];
  for (const name of ['SONG18.RCP', 'SONG36.R36']) {
    converted.push((await converter.convert(name, songs[name], { timebase: 480, rn: false })).output);
  }
  const files = [...converted, { name: 'SONG18.RCP', bytes: new Uint8Array([1, 2, 3]) }, { name: '曲.RCP', bytes: new Uint8Array(0) }];
  const date = [2024, 6, 30, 12, 34, 56];
  assert.deepEqual(readZip(zipStored(files, new Date(2024, 5, 30, 12, 34, 56))), [
    ['SONG18.RCP', 0, date, sha256(files[0].bytes)],
    ['SONG36.R36', 0, date, sha256(files[1].bytes)],
    ['SONG18-2.RCP', 0, date, sha256(files[2].bytes)],
    ['曲.RCP', 0, date, sha256(files[3].bytes)],
  ]);
});

test('toMidi gives the bytes of zanto --midi, as is and converted, and the message of a refused song', async () => {
  for (const [name, timebase] of [['SONG18.RCP', 0], ['SONG36.R36', 0], ['SONG18.RCP', 480], ['BIG.R36', 0]]) {
    const web = await api.toMidi(songs[name], { timebase, name });
    const args = timebase ? ['--midi', `-t${timebase}`] : ['--midi'];
    const native = runNative(name, songs[name], args, [name, 'OUT.mid']);
    assert.equal(native.status, 0, `${name} ${timebase}`);
    assert.equal(web.status, 0, `${name} ${timebase}`);
    assert.equal(sha256(web.midi), sha256(native.files['OUT.mid']), `${name} ${timebase}`);
    assert.deepEqual([...web.midi.subarray(0, 4)], [0x4d, 0x54, 0x68, 0x64]);
  }
  const refused = await api.toMidi(songs['BADSIG.RCP'], { name: 'BAD.RCP' });
  assert.deepEqual([refused.status, refused.codeName, refused.midi], [1, 'ZANTO_NOT_A_SONG', null]);
  assert.match(refused.messageEn, /BAD\.RCP/);
});

test('the types: zanto_api.d.ts types a small typed example under the TypeScript compiler', () => {
  const tsc = join(import.meta.dirname, 'node_modules', '.bin', 'tsc');
  execFileSync(tsc, ['-p', join(import.meta.dirname, 'types', 'tsconfig.json')], { stdio: 'pipe' });
});
