// The browser's game before its main runs: the sprite sheet fetched and decoded for start-up.
// The sheet beside the page goes into the game's working directory, where start-up reads it as
// the desktop's does, and the browser decodes it for the browser's SDL, whose loader can only
// take pictures decoded beforehand: Module.pictureOf gives it the picture of the bytes the game
// read, when they are the ones the browser decoded.
// The file is kept whatever the browser makes of it, for the sheet guard to judge; a sheet the
// browser cannot decode then fails to load, and no sheet at all leaves no file, as on the desktop.
(function() {
  var SHEET = 'sprites.bmp';
  var decoded = null; // {bytes, picture}

  var sameBytes = function(a, b) {
    if (a.length != b.length) {
      return false;
    }
    for (var i = 0; i < a.length; i++) {
      if (a[i] != b[i]) {
        return false;
      }
    }
    return true;
  };

  Module['pictureOf'] = function(bytes) {
    return decoded && sameBytes(decoded.bytes, bytes) ? decoded.picture : null;
  };

  var decodeSheet = function(bytes) {
    return new Promise(function(resolve) {
      var url = URL.createObjectURL(new Blob([bytes], {type: 'image/bmp'}));
      var image = new Image();
      image.onload = function() {
        var canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        canvas.getContext('2d').drawImage(image, 0, 0);
        decoded = {bytes: bytes, picture: canvas};
        URL.revokeObjectURL(url);
        resolve();
      };
      image.onerror = function() {
        URL.revokeObjectURL(url);
        resolve();
      };
      image.src = url;
    });
  };

  // The page starts the sheet's request at once, beside the game's own files, and hands it over
  // as Module.sheet: a promise of its bytes, or of null when there are none (the page has said
  // why). A page that does not is served by a request made here.
  var requestSheet = function() {
    return fetch(SHEET)
      .then(function(response) {
        return response.ok ? response.arrayBuffer() : null;
      })
      .then(function(data) {
        return data ? new Uint8Array(data) : null;
      });
  };

  var fetchSheet = function() {
    addRunDependency(SHEET);
    (Module['sheet'] || requestSheet())
      .then(function(bytes) {
        if (!bytes) {
          return null;
        }
        FS.writeFile(SHEET, bytes);
        return decodeSheet(bytes);
      })
      .catch(function(problem) {
        err('gandrel: cannot fetch ' + SHEET + ': ' + problem);
      })
      .finally(function() {
        removeRunDependency(SHEET);
      });
  };
  Module['preRun'] = [].concat(Module['preRun'] || [], [fetchSheet]);
})();
