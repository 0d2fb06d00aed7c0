// The page's notice line and the state it tells of: loading, the first failure, a pause, a replay.

// What the page is doing, which the notice says and the page's parts read.
export const page = {
  // The game's files that have not come yet.
  waitingFor: ['gandrel.js', 'gandrel.wasm', 'sprites.bmp'],
  // The first failure: the one the player is told of.
  failure: '',
  // The game has run its first frame.
  running: false,
  paused: false,
  // What the run is, once the game has said: 'live', or 'replay' for a shared run played back.
  mode: '',
  replayOver: false,
  // The game has no pictures: its sheet did not come, or it refused it.
  sheetless: false,
};

const noticeLine = document.getElementById('notice');

// The notice: loading, then the first failure, or the pause, or what a replay is doing.
export function showNotice() {
  let text = '';
  if (page.paused) {
    text = 'paused: press an arrow key or tap to go on';
  } else if (page.failure) {
    text = page.failure;
  } else if (!page.running) {
    text = 'loading ' + page.waitingFor.join(', ') + '…';
  } else if (page.mode == 'replay') {
    text = page.replayOver ? 'the replay is over'
                           : 'a shared run, played back: the keys steer nothing';
  }
  noticeLine.textContent = text;
  noticeLine.className = page.failure && !page.paused ? 'failure' : '';
}

// The first failure is the one the player is told of; later ones follow from it, and go only
// to the console. One the game has written there already is not written again.
export function fail(text, written) {
  if (!written) {
    console.error('gandrel: ' + text);
  }
  if (!page.failure) {
    page.failure = text;
    showNotice();
  }
}

// One of the game's files has come.
export function arrived(file) {
  page.waitingFor = page.waitingFor.filter(function(name) {
    return name != file;
  });
  showNotice();
}
