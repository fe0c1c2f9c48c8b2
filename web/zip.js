// A zip archive of stored (uncompressed) files: the converted songs are small
// and hardly compress, so a stored writer is all the page needs. Names are
// written in UTF-8 (flag bit 11), marked as made on Unix, and repeated in an
// Info-ZIP Unicode Path field, so that unzip, Windows Explorer and macOS all
// read them as they are; two files of one name get "-2", "-3" ... before the
// extension, so that unpacking keeps both. A name may hold folders ("t480/a/B.RCP").

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function uniqueNames(names) {
  const taken = new Set();
  return names.map((name) => {
    let candidate = name;
    const dot = name.lastIndexOf('.');
    const [base, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
    for (let i = 2; taken.has(candidate); i++) candidate = `${base}-${i}${ext}`;
    taken.add(candidate);
    return candidate;
  });
}

// DOS date and time of `date` (local time, two-second steps, 1980 at the earliest).
function dosTime(date) {
  const year = Math.max(date.getFullYear(), 1980);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    day: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

// The Info-ZIP Unicode Path extra field (0x7075): version 1, the CRC-32 of
// the name as stored, the name in UTF-8.
function unicodePath(name) {
  const field = new Uint8Array(9 + name.length);
  const view = new DataView(field.buffer);
  view.setUint16(0, 0x7075, true);
  view.setUint16(2, 5 + name.length, true);
  field[4] = 1;
  view.setUint32(5, crc32(name), true);
  field.set(name, 9);
  return field;
}

// The fields that a local header and a central directory entry share, from
// "version needed" to the name's length.
function entryFields(view, at, { crc, size, nameLength, extraLength, time, day }) {
  view.setUint16(at, 20, true); // version needed: 2.0
  view.setUint16(at + 2, 0x0800, true); // UTF-8 names
  view.setUint16(at + 4, 0, true); // stored
  view.setUint16(at + 6, time, true);
  view.setUint16(at + 8, day, true);
  view.setUint32(at + 10, crc, true);
  view.setUint32(at + 14, size, true); // compressed
  view.setUint32(at + 18, size, true);
  view.setUint16(at + 22, nameLength, true);
  view.setUint16(at + 24, extraLength, true);
}

// The archive of `files` ([{ name, bytes }], bytes a Uint8Array) as one
// Uint8Array. Sizes and offsets must fit 32 bits (no zip64): 4 GiB in all.
export function zipStored(files, date = new Date()) {
  const encoder = new TextEncoder();
  const names = uniqueNames(files.map((f) => f.name)).map((n) => encoder.encode(n));
  const { time, day } = dosTime(date);
  const local = [];
  const central = [];
  let offset = 0;
  files.forEach((file, i) => {
    const name = names[i];
    const crc = crc32(file.bytes);
    const size = file.bytes.length;
    const extra = unicodePath(name);
    const fields = { crc, size, nameLength: name.length, extraLength: extra.length, time, day };
    const head = new DataView(new ArrayBuffer(30));
    head.setUint32(0, 0x04034b50, true);
    entryFields(head, 4, fields);
    local.push(new Uint8Array(head.buffer), name, extra, file.bytes);

    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, (3 << 8) | 20, true); // made by: Unix, 2.0
    entryFields(entry, 6, fields);
    entry.setUint32(38, (0o100644 << 16) >>> 0, true); // a regular file, rw-r--r--
    entry.setUint32(42, offset, true);
    central.push(new Uint8Array(entry.buffer), name, extra);
    offset += 30 + name.length + extra.length + size;
  });
  const centralSize = central.reduce((n, part) => n + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  const parts = [...local, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
