// The fit: the screen at the largest whole number of device pixels per game pixel that fits.

const SCREEN_W = 320;
const SCREEN_H = 240;
// Frames of the page around the screen, as the style sheet sets them.
const PADDING = 8;
const GAP = 6;
const PAD = 64;
const STAGE_GAP = 12;

const root = document.documentElement;
const canvas = document.getElementById('screen');
const bar = document.getElementById('bar');
const statusLine = document.getElementById('status');
const helpLine = document.getElementById('help');
const main = document.querySelector('main');

// The pads are shown where touch is the input: a coarse pointer, or a finger seen on the page.
const coarse = window.matchMedia('(pointer: coarse)');
let touchSeen = false;
// The device pixel ratio the screen was last fitted at.
let fittedRatio = 0;

// The visible part of the page, in CSS pixels; a pinch zoom is not undone.
function viewport() {
  const visual = window.visualViewport;
  if (visual) {
    return {width: visual.width * visual.scale, height: visual.height * visual.scale};
  }
  return {width: root.clientWidth, height: window.innerHeight};
}

// The screen's scale in device pixels for a room of `width` by `height` CSS pixels.
function scaleFor(width, height, ratio) {
  return Math.max(1, Math.floor(Math.min(width * ratio / SCREEN_W, height * ratio / SCREEN_H)));
}

export function fitScreen() {
  const ratio = window.devicePixelRatio || 1;
  fittedRatio = window.devicePixelRatio;
  const room = viewport();
  const touch = coarse.matches || touchSeen;
  const width = room.width - 2 * PADDING;
  // The help below is kept in view at a keyboard; on a phone it may need a scroll.
  const height = room.height - 2 * PADDING - 2 * GAP - bar.offsetHeight - statusLine.offsetHeight -
                 (touch ? 0 : GAP + helpLine.offsetHeight);
  let scale = scaleFor(width, height, ratio);
  let beside = false;
  if (touch) {
    const cluster = 2 * PAD + 8 + STAGE_GAP;
    const besideScale = scaleFor(width - 2 * cluster, height, ratio);
    const belowScale = scaleFor(width, height - (2 * PAD + 8 + STAGE_GAP), ratio);
    beside = besideScale > belowScale || (besideScale == belowScale && room.width > room.height);
    scale = Math.max(besideScale, belowScale);
  }
  root.classList.toggle('touch', touch);
  root.classList.toggle('beside', touch && beside);
  root.classList.toggle('below', touch && !beside);
  root.style.setProperty('--screen-w', SCREEN_W * scale / ratio + 'px');
  root.style.setProperty('--screen-h', SCREEN_H * scale / ratio + 'px');
  document.body.style.minHeight = room.height + 'px';
  snapToDevicePixels(ratio);
}

// A canvas that starts part way into a device pixel is drawn a row or a column short or long.
// The page is moved back by the fraction that puts the canvas's corner on a whole device pixel
// (back, so that it never grows past the window's edge).
function snapToDevicePixels(ratio) {
  main.style.left = '0px';
  main.style.top = '0px';
  const box = canvas.getBoundingClientRect();
  const shift = function(at) {
    return (Math.floor(at * ratio + 0.001) - at * ratio) / ratio;
  };
  main.style.left = shift(box.left + window.scrollX) + 'px';
  main.style.top = shift(box.top + window.scrollY) + 'px';
}

// Fits the screen again if the device pixel ratio has changed, which a window moved to another
// screen does without a resize: checked on every refresh that runs frames, and told by a media
// query of the ratio while the page waits and asks for no refresh.
export function refitIfRatioChanged() {
  if (window.devicePixelRatio != fittedRatio) {
    fitScreen();
  }
}

function watchRatio() {
  const query = window.matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
  query.addEventListener('change', function() {
    refitIfRatioChanged();
    watchRatio();
  }, {once: true});
}

// Fits the screen now, and again whenever the room for it changes.
export function startFitting() {
  window.addEventListener('resize', fitScreen);
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', fitScreen);
  }
  coarse.addEventListener('change', fitScreen);
  window.addEventListener('touchstart', function() {
    if (!touchSeen) {
      touchSeen = true;
      fitScreen();
    }
  }, {passive: true});
  // The bar, the notice and the help change height as their text wraps.
  if (window.ResizeObserver) {
    const observer = new ResizeObserver(function() {
      fitScreen();
    });
    observer.observe(bar);
    observer.observe(statusLine);
    observer.observe(helpLine);
  }
  watchRatio();
  fitScreen();
}
