#pragma once
// What a fuzz target asserts: a broken promise aborts, so libFuzzer keeps
// the input that broke it as a reproducer.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                        \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "broken: %s (%s, %s:%d)\n", what, #condition, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)
