// The npm package (scripts/web.sh --npm DIR): installed from its tarball into
// a scratch folder with npm, imported there by its name from a program of
// node's own, it converts and reports as the native binary (`zanto`,
// `zanto --report=json`) does. scripts/web_test.sh sets ZANTO_NPM_TGZ.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { makeSongs, runNative, setting } from './songs.mjs';

const tarball = setting('ZANTO_NPM_TGZ');
const songs = makeSongs();
const scratch = mkdtempSync(join(tmpdir(), 'zanto-npm-'));
after(() => rmSync(scratch, { recursive: true }));

function run(command, args) {
  const done = spawnSync(command, args, { cwd: scratch, maxBuffer: 64 << 20, encoding: 'utf8' });
  assert.equal(done.status, 0, `${command} ${args.join(' ')}: ${done.stderr}${done.stdout}`);
  return done.stdout;
}

// A program that uses the package: for each job of its argument, the
// convert() and report() of the song, printed as JSON.
const program = `
import { readFileSync } from 'node:fs';
import { convert, report, version } from 'zanto';
const answers = [];
for (const { file, ...options } of JSON.parse(process.argv[2])) {
  const bytes = readFileSync(file);
  const { status, song, message } = await convert(bytes, options);
  let timing = null;
  let error = null;
  try { timing = await report(new Uint8Array(bytes), options); } catch (e) { error = { name: e.name, message: e.message, status: e.status }; }
  answers.push({ status, song: song && Buffer.from(song).toString('base64'), songIsBytes: song === null || song instanceof Uint8Array, message, timing, error });
}
console.log(JSON.stringify({ version: await version(), answers }));
`;

test('the tarball is named by the version, installs with npm and holds the module, its types and the wasm', () => {
  assert.match(tarball, /\/zanto-1\.03\.0\.tgz$/);
  writeFileSync(join(scratch, 'package.json'), JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
  run('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball]);
  const installed = join(scratch, 'node_modules', 'zanto');
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  assert.equal(manifest.version, '1.03.0');
  assert.equal(manifest.type, 'module');
  assert.deepEqual(manifest.exports['.'], { types: './zanto_api.d.ts', default: './zanto_api.js' });
  assert.equal(manifest.types, './zanto_api.d.ts');
  assert.deepEqual(readdirSync(installed).sort(),
    ['README.md', 'package.json', 'zanto.js', 'zanto.wasm', 'zanto_api.d.ts', 'zanto_api.js']);
  // Every name the module exports is declared in its types, and no other.
  const declared = [...readFileSync(join(installed, 'zanto_api.d.ts'), 'utf8')
    .matchAll(/^export (?:function|const|let|class) (\w+)/gm)].map((m) => m[1]).sort();
  const exported = run('node', ['--input-type=module', '-e',
    "console.log(JSON.stringify(Object.keys(await import('zanto')).sort()))"]);
  assert.deepEqual(JSON.parse(exported), declared);
});

test('the installed package converts and reports as the native binary', () => {
  const jobs = [
    ['SONG18.RCP', 480, false], ['SONG36.R36', 60, true], ['DRIFT.RCP', 120, false], ['BADSIG.RCP', 96, false],
  ].map(([name, timebase, keepRepeats]) => {
    writeFileSync(join(scratch, name), songs[name]);
    return { file: name, name, timebase, keepRepeats };
  });
  writeFileSync(join(scratch, 'use.mjs'), program);
  const { version, answers } = JSON.parse(run('node', ['use.mjs', JSON.stringify(jobs)]));
  assert.match(version, /^1\.03/);
  jobs.forEach(({ name, timebase, keepRepeats }, i) => {
    const args = [`-t${timebase}`, ...(keepRepeats ? ['-rn'] : [])];
    const what = `${name} ${args.join(' ')}`;
    const native = runNative(name, songs[name], args);
    const nativeReport = runNative(name, songs[name], ['--report=json', ...args], [name]);
    const got = answers[i];
    assert.equal(got.status, native.status, what);
    assert.ok(got.songIsBytes, `${what}: the song is a Uint8Array`);
    if (native.status === 0) {
      assert.deepEqual(new Uint8Array(Buffer.from(got.song, 'base64')), native.files[name], `${what}: the song`);
      assert.equal(got.message, null, what);
      assert.deepEqual(got.timing, JSON.parse(new TextDecoder().decode(nativeReport.stdout)), `${what}: the report`);
    } else {
      assert.equal(got.song, null, what);
      const japanese = new TextDecoder('shift_jis').decode(native.stderr).trim();
      assert.ok(got.message.startsWith(`${japanese}\n`), `${what}: ${got.message}`);
      assert.deepEqual(got.error, { name: 'ZantoError', message: got.message, status: 1 }, what);
      assert.equal(nativeReport.status, 1, what);
    }
  });
});
