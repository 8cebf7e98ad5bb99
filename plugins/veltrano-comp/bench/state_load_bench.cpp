// Cost of loading a saved state: the fresh document, and documents as large
// as a host may hand over (16 MiB) shaped to be costly: one wide array, many
// parameter members, an array of numbers (the costliest token to read), and
// nesting that is refused.

#include <benchmark/benchmark.h>

#include <string>

#include "comp_params.h"
#include "state/state_document.h"

namespace {

constexpr size_t kLargestDocument = size_t(16) << 20;

std::string fresh_document() { return fw::write_state_document(veltrano::CompParams{}, "1.2.0").value(); }

// `head`, then `piece` repeated up to the largest document, then `tail`.
std::string filled(std::string_view head, std::string_view piece, std::string_view tail) {
    std::string doc(head);
    while (doc.size() + piece.size() + tail.size() <= kLargestDocument) doc += piece;
    return doc += tail;
}

std::string document(int shape) {
    switch (shape) {
        case 0: return fresh_document();
        case 1: {
            std::string fresh = fresh_document();
            fresh.pop_back();
            return filled(fresh + R"(,"wide":[{})", ",{}", "]}");
        }
        case 2: return filled(R"({"params":{"thresh":{"f32":-3.0})", R"(,"thresh":{"f32":-6.5})", R"(},"fields":{}})");
        case 3: return filled(R"({"params":{},"fields":{},"numbers":[0)", ",1e-5", "]}");
        default: return filled(R"({"params":{},"fields":{},"deep":)", "[", "");
    }
}

void BM_LoadState(benchmark::State& state) {
    const std::string doc = document(int(state.range(0)));
    veltrano::CompParams params;
    bool loaded = false;
    for (auto _ : state) {
        loaded = fw::read_state_document(params, doc);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.SetLabel(std::to_string(doc.size()) + " bytes, " + (loaded ? "loaded" : "refused"));
}
BENCHMARK(BM_LoadState)->ArgName("shape")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
