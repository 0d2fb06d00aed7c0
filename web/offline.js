// Offline play: the service worker (sw.js) keeps the page's files for the next visit.

import {hear} from './game.js';

// Registered once the game has run its first frame, so that the worker's fetching of the files
// never holds back a first visit's own. A browser that offers no worker (one on an origin that
// is not secure has none) plays as ever, from the network.
export function startOffline() {
  if (!('serviceWorker' in navigator)) {
    return;
  }
  hear('started', function() {
    navigator.serviceWorker.register('sw.js').catch(function(problem) {
      console.log('gandrel: the page is not kept for offline play: ' + problem);
    });
  });
}
