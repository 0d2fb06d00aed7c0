// The four arrows, in the one table every part of the page reads them from.

// Each arrow: its name (as the pads' data-arrow gives it), the DOM's key name and key code (which
// the browser's SDL maps to its own), the standard gamepad's d-pad button, and the stick's axis
// and the way along it that steers that way.
export const ARROWS = [
  {name: 'left', key: 'ArrowLeft', keyCode: 37, button: 14, axis: 0, sign: -1},
  {name: 'up', key: 'ArrowUp', keyCode: 38, button: 12, axis: 1, sign: -1},
  {name: 'right', key: 'ArrowRight', keyCode: 39, button: 15, axis: 0, sign: 1},
  {name: 'down', key: 'ArrowDown', keyCode: 40, button: 13, axis: 1, sign: 1},
];

// The arrows by name, and by the DOM's key name.
export const ARROW_NAMED = {};
export const ARROW_OF_KEY = {};
ARROWS.forEach(function(arrow) {
  ARROW_NAMED[arrow.name] = arrow;
  ARROW_OF_KEY[arrow.key] = arrow;
});
