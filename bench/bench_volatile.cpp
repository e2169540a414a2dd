// Opening and computing many volatile cells: 65,536, 262,144 and 1,048,576 cells of
// =INDIRECT("R[-1]C",FALSE)+1 against as many of =R[-1]C+1, in columns of 65,536 rows
// (a value in the first row, the formula below). Four times the cells should cost about
// four times as much, volatile or not.
//
// Reports the time of the open and of the first read of every value per cell, and the peak
// memory per cell: the process's peak resident set less what it held before the first run.
#include "process.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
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
    out << "<?xml version=\"1.0\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
           "<Worksheet ss:Name=\"Data\">\n<Table>\n<Row>";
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

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Arguments: the number of cells, and 1 for INDIRECT, 0 for the plain reference.
void OpenCompute(benchmark::State& state) {
    unsigned const columns = static_cast<unsigned>(state.range(0) / rows);
    std::string const path = Generate(columns, state.range(1) != 0);
    std::size_t const before = bench_process::Resident();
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
    std::size_t const peak = bench_process::PeakResident();
    double const cells = double(rows) * columns;
    double const runs = double(state.iterations());
    using C = benchmark::Counter;
    state.counters["s/cell"] = C(cells, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["open_ns/cell"] = open / runs / cells * 1e9;
    state.counters["compute_ns/cell"] = compute / runs / cells * 1e9;
    state.counters["peak_B/cell"] = double(peak > before ? peak - before : 0) / cells;
}

BENCHMARK(OpenCompute)
    ->ArgNames({"cells", "indirect"})
    ->ArgsProduct({{65536, 262144, 1048576}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
