// Build tool: turns the sprite sheet's text source into sprites.bmp. Knows nothing of the game.
//
// The source is line based; '#' starts a comment.
//   size W H                the sheet's size, filled with the colour of '.'
//   color C RRGGBB          palette entry for the character C
//   fill X Y W H C          a rectangle of one colour
//   block X Y [scale S] [tile W H]
//   rows of characters...   one pixel each ('-' leaves the pixel as it is)
//   end                     scaled S times; with tile, repeated to fill W by H
// With a third argument it also writes the player, doubled, as a PNG icon.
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

void putBig32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

void putChunk(std::string& png, const char* kind, const std::string& payload) {
    putBig32(png, static_cast<uint32_t>(payload.size()));
    std::string body = std::string(kind, 4) + payload;
    png += body;
    putBig32(png, crc32(body));
}

// Writes the player's region, doubled, as a 32x32 PNG icon; white becomes transparent.
// The image data is stored uncompressed, which PNG allows, so no compressor is needed.
bool writeIcon(SDL_Surface* sheet, const char* path) {
    constexpr int SCALE = 2;
    constexpr int SIZE = 16 * SCALE;
    std::string raw;
    for (int y = 0; y < SIZE; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < SIZE; ++x) {
            auto* row = static_cast<uint8_t*>(sheet->pixels) + (y / SCALE) * sheet->pitch;
            Uint32 pixel = reinterpret_cast<Uint32*>(row)[x / SCALE];
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(pixel, sheet->format, &r, &g, &b);
            bool white = r == 255 && g == 255 && b == 255;
            raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b),
                    static_cast<char>(white ? 0 : 255)};
        }
    }
    std::string zlib = {0x78, 0x01};
    zlib.push_back(1); // one final stored block
    uint16_t length = static_cast<uint16_t>(raw.size());
    zlib.push_back(static_cast<char>(length & 0xFF));
    zlib.push_back(static_cast<char>(length >> 8));
    zlib.push_back(static_cast<char>(~length & 0xFF));
    zlib.push_back(static_cast<char>((~length >> 8) & 0xFF));
    zlib += raw;
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(zlib, (b << 16) | a);

    std::string header;
    putBig32(header, SIZE);
    putBig32(header, SIZE);
    header += {8, 6, 0, 0, 0}; // 8-bit RGBA
    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: makesprites SOURCE.txt OUTPUT.bmp [ICON.png]\n");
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
    if (ok && argc == 4 && !writeIcon(sheet.surface, argv[3])) {
        std::fprintf(stderr, "makesprites: cannot write %s\n", argv[3]);
        ok = false;
    }
    SDL_FreeSurface(sheet.surface);
    return ok ? 0 : 1;
}
