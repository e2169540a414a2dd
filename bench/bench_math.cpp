// Range aggregates of the math library over whole columns of 65,536 rows:
// SUM and SUMIF over one column, SUMPRODUCT over two. Time per cell.
#include "per_cell.hpp"
#include "test_grid.hpp"

#include <orvex/functions/math.hpp>

#include <benchmark/benchmark.h>

namespace {

using namespace test_grid;
namespace Math = Orvex::Spreadsheet::Expression::Math;

// Columns A and B filled to the last row.
struct columns {
    Book book;
    Sheet& sheet = book.add("Sheet1");
    Cell& here;

    columns() : here(sheet.at(10, 0)) {
        for (unsigned r = 0; r < max_rows; ++r) {
            sheet.at(0, r).set_value(num(r % 100));
            sheet.at(1, r).set_value(num(r * 0.5));
        }
    }
    expression_ptr column(unsigned c) {
        return expression_ptr(new static_range2(sheet, rectangle{c, 0, c, max_rows - 1}));
    }
};

columns& data() {
    static columns c;
    return c;
}

// With the argument 0 every read walks the column (no kept reads): the rate of the walk. With
// 1 a read of the same column goes on from the last one, which read it whole.
void Sum(benchmark::State& state) {
    columns& c = data();
    Math::sum const f(std::vector<expression_ptr>{c.column(0)});
    switch_scope const reads(kept_reads(), state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
    per_cell(state, max_rows);
}
BENCHMARK(Sum)->ArgName("kept")->Arg(0)->Arg(1);

void Sumif(benchmark::State& state) {
    columns& c = data();
    Math::sumif const f(c.column(0), expression_ptr(new string(">49")), c.column(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
    per_cell(state, max_rows);
}
BENCHMARK(Sumif);

void Sumproduct(benchmark::State& state) {
    columns& c = data();
    Math::sumproduct const f(std::vector<expression_ptr>{c.column(0), c.column(1)});
    for (auto _ : state)
        benchmark::DoNotOptimize(&f(c.here));
    per_cell(state, 2 * max_rows);
}
BENCHMARK(Sumproduct);

} // namespace
