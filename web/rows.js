// One row of #results per song: its name, the console text of its
// conversion, and the download of the converted song. A row is made when the
// song is sent to the converter and filled when the answer comes back; its
// data-status is set last, once everything else is in place.

const sjis = new TextDecoder('shift_jis');

// The converter's console text: standard output, then standard error.
export function consoleText(stdout, stderr) {
  return sjis.decode(stdout) + sjis.decode(stderr);
}

export function createRow(name) {
  const row = document.createElement('article');
  row.className = 'song';
  row.dataset.song = name;
  const title = document.createElement('h3');
  title.textContent = name;
  const state = document.createElement('p');
  state.className = 'state';
  state.textContent = 'converting…';
  row.append(title, state);
  return row;
}

// Fills the row with the converter's answer; `url` is the object URL of the
// converted song when there is one.
export function fillRow(row, result, url) {
  const state = row.querySelector('.state');
  const log = document.createElement('pre');
  log.className = 'log';
  log.textContent = consoleText(result.stdout, result.stderr);
  row.append(log);
  if (result.output) {
    const link = document.createElement('a');
    link.href = url;
    link.download = result.output.name;
    link.textContent = `Download ${result.output.name}`;
    state.textContent = 'converted: ';
    state.append(link);
  } else if (result.error) {
    state.textContent = `the converter stopped: ${result.error}`;
  } else {
    state.textContent = 'not converted: the converter’s message is below';
  }
  row.dataset.status = result.output ? 'ok' : 'failed';
}
