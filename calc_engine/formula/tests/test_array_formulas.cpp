// Array formulas written through Range::Formula as "{=...}" over a rectangle: every
// operator and function element by element over ranges, computed arrays and array
// constants, whole where a parameter takes a whole range; one computation per array
// formula; kept whole under writes, insertions and deletions, or moved whole; save and reopen.
#include "book_cases.hpp"

#include <orvex/array/array_formula.hpp>
#include <orvex/formula/implementations.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/language/function_table.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace parser_tests;
using Interface::Application;

namespace {

// A1:A3 1 2 3, B1:B3 4 5 6, C1:C3 "x" "y" "x", D1 10, F1:F3 1 #DIV/0! 3; G is empty.
struct ArrayBook {
    Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* ws = book->Worksheets()->Item(0);

    ArrayBook() {
        char const* const setup[][2] = {
            {"A1", "1"}, {"A2", "2"},       {"A3", "3"}, {"B1", "4"}, {"B2", "5"},
            {"B3", "6"}, {"C1", "x"},       {"C2", "y"}, {"C3", "x"}, {"D1", "10"},
            {"F1", "1"}, {"F2", "#DIV/0!"}, {"F3", "3"},
        };
        for (auto const& s : setup)
            ws->Range(s[0]).Formula(s[1]);
    }
    // The cells' values, columns joined by "," and rows by ";".
    std::string shown(std::string const& address) { return Joined(ws->Range(address)); }
};

std::string without_blanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

BookCase const cases[] = {
    // range x range, cell by cell
    {"E1:E3", "{=A1:A3*B1:B3}", "4;10;18"},
    {"E1:E3", "{=A1:A3-B1:B3}", "-3;-3;-3"},
    {"E1:E3", "{=A1:A3=B1:B3-3}", "TRUE;TRUE;TRUE"},
    {"E1:E3", "{=-A1:A3%}", "-0.01;-0.02;-0.03"},
    {"E1:E3", "{=A1:A3&\"x\"}", "\"1x\";\"2x\";\"3x\""},
    // a column across a row, and a single value everywhere
    {"E1:F3", "{=A1:A3+{10,20}}", "11,21;12,22;13,23"},
    {"E1:G3", "{=A1:A3*TRANSPOSE(A1:A3)}", "1,2,3;2,4,6;3,6,9"},
    {"E1:F2", "{=D1*2}", "20,20;20,20"},
    {"E1:F2", "{={1,2}}", "1,2;1,2"},
    // #N/A outside the smaller argument and outside the result
    {"E1:E3", "{=A1:A3+B1:B2}", "5;7;#N/A"},
    {"E1:E3", "{=A1:A2*2}", "2;4;#N/A"},
    {"E1:F3", "{=A1:A2}", "1,1;2,2;#N/A,#N/A"},
    {"E1:F3", "{=A1:B2}", "1,4;2,5;#N/A,#N/A"},
    // array constants element by element
    {"E1:G1", "{={1,2,3}*2}", "2,4,6"},
    {"E1:F3", "{=A1:A3*{2,3}}", "2,3;4,6;6,9"},
    {"E1:F2", "{={1,2;3,4}+{10;20}}", "11,12;23,24"},
    // nested forms
    {"E1:E3", "{=(A1:A3+1)*2}", "4;6;8"},
    {"E1:E3", "{=ABS(-A1:A3)}", "1;2;3"},
    {"E1:E3", "{=IF(A1:A3>1,\"big\",\"small\")}", "\"small\";\"big\";\"big\""},
    {"E1:E3", "{=NOT(A1:A3>1)}", "TRUE;FALSE;FALSE"},
    {"E1:E3", "{=LEN(C1:C3&\"ab\")}", "3;3;3"},
    {"E1:E3", "{=ROUND(A1:A3/3,{1;2;3})}", "0.3;0.67;1"},
    // whole-array parameters over ranges and computed arrays
    {"E1", "{=MAX(IF(C1:C3=\"x\",B1:B3,\"\"))}", "6"},
    {"E1", "{=SUM(IF(ISERROR(F1:F3),0,F1:F3))}", "4"},
    {"E1:E3", "{=AVERAGE(A1:A3)}", "2;2;2"},
    {"E1", "{=SUMPRODUCT(A1:A3,B1:B3)}", "32"},
    {"E1", "{=SUM(A1:A3*B1:B3)}", "32"},
    {"E1", "{=COUNT(1/(A1:A3>1))}", "2"},
    {"E1:F1", "{=LARGE(A1:A3*B1:B3,{1,2})}", "18,10"},
    {"E1:F3", "{=MMULT(A1:A3,{1,2})}", "1,2;2,4;3,6"},
    {"E1", "{=AND(A1:A3>0)}", "TRUE"},
    {"E1", "{=OR(A1:A3>2)}", "TRUE"},
    {"E1", "{=MEDIAN(A1:A3*B1:B3)}", "10"},
    // iterated criteria, lookup values, indexes
    {"E1:E3", "{=COUNTIF(C1:C3,C1:C3)}", "2;1;2"},
    {"E1:F1", "{=SUMIF(C1:C3,{\"x\",\"y\"},B1:B3)}", "10,5"},
    {"E1:E3", "{=VLOOKUP(A1:A3,A1:B3,2,FALSE)}", "4;5;6"},
    {"E1:E2", "{=INDEX(A1:B3,{1;3},2)}", "4;6"},
    {"E1:F1", "{=MATCH({2,3},A1:A3,0)}", "2,3"},
    {"E1:E3", "{=ROW(A1:A3)}", "1;2;3"},
    {"E1:G1", "{=COLUMN(A1:C1)}", "1,2,3"},
    {"E1", "{=SUM(A1:A3*(ROW(A1:A3)>1))}", "5"},
    // the calling cell: each cell of the rectangle calls from its own place
    {"E1:E3", "{=ROW()}", "1;2;3"},
    {"E2:E4", "{=ROW()*10}", "20;30;40"},
    {"E1:G1", "{=COLUMN()}", "5,6,7"},
    {"E1:F2", "{=ROW()*10+COLUMN()}", "15,16;25,26"},
    {"E1:E3", "{=A1:A3+ROW()}", "2;4;6"},
    {"E1", "{=SUM(ROW())}", "1"},
    {"E1:E2", "{=SUM(ROW()*0+1)}", "1;1"},
    {"E1:E2", "{=SUM(ROW())}", "1;2"},
    {"E1:E3", "{=E1:E3+ROW()}", "#REF!;#REF!;#REF!"},
    // blank cells read as the function's blank, errors only where they stand
    {"E1:E2", "{=G1:G2+1}", "1;1"},
    {"E1:E2", "{=G1:G2&\"a\"}", "\"a\";\"a\""},
    {"E1:E2", "{=ISBLANK(G1:G2)}", "TRUE;TRUE"},
    {"E1:E3", "{=F1:F3*2}", "2;#DIV/0!;6"},
    {"E1:E3", "{=ISERROR(F1:F3)}", "FALSE;TRUE;FALSE"},
    // a rectangle smaller than the result shows its corner; one row or column still
    // repeats across a rectangle of one row or column
    {"E1", "{=A1:A3*B1:B3}", "4"},
    {"E1:E2", "{=A1:B3*10}", "10;20"},
    {"E1:F1", "{=A1:A3+{10,20,30}}", "11,21"},
    {"E1:G1", "{=A1:A3*2}", "2,2,2"},
    {"E1:E3", "{=A1:B1*2}", "2;2;2"},
    {"E1:F2", "{=SUM(A1:A3*B1:B3)+A1:B3}", "33,36;34,37"},
    // no range at all
    {"E1", "{=2*3}", "6"},
    {"E1:E2", "{=SUM(A1,B1)}", "5;5"},
    {"E1", "{=A1:A3}", "1"},
};

TEST(ArrayFormulas, CasesByShape) {
    for (BookCase const& c : cases) {
        ArrayBook b;
        b.ws->Range(c.where).Formula(c.formula);
        EXPECT_EQ(b.shown(c.where), c.expected) << c.formula << " in " << c.where;
        // Array constants print with blanks after their separators.
        Range const first = b.ws->Range(std::string(c.where).substr(0, 2));
        EXPECT_EQ(without_blanks(first.Formula()), c.formula);
    }
}

// A formula over a whole sheet shown in a few cells computes those cells' elements, not
// the sheet's sixteen million.
TEST(ArrayFormulas, WholeSheetOperandShownInAFewCells) {
    ArrayBook b;
    Interface::Worksheet* const other = b.book->Worksheets()->Item(1);
    other->Range("A1:B2").Formula("{=Sheet1!A1:IV65536*10}");
    other->Range("D1:D2").Formula("{=-(Sheet1!A1:A65536)}");
    Range const shown = other->Range("A1:D2");
    auto_range const v = shown.Value();
    EXPECT_EQ(Book::shown(v.get(0, 0)), "10");
    EXPECT_EQ(Book::shown(v.get(1, 0)), "40");
    EXPECT_EQ(Book::shown(v.get(1, 1)), "50");
    EXPECT_EQ(Book::shown(v.get(3, 1)), "-2");
    b.ws->Range("B2").Formula("7");
    EXPECT_EQ(Book::shown(other->Range("B2").Value().get(0, 0)), "70");
}

// A call of a function whose parameters all take one value gives, over scalars, what
// the same call gives outside an array formula: one rule for both, extra arguments
// included.
TEST(ArrayFormulas, ScalarCallsAsOutside) {
    char const* const texts[] = {
        "=ABS(-2)",      "=ABS(A1,B1)",      "=ROUND(2.345,1)",
        "=IF(A1>1,1,2)", "=LEFT(\"abc\",2)", "=SUM(1,2,3)",
        "=A1+B1*2",      "=NOT(FALSE)",      "=COUNTIF(A1:A3,\">1\")",
        "=ROW(A5)",
    };
    for (char const* text : texts) {
        ArrayBook b;
        b.ws->Range("E1").Formula(text);
        b.ws->Range("E2").Formula(std::string("{") + text + "}");
        EXPECT_EQ(b.shown("E1"), b.shown("E2")) << text;
    }
}

// Every row of the function table: in an array formula a function computes what it
// computes in a cell formula; an array given to a parameter that takes one value yields
// what each of its elements yields there; a function that takes everything whole stays itself,
// any other becomes the element-wise node, which prints as the function.
TEST(ArrayFormulas, EveryFunctionOfTheTable) {
    ArrayBook b;
    Kernel::Workbook& kernel = b.book->GetKernel();
    Kernel::Cell* const cell = b.ws->GetKernel().GetCell(7, 7);
    FormulaParser::FormulaParser parser(&kernel);
    int functions = 0;
    std::set<std::string> told_apart; // functions that give 1 and 2 different values
    for (function_entry const& e : FormulaParser::ArityTable::Get().Entries()) {
        if (!std::isalpha(static_cast<unsigned char>(e.name[0]))) continue;
        std::vector<expression_ptr> arguments;
        int const count = e.slots == variable_arguments ? 2 : e.slots;
        for (int i = 0; i < count; ++i)
            arguments.push_back(expression_ptr(new number(1)));
        // The call with every argument 1 but the one at `spread`, if any.
        auto const call = [&](int spread, char const* there) {
            std::string text = std::string(e.name) + "(";
            for (int i = 0; i < count; ++i)
                text += std::string(i ? "," : "") + (i == spread ? there : "1");
            return text + ")";
        };
        auto const parsed = parser.ParseFormula(cell, false, "=" + call(-1, ""), true);
        expression const* const made = &parsed->get_formula();
        ++functions;
        auto const* node = dynamic_cast<Extension::array_call const*>(made);
        EXPECT_EQ(node != nullptr, e.kinds.iterates()) << e.name;
        if (node) {
            std::unique_ptr<expression> plain(
                FormulaParser::Implementations::Get().CreatorOf(e)(arguments));
            Kernel::CellContext at(*cell);
            EXPECT_EQ(node->std_string(at), plain->std_string(at)) << e.name;
            auto const& function = node->function();
            auto const& expected = *plain;
            EXPECT_EQ(typeid(function), typeid(expected)) << e.name;
        }
        if (e.is_volatile) continue;
        b.ws->Range("H10:I10").Formula(""); // the last function's array formula, whole
        b.ws->Range("H10").Formula("=" + call(-1, ""));
        std::string const single = b.shown("H10");
        b.ws->Range("H10").Formula("{=" + call(-1, "") + "}");
        EXPECT_EQ(b.shown("H10"), single) << e.name;
        int spread = 0;
        while (spread < count &&
               e.kinds.of(static_cast<std::size_t>(spread)) != argument_kind::one_value)
            ++spread;
        if (spread == count) continue;
        b.ws->Range("I10").Formula("=" + call(spread, "2"));
        std::string const each = single + "," + b.shown("I10");
        if (b.shown("I10") != single) told_apart.insert(e.name);
        b.ws->Range("H10:I10").Formula("{=" + call(spread, "{1,2}") + "}");
        EXPECT_EQ(b.shown("H10:I10"), each) << e.name << " given {1,2}";
    }
    int rows = 0, aliases = 0; // the worksheet functions and their second names
    for (function_entry const& row : FormulaParser::FunctionWords()) {
        ++rows;
        aliases += row.alias != nullptr;
    }
    EXPECT_GT(rows, 0) << "the table's worksheet functions";
    EXPECT_EQ(functions, rows + aliases) << "every worksheet function and alias";
    for (char const* name : {"ABS", "LEFT", "ROUND", "SQRT", "DEGREES", "DATE", "LN", "FACT"})
        EXPECT_EQ(told_apart.count(name), 1u) << name << " given 2 is compared with 1";
    // SUM, SUMPRODUCT, MMULT, AND... take everything whole; ABS, IF, LEFT... do not.
    for (char const* name : {"SUM", "SUMPRODUCT", "MMULT", "AND", "MAX", "TRANSPOSE", "OFFSET"})
        EXPECT_FALSE(FormulaParser::ArityTable::Get().Find(name)->kinds.iterates()) << name;
    for (char const* name : {"ABS", "IF", "COUNTIF", "VLOOKUP", "INDEX", "ROW", "LARGE"})
        EXPECT_TRUE(FormulaParser::ArityTable::Get().Find(name)->kinds.iterates()) << name;
}

// RAND is drawn once for the whole array formula: every cell shows an element of one
// computation.
TEST(ArrayFormulas, OneComputationForTheRectangle) {
    ArrayBook b;
    b.ws->Range("E1:E3").Formula("{=RAND()+A1:A3*0}");
    auto_range const v = b.ws->Range("E1:E3").Value();
    EXPECT_EQ(Book::shown(v.get(0, 0)), Book::shown(v.get(0, 1)));
    EXPECT_EQ(Book::shown(v.get(0, 0)), Book::shown(v.get(0, 2)));
    // Read again: a volatile formula computes again, still once.
    auto_range const w = b.ws->Range("E1:E3").Value();
    EXPECT_EQ(Book::shown(w.get(0, 2)), Book::shown(w.get(0, 1)));
}

TEST(ArrayFormulas, PrecedentsChangeEveryCell) {
    ArrayBook b;
    b.ws->Range("E1:E3").Formula("{=A1:A3*B1:B3}");
    EXPECT_EQ(b.shown("E1:E3"), "4;10;18");
    b.ws->Range("B2").Formula("7");
    EXPECT_EQ(b.shown("E1:E3"), "4;14;18");
    b.ws->Range("A1:A3").Formula("2");
    EXPECT_EQ(b.shown("E1:E3"), "8;14;12");
    // A formula reading the array sees its new elements.
    b.ws->Range("H1").Formula("=SUM(E1:E3)");
    EXPECT_EQ(b.shown("H1"), "34");
    b.ws->Range("B3").Formula("1");
    EXPECT_EQ(b.shown("H1"), "24");
    EXPECT_EQ(b.shown("E1:E3"), "8;14;2");
}

// The nodes of a cell's tree that keep an array or a computed range from its last computation.
std::size_t blocks_kept(Interface::Worksheet& ws, char const* address) {
    Interface::Range const r = ws.Range(address);
    Kernel::Cell const* const cell =
        ws.GetKernel().FindCell(static_cast<unsigned>(r.Column()), static_cast<unsigned>(r.Row()));
    std::size_t kept = 0;
    std::vector<expression const*> work{cell->GetAdapter()->formula().get()};
    while (!work.empty()) {
        expression const* const e = work.back();
        work.pop_back();
        if (is<name>(*e)) kept += as<name>(*e).holds_block();
        auto const* const f = dynamic_cast<formula const*>(e);
        if (!f) continue;
        kept += f->holds_block();
        for (expression_ptr const& a : f->args())
            work.push_back(a.get());
    }
    return kept;
}

// A computed cell keeps what it shows, not the arrays computed on the way; written again, an
// input gives the new result, computed anew, and a cell reading the array formula's cells
// sees it.
TEST(ArrayFormulas, CellKeepsItsValueNotTheArraysOnTheWay) {
    struct {
        char const* cells;
        char const* formula;
        char const *shown, *shown_after; // B2 5, then 7
        char const* reader_after;        // H1, =E1*10
    } const cases[] = {
        {"E1", "{=SUM(A1:A3*B1:B3)+ROW()}", "33", "37", "370"},
        {"E1", "{=SUM(A1:A3*B1:B3)}", "32", "36", "360"},
        {"E1", "{=MAX(IF(C1:C3=\"x\",B1:B3*2,0))}", "12", "12", "120"},
        {"E1:E3", "{=A1:A3*B1:B3+0}", "4;10;18", "4;14;18", "40"},
        {"E1:F3", "{=(A1:A3*B1:B3)*{1,2}}", "4,8;10,20;18,36", "4,8;14,28;18,36", "40"},
        {"E1:E3", "{=TRANSPOSE(TRANSPOSE(A1:A3*B1:B3))}", "4;10;18", "4;14;18", "40"},
        {"E1:E3", "{=A1:A3*B1:B3+ROW()}", "5;12;21", "5;16;21", "50"},
        {"E1", "{=SUM(A1:A3*B1:B3*(RAND()<2))}", "32", "36", "360"},
        {"E1", "=SUMPRODUCT((A1:A3>1)*B1:B3)", "11", "13", "130"},
        {"E1:E3", "=SUMPRODUCT($A$1:$A$3*$B$1:$B$3)+ROW()", "33;34;35", "37;38;39", "370"},
        {"E1", "=SUM(MMULT(A1:A3,TRANSPOSE(B1:B3)))", "90", "102", "1020"},
        // a name's copy of the array its formula computes
        {"E1", "=SUM(Outer)+0", "90", "102", "1020"},
        {"E1", "{=SUM(Outer*2)}", "180", "204", "2040"},
    };
    for (auto const& c : cases) {
        ArrayBook b;
        b.book->Names()->Add("Outer", "=MMULT(Sheet1!$A$1:$A$3,TRANSPOSE(Sheet1!$B$1:$B$3))");
        b.ws->Range(c.cells).Formula(c.formula);
        b.ws->Range("H1").Formula("=E1*10");
        EXPECT_EQ(b.shown(c.cells), c.shown) << c.formula;
        EXPECT_EQ(blocks_kept(*b.ws, "E1"), 0u) << c.formula;
        b.ws->Range("B2").Formula("7");
        EXPECT_EQ(b.shown(c.cells), c.shown_after) << c.formula;
        EXPECT_EQ(blocks_kept(*b.ws, "E1"), 0u) << c.formula;
        EXPECT_EQ(b.shown("H1"), c.reader_after) << c.formula;
    }
}

// A cell that leaves (cut out through the kernel, as cells of a file's array formula may have
// left) leaves the others computing; a cell of its own is then written as any other.
TEST(ArrayFormulas, CellThatLeftLeavesTheOthers) {
    ArrayBook b;
    b.ws->Range("E1:E3").Formula("{=A1:A3*B1:B3}");
    auto const cut = Kernel::Worksheet::PartOfArray::cut;
    b.ws->GetKernel().RemoveCell(0, 4, cut); // the top-left cell, which owned the references
    b.ws->Range("E1").Formula("100");
    EXPECT_EQ(b.shown("E1:E3"), "100;10;18");
    b.ws->Range("A3").Formula("10");
    EXPECT_EQ(b.shown("E1:E3"), "100;10;60");
    EXPECT_EQ(b.ws->Range("E3").Formula(), "{=A1:A3*B1:B3}");
    b.ws->GetKernel().RemoveCell(1, 4, cut);
    b.ws->Range("E2").Formula("=1+1");
    b.ws->Range("A3").Formula("0");
    EXPECT_EQ(b.shown("E1:E3"), "100;2;0");
    b.ws->Range("E3").Formula(""); // the last cell: a formula of one cell
    EXPECT_EQ(b.shown("E1:E3"), "100;2;");
}

// An array formula stays one rectangle: a change that takes in part of it is refused and
// leaves the workbook as it was; one that takes in, moves or removes the whole of it is made.
// The book: A1:A5 hold 1 to 5, `sq` stands for Sheet1!A1:A5*2.
struct WholeArrayCase {
    char const* cells; // the array formula's rectangle
    char const* formula;
    char const* change;
    void (*apply)(Interface::Worksheet&);
    char const* refused;         // the refusal; null where the change is made
    char const* after = nullptr; // the array formula's rectangle after the change; null: none
    char const* shown = nullptr; // P1:R6 after the change
};

void Insert(Interface::Worksheet& ws, char const* where, Range::InsertShiftDirection d) {
    ws.Range(where).Insert(d);
}
void Delete(Interface::Worksheet& ws, char const* where, Range::DeleteShiftDirection d) {
    ws.Range(where).Delete(d);
}
void WriteNumbers(Interface::Worksheet& ws, char const* where, std::vector<double> const& v) {
    Range const r = ws.Range(where);
    auto_range values(static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()));
    for (unsigned i = 0; i < v.size() && i < values.size(); ++i)
        if (!std::isnan(v[i])) // NaN: an element left out
            values(i % values.width(), i / values.width()) = expression_ptr(new number(v[i]));
    r.Value(values);
}
double const none = std::nan("");

char const* const p13 = "Worksheet: cannot change part of an array: Sheet1!P1:P3";
char const* const r13 = "Range: cannot change part of an array: Sheet1!P1:P3";

WholeArrayCase const whole_array_cases[] = {
    // insertions and deletions through the rectangle
    {"P1:P3", "{=A1:A3*10}", "row 3 inserted",
     [](auto& ws) { Insert(ws, "A3:IV3", Range::ShiftDown); }, p13},
    {"P1:P3", "{=A1:A3*10}", "a cell inserted at P2",
     [](auto& ws) { Insert(ws, "P2", Range::ShiftDown); }, p13},
    {"P1:P3", "{=A1:A3*10}", "a cell inserted at P2, cells moving right",
     [](auto& ws) { Insert(ws, "P2", Range::ShiftToRight); }, p13},
    {"P1:P3", "{=A1:A3*10}", "a cell inserted left of P3",
     [](auto& ws) { Insert(ws, "O3", Range::ShiftToRight); }, p13},
    {"P1:P3", "{=A1:A3*10}", "row 2 deleted",
     [](auto& ws) { Delete(ws, "A2:IV2", Range::ShiftUp); }, p13},
    {"P1:P3", "{=A1:A3*10}", "P2 deleted, cells moving up",
     [](auto& ws) { Delete(ws, "P2", Range::ShiftUp); }, p13},
    {"P1:P3", "{=A1:A3*10}", "P1:P2 deleted, cells moving left",
     [](auto& ws) { Delete(ws, "P1:P2", Range::ShiftToLeft); }, p13},
    {"P1:P3", "{=A1:A3*10}", "O2 deleted, cells moving left",
     [](auto& ws) { Delete(ws, "O2", Range::ShiftToLeft); }, p13},
    {"P3:P5", "{=A1:A3*10}", "P2:P3 deleted, cells moving up",
     [](auto& ws) { Delete(ws, "P2:P3", Range::ShiftUp); },
     "Worksheet: cannot change part of an array: Sheet1!P3:P5"},
    {"P1:Q3", "{=A1:A3*{1,2}}", "column Q inserted",
     [](auto& ws) { Insert(ws, "Q1:Q65536", Range::ShiftToRight); },
     "Worksheet: cannot change part of an array: Sheet1!P1:Q3"},
    {"P1:Q3", "{=A1:A3*{1,2}}", "P2:Q2 inserted",
     [](auto& ws) { Insert(ws, "P2:Q2", Range::ShiftDown); },
     "Worksheet: cannot change part of an array: Sheet1!P1:Q3"},
    {"P1:P3", "{=TRANSPOSE(sq)}", "row 3 inserted through a name's array",
     [](auto& ws) { Insert(ws, "A3:IV3", Range::ShiftDown); }, p13},
    // insertions and deletions that move or remove the whole rectangle
    {"P1:P3", "{=A1:A3*10}", "rows 1 and 2 inserted",
     [](auto& ws) { Insert(ws, "A1:IV2", Range::ShiftDown); }, nullptr, "P3:P5",
     ",,;,,;10,,;20,,;30,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "columns A and B inserted",
     [](auto& ws) { Insert(ws, "A1:B65536", Range::ShiftToRight); }, nullptr, "R1:R3",
     ",,10;,,20;,,30;,,;,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "P1:P3 inserted, cells moving down",
     [](auto& ws) { Insert(ws, "P1:P3", Range::ShiftDown); }, nullptr, "P4:P6",
     ",,;,,;,,;10,,;20,,;30,,"},
    {"P1:P3", "{=A1:A3*10}", "a cell inserted below",
     [](auto& ws) { Insert(ws, "P4", Range::ShiftDown); }, nullptr, "P1:P3",
     "10,,;20,,;30,,;,,;,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "O1:O3 deleted, cells moving left",
     [](auto& ws) { Delete(ws, "O1:O3", Range::ShiftToLeft); }, nullptr, "O1:O3",
     ",,;,,;,,;,,;,,;,,"},
    {"P3:P5", "{=A1:A3*10}", "P1:P2 deleted, cells moving up",
     [](auto& ws) { Delete(ws, "P1:P2", Range::ShiftUp); }, nullptr, "P1:P3",
     "10,,;20,,;30,,;,,;,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "rows 1 to 3 deleted",
     [](auto& ws) { Delete(ws, "A1:IV3", Range::ShiftUp); }, nullptr, nullptr, ",,;,,;,,;,,;,,;,,"},
    {"P1:Q3", "{=A1:A3*{1,2}}", "P1:Q1 inserted",
     [](auto& ws) { Insert(ws, "P1:Q1", Range::ShiftDown); }, nullptr, "P2:Q4",
     ",,;1,2,;2,4,;3,6,;,,;,,"},
    {"P1:P3", "{=TRANSPOSE(sq)}", "rows 1 and 2 inserted above a name's array",
     [](auto& ws) { Insert(ws, "A1:IV2", Range::ShiftDown); }, nullptr, "P3:P5",
     ",,;,,;2,,;2,,;2,,;,,"},
    // writes to part of the rectangle
    {"P1:P2", "{=A1:A2*10}", "one cell of two written",
     [](auto& ws) { ws.Range("P2").Formula("=5"); },
     "Range: cannot change part of an array: Sheet1!P1:P2"},
    {"P1:P3", "{=A1:A3*10}", "a value written", [](auto& ws) { WriteNumbers(ws, "P1", {7}); }, r13},
    {"P1:P3", "{=A1:A3*10}", "a cell cleared", [](auto& ws) { ws.Range("P3").Formula(""); }, r13},
    {"P1:P3", "{=A1:A3*10}", "a rectangle across its edge written",
     [](auto& ws) { ws.Range("O2:Q5").Formula("7"); }, r13},
    {"P1:P3", "{=A1:A3*10}", "an array formula over part of it",
     [](auto& ws) { ws.Range("P1:P2").Formula("{=1}"); }, r13},
    {"P1:P3", "{=A1:A3*10}", "every cell but one written",
     [](auto& ws) {
         WriteNumbers(ws, "P1:P3", {1, none, 3});
     },
     r13},
    {"P1:P3", "{=A1:A3*10}", "a cell written through the kernel",
     [](auto& ws) { ws.GetKernel().GetCell(15, 1)->SetValue(expression_ptr(new number(1))); },
     "Cell: cannot change part of an array: Sheet1!P1:P3"},
    // one cell moved or removed through the kernel
    {"P1:P3", "{=A1:A3*10}", "a cell moved out through the kernel",
     [](auto& ws) { ws.GetKernel().MoveCell(15, 1, 17, 1); }, p13},
    {"P1:P3", "{=A1:A3*10}", "a cell moved onto it through the kernel",
     [](auto& ws) { ws.GetKernel().MoveCell(0, 4, 15, 2); }, p13},
    {"P1:P3", "{=A1:A3*10}", "a cell removed through the kernel",
     [](auto& ws) { ws.GetKernel().RemoveCell(0, 15); }, p13},
    {"P1", "{=A1*10}", "an array formula of one cell moved through the kernel",
     [](auto& ws) { ws.GetKernel().MoveCell(15, 0, 16, 1); }, nullptr, "Q2", ",,;,10,;,,;,,;,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "a cell moved beside it through the kernel",
     [](auto& ws) { ws.GetKernel().MoveCell(0, 4, 16, 0); }, nullptr, "P1:P3",
     "10,5,;20,,;30,,;,,;,,;,,"},
    // writes of the whole rectangle
    {"P1:P3", "{=A1:A3*10}", "the rectangle written",
     [](auto& ws) { ws.Range("P1:P3").Formula("7"); }, nullptr, nullptr, "7,,;7,,;7,,;,,;,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "a rectangle around it cleared",
     [](auto& ws) { ws.Range("O1:Q4").Formula(""); }, nullptr, nullptr, ",,;,,;,,;,,;,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "values over it, one left out outside it",
     [](auto& ws) {
         WriteNumbers(ws, "P1:P4", {1, 2, 3, none});
     },
     nullptr, nullptr, "1,,;2,,;3,,;,,;,,;,,"},
    {"P1:P3", "{=A1:A3*10}", "another array formula over it",
     [](auto& ws) { ws.Range("P1:Q3").Formula("{=A3:A5*{1,2}}"); }, nullptr, "P1:Q3",
     "3,6,;4,8,;5,10,;,,;,,;,,"},
};

// Every cell of the rectangle is a member of one array formula that has no other member.
::testing::AssertionResult OneArray(Interface::Worksheet& ws, std::string const& where) {
    Range const r = ws.Range(where);
    Kernel::Worksheet& sheet = ws.GetKernel();
    Extension::array_block const* block = nullptr;
    for (int row = r.Row(); row < r.Row() + r.Height(); ++row)
        for (int column = r.Column(); column < r.Column() + r.Width(); ++column) {
            Kernel::Cell const* const cell = sheet.FindCell(column, row);
            auto const* const member =
                cell ? dynamic_cast<Extension::array_adapter const*>(cell->GetAdapter()) : nullptr;
            if (!member || !member->block() || (block && member->block() != block))
                return ::testing::AssertionFailure() << "not one array formula at " << where;
            block = member->block();
        }
    if (block->member_count() != std::size_t(r.Width()) * r.Height() || !block->intact())
        return ::testing::AssertionFailure() << "more members than " << where;
    return ::testing::AssertionSuccess();
}

std::string FileText(std::string const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Count(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ArrayFormulas, StayWhole) {
    std::string const path = Scratch("orvex-whole-array-", "book.xml");
    for (WholeArrayCase const& c : whole_array_cases) {
        SCOPED_TRACE(c.change);
        Application app;
        Interface::Workbook& book = *app.Workbooks()->Add();
        Interface::Worksheet& ws = *book.Worksheets()->Item(0);
        for (int r = 1; r <= 5; ++r)
            ws.Range("A" + std::to_string(r)).Formula(std::to_string(r));
        book.Names()->Add("sq", "=Sheet1!$A$1:$A$5*2");
        ws.Range(c.cells).Formula(c.formula);
        ASSERT_TRUE(OneArray(ws, c.cells));
        if (c.refused) {
            std::string const before = Joined(ws.Range("A1:T9"));
            book.SaveAs(path);
            std::string const saved = FileText(path);
            try {
                c.apply(ws);
                ADD_FAILURE() << "not refused";
            } catch (std::logic_error const& e) {
                EXPECT_STREQ(e.what(), c.refused);
            }
            EXPECT_TRUE(OneArray(ws, c.cells));
            EXPECT_EQ(Joined(ws.Range("A1:T9")), before);
            book.SaveAs(path);
            EXPECT_EQ(FileText(path), saved);
            continue;
        }
        c.apply(ws);
        EXPECT_EQ(Joined(ws.Range("P1:R6")), c.shown);
        if (c.after) {
            EXPECT_TRUE(OneArray(ws, c.after));
        }
        std::string const live = Joined(ws.Range("A1:T9"));
        book.SaveAs(path);
        // The rectangle is written once, on its top-left cell.
        EXPECT_EQ(Count(FileText(path), "ss:ArrayRange"), c.after ? 1u : 0u);
        Application other;
        other.Workbooks()->Open(path);
        Interface::Workbook& again = *other.Workbooks()->Item(0);
        EXPECT_EQ(Joined(again.Worksheets()->Item(0)->Range("A1:T9")), live);
        if (c.after) {
            EXPECT_TRUE(OneArray(*again.Worksheets()->Item(0), c.after));
        }
    }
    std::filesystem::remove(path);
}

TEST(ArrayFormulas, SelfReferenceIsACircle) {
    ArrayBook b;
    b.ws->Range("E1:E3").Formula("{=E1:E3+1}");
    EXPECT_EQ(b.shown("E1:E3"), "#REF!;#REF!;#REF!");
}

// An edit of the sheet, then what the moved cells show, a member's text (where one is
// named), and what they show once a cell they read is written.
struct StructuralEdit {
    char const* cells;
    char const* formula;
    char const* edited;
    void (*edit)(Range const&);
    char const* moved;
    char const* shown;
    char const* member; // null: no text checked
    char const* member_text;
    char const* written;
    char const* value;
    char const* shown_after;
};

// A move of the whole rectangle moves it (one that would cut it: StayWhole).
TEST(ArrayFormulas, StructuralEdits) {
    StructuralEdit const cases[] = {
        // everything moves down a row
        {"E1:E3", "{=A1:A3*B1:B3}", "A1:H1", [](Range const& r) { r.Insert(Range::ShiftDown); },
         "E2:E4", "4;10;18", "E2", "{=A2:A4*B2:B4}", "A4", "0", "4;10;0"},
        // the whole rectangle moves right
        {"E1:F2", "{=A1:B2}", "E1:E2", [](Range const& r) { r.Insert(Range::ShiftToRight); },
         "F1:G2", "1,4;2,5", nullptr, nullptr, "B1", "9", "1,9;2,5"},
    };
    for (StructuralEdit const& c : cases) {
        ArrayBook b;
        b.ws->Range(c.cells).Formula(c.formula);
        c.edit(b.ws->Range(c.edited));
        EXPECT_EQ(b.shown(c.moved), c.shown) << c.edited;
        if (c.member) {
            EXPECT_EQ(b.ws->Range(c.member).Formula(), c.member_text) << c.edited;
        }
        b.ws->Range(c.written).Formula(c.value);
        EXPECT_EQ(b.shown(c.moved), c.shown_after) << c.edited;
    }
    {
        // Each cell shows its own row and column, wherever the rectangle moves.
        ArrayBook b;
        b.ws->Range("E1:F2").Formula("{=ROW()*10+COLUMN()}");
        EXPECT_EQ(b.shown("E1:F2"), "15,16;25,26");
        b.ws->Range("A1:H1").Insert(Range::ShiftDown);
        EXPECT_EQ(b.shown("E2:F3"), "25,26;35,36");
        b.ws->Range("A1:A3").Insert(Range::ShiftToRight);
        EXPECT_EQ(b.shown("F2:G3"), "26,27;36,37");
    }
}

TEST(ArrayFormulas, SaveAndReopenKeepTextRectangleAndResults) {
    std::string const path = Scratch("orvex-arrays-", "kept.xml");
    {
        ArrayBook b;
        b.ws->Range("E1:F3").Formula("{=A1:A3*{1,2}}");
        b.ws->Range("H1:H3").Formula("{=A1:A3*B1:B3}");
        // A hole, as a file's array formula may have: each member saved alone.
        b.ws->GetKernel().RemoveCell(1, 7, Kernel::Worksheet::PartOfArray::cut);
        b.ws->Range("H2").Formula("7");
        b.ws->Range("J1").Formula("{=SUM(A1:A3)}");
        b.ws->Range("K2:L3").Formula("{=ROW()*10+COLUMN()}");
        EXPECT_EQ(b.shown("E1:F3"), "1,2;2,4;3,6");
        EXPECT_EQ(b.shown("K2:L3"), "31,32;41,42");
        b.book->SaveAs(path);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("ss:ArrayRange=\"RC:R[2]C[1]\""), std::string::npos);
        EXPECT_NE(text.str().find("ss:ArrayRange=\"R[-2]C\""), std::string::npos);
    }
    Application app;
    app.Workbooks()->Open(path);
    Interface::Workbook* book = app.Workbooks()->Item(0);
    Interface::Worksheet* ws = book->Worksheets()->Item(0);
    EXPECT_EQ(ws->Range("F3").Formula(), "{=A1:A3*{ 1, 2 }}");
    EXPECT_EQ(ws->Range("H3").Formula(), "{=A1:A3*B1:B3}");
    EXPECT_EQ(ws->Range("H2").Formula(), "7");
    EXPECT_EQ(ws->Range("J1").Formula(), "{=SUM(A1:A3)}");
    EXPECT_EQ(ws->Range("L3").Formula(), "{=ROW()*10+COLUMN()}");
    auto_range const placed = ws->Range("K2:L3").Value();
    EXPECT_EQ(Book::shown(placed.get(0, 0)), "31");
    EXPECT_EQ(Book::shown(placed.get(1, 1)), "42");
    ws->Range("A3").Formula("10");
    auto_range const v = ws->Range("E1:H3").Value();
    EXPECT_EQ(Book::shown(v.get(1, 2)), "20");
    EXPECT_EQ(Book::shown(v.get(3, 2)), "60");
    EXPECT_EQ(Book::shown(v.get(3, 0)), "4");
    std::filesystem::remove(path);
}

} // namespace
