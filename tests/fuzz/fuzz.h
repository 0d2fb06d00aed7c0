// What every fuzz target shares: the code under test, included from this one place, and the
// check that turns a broken promise into a crash libFuzzer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "render/sheet_guard.h"
#include "runs/link.h"
#include "runs/script.h"

// The entry point libFuzzer calls, and the replay's main does without it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Ends the run with a crash, saying which promise the input broke.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
