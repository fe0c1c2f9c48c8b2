// The page's own words in English and Japanese. Japanese where the browser
// asks for it first, English otherwise; the switch in the header overrides
// that and is remembered. The program's console text is never translated.

const WORDS = {
  en: {
    title: 'zanto: a new timebase for RCP and R36 songs',
    intro: 'Rescales songs of the PC-98 sequencer ﾚｺﾝﾎﾟｰｻﾞ98 (.RCP, 18 tracks; .R36, 36 tracks) from 48 ticks per quarter note to the timebase you choose, byte for byte as the DOS tool ZANTO.EXE 1.03 does. Everything runs in this page: your songs stay on your computer.',
    language: 'Language',
    songsTitle: 'Songs and options',
    files: 'Songs: drop files or folders here, or pick them',
    pickFiles: 'Files…',
    pickFolder: 'Folder…',
    noSongs: 'None of the chosen files is a song: only .RCP and .R36 files are converted.',
    notSongs: (n) => `not songs: ${n} file${n === 1 ? '' : 's'}`,
    show: 'Show',
    show_all: 'all',
    show_exact: 'exact',
    show_bounded: 'within bounds',
    show_drifts: 'drifts',
    show_refused: 'refused',
    show_unchecked: 'not checked',
    sortBy: 'Order',
    sortPath: 'by path',
    sortName: 'by name',
    sortChange: 'largest change first',
    noneChosen: 'No song chosen.',
    chosen: (n, folders) => `${n} file${n === 1 ? '' : 's'} chosen${folders ? ` from ${folders} folder${folders === 1 ? '' : 's'}` : ''}.`,
    timebase: 'New timebase (ticks per quarter note)',
    rn: '-rn: keep same-measure references and repeat brackets as they are',
    mend: "sound as before (--mend): where the old tool's rules would change what is heard, write the song so that it sounds as the input",
    convert: 'Convert',
    loading: 'Loading the converter…',
    ready: 'Ready: choose songs and press Convert.',
    noStart: (e) => `The converter could not start: ${e}`,
    stopped: (e) => `The converter stopped: ${e}`,
    chooseFirst: 'Choose one or more songs first.',
    converting: (done, n) => `Converted ${done} of ${n}…`,
    checking: (done, n) => `Converted ${n} of ${n}; timing checked for ${done}…`,
    finished: (ok, n) => `Done: ${ok} of ${n} converted.`,
    timingTitle: 'What each timebase does to the timing',
    timing: [
      '<strong>96, 144, 192, 240, 288, 336, 384, 432, 480</strong> (multiples of 48): every time is kept exactly, except where the report says otherwise; values too long for one event are split into several events.',
      '<strong>120</strong>: times × 2.5, rounded; every start is 0 to 1.5 ticks late, every end 1.5 ticks early to 3 ticks late, and the roundings pay each other back.',
      '<strong>60</strong>: times × 1.25, rounded, and nothing pays the roundings back: a track whose steps are not multiples of 4 drifts (200 eighth notes played by hand end 1.67 quarter notes late). Use it only when every step of the song is a multiple of 4.',
      'At 240, 288, 432 and 480 a chord note beside a longer note can sound one tick longer.',
      'A key struck again while it still sounds, with a long first gate, can be struck once more after the second strike has ended: a note the song never plays. The report and the badge say so ("changed: 1 note added").',
      'Tick <strong>sound as before</strong> (<code>--mend</code>) to write such songs so that they sound as the input: the held note ends where the new strike says, the chord note keeps its length, and with <code>-rn</code> a bracket or reference that a note is held across is written out. A song that needs none of this is the same bytes either way; the report names every place mended.',
      'With <code>-rn</code>, a note held across a repeat bracket or into a same-measure reference can be cut short or struck again once its gate passes 255 ticks; without it, the brackets and references are written out first.',
    ],
    resultsTitle: 'Converted songs',
    zip: (name, n) => `Download all ${n} converted song${n === 1 ? '' : 's'}: ${name}`,
    waiting: 'waiting',
    checkingBadge: 'checking…',
    exact: 'exact',
    within: (n) => `within ${n} ticks`,
    drifts: (n) => `drifts ${n} ticks`,
    changed: (added, missing) => `changed: ${[added ? `${added} ${added === 1 ? 'note' : 'notes'} added` : '', missing ? `${missing} missing` : ''].filter(Boolean).join(', ')}`,
    refused: 'refused',
    unchecked: 'not checked',
    download: 'Download',
    downloadTitle: (name, tb) => `${name}, converted to ${tb} ticks per quarter note`,
    more: 'Details',
    play: 'Play',
    stop: 'Stop',
    playTitle: 'Plays the song at its own tempo with its instruments: A is the input, B the converted song, switched at the same moment while it plays',
    playing: (side) => (side === 'input' ? 'hear the input (A)' : 'hear the converted song (B)'),
    playFailed: (e) => `The song could not be played: ${e}`,
    midi: 'MIDI',
    midiTitle: (name) => `${name}: the converted song as a Standard MIDI File`,
    zipMidi: 'The zip holds the MIDI files too',
    notSong: (name) => `${name} is not a song: only .RCP and .R36 files are converted.`,
    looksLikeSong: (name) => `${name} has the signature of a song but not its extension: rename it to .RCP (18 tracks) or .R36 (36 tracks) and add it again.`,
    converterStopped: (e) => `The converter stopped on this song: ${e}`,
    consoleTitle: 'Console text',
    reportTitle: 'What the conversion does to the timing',
    tracksWith: (n) => `${n} track${n === 1 ? '' : 's'} with notes or other events`,
    // The roll.
    rollOf: 'Piano roll of',
    trackOption: (t, n) => `track ${t} (${n} notes)`,
    quarterIs: 'a quarter note is',
    noNotes: 'No track has notes to draw.',
    legendLabel: 'colours of the converted notes',
    inPlace: 'in place',
    oneRounding: 'up to 1.5 ticks (one rounding)',
    upTo32: (n) => `up to ${n} ticks (a 32nd note)`,
    upTo8: (n) => `up to ${n} ticks (an eighth note)`,
    more8: 'more than an eighth note',
    ghost: 'the input, at the new timebase',
    extra: 'no match in the input',
    largestLegend: 'the largest shift',
    keysLegend: 'keys named with C4 = key 60; measures numbered from 1',
    largestLabel: (s) => `largest shift ${s} ticks`,
    caption: (track, notes, moved, unpaired) =>
      `Track ${track}: ${notes} notes, ${moved} moved${unpaired ? `, ${unpaired} without a match` : ''}`,
    captionLargest: (s, q, note, key) =>
      `; the largest shift, ${s} ticks (${q} quarter notes), is note ${note} (${key}), marked on the roll.`,
    captionEnd: '.',
  },
  ja: {
    title: 'zanto: RCP・R36 ソングのタイムベース変換',
    intro: 'PC-98 のシーケンサー ﾚｺﾝﾎﾟｰｻﾞ98 のソング (.RCP は 18 トラック、.R36 は 36 トラック) を、四分音符 48 ティックから選んだタイムベースに変換します。DOS の ZANTO.EXE 1.03 とバイト単位で同じ結果です。変換はすべてこのページの中で行われ、ソングがパソコンの外に出ることはありません。',
    language: '言語',
    songsTitle: 'ソングとオプション',
    files: 'ソング: ファイルやフォルダーをここにドロップするか、選んでください',
    pickFiles: 'ファイル…',
    pickFolder: 'フォルダー…',
    noSongs: '選んだファイルにソングがありません。変換できるのは .RCP と .R36 のファイルだけです。',
    notSongs: (n) => `ソングではないファイル: ${n} 個`,
    show: '表示',
    show_all: 'すべて',
    show_exact: '完全一致',
    show_bounded: '誤差の範囲内',
    show_drifts: 'ずれる',
    show_refused: '変換できません',
    show_unchecked: '未確認',
    sortBy: '並び順',
    sortPath: 'パス順',
    sortName: '名前順',
    sortChange: '変化の大きい順',
    noneChosen: 'ソングが選ばれていません。',
    chosen: (n, folders) => `${folders ? `${folders} 個のフォルダーから ` : ''}${n} 個のファイルを選びました。`,
    timebase: '新しいタイムベース (四分音符あたりのティック数)',
    rn: '-rn: 同一小節参照とリピートを展開せずに残す',
    mend: '元どおりに鳴らす (--mend): 元のツールの規則で聞こえ方が変わる箇所を、入力どおりに鳴るように書く',
    convert: '変換',
    loading: '変換プログラムを読み込んでいます…',
    ready: '準備ができました。ソングを選んで「変換」を押してください。',
    noStart: (e) => `変換プログラムを起動できません: ${e}`,
    stopped: (e) => `変換プログラムが止まりました: ${e}`,
    chooseFirst: 'まずソングを選んでください。',
    converting: (done, n) => `${n} 曲中 ${done} 曲を変換しました…`,
    checking: (done, n) => `${n} 曲を変換し、${done} 曲のタイミングを確認しました…`,
    finished: (ok, n) => `完了: ${n} 曲中 ${ok} 曲を変換しました。`,
    timingTitle: 'タイムベースごとのタイミングの変化',
    timing: [
      '<strong>96, 144, 192, 240, 288, 336, 384, 432, 480</strong> (48 の倍数): レポートが別に示す箇所を除き、すべての時刻がそのまま保たれます。1 つのイベントに収まらない長さは複数のイベントに分けられます。',
      '<strong>120</strong>: 時刻は 2.5 倍して丸められます。発音の開始は 0〜1.5 ティック遅れ、終わりは 1.5 ティック早い〜3 ティック遅い範囲で、丸めの誤差は互いに打ち消し合います。',
      '<strong>60</strong>: 時刻は 1.25 倍して丸められ、誤差は打ち消されません。ステップが 4 の倍数でないトラックはずれていきます (手弾きの八分音符 200 個で四分音符 1.67 個分遅れます)。ソングのステップがすべて 4 の倍数のときだけ使ってください。',
      '240, 288, 432, 480 では、長い音の横の和音の音が 1 ティック長く鳴ることがあります。',
      '鳴っている鍵盤をもう一度打つと、最初のゲートが長い場合、2 度目の音が終わったあとにもう一度鳴ることがあります (元のソングにない音)。レポートとバッジがそれを示します (「変化: 1 音増」)。',
      '<strong>元どおりに鳴らす</strong> (<code>--mend</code>) を選ぶと、そうしたソングを入力どおりに鳴るように書きます。持続音は新しい打鍵の長さで終わり、和音の音は自分の長さを保ち、<code>-rn</code> では音がまたぐリピートや参照を展開します。直す必要のないソングはどちらでも同じバイトになり、レポートは直した箇所をすべて示します。',
      '<code>-rn</code> では、リピートや同一小節参照をまたいで鳴る音は、ゲートが 255 ティックを超えると短く切れたり、もう一度鳴ったりすることがあります。-rn なしなら、リピートと参照は先に展開されます。',
    ],
    resultsTitle: '変換したソング',
    zip: (name, n) => `変換した ${n} 曲をまとめてダウンロード: ${name}`,
    waiting: '待機中',
    checkingBadge: '確認中…',
    exact: '完全一致',
    within: (n) => `誤差 ${n} ティック以内`,
    drifts: (n) => `ずれ ${n} ティック`,
    changed: (added, missing) => `変化: ${[added ? `${added} 音増` : '', missing ? `${missing} 音欠` : ''].filter(Boolean).join('、')}`,
    refused: '変換できません',
    unchecked: '未確認',
    download: 'ダウンロード',
    downloadTitle: (name, tb) => `${name} (タイムベース ${tb} に変換済み)`,
    more: '詳細',
    play: '再生',
    stop: '停止',
    playTitle: 'ソング自身のテンポと音色で再生します。A は元のソング、B は変換したソングで、再生中に同じ位置で切り替えられます',
    playing: (side) => (side === 'input' ? '元のソングを聴く (A)' : '変換したソングを聴く (B)'),
    playFailed: (e) => `再生できませんでした: ${e}`,
    midi: 'MIDI',
    midiTitle: (name) => `${name} (変換したソングのスタンダード MIDI ファイル)`,
    zipMidi: 'zip に MIDI ファイルも入れる',
    notSong: (name) => `${name} はソングではありません。変換できるのは .RCP と .R36 のファイルだけです。`,
    looksLikeSong: (name) => `${name} はソングの形式ですが拡張子が違います。.RCP (18 トラック) か .R36 (36 トラック) に名前を変えて、もう一度追加してください。`,
    converterStopped: (e) => `このソングで変換プログラムが止まりました: ${e}`,
    consoleTitle: 'コンソール出力',
    reportTitle: '変換によるタイミングの変化',
    tracksWith: (n) => `音符かその他のイベントのあるトラック: ${n}`,
    rollOf: 'ピアノロール:',
    trackOption: (t, n) => `トラック ${t} (${n} 音)`,
    quarterIs: '四分音符の幅',
    noNotes: '描ける音符のあるトラックがありません。',
    legendLabel: '変換後の音符の色',
    inPlace: 'ずれなし',
    oneRounding: '1.5 ティックまで (丸め 1 回分)',
    upTo32: (n) => `${n} ティックまで (32 分音符)`,
    upTo8: (n) => `${n} ティックまで (八分音符)`,
    more8: '八分音符より大きい',
    ghost: '元のソング (新しいタイムベースで)',
    extra: '元のソングに対応する音がない',
    largestLegend: '最大のずれ',
    keysLegend: '音名は C4 = キー 60、小節は 1 から数えます',
    largestLabel: (s) => `最大のずれ ${s} ティック`,
    caption: (track, notes, moved, unpaired) =>
      `トラック ${track}: ${notes} 音、うち ${moved} 音がずれています${unpaired ? `、対応のない音 ${unpaired}` : ''}`,
    captionLargest: (s, q, note, key) =>
      `。最大のずれは ${s} ティック (四分音符 ${q} 個分)、${note} 番目の音 (${key}) で、ロールに印を付けています。`,
    captionEnd: '。',
  },
};

export const LANGUAGES = [['en', 'English'], ['ja', '日本語']];

function firstChoice() {
  try {
    const kept = localStorage.getItem('zanto-language');
    if (kept in WORDS) return kept;
  } catch {
    // Storage may be refused (a private window); the browser's language decides.
  }
  const asked = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
  return asked.toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

let language = typeof navigator === 'undefined' ? 'en' : firstChoice();
const listeners = [];

export const currentLanguage = () => language;

// The word `key` in the current language; a function of the arguments where
// the text holds values.
export function t(key, ...args) {
  const word = WORDS[language][key] ?? WORDS.en[key];
  return typeof word === 'function' ? word(...args) : word;
}

export function setLanguage(next, remember = true) {
  if (!(next in WORDS) || next === language) return;
  language = next;
  if (remember) {
    try {
      localStorage.setItem('zanto-language', next);
    } catch {
      // Not remembered; the choice still holds for this visit.
    }
  }
  for (const listener of listeners) listener(language);
}

export function onLanguage(listener) {
  listeners.push(listener);
}

// Writes the words of the page's fixed parts: elements with data-i18n get
// the text of their key, data-i18n-html its markup (our own strings only).
export function applyWords(root = document) {
  document.documentElement.lang = language;
  document.title = t('title');
  for (const e of root.querySelectorAll('[data-i18n]')) e.textContent = t(e.dataset.i18n);
  for (const e of root.querySelectorAll('[data-i18n-list]')) {
    e.replaceChildren(...t(e.dataset.i18nList).map((markup) => {
      const item = document.createElement('li');
      item.innerHTML = markup;
      return item;
    }));
  }
}
