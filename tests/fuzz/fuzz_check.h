#pragma once
// What a fuzz target asserts: a broken promise aborts, so libFuzzer keeps
// the input that broke it as a reproducer.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "clap_test_host.h"

#define FUZZ_CHECK(condition, what)                                                        \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "broken: %s (%s, %s:%d)\n", what, #condition, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)

// Every parameter of a CLAP instance has a finite value inside its range.
inline void check_clap_values_in_range(const clap_test::Instance& p) {
    for (uint32_t i = 0; i < p.params->count(p.plugin); ++i) {
        clap_param_info info{};
        p.params->get_info(p.plugin, i, &info);
        double value = NAN;
        FUZZ_CHECK(p.params->get_value(p.plugin, info.id, &value), "every parameter has a value");
        FUZZ_CHECK(std::isfinite(value) && value >= info.min_value && value <= info.max_value,
                   "parameters stay finite and in range");
    }
}
