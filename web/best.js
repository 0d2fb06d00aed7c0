// The best score: taken from the game-over caption, kept by the browser, shown beside the caption.

import {hear} from './game.js';
import {page} from './notice.js';
import {hearKept, keep, readKept} from './storage.js';

const BEST_KEY = 'gandrel.best';

const bestLine = document.getElementById('best');
// The best score of this site; a browser that keeps nothing still shows this visit's best.
let best = 0;

function storedBest() {
  const stored = parseInt(readKept(BEST_KEY), 10);
  return stored >= 0 ? stored : 0;
}

function showBest() {
  bestLine.textContent = 'best: ' + best;
}

// A live game's score is kept; a shared run's replay is no score of the visitor's, and nor is
// a game without its pictures, where the walls cannot be seen.
function noteScore(caption) {
  const over = page.mode == 'live' && !page.sheetless && /^game over! your score: (\d+)$/.exec(caption);
  if (over && Number(over[1]) > best) {
    best = Number(over[1]);
    keep(BEST_KEY, String(best));
    showBest();
  }
}

export function startBest() {
  best = storedBest();
  hear('caption', noteScore);
  // Another tab of the game may set a better one.
  hearKept(BEST_KEY, function() {
    best = Math.max(best, storedBest());
    showBest();
  });
  showBest();
}
