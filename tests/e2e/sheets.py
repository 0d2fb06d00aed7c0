"""Sprite sheets good and bad, written as BMP files for the robustness tests: good ones
through Pillow, and lying headers byte by byte, as no library would write them."""
import os
import random
import struct
import subprocess
import tempfile

from PIL import Image

CONVERT = "/usr/bin/convert"


def read_sheet(path):
    """The game's sheet as the build wrote it, as an RGB picture."""
    with Image.open(path) as image:
        return image.convert("RGB")


def write_sheet(path, picture, bits):
    """Writes a picture as an uncompressed BMP of 1, 4, 8 or 24 bits per pixel. Pillow writes
    no 4-bit BMP; ImageMagick, Debian's /usr/bin/convert, writes that one."""
    if bits == 24:
        picture.convert("RGB").save(path, "BMP")
    elif bits == 8:
        picture.quantize(256, dither=Image.Dither.NONE).save(path, "BMP")
    elif bits == 1:
        picture.convert("1", dither=Image.Dither.NONE).save(path, "BMP")
    elif bits == 4:
        with tempfile.NamedTemporaryFile(suffix=".bmp") as full:
            picture.convert("RGB").save(full.name, "BMP")
            subprocess.run(
                [CONVERT, full.name, "-colors", "16", "-type", "Palette", "BMP3:" + path],
                check=True,
            )
    else:
        raise ValueError("no %d-bit BMP" % bits)


def write_claiming(path, width, height):
    """A BMP header that claims a huge picture, followed by a few bytes of it."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 2835, 2835, 0, 0)
    with open(path, "wb") as file:
        file.write(b"BM" + struct.pack("<IHHI", 54 + 100, 0, 0, 54) + info + b"\0" * 100)


# The header sizes of the BMP kinds: OS/2's core header, the 40-byte info header and its
# later versions, which add colour masks (V2, V3), colour spaces (V4) and profiles (V5).
HEADER_SIZES = {"core": 12, "info": 40, "v2": 52, "v3": 56, "v4": 108, "v5": 124}
RLE8, RLE4, BITFIELDS = 1, 2, 3


# Headers that claim a picture far beyond any sprite sheet, in a few bytes: (kind, width,
# height, bits per pixel, compression, file size, palette colours), as claim takes them.
CLAIMS = {
    "an RLE8 header claiming 16000x16000 in 64 bytes": ("info", 16000, 16000, 8, RLE8, 64),
    "an OS/2 core header claiming 21000x65535 in 126 bytes": ("core", 21000, 65535, 24, 0, 126, 0),
    "an RLE8 header claiming 65536x65537, past 32 bits": ("info", 65536, 65537, 8, RLE8, 64),
    "a plain header claiming 65536x65536": ("info", 65536, 65536, 24, 0, 154, 0),
    "a V4 RLE8 header claiming 16000x16000": ("v4", 16000, 16000, 8, RLE8, 200),
    "a top-down V5 RLE8 header claiming 16000x16000": ("v5", 16000, -16000, 8, RLE8, 200),
    "a V3 bit-fields header claiming 8192x8192": ("v3", 8192, 8192, 32, BITFIELDS, 200),
}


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


def write_row_ends(path, size):
    """An RLE8 BMP claiming 4096x256 whose codes, up to `size` bytes in all, are nothing but row
    ends: a header, then a hole in the file, which reads as zeros. Decoded, it gives no pixel,
    however long the decoder reads."""
    with open(path, "wb") as file:
        file.write(claim("info", 4096, 256, 8, RLE8, 64)[:58])
        file.truncate(size)


# A sheet of row ends under the size a sheet may have, longer than 4096x256 pixels can need.
ROW_ENDS_BYTES = 8 * 1024 * 1024


def sheet_cases(good_path):
    """The sheets every build of the game must cope with, written into a folder as
    sprites.bmp: name -> (writes it into a folder, whether the title strip can be drawn).
    None for drawable means it loads but is too small to hold the strip."""
    good = read_sheet(good_path)
    with open(good_path, "rb") as file:
        good_bytes = file.read()
    noise = bytes(random.Random(7).randrange(256) for _ in range(5000))

    def target(folder):
        return os.path.join(folder, "sprites.bmp")

    def data(content):
        def make(folder):
            with open(target(folder), "wb") as file:
                file.write(content)
        return make

    def picture(image, bits):
        return lambda folder: write_sheet(target(folder), image, bits)

    cases = {
        "no file": (lambda folder: None, False),
        "an empty file": (data(b""), False),
        "random bytes": (data(noise), False),
        "a truncated BMP": (data(good_bytes[: len(good_bytes) // 2]), False),
        "a header claiming 30000x30000": (
            lambda folder: write_claiming(target(folder), 30000, 30000),
            False,
        ),
        "an RLE8 header claiming 4096x256 before 8 MB of row ends": (
            lambda folder: write_row_ends(target(folder), ROW_ENDS_BYTES),
            False,
        ),
        "a 1x1 sheet": (picture(Image.new("RGB", (1, 1)), 24), None),
        "a 24x100 sheet": (picture(good.crop((0, 0, 24, 100)), 24), None),
    }
    for name, claimed in CLAIMS.items():
        cases[name] = (data(claim(*claimed)), False)
    for bits in (1, 4, 8, 24):
        cases["a %d-bit sheet" % bits] = (picture(good, bits), True)
    return cases
