// Structural operations of the kernel at two sizes each: twice the work should
// take about twice the time. Closing a workbook under whole-column sums, creating
// cells beside many ranges, clearing cells, deleting cells under a large range,
// a one-cell change at the head of a long chain, and opening many empty sheets; and what
// rewriting one cell 10,000 times, each time naming a new range, leaves held.
#include "spreadsheetml_head.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;

namespace {

struct book_fixture {
    std::unique_ptr<Interface::Application> app{new Interface::Application};
    Interface::Workbook* book = app->Workbooks()->Add();
    Interface::Worksheet* ws = book->Worksheets()->Item(0);
    Kernel::Worksheet& sheet = ws->GetKernel();

    Interface::Range cells(int column, int row, int width = 1, int height = 1) const {
        return Interface::Range(app.get(), ws, column, row, width, height);
    }
    void fill_column(unsigned column, unsigned n) {
        auto_range values(1, n);
        for (unsigned r = 0; r < n; ++r)
            values(0, r) = expression_ptr(new number(r + 1.0));
        cells(static_cast<int>(column), 0, 1, static_cast<int>(n)).Value(values);
    }
};

expression_ptr blank_value() {
    return expression_ptr(new blank);
}

// Each iteration prepares a fresh workbook, untimed, and times the work on it:
// the operations, or the close when there are none.
template <class Prepare, class Work>
void on_fresh_books(benchmark::State& state, unsigned items, Prepare prepare, Work work) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* f = new book_fixture;
        prepare(*f);
        state.ResumeTiming();
        work(*f);
        state.PauseTiming();
        delete f;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * items);
}

// 20 sums over the whole of columns A to T, each holding n values; the close is timed.
void CloseUnderColumnSums(benchmark::State& state) {
    unsigned const n = static_cast<unsigned>(state.range(0));
    auto const prepare = [n](book_fixture& f) {
        for (unsigned c = 0; c < 20; ++c)
            f.fill_column(c, n);
        for (unsigned c = 0; c < 20; ++c) {
            std::string const column = address2::convert_index(c);
            f.cells(static_cast<int>(c) + 21, 0)
                .Formula("=SUM(" + column + "1:" + column + "65536)");
        }
        benchmark::DoNotOptimize(f.cells(21, 0, 20, 1).Value());
    };
    // The application closes its workbook; what is left of the fixture is a shell.
    on_fresh_books(state, n * 20, prepare, [](book_fixture& f) { f.app.reset(); });
}
BENCHMARK(CloseUnderColumnSums)->Arg(16384)->Arg(32768)->Unit(benchmark::kMillisecond);

// n ranges of ten cells in columns A to E, then n cells created in column H,
// outside all of them; the creation is timed.
void CreateCellsBesideRanges(benchmark::State& state) {
    unsigned const n = static_cast<unsigned>(state.range(0));
    auto const prepare = [n](book_fixture& f) {
        Kernel::Workbook& kernel = f.book->GetKernel();
        for (unsigned i = 0; i < n; ++i)
            kernel.reg(f.sheet, rectangle{i % 5, (i / 5) * 10, i % 5, (i / 5) * 10 + 9});
    };
    on_fresh_books(state, n, prepare, [n](book_fixture& f) {
        for (unsigned r = 0; r < n; ++r)
            benchmark::DoNotOptimize(f.sheet.GetCell(7, r));
    });
}
BENCHMARK(CreateCellsBesideRanges)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

// n values in column A cleared one by one from the top; the clearing is timed.
void ClearCells(benchmark::State& state) {
    unsigned const n = static_cast<unsigned>(state.range(0));
    auto const prepare = [n](book_fixture& f) {
        f.fill_column(0, n);
        f.sheet.GetCell(3, n - 1)->SetValue(expression_ptr(new number(1)));
    };
    on_fresh_books(state, n, prepare, [n](book_fixture& f) {
        for (unsigned r = 0; r < n; ++r)
            f.sheet.GetCell(0, r)->SetValue(blank_value());
    });
}
BENCHMARK(ClearCells)->Arg(16384)->Arg(32768)->Unit(benchmark::kMillisecond);

// A sum over the whole of column A, holding n values; n single cells of column
// A deleted one by one, each shifting its row left. The deletions are timed.
void DeleteUnderLargeRange(benchmark::State& state) {
    unsigned const n = static_cast<unsigned>(state.range(0));
    auto const prepare = [n](book_fixture& f) {
        f.fill_column(0, n);
        f.fill_column(1, n);
        f.cells(5, 0).Formula("=SUM(A1:A65536)");
        benchmark::DoNotOptimize(f.cells(5, 0).Value());
    };
    on_fresh_books(state, n, prepare, [n](book_fixture& f) {
        for (unsigned r = 0; r < n; ++r)
            f.sheet.DeleteCells(0, 0, r, 0, r);
    });
}
BENCHMARK(DeleteUnderLargeRange)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

// A(1) a value, A(n) = A(n-1) + 1 down to row 65,000: one change at the head
// and a read of the tail.
void ChangeHeadOfLongChain(benchmark::State& state) {
    constexpr unsigned n = 65000;
    book_fixture f;
    f.cells(0, 0).Formula("1");
    for (unsigned r = 1; r < n; ++r)
        f.cells(0, static_cast<int>(r)).Formula("=A" + std::to_string(r) + "+1");
    Interface::Range const tail = f.cells(0, n - 1);
    benchmark::DoNotOptimize(tail.Value());
    double v = 1;
    for (auto _ : state) {
        f.sheet.GetCell(0, 0)->SetValue(expression_ptr(new number(++v)));
        benchmark::DoNotOptimize(tail.Value());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ChangeHeadOfLongChain)->Unit(benchmark::kMillisecond);

// The same chain filled down in a file (one formula group, "=R[-1]C+1"): the change
// reaches the members through the block's readers.
void ChangeHeadOfLoadedChain(benchmark::State& state) {
    constexpr unsigned n = 65000;
    std::filesystem::path const path = std::filesystem::temp_directory_path() /
                                       ("orvex_bench_chain_" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream out(path);
        out << orvex_testing::spreadsheetml_head
            << "<Worksheet ss:Name=\"S\"><Table>\n<Row><Cell><Data ss:Type=\"Number\">1</Data>"
               "</Cell></Row>\n";
        for (unsigned r = 1; r < n; ++r)
            out << "<Row><Cell ss:Formula=\"=R[-1]C+1\"/></Row>\n";
        out << "</Table></Worksheet></Workbook>\n";
    }
    Interface::Application app;
    app.Workbooks()->Open(path.string());
    std::filesystem::remove(path);
    Interface::Worksheet* const ws = app.Workbooks()->Item(0)->Worksheets()->Item(0);
    Interface::Range const tail(&app, ws, 0, static_cast<int>(n - 1));
    benchmark::DoNotOptimize(tail.Value());
    double v = 1;
    for (auto _ : state) {
        ws->GetKernel().GetCell(0, 0)->SetValue(expression_ptr(new number(++v)));
        benchmark::DoNotOptimize(tail.Value());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ChangeHeadOfLoadedChain)->Unit(benchmark::kMillisecond);

// A SpreadsheetML file of n empty worksheets: open and close.
void OpenEmptySheets(benchmark::State& state) {
    unsigned const n = static_cast<unsigned>(state.range(0));
    std::filesystem::path const path =
        std::filesystem::temp_directory_path() /
        ("orvex_bench_sheets_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".xml");
    {
        std::ofstream out(path);
        out << orvex_testing::spreadsheetml_head;
        for (unsigned i = 0; i < n; ++i)
            out << "<Worksheet ss:Name=\"S" << i << "\"><Table/></Worksheet>\n";
        out << "</Workbook>\n";
    }
    for (auto _ : state) {
        Interface::Application app;
        app.Workbooks()->Open(path.string());
        benchmark::DoNotOptimize(app.Workbooks()->Item(0)->Worksheets()->Count());
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(OpenEmptySheets)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The process's resident memory, in bytes (the pools map their own blocks, which the heap's
// statistics do not see).
std::size_t resident() {
    std::size_t pages = 0, in_core = 0;
    std::ifstream("/proc/self/statm") >> pages >> in_core;
    return in_core * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// =SUM(A1:C<i>) written into one cell for i = 1..10,000: how much the resident memory grew
// beyond what it was after the first formula (growth_KiB), and the ranges the registry keeps.
void RewriteNamingNewRanges(benchmark::State& state) {
    for (auto _ : state) {
        book_fixture f;
        f.cells(3, 0).Formula("=SUM(A1:C1)");
        std::size_t const before = resident();
        for (int i = 2; i <= 10000; ++i)
            f.cells(3, 0).Formula("=SUM(A1:C" + std::to_string(i) + ")");
        std::size_t const after = resident();
        state.counters["growth_KiB"] = double(after > before ? after - before : 0) / 1024;
        state.counters["ranges_kept"] = double(f.book->GetKernel().range_count());
    }
}
BENCHMARK(RewriteNamingNewRanges)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
