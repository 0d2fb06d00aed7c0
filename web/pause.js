// The page waits for the player: held before a game until they are there, paused when left.

import {restartClock} from './clock.js';
import {FRAME_CLOSING_DONE, FRAME_FIRST_SHOWN, hear} from './game.js';
import {anyHeld, gamepads, hearPress, letGo, readGamepads} from './input.js';
import {page, showNotice} from './notice.js';

// How often a waiting page reads a gamepad, when one is there: the browser tells of no press.
const GAMEPAD_MS = 100;

const pauseButton = document.getElementById('pause');
// An arrow pressed since the last game ended: the player is there for the next.
let pressedSinceCrash = false;
let gamepadTimer = 0;

function waiting() {
  return page.paused || Boolean(page.held);
}

// Waiting, the page runs no frames and asks the browser for no refresh. A gamepad, which the
// browser tells of no press, is read ten times a second meanwhile, and only where there is one
// and the page has the focus.
function watchGamepads() {
  const pads = gamepads();
  if (gamepadTimer || !waiting() || !pads.some(Boolean)) {
    return;
  }
  gamepadTimer = setInterval(function() {
    if (!waiting()) {
      clearInterval(gamepadTimer);
      gamepadTimer = 0;
    } else if (!document.hidden && document.hasFocus()) {
      readGamepads();
    }
  }, GAMEPAD_MS);
}

// Holds the page before a game ('start' or 'again'), on the frame the game has just run.
function hold(why) {
  page.held = why;
  showNotice();
  watchGamepads();
}

// A hidden page's timers run at a second's pace, and a window left in view but without the
// focus gets no keys: either way the game would fly on unseen or unsteered. Its frames stop;
// the page says so and waits for the player, then goes on from the same frame. Nothing is held
// while away: every arrow is let go as the page pauses, and the game takes those releases in
// its next frame.
export function pause() {
  if (!page.running || waiting() || page.replayOver) {
    return;
  }
  letGo();
  page.paused = true;
  pauseButton.setAttribute('aria-pressed', 'true');
  showNotice();
  watchGamepads();
}

// The player is there: a held page starts the next game, a paused one goes on. The next frame
// is the one that was due, with no frames made up for the time away.
function goOn() {
  if (!waiting() || document.hidden) {
    return;
  }
  page.held = '';
  page.paused = false;
  pauseButton.setAttribute('aria-pressed', 'false');
  showNotice();
  restartClock();
}

// After a game's closing, the page waits unless an arrow has been pressed since the game
// ended, or one is held. A frame run while the page is hidden (a replay's first, say) pauses.
function frameRan(outcome) {
  if (outcome == FRAME_FIRST_SHOWN) {
    hold('start');
  } else if (outcome == FRAME_CLOSING_DONE && !pressedSinceCrash && !anyHeld()) {
    hold('again');
  } else if (document.hidden) {
    pause();
  }
}

export function startPausing() {
  document.addEventListener('visibilitychange', function() {
    if (document.hidden) {
      pause();
    }
  });
  window.addEventListener('blur', pause);
  hear('frame', frameRan);
  hear('run', function(what) {
    if (what == 'link' || what == 'nolink') {
      pressedSinceCrash = false;
    }
  });
  hearPress(function() {
    pressedSinceCrash = true;
    goOn();
  });
  // A tap or a click anywhere goes on too, but one on the page's own controls (the pads
  // steer, and so go on as arrows), or beside the sound and pause buttons, does only what the
  // control does.
  document.addEventListener('pointerdown', function(event) {
    if (!(event.target instanceof Element && event.target.closest('button, a, #controls'))) {
      goOn();
    }
  });
  pauseButton.addEventListener('click', function() {
    if (page.paused) {
      goOn();
    } else {
      pause();
    }
  });
  window.addEventListener('gamepadconnected', function() {
    if (waiting()) {
      readGamepads();
      watchGamepads();
    }
  });
}
