// The report of what a conversion does to the timing, in Japanese: the same
// lines as the library's English report (a line per track, then the song's),
// written from the fields of its notes report (report.js). The English lines
// are shown as the library writes them; these stand in for them on a page in
// Japanese. Where the report counts notes and other events together, so do
// these lines.

// Ticks as the report writes them: up to four places; `sign` adds "+".
const ticks = (v, sign = false) => `${sign && v >= 0 ? '+' : ''}${Number(v.toFixed(4))}`;

// Ticks in quarter notes: two places, or as many more (up to six) as show
// the first digit that is not 0.
function quarters(v, timebase, sign = true) {
  const size = Math.abs(v) / timebase;
  let places = 2;
  while (places < 6 && Math.round(size * 10 ** places) === 0) places += 1;
  const text = size === 0 ? '0' : size.toFixed(places);
  return `${v < 0 ? '-' : sign ? '+' : ''}${text}`;
}

const overATick = (v) => Math.abs(v) > 1;

function range([least, largest], timebase) {
  let s = `${ticks(least, true)}〜${ticks(largest, true)} ティック`;
  if (overATick(least) || overATick(largest)) {
    s += ` (四分音符 ${quarters(least, timebase)}〜${quarters(largest, timebase)} 個分)`;
  }
  return s;
}

const place = (p) => `${p.measure} 小節 ${p.beat} 拍`;

function trackLine(t, timebase) {
  let s = `トラック ${t.track}: 音符 ${t.notes}、その他のイベント ${t.commands}。` +
    `開始 ${range(t.startShift, timebase)}、終わり ${range(t.endShift, timebase)}。` +
    `1 ティック以上長くなる音 ${t.longer}、短くなる音 ${t.shorter}`;
  if (t.moved > 0) s += `。別の時刻に鳴る音・イベント ${t.moved} (最初のずれ: ${place(t.firstHeard)})`;
  if (t.unpaired > 0) s += `。対応のない音・イベント ${t.unpaired}`;
  return s;
}

// Whether the song's largest shift is that of a note's end: a note of its
// track whose end moved by it and whose start moved less.
function atEnd(r) {
  const track = r.tracks.find((t) => t.track === r.maxShiftTrack);
  if (!track) return false;
  const same = (a, b) => Math.abs(a - b) < 1e-6;
  for (let i = 0; i < track.keys.length; i++) {
    const [inStart, inEnd, outStart, outEnd] = track.times.subarray(4 * i, 4 * i + 4);
    if (same(outEnd - inEnd, r.maxShift) && Math.abs(outStart - inStart) < Math.abs(r.maxShift) - 1e-6) return true;
  }
  return false;
}

// The largest shift in milliseconds at the tempo where it sounds, rounded
// as the program rounds it: to a tenth, or to as many more places (up to
// three) as show a digit that is not 0.
function msAtTempo(r) {
  let places = 1;
  while (places < 3 && Math.round(r.maxShiftMs * 10 ** places) === 0) places += 1;
  const ms = (Math.round(r.maxShiftMs * 10 ** places) / 10 ** places).toFixed(places);
  return `テンポ ${r.maxShiftBpm} で ${ms} ミリ秒`;
}

function songLine(r) {
  const within = r.maxShift === 0 ? '完全一致' : `誤差 ${ticks(Math.abs(r.maxShift))} ティック以内 (${msAtTempo(r)})`;
  const unpaired = `対応のない音・イベント ${r.unpaired}`;
  let s = 'ソング全体: ';
  if (r.verdict === 'changed') {
    const parts = [r.added ? `増えた音 ${r.added}` : '', r.missing ? `欠けた音 ${r.missing}` : '', r.moved ? `別の時刻に鳴る音・イベント ${r.moved}` : ''];
    s += `変化: ${parts.filter(Boolean).join('、')}`;
    const c = r.firstChange;
    if (c) s += ` (最初: トラック ${c.track} の ${place(c)}、鍵盤 ${c.key_name})`;
  } else if (r.verdict === 'drifts') {
    s += `別の時刻に鳴る音・イベント ${r.moved}、${atEnd(r) ? '終わりが' : ''}最大 ${ticks(Math.abs(r.maxShift))} ティック` +
      `${r.maxShift > 0 ? '遅れ' : '早まり'} (四分音符 ${quarters(r.maxShift, r.timebase, false)} 個分、${msAtTempo(r)}、トラック ${r.maxShiftTrack})。` +
      `最初のずれ: トラック ${r.firstHeard.track} の ${place(r.firstHeard)}`;
    if (r.unpaired > 0) s += `。${unpaired}`;
  } else if (r.unpaired > 0) {
    s += `${unpaired}。ほかは${within}`;
  } else {
    s += within;
  }
  return s;
}

// A track's changes as the English report lists them under its line: at
// most 20, then how many more.
const LISTED = 20;
const CAUSES = {
  restruck: '鳴っている鍵盤をもう一度打った',
  structure: '-rn で残したリピート・同一小節参照をまたいで鳴る',
  chord: '和音の音が 1 ティック長い',
};
function changeLine(c) {
  const shift = `${ticks(Math.abs(c.shift))} ティック${c.shift > 0 ? '遅れる' : '早まる'}`;
  const what = { added: '打鍵が増える', missing: '打鍵が欠ける', starts: `始まりが ${shift}`, ends: `終わりが ${shift}` }[c.kind];
  return `  ${place(c)}、鍵盤 ${c.key_name}: ${what}${CAUSES[c.cause] ? ` (${CAUSES[c.cause]})` : ''}`;
}
function changeLines(report, track) {
  const all = (report.changes ?? []).filter((c) => c.track === track);
  const lines = all.slice(0, LISTED).map(changeLine);
  if (all.length > LISTED) lines.push(`  ほか ${all.length - LISTED} 件`);
  return lines;
}

// The report's lines in Japanese: { head, tracks, song }, head being the
// line naming the song's own timebase where it is not 48 (or none).
export function japaneseLines(report) {
  return {
    head: report.inputTimebase && report.inputTimebase !== 48
      ? [`このソングのタイムベースは ${report.inputTimebase} です (ヘッダーの指定)`] : [],
    tracks: report.tracks.flatMap((t) => [trackLine(t, report.timebase), ...changeLines(report, t.track)]),
    song: songLine(report),
  };
}
