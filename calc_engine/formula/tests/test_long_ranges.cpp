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

#include <cstdio>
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

} // namespace
