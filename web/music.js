// The songs as music in the rows: Play with A and B (player.js), the MIDI
// download of the converted song, and the MIDI files in the zip when asked.
// A row (rows.js) carries `file`, the input as picked, and `output`, the
// converted song; the MIDI files are made when first asked for and kept.
// forgetMusic() stops the playback and lets the object URLs go when the
// rows are replaced.
import { t } from './i18n.js';
import { midiName, midiOf } from './midi.js';
import { current, play } from './player.js';

const SIDES = { a: 'input', b: 'output' };
let urls = [];

export function forgetMusic() {
  current()?.stop();
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
}

function button(className, text) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = className;
  b.textContent = text;
  return b;
}

// The MIDI file of one side of the row, made once.
function midiFile(row, side) {
  row.midi ??= {};
  row.midi[side] ??= (async () => {
    if (side === 'output') return midiOf(row.output.bytes, row.output.name);
    return midiOf(new Uint8Array(await row.file.arrayBuffer()), row.file.name);
  })();
  row.midi[side].catch(() => { delete row.midi[side]; });
  return row.midi[side];
}

// Writes the row's words of this module in the current language.
export function labelMusic(row) {
  const playButton = row.actions.querySelector('.play');
  if (playButton) {
    playButton.textContent = row.player ? t('stop') : t('play');
    playButton.title = row.playError ? t('playFailed', row.playError) : t('playTitle');
    for (const ab of row.actions.querySelectorAll('.side')) ab.title = t('playing', SIDES[ab.dataset.side]);
  }
  const link = row.actions.querySelector('a.midi');
  if (link) {
    link.textContent = t('midi');
    link.title = t('midiTitle', link.download);
  }
}

// Play, A and B for the row (`timebase`: that of the roll; `openFold()`
// shows the roll): A and B are there, disabled, until the song
// plays, and the words keep their width, so that nothing in the row moves.
// A and B switch by a press (mouse, touch, Enter), and by the keys A and B
// wherever the focus is in the row.
export function playControls(row, timebase, openFold) {
  const playButton = button('play', t('play'));
  const ab = ['a', 'b'].map((key) => {
    const b = button('side', key.toUpperCase());
    b.dataset.side = key;
    b.disabled = true;
    b.setAttribute('aria-pressed', 'false');
    return b;
  });
  const show = (side) => {
    for (const b of ab) b.setAttribute('aria-pressed', String(SIDES[b.dataset.side] === side));
  };
  const switchTo = (side) => {
    row.player.switchTo(side);
    show(side);
  };
  playButton.addEventListener('click', () => {
    if (row.player) {
      row.player.stop();
      return;
    }
    openFold();
    delete row.playError;
    for (const b of ab) b.disabled = false;
    show('input');
    row.player = play({ input: () => midiFile(row, 'input'), output: () => midiFile(row, 'output') }, timebase, {
      onPosition: (tick, side) => {
        row.roll?.setPosition(tick);
        if (row.element.dataset.playing !== side) row.element.dataset.playing = side;
      },
      onError: (error) => {
        row.playError = error.message ?? String(error);
        row.element.dataset.playError = row.playError;
      },
      onEnd: () => {
        row.player = null;
        row.roll?.setPosition(null);
        delete row.element.dataset.playing;
        for (const b of ab) {
          b.disabled = true;
          b.setAttribute('aria-pressed', 'false');
        }
        labelMusic(row);
      },
    });
    labelMusic(row);
  });
  for (const b of ab) b.addEventListener('click', () => row.player && switchTo(SIDES[b.dataset.side]));
  row.element.addEventListener('keydown', (event) => {
    if (!row.player || event.ctrlKey || event.metaKey || event.altKey) return;
    const side = SIDES[event.key.toLowerCase()];
    if (!side) return;
    switchTo(side);
    event.preventDefault();
  });
  const group = document.createElement('span');
  group.className = 'player';
  group.append(playButton, ...ab);
  return group;
}

// A link that downloads what `make()` resolves to (bytes), made at the
// first press and kept.
function lazyDownload(link, make) {
  let url = null;
  link.href = '#';
  link.addEventListener('click', async (event) => {
    if (url) return;
    event.preventDefault();
    try {
      url = URL.createObjectURL(new Blob([await make()], { type: 'audio/midi' }));
    } catch (error) {
      link.dataset.failed = error.message;
      return;
    }
    urls.push(url);
    link.href = url;
    link.click();
  });
}

// The row's MIDI download: the converted song as `zanto --midi` writes it.
export function midiLink(row) {
  const link = document.createElement('a');
  link.className = 'midi';
  link.download = midiName(row.output.name);
  lazyDownload(link, () => midiFile(row, 'output'));
  return link;
}

// The zip link `link` (of `files`, { name, bytes } beside the rows that
// made them) holds the MIDI files too when the page's choice #zip-midi is
// on: that zip is made at the first press that asks for it.
export function zipWithMidi(link, rows, files, zip) {
  const plain = link.href;
  let withMidi = null;
  link.addEventListener('click', async (event) => {
    if (!document.getElementById('zip-midi')?.checked) {
      link.href = plain;
      return;
    }
    if (withMidi) {
      link.href = withMidi;
      return;
    }
    event.preventDefault();
    const midis = await Promise.all(rows.map((r) => midiFile(r, 'output').catch(() => null)));
    const all = files.flatMap((f, i) => (midis[i] ? [f, { name: midiName(f.name), bytes: midis[i] }] : [f]));
    withMidi = URL.createObjectURL(new Blob([zip(all)], { type: 'application/zip' }));
    urls.push(withMidi);
    link.href = withMidi;
    link.click();
  });
}
