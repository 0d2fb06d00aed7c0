"""Sprite sheets good and bad, written as BMP files for the robustness tests."""
import struct


def read_bmp24(path):
    """Reads a bottom-up 24-bit BMP, as the build writes the game's sheet: rows of (r, g, b)."""
    with open(path, "rb") as file:
        data = file.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for row in range(height):
        start = offset + (height - 1 - row) * stride
        rows.append(
            [tuple(reversed(data[start + 3 * x : start + 3 * x + 3])) for x in range(width)]
        )
    return rows


def _nearest(colour, palette):
    return min(
        range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(colour, palette[i]))
    )


def write_bmp(path, rows, bits):
    """Writes rows of (r, g, b) as an uncompressed BMP of 1, 4, 8 or 24 bits per pixel."""
    height, width = len(rows), len(rows[0])
    palette = []
    if bits < 24:
        if bits == 1:
            palette = [(0, 0, 0), (255, 255, 255)]
        else:
            seen = []
            for row in rows:
                for colour in row:
                    if colour not in seen:
                        seen.append(colour)
            palette = seen[: 1 << bits]
            palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    stride = (width * bits + 31) // 32 * 4
    pixels = b""
    for row in reversed(rows):
        if bits == 24:
            line = b"".join(bytes((b, g, r)) for r, g, b in row)
        else:
            indices = [_nearest(colour, palette) for colour in row]
            value, count, line = 0, 0, bytearray()
            for index in indices:
                value = (value << bits) | index
                count += bits
                if count == 8:
                    line.append(value)
                    value, count = 0, 0
            if count:
                line.append(value << (8 - count))
            line = bytes(line)
        pixels += line + b"\0" * (stride - len(line))
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    info = struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, len(palette), 0
    )
    with open(path, "wb") as file:
        file.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        file.write(info + colours + pixels)


def write_claiming(path, width, height):
    """A BMP header that claims a huge picture, followed by a few bytes of it."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 2835, 2835, 0, 0)
    with open(path, "wb") as file:
        file.write(b"BM" + struct.pack("<IHHI", 54 + 100, 0, 0, 54) + info + b"\0" * 100)


# The header sizes of the BMP kinds: OS/2's core header, the 40-byte info header and its
# later versions, which add colour masks (V2, V3), colour spaces (V4) and profiles (V5).
HEADER_SIZES = {"core": 12, "info": 40, "v2": 52, "v3": 56, "v4": 108, "v5": 124}
RLE8, RLE4, BITFIELDS = 1, 2, 3


def claim(kind, width, height, bits=8, compression=0, size=64, colours=1):
    """The bytes of a small BMP whose header, of the given kind, claims width x height: the
    header, `colours` black palette entries, an RLE end-of-picture code, zeros up to `size`
    bytes. Read as RLE, that is a whole picture; read plain, it is far too short."""
    header_size = HEADER_SIZES[kind]
    if kind == "core":
        header = struct.pack("<IHHHH", header_size, width, height, 1, bits)
        palette = b"\0\0\0" * colours
    else:
        header = struct.pack(
            "<IiiHHIIiiII", header_size, width, height, 1, bits, compression, 0, 2835, 2835,
            colours, 0,
        )
        if header_size > 40:
            masks = struct.pack("<4I", 0xFF0000, 0xFF00, 0xFF, 0)
            header += masks[: header_size - 40]
            header += b"\0" * (header_size - len(header))
        palette = b"\0\0\0\0" * colours
    offset = 14 + header_size + len(palette)
    data = b"\0\1"
    data += b"\0" * max(size - offset - len(data), 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + palette + data


def write_claim(path, *args, **kwargs):
    with open(path, "wb") as file:
        file.write(claim(*args, **kwargs))
