// The converter module, run on one song at a time. Each song is written into
// a fresh folder of the module's in-memory file system and converted in
// place, as `zanto -tNNN [-rn] NAME NAME` would be run in that folder, with
// the work files under TMP=/tmp/. The console bytes are kept as they come.

const JOB_DIR = '/job';
const WORK_DIR = '/tmp/';

// The timebases the converter takes, and the one it takes without an option.
export const TIMEBASES = [60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480];
export const DEFAULT_TIMEBASE = 96;

// The command-line options for a choice of timebase and -rn.
export function converterOptions({ timebase, rn }) {
  const options = [`-t${timebase}`];
  if (rn) options.push('-rn');
  return options;
}

function entries(FS, dir) {
  return FS.readdir(dir).filter((n) => n !== '.' && n !== '..');
}

// Starts the module made by `createModule` (the factory that zanto.js
// exports); `moduleArgs` go to the factory as well (wasmBinary, locateFile).
// Answers { convert, stackPointer, workFiles }: workFiles() names what lies
// in the work-file folder (nothing, between two conversions).
export async function createConverter(createModule, moduleArgs = {}) {
  let stdout = [];
  let stderr = [];
  const module = await createModule({
    ...moduleArgs,
    preRun: [
      (m) => {
        m.FS.init(null, (byte) => stdout.push(byte), (byte) => stderr.push(byte));
        m.ENV.TMP = WORK_DIR;
      },
    ],
  });
  const { FS } = module;

  // Converts one song: `name` is the file's name, `bytes` its content.
  // Answers { status, stdout, stderr, output } with the console bytes of each
  // stream and, on success, output = { name, bytes } of the converted song.
  function convert(name, bytes, choice) {
    stdout = [];
    stderr = [];
    FS.mkdir(JOB_DIR);
    FS.writeFile(`${JOB_DIR}/${name}`, bytes);
    FS.chdir(JOB_DIR);
    // callMain leaves its arguments on the module's stack.
    const stack = module.stackSave();
    let status;
    try {
      status = module.callMain([...converterOptions(choice), name, name]);
    } finally {
      module.stackRestore(stack);
      FS.chdir('/');
    }
    let output = null;
    if (status === 0) {
      // The converter names the output: the input's base name with ".RCP" or
      // ".R36". It is the input itself when the name was already so.
      const made = entries(FS, JOB_DIR).filter((n) => n !== name);
      const outName = made.length === 1 ? made[0] : name;
      output = { name: outName, bytes: FS.readFile(`${JOB_DIR}/${outName}`) };
    }
    for (const n of entries(FS, JOB_DIR)) FS.unlink(`${JOB_DIR}/${n}`);
    FS.rmdir(JOB_DIR);
    return { status, stdout: Uint8Array.from(stdout), stderr: Uint8Array.from(stderr), output };
  }

  return {
    convert,
    stackPointer: () => module.stackSave(),
    workFiles: () => entries(FS, WORK_DIR.slice(0, -1)),
  };
}
