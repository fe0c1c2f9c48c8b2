// The page's converter: one song at a time through the library's one call
// (zanto_api.js), which gives the converted song, the console text and the
// reports of the same conversion. The page shows a song as the command line
// `zanto -tNNN [-rn] NAME NAME` would treat it in a folder that holds the
// song alone.
import { convertEx, DEFAULT_TIMEBASE, init, TIMEBASES } from './zanto_api.js';

export { DEFAULT_TIMEBASE, TIMEBASES };

// The command-line options for a choice of timebase and -rn.
export function converterOptions({ timebase, rn }) {
  const options = [`-t${timebase}`];
  if (rn) options.push('-rn');
  return options;
}

// The name split as the command line splits it: the extension is the last
// period of the name's final component and what follows it.
function splitName(name) {
  const dot = name.lastIndexOf('.');
  const ext = dot > name.lastIndexOf('/') ? name.slice(dot) : '';
  return { base: name.slice(0, name.length - ext.length), ext };
}

// "\nファイル %s がみつかりません\n" (file %s not found) in Shift-JIS, around the name's bytes.
const NOT_FOUND = [
  [0x0a, 0x83, 0x74, 0x83, 0x40, 0x83, 0x43, 0x83, 0x8b, 0x20],
  [0x20, 0x82, 0xaa, 0x82, 0xdd, 0x82, 0xc2, 0x82, 0xa9, 0x82, 0xe8, 0x82, 0xdc, 0x82, 0xb9, 0x82, 0xf1, 0x0a],
];

// Everything up to the end of the banner's three lines.
function bannerOf(log) {
  let lines = 0;
  for (let i = 0; i < log.length; i++) {
    if (log[i] === 0x0a && ++lines === 5) return log.slice(0, i + 1);
  }
  return log;
}

// A song named without ".RCP" or ".R36" (in any letter case): the command
// line finds no "BASE.RCP" beside it and looks for "BASE.R36", which is not
// there either. The banner is the one of the library's own log.
function notFound(name, result) {
  const missing = `${splitName(name).base}.R36`;
  const nameBytes = new TextEncoder().encode(missing);
  const log = Uint8Array.from([...bannerOf(result.log), ...NOT_FOUND[0], ...nameBytes, ...NOT_FOUND[1]]);
  const meaning = `Song file ${missing} not found.`;
  return {
    ...result,
    status: 1,
    song: null,
    log,
    logText: `${new TextDecoder().decode(bannerOf(new TextEncoder().encode(result.logText)))}\nファイル ${missing} がみつかりません\n`,
    message: `ファイル ${missing} がみつかりません\n${meaning}`,
    messageEn: meaning,
    reportText: null,
    reportNotes: null,
  };
}

// Starts the library (`moduleArgs` as for zanto_api.js's init) and answers
// { convert }.
export async function createConverter(moduleArgs = {}) {
  await init(moduleArgs);

  // Converts one song: `name` is the file's name, `bytes` its content.
  // Answers the worker's fields: { status, stdout, stderr, output, message,
  // messageEn, inputTimebase, outputTimebase, logText, reportText,
  // reportNotes }. stdout holds the console bytes of both streams in the
  // order a pipe gets them, stderr nothing; output is { name, bytes } of the
  // converted song, or null; the reports (the English text and the notes
  // JSON) are null unless it was converted.
  async function convert(name, bytes, { timebase, rn, mend = false }) {
    let result = await convertEx(bytes, { timebase, keepRepeats: rn, mend, name, reports: ['text', 'notes'] });
    const { base, ext } = splitName(name);
    const kind = ext.toUpperCase();
    if (kind !== '.RCP' && kind !== '.R36') result = notFound(name, result);
    return {
      status: result.status,
      stdout: result.log,
      stderr: new Uint8Array(),
      output: result.song ? { name: `${base}${kind}`, bytes: result.song } : null,
      message: result.message,
      messageEn: result.messageEn,
      inputTimebase: result.inputTimebase,
      outputTimebase: result.outputTimebase,
      logText: result.logText,
      reportText: result.reportText,
      reportNotes: result.reportNotes,
    };
  }

  return { convert };
}
