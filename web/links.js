// Links to runs: the run the address names, a link to every game played, and a replay's end.

import {hear} from './game.js';
import {fail, page, showNotice} from './notice.js';

const shareLine = document.getElementById('share');
const runLink = document.getElementById('runlink');
const copyButton = document.getElementById('copy');
const noLinkLine = document.getElementById('nolink');
const flyLink = document.getElementById('fly');

// The fragment of the address says which run to play: none, the clock's seed; "seed=S", a live
// run on seed S's tunnel; a whole link, that run played back. The game reads it (one reader,
// the tools' own) and says what it made of it. One percent-encoded by whatever passed the link
// on is taken as it was written.
export function pageFragment() {
  const hash = location.hash.slice(1);
  try {
    return decodeURIComponent(hash);
  } catch (notEncoded) {
    return hash;
  }
}

// What the game says of its run: see tellPage in web_main.cpp.
function onRun(what, text) {
  if (what == 'live' || what == 'replay') {
    page.mode = what;
    showNotice();
  } else if (what == 'refused') {
    fail('cannot play this link: ' + text + '; here is a new run instead');
  } else if (what == 'link') {
    showShare(location.href.split('#')[0] + '#' + text, '');
  } else if (what == 'nolink') {
    showShare('', 'no link to this run: ' + text);
  } else if (what == 'replayed') {
    page.replayOver = true;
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
  noLinkLine.textContent = why;
  shareLine.hidden = false;
}

export function startLinks() {
  hear('run', onRun);
  copyButton.addEventListener('click', function() {
    navigator.clipboard.writeText(runLink.href).then(function() {
      copyButton.textContent = 'copied';
    }, function(problem) {
      console.log('gandrel: cannot copy the link: ' + problem);
    });
  });
  // A link opened on this page changes only its fragment, and a page keeps running what it
  // has: the page starts again, and plays what the link says.
  window.addEventListener('hashchange', function() {
    location.reload();
  });
}
