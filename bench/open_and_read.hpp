// Opening a workbook and reading every value of its first worksheet (or of one range), once
// per run of a benchmark, reported per item (a cell, a formula): the time of the open and of the
// first read, and the peak memory, the process's peak resident set less what it held before the
// first run.
#pragma once

#include "process.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace bench_process {

inline double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Counters "s/<item>", "open_ns/<item>", "compute_ns/<item>" and "peak_B/<item>". With a
// `range` ("S!B1:E16") the read is that range's values alone.
inline void OpenAndRead(benchmark::State& state, std::string const& path, double items,
                        std::string const& item, std::string const& range = std::string()) {
    using namespace Orvex::Spreadsheet;
    std::size_t const before = Resident();
    double open = 0, compute = 0;
    for (auto _ : state) {
        Interface::Application app;
        auto t = std::chrono::steady_clock::now();
        app.Workbooks()->Open(path);
        open += Seconds(t);
        t = std::chrono::steady_clock::now();
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        Expression::auto_range const values =
            range.empty() ? book.Worksheets()->Item(0)->Cells().Value() : book.Range(range).Value();
        compute += Seconds(t);
        benchmark::DoNotOptimize(values.size());
    }
    std::size_t const peak = PeakResident();
    double const runs = double(state.iterations());
    using C = benchmark::Counter;
    state.counters["s/" + item] = C(items, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["open_ns/" + item] = open / runs / items * 1e9;
    state.counters["compute_ns/" + item] = compute / runs / items * 1e9;
    state.counters["peak_B/" + item] = double(peak > before ? peak - before : 0) / items;
}

} // namespace bench_process
