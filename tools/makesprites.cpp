// Build tool: turns the sprite sheet's text source into sprites.bmp. Knows nothing of the game.
//
// The source is line based; '#' starts a comment.
//   size W H                the sheet's size, filled with the colour of '.'
//   color C RRGGBB          palette entry for the character C
//   fill X Y W H C          a rectangle of one colour
//   block X Y [scale S] [tile W H]
//   rows of characters...   one pixel each ('-' leaves the pixel as it is)
//   end                     scaled S times; with tile, repeated to fill W by H
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sheet {
    SDL_Surface* surface = nullptr;
    std::map<char, Uint32> palette;
    int line = 0;
};

struct Block {
    int x = 0;
    int y = 0;
    int scale = 1;
    int tileW = 0;
    int tileH = 0;
    std::vector<std::string> rows;
};

bool fail(const Sheet& sheet, const std::string& message) {
    std::fprintf(stderr, "makesprites: line %d: %s\n", sheet.line, message.c_str());
    return false;
}

void putPixel(SDL_Surface* surface, int x, int y, Uint32 colour) {
    if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
        return;
    }
    auto* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
    reinterpret_cast<Uint32*>(row)[x] = colour;
}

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

bool drawBlock(Sheet& sheet, const Block& block) {
    if (block.rows.empty()) {
        return fail(sheet, "empty block");
    }
    int rowsH = static_cast<int>(block.rows.size());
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
        std::string content = text.substr(0, text.find('#'));
        std::istringstream words(content);
        std::string word;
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
            sheet.surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00,
                                                 0x000000FF, 0);
            if (sheet.surface == nullptr || !fillRect(sheet, 0, 0, w, h, '.')) {
                return fail(sheet, "cannot make the sheet (is '.' in the palette yet?)");
            }
        } else if (word == "color") {
            std::string key;
            std::string hex;
            if (!(words >> key >> hex) || key.size() != 1 || hex.size() != 6) {
                return fail(sheet, "bad color");
            }
            sheet.palette[key[0]] = static_cast<Uint32>(std::stoul(hex, nullptr, 16));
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
            block = Block{};
            if (sheet.surface == nullptr || !(words >> block.x >> block.y)) {
                return fail(sheet, "bad block");
            }
            std::string option;
            while (words >> option) {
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makesprites SOURCE.txt OUTPUT.bmp\n");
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
    SDL_FreeSurface(sheet.surface);
    return ok ? 0 : 1;
}
