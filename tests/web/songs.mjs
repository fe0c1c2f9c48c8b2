// The songs of the web tests and the native binary they are checked against.
// scripts/web_test.sh sets ZANTO_SITE (the built site), ZANTO_NATIVE (the
// native zanto), ZANTO_WEB_SONGS (the song writer, tests/web/make_songs.cpp)
// and ZANTO_BENCH_SONGS (the benchmark's, bench/make_songs.cpp).
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the tests through scripts/web_test.sh)`);
  return value;
}

// The generated songs, and songs that the converter refuses, by file name.
export function makeSongs() {
  const dir = mkdtempSync(join(tmpdir(), 'zanto-web-songs-'));
  const made = spawnSync(resolve(setting('ZANTO_WEB_SONGS')), [dir]);
  if (made.status !== 0) throw new Error(`song writer failed: ${made.stderr}`);
  // The benchmark's largest song: 36 tracks of 16,000 events.
  const big = spawnSync(resolve(setting('ZANTO_BENCH_SONGS')), ['plain', '36', '16000', join(dir, 'BIG.R36')]);
  if (big.status !== 0) throw new Error(`benchmark song writer failed: ${big.stderr}`);
  const songs = {};
  for (const name of readdirSync(dir)) songs[name] = new Uint8Array(readFileSync(join(dir, name)));
  rmSync(dir, { recursive: true });
  const badSignature = songs['SONG18.RCP'].slice();
  badSignature[3] ^= 0x20;
  return {
    ...songs,
    // The header whole, then a track cut off inside its events.
    'CUT.R36': songs['SONG36.R36'].slice(0, 1414 + 44 + 4 * 20 + 2),
    'BADSIG.RCP': badSignature,
    'EMPTY.RCP': new Uint8Array(0),
    'notes.txt': new TextEncoder().encode('not a song\n'),
  };
}

// Python's zipfile, an independent reader, reads the archive: for each entry
// [name, compression method, [year, month, day, hour, minute, second], SHA-256].
export function readZip(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'zanto-web-zip-'));
  try {
    writeFileSync(join(dir, 'all.zip'), bytes);
    const read = spawnSync('python3', ['-c', `
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    print(json.dumps([[i.filename, i.compress_type, list(i.date_time), hashlib.sha256(z.read(i)).hexdigest()]
                      for i in z.infolist()]))
`, join(dir, 'all.zip')]);
    if (read.status !== 0) throw new Error(`zipfile: ${read.stderr}`);
    return JSON.parse(read.stdout);
  } finally {
    rmSync(dir, { recursive: true });
  }
}

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Codes of the events in every track: the framing of the song file (a
// 1414-byte header, then per track a 44-byte header and 4-byte events up to
// the end-of-track code 0xFE).
export function eventCodes(bytes) {
  const codes = new Set();
  let at = 1414;
  while (at + 44 <= bytes.length) {
    at += 44;
    while (at + 4 <= bytes.length) {
      const code = bytes[at];
      codes.add(code);
      at += 4;
      if (code === 0xfe) break;
    }
  }
  return codes;
}

// `zanto ARGS NAME NAME` (or `zanto ARGS` followed by `names`) in a fresh
// folder holding only the song, with its work files in a folder of their own,
// as the page runs it in the module. Answers the status, both streams, every
// file of the folder afterwards and the work files left.
// With `merged`, both streams go to one pipe, as the library's log keeps
// them, and `stdout` holds them both (`stderr` is empty).
export function runNative(name, bytes, args, names = [name, name], { merged = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'zanto-web-native-'));
  const job = join(dir, 'job');
  const work = join(dir, 'work');
  mkdirSync(job);
  mkdirSync(work);
  writeFileSync(join(job, name), bytes);
  const command = merged ? ['sh', ['-c', '"$0" "$@" 2>&1', resolve(setting('ZANTO_NATIVE')), ...args, ...names]]
    : [resolve(setting('ZANTO_NATIVE')), [...args, ...names]];
  const run = spawnSync(...command, {
    cwd: job,
    env: { ...process.env, TMP: `${work}/` },
    maxBuffer: 64 << 20,
  });
  const files = {};
  for (const n of readdirSync(job)) files[n] = new Uint8Array(readFileSync(join(job, n)));
  const workLeft = readdirSync(work);
  rmSync(dir, { recursive: true });
  return {
    status: run.status,
    stdout: new Uint8Array(run.stdout),
    stderr: new Uint8Array(run.stderr),
    files,
    workLeft,
  };
}
