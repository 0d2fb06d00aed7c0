"""Icons for the end-to-end tests: a window's icon as the window system holds it, and the
game's PNG icons, both as rows of (red, green, blue, alpha) pixels.

The classic SDL 1.2 gives a window its icon through WM_HINTS, as a pixmap and a bit mask;
the compatibility layer, through SDL 2, as _NET_WM_ICON, 32-bit ARGB words.
"""
from PIL import Image
from Xlib import X, Xutil


def read_png(path):
    """A PNG as (width, height, rows of (red, green, blue, alpha) pixels)."""
    with Image.open(path) as image:
        rgba = image.convert("RGBA")
        width, height = rgba.size
        data = list(rgba.getdata())
    return width, height, [data[y * width : (y + 1) * width] for y in range(height)]


def png_size(path):
    """The width and height a PNG's header gives."""
    with Image.open(path) as image:
        assert image.format == "PNG", path
        return image.size


def window_icon(display, window):
    """The window's icon as (width, height, pixels), or None when it has none."""
    net_icon = window.get_full_property(display.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    if net_icon is not None and len(net_icon.value) > 2:
        words = list(net_icon.value)
        width, height = words[0], words[1]
        pixels = [
            [
                ((w >> 16) & 255, (w >> 8) & 255, w & 255, (w >> 24) & 255)
                for w in words[2 + y * width : 2 + (y + 1) * width]
            ]
            for y in range(height)
        ]
        return width, height, pixels
    hints = window.get_wm_hints()
    if hints is None or not hints.flags & Xutil.IconPixmapHint:
        return None
    pixmap = hints.icon_pixmap
    geometry = pixmap.get_geometry()
    width, height = geometry.width, geometry.height
    colours = pixmap.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
    opaque = [[True] * width for _ in range(height)]
    if hints.flags & Xutil.IconMaskHint:
        mask = hints.icon_mask
        bits = mask.get_image(0, 0, width, height, X.ZPixmap, 1).data
        pad = display.display.info.bitmap_format_scanline_pad
        stride = (width + pad - 1) // pad * pad // 8
        least_first = display.display.info.bitmap_format_bit_order == X.LSBFirst
        for y in range(height):
            for x in range(width):
                byte = bits[y * stride + x // 8]
                bit = x % 8 if least_first else 7 - x % 8
                opaque[y][x] = bool(byte >> bit & 1)
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            b, g, r = colours[4 * (y * width + x) : 4 * (y * width + x) + 3]
            row.append((r, g, b, 255 if opaque[y][x] else 0))
        pixels.append(row)
    return width, height, pixels


def icon_differences(seen, wanted):
    """Where two icons differ: their sizes, or the pixels whose shape or opaque colour differ."""
    if seen is None:
        return ["no icon"]
    if seen[:2] != wanted[:2]:
        return ["size %dx%d, not %dx%d" % (seen[0], seen[1], wanted[0], wanted[1])]
    differences = []
    for y, (seen_row, wanted_row) in enumerate(zip(seen[2], wanted[2])):
        for x, (a, b) in enumerate(zip(seen_row, wanted_row)):
            if (a[3] != 0) != (b[3] != 0) or (b[3] != 0 and a[:3] != b[:3]):
                differences.append((x, y, a, b))
    return differences
