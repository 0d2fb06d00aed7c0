// The sprite sheet's guard: what a file must be before any BMP loader is let near it.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest picture a sheet may claim. The game's sheet is 32 by 256; these bounds leave
// room for far richer art while keeping a start-up small whatever the file says: at most
// 1 Mi pixels of at most 4 bytes is 4 MiB for the decoded picture, the same again for each
// of its three copies in the display's format and for any copy the SDL library makes of
// its own, some 20 MiB in all.
constexpr int64_t MAX_SHEET_SIDE = 4096;
constexpr int64_t MAX_SHEET_PIXELS = int64_t{1} << 20;

// All the guard reads of a file: the 14-byte file header and the largest (V5) info header.
constexpr size_t SHEET_HEADER_BYTES = 14 + 124;

// SDL 1.2 keeps at most 127 characters of an error's text argument.
constexpr size_t SHEET_REASON_SIZE = 128;

struct SheetVerdict {
    bool refused;
    char why[SHEET_REASON_SIZE]; // what is wrong, for the player, when refused
};

// Judges the first `count` bytes of a BMP file of `fileSize` bytes in all (`count` is the
// smaller of the two and SHEET_HEADER_BYTES).
SheetVerdict judgeSheetHeader(const uint8_t* bytes, size_t count, int64_t fileSize);

// Opens `path` without ever blocking, refuses anything but a regular file, and judges its
// header. Returns true when the loader may have the file; otherwise false, with SDL's error
// text saying why.
bool checkSheetFile(const char* path);
