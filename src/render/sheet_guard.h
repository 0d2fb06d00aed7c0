// The sprite sheet's guard: what a file must be before any BMP loader is let near it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest picture a sheet may claim. The game's sheet is 32 by 256; these bounds leave
// room for far richer art while keeping a start-up small whatever the file says: at most
// 1 Mi pixels of at most 4 bytes is 4 MiB for the decoded picture, the same again for each
// of its three copies in the display's format and for any copy the SDL library makes of
// its own, some 20 MiB in all.
constexpr int64_t MAX_SHEET_SIDE = 4096;
constexpr int64_t MAX_SHEET_PIXELS = int64_t{1} << 20;
// The largest file a sheet may be: twice the pixels of the largest picture at 4 bytes each,
// room enough for its headers, a palette and anything a paint program keeps beside them. The
// file is read whole, and held only while its picture is decoded.
constexpr int64_t MAX_SHEET_BYTES = int64_t{8} << 20;

// SDL 1.2 keeps at most 127 characters of an error's text argument.
constexpr size_t SHEET_REASON_SIZE = 128;

struct SheetVerdict {
    bool refused;
    char why[SHEET_REASON_SIZE]; // what is wrong, for the player, when refused
};

// Judges the `size` bytes of a whole BMP file.
SheetVerdict judgeSheet(const uint8_t* bytes, size_t size);

// Opens `path` once, without ever blocking, refuses anything but a regular file of at most
// MAX_SHEET_BYTES, reads it whole into `bytes` and judges them. Returns true when the loader
// may have those bytes; otherwise false, with `bytes` empty and SDL's error text saying why.
bool readSheetFile(const char* path, std::vector<uint8_t>& bytes);
