// zanto: the timebase conversion of PC-98 sequencer songs (.RCP, .R36), in
// WebAssembly, for browsers and Node 20.

/** The timebases the conversion takes. */
export type Timebase = 60 | 96 | 120 | 144 | 192 | 240 | 288 | 336 | 384 | 432 | 480;
/** The timebases, from the library: empty until the module has started (see timebases()). */
export let TIMEBASES: readonly Timebase[];
/** The timebase of a conversion that names none. */
export const DEFAULT_TIMEBASE: 96;

export type SongBytes = Uint8Array | ArrayBuffer | ArrayBufferView;

export interface ConvertOptions {
  /** The new timebase, as a number or a string of digits (a <select>'s value); 0 or none means 96. Another number refuses the song (code ZANTO_BAD_TIMEBASE); anything else throws a TypeError. */
  timebase?: Timebase | 0 | number | `${number}` | null;
  /** Keep same-measure references and repeats as they are (the option -rn). */
  keepRepeats?: boolean;
  /** The song's file name, for messages; with no kind, ".R36" in any letter case makes it a 36-track song, anything else an ".RCP" one. */
  name?: string | null;
  /** 18 (.RCP) or 36 (.R36) tracks; 0 or none: by the name. */
  kind?: 0 | 18 | 36;
  /** Mend what would sound otherwise: not yet done (code ZANTO_UNSUPPORTED). */
  mend?: boolean;
}

/** The names of the library's codes (zanto_code of zanto.h). */
export type CodeName =
  | 'ZANTO_OK' | 'ZANTO_BAD_ARGUMENT' | 'ZANTO_BAD_TIMEBASE' | 'ZANTO_TOO_BIG' | 'ZANTO_NOT_A_SONG'
  | 'ZANTO_NO_MEMORY' | 'ZANTO_UNSUPPORTED' | 'ZANTO_DAMAGED' | 'ZANTO_TIMEBASE_REFUSED'
  | 'ZANTO_TOO_MANY_EVENTS' | 'ZANTO_TRACK_TOO_LARGE' | 'ZANTO_NOT_FOUND' | 'ZANTO_CANNOT_READ'
  | 'ZANTO_WORK_FILE' | 'ZANTO_OUTPUT_FAILED' | 'ZANTO_LOCK' | 'ZANTO_BAD_OPTION' | 'ZANTO_OUTPUT_EXISTS'
  | 'ZANTO_OUTPUT_IS_INPUT' | 'ZANTO_NAME_COLLISION' | 'ZANTO_UNSAFE_FOLDER' | 'ZANTO_TOO_MANY_FILES'
  | 'ZANTO_NO_THREAD' | 'ZANTO_CHANGING';

export interface ConvertResult {
  /** 0: converted; otherwise refused, and `message` says why. */
  status: number;
  /** The converted song, or null when refused. */
  song: Uint8Array | null;
  /** Null when converted; else the command line's message, a line break and its English meaning. */
  message: string | null;
}

export type ReportForm = 'text' | 'json' | 'notes';

export interface ConvertExOptions extends ConvertOptions {
  /** The reports made from the same conversion. */
  reports?: ReportForm[];
}

export interface ConvertExResult extends ConvertResult {
  /** The zanto_code: 0 when converted. */
  code: number;
  /** Its name, "ZANTO_OK" when converted. */
  codeName: CodeName;
  /** The fix alone, where the English tells one. */
  fix: string | null;
  /** The track of the failure (0: none). */
  track: number;
  /** For a track too large: the largest timebase the song fits at (0: none). */
  largestFitting: number;
  /** 18 or 36. */
  tracks: number;
  /** What `zanto NAME NAME` prints, standard output and standard error in order (Shift-JIS bytes). */
  log: Uint8Array;
  /** The same as a UTF-8 terminal shows it. */
  logText: string;
  /** Null when converted; else the English meaning alone, with the fix where there is one. */
  messageEn: string | null;
  /** The timebase the song was read at. */
  inputTimebase: number;
  /** The timebase it was converted to. */
  outputTimebase: number;
  /** The English report of `zanto --report`, when asked for and converted. */
  reportText: string | null;
  /** The JSON of `zanto --report=json`, when asked for and converted. */
  reportJson: string | null;
  /** The JSON of `zanto --report=notes`, when asked for and converted. */
  reportNotes: string | null;
}

/** One track of the JSON report: its notes and commands, the range of its start and end shifts in ticks, and how many notes grew, shrank or have no partner. */
export interface TrackTiming {
  track: number;
  notes: number;
  commands: number;
  start_shift: [number, number];
  end_shift: [number, number];
  longer: number;
  shorter: number;
  unpaired: number;
  /** Notes and commands that sound at another time. */
  moved: number;
  /** Where the first of them is heard, or null. */
  first_heard: { measure: number; beat: number } | null;
}

/** The JSON report of `zanto --report=json`: the new timebase, the tracks with notes or commands, the song's verdict and its largest shift. */
export interface TimingReport {
  timebase: number;
  tracks: TrackTiming[];
  verdict: 'exact' | 'bounded' | 'drifts';
  max_shift: number;
  max_shift_track: number | null;
  /** The largest shift in milliseconds (unsigned) at max_shift_bpm, the tempo where it sounds; 0 and null when nothing moved. */
  max_shift_ms: number;
  max_shift_bpm: number | null;
  /** The timebase the song was read at. */
  input_timebase: number;
  /** Notes and commands of the whole song that sound at another time, and those without a match. */
  moved: number;
  unpaired: number;
  /** Where the first that sounds at another time is heard, or null. */
  first_heard: { track: number; measure: number; beat: number } | null;
}

/** One track of the notes report (`reports: ['notes']`, `zanto --report=notes`): the timing report's track with its measures and notes. */
export interface TrackNotes extends TrackTiming {
  /** Where each measure ends, in ticks at 48 per quarter note. */
  measures: number[];
  /** Each note: key, velocity, its start and end in the song, and in the converted song (null where it has no partner). */
  note_list: [number, number, number | null, number | null, number | null, number | null][];
}

/** The JSON of `zanto --report=notes`. */
export interface NotesReport extends Omit<TimingReport, 'tracks'> {
  tracks: TrackNotes[];
}

/** The rejection of `report` for a song that was not converted. */
export class ZantoError extends Error {
  status: number;
  code: number;
  codeName: CodeName;
  messageEn: string | null;
  fix: string | null;
}

/** Starts the WebAssembly module once (arguments of the module's factory: wasmBinary, locateFile); every other call starts it when needed. */
export function init(moduleArgs?: { wasmBinary?: ArrayBuffer | Uint8Array; locateFile?: (path: string, prefix: string) => string }): Promise<unknown>;
/** Converts the song's bytes. */
export function convert(bytes: SongBytes, options?: ConvertOptions): Promise<ConvertResult>;
/** One conversion and all it can tell. */
export function convertEx(bytes: SongBytes, options?: ConvertExOptions): Promise<ConvertExResult>;
/** What the conversion does to the timing, as `zanto --report=json` gives it; rejects with a ZantoError when the song is refused. */
export function report(bytes: SongBytes, options?: ConvertOptions): Promise<TimingReport>;
/** The timebases a conversion goes to, from the library. */
export function timebases(): Promise<readonly Timebase[]>;
/** "1.03" and what follows it in `zanto --version`. */
export function version(): Promise<string>;

/** The song as a Standard MIDI File, as `zanto --midi [-tN] [-rn]` writes it (timebase 0: as it is). */
export function toMidi(
  bytes: SongBytes,
  options?: { timebase?: number | string; keepRepeats?: boolean; name?: string | null },
): Promise<{
  status: number; code: number; codeName: string | null; midi: Uint8Array | null;
  message: string | null; messageEn: string | null; fix: string | null;
}>;
