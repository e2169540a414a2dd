// Reports a range benchmark's time per cell read.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

inline void per_cell(benchmark::State& state, unsigned cells) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cells);
    state.counters["time_per_cell"] = benchmark::Counter(
        cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
