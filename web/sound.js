// Sound: a tick for each point and a noise for the crash, made here with the Web Audio API.

import {hear} from './game.js';
import {page} from './notice.js';
import {keep, readKept} from './storage.js';

const SOUND_KEY = 'gandrel.sound';
const CRASH_SECONDS = 0.45;

const soundButton = document.getElementById('sound');
// The player's choice, kept by the browser: on unless turned off.
let on = readKept(SOUND_KEY) != 'off';
// The audio context, made at the player's first input, as browsers let a page make sound only
// after one; null before that, and for good where the browser has no Web Audio or refuses it
// (the game then plays silently).
let context = null;
let refused = false;
// The crash's noise, made once with the context.
let noise = null;

// Makes the context, or wakes one the browser suspended, at an input of the player's: one that
// lets a page start its sound (a key, a mouse button, a finger lifted), where the browser tells.
function wake() {
  const activation = navigator.userActivation;
  if (!on || refused || (activation && !activation.isActive)) {
    return;
  }
  if (!context) {
    const Kind = window.AudioContext || window.webkitAudioContext;
    try {
      context = new Kind();
      noise = context.createBuffer(1, Math.ceil(context.sampleRate * CRASH_SECONDS),
                                   context.sampleRate);
      const samples = noise.getChannelData(0);
      for (let i = 0; i < samples.length; i++) {
        samples[i] = Math.random() * 2 - 1;
      }
    } catch (missingOrRefused) {
      context = null;
      refused = true;
      return;
    }
  }
  if (context.state == 'suspended') {
    context.resume().catch(function() {});
  }
}

// Where the sound goes: a gain that starts at `volume` and dies away over `seconds`.
function fading(volume, seconds) {
  const gain = context.createGain();
  const now = context.currentTime;
  gain.gain.setValueAtTime(volume, now);
  gain.gain.exponentialRampToValueAtTime(0.0001, now + seconds);
  gain.connect(context.destination);
  return gain;
}

// A point: a short high blip.
function tick() {
  const tone = context.createOscillator();
  tone.type = 'square';
  tone.frequency.value = 1320;
  tone.connect(fading(0.08, 0.05));
  tone.start();
  tone.stop(context.currentTime + 0.05);
}

// The crash: a burst of noise, low and falling away, under a tone that drops.
function crash() {
  const burst = context.createBufferSource();
  burst.buffer = noise;
  const low = context.createBiquadFilter();
  low.type = 'lowpass';
  low.frequency.value = 900;
  burst.connect(low);
  low.connect(fading(0.5, CRASH_SECONDS));
  burst.start();
  const tone = context.createOscillator();
  tone.type = 'sawtooth';
  tone.frequency.setValueAtTime(220, context.currentTime);
  tone.frequency.exponentialRampToValueAtTime(40, context.currentTime + CRASH_SECONDS);
  tone.connect(fading(0.15, CRASH_SECONDS));
  tone.start();
  tone.stop(context.currentTime + CRASH_SECONDS);
}

// Each sound starts with the caption it belongs to, in the frame that set it. Captions set
// while a replay runs the games before the one it shows, all at once, make none.
function heard(caption) {
  if (!on || !context || context.state != 'running' || !page.running) {
    return;
  }
  const point = /^score: (\d+)$/.exec(caption);
  if (point && point[1] != '0') {
    tick();
  } else if (caption.indexOf('game over!') == 0) {
    crash();
  }
}

function showChoice() {
  soundButton.setAttribute('aria-pressed', String(on));
}

export function startSound() {
  showChoice();
  soundButton.addEventListener('click', function() {
    on = !on;
    keep(SOUND_KEY, on ? 'on' : 'off');
    showChoice();
    wake();
  });
  ['keydown', 'pointerdown', 'pointerup', 'touchend'].forEach(function(type) {
    window.addEventListener(type, wake, true);
  });
  hear('caption', heard);
}
