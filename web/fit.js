// The fit: the screen at the largest whole number of device pixels per game pixel that fits.

const SCREEN_W = 320;
const SCREEN_H = 240;
// Frames of the page around the screen, as the style sheet sets them.
const PADDING = 8;
// The narrowest column the page's lines are moved aside into.
const ASIDE_MIN = 180;
const ASIDE_GAP = 16;

// How the page's own lines (the caption's bar, the notice, the help) are laid out, in the
// order they are tried at each scale: as they are, above and below the screen; beside it,
// where the window is wide; in small type; and where touch is the input, whose pads show
// their arrows, in small type without the help. The first that lets the whole page fit at the
// largest scale any of them allows is taken, so that the lines give way before the screen
// drops a scale.
const LINE_LAYOUTS = [[], ['aside'], ['small']];
const TOUCH_LINE_LAYOUTS = LINE_LAYOUTS.concat([['small', 'bare']]);
const LINE_CLASSES = ['aside', 'small', 'bare'];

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

// The visible part of the page, in CSS pixels, with a phone's browser bars shown or hidden; a
// pinch zoom is not undone.
function viewport() {
  const visual = window.visualViewport;
  if (visual) {
    return {width: visual.width * visual.scale, height: visual.height * visual.scale};
  }
  return {width: root.clientWidth, height: window.innerHeight};
}

// The largest scale in device pixels the room allows the screen alone, with nothing around it.
function largestScale(room, ratio) {
  const width = (room.width - 2 * PADDING) * ratio / SCREEN_W;
  const height = (room.height - 2 * PADDING) * ratio / SCREEN_H;
  return Math.max(1, Math.floor(Math.min(width, height)));
}

function layOut(scale, ratio, lines, touch, beside) {
  LINE_CLASSES.forEach(function(name) {
    root.classList.toggle(name, lines.indexOf(name) >= 0);
  });
  root.classList.toggle('beside', touch && beside);
  root.classList.toggle('below', touch && !beside);
  root.style.setProperty('--screen-w', SCREEN_W * scale / ratio + 'px');
  root.style.setProperty('--screen-h', SCREEN_H * scale / ratio + 'px');
}

// Whether the page as laid out fits the room whole: nothing past its edges, nothing to scroll.
function fitsWhole(room, lines) {
  const box = main.getBoundingClientRect();
  if (box.height > room.height + 0.5 || main.scrollWidth > main.clientWidth) {
    return false;
  }
  if (lines.indexOf('aside') < 0) {
    return true;
  }
  const stage = document.getElementById('stage').getBoundingClientRect();
  return (main.clientWidth - 2 * PADDING - stage.width) / 2 - ASIDE_GAP >= ASIDE_MIN;
}

export function fitScreen() {
  const ratio = window.devicePixelRatio || 1;
  fittedRatio = window.devicePixelRatio;
  const room = viewport();
  const touch = coarse.matches || touchSeen;
  root.classList.toggle('touch', touch);
  document.body.style.minHeight = room.height + 'px';
  // Beside the screen or below it, the pads: beside first where the window is wide.
  const padPlaces = !touch ? [false] : room.width > room.height ? [true, false] : [false, true];
  const layouts = touch ? TOUCH_LINE_LAYOUTS : LINE_LAYOUTS;
  let chosen = null;
  for (let scale = largestScale(room, ratio); scale >= 1 && !chosen; scale--) {
    for (let i = 0; i < layouts.length && !chosen; i++) {
      for (let j = 0; j < padPlaces.length && !chosen; j++) {
        layOut(scale, ratio, layouts[i], touch, padPlaces[j]);
        if (fitsWhole(room, layouts[i])) {
          chosen = [scale, layouts[i], padPlaces[j]];
        }
      }
    }
  }
  // A window too small for the screen at one device pixel a pixel: the page scrolls.
  chosen = chosen || [1, [], padPlaces[0]];
  layOut(chosen[0], ratio, chosen[1], touch, chosen[2]);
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
  // The bar, the notice and the help change height as their text changes or wraps.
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
