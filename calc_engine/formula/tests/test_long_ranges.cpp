// Aggregates over long ranges filled down, as a file's filled-down runs: running totals,
// means, counts and extremes over a range that grows with the fill, criteria over a range
// read by every row, and order statistics over both. Each member shows what the same
// workbook computes with every read walking its cells (no kept reads), through mixed values
// (numbers with fractions, texts, truth values, empty cells, error values, formulas that
// compute first) and seeded edits.
#include "book_on_disk.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/expression/collectors.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>

using namespace parser_tests;

namespace {

constexpr unsigned rows = 120;

// The runs, from column D on: each reads column A (and C) of the rows above and of its own.
char const* const runs[] = {
    "=SUM(R1C1:RC1)",
    "=AVERAGE(R1C1:RC1)",
    "=AVERAGEA(R1C1:RC1)",
    "=COUNT(R1C1:RC1)",
    "=MIN(R1C1:RC1)",
    "=MAX(R1C1:RC1)",
    "=MINA(R1C1:RC1)",
    "=MAXA(R1C1:RC1)",
    "=SUM(5.1,R1C1:RC1,R1C3:RC3)",
    "=SUM(R1C1:RC3)",
    "=SUM(RC1:R[30]C1)",
    "=COUNTIF(R1C1:RC1,RC1)",
    "=COUNTIF(R1C1:RC1,\"<>\"&RC1)",
    "=COUNTIF(C1,RC1)",
    "=SUMIF(C1,RC1,C3)",
    "=SUMIF(R1C1:RC1,RC1,R1C3)",
    "=SUMIF(C1,RC1)",
    "=SUM(R1C3:RC3)/COUNT(C3)",
    "=LARGE(R1C1:RC1,2)",
    "=MEDIAN(R1C1:RC1)",
    "=RANK(RC1,R1C1:R120C1)",
    "=COUNTIF(C1,\"<=\"&RC1)",
    "=SUMIF(C1,RC1,C4)",
    "=PRODUCT(R1C1:RC1)",
    "=SUMSQ(R1C1:RC1)",
    "=COUNTA(R1C1:RC1)",
    "=COUNTBLANK(R1C1:RC1)",
    "=STDEV(R1C1:RC1)",
    "=VARPA(R1C1:RC1)",
    "=DEVSQ(R1C1:RC1)",
    "=SUMPRODUCT(R1C1:RC1,R1C3:RC3)",
    "=COUNT(RC1:R120C1)",
    "=MAX(RC1:R120C1)",
};
constexpr unsigned first_run = 3;
constexpr unsigned run_count = sizeof runs / sizeof *runs;

// What column A holds at a row: a number with a fraction (repeating, so that criteria
// match several rows), a text, a text that reads as a number, a truth value, nothing, an
// error value, or a formula over the row above.
std::string Data(std::mt19937& random, unsigned row, bool errors) {
    unsigned const kind = random() % 20;
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", 0.1 * (random() % 13) + 1e-3 * (row % 3));
    switch (kind) {
    case 0:
        return "abc";
    case 1:
        return "TRUE";
    case 2:
        return "";
    case 3:
        return errors ? "=1/0" : "=0.3";
    case 4:
    case 5:
        return row > 0 ? "=A" + std::to_string(row) + "*1.1" : "=0.7";
    default:
        return number;
    }
}

// A file's cell of column A or C for the text.
std::string FileCell(std::string const& text, unsigned column) {
    std::string const index = " ss:Index=\"" + std::to_string(column + 1) + "\"";
    if (text.empty()) return "";
    if (text[0] == '=') {
        std::string r1c1 = text;
        // "=A7*1.1" reads the row above: R[-1]C.
        if (r1c1.find('*') != std::string::npos) r1c1 = "=R[-1]C*1.1";
        return "<Cell" + index + " ss:Formula=\"" + r1c1 +
               "\"><Data ss:Type=\"Number\">0</Data></Cell>";
    }
    if (text == "TRUE") return "<Cell" + index + "><Data ss:Type=\"Boolean\">1</Data></Cell>";
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    bool const numeric = *end == '\0';
    return "<Cell" + index + "><Data ss:Type=\"" + (numeric ? "Number" : "String") + "\">" + text +
           "</Data></Cell>";
}

class LongRanges : public BookOnDisk {
protected:
    LongRanges() : BookOnDisk("orvex-long-ranges-") {}

    // The runs filled down beside column A's data (and numbers in column C), as a file.
    std::string File(std::vector<std::string> const& a) {
        std::ostringstream out;
        out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"S\"><Table>\n";
        for (unsigned row = 0; row < rows; ++row) {
            char c[32];
            std::snprintf(c, sizeof c, "%.17g", 0.7 * (row % 11) + 0.01);
            out << "<Row>" << FileCell(a[row], 0) << FileCell(c, 2);
            for (unsigned i = 0; i < run_count; ++i) {
                out << "<Cell"
                    << (i == 0 ? " ss:Index=\"" + std::to_string(first_run + 1) + "\""
                               : std::string())
                    << " ss:Formula=\"" << Format::EscapeXML(runs[i])
                    << "\"><Data ss:Type=\"Number\">0</Data></Cell>";
            }
            out << "</Row>\n";
        }
        out << "</Table></Worksheet>\n</Workbook>\n";
        return Write("long" + std::to_string(++files_) + ".xml", out.str());
    }

    // Every run's value at every row, as the cell shows it: numbers exactly.
    std::vector<std::string> Values(Interface::Workbook& book, bool kept, unsigned first_read) {
        Expression::switch_scope const reads(Expression::kept_reads(), kept);
        Interface::Worksheet* const sheet = book.Worksheets()->Item("S");
        // One member first, as a host reading one cell does; then every member.
        sheet->Range(CellName(first_run, first_read)).Value();
        std::vector<std::string> out;
        for (unsigned row = 0; row < rows; ++row)
            for (unsigned i = 0; i < run_count; ++i) {
                auto_range const v = sheet->Range(CellName(first_run + i, row)).Value();
                expression const& e = v.get(0, 0);
                char text[40] = "";
                if (is<number>(e)) std::snprintf(text, sizeof text, "%a", as<number>(e).c_double());
                out.push_back(std::string(runs[i]) + " at row " + std::to_string(row + 1) + ": " +
                              e.type() + " " + (is<number>(e) ? text : Book::shown(e)));
            }
        return out;
    }

    unsigned files_ = 0;

    void ExpectSame(std::vector<std::string> const& got, std::vector<std::string> const& plain,
                    std::string const& step) {
        ASSERT_EQ(got.size(), plain.size());
        unsigned shown = 0;
        for (std::size_t i = 0; i < got.size() && shown < 10; ++i)
            if (got[i] != plain[i]) {
                ADD_FAILURE() << step << ": " << got[i] << ", walking every read: " << plain[i];
                ++shown;
            }
    }
};

// Filled-down runs show the values of plain walks, with and without error values in the
// data, whichever member is read first; then after seeded edits of column A, each
// recomputed in both workbooks.
TEST_F(LongRanges, RunsShowWhatPlainWalksShow) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        bool const errors = seed == 3;
        std::vector<std::string> a;
        for (unsigned row = 0; row < rows; ++row)
            a.push_back(Data(random, row, errors));
        Open(File(a));
        Interface::Workbook* const kept = book_;
        ASSERT_GT(kept->GetKernel().GroupCount(), 0u);
        Open(File(a));
        Interface::Workbook* const plain = book_;
        unsigned const first_read = seed * 37 % rows;
        ExpectSame(Values(*kept, true, first_read), Values(*plain, false, first_read),
                   "seed " + std::to_string(seed));
        for (unsigned step = 0; step < 12; ++step) {
            unsigned const row = random() % rows;
            std::string const text = Data(random, row, errors || step % 4 == 3);
            for (Interface::Workbook* book : {kept, plain})
                book->Worksheets()->Item("S")->Range(CellName(0, row)).Formula(text);
            ExpectSame(Values(*kept, true, random() % rows), Values(*plain, false, 0),
                       "seed " + std::to_string(seed) + ", A" + std::to_string(row + 1) +
                           " := " + text);
        }
        kept->Close();
        plain->Close();
    }
}

// Shapes filled down in column G over a column of formulas (D: =RC1*2+RC3) beside numbers
// (A, C and E); %u stands for the last row.
char const* const over_formulas[] = {
    "=SUM(R1C4:RC4)",
    "=SUMIF(C1,RC1,C4)",
    "=VLOOKUP(RC3,R1C3:R%uC5,3,FALSE)",
};

class OverFormulas : public BookOnDisk {
protected:
    OverFormulas() : BookOnDisk("orvex-over-formulas-") {}

    std::string File(char const* shape, unsigned n) {
        char run[80];
        std::snprintf(run, sizeof run, shape, n);
        std::ostringstream out;
        out << "<?xml version=\"1.0\"?>\n<Workbook "
               "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
               "<Worksheet ss:Name=\"S\"><Table>\n";
        for (unsigned row = 0; row < n; ++row)
            out << "<Row><Cell><Data ss:Type=\"Number\">" << 0.5 * (row % 17)
                << "</Data></Cell><Cell ss:Index=\"3\"><Data ss:Type=\"Number\">" << row % 23
                << "</Data></Cell><Cell ss:Formula=\"=RC1*2+RC3\"><Data "
                   "ss:Type=\"Number\">0</Data></Cell><Cell><Data ss:Type=\"Number\">"
                << 3 * row << "</Data></Cell><Cell ss:Index=\"7\" ss:Formula=\""
                << Format::EscapeXML(run) << "\"><Data ss:Type=\"Number\">0</Data></Cell></Row>\n";
        out << "</Table></Worksheet>\n</Workbook>\n";
        return Write("over" + std::to_string(++files_) + ".xml", out.str());
    }

    // Column G top to bottom, as shown; and the formula cells the walks looked at for it.
    std::vector<std::string> Values(Interface::Workbook& book, unsigned n) {
        Interface::Worksheet* const sheet = book.Worksheets()->Item("S");
        std::vector<std::string> out;
        for (unsigned row = 0; row < n; ++row) {
            auto_range const v = sheet->Range(CellName(6, row)).Value();
            expression const& e = v.get(0, 0);
            char text[40] = "";
            if (is<number>(e)) std::snprintf(text, sizeof text, "%a", as<number>(e).c_double());
            out.push_back("G" + std::to_string(row + 1) + ": " +
                          (is<number>(e) ? text : Book::shown(e)));
        }
        return out;
    }

    std::uint64_t LookedAt(Interface::Workbook& book) {
        return book.Worksheets()->Item("S")->GetKernel().FormulaCellsLookedAt();
    }

    // The formula cells that wait to compute are those listed as such.
    void ExpectWaitingListed(Interface::Workbook& book, std::string const& step) {
        Kernel::Worksheet const& sheet = book.Worksheets()->Item("S")->GetKernel();
        std::vector<Expression::address2*> all, listed, waiting;
        sheet.get_formula_cells(0, 0, 6, Kernel::Worksheet::rows - 1, all);
        sheet.get_dirty_formula_cells(0, 0, 6, Kernel::Worksheet::rows - 1, listed);
        for (Expression::address2* a : all)
            if (static_cast<Kernel::Cell*>(a)->IsDirty()) waiting.push_back(a);
        EXPECT_EQ(listed, waiting) << step;
    }

    unsigned files_ = 0;
};

// Filled down, each member looks at the formula cells that wait, not at all those above it.
TEST_F(OverFormulas, FillDownLooksAtWaitingFormulaCells) {
    for (char const* shape : over_formulas) {
        std::uint64_t looked[2] = {};
        for (unsigned i = 0; i < 2; ++i) {
            unsigned const n = 2000 * (i + 1);
            Open(File(shape, n));
            Values(*book_, n);
            looked[i] = LookedAt(*book_);
            book_->Close();
        }
        EXPECT_GT(looked[0], 0u) << shape;
        EXPECT_LE(looked[1], 2 * looked[0] + 200) << shape << ": " << looked[0] << " at 2,000 rows";
    }
}

// After each change the members show what a workbook opened afresh with the same changes
// computes.
TEST_F(OverFormulas, ChangesShowWhatAFreshWorkbookComputes) {
    constexpr unsigned n = 200;
    using Change = std::function<void(Interface::Worksheet&)>;
    auto const write = [](char const* where, char const* text) {
        return Change([where, text](Interface::Worksheet& s) { s.Range(where).Formula(text); });
    };
    std::vector<std::pair<char const*, Change>> const changes = {
        {"a value read by a formula cell", write("A100", "7.25")},
        {"a formula", write("D50", "=A50*3-C50")},
        {"a volatile formula", write("D30", "=RAND()*0+A30")},
        {"rows inserted",
         [](Interface::Worksheet& s) { s.Range("A70:G71").Insert(Interface::Range::ShiftDown); }},
        {"rows deleted",
         [](Interface::Worksheet& s) { s.Range("A120:G122").Delete(Interface::Range::ShiftUp); }},
        {"a circle through the column", write("D40", "=G45")},
        {"the circle undone", write("D40", "=A40*2+C40")},
        {"a value above", write("A3", "11")},
        {"a value below", write("A190", "-4")},
    };
    for (char const* shape : over_formulas) {
        std::string const path = File(shape, n), again = File(shape, n);
        Open(path);
        Interface::Workbook* const live = book_;
        Values(*live, n);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            std::string const step = std::string(shape) + ", after " + changes[i].first;
            changes[i].second(*live->Worksheets()->Item("S"));
            ExpectWaitingListed(*live, step);
            // Part of the column read first.
            live->Worksheets()->Item("S")->Range(CellName(6, 60 + 10 * i)).Value();
            ExpectWaitingListed(*live, step + ", read in part");
            std::vector<std::string> const got = Values(*live, n);
            ExpectWaitingListed(*live, step + ", read");
            Open(again);
            for (std::size_t j = 0; j <= i; ++j)
                changes[j].second(*book_->Worksheets()->Item("S"));
            std::vector<std::string> const fresh = Values(*book_, n);
            book_->Close();
            EXPECT_EQ(got, fresh) << step;
        }
        live->Close();
    }
}

} // namespace
