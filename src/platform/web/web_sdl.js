// The browser's SDL 1.2, mended where the game meets it, for every program of the browser build.
// The calls it lacks, the ones it leaves empty and two of its slips, written in the browser's
// own language, as that SDL is. The desktop's SDL needs none of this.
mergeInto(LibraryManager.library, {
  // The window caption. The browser's SDL only writes it to document.title and has no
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

  // Errors. The browser's SDL forgets every error it is told, so the sheet guard's reason for
  // refusing a sheet would never reach the player. These keep it, as the desktop's SDL does.
  $webError: {text: '', copy: 0},

  SDL_SetError__deps: ['$webError', '$formatString'],
  SDL_SetError: function(format, varargs) {
    webError.text = UTF8ArrayToString(formatString(format, varargs), 0);
  },

  SDL_GetError__deps: ['$webError', 'malloc', 'free'],
  SDL_GetError: function() {
    if (webError.copy) {
      _free(webError.copy);
    }
    webError.copy = allocateUTF8(webError.text || "the browser's SDL gives no reason");
    return webError.copy;
  },

  // Its loader takes only pictures the browser decoded beforehand, found by their file's name,
  // and says so twice on the console when there is none. The game hands it the sheet's bytes in
  // memory, as the guard judged them; the page's Module.pictureOf gives the picture the browser
  // decoded from those very bytes, or none: a sheet the browser could not decode is no picture.
  SDL_LoadBMP_RW__deps: ['$SDL', '$webError', 'IMG_Load_RW', 'SDL_FreeRW'],
  SDL_LoadBMP_RW: function(rwopsID, freeSrc) {
    var rwops = SDL.rwops[rwopsID];
    var picture = null;
    if (rwops && rwops.bytes !== undefined && Module['pictureOf']) {
      picture = Module['pictureOf'](HEAPU8.subarray(rwops.bytes, rwops.bytes + rwops.count));
    }
    if (freeSrc) {
      _SDL_FreeRW(rwopsID);
    }
    if (!picture) {
      webError.text = 'the browser cannot read it as a picture';
      return 0;
    }
    // Handed over under a name of its own, for as long as the loader takes to copy it.
    var name = '/.sheet-picture';
    Module['preloadedImages'][name] = picture;
    var stream = SDL.rwops.length;
    SDL.rwops.push({filename: name});
    var surface = _IMG_Load_RW(stream, 1);
    delete Module['preloadedImages'][name];
    return surface;
  },

  // There is no SDL_DisplayFormat. Every surface of the browser's SDL already holds 32-bit
  // pixels in the screen's own layout, so a plain copy is the converted image.
  SDL_DisplayFormat__deps: ['SDL_ConvertSurface'],
  SDL_DisplayFormat: function(surface) {
    return _SDL_ConvertSurface(surface, 0, 0);
  },

  // Shutting down, the browser's SDL has nothing to do and says so on standard output, where
  // the trace tool's lines go. Nothing is done, and nothing said.
  SDL_Quit: function() {},

  // Event filtering. The browser's SDL has no SDL_EventState. The game uses it only to drop
  // mouse motion, against SDL 1.2's small queue; the browser's queue has no fixed size, so
  // taking motion is harmless there and this only answers as SDL would.
  SDL_EventState: function(type, state) {
    return 1; // SDL_ENABLE
  },

  // The keys. Left to itself, the browser's SDL listens to the whole page's keyboard and keeps
  // every key from the browser: F5 and Ctrl+R would not reload, Ctrl+plus would not zoom, Tab
  // would never leave the page. The page turns that off (doNotCaptureKeyboard) and hands over
  // only the arrow keys it takes, through Module.sendKey(keyCode, down): each goes into SDL's
  // queue as the keyboard's own press or release would, so the game takes it as it always did.
  webSendKey__deps: ['$SDL'],
  webSendKey__postset: "Module['sendKey'] = _webSendKey;",
  webSendKey: function(keyCode, down) {
    SDL.receiveEvent({
      type: down ? 'keydown' : 'keyup',
      keyCode: keyCode,
      location: 0,
      preventDefault: function() {},
    });
  },

  // File streams are numbered from 1, as 0 is the null stream. The browser's SDL, freeing the
  // last stream, drops the empty place 0 too, and so hands out 0 for the next file opened:
  // every stream after the first would fail. The game opens one, to decode its sheet once, and
  // its loader another; this keeps place 0, so that the second one works as on the desktop.
  SDL_FreeRW__deps: ['$SDL'],
  SDL_FreeRW: function(rwopsID) {
    SDL.rwops[rwopsID] = null;
    while (SDL.rwops.length > 1 && SDL.rwops[SDL.rwops.length - 1] === null) {
      SDL.rwops.pop();
    }
  },
});
