// VLOOKUP and MATCH, exact and approximate, over tables of 10,000 and 65,536 rows,
// with the per-line search index and with the plain walk, by numbers and by texts (ASCII,
// and past it) sought in another letter case; COUNTIF by a text pattern. Each iteration
// writes a key cell (so every lookup computes again and the index is rebuilt once) and
// reads every lookup. Time per lookup.
#include <orvex/formula/parser.hpp>
#include <orvex/functions/lookup.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;

namespace {

// What the table's keys are: the numbers 1..rows, or texts in the order of the rows, of ASCII
// letters ("item000001", sought as "ITEM000001") or with a letter past ASCII ("äpfel000001",
// sought as "äPFEL000001", which a folding of A to Z alone finds too).
enum class keys { numbers, ascii_texts, texts_past_ascii };

std::string key_text(keys k, unsigned n, bool sought) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06u", n);
    if (k == keys::ascii_texts) return (sought ? "ITEM" : "item") + std::string(digits);
    return (sought ? "äPFEL" : "äpfel") + std::string(digits);
}

expression* key_value(keys k, unsigned n) {
    if (k == keys::numbers) return new number(static_cast<double>(n));
    return new string(key_text(k, n, false));
}

// Sheet1!A1:B(rows): A the keys of rows 1..rows, B a value per row; Sheet2 the lookups.
struct lookup_fixture {
    Kernel::Workbook book;
    Kernel::Worksheet* table = nullptr;
    Kernel::Worksheet* lookups = nullptr;
    std::vector<Kernel::Cell*> cells;

    keys kind;

    lookup_fixture(unsigned rows, unsigned count, std::string const& call, bool approximate,
                   keys k = keys::numbers)
        : kind(k) {
        for (char const* name : {"Sheet1", "Sheet2"}) {
            boost::shared_ptr<Kernel::Worksheet> ws(new Kernel::Worksheet(&book));
            ws->SetName(name);
            book.AddWorksheet(ws);
        }
        book.refresh_static_ranges();
        table = &*book.GetWorksheet("Sheet1");
        lookups = &*book.GetWorksheet("Sheet2");
        for (unsigned r = 0; r < rows; ++r) {
            table->GetCell(0, r)->SetValue(expression_ptr(key_value(k, r + 1)));
            table->GetCell(1, r)->SetValue(expression_ptr(new number(r * 0.5)));
        }
        std::string const range = "Sheet1!A1:B" + std::to_string(rows);
        std::string const column = "Sheet1!A1:A" + std::to_string(rows);
        FormulaParser::FormulaParser parser(&book);
        for (unsigned i = 0; i < count; ++i) {
            // Keys spread over the whole table; an approximate one between two rows.
            unsigned const row = 1 + static_cast<unsigned>((i * 7919ull) % rows);
            std::string const key =
                k == keys::numbers
                    ? std::to_string(row + (approximate ? 0.5 : 0))
                    : "\"" + key_text(k, row, true) + (approximate ? "x" : "") + "\"";
            std::string text;
            if (call == "VLOOKUP") {
                text = "=VLOOKUP(" + key + "," + range + ",2," + (approximate ? "TRUE" : "FALSE") +
                       ")";
            } else if (call == "MATCH") {
                text = "=MATCH(" + key + "," + column + "," + (approximate ? "1" : "0") + ")";
            } else {
                // The rows whose keys differ from the key in the last digit alone.
                std::string const sought = key_text(k, row, true);
                text = "=COUNTIF(" + column + ",\"" + sought.substr(0, sought.size() - 1) + "?\")";
            }
            Kernel::Cell& cell = *lookups->GetCell(0, i);
            parser.WriteFormula(cell, false, text);
            cells.push_back(&cell);
        }
    }

    // Key 1 written again: every lookup reads it, so each computes once more.
    void recompute() {
        table->GetCell(0, 0)->SetValue(expression_ptr(key_value(kind, 1)));
        for (Kernel::Cell* cell : cells)
            benchmark::DoNotOptimize(&cell->get_value());
    }
};

void Lookups(benchmark::State& state, std::string const& call, bool approximate,
             keys k = keys::numbers) {
    unsigned const rows = static_cast<unsigned>(state.range(0));
    unsigned const count = static_cast<unsigned>(state.range(1));
    bool const index = state.range(2) != 0;
    switch_scope const indexes(Lookup::search_index(), index);
    lookup_fixture f(rows, count, call, approximate, k);
    for (auto _ : state)
        f.recompute();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.counters["time_per_lookup"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void VlookupExact(benchmark::State& state) {
    Lookups(state, "VLOOKUP", false);
}
void VlookupApproximate(benchmark::State& state) {
    Lookups(state, "VLOOKUP", true);
}
void MatchExact(benchmark::State& state) {
    Lookups(state, "MATCH", false);
}
void MatchApproximate(benchmark::State& state) {
    Lookups(state, "MATCH", true);
}

// rows, lookups, index on (1) or the plain walk (0).
void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rows", "lookups", "index"});
    for (long rows : {10000, 65536})
        for (long index : {1, 0})
            b->Args({rows, 1000, index});
    // The workbook of 10,000 exact lookups into a 10,000-row table.
    b->Args({10000, 10000, 1});
    b->Args({10000, 10000, 0});
    b->Unit(benchmark::kMillisecond);
}

// Texts: 65,536 rows, with the index and with the plain walk.
void TextSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rows", "lookups", "index"});
    for (long index : {1, 0})
        b->Args({65536, 1000, index});
    b->Unit(benchmark::kMillisecond);
}

// The whole workbook of 10,000 exact lookups into a 10,000-row table on one sheet, as a
// user builds it: A the keys, B the values, C the keys sought, D
// =VLOOKUP(C1,$A$1:$B$10000,2,FALSE). Each iteration builds the workbook (not timed) and
// computes every lookup once. It is built row by row, the values
// stored without telling anyone, as a file's reader loads it.
void VlookupWorkbook(benchmark::State& state) {
    unsigned const rows = static_cast<unsigned>(state.range(0));
    std::string const range = "$A$1:$B$" + std::to_string(rows);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Kernel::Workbook> book(new Kernel::Workbook);
        boost::shared_ptr<Kernel::Worksheet> ws(new Kernel::Worksheet(book.get()));
        ws->SetName("Sheet1");
        book->AddWorksheet(ws);
        book->refresh_static_ranges();
        FormulaParser::FormulaParser parser(book.get());
        std::vector<Kernel::Cell*> cells;
        for (unsigned r = 0; r < rows; ++r) {
            ws->GetCell(0, r)->LoadValue(new number(r + 1.0));
            ws->GetCell(1, r)->LoadValue(new number(r * 0.5));
            double const key = 1 + (static_cast<unsigned long long>(r) * 7919) % rows;
            ws->GetCell(2, r)->LoadValue(new number(key));
            std::string const row = std::to_string(r + 1);
            Kernel::Cell& cell = *ws->GetCell(3, r);
            parser.WriteFormula(cell, false, "=VLOOKUP(C" + row + "," + range + ",2,FALSE)");
            cells.push_back(&cell);
        }
        state.ResumeTiming();
        for (Kernel::Cell* cell : cells)
            benchmark::DoNotOptimize(&cell->get_value());
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
}

BENCHMARK(VlookupExact)->Apply(Sizes);
BENCHMARK(VlookupApproximate)->Apply(Sizes);
BENCHMARK(MatchExact)->Apply(Sizes);
BENCHMARK(MatchApproximate)->Apply(Sizes);
BENCHMARK_CAPTURE(Lookups, VlookupExactAsciiText, "VLOOKUP", false, keys::ascii_texts)
    ->Apply(TextSizes);
BENCHMARK_CAPTURE(Lookups, VlookupExactTextPastAscii, "VLOOKUP", false, keys::texts_past_ascii)
    ->Apply(TextSizes);
BENCHMARK_CAPTURE(Lookups, MatchApproximateAsciiText, "MATCH", true, keys::ascii_texts)
    ->Apply(TextSizes);
BENCHMARK_CAPTURE(Lookups, MatchApproximateTextPastAscii, "MATCH", true, keys::texts_past_ascii)
    ->Apply(TextSizes);
// COUNTIF walks every row: 100 of them over 65,536 rows.
BENCHMARK_CAPTURE(Lookups, CountifAsciiPattern, "COUNTIF", false, keys::ascii_texts)
    ->Args({65536, 100, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lookups, CountifPatternPastAscii, "COUNTIF", false, keys::texts_past_ascii)
    ->Args({65536, 100, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(VlookupWorkbook)->ArgName("rows")->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
