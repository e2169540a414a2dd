// Open, compute and save of generated SpreadsheetML workbooks through the object model:
// time and peak memory per cell at 1,000, 10,000, 65,000, 130,000 (two worksheets) and 260,000
// rows (four): each doubling of the workbook should cost at most twice as much.
//
// The workbook is the one of generated_book.hpp: the second argument 1 opens with formulas
// (Open), 0 with the stored results (OpenForCachedResults). OpenComputeSaveBinary does the
// same with the workbook as a binary .xls that LibreOffice writes from it (its filled columns
// become formula groups); without LibreOffice (soffice) those cases are skipped.
//
// The peak memory is the case's process's peak resident set less what the process held
// before the case's first run: everything the runs held, the pools they grew and the
// parser's buffers included, and nothing of other cases (each runs in a process of its
// own). Pools outlive a run, so later runs reuse what the first one grew.
#include "book_files.hpp"
#include "generated_book.hpp"
#include "process.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/conventions/number_format.hpp>
#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet;

// ---- generated workbooks --------------------------------------------------------------------

namespace {

constexpr unsigned columns = bench_book::columns;

using bench_process::PeakResident;
using bench_process::Resident;
using bench_process::Scratch;

std::string const& Workbook(unsigned rows) {
    static std::map<unsigned, std::string> made;
    auto found = made.find(rows);
    if (found == made.end()) found = made.emplace(rows, bench_book::WriteFile(rows)).first;
    return found->second;
}

// The workbook of that many rows as LibreOffice writes it in the binary format; empty when
// LibreOffice is not there.
std::string BinaryWorkbook(unsigned rows) {
    static std::map<unsigned, std::string> made;
    if (auto const found = made.find(rows); found != made.end()) return found->second;
    std::string const xls = bench_book::BinaryOf(Workbook(rows));
    if (xls.empty()) return made[rows];
    return made[rows] = xls;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Run(benchmark::State& state, std::string const& path) {
    unsigned const rows = static_cast<unsigned>(state.range(0));
    std::string const saved = (Scratch() / "saved.xml").string();
    bool const formulas = state.range(1) != 0;
    double open = 0, compute = 0, save = 0;
    static std::size_t const before = Resident();
    for (auto _ : state) {
        {
            Interface::Application app;
            auto t = std::chrono::steady_clock::now();
            if (formulas)
                app.Workbooks()->Open(path);
            else
                app.Workbooks()->OpenForCachedResults(path);
            open += Seconds(t);
            Interface::Workbook& book = *app.Workbooks()->Item(0);
            t = std::chrono::steady_clock::now();
            for (int i = 0; i < book.Worksheets()->Count(); ++i) {
                Expression::auto_range const values = book.Worksheets()->Item(i)->Cells().Value();
                benchmark::DoNotOptimize(values.size());
            }
            compute += Seconds(t);
            t = std::chrono::steady_clock::now();
            book.SaveAs(saved);
            save += Seconds(t);
        }
    }
    std::size_t const peak = PeakResident();
    double const cells = double(rows) * columns;
    double const runs = double(state.iterations());
    using C = benchmark::Counter;
    state.counters["cells"] = cells;
    state.counters["s/cell"] = C(cells, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["open_ns/cell"] = open / runs / cells * 1e9;
    state.counters["compute_ns/cell"] = compute / runs / cells * 1e9;
    state.counters["save_ns/cell"] = save / runs / cells * 1e9;
    state.counters["peak_B/cell"] = double(peak > before ? peak - before : 0) / cells;
    state.counters["file_B/cell"] = double(std::filesystem::file_size(path)) / cells;
}

void OpenComputeSave(benchmark::State& state) {
    Run(state, Workbook(static_cast<unsigned>(state.range(0))));
}

void OpenComputeSaveBinary(benchmark::State& state) {
    std::string const path = BinaryWorkbook(static_cast<unsigned>(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    Run(state, path);
}

BENCHMARK(OpenComputeSave)
    ->ArgNames({"rows", "formulas"})
    ->ArgsProduct({{1000, 10000, 65000, 130000, 260000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The binary format has one worksheet of 65,536 rows at most.
BENCHMARK(OpenComputeSaveBinary)
    ->ArgNames({"rows", "formulas"})
    ->ArgsProduct({{1000, 10000, 65000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// A save over the file of the last save, of the 65,000-row workbook (about 54 MB), with the
// engine's threads allowed (second argument 1) or none: a save starts none of its own.
void SaveOver(benchmark::State& state) {
    Interface::Application app(state.range(1) ? Expression::default_engine_threads : 0);
    app.Workbooks()->Open(Workbook(static_cast<unsigned>(state.range(0))));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    std::string const saved = (Scratch() / "over.xml").string();
    book.SaveAs(saved);
    for (auto _ : state)
        book.SaveAs(saved);
    state.counters["file_MB"] = double(std::filesystem::file_size(saved)) / 1e6;
}

BENCHMARK(SaveOver)
    ->ArgNames({"rows", "threads"})
    ->ArgsProduct({{65000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// Opening, computing and closing the 65,000-row workbook, five times in one process: what the
// process holds before the first open (before_MiB), its peak (peak_MiB), and what it holds
// after each close beyond what it held before the open: after the first (kept_first_MiB), the
// most after any (kept_most_MiB) and after the last (kept_MiB).
void OpenClose(benchmark::State& state) {
    std::string const& path = Workbook(static_cast<unsigned>(state.range(0)));
    std::size_t const before = Resident();
    double first = -1, most = 0, kept = 0;
    for (auto _ : state) {
        {
            Interface::Application app;
            app.Workbooks()->Open(path);
            Interface::Workbook& book = *app.Workbooks()->Item(0);
            benchmark::DoNotOptimize(book.Worksheets()->Item(0)->Cells().Value().size());
            book.Close();
        }
        kept = (double(Resident()) - double(before)) / (1 << 20);
        if (first < 0) first = kept;
        most = std::max(most, kept);
    }
    state.counters["before_MiB"] = double(before) / (1 << 20);
    state.counters["kept_first_MiB"] = first;
    state.counters["kept_most_MiB"] = most;
    state.counters["kept_MiB"] = kept;
}

BENCHMARK(OpenClose)->ArgNames({"rows"})->Arg(65000)->Iterations(5)->Unit(benchmark::kMillisecond);

// A workbook with one text of 64 MB that the engine keeps: a sheet's name, a number-format
// code, or a style's name; or a code of 64 MB that the host sets on the cell through the object
// model (format_set), which refuses it. Its open and the read of its one cell with the cell's
// number format, against a copy of the text (copy_ratio, the open's time over the copy's). Each
// should cost about what the sheet's name costs.
enum class LongText { sheet_name, number_format, style_name, format_set };

std::string LongTextBook(LongText what, std::size_t length) {
    std::string const path = (Scratch() / "long_text.xml").string();
    std::string const text(length, what == LongText::number_format ? '0' : 'N');
    std::ofstream out(path, std::ios::binary);
    out << orvex_testing::spreadsheetml_head;
    out << "<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/><Style ss:ID=\"s21\"";
    if (what == LongText::style_name) out << " ss:Name=\"" << text << '"';
    out << '>';
    if (what == LongText::number_format) out << "<NumberFormat ss:Format=\"" << text << "\"/>";
    out << "</Style></Styles>\n";
    out << "<Worksheet ss:Name=\"" << (what == LongText::sheet_name ? text : "S")
        << "\"><Table><Row><Cell" << (what == LongText::sheet_name ? "" : " ss:StyleID=\"s21\"")
        << "><Data ss:Type=\"Number\">1</Data></Cell></Row></Table></Worksheet></Workbook>\n";
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

void LongTextOpen(benchmark::State& state, LongText what) {
    std::size_t const length = std::size_t(64) << 20;
    std::string const path = LongTextBook(what, length);
    double open = 0, copy = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        {
            // Opened, and its cell read with its number format, as a host prints it.
            Interface::Application app;
            app.Workbooks()->Open(path);
            Interface::Range const cell =
                app.Workbooks()->Item(0)->Worksheets()->Item(0)->Range("A1");
            benchmark::DoNotOptimize(cell.Value().size());
            if (what == LongText::format_set) {
                try {
                    cell.NumberFormat(std::string(length, '0'));
                } catch (std::runtime_error const&) {
                    // Longer than a file keeps: refused.
                }
            }
            benchmark::DoNotOptimize(Expression::date_time_parts_of(cell.NumberFormat()).date);
        }
        open += Seconds(t);
        state.PauseTiming();
        std::string const text(length, 'N');
        t = std::chrono::steady_clock::now();
        {
            std::string copied = text;
            benchmark::DoNotOptimize(copied.data());
        }
        copy += Seconds(t);
        state.ResumeTiming();
    }
    state.counters["copy_ratio"] = open / copy;
}

BENCHMARK_CAPTURE(LongTextOpen, sheet_name, LongText::sheet_name)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongTextOpen, number_format, LongText::number_format)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongTextOpen, style_name, LongText::style_name)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongTextOpen, format_set, LongText::format_set)->Unit(benchmark::kMillisecond);

} // namespace
