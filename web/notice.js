// The page's notice line and the state it tells of: loading, the first failure, a wait, a replay.

// What the page is doing, which the notice says and the page's parts read.
export const page = {
  // The game's files that have not come yet.
  waitingFor: ['gandrel.js', 'gandrel.wasm', 'sprites.bmp'],
  // The first failure: the one the player is told of.
  failure: '',
  // The game has run its first frame.
  running: false,
  paused: false,
  // The page waits for the player before a game: 'start' on a run's first frame, 'again'
  // after a game over that no arrow has touched; '' while it does not.
  held: '',
  // What the run is, once the game has said: 'live', or 'replay' for a shared run played back.
  mode: '',
  replayOver: false,
  // The date of a date's tunnel ("day=YYYY-MM-DD"), or ''.
  day: '',
  // The game has no pictures: its sheet did not come, or it refused it.
  sheetless: false,
};

const noticeLine = document.getElementById('notice');

// What the page says while it waits for the player before a game.
const HELD_LINES = {
  start: 'press an arrow key or tap to start',
  again: 'press an arrow key or tap to fly again',
};

// The notice: loading, then the first failure, or the pause, or what a replay is doing; and
// after any of them what the page waits for before a game.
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
  if (page.held) {
    text = (text ? text + ' — ' : '') + HELD_LINES[page.held];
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
