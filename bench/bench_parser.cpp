// Parsing 100,000 formulas of mixed shapes into cell adapters, and a block of columns
// filled down with one R1C1 text each, as a file holds them.
#include <orvex/formula/parser.hpp>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

constexpr unsigned formulas = 100000;

// Both indexes are 0-based and wrap, so a name stays within A1:Z5000: cell(29, 7) gives "D8".
std::string cell(unsigned column, unsigned row) {
    return std::string(1, static_cast<char>('A' + column % 26)) + std::to_string(row % 5000 + 1);
}

// Arithmetic, comparisons, texts, ranges, other sheets, names, calls and nesting.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    out.reserve(formulas);
    for (unsigned i = 0; i < formulas; ++i) {
        // Different steps spread the three references: i = 1 gives B2, E8 and M14, so case 1
        // writes "=(B2-E8)/(M14+1.5E+2)".
        std::string const a = cell(i, i), b = cell(i + 3, i * 7), c = cell(i + 11, i * 13);
        switch (i % 10) {
        case 0:
            out.push_back("=" + a + "+" + b + "*2");
            break;
        case 1:
            out.push_back("=(" + a + "-" + b + ")/(" + c + "+1.5E+2)");
            break;
        case 2:
            // The column wrap can put the corners in reverse order: i = 22 gives "=SUM(W23:H287)".
            out.push_back("=SUM(" + a + ":" + c + ")");
            break;
        case 3:
            out.push_back("=IF(" + a + ">=" + b + ",\"yes\",\"no\")&\" \"&" + c);
            break;
        case 4:
            out.push_back("='Data Sheet'!" + a + "*Sheet1!$" + b + "%");
            break;
        case 5:
            out.push_back("=-" + a + "^2+" + b + "^-1");
            break;
        case 6:
            out.push_back("=Rate*" + a + "+Rate");
            break;
        case 7:
            out.push_back("=ROUND(" + a + "/7,2)+MAX(" + b + "," + c + ",0)");
            break;
        case 8:
            // The space between the range and the third reference is the intersection operator.
            out.push_back("=" + a + ":" + b + " " + c + "<>{1,2;3,4}");
            break;
        default:
            out.push_back("=((" + a + "+1)*(" + b + "-2))/((" + c + "+3)*4)");
            break;
        }
    }
    return out;
}

struct book_fixture {
    Kernel::Workbook book;
    // Declared after `book`, because its initializer calls add(), which uses the workbook. The
    // sheet names and "Rate" must match those that texts() writes.
    Kernel::Worksheet* sheet = add("Sheet1");
    book_fixture() {
        add("Data Sheet");
        book.AddDefinedName("Rate", book.reg(*sheet, 0, 0));
        book.refresh_static_ranges();
    }
    Kernel::Worksheet* add(std::string const& name) {
        boost::shared_ptr<Kernel::Worksheet> ws(new Kernel::Worksheet(&book));
        ws->SetName(name);
        book.AddWorksheet(ws);
        // The local pointer ends here, so callers rely on the workbook's own hold on the sheet.
        return ws.get();
    }
};

void BM_ParseFormulas(benchmark::State& state) {
    std::vector<std::string> const all = texts();
    book_fixture f;
    FormulaParser::FormulaParser parser(&f.book);
    std::vector<Kernel::Cell*> cells;
    // 50 columns by 20 rows, starting at column index 200, clear of the columns A to Z that the
    // formulas name.
    for (unsigned i = 0; i < 1000; ++i)
        cells.push_back(f.sheet->GetCell(200 + i % 50, i / 50));
    for (auto _ : state) {
        for (unsigned i = 0; i < formulas; ++i) {
            // Each cell takes 100 of the texts per iteration, all of one shape, since 1000 is a
            // multiple of 10.
            benchmark::DoNotOptimize(parser.ParseFormula(cells[i % cells.size()], false, all[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * formulas);
}
BENCHMARK(BM_ParseFormulas)->Unit(benchmark::kMillisecond);

// Four columns of 25,000 rows, a text each: a running total, a window sum, a test and a join.
void BM_ParseFilledDown(benchmark::State& state) {
    char const* const column_texts[] = {"=R[-1]C+RC2", "=SUM(R[-9]C2:RC2)",
                                        "=IF(RC2>500,\"high\",\"low\")", "=RC4&\": \"&RC[-1]"};
    constexpr unsigned rows = 25000;
    book_fixture f;
    std::vector<Kernel::Cell*> cells;
    // Starting at row index 10 leaves room for R[-9], which reaches index 1 from the first row.
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < 4; ++c)
            cells.push_back(f.sheet->GetCell(5 + c, 10 + r));
    for (auto _ : state) {
        // Built within the timed loop, so no iteration starts with a parser that has already read
        // these texts.
        FormulaParser::FormulaParser parser(&f.book);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Cells were gathered row by row, four to a row, so i % 4 is the column and each
            // column keeps its one text.
            benchmark::DoNotOptimize(parser.ParseFormula(cells[i], true, column_texts[i % 4]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells.size()));
}
BENCHMARK(BM_ParseFilledDown)->Unit(benchmark::kMillisecond);

} // namespace
