// Times the open of a workbook and the first read of every value of its first worksheet.
#pragma once

#include "process.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace bench_process {

inline double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Opens the workbook and reads every value of its first worksheet at each iteration.
// Reports per cell of `cells`: the time of the open and of the read, and the peak memory,
// the process's peak resident set less what it held before the first run.
inline void OpenCompute(benchmark::State& state, std::string const& path, double cells) {
    using namespace Orvex::Spreadsheet;
    std::size_t const before = Resident();
    double open = 0, compute = 0;
    for (auto _ : state) {
        Interface::Application app;
        auto t = std::chrono::steady_clock::now();
        app.Workbooks()->Open(path);
        open += Seconds(t);
        t = std::chrono::steady_clock::now();
        Expression::auto_range const values =
            app.Workbooks()->Item(0)->Worksheets()->Item(0)->Cells().Value();
        compute += Seconds(t);
        benchmark::DoNotOptimize(values.size());
    }
    std::size_t const peak = PeakResident();
    double const runs = double(state.iterations());
    using C = benchmark::Counter;
    state.counters["s/cell"] = C(cells, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["open_ns/cell"] = open / runs / cells * 1e9;
    state.counters["compute_ns/cell"] = compute / runs / cells * 1e9;
    state.counters["peak_B/cell"] = double(peak > before ? peak - before : 0) / cells;
}

} // namespace bench_process
