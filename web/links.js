// Links to runs: the run the address names, a link to every game played, and a replay's end.

import {gameOverScore, hear} from './game.js';
import {fail, page, showNotice} from './notice.js';

const shareLine = document.getElementById('share');
const runLink = document.getElementById('runlink');
const copyButton = document.getElementById('copy');
const linkField = document.getElementById('linkfield');
const shareButton = document.getElementById('shareit');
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

// The score of the last game over, from its caption, for the share text of a date's tunnel.
let lastScore = 0;

function noteCaption(caption) {
  const over = gameOverScore(caption);
  if (over >= 0) {
    lastScore = over;
  }
}

// What a game's link is shared with: on a date's tunnel, the date and the score, as
// "gandrel · day YYYY-MM-DD · score N"; else a plain line.
function shareText() {
  return page.day ? 'gandrel · day ' + page.day + ' · score ' + lastScore : 'a run of gandrel';
}

// What the copy button copies: the share text of a date's tunnel and the link, or the link.
function copiedText() {
  return page.day ? shareText() + ' ' + runLink.href : runLink.href;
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

// After every game over, the link to that game (or why there is none), its copy button, and
// the system's share sheet where the browser has one.
function showShare(address, why) {
  runLink.hidden = !address;
  runLink.href = address || '#';
  copyButton.hidden = !address;
  copyButton.textContent = 'copy';
  linkField.hidden = true;
  linkField.value = address && copiedText();
  shareButton.hidden = !address || typeof navigator.share != 'function';
  noLinkLine.textContent = why;
  shareLine.hidden = false;
}

// Copies the link. The clipboard's own call is there only on a secure origin (https, or this
// machine); elsewhere, and where it is refused, the link shows in a field of its own, selected,
// and the browser's copy of the selection is asked for: if that is refused too, the player
// copies the selected link themselves.
function copyLink() {
  const copied = function() {
    copyButton.textContent = 'copied';
  };
  const byTheSelection = function() {
    linkField.hidden = false;
    linkField.focus();
    linkField.select();
    let done = false;
    try {
      done = document.execCommand('copy');
    } catch (refused) {
      done = false;
    }
    if (done) {
      copied();
    }
  };
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(copiedText()).then(copied, function(problem) {
      console.log('gandrel: the clipboard refused the link: ' + problem);
      byTheSelection();
    });
  } else {
    byTheSelection();
  }
}

function shareLink() {
  navigator.share({title: 'gandrel', text: shareText(), url: runLink.href})
    .catch(function(problem) {
      // Closing the share sheet unshared is the player's choice, not a failure.
      console.log('gandrel: not shared: ' + problem);
    });
}

export function startLinks() {
  hear('caption', noteCaption);
  hear('run', onRun);
  copyButton.addEventListener('click', copyLink);
  shareButton.addEventListener('click', shareLink);
  // A link opened on this page changes only its fragment, and a page keeps running what it
  // has: the page starts again, and plays what the link says.
  window.addEventListener('hashchange', function() {
    location.reload();
  });
}
