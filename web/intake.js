// The files a user gives the page: picked one by one, picked as a folder, or
// dropped (files and folders alike). Each becomes { file, path }, `path`
// being its place under the folder given ("album/disc 1/SONG.RCP"), or its
// name alone. Only .RCP and .R36 files go to the converter, as the command
// line's folder form takes them; anything else is listed apart.

const SIGNATURE = 'RCM-PC98V2.0(C)COME ON MUSIC';
export const SIGNATURE_SIZE = SIGNATURE.length;

// The song's kind by the extension of its name, in any letter case: 'RCP',
// 'R36', or null for a file that is no song.
export function songKind(name) {
  const m = /\.(rcp|r36)$/i.exec(name);
  return m ? m[1].toUpperCase() : null;
}

// Whether the bytes open with the song signature.
export function hasSignature(bytes) {
  if (bytes.length < SIGNATURE.length) return false;
  for (let i = 0; i < SIGNATURE.length; i++) if (bytes[i] !== SIGNATURE.charCodeAt(i)) return false;
  return true;
}

// The files of an <input type=file>, with the folder path a folder picker gives.
export function fromInput(input) {
  return [...input.files].map((file) => ({ file, path: file.webkitRelativePath || file.name }));
}

function readAll(reader) {
  // A directory reader hands out its entries in batches until one comes back empty.
  return new Promise((resolve, reject) => {
    const all = [];
    const next = () => reader.readEntries((batch) => {
      if (batch.length === 0) resolve(all);
      else {
        all.push(...batch);
        next();
      }
    }, reject);
    next();
  });
}

async function walk(entry, into) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    into.push({ file, path: entry.fullPath.replace(/^\//, '') });
  } else if (entry.isDirectory) {
    const children = await readAll(entry.createReader());
    children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const child of children) await walk(child, into);
  }
}

// The files of a drop, folders walked in name order. The entries must be
// taken while the drop event runs; they are read afterwards.
export function fromDrop(dataTransfer) {
  const entries = [...dataTransfer.items]
    .filter((item) => item.kind === 'file')
    .map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  const folders = entries.filter((e) => e && e.isDirectory).length;
  if (entries.some((e) => e === null) || folders === 0) {
    return { folders: 0, files: Promise.resolve([...dataTransfer.files].map((file) => ({ file, path: file.name }))) };
  }
  return {
    folders,
    files: (async () => {
      const files = [];
      for (const entry of entries) await walk(entry, files);
      return files;
    })(),
  };
}

// How many folders the paths come from (their first components).
export function folderCount(picked) {
  return new Set(picked.filter((p) => p.path.includes('/')).map((p) => p.path.split('/')[0])).size;
}
