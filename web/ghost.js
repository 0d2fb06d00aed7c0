// The ghost button: the best game of the flown tunnel drawn beside the player's craft, or not;
// the player's choice kept by the browser, on unless turned off.

import {hear, showGhost} from './game.js';
import {keep, readKept} from './storage.js';

const GHOST_KEY = 'gandrel.ghost';

const ghostButton = document.getElementById('ghost');
let on = readKept(GHOST_KEY) != 'off';

function show() {
  ghostButton.setAttribute('aria-pressed', on ? 'true' : 'false');
  showGhost(on);
}

export function startGhost() {
  hear('ready', show);
  ghostButton.addEventListener('click', function() {
    on = !on;
    keep(GHOST_KEY, on ? 'on' : 'off');
    show();
  });
  show();
}
