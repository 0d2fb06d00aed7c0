// The game in the page: its three files requested at once, and the calls between it and the page.

import {arrived, fail, page, showNotice} from './notice.js';

// How long the sheet may take. A request that never answers would otherwise hold the game
// back for good; past this the game starts as it does with no sheet at all.
const SHEET_SECONDS = 15;
// The game's own complaint about the sheet: the sheet guard's reason, as on the desktop.
const SHEET_COMPLAINT = 'gandrel: cannot load sprites.bmp: ';

const canvas = document.getElementById('screen');
const captionLine = document.getElementById('caption');

// What the page's parts hear of the game, in the order they asked: each caption it sets (the
// text), what it says of its run (what and its text: see tellPage in web_main.cpp), that it is
// ready for its first frame, that first frame, and every frame (with its outcome, below).
const hearers = {caption: [], run: [], ready: [], started: [], frame: []};

// What a frame leaves the page to do, as runFrame in web_main.cpp says it: go on; wait for the
// player on the first frame of a run; wait before the next game, unless the player is there;
// run no more frames.
export const FRAME_RAN = 0;
export const FRAME_FIRST_SHOWN = 1;
export const FRAME_CLOSING_DONE = 2;
export const FRAME_RUN_ENDED = 3;

// The score a game over's caption gives, or -1 for any other caption.
export function gameOverScore(caption) {
  const over = /^game over! your score: (\d+)$/.exec(caption);
  return over ? Number(over[1]) : -1;
}

export function hear(what, hearer) {
  hearers[what].push(hearer);
}

function tell(what, first, second) {
  const told = hearers[what];
  for (let i = 0; i < told.length; i++) {
    told[i](first, second);
  }
}

// The browser build's Module, which gandrel.js reads as it starts.
let Module = null;
// The game has started up and takes frames.
let ready = false;

function answered(response) {
  return 'the server answered ' + response.status + ' ' + response.statusText;
}

// Requests the game's files, all at once, and starts the game on `fragment`, the run the
// page's address names.
export function startGame(fragment) {
  const wasmArriving = fetch('gandrel.wasm', {credentials: 'same-origin'});

  const sheetAbort = typeof AbortController == 'function' ? new AbortController() : null;
  let sheetLate = false;
  const sheetTimer = setTimeout(function() {
    sheetLate = true;
    if (sheetAbort) {
      sheetAbort.abort();
    }
  }, SHEET_SECONDS * 1000);
  // Its bytes, or null when there are none; the page says why, and the game plays on without
  // its pictures, as the desktop's does.
  const sheetArriving =
    fetch('sprites.bmp', {credentials: 'same-origin', signal: sheetAbort && sheetAbort.signal})
      .then(function(response) {
        if (!response.ok) {
          throw answered(response);
        }
        return response.arrayBuffer();
      })
      .then(function(data) {
        return sheetLate ? null : new Uint8Array(data);
      })
      .catch(function(problem) {
        return problem;
      })
      .then(function(result) {
        clearTimeout(sheetTimer);
        arrived('sprites.bmp');
        if (result instanceof Uint8Array) {
          return result;
        }
        page.sheetless = true;
        const why = sheetLate ? 'sprites.bmp did not come within ' + SHEET_SECONDS + ' seconds'
                              : 'cannot load sprites.bmp: ' + result;
        fail(why + '; the game plays on without its pictures');
        return null;
      });

  Module = window.Module = {
    canvas: canvas,
    // The browser's SDL would take every key from the browser; the page gives it the arrows.
    doNotCaptureKeyboard: true,
    sheet: sheetArriving,
    instantiateWasm: function(imports, receive) {
      wasmArriving
        .catch(function(problem) {
          throw 'cannot load gandrel.wasm: ' + problem;
        })
        .then(function(response) {
          if (!response.ok) {
            throw 'cannot load gandrel.wasm: ' + answered(response);
          }
          return response.arrayBuffer();
        })
        .then(function(bytes) {
          arrived('gandrel.wasm');
          return WebAssembly.instantiate(bytes, imports).catch(function(problem) {
            throw 'gandrel.wasm is broken: ' + problem;
          });
        })
        .then(function(result) {
          receive(result.instance, result.module);
        }, fail);
      return {};
    },
    // The caption the game sets shows on the page as well as in the title bar.
    onCaption: function(text) {
      captionLine.textContent = text;
      tell('caption', text);
    },
    print: function(text) {
      console.log(text);
      // The game's start-up failures, as the desktop prints them.
      if (text.indexOf('Unable to ') == 0) {
        fail(text);
      }
    },
    printErr: function(text) {
      console.error(text);
      if (text.indexOf(SHEET_COMPLAINT) == 0) {
        page.sheetless = true;
        fail(text.slice('gandrel: '.length) + '; the game plays on without its pictures', true);
      }
    },
    onAbort: function(what) {
      fail('the game stopped: ' + what);
    },
    // The fragment of the page's address, which the game reads as the run to play.
    fragment: fragment,
    // The game says what its run is once its start-up has gone well: it then takes frames.
    onRun: function(what, text) {
      tell('run', what, text);
      if (!ready && (what == 'live' || what == 'replay')) {
        ready = true;
        tell('ready');
      }
    },
  };

  // A script that cannot be had, or that cannot run, says so. The browser's word that a
  // ResizeObserver's notifications ran past one frame is no failure: the fit's observer, whose
  // fit can wrap the lines it watches anew, gets the rest in the next frame.
  window.addEventListener('error', function(event) {
    if (!event.error && event.message.indexOf('ResizeObserver loop') == 0) {
      return;
    }
    const file = event.filename ? event.filename.split('/').pop() : '';
    const loading = page.waitingFor.indexOf('gandrel.js') >= 0;
    fail(file == 'gandrel.js' && loading ? 'gandrel.js is broken: ' + event.message
                                         : 'the game stopped: ' + event.message);
  });
  const program = document.createElement('script');
  program.src = 'gandrel.js';
  program.onload = function() {
    arrived('gandrel.js');
  };
  program.onerror = function() {
    fetch('gandrel.js', {method: 'HEAD'}).then(function(response) {
      fail('cannot load gandrel.js: ' +
           (response.ok ? 'the browser would not run it' : answered(response)));
    }, function(problem) {
      fail('cannot load gandrel.js: ' + problem);
    });
  };
  document.body.appendChild(program);
}

// Whether the game takes frames: its start-up has gone well.
export function gameReady() {
  return ready;
}

// Runs the game's next frame, and returns its outcome (FRAME_RAN and the others above).
export function runGameFrame() {
  const outcome = Module._runFrame();
  if (!page.running) {
    page.running = true;
    showNotice();
    tell('started');
  }
  tell('frame', outcome);
  return outcome;
}

// The frames the game has run.
export function framesRun() {
  return page.running ? Module._framesRunSoFar() : 0;
}

// Gives the game an arrow's press or release (by its DOM key code), which it takes in its next
// frame, and records there for the game's link.
export function sendArrow(keyCode, down) {
  if (Module && Module.sendKey) {
    Module._noteSteer(keyCode, down ? 1 : 0);
    Module.sendKey(keyCode, down);
  }
}

// The link to the best game of the tunnel flown, '' for none: the game takes it as its ghost at
// the start of each game.
export function setGhost(link) {
  if (Module) {
    Module.ghost = link;
  }
}

// Draws the ghost, or not, from the next frame on.
export function showGhost(shown) {
  if (ready) {
    Module._showGhost(shown ? 1 : 0);
  }
}
