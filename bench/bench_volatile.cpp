// Opening and computing many volatile cells: 65,536, 262,144 and 1,048,576 cells of
// =INDIRECT("R[-1]C",FALSE)+1 against as many of =R[-1]C+1, in columns of 65,536 rows
// (a value in the first row, the formula below). Four times the cells should cost about
// four times as much, volatile or not.
//
// Reports the time of the open and of the first read of every value per cell, and the peak
// memory per cell: the process's peak resident set less what it held before the first run.
#include "open_and_read.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet;

namespace {

constexpr unsigned rows = 65536;

// A worksheet of `columns` columns of `rows` rows: a value, then the formula filled down.
std::string Generate(unsigned columns, bool indirect) {
    std::string const path = (bench_process::Scratch() / "volatile.xml").string();
    std::ofstream out(path, std::ios::binary);
    std::string const formula = indirect ? "=INDIRECT(&quot;R[-1]C&quot;,FALSE)+1" : "=R[-1]C+1";
    out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"Data\">\n<Table>\n<Row>";
    for (unsigned c = 0; c < columns; ++c)
        out << "<Cell><Data ss:Type=\"Number\">" << c << "</Data></Cell>";
    out << "</Row>\n";
    std::string row = "<Row>";
    for (unsigned c = 0; c < columns; ++c)
        row += "<Cell ss:Formula=\"" + formula + "\"/>";
    row += "</Row>\n";
    for (unsigned r = 1; r < rows; ++r)
        out << row;
    out << "</Table>\n</Worksheet>\n</Workbook>\n";
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

// Arguments: the number of cells, and 1 for INDIRECT, 0 for the plain reference.
void OpenCompute(benchmark::State& state) {
    unsigned const columns = static_cast<unsigned>(state.range(0) / rows);
    std::string const path = Generate(columns, state.range(1) != 0);
    bench_process::OpenAndRead(state, path, double(rows) * columns, "cell");
}

BENCHMARK(OpenCompute)
    ->ArgNames({"cells", "indirect"})
    ->ArgsProduct({{65536, 262144, 1048576}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
