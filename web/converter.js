// The converter module, run on one song at a time. Each song is written into
// a fresh folder of the module's in-memory file system and run there, as
// `zanto -tNNN [-rn] NAME NAME` (or `zanto --report... -tNNN [-rn] NAME`)
// would be run in that folder, with the work files under TMP=/tmp/. The
// console bytes are kept as they come.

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

// The bytes of one console stream, in a buffer that doubles as it fills: a
// report of a large song runs to megabytes.
function byteSink() {
  let bytes = new Uint8Array(4096);
  let length = 0;
  return {
    push(byte) {
      if (length === bytes.length) {
        const larger = new Uint8Array(bytes.length * 2);
        larger.set(bytes);
        bytes = larger;
      }
      bytes[length++] = byte;
    },
    take: () => bytes.slice(0, length),
  };
}

// Starts the module made by `createModule` (the factory that zanto.js
// exports); `moduleArgs` go to the factory as well (wasmBinary, locateFile).
// Answers { convert, report, stackPointer, workFiles }: workFiles() names
// what lies in the work-file folder (nothing, between two runs).
export async function createConverter(createModule, moduleArgs = {}) {
  let stdout = byteSink();
  let stderr = byteSink();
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

  // Runs the program on the song `name` holding `bytes`, in a folder of its
  // own; `keep(status)` may read files of the folder before it is emptied.
  // Answers { status, stdout, stderr, kept }.
  function run(name, bytes, args, keep) {
    stdout = byteSink();
    stderr = byteSink();
    FS.mkdir(JOB_DIR);
    FS.writeFile(`${JOB_DIR}/${name}`, bytes);
    FS.chdir(JOB_DIR);
    // callMain leaves its arguments on the module's stack.
    const stack = module.stackSave();
    let status;
    try {
      status = module.callMain(args);
    } finally {
      module.stackRestore(stack);
      FS.chdir('/');
    }
    let kept = null;
    try {
      kept = keep(status);
    } finally {
      for (const n of entries(FS, JOB_DIR)) FS.unlink(`${JOB_DIR}/${n}`);
      FS.rmdir(JOB_DIR);
    }
    return { status, stdout: stdout.take(), stderr: stderr.take(), kept };
  }

  // Converts one song: `name` is the file's name, `bytes` its content.
  // Answers { status, stdout, stderr, output } with the console bytes of each
  // stream and, on success, output = { name, bytes } of the converted song.
  function convert(name, bytes, choice) {
    const { kept, ...result } = run(name, bytes, [...converterOptions(choice), name, name], (status) => {
      if (status !== 0) return null;
      // The converter names the output: the input's base name with ".RCP" or
      // ".R36". It is the input itself when the name was already so.
      const made = entries(FS, JOB_DIR).filter((n) => n !== name);
      const outName = made.length === 1 ? made[0] : name;
      return { name: outName, bytes: FS.readFile(`${JOB_DIR}/${outName}`) };
    });
    return { ...result, output: kept };
  }

  // What the conversion of one song does to its timing: `form` is '' for the
  // English report, 'json' or 'notes'. Answers { status, stdout, stderr }.
  function report(name, bytes, choice, form = '') {
    const option = form ? `--report=${form}` : '--report';
    const { status, stdout, stderr } = run(name, bytes, [option, ...converterOptions(choice), name], () => null);
    return { status, stdout, stderr };
  }

  return {
    convert,
    report,
    stackPointer: () => module.stackSave(),
    workFiles: () => entries(FS, WORK_DIR.slice(0, -1)),
  };
}
