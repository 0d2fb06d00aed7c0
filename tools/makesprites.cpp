// Build tool: turns the sprite sheet's text source into sprites.bmp. Knows nothing of the game.
//
// The source is line based; '#' starts a comment.
//   size W H                the sheet's size, filled with the colour of '.'
//   color C RRGGBB          palette entry for the character C
//   fill X Y W H C          a rectangle of one colour
//   block X Y [scale S] [tile W H]
//   rows of characters...   one pixel each ('-' leaves the pixel as it is)
//   end                     scaled S times; with tile, repeated to fill W by H
// Options after the two files draw the player as the game's icon, with sharp pixels:
//   --icon SIZE FILE.png    as a PNG, SIZE a multiple of 16 (the theme's icon sizes)
//   --icon-source FILE.cpp  as C++ pixels at 32 by 32, compiled into the game for its window
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Turns a line-based text source into a palette and a 32-bit surface, saves that surface as a BMP,
// then draws any icons asked for from its top left corner. readSource walks the lines once, so
// order matters: a colour must be defined before it is drawn, '.' before the size line, and the
// size before any fill or block. Block rows are gathered until their end line, and only then
// drawn. Helpers report their own error and return false, which stops the run at the first
// failure.
struct Sheet {
    SDL_Surface* surface = nullptr;
    std::map<char, Uint32> palette;
    int line = 0;
};

// A pattern being gathered, one string a row. A tileW or tileH of zero or less means that side
// takes the pattern's own scaled length.
struct Block {
    int x = 0;
    int y = 0;
    int scale = 1;
    int tileW = 0;
    int tileH = 0;
    std::vector<std::string> rows;
};

// The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte may be.
bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Returns false in every case, so a caller can report and give up in one statement. A fault found
// while drawing a block carries the number of its end line, since rows are only looked at there.
bool fail(const Sheet& sheet, const std::string& message) {
    std::fprintf(stderr, "makesprites: line %d: %s\n", sheet.line, message.c_str());
    return false;
}

// Pixels outside the surface are dropped, so fills and blocks may hang over any edge.
void putPixel(SDL_Surface* surface, int x, int y, Uint32 colour) {
    if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
        return;
    }
    // The pitch is in bytes and may exceed four times the width, so the row is found in bytes
    // before x is counted in pixels.
    auto* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
    reinterpret_cast<Uint32*>(row)[x] = colour;
}

// The colour is checked even when there is nothing to fill; a width or height of zero or less then
// draws nothing and succeeds.
bool fillRect(Sheet& sheet, int x, int y, int w, int h, char c) {
    if (sheet.palette.count(c) == 0) {
        return fail(sheet, std::string("no colour for '") + c + "'");
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            putPixel(sheet.surface, x + i, y + j, sheet.palette[c]);
        }
    }
    return true;
}

// Walks the target pixels and maps each back to the pattern: dividing by the scale repeats a
// character, the remainder repeats the pattern. With row "ab", scale 2 and tile width 6, the
// columns come out as a a b b a a.
bool drawBlock(Sheet& sheet, const Block& block) {
    if (block.rows.empty()) {
        return fail(sheet, "empty block");
    }
    int rowsH = static_cast<int>(block.rows.size());
    // The first row sets the pattern's width. A longer row loses its extra characters, and a
    // shorter one is read as if filled up with '-'.
    int rowsW = static_cast<int>(block.rows[0].size());
    int w = block.tileW > 0 ? block.tileW : rowsW * block.scale;
    int h = block.tileH > 0 ? block.tileH : rowsH * block.scale;
    for (int j = 0; j < h; ++j) {
        const std::string& row = block.rows[(j / block.scale) % rowsH];
        for (int i = 0; i < w; ++i) {
            size_t column = static_cast<size_t>((i / block.scale) % rowsW);
            char c = column < row.size() ? row[column] : '-';
            if (c == '-') {
                continue;
            }
            if (sheet.palette.count(c) == 0) {
                return fail(sheet, std::string("no colour for '") + c + "'");
            }
            putPixel(sheet.surface, block.x + i, block.y + j, sheet.palette[c]);
        }
    }
    return true;
}

bool readSource(Sheet& sheet, std::istream& in) {
    std::string text;
    Block block;
    bool inBlock = false;
    while (std::getline(in, text)) {
        sheet.line += 1;
        // With no '#', find gives npos and substr keeps the whole line. As the cut comes before
        // any parsing, '#' can't serve as a palette character or appear in a block's row.
        std::string content = text.substr(0, text.find('#'));
        std::istringstream words(content);
        std::string word;
        // This comes before the block test, so blank and comment lines inside a block add no row
        // to it.
        if (!(words >> word)) {
            continue;
        }
        if (inBlock) {
            if (word == "end") {
                if (!drawBlock(sheet, block)) {
                    return false;
                }
                inBlock = false;
            } else {
                // Only the first word of the line is kept, so a row can't hold spaces; transparent
                // gaps are written as '-'.
                block.rows.push_back(word);
            }
            continue;
        }
        if (word == "size") {
            int w = 0;
            int h = 0;
            if (!(words >> w >> h) || w <= 0 || h <= 0 || sheet.surface != nullptr) {
                return fail(sheet, "bad size");
            }
            // These masks lay a pixel out as 0x00RRGGBB, the very number a color line's hex digits
            // give, so palette values are stored without conversion.
            sheet.surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00,
                                                 0x000000FF, 0);
            if (sheet.surface == nullptr || !fillRect(sheet, 0, 0, w, h, '.')) {
                return fail(sheet, "cannot make the sheet (is '.' in the palette yet?)");
            }
        } else if (word == "color") {
            std::string key;
            std::string hex;
            if (!(words >> key >> hex) || key.size() != 1) {
                return fail(sheet, "bad color");
            }
            // Checked before strtoul, which would also take a sign or a 0x prefix and would stop
            // quietly at a bad digit.
            if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), isHexDigit)) {
                return fail(sheet, "bad color " + hex + ": not six hexadecimal digits (RRGGBB)");
            }
            // A repeated key replaces the colour for later drawing only; pixels already drawn keep
            // theirs.
            sheet.palette[key[0]] = static_cast<Uint32>(std::strtoul(hex.c_str(), nullptr, 16));
        } else if (word == "fill") {
            int x = 0, y = 0, w = 0, h = 0;
            std::string key;
            if (sheet.surface == nullptr || !(words >> x >> y >> w >> h >> key) ||
                key.size() != 1) {
                return fail(sheet, "bad fill");
            }
            if (!fillRect(sheet, x, y, w, h, key[0])) {
                return false;
            }
        } else if (word == "block") {
            // Starts afresh, so no rows, scale or tile size carry over from the block before.
            block = Block{};
            if (sheet.surface == nullptr || !(words >> block.x >> block.y)) {
                return fail(sheet, "bad block");
            }
            std::string option;
            while (words >> option) {
                // The scale must be above zero because drawBlock divides by it. A missing or bad
                // number falls through to the error below.
                if (option == "scale" && (words >> block.scale) && block.scale > 0) {
                    continue;
                }
                if (option == "tile" && (words >> block.tileW >> block.tileH)) {
                    continue;
                }
                return fail(sheet, "bad block option " + option);
            }
            inBlock = true;
        } else {
            return fail(sheet, "unknown word " + word);
        }
    }
    if (inBlock) {
        return fail(sheet, "block without end");
    }
    if (sheet.surface == nullptr) {
        return fail(sheet, "no size given");
    }
    return true;
}

constexpr int PLAYER_SIZE = 16;
constexpr int WINDOW_ICON_SIZE = 32;

// The player's region scaled up by whole pixels, as 0xAARRGGBB words row by row; white, the
// screen's colour, becomes transparent so the icon keeps the craft's own outline.
std::vector<uint32_t> iconPixels(SDL_Surface* sheet, int size) {
    // The size must be a positive multiple of PLAYER_SIZE, and the sheet at least that large each
    // way, as nothing is clipped here. At size 32 the scale is 2, so output rows 0 and 1 both read
    // sheet row 0, and row 31 reads row 15.
    std::vector<uint32_t> pixels;
    int scale = size / PLAYER_SIZE;
    for (int y = 0; y < size; ++y) {
        auto* row = static_cast<uint8_t*>(sheet->pixels) + (y / scale) * sheet->pitch;
        for (int x = 0; x < size; ++x) {
            Uint32 pixel = reinterpret_cast<Uint32*>(row)[x / scale];
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(pixel, sheet->format, &r, &g, &b);
            bool white = r == 255 && g == 255 && b == 255;
            uint32_t alpha = white ? 0 : 0xFFu;
            pixels.push_back(alpha << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
        }
    }
    return pixels;
}

// Writes the icon as an RGBA PNG, with libpng.
bool writeIcon(SDL_Surface* sheet, int size, const char* path) {
    std::vector<uint32_t> pixels = iconPixels(sheet, size);
    std::vector<png_byte> bytes;
    bytes.reserve(pixels.size() * 4);
    for (uint32_t pixel : pixels) {
        // The shifts give the byte order PNG_FORMAT_RGBA wants, whatever the machine's own:
        // 0xFF102030 becomes 10 20 30 FF.
        for (int shift : {16, 8, 0, 24}) {
            bytes.push_back(static_cast<png_byte>((pixel >> shift) & 0xFF));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    // The first zero keeps the samples as they are, and the second, a row stride of 0, says the
    // rows are packed with no padding.
    bool written = png_image_write_to_file(&image, path, 0, bytes.data(), 0, nullptr) != 0;
    if (!written) {
        std::fprintf(stderr, "makesprites: %s\n", image.message);
    }
    png_image_free(&image);
    return written;
}

// Writes the window icon as a C++ source for the game, which then needs no file for it.
bool writeIconSource(SDL_Surface* sheet, const char* path) {
    std::vector<uint32_t> pixels = iconPixels(sheet, WINDOW_ICON_SIZE);
    std::ofstream out(path);
    out << "// The window icon's pixels, drawn by makesprites from the sprite sheet's source.\n"
        << "#include \"render/icon.h\"\n\n"
        << "static_assert(ICON_SIZE == " << WINDOW_ICON_SIZE << ", \"makesprites draws "
        << WINDOW_ICON_SIZE << " by " << WINDOW_ICON_SIZE << "\");\n\n"
        << "const uint32_t ICON_PIXELS[ICON_SIZE * ICON_SIZE] = {\n";
    char word[16];
    for (size_t i = 0; i < pixels.size(); ++i) {
        std::snprintf(word, sizeof word, "0x%08x,", static_cast<unsigned>(pixels[i]));
        // Eight words to a line, so the 1024 pixels fill 128 lines.
        out << (i % 8 == 0 ? "    " : " ") << word << (i % 8 == 7 ? "\n" : "");
    }
    out << "};\n";
    // A failed open leaves the stream in its failed state, where the writes above do nothing, so
    // it is noticed here.
    return static_cast<bool>(out);
}

} // namespace

// Exits with 2 for a wrong command line, 1 for a failure while working and 0 when all is written.
// The options are parsed only after the sheet is saved, so a bad one still leaves the BMP behind.
int main(int argc, char** argv) {
    prepareProcess();
    if (argc < 3) {
        std::fprintf(stderr, "usage: makesprites SOURCE.txt OUTPUT.bmp [--icon SIZE FILE.png]... "
                             "[--icon-source FILE.cpp]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "makesprites: cannot read %s\n", argv[1]);
        return 1;
    }
    Sheet sheet;
    bool ok = readSource(sheet, in);
    if (ok && SDL_SaveBMP(sheet.surface, argv[2]) != 0) {
        std::fprintf(stderr, "makesprites: cannot write %s: %s\n", argv[2], SDL_GetError());
        ok = false;
    }
    // iconPixels reads the corner without bounds checks, so this must come before any option is
    // handled. Without options, a smaller sheet is fine.
    if (ok && argc > 3 && (sheet.surface->w < PLAYER_SIZE || sheet.surface->h < PLAYER_SIZE)) {
        std::fprintf(stderr, "makesprites: the sheet has no room for the player's icon\n");
        ok = false;
    }
    for (int i = 3; ok && i < argc; ++i) {
        std::string option = argv[i];
        const char* path = nullptr;
        if (option == "--icon" && i + 2 < argc) {
            int size = std::atoi(argv[i + 1]);
            path = argv[i + 2];
            // Steps over both arguments, so the size's text is at i - 1 from here on.
            i += 2;
            // atoi gives 0 for text that isn't a number, so that is refused here too.
            if (size <= 0 || size % PLAYER_SIZE != 0) {
                std::fprintf(stderr, "makesprites: icon size %s is not a multiple of %d\n",
                             argv[i - 1], PLAYER_SIZE);
                ok = false;
                // Clearing the path keeps the "cannot write" message below from following a bad
                // size.
                path = nullptr;
            } else if (!writeIcon(sheet.surface, size, path)) {
                ok = false;
            }
        } else if (option == "--icon-source" && i + 1 < argc) {
            path = argv[++i];
            ok = writeIconSource(sheet.surface, path);
        } else {
            std::fprintf(stderr, "makesprites: unknown or incomplete option %s\n", argv[i]);
            return 2;
        }
        if (!ok && path != nullptr) {
            std::fprintf(stderr, "makesprites: cannot write %s\n", path);
        }
    }
    // The surface is still null when the source failed before its size line; SDL_FreeSurface
    // accepts that.
    SDL_FreeSurface(sheet.surface);
    return ok ? 0 : 1;
}
