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

// What Python's zipfile reads of each entry's marks: [name, UTF-8 flag (bit
// 11), the system it was made on (3: Unix), its Unix mode, whether it holds
// an Info-ZIP Unicode Path field (0x7075) naming it alike, in both headers].
export function readZipMarks(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'zanto-web-zip-'));
  try {
    writeFileSync(join(dir, 'all.zip'), bytes);
    const read = spawnSync('python3', ['-c', `
import json, struct, sys, zipfile, zlib
def unicode_path(extra, name):
    at = 0
    while at + 4 <= len(extra):
        kind, size = struct.unpack_from('<HH', extra, at)
        body = extra[at + 4:at + 4 + size]
        if kind == 0x7075:
            return body[0] == 1 and struct.unpack_from('<I', body, 1)[0] == zlib.crc32(name) and body[5:] == name
        at += 4 + size
    return False
data = open(sys.argv[1], 'rb').read()
out = []
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        raw = i.filename.encode('utf-8')
        at = i.header_offset
        n, e = struct.unpack_from('<HH', data, at + 26)
        local = data[at + 30 + n:at + 30 + n + e]
        out.append([i.filename, bool(i.flag_bits & 0x800), i.create_system, i.external_attr >> 16,
                    unicode_path(i.extra, raw) and unicode_path(local, raw)])
print(json.dumps(out))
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

// A song made here: `tracks` holds, per track, its events as [code, step,
// gate, velocity] (the end of track is added); the song has 18 tracks, or 36
// when `count` is 36, the others empty.
export function buildSong(tracks, count = 18) {
  const header = new Uint8Array(1414);
  header.set(new TextEncoder().encode('RCM-PC98V2.0(C)COME ON MUSIC'));
  header[486] = count === 36 ? 0x24 : 0x12;
  const parts = [header];
  for (let i = 0; i < count; i++) {
    const events = [...(tracks[i] ?? []), [0xfe, 0, 0, 0]];
    const track = new Uint8Array(44 + 4 * events.length);
    new DataView(track.buffer).setUint16(0, track.length, true);
    events.forEach((event, k) => track.set(event, 44 + 4 * k));
    parts.push(track);
  }
  const song = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    song.set(p, at);
    at += p.length;
  }
  return song;
}

// Notes played by hand: steps of 23 and 25 ticks in turn, short gates, so
// that every note is heard on its own; they drift at 60.
export function handPlayed(count, key = 60) {
  return Array.from({ length: count }, (_, i) => [key + (i % 12), i % 2 ? 25 : 23, 10, 100]);
}

// Notes on the grid: steps and gates that are multiples of 4 keep every time
// exactly at 60 too.
export function onTheGrid(count, key = 64) {
  return Array.from({ length: count }, (_, i) => [key + (i % 5), 48, 40, 90]);
}
