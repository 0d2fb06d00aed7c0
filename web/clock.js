// The frame clock: the game's 16 ms frames, run on the display's refresh, and nothing at all
// while the page waits.

import {FRAME_RUN_ENDED, gameReady, hear, runGameFrame} from './game.js';
import {page} from './notice.js';

// The game's frame, 62.5 a second whatever the display's rate: each refresh runs the frames
// that have come due since the last, so that at 60 Hz every refresh shows a new frame and one
// in 24 (one every 0.4 s) shows two, evenly.
const STEP_MS = 16;
// A refresh that finds more frames than this due comes after a stall (a busy machine, a
// debugger): it runs one, and the time lost is not made up, as the desktop's game does not
// make up a frame that overran. Below 15.6 refreshes a second the game slows down likewise.
const MOST_STEPS = 4;

// What runs on every refresh, before the frames: the gamepads are read, the fit checked.
const everyRefresh = [];
// The time owed in frames not yet run, in milliseconds, and when the last refresh was.
let owed = 0;
let lastRefresh = -1;
let requested = false;
let ended = false;

export function onEveryRefresh(hearer) {
  everyRefresh.push(hearer);
}

function framesWanted() {
  return gameReady() && !ended && !page.paused && !page.held;
}

function refresh(now) {
  requested = false;
  if (!framesWanted()) {
    return;
  }
  for (let i = 0; i < everyRefresh.length; i++) {
    everyRefresh[i]();
  }
  // The first refresh after a start or a wait runs the next frame at once: the frame that was
  // due when the frames stopped, with no time made up for the wait.
  owed = lastRefresh < 0 ? STEP_MS : owed + (now - lastRefresh);
  lastRefresh = now;
  let steps = Math.floor(owed / STEP_MS);
  if (steps > MOST_STEPS) {
    steps = 1;
    owed = STEP_MS;
  }
  owed -= steps * STEP_MS;
  runSteps(steps);
}

// Runs `steps` frames, each after what watches the page has heard of the one before: the
// captions one frame sets are seen with that frame's count (window.gandrel.frames).
function runSteps(steps) {
  if (steps > 0 && framesWanted()) {
    if (runGameFrame() == FRAME_RUN_ENDED) {
      ended = true;
    }
  }
  if (steps > 1 && framesWanted()) {
    queueMicrotask(function() {
      runSteps(steps - 1);
    });
  } else {
    wakeClock();
  }
}

// Asks for the next refresh while the frames are wanted. Stopped, the page asks the browser
// for nothing: no refresh, no timer.
function wakeClock() {
  if (requested || !framesWanted()) {
    return;
  }
  requested = true;
  requestAnimationFrame(refresh);
}

// Starts the frames, at the game's start and as a wait ends: the next refresh runs the next
// frame at once.
export function restartClock() {
  lastRefresh = -1;
  owed = 0;
  wakeClock();
}

export function startClock() {
  hear('ready', restartClock);
}
