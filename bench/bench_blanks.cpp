// Whole-column sums over stored blank cells: 4,000, 16,000 and 65,536 rows of =SUM(C1)
// (the whole of column A) filled down column B, beside 1,000 numbers in column A whose
// further rows hold cells without a value (<Cell/>, or a style only, as writers leave
// them under formatted columns), against the same workbook without those cells. Every
// sum costs the cells that hold a value, so four times the rows should cost about four
// times as much, with the blank cells or without.
//
// Reports the time of the open and of the first read of every value per formula cell (one
// a row), and the peak memory per formula cell: the process's peak resident set less what
// it held before the first run.
#include "open_and_read.hpp"
#include "spreadsheetml_head.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr unsigned numbers = 1000;

// `rows` rows of the sum in column B; column A holds the numbers, then (with `blanks`)
// empty cells and cells with a style only, by turns.
std::string Generate(unsigned rows, bool blanks) {
    std::string const path = (bench_process::Scratch() / "blanks.xml").string();
    std::ofstream out(path, std::ios::binary);
    out << orvex_testing::spreadsheetml_head
        << "<Styles><Style ss:ID=\"s21\"><Interior ss:Color=\"#FFFF00\" ss:Pattern=\"Solid\"/>"
           "</Style></Styles>\n"
           "<Worksheet ss:Name=\"Data\">\n<Table>\n";
    // With a stored result, as writers leave it (and Gnumeric needs it to read the formula).
    std::string const sum =
        "<Cell ss:Formula=\"=SUM(C1)\"><Data ss:Type=\"Number\">0</Data></Cell></Row>\n";
    for (unsigned r = 0; r < rows; ++r) {
        out << "<Row>";
        if (r < numbers)
            out << "<Cell><Data ss:Type=\"Number\">" << r + 1 << "</Data></Cell>" << sum;
        else if (!blanks)
            out << "<Cell ss:Index=\"2\"" << sum.substr(5);
        else
            out << (r % 2 ? "<Cell/>" : "<Cell ss:StyleID=\"s21\"/>") << sum;
    }
    out << "</Table>\n</Worksheet>\n</Workbook>\n";
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

// Arguments: the number of rows, and 1 with the blank cells, 0 without.
void OpenCompute(benchmark::State& state) {
    unsigned const rows = static_cast<unsigned>(state.range(0));
    bench_process::OpenAndRead(state, Generate(rows, state.range(1) != 0), rows, "cell");
}

BENCHMARK(OpenCompute)
    ->ArgNames({"rows", "blanks"})
    ->ArgsProduct({{4000, 16000, 65536}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
