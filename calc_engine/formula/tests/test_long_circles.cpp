// Circles down a column: the first cell reads the last through a written reference, every
// other cell reads the one above through a reference only evaluation sees (INDIRECT), by
// way of a function that passes over errors. However long the circle and whichever cell
// is read first, every cell on it is #REF!, and a cell that only reads the circle computes
// from #REF!.
#include "fresh_workbook.hpp"
#include "kernel_fixture.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/interface/interface.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include <unistd.h>

using namespace parser_tests;
using Interface::Application;

namespace {

// Each text reads the cell above through "@" (a cell) or "@R" (a one-cell range).
struct CircleRow {
    char const* name;
    char const* text;
};

CircleRow const circle_rows[] = {
    {"ISERROR", "=IF(ISERROR(@),0,@)+1"},     {"ISERR", "=IF(ISERR(@),0,@)+1"},
    {"ISNUMBER", "=IF(ISNUMBER(@),@,0)+1"},   {"TYPE", "=TYPE(@)+ROW()"},
    {"ERROR.TYPE", "=ERROR.TYPE(@)+ROW()"},   {"SUMIF", "=SUMIF(@R,\">0\")+1"},
    {"COUNTIF", "=COUNTIF(@R,\">0\")+ROW()"}, {"COUNT", "=COUNT(@R)+ROW()"},
    {"COUNTA", "=COUNTA(@R)+ROW()"},          {"DSUM", "=DSUM(@R,1,@R)+1"},
    {"DCOUNT", "=DCOUNT(@R,1,@R)+ROW()"},
};

std::string Expanded(std::string text) {
    static char const* const marks[][2] = {
        {"@R", "INDIRECT(\"R[-1]C:R[-1]C\",FALSE)"},
        {"@", "INDIRECT(\"R[-1]C\",FALSE)"},
    };
    for (auto const& m : marks)
        for (std::size_t at; (at = text.find(m[0])) != std::string::npos;)
            text.replace(at, std::string(m[0]).size(), m[1]);
    return text;
}

// Which cell is read first: the last, the first, the middle one, or the whole column at once.
enum class First { last, first, middle, column };

TEST(LongCircles, EveryCellIsRefWhateverIsReadFirst) {
    Application app(0);
    for (CircleRow const& row : circle_rows) {
        for (int const length : {30, 100, 1000}) {
            for (First const first : {First::last, First::first, First::middle, First::column}) {
                SCOPED_TRACE(std::string(row.name) + " " + row.text + ", " +
                             std::to_string(length) +
                             " cells, read first: " + std::to_string(static_cast<int>(first)));
                Interface::Workbook& book = *app.Workbooks()->Add();
                Interface::Worksheet* const sheet = book.Worksheets()->Item(0);
                Range(&app, sheet, 0, 0).Formula("=A" + std::to_string(length) + "+1");
                Range(&app, sheet, 0, 1, 1, length - 1).Formula(Expanded(row.text));
                // Off the circle: a cell that reads the middle of it.
                Range(&app, sheet, 1, 0)
                    .Formula("=IF(ISERROR(A" + std::to_string(length / 2) + "),7,0)");
                switch (first) {
                case First::last:
                    Range(&app, sheet, 0, length - 1).Value();
                    break;
                case First::first:
                    Range(&app, sheet, 0, 0).Value();
                    break;
                case First::middle:
                    Range(&app, sheet, 0, length / 2).Value();
                    break;
                case First::column:
                    Range(&app, sheet, 0, 0, 1, length).Value();
                    break;
                }
                // Every cell as the first read left it, none computed again (each read
                // through a range would compute the volatile cells of the circle anew).
                Kernel::Worksheet const& kernel = sheet->GetKernel();
                int wrong = 0;
                for (int r = 0; r < length; ++r) {
                    std::string const shown = Book::shown(kernel.FindCell(0, r)->get_value());
                    if (shown != "#REF!" && wrong++ < 3)
                        ADD_FAILURE() << "A" << r + 1 << ": " << shown;
                }
                EXPECT_EQ(wrong, 0);
                EXPECT_EQ(Book::shown(kernel.FindCell(1, 0)->get_value()), "7");
                book.Close();
            }
        }
    }
}

// A chain of a whole column through INDIRECT computes from its far end on a small stack;
// closed into a circle, every cell of it is #REF!.
TEST(LongCircles, ColumnLongChainAndCircleOnSmallStack) {
    int const length = 65536;
    Application app(0);
    Interface::Workbook& book = *app.Workbooks()->Add();
    Interface::Worksheet* const sheet = book.Worksheets()->Item(0);
    Kernel::Worksheet const& kernel = sheet->GetKernel();
    Range(&app, sheet, 0, 0).Formula("1");
    Range(&app, sheet, 0, 1, 1, length - 1).Formula(Expanded("=IF(ISERROR(@),0,@)+1"));
    kernel_test::on_small_stack(
        [&] { EXPECT_EQ(Shown(Range(&app, sheet, 0, length - 1)), "Number 65536"); });
    Range(&app, sheet, 0, 0).Formula("=A65536+1");
    kernel_test::on_small_stack([&] { Range(&app, sheet, 0, length / 2).Value(); });
    int wrong = 0;
    for (int r = 0; r < length; ++r)
        wrong += Book::shown(kernel.FindCell(0, r)->get_value()) != "#REF!";
    EXPECT_EQ(wrong, 0);
    book.Close();
}

// Every cell of a column reads the whole column, as a file holds it, or written cell by cell:
// one circle of all its cells, each #REF!, and a cell beside it that reads one of them
// computes from #REF!. The walk that finds the circle costs the column's cells, not their
// square (a column written through the object model is shorter: each write tells every
// formula that reads the column).
TEST(LongCircles, WholeColumnCirclesCostTheirCells) {
    std::string const path =
        ::testing::TempDir() + "orvex_column_circle_" + std::to_string(::getpid()) + ".xml";
    // Each formula as the file holds it and in A1 text.
    std::pair<char const*, char const*> const formulas[] = {
        {"=SUM(C2)", "=SUM(B:B)"}, {"=INDEX(C2,ROW())", "=INDEX(B:B,ROW())"}};
    for (auto const& [text, a1] : formulas) {
        for (bool const loaded : {true, false}) {
            int const length = loaded ? 64000 : 2000;
            SCOPED_TRACE(std::string(text) + (loaded ? ", loaded" : ", cell by cell"));
            Application app(0);
            Interface::Worksheet* sheet = nullptr;
            if (loaded) {
                std::ofstream out(path);
                out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"S\"><Table>\n";
                for (int r = 0; r < length; ++r)
                    out << "<Row><Cell ss:Index=\"2\" ss:Formula=\"" << text << "\"/></Row>\n";
                out << "</Table></Worksheet></Workbook>\n";
                out.close();
                app.Workbooks()->Open(path);
                std::remove(path.c_str());
                sheet = app.Workbooks()->Item(0)->Worksheets()->Item(0);
            } else {
                sheet = app.Workbooks()->Add()->Worksheets()->Item(0);
                for (int r = 0; r < length; ++r)
                    Range(&app, sheet, 1, r).Formula(a1);
            }
            Range(&app, sheet, 2, 0).Formula("=IF(ISERROR(B1000),7,0)");
            Range(&app, sheet, 2, 1).Formula("=B5");
            Range(&app, sheet, 1, length / 2).Value();
            Kernel::Worksheet const& kernel = sheet->GetKernel();
            int wrong = 0;
            for (int r = 0; r < length; ++r)
                wrong += Book::shown(kernel.FindCell(1, r)->get_value()) != "#REF!";
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(Shown(Range(&app, sheet, 2, 0)), "Number 7");
            EXPECT_EQ(Shown(Range(&app, sheet, 2, 1)), "Error #REF!");
        }
    }
}

} // namespace
