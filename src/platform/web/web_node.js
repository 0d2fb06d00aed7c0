// The browser build's trace tool under node: a stand-in page for the browser's SDL to use.
// That SDL draws on a page's canvas and listens to the page, so node gets a page whose canvas
// draws nothing. Nor is the sheet decoded here, as only a browser can: the trace tool reads the
// game's records, never its pixels.
(function() {
  if (typeof document != 'undefined') {
    return;
  }
  var ignore = function() {};
  var makeCanvas = function() {
    var context = {
      save: ignore,
      restore: ignore,
      fillRect: ignore,
      drawImage: ignore,
      putImageData: ignore,
      getImageData: function(x, y, width, height) {
        return {width: width, height: height, data: new Uint8ClampedArray(width * height * 4)};
      },
    };
    context.createImageData = context.getImageData.bind(null, 0, 0);
    return {
      width: 300,
      height: 150,
      addEventListener: ignore,
      removeEventListener: ignore,
      getContext: function() {
        return context;
      },
    };
  };
  globalThis.window = {addEventListener: ignore, removeEventListener: ignore, URL: URL};
  globalThis.document = {
    addEventListener: ignore,
    removeEventListener: ignore,
    createElement: makeCanvas,
  };
  Module['canvas'] = makeCanvas();
})();
