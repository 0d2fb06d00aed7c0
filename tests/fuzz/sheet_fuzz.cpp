// Fuzz target: any bytes as the sprite sheet. The guard judges them, and what it lets through
// is decoded by the SDL 1.2 library the target runs on, as the game would: libFuzzer's limits
// on a single allocation and on an input's time (tests/fuzz/CMakeLists.txt) then hold the
// guard to its promise that no sheet it passes costs more than a sheet's picture.
#include <SDL.h>

#include <cstring>

#include "fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // For the record, and for a run told which library it must be on (GANDREL_FUZZ_SDL): the
    // compatibility layer says it is 1.2.50 or later, the classic library 1.2.15.
    const SDL_version* version = SDL_Linked_Version();
    bool layer = version->patch >= 50;
    std::fprintf(stderr, "sheet target: SDL %d.%d.%d (%s)\n", version->major, version->minor,
                 version->patch, layer ? "compat" : "classic");
    const char* expected = std::getenv("GANDREL_FUZZ_SDL");
    FUZZ_CHECK(expected == nullptr || std::strcmp(expected, layer ? "compat" : "classic") == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SheetVerdict verdict = judgeSheet(data, size);
    if (verdict.refused) {
        size_t length = strnlen(verdict.why, sizeof verdict.why);
        FUZZ_CHECK(length > 0 && length < sizeof verdict.why);
        return 0;
    }
    FUZZ_CHECK(size > 0 && static_cast<int64_t>(size) <= MAX_SHEET_BYTES);
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    FUZZ_CHECK(stream != nullptr);
    SDL_Surface* picture = SDL_LoadBMP_RW(stream, 1);
    if (picture != nullptr) {
        FUZZ_CHECK(picture->w <= MAX_SHEET_SIDE && picture->h <= MAX_SHEET_SIDE);
        FUZZ_CHECK(int64_t{picture->w} * picture->h <= MAX_SHEET_PIXELS);
        SDL_FreeSurface(picture);
    }
    return 0;
}
