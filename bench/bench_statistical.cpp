// The statistical library's costs: order statistics over a whole column of
// 65,536 rows (time per cell; selection, not a sort), and single distribution
// calls (time per call).
#include "per_cell.hpp"
#include "test_grid.hpp"

#include <orvex/functions/statistical.hpp>

#include <benchmark/benchmark.h>

namespace {

using namespace test_grid;
namespace Statistical = Orvex::Spreadsheet::Expression::Statistical;

// Column A filled to the last row with scattered values.
struct column_data {
    Book book;
    Sheet& sheet = book.add("Sheet1");
    Cell& here;

    column_data() : here(sheet.at(10, 0)) {
        for (unsigned r = 0; r < max_rows; ++r)
            sheet.at(0, r).set_value(num((r * 7919u) % 10007u * 0.25));
    }
    expression_ptr column() {
        return expression_ptr(new static_range2(sheet, rectangle{0, 0, 0, max_rows - 1}));
    }
};

column_data& data() {
    static column_data c;
    return c;
}

void Median(benchmark::State& state) {
    column_data& c = data();
    Statistical::median const f(std::vector<expression_ptr>{c.column()});
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
    per_cell(state, max_rows);
}
BENCHMARK(Median);

void Large(benchmark::State& state) {
    column_data& c = data();
    Statistical::large const f(c.column(), num(1000));
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
    per_cell(state, max_rows);
}
BENCHMARK(Large);

void Percentile(benchmark::State& state) {
    column_data& c = data();
    // PERCENTILE takes at most 8191 values: the column's first 8191 rows.
    Statistical::percentile const f(
        expression_ptr(new static_range2(c.sheet, rectangle{0, 0, 0, 8190})), num(0.3));
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
    per_cell(state, 8191);
}
BENCHMARK(Percentile);

void Quartile(benchmark::State& state) {
    column_data& c = data();
    Statistical::quartile const f(c.column(), num(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
    per_cell(state, max_rows);
}
BENCHMARK(Quartile);

// One call with constant arguments, in the name of one cell.
template <class F, class... A>
void call(benchmark::State& state, A... arguments) {
    column_data& c = data();
    F const f(num(arguments)...);
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
}

void Tdist(benchmark::State& state) {
    call<Statistical::tdist>(state, 1.96, 60.0, 2.0);
}
BENCHMARK(Tdist);

void Chidist(benchmark::State& state) {
    call<Statistical::chidist>(state, 18.307, 10.0);
}
BENCHMARK(Chidist);

void Chiinv(benchmark::State& state) {
    call<Statistical::chiinv>(state, 1e-10, 3.0);
}
BENCHMARK(Chiinv);

void Normsdist(benchmark::State& state) {
    call<Statistical::normsdist>(state, 1.5);
}
BENCHMARK(Normsdist);

void Confidence(benchmark::State& state) {
    call<Statistical::confidence>(state, 0.05, 2.5, 50.0);
}
BENCHMARK(Confidence);

} // namespace
