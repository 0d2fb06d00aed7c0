// The first game teaches: how the craft flies, in a line beside the screen, during the title of
// a visitor's first game.

import {hear} from './game.js';
import {page} from './notice.js';
import {keep, readKept} from './storage.js';

const TAUGHT_KEY = 'gandrel.taught';

const root = document.documentElement;

export function startTeaching() {
  // A shared run played back is no game of the visitor's; a visitor the browser has seen play
  // knows already.
  hear('started', function() {
    if (page.mode == 'live' && readKept(TAUGHT_KEY) === null) {
      root.classList.add('teaching');
    }
  });
  hear('caption', function(text) {
    if (text == 'score: 0' && root.classList.contains('teaching')) {
      root.classList.remove('teaching');
      keep(TAUGHT_KEY, '1');
    }
  });
}
