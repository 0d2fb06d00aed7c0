// The browser's SDL 1.2, mended where the game meets it, in the browser's own language: the
// window caption, and file streams. Linked into every program of the browser build.
mergeInto(LibraryManager.library, {
  // The caption: the browser's SDL only writes it to document.title, and has no
  // SDL_WM_GetCaption to read it back, which the trace tool (under node, with no document at
  // all) needs.
  $webCaption: {text: 0},

  SDL_WM_SetCaption__deps: ['$webCaption', 'malloc', 'free'],
  SDL_WM_SetCaption: function(title, icon) {
    if (!title) {
      return;
    }
    var text = UTF8ToString(title);
    if (webCaption.text) {
      _free(webCaption.text);
    }
    webCaption.text = allocateUTF8(text);
    if (typeof document != 'undefined') {
      document.title = text;
    }
    // The page shows the caption as text too.
    if (Module['onCaption']) {
      Module['onCaption'](text);
    }
  },

  SDL_WM_GetCaption__deps: ['$webCaption'],
  SDL_WM_GetCaption: function(title, icon) {
    if (title) {
      {{{ makeSetValue('title', 0, 'webCaption.text', 'i32') }}};
    }
    if (icon) {
      {{{ makeSetValue('icon', 0, '0', 'i32') }}};
    }
  },

  // File streams are numbered from 1, as 0 is the null stream. The browser's SDL, freeing the
  // last stream, drops the empty place 0 too, and so hands out 0 for the next file opened: the
  // second of the three loads of the sheet would fail. This keeps place 0.
  SDL_FreeRW__deps: ['$SDL'],
  SDL_FreeRW: function(rwopsID) {
    SDL.rwops[rwopsID] = null;
    while (SDL.rwops.length > 1 && SDL.rwops[SDL.rwops.length - 1] === null) {
      SDL.rwops.pop();
    }
  },
});
