// The browser build's page at work: it loads the game's three files side by side, fits the
// screen to whole device pixels, takes the arrows from the keyboard, the pads and a gamepad,
// pauses while hidden, keeps the best score, offers a link to every game played and plays one
// back, and says in one line whatever goes wrong.
(function() {
  'use strict';
  var SCREEN_W = 320;
  var SCREEN_H = 240;
  // Frames of the page around the screen, as the style sheet sets them.
  var PADDING = 8;
  var GAP = 6;
  var PAD = 64;
  var STAGE_GAP = 12;
  // How long the sheet may take. A request that never answers would otherwise hold the game
  // back for good; past this the game starts as it does with no sheet at all.
  var SHEET_SECONDS = 15;
  var BEST_KEY = 'gandrel.best';
  // The DOM's key codes of the arrows, which the browser's SDL maps to its own.
  var KEY_CODES = {left: 37, up: 38, right: 39, down: 40};
  var ARROW_KEYS = {ArrowLeft: 'left', ArrowUp: 'up', ArrowRight: 'right', ArrowDown: 'down'};

  var root = document.documentElement;
  var canvas = document.getElementById('screen');
  var captionLine = document.getElementById('caption');
  var bestLine = document.getElementById('best');
  var noticeLine = document.getElementById('notice');
  var statusLine = document.getElementById('status');
  var shareLine = document.getElementById('share');
  var runLink = document.getElementById('runlink');
  var copyButton = document.getElementById('copy');
  var flyLink = document.getElementById('fly');
  var helpLine = document.getElementById('help');
  var fullscreenButton = document.getElementById('fullscreen');
  var pads = document.querySelectorAll('.pad');

  // --- The notice: loading, then the first failure, or the pause -------------------------------
  var waitingFor = ['gandrel.js', 'gandrel.wasm', 'sprites.bmp'];
  var failure = '';
  var running = false;
  var paused = false;
  // What the run is, once the game has said: 'live', or 'replay' for a shared run played back.
  var mode = '';
  var replayOver = false;

  function showNotice() {
    var text = '';
    if (paused) {
      text = 'paused: press an arrow key or tap to go on';
    } else if (failure) {
      text = failure;
    } else if (!running) {
      text = 'loading ' + waitingFor.join(', ') + '…';
    } else if (mode == 'replay') {
      text = replayOver ? 'the replay is over' : 'a shared run, played back: the keys steer nothing';
    }
    noticeLine.textContent = text;
    noticeLine.className = failure && !paused ? 'failure' : '';
  }

  // The first failure is the one the player is told of; later ones follow from it, and go only
  // to the console. One the game has written there already is not written again.
  function fail(text, written) {
    if (!written) {
      console.error('gandrel: ' + text);
    }
    if (!failure) {
      failure = text;
      showNotice();
    }
  }

  function arrived(file) {
    waitingFor = waitingFor.filter(function(name) {
      return name != file;
    });
    showNotice();
  }

  function answered(response) {
    return 'the server answered ' + response.status + ' ' + response.statusText;
  }

  // --- The game's files, all requested at once ---------------------------------------------------
  // The game's files are fetched from the page's own server; from the disk a browser refuses.
  if (location.protocol == 'file:') {
    fail('this page runs only from a web server: serve it with scripts/web.sh --serve and ' +
         'open the address it prints');
    return;
  }
  showNotice();

  var wasmArriving = fetch('gandrel.wasm', {credentials: 'same-origin'});

  var sheetAbort = typeof AbortController == 'function' ? new AbortController() : null;
  var sheetLate = false;
  var sheetTimer = setTimeout(function() {
    sheetLate = true;
    if (sheetAbort) {
      sheetAbort.abort();
    }
  }, SHEET_SECONDS * 1000);
  // Its bytes, or null when there are none; the page says why, and the game plays on without
  // its pictures, as the desktop's does.
  var sheetArriving = fetch('sprites.bmp', {credentials: 'same-origin', signal: sheetAbort && sheetAbort.signal})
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
      var why = sheetLate ? 'sprites.bmp did not come within ' + SHEET_SECONDS + ' seconds'
                          : 'cannot load sprites.bmp: ' + result;
      fail(why + '; the game plays on without its pictures');
      return null;
    });

  // The game's own complaint about the sheet: the sheet guard's reason, as on the desktop.
  var SHEET_COMPLAINT = 'gandrel: cannot load sprites.bmp: ';

  var Module = window.Module = {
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
      noteScore(text);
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
        fail(text.slice('gandrel: '.length) + '; the game plays on without its pictures', true);
      }
    },
    onAbort: function(what) {
      fail('the game stopped: ' + what);
    },
    // The fragment of the page's address, which the game reads as the run to play.
    fragment: pageFragment(),
    onRun: onRun,
    // Runs after every frame of the game.
    postMainLoop: function() {
      if (!running) {
        running = true;
        showNotice();
        if (document.hidden) {
          pause();
        }
      }
    },
  };

  // A script that cannot be had, or that cannot run, says so.
  window.addEventListener('error', function(event) {
    var file = event.filename ? event.filename.split('/').pop() : '';
    var loading = waitingFor.indexOf('gandrel.js') >= 0;
    fail(file == 'gandrel.js' && loading ? 'gandrel.js is broken: ' + event.message
                                         : 'the game stopped: ' + event.message);
  });
  var program = document.createElement('script');
  program.src = 'gandrel.js';
  program.onload = function() {
    arrived('gandrel.js');
  };
  program.onerror = function() {
    fetch('gandrel.js', {method: 'HEAD'}).then(function(response) {
      fail('cannot load gandrel.js: ' + (response.ok ? 'the browser would not run it' : answered(response)));
    }, function(problem) {
      fail('cannot load gandrel.js: ' + problem);
    });
  };
  document.body.appendChild(program);

  // --- Steering: the one way into the game ----------------------------------------------------
  // Who holds each arrow: the keyboard, a finger on a pad (one name per finger), the gamepad.
  // The game gets a press when the first of them takes an arrow and a release when the last
  // lets go, so that presses and releases always come in pairs.
  var holders = {left: {}, up: {}, right: {}, down: {}};

  function held(arrow) {
    return Object.keys(holders[arrow]).length > 0;
  }

  function hold(holder, arrow, down) {
    var before = held(arrow);
    if (down) {
      holders[arrow][holder] = true;
    } else {
      delete holders[arrow][holder];
    }
    if (held(arrow) != before) {
      steer(arrow, down);
    }
  }

  // Lets go of every arrow that `holder` holds, or every arrow of all holders.
  function letGo(holder) {
    Object.keys(holders).forEach(function(arrow) {
      Object.keys(holders[arrow]).forEach(function(name) {
        if (!holder || name == holder) {
          hold(name, arrow, false);
        }
      });
    });
  }

  // Every arrow press and release of the keyboard, the pads and the gamepad passes here, in
  // the order the game takes them, as the same key event the keyboard gives: the one place to
  // watch or record the player's input. The game takes it in the frame after gandrel.frames,
  // and records it there for the game's link. A replay takes none: the arrows only go on from
  // a pause.
  function steer(arrow, down) {
    document.querySelectorAll('.pad[data-arrow="' + arrow + '"]').forEach(function(pad) {
      pad.classList.toggle('held', down);
    });
    if (down) {
      resume();
    }
    if (mode == 'live' && Module.sendKey) {
      Module._noteSteer(KEY_CODES[arrow], down ? 1 : 0);
      Module.sendKey(KEY_CODES[arrow], down);
    }
  }

  window.gandrel = {
    steer: steer,
    // Frames the game has run.
    get frames() {
      return running ? Module._framesRunSoFar() : 0;
    },
  };

  // The keyboard: only the four arrows are taken from the browser, and not with Ctrl, Alt or
  // the system's key, which are the browser's own shortcuts (Alt+Left goes back). Every other
  // key does what the browser does: F5 reloads, Ctrl+plus zooms, Tab moves on.
  window.addEventListener('keydown', function(event) {
    var arrow = ARROW_KEYS[event.key];
    if (!arrow || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    event.preventDefault();
    if (!event.repeat) {
      hold('keyboard', arrow, true);
    }
  });
  window.addEventListener('keyup', function(event) {
    var arrow = ARROW_KEYS[event.key];
    if (arrow) {
      event.preventDefault();
      hold('keyboard', arrow, false);
    }
  });
  // A page without the focus hears no releases: what the keyboard held is let go.
  window.addEventListener('blur', function() {
    letGo('keyboard');
  });

  // The pads: held while a finger (or the mouse) is down on them. They take the finger, so a
  // thumb that slides off still lets go where it lifts, and they neither scroll nor zoom.
  pads.forEach(function(pad) {
    var arrow = pad.getAttribute('data-arrow');
    var finger = function(event) {
      return 'pointer' + event.pointerId;
    };
    pad.addEventListener('pointerdown', function(event) {
      event.preventDefault();
      if (pad.setPointerCapture) {
        pad.setPointerCapture(event.pointerId);
      }
      hold(finger(event), arrow, true);
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function(type) {
      pad.addEventListener(type, function(event) {
        hold(finger(event), arrow, false);
      });
    });
    pad.addEventListener('contextmenu', function(event) {
      event.preventDefault();
    });
  });

  // The gamepad: the d-pad of a pad with the standard layout and the left stick of any, read
  // on every animation frame (a hidden page has none). The stick lets go a little nearer the
  // middle than it takes hold, so that one resting at the edge does not flicker.
  var STICK_TAKES = 0.5;
  var STICK_LETS_GO = 0.3;
  var DPAD = {up: 12, down: 13, left: 14, right: 15};

  function readGamepads() {
    var wanted = {left: false, up: false, right: false, down: false};
    var gamepads = navigator.getGamepads ? navigator.getGamepads() : [];
    var seen = false;
    for (var i = 0; i < gamepads.length; i++) {
      var gamepad = gamepads[i];
      if (!gamepad || gamepad.connected === false) {
        continue;
      }
      seen = true;
      var x = gamepad.axes[0] || 0;
      var y = gamepad.axes[1] || 0;
      var along = {left: -x, right: x, up: -y, down: y};
      Object.keys(wanted).forEach(function(arrow) {
        var button = gamepad.mapping == 'standard' && gamepad.buttons[DPAD[arrow]];
        var reach = holders[arrow].gamepad ? STICK_LETS_GO : STICK_TAKES;
        if ((button && (button.pressed || button.value > 0.5)) || along[arrow] > reach) {
          wanted[arrow] = true;
        }
      });
    }
    root.classList.toggle('gamepad', seen);
    Object.keys(wanted).forEach(function(arrow) {
      if (wanted[arrow] != Boolean(holders[arrow].gamepad)) {
        hold('gamepad', arrow, wanted[arrow]);
      }
    });
  }

  // Every animation frame: the gamepads are read, and the screen fitted again if the device
  // pixel ratio has changed, which a window moved to another screen does without a resize.
  var fittedRatio = 0;
  function everyAnimationFrame() {
    readGamepads();
    if (window.devicePixelRatio != fittedRatio) {
      fitScreen();
    }
    requestAnimationFrame(everyAnimationFrame);
  }
  requestAnimationFrame(everyAnimationFrame);

  // --- Hidden means paused ---------------------------------------------------------------------
  // A hidden page's timers run at a second's pace, and the game would fly on unseen. Its frames
  // stop; shown again, the page says so and the game waits for the player, then goes on from
  // the same frame. Nothing is held while away: every arrow is let go as the page hides, and the
  // game takes those releases in its next frame.
  function pause() {
    if (!running || paused) {
      return;
    }
    letGo();
    paused = true;
    Module._pauseFrames();
    showNotice();
  }

  function resume() {
    if (!paused || document.hidden) {
      return;
    }
    paused = false;
    Module._resumeFrames();
    showNotice();
  }

  document.addEventListener('visibilitychange', function() {
    if (document.hidden) {
      pause();
    }
  });
  // A tap or a click anywhere goes on, as an arrow key does.
  document.addEventListener('pointerdown', resume);

  // --- The fit: the largest whole number of device pixels per game pixel -------------------------
  // The pads are shown where touch is the input: a coarse pointer, or a finger seen on the page.
  var coarse = window.matchMedia('(pointer: coarse)');
  var touchSeen = false;

  // The visible part of the page, in CSS pixels; a pinch zoom is not undone.
  function viewport() {
    var visual = window.visualViewport;
    if (visual) {
      return {width: visual.width * visual.scale, height: visual.height * visual.scale};
    }
    return {width: root.clientWidth, height: window.innerHeight};
  }

  // The screen's scale in device pixels for a room of `width` by `height` CSS pixels.
  function scaleFor(width, height, ratio) {
    return Math.max(1, Math.floor(Math.min(width * ratio / SCREEN_W, height * ratio / SCREEN_H)));
  }

  function fitScreen() {
    var ratio = window.devicePixelRatio || 1;
    fittedRatio = window.devicePixelRatio;
    var room = viewport();
    var touch = coarse.matches || touchSeen;
    var width = room.width - 2 * PADDING;
    // The help below is kept in view at a keyboard; on a phone it may need a scroll.
    var height = room.height - 2 * PADDING - 2 * GAP -
                 document.getElementById('bar').offsetHeight - statusLine.offsetHeight -
                 (touch ? 0 : GAP + helpLine.offsetHeight);
    var scale = scaleFor(width, height, ratio);
    var beside = false;
    if (touch) {
      var cluster = 2 * PAD + 8 + STAGE_GAP;
      var besideScale = scaleFor(width - 2 * cluster, height, ratio);
      var belowScale = scaleFor(width, height - (2 * PAD + 8 + STAGE_GAP), ratio);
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
  var main = document.querySelector('main');
  function snapToDevicePixels(ratio) {
    main.style.left = '0px';
    main.style.top = '0px';
    var box = canvas.getBoundingClientRect();
    var shift = function(at) {
      return (Math.floor(at * ratio + 0.001) - at * ratio) / ratio;
    };
    main.style.left = shift(box.left + window.scrollX) + 'px';
    main.style.top = shift(box.top + window.scrollY) + 'px';
  }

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
    var observer = new ResizeObserver(function() {
      fitScreen();
    });
    observer.observe(document.getElementById('bar'));
    observer.observe(statusLine);
    observer.observe(helpLine);
  }
  fitScreen();

  // --- What a web player keeps: the best score, fullscreen --------------------------------------
  // The best score, from the game-over caption, kept by the browser for this site. A browser
  // that keeps nothing (private windows may refuse) still shows this visit's best.
  function storedBest() {
    try {
      var stored = parseInt(localStorage.getItem(BEST_KEY), 10);
      return stored >= 0 ? stored : 0;
    } catch (refused) {
      return 0;
    }
  }
  var best = storedBest();

  function showBest() {
    bestLine.textContent = 'best: ' + best;
  }

  function noteScore(caption) {
    var over = mode == 'live' && /^game over! your score: (\d+)$/.exec(caption);
    if (over && Number(over[1]) > best) {
      best = Number(over[1]);
      try {
        localStorage.setItem(BEST_KEY, String(best));
      } catch (refused) {
        // Kept for this visit only.
      }
      showBest();
    }
  }
  // Another tab of the game may set a better one.
  window.addEventListener('storage', function(event) {
    if (event.key == BEST_KEY) {
      best = Math.max(best, storedBest());
      showBest();
    }
  });
  showBest();

  // --- Links to runs -----------------------------------------------------------------------------
  // The fragment of the address says which run to play: none, the clock's seed; "seed=S", a live
  // run on seed S's tunnel; a whole link, that run played back. The game reads it (one reader,
  // the tools' own) and says what it made of it. One percent-encoded by whatever passed the link
  // on is taken as it was written.
  function pageFragment() {
    var hash = location.hash.slice(1);
    try {
      return decodeURIComponent(hash);
    } catch (notEncoded) {
      return hash;
    }
  }

  // What the game says of its run: see tellPage in web_main.cpp.
  function onRun(what, text) {
    if (what == 'live' || what == 'replay') {
      mode = what;
      showNotice();
    } else if (what == 'refused') {
      fail('cannot play this link: ' + text + '; here is a new run instead');
    } else if (what == 'link') {
      showShare(location.href.split('#')[0] + '#' + text, '');
    } else if (what == 'nolink') {
      showShare('', 'no link to this run: ' + text);
    } else if (what == 'replayed') {
      replayOver = true;
      flyLink.href = '#seed=' + text;
      flyLink.hidden = false;
      shareLine.hidden = false;
      showNotice();
    }
  }

  // After every game over, the link to that game (or why there is none), and its copy button.
  function showShare(address, why) {
    runLink.hidden = !address;
    runLink.href = address || '#';
    copyButton.hidden = !address || !(navigator.clipboard && navigator.clipboard.writeText);
    copyButton.textContent = 'copy';
    document.getElementById('nolink').textContent = why;
    shareLine.hidden = false;
  }

  copyButton.addEventListener('click', function() {
    navigator.clipboard.writeText(runLink.href).then(function() {
      copyButton.textContent = 'copied';
    }, function(problem) {
      console.log('gandrel: cannot copy the link: ' + problem);
    });
  });

  // A link opened on this page changes only its fragment, and a page keeps running what it has:
  // the page starts again, and plays what the link says.
  window.addEventListener('hashchange', function() {
    location.reload();
  });

  // The whole page goes fullscreen, so the caption and the pads stay in view.
  var requestFullscreen = root.requestFullscreen || root.webkitRequestFullscreen;
  var fullscreenElement = function() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  };
  if (!requestFullscreen || !(document.fullscreenEnabled || document.webkitFullscreenEnabled)) {
    fullscreenButton.hidden = true;
  }
  fullscreenButton.addEventListener('click', function() {
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    var asked = requestFullscreen.call(root);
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
})();
