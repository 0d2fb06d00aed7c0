// Steering: who holds each arrow (keyboard, a pad's finger, gamepad) and the one way into the game.

import {ARROWS, ARROW_NAMED, ARROW_OF_KEY} from './arrows.js';
import {sendArrow} from './game.js';
import {page} from './notice.js';

// Who holds each arrow: the keyboard, a finger on a pad (one name per finger), the gamepad.
// The game gets a press when the first of them takes an arrow and a release when the last
// lets go, so that presses and releases always come in pairs.
const holders = {};
ARROWS.forEach(function(arrow) {
  holders[arrow.name] = {};
});

// What hears each arrow taken, before the game does (the pause ends on one).
const pressHearers = [];

export function hearPress(hearer) {
  pressHearers.push(hearer);
}

function held(arrow) {
  return Object.keys(holders[arrow]).length > 0;
}

// Whether any arrow is held, by anyone.
export function anyHeld() {
  return ARROWS.some(function(arrow) {
    return held(arrow.name);
  });
}

function hold(holder, arrow, down) {
  const before = held(arrow);
  if (down) {
    holders[arrow][holder] = true;
  } else {
    delete holders[arrow][holder];
  }
  if (held(arrow) != before) {
    steer(arrow, down);
  }
}

// The arrow each finger on the pads holds, by its holder's name.
const fingers = {};

// Lets go of every arrow that `holder` holds, or every arrow of all holders. A finger let go
// holds nothing more until it goes down again.
export function letGo(holder) {
  Object.keys(holders).forEach(function(arrow) {
    Object.keys(holders[arrow]).forEach(function(name) {
      if (!holder || name == holder) {
        hold(name, arrow, false);
      }
    });
  });
  Object.keys(fingers).forEach(function(name) {
    if (!holder || name == holder) {
      delete fingers[name];
    }
  });
}

// Every arrow press and release of the keyboard, the pads and the gamepad passes here, in
// the order the game takes them, as the same key event the keyboard gives: the one place to
// watch or record the player's input. The game takes it in the frame after gandrel.frames,
// and records it there for the game's link. A replay takes none: the arrows only go on from
// a pause.
export function steer(arrow, down) {
  document.querySelectorAll('.pad[data-arrow="' + arrow + '"]').forEach(function(pad) {
    pad.classList.toggle('held', down);
  });
  if (down) {
    for (let i = 0; i < pressHearers.length; i++) {
      pressHearers[i]();
    }
  }
  if (page.mode == 'live') {
    sendArrow(ARROW_NAMED[arrow].keyCode, down);
  }
}

// The keyboard: only the four arrows are taken from the browser, and not with Ctrl, Alt or
// the system's key, which are the browser's own shortcuts (Alt+Left goes back). Every other
// key does what the browser does: F5 reloads, Ctrl+plus zooms, Tab moves on.
function takeKeyboard() {
  window.addEventListener('keydown', function(event) {
    const arrow = ARROW_OF_KEY[event.key];
    if (!arrow || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    event.preventDefault();
    // A key's repeats are one press; but a repeat of a key the page does not know is held (held
    // as the window took the focus back) is the press, as the key is down.
    if (!event.repeat || !holders[arrow.name].keyboard) {
      hold('keyboard', arrow.name, true);
    }
  });
  window.addEventListener('keyup', function(event) {
    const arrow = ARROW_OF_KEY[event.key];
    if (arrow) {
      event.preventDefault();
      hold('keyboard', arrow.name, false);
    }
  });
  // A page without the focus hears no releases: what the keyboard held is let go.
  window.addEventListener('blur', function() {
    letGo('keyboard');
  });
}

// The pads: a finger (or the mouse) holds the pad under it. Its pad area takes the finger as
// it goes down, so that every move is heard wherever it goes, and each move finds the pad under
// it: a finger slid from one pad onto another lets go of the first and takes the second
// without lifting, the way a thumb rocks between up and down. One slid off every pad keeps the
// last it held (a thumb that strays past an edge still steers) until it lifts. Each finger is
// a holder of its own, so several steer at once.
function padAt(x, y) {
  const under = document.elementFromPoint(x, y);
  return under && under.closest ? under.closest('.pad') : null;
}

function takePads() {
  const finger = function(event) {
    return 'pointer' + event.pointerId;
  };
  const slide = function(name, pad) {
    const arrow = pad.getAttribute('data-arrow');
    if (fingers[name] == arrow) {
      return;
    }
    if (fingers[name]) {
      hold(name, fingers[name], false);
    }
    fingers[name] = arrow;
    hold(name, arrow, true);
  };
  const lift = function(event) {
    const name = finger(event);
    if (fingers[name]) {
      hold(name, fingers[name], false);
      delete fingers[name];
    }
  };
  document.querySelectorAll('.pads').forEach(function(area) {
    area.addEventListener('pointerdown', function(event) {
      const pad = event.target.closest && event.target.closest('.pad');
      if (!pad) {
        return;
      }
      event.preventDefault();
      if (area.setPointerCapture) {
        area.setPointerCapture(event.pointerId);
      }
      slide(finger(event), pad);
    });
    area.addEventListener('pointermove', function(event) {
      if (fingers[finger(event)]) {
        const pad = padAt(event.clientX, event.clientY);
        if (pad) {
          slide(finger(event), pad);
        }
      }
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function(type) {
      area.addEventListener(type, lift);
    });
  });
  // Neither the pads nor the screen give a long press's menu.
  document.querySelectorAll('.pads, #screen').forEach(function(area) {
    area.addEventListener('contextmenu', function(event) {
      event.preventDefault();
    });
  });
}

// The gamepad: the d-pad of a pad with the standard layout and the left stick of any, read
// on every animation frame (a hidden page has none). The stick lets go a little nearer the
// middle than it takes hold, so that one resting at the edge does not flicker.
const STICK_TAKES = 0.5;
const STICK_LETS_GO = 0.3;
const root = document.documentElement;
// The arrows the gamepads want held, by name, as the last reading found them.
const wanted = {};

// The gamepads the browser gives the page: none where it has no gamepad API, or where a
// permissions policy (a host's header, an iframe's) blocks it, and the call throws.
export function gamepads() {
  try {
    return navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
  } catch (error) {
    return [];
  }
}

export function readGamepads() {
  ARROWS.forEach(function(arrow) {
    wanted[arrow.name] = false;
  });
  const pads = gamepads();
  let seen = false;
  for (let i = 0; i < pads.length; i++) {
    const gamepad = pads[i];
    if (!gamepad || gamepad.connected === false) {
      continue;
    }
    seen = true;
    ARROWS.forEach(function(arrow) {
      const button = gamepad.mapping == 'standard' && gamepad.buttons[arrow.button];
      const along = arrow.sign * (gamepad.axes[arrow.axis] || 0);
      const reach = holders[arrow.name].gamepad ? STICK_LETS_GO : STICK_TAKES;
      if ((button && (button.pressed || button.value > 0.5)) || along > reach) {
        wanted[arrow.name] = true;
      }
    });
  }
  root.classList.toggle('gamepad', seen);
  ARROWS.forEach(function(arrow) {
    if (wanted[arrow.name] != Boolean(holders[arrow.name].gamepad)) {
      hold('gamepad', arrow.name, wanted[arrow.name]);
    }
  });
}

// Takes the arrows from the keyboard and the pads; the gamepads are read by readGamepads.
export function startSteering() {
  takeKeyboard();
  takePads();
}
