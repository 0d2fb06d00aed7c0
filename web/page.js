// The browser build's page at work, put together from its parts: each module beside it holds one.

import {startBest} from './best.js';
import {startDay} from './day.js';
import {startGhost} from './ghost.js';
import {onEveryRefresh, startClock} from './clock.js';
import {startFullscreen} from './fullscreen.js';
import {refitIfRatioChanged, startFitting} from './fit.js';
import {framesRun, startGame} from './game.js';
import {readGamepads, startSteering, steer} from './input.js';
import {pageFragment, startLinks} from './links.js';
import {showNotice} from './notice.js';
import {startOffline} from './offline.js';
import {startPausing} from './pause.js';
import {startSound} from './sound.js';
import {startTeaching} from './teach.js';

// What the page is loading; the game's files, all requested at once, on the run the address
// names.
showNotice();
startGame(pageFragment());

// The page's own handles, for tests and tools: every arrow the game is given passes through
// steer, and the game takes it in the frame after `frames`, the frames it has run.
window.gandrel = {
  steer: steer,
  get frames() {
    return framesRun();
  },
};
startSteering();

// Every refresh that runs frames: the gamepads are read first, so that a press is taken by the
// refresh's own frame, and the screen is fitted again if the device pixel ratio has changed.
onEveryRefresh(readGamepads);
onEveryRefresh(refitIfRatioChanged);
startClock();

startPausing();
startFitting();
startBest();
startGhost();
startDay();
startLinks();
startFullscreen();
startSound();
startTeaching();
startOffline();
