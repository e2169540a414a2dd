// The financial solvers' cost per call: RATE's bracketing search, IRR over 1,000
// flows, XIRR over 100 dated flows and YIELD over a ten-year bond.
#include "test_grid.hpp"

#include <orvex/functions/financial.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace test_grid;
namespace Financial = Orvex::Spreadsheet::Expression::Financial;

// The statics are built on the first call, the book before the cell that refers into it, and then
// shared by the benchmarks below.
Cell& here() {
    static Book book;
    static Cell& cell = book.add("Sheet1").at(0, 0);
    return cell;
}

// Stands for an argument left out, so the solvers are called without a guess.
expression_ptr none() {
    return expression_ptr(new missing);
}

// An array constant of the numbers given by f(0) ... f(n - 1).
template <class F>
expression_ptr row_of(unsigned n, F f) {
    // A comma goes before each number but the first, and std::to_string writes a double with six
    // decimals: the flows of Irr1000Flows begin {-50000.000000,61.000000,62.000000.
    std::string text = "{";
    for (unsigned i = 0; i < n; ++i)
        text += (i ? "," : "") + std::to_string(f(i));
    return expression_ptr(new array(text + "}"));
}

void Rate(benchmark::State& state) {
    // Built outside the loop, so the time is that of the evaluation alone and not of making the
    // arguments.
    Financial::rate const f(num(360), num(-1000), num(150000), num(10000), none(), none());
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(here()));
}
BENCHMARK(Rate);

void Irr1000Flows(benchmark::State& state) {
    // The 999 inflows of 60 to 66 add up to 62,937, more than the 50,000 paid out, so a positive
    // rate solves it.
    Financial::irr const f(
        row_of(1000, [](unsigned i) { return i == 0 ? -50000.0 : 60.0 + i % 7; }), none());
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(here()));
}
BENCHMARK(Irr1000Flows);

void Xirr100Flows(benchmark::State& state) {
    // Inflows of 130 to 134 come to 13,070 against 10,000 paid; the dates run from 39448 in steps
    // of 30 to 42418.
    Financial::xirr const f(
        row_of(100, [](unsigned i) { return i == 0 ? -10000.0 : 130.0 + i % 5; }),
        row_of(100, [](unsigned i) { return 39448.0 + 30 * i; }), none());
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(here()));
}
BENCHMARK(Xirr100Flows);

void Yield(benchmark::State& state) {
    Financial::yield const f(num(39493), num(43054), num(0.0575), num(95.04287), num(100), num(2),
                             num(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(here()));
}
BENCHMARK(Yield);

} // namespace
