// Array formulas: {=A1:A10000*2} over 10,000 cells, computed once per recalculation,
// beside an ordinary filled-down block of =RC1*2 over the same cells (time per cell,
// and the heap each holds per cell); a 30-deep nested array formula; an array formula that
// lost a cell, saved and reopened; a sum of products over conditions on 65,000 rows in an
// ordinary formula beside a plain one (time per element); 2,000 and 8,000 single-cell array
// formulas over two columns of 4,000 rows opened and read, beside the same sums as ordinary
// formulas (time of the open and of the first read, and peak memory, per formula).
#include "open_and_read.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;

namespace {

constexpr unsigned rows = 10000;

// Column A holds values; column B the formulas, written as the given text over B1:B10000.
struct column_fixture {
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* ws = book->Worksheets()->Item(0);

    explicit column_fixture(std::string const& formula) {
        auto_range values(1, rows);
        for (unsigned r = 0; r < rows; ++r)
            values(0, r) = expression_ptr(new number(static_cast<double>(r)));
        Interface::Range(&app, ws, 0, 0, 1, rows).Value(values);
        Interface::Range(&app, ws, 1, 0, 1, rows).Formula(formula);
    }
    auto_range read() { return Interface::Range(&app, ws, 1, 0, 1, rows).Value(); }
};

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// A change of one value that every formula reads, then every formula read again.
void recompute(benchmark::State& state, std::string const& formula) {
    std::size_t const before = heap_in_use();
    column_fixture f(formula);
    f.read();
    std::size_t const held = heap_in_use() - before;
    double v = 0;
    for (auto _ : state) {
        Interface::Range(&f.app, f.ws, 0, 0, 1, rows).Formula(std::to_string(++v));
        benchmark::DoNotOptimize(f.read());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
    state.counters["time_per_cell"] = benchmark::Counter(
        rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_cell"] = double(held) / rows;
}

void ArrayFormulaOverColumn(benchmark::State& state) {
    recompute(state, "{=A1:A10000*2}");
}
BENCHMARK(ArrayFormulaOverColumn)->Unit(benchmark::kMillisecond);

void FilledDownColumn(benchmark::State& state) {
    recompute(state, "=A1*2");
}
BENCHMARK(FilledDownColumn)->Unit(benchmark::kMillisecond);

// ABS(ABS(...(A1:A10*2)...)) 30 deep in one cell: each level computes once.
void NestedThirtyDeep(benchmark::State& state) {
    std::string text = "A1:A10*2";
    for (int i = 0; i < 30; ++i)
        text = "ABS(" + text + ")";
    column_fixture f("1");
    Interface::Range const cell(&f.app, f.ws, 3, 0, 1, 1);
    cell.Formula("{=SUM(" + text + ")}");
    double v = 0;
    for (auto _ : state) {
        Interface::Range(&f.app, f.ws, 0, 0, 1, 1).Formula(std::to_string(++v));
        benchmark::DoNotOptimize(cell.Value());
    }
}
BENCHMARK(NestedThirtyDeep)->Unit(benchmark::kMicrosecond);

// One ordinary formula over three columns of 65,000 values, computed again after a change
// of one of them: conditions and a product element by element, each element computed once,
// beside the plain sum of products over two of the columns (time per element).
void sum_of_products(benchmark::State& state, std::string const& formula) {
    constexpr unsigned elements = 65000;
    Interface::Application app;
    Interface::Worksheet* ws = app.Workbooks()->Add()->Worksheets()->Item(0);
    auto_range values(3, elements);
    for (unsigned r = 0; r < elements; ++r) {
        values(0, r) = expression_ptr(new number(static_cast<double>(r % 7)));
        values(1, r) = expression_ptr(new number(static_cast<double>(r % 100)));
        values(2, r) = expression_ptr(new number(static_cast<double>(r % 13)));
    }
    Interface::Range(&app, ws, 0, 0, 3, elements).Value(values);
    Interface::Range const cell(&app, ws, 4, 0, 1, 1);
    cell.Formula(formula);
    benchmark::DoNotOptimize(cell.Value());
    double v = 0;
    for (auto _ : state) {
        Interface::Range(&app, ws, 0, 0, 1, 1).Formula(std::to_string(++v));
        benchmark::DoNotOptimize(cell.Value());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * elements);
    state.counters["time_per_element"] = benchmark::Counter(
        elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SumProductOfConditions(benchmark::State& state) {
    sum_of_products(state, "=SUMPRODUCT((A1:A65000>3)*(B1:B65000<50)*C1:C65000)");
}
BENCHMARK(SumProductOfConditions)->Unit(benchmark::kMillisecond);

void SumProductOfTwoColumns(benchmark::State& state) {
    sum_of_products(state, "=SUMPRODUCT(A1:A65000,C1:C65000)");
}
BENCHMARK(SumProductOfTwoColumns)->Unit(benchmark::kMillisecond);

// One array formula over the reader's limit of cells (16 columns of 65,536 rows) in a file
// of a few hundred bytes: opened, then one cell read.
void OpenArrayFormulaOfAMillionCells(benchmark::State& state) {
    std::string const path = "/tmp/orvex-bench-array-" + std::to_string(::getpid()) + ".xml";
    {
        std::ofstream out(path);
        out << orvex_testing::spreadsheetml_head
            << "<Worksheet ss:Name=\"S\"><Table><Row><Cell ss:ArrayRange=\"RC:R[65535]C[15]\""
               " ss:Formula=\"=ROW(RC:R[65535]C)\"/></Row></Table></Worksheet></Workbook>\n";
    }
    for (auto _ : state) {
        Interface::Application app;
        app.Workbooks()->Open(path);
        Interface::Worksheet* ws = app.Workbooks()->Item(0)->Worksheets()->Item(0);
        benchmark::DoNotOptimize(Interface::Range(&app, ws, 15, 65535, 1, 1).Value());
    }
    std::remove(path.c_str());
}
BENCHMARK(OpenArrayFormulaOfAMillionCells)->Unit(benchmark::kMillisecond);

// An array formula over 100,000 cells (two columns of 50,000 rows) with one cell written over,
// saved: the file opened and every cell read, as the live workbook reads them.
void ReopenArrayFormulaThatLostACell(benchmark::State& state) {
    constexpr unsigned half = 50000;
    std::string const path = "/tmp/orvex-bench-cut-" + std::to_string(::getpid()) + ".xml";
    {
        Interface::Application app;
        Interface::Workbook* book = app.Workbooks()->Add();
        Interface::Worksheet* ws = book->Worksheets()->Item(0);
        auto_range values(1, half);
        for (unsigned r = 0; r < half; ++r)
            values(0, r) = expression_ptr(new number(static_cast<double>(r)));
        Interface::Range(&app, ws, 0, 0, 1, half).Value(values);
        Interface::Range(&app, ws, 2, 0, 2, half)
            .Formula("{=A1:A" + std::to_string(half) + "*{1,2}}");
        Interface::Range(&app, ws, 3, half / 2, 1, 1).Formula("0");
        book->SaveAs(path);
    }
    for (auto _ : state) {
        Interface::Application app;
        app.Workbooks()->Open(path);
        Interface::Worksheet* ws = app.Workbooks()->Item(0)->Worksheets()->Item(0);
        benchmark::DoNotOptimize(Interface::Range(&app, ws, 2, 0, 2, half).Value());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * half);
    std::remove(path.c_str());
}
BENCHMARK(ReopenArrayFormulaThatLostACell)->Unit(benchmark::kMillisecond);

// Two columns of 4,000 values and, down a third column, `formulas` cells of the sum of their
// products plus the row: {=SUM(A1:A4000*B1:B4000)+ROW()} each, or the same as
// =SUMPRODUCT(A1:A4000,B1:B4000)+ROW(). Each array formula computes an array of 4,000
// products on the way, which it need not keep once its cell holds the sum.
std::string GenerateSums(unsigned formulas, bool array) {
    constexpr unsigned values = 4000;
    std::string const path = (bench_process::Scratch() / "sums.xml").string();
    std::ofstream out(path, std::ios::binary);
    std::string const formula =
        array ? "ss:ArrayRange=\"RC\" ss:Formula=\"=SUM(R1C1:R4000C1*R1C2:R4000C2)+ROW()\""
              : "ss:Formula=\"=SUMPRODUCT(R1C1:R4000C1,R1C2:R4000C2)+ROW()\"";
    out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"Data\">\n<Table>\n";
    for (unsigned r = 0; r < std::max(values, formulas); ++r) {
        out << "<Row>";
        if (r < values)
            out << "<Cell><Data ss:Type=\"Number\">" << r % 10 << "</Data></Cell>"
                << "<Cell><Data ss:Type=\"Number\">" << r % 7 << "</Data></Cell>";
        if (r < formulas) out << "<Cell ss:Index=\"3\" " << formula << "/>";
        out << "</Row>\n";
    }
    out << "</Table>\n</Worksheet>\n</Workbook>\n";
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

// Arguments: the number of formulas, and 1 for array formulas, 0 for SUMPRODUCT.
void OpenComputeSums(benchmark::State& state) {
    unsigned const formulas = static_cast<unsigned>(state.range(0));
    std::string const path = GenerateSums(formulas, state.range(1) != 0);
    bench_process::OpenAndRead(state, path, formulas, "formula");
}
BENCHMARK(OpenComputeSums)
    ->ArgNames({"formulas", "array"})
    ->ArgsProduct({{2000, 8000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
