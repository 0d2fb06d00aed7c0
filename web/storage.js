// What the browser keeps for the page, read and written so that one that keeps nothing still plays.

// The text kept under `key`, or null when there is none or the browser keeps nothing (private
// windows may refuse).
export function readKept(key) {
  try {
    return localStorage.getItem(key);
  } catch (refused) {
    return null;
  }
}

// Keeps `text` under `key` if the browser lets it; whether it did.
export function keep(key, text) {
  try {
    localStorage.setItem(key, text);
    return true;
  } catch (refused) {
    return false;
  }
}

// Calls `hearer` whenever another tab of the page keeps something under `key`.
export function hearKept(key, hearer) {
  window.addEventListener('storage', function(event) {
    if (event.key == key) {
      hearer();
    }
  });
}
