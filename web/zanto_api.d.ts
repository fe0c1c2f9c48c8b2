// zanto: the timebase conversion of PC-98 sequencer songs (.RCP, .R36), in
// WebAssembly, for browsers and Node 20.

/** The timebases the conversion takes. */
export type Timebase = 60 | 96 | 120 | 144 | 192 | 240 | 288 | 336 | 384 | 432 | 480;
export const TIMEBASES: readonly Timebase[];
/** The timebase of a conversion that names none. */
export const DEFAULT_TIMEBASE: 96;

export type SongBytes = Uint8Array | ArrayBuffer | ArrayBufferView;

export interface ConvertOptions {
  /** The new timebase; 0 or none means 96. Another number refuses the song. */
  timebase?: Timebase | 0;
  /** Keep same-measure references and repeats as they are (the option -rn). */
  keepRepeats?: boolean;
  /** Sound as before (the option --mend): where the old tool's rules would change what is heard, the song is written so that it sounds as the input. */
  mend?: boolean;
  /** The song's file name: ".R36" in any letter case makes it a 36-track song, anything else an ".RCP" one; it names the song in messages. */
  name?: string | null;
}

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
}

/** The JSON report of `zanto --report=json`: the new timebase, the tracks with notes or commands, the song's verdict and its largest shift. */
export interface TimingReport {
  timebase: number;
  tracks: TrackTiming[];
  verdict: 'exact' | 'bounded' | 'drifts';
  max_shift: number;
  max_shift_track: number | null;
}

/** The rejection of `report` for a song that was not converted. */
export class ZantoError extends Error {
  status: number;
  messageEn: string | null;
}

/** Starts the WebAssembly module once (arguments of the module's factory: wasmBinary, locateFile); every other call starts it when needed. */
export function init(moduleArgs?: { wasmBinary?: ArrayBuffer | Uint8Array; locateFile?: (path: string, prefix: string) => string }): Promise<unknown>;
/** Converts the song's bytes. */
export function convert(bytes: SongBytes, options?: ConvertOptions): Promise<ConvertResult>;
/** One conversion and all it can tell. */
export function convertEx(bytes: SongBytes, options?: ConvertExOptions): Promise<ConvertExResult>;
/** What the conversion does to the timing, as `zanto --report=json` gives it; rejects with a ZantoError when the song is refused. */
export function report(bytes: SongBytes, options?: ConvertOptions): Promise<TimingReport>;
/** "1.03" and what follows it in `zanto --version`. */
export function version(): Promise<string>;
