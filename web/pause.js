// Hidden means paused: the game's frames stop while the page is hidden, until the player goes on.

import {hear, pauseFrames, resumeFrames} from './game.js';
import {hearPress, letGo} from './input.js';
import {page, showNotice} from './notice.js';

// A hidden page's timers run at a second's pace, and the game would fly on unseen. Its frames
// stop; shown again, the page says so and the game waits for the player, then goes on from
// the same frame. Nothing is held while away: every arrow is let go as the page hides, and the
// game takes those releases in its next frame.
export function pause() {
  if (!page.running || page.paused) {
    return;
  }
  letGo();
  page.paused = true;
  pauseFrames();
  showNotice();
}

export function resume() {
  if (!page.paused || document.hidden) {
    return;
  }
  page.paused = false;
  resumeFrames();
  showNotice();
}

export function startPausing() {
  document.addEventListener('visibilitychange', function() {
    if (document.hidden) {
      pause();
    }
  });
  // A page hidden before the game's first frame pauses on it.
  hear('started', function() {
    if (document.hidden) {
      pause();
    }
  });
  // An arrow goes on, and so does a tap or a click anywhere.
  hearPress(resume);
  document.addEventListener('pointerdown', resume);
}
