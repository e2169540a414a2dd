// Circles through a whole column: 2,000, 8,000, 16,000 and 64,000 rows of =SUM(B:B) or of
// =INDEX(B:B,ROW()) filled down column B, each cell on the circle of the whole column and
// each #REF!, against =INDEX(A:A,ROW()) beside numbers in column A, which is no circle. A
// circle should cost about what its cells cost: four times the rows, about four times the
// time and the memory, circle or not.
//
// Reports the time of the open and of the first read of every value per formula cell, and
// the peak memory per formula cell: the process's peak resident set less what it held
// before the first run.
#include "open_and_read.hpp"
#include "spreadsheetml_head.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

enum Shape { sum_circle, index_circle, index_off_circle };

// `rows` rows of the shape's formula in column B; numbers in column A.
std::string Generate(unsigned rows, Shape shape) {
    std::string const path = (bench_process::Scratch() / "circles.xml").string();
    std::ofstream out(path, std::ios::binary);
    out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"Data\">\n<Table>\n";
    char const* const formula = shape == sum_circle     ? "=SUM(C2)"
                                : shape == index_circle ? "=INDEX(C2,ROW())"
                                                        : "=INDEX(C1,ROW())";
    for (unsigned r = 0; r < rows; ++r)
        out << "<Row><Cell><Data ss:Type=\"Number\">" << r + 1
            << "</Data></Cell><Cell ss:Formula=\"" << formula << "\"/></Row>\n";
    out << "</Table>\n</Worksheet>\n</Workbook>\n";
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

// Arguments: the number of rows, and the shape (0: SUM over the circle, 1: INDEX over the
// circle, 2: INDEX over the numbers beside it).
void OpenCompute(benchmark::State& state) {
    unsigned const rows = static_cast<unsigned>(state.range(0));
    std::string const path = Generate(rows, static_cast<Shape>(state.range(1)));
    bench_process::OpenAndRead(state, path, rows, "cell");
}

BENCHMARK(OpenCompute)
    ->ArgNames({"rows", "shape"})
    ->ArgsProduct({{2000, 8000, 16000, 64000}, {sum_circle, index_circle, index_off_circle}})
    ->Unit(benchmark::kMillisecond);

} // namespace
