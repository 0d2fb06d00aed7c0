// The best of each tunnel: its score and the link to that game, for the last 100 seeds played,
// kept by the browser, the flown tunnel's shown beside the caption and handed to the game as
// its ghost.

import {gameOverScore, hear, setGhost} from './game.js';
import {page} from './notice.js';
import {hearKept, keep, readKept} from './storage.js';

const BESTS_KEY = 'gandrel.bests';
// The seeds whose bests are kept: a seed played once more moves to the end, and the oldest go
// first.
export const KEPT_SEEDS = 100;

const bestLine = document.getElementById('best');
// Every kept tunnel's best, oldest played first: [seed, score, link] (the link '' where the
// game had none). A browser that keeps nothing still has this visit's.
let bests = [];
// The seed of the run being flown, once the game has said it: a live run's.
let seed = '';
// The score of the game just over, until the game says its link.
let over = -1;

// The kept bests, or none where the browser keeps nothing or what it kept is not theirs.
function storedBests() {
  let read = null;
  try {
    read = JSON.parse(readKept(BESTS_KEY));
  } catch (notJson) {
    read = null;
  }
  if (!Array.isArray(read)) {
    return [];
  }
  return read.filter(function(kept) {
    return Array.isArray(kept) && kept.length == 3 && typeof kept[0] == 'string' &&
           Number.isInteger(kept[1]) && kept[1] >= 0 && typeof kept[2] == 'string';
  }).slice(-KEPT_SEEDS);
}

function bestOf(which) {
  for (let i = 0; i < bests.length; i++) {
    if (bests[i][0] == which) {
      return bests[i];
    }
  }
  return null;
}

function showBest() {
  const best = bestOf(seed);
  bestLine.textContent = 'best: ' + (best ? best[1] : 0);
  setGhost(best ? best[2] : '');
}

// A game over on the flown seed: it moves to the end, with its best, and the oldest past
// KEPT_SEEDS go. A browser that refuses to keep it (full, blocked, missing) keeps the page's.
function keepBest(score, link) {
  const best = bestOf(seed) || [seed, -1, ''];
  bests = bests.filter(function(kept) {
    return kept[0] != seed;
  });
  if (score > best[1]) {
    best[1] = score;
    best[2] = link;
  }
  bests.push(best);
  bests = bests.slice(-KEPT_SEEDS);
  keep(BESTS_KEY, JSON.stringify(bests));
  showBest();
}

// Another tab's bests join this one's: the better of each seed's, this tab's order.
function mergeKept() {
  const theirs = storedBests();
  for (let i = 0; i < theirs.length; i++) {
    const mine = bestOf(theirs[i][0]);
    if (!mine) {
      bests.push(theirs[i]);
    } else if (theirs[i][1] > mine[1]) {
      mine[1] = theirs[i][1];
      mine[2] = theirs[i][2];
    }
  }
  bests = bests.slice(-KEPT_SEEDS);
  showBest();
}

// A live game's score is kept; a shared run's replay is no score of the visitor's, and nor is
// a game without its pictures, where the walls cannot be seen.
function noteScore(caption) {
  over = page.mode == 'live' && !page.sheetless ? gameOverScore(caption) : -1;
}

function onRun(what, text) {
  // A replay shows its tunnel's best too, but flies no ghost and sets no best.
  if (what == 'live' || what == 'replay') {
    seed = text;
    showBest();
  } else if ((what == 'link' || what == 'nolink') && over >= 0) {
    keepBest(over, what == 'link' ? text : '');
    over = -1;
  }
}

export function startBest() {
  bests = storedBests();
  hear('caption', noteScore);
  hear('run', onRun);
  hearKept(BESTS_KEY, mergeKept);
  showBest();
}
