// A small typed use of the module, checked by the TypeScript compiler against
// zanto_api.d.ts: every field a caller reads is declared, with its type.
import {
  convert, convertEx, report, timebases, version, init, ZantoError, TIMEBASES, DEFAULT_TIMEBASE,
  type CodeName, type ConvertExResult, type Timebase, type TimingReport,
} from 'zanto';

export async function example(bytes: Uint8Array): Promise<string> {
  await init({ wasmBinary: new Uint8Array() });
  const all: readonly Timebase[] = await timebases();
  const first: Timebase | undefined = TIMEBASES[0] ?? all[0];
  const plain = await convert(bytes, { timebase: '480', name: 'SONG.RCP', kind: 18 });
  const song: Uint8Array | null = plain.song;
  const ex: ConvertExResult = await convertEx(new DataView(new ArrayBuffer(8)), { timebase: DEFAULT_TIMEBASE, keepRepeats: true, reports: ['json', 'notes'] });
  const name: CodeName = ex.codeName;
  const numbers: number[] = [ex.code, ex.track, ex.largestFitting, ex.tracks, ex.inputTimebase, ex.outputTimebase];
  const texts: (string | null)[] = [ex.message, ex.messageEn, ex.fix, ex.reportText, ex.reportJson, ex.reportNotes];
  const timing: TimingReport = await report(bytes, { timebase: 96 });
  const heard = timing.first_heard ? timing.first_heard.track + timing.first_heard.measure + timing.first_heard.beat : 0;
  const track = timing.tracks[0];
  const perTrack = track ? track.moved + track.unpaired + (track.first_heard?.measure ?? 0) : 0;
  try {
    await report(bytes, { timebase: 100 });
  } catch (e) {
    if (e instanceof ZantoError) return `${e.codeName} ${e.code} ${e.status} ${e.messageEn ?? ''} ${e.fix ?? ''}`;
  }
  return `${await version()} ${first} ${song?.length} ${name} ${numbers} ${texts.length} ${timing.input_timebase} ${timing.moved} ${heard} ${perTrack} ${ex.log.length} ${ex.logText}`;
}
