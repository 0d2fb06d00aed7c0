// Fullscreen: the whole page, so that the caption and the pads stay in view.

import {fitScreen} from './fit.js';

const root = document.documentElement;
const fullscreenButton = document.getElementById('fullscreen');
const requestFullscreen = root.requestFullscreen || root.webkitRequestFullscreen;

function fullscreenElement() {
  return document.fullscreenElement || document.webkitFullscreenElement || null;
}

export function startFullscreen() {
  if (!requestFullscreen || !(document.fullscreenEnabled || document.webkitFullscreenEnabled)) {
    fullscreenButton.hidden = true;
  }
  fullscreenButton.addEventListener('click', function() {
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    const asked = requestFullscreen.call(root);
    if (asked && asked.catch) {
      asked.catch(function(problem) {
        console.log('gandrel: no fullscreen: ' + problem);
      });
    }
  });
  ['fullscreenchange', 'webkitfullscreenchange'].forEach(function(type) {
    document.addEventListener(type, function() {
      fullscreenButton.setAttribute('aria-pressed', String(fullscreenElement() != null));
      fitScreen();
    });
  });
}
