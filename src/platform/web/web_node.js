// The browser build's trace tool under node: a stand-in page for the browser's SDL to use.
// That SDL draws on a page's canvas and listens to the page, so node gets a page whose canvas
// draws nothing, and a stand-in for the sheet the browser would have decoded (Module.pictureOf):
// a picture of the sheet's size with no pixels, as the trace tool reads the game's records,
// never its pixels.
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

  // The stand-in for the BMP file whose bytes are `bytes`, or null if it is none. Whether it can
  // be a sheet is the sheet guard's to judge, as in the browser; it says why it refuses one.
  Module['pictureOf'] = function(bytes) {
    var head = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length);
    if (head.length < 26 || head[0] != 0x42 || head[1] != 0x4d) {
      return null;
    }
    var core = head.readUInt32LE(14) == 12;
    return {
      width: core ? head.readUInt16LE(18) : Math.abs(head.readInt32LE(18)),
      height: core ? head.readUInt16LE(20) : Math.abs(head.readInt32LE(22)),
    };
  };
})();
