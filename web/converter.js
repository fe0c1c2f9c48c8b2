// The page's converter: one song at a time through the library's one call
// (zanto_api.js), which gives the converted song, the console text and the
// reports of the same conversion. The page shows a song as the command line
// `zanto -tNNN [-rn] NAME NAME` would treat it in a folder that holds the
// song alone.
import { convertEx, DEFAULT_TIMEBASE, init, TIMEBASES } from './zanto_api.js';

export { DEFAULT_TIMEBASE, TIMEBASES };

// The name split as the command line splits it: the extension is the last
// period of the name's final component and what follows it.
function splitName(name) {
  const dot = name.lastIndexOf('.');
  const ext = dot > name.lastIndexOf('/') ? name.slice(dot) : '';
  return { base: name.slice(0, name.length - ext.length), ext };
}

// Starts the library (`moduleArgs` as for zanto_api.js's init) and answers
// { convert }.
export async function createConverter(moduleArgs = {}) {
  await init(moduleArgs);

  // Converts one song: `name` is the file's name, ending in ".RCP" or
  // ".R36" in any letter case (the page takes no other file), `bytes` its
  // content. Answers the worker's fields: { status, log, output, message,
  // messageEn, inputTimebase, outputTimebase, logText, reportText,
  // reportNotes }. log holds the console bytes (Shift-JIS) of both streams
  // in the order a pipe gets them, logText the same text as a UTF-8 terminal
  // shows it; output is { name, bytes } of the converted song, or null; the
  // reports (the English text and the notes JSON) are null unless it was
  // converted.
  async function convert(name, bytes, { timebase, rn, mend = false }) {
    const result = await convertEx(bytes, { timebase, keepRepeats: rn, mend, name, reports: ['text', 'notes'] });
    const { base, ext } = splitName(name);
    return {
      status: result.status,
      log: result.log,
      output: result.song ? { name: `${base}${ext.toUpperCase()}`, bytes: result.song } : null,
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
