// The tunnel of the day: a button that flies the tunnel of today's UTC date, the same for every
// visitor on that date, through the address's fragment "day=YYYY-MM-DD", which the game reads.

import {hear} from './game.js';
import {page} from './notice.js';

const dayButton = document.getElementById('day');

// Today's date on the UTC calendar, YYYY-MM-DD.
export function today() {
  return new Date().toISOString().slice(0, 10);
}

export function startDay() {
  hear('run', function(what, text) {
    if (what == 'day') {
      page.day = text;
    }
  });
  dayButton.addEventListener('click', function() {
    const fragment = 'day=' + today();
    // The same fragment again fires no change of it: the page starts again itself.
    if (location.hash.slice(1) == fragment) {
      location.reload();
    } else {
      location.hash = fragment;
    }
  });
}
