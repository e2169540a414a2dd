// Writing, computing and recomputing a sheet of values and formulas through the
// object model.
#include <orvex/array/operators.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;

namespace {

constexpr unsigned rows = 50000; // two columns: 100,000 values and 100,000 formulas

// Column A holds values; column B holds B(n) = A(n) * 2 + B(n-1).
struct sheet_fixture {
    // Members are initialised in the order declared, and each one below is reached through one
    // above it, so the order must stay.
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* ws = book->Worksheets()->Item(0);
    Kernel::Workbook& kernel = book->GetKernel();
    Kernel::Worksheet& sheet = ws->GetKernel();

    void write_values() {
        auto_range values(2, rows);
        for (unsigned r = 0; r < rows; ++r) {
            values(0, r) = expression_ptr(new number(static_cast<double>(r)));
            values(1, r) = expression_ptr(new number(r + 0.5));
        }
        Interface::Range(&app, ws, 0, 0, 2, rows).Value(values);
    }
    void write_formulas() {
        for (unsigned r = 0; r < rows; ++r) {
            // Column 2 reads column 0 and column 3 reads column 1, each adding the cell above.
            // Column 2 begins 0, 1*2+0 = 2, 2*2+2 = 6; column 3 begins 0.5*2 = 1, 1.5*2+1 = 4.
            for (unsigned c = 2; c < 4; ++c) {
                Kernel::Cell& cell = *sheet.GetCell(c, r);
                auto const a = kernel.reg(sheet, c - 2, r);
                expression_ptr f(new Operators::multiply(a, expression_ptr(new number(2))));
                // Stays null in row 0, which has no cell above; declared out here because the
                // owner is added after the formula is set.
                boost::shared_ptr<single_reference2> prev;
                if (r > 0) {
                    prev = kernel.reg(sheet, c, r - 1);
                    // The sum is built around the product before reset replaces f, so the product
                    // lives on as its left operand.
                    f.reset(new Operators::add(f, prev));
                }
                cell.SetFormula(expression_ptr(new Extension::standard_adapter(&cell, f)));
                // The tree is put together by hand, so each reference in it is given its owning
                // cell here: one in row 0, two in the rows below.
                a->add_owner(&cell);
                if (prev) prev->add_owner(&cell);
            }
        }
    }
    auto_range read() { return Interface::Range(&app, ws, 0, 0, 4, rows).Value(); }
};

void WriteValuesAndFormulas(benchmark::State& state) {
    for (auto _ : state) {
        // Making and destroying the fixture both fall inside the timed loop; no formula is read
        // here.
        sheet_fixture f;
        f.write_values();
        f.write_formulas();
        benchmark::DoNotOptimize(f.sheet.CellCount());
    }
    state.SetItemsProcessed(state.iterations() * rows * 4);
}
BENCHMARK(WriteValuesAndFormulas)->Unit(benchmark::kMillisecond);

void ComputeEverything(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that delete can run while the timing is paused; a local would be
        // destroyed after ResumeTiming.
        auto* f = new sheet_fixture;
        f->write_values();
        f->write_formulas();
        state.ResumeTiming();
        benchmark::DoNotOptimize(f->read());
        state.PauseTiming();
        delete f;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows * 4);
}
BENCHMARK(ComputeEverything)->Unit(benchmark::kMillisecond);

// A change at the head reaches every formula of its column: k = rows.
void ChangeHeadAndReadAgain(benchmark::State& state) {
    sheet_fixture f;
    f.write_values();
    f.write_formulas();
    // Computes everything once beforehand, so the loop times only what a change causes.
    f.read();
    double v = 0;
    for (auto _ : state) {
        // Every formula in column 2 carries this value doubled down the chain, so a step of 1
        // raises all of them by 2.
        f.sheet.GetCell(0, 0)->SetValue(expression_ptr(new number(++v)));
        benchmark::DoNotOptimize(f.read());
    }
    // Counts one column of formulas, since column 3 does not depend on the changed cell, though
    // the read returns all four columns.
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(ChangeHeadAndReadAgain)->Unit(benchmark::kMillisecond);

// A change at the tail touches one formula: the read is all that is left.
void ChangeTailAndReadOneCell(benchmark::State& state) {
    sheet_fixture f;
    f.write_values();
    f.write_formulas();
    // Without this read the first iteration would have to compute the whole chain above the last
    // cell.
    f.read();
    double v = 0;
    Interface::Range const last(&f.app, f.ws, 2, rows - 1, 1, 1);
    for (auto _ : state) {
        // The last row has no formula below it, so only v*2 plus the unchanged cell above is left
        // to work out.
        f.sheet.GetCell(0, rows - 1)->SetValue(expression_ptr(new number(++v)));
        benchmark::DoNotOptimize(last.Value());
    }
}
BENCHMARK(ChangeTailAndReadOneCell)->Unit(benchmark::kMicrosecond);

} // namespace
