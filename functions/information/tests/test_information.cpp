// The information functions as formula text through the parser and the kernel:
// a table of value kinds against the functions that inspect one value, CELL and
// INFO, and the INFO directory as the host provides it.
#include "formula_cases.hpp"

#include <orvex/formula/parser.hpp>
#include <orvex/functions/information.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

using namespace Orvex::Spreadsheet;
using function_testing::cell;
using function_testing::formula_case;
using function_testing::text;

// The functions of one value, in the order of a kind's expected results.
char const* const inspectors[] = {"ISBLANK", "ISERR",     "ISERROR",  "ISEVEN",    "ISLOGICAL",
                                  "ISNA",    "ISNONTEXT", "ISNUMBER", "ISODD",     "ISREF",
                                  "ISTEXT",  "N",         "TYPE",     "ERROR.TYPE"};

// One argument, written as formula text, with its results. The order of expected must match
// inspectors, because the two are paired by index; cells lists what the sheet holds for that row.
struct kind_row {
    text argument;
    std::vector<text> expected; // one per inspector
    std::vector<cell> cells = {};
};

// Short names for the results that recur, so that the table's columns stay aligned. NA is the text
// of the error here, not the function.
constexpr text T = "TRUE", F = "FALSE", V = "#VALUE!", NA = "#N/A";

// clang-format off
std::vector<kind_row> const kinds{
    //  argument       ISBLANK ISERR ISERROR ISEVEN ISLOGICAL ISNA ISNONTEXT ISNUMBER ISODD ISREF ISTEXT N      TYPE  ERROR.TYPE
    {"2",              {F, F, F, T, F, F, T, T, F, F, F, "2", "1", NA}},
    {"2.9",            {F, F, F, T, F, F, T, T, F, F, F, "2.9", "1", NA}},
    {"-1.5",           {F, F, F, T, F, F, T, T, F, F, F, "-1.5", "1", NA}},
    {"-3",             {F, F, F, F, F, F, T, T, T, F, F, "-3", "1", NA}},
    {"\"4\"",          {F, F, F, T, F, F, F, F, F, F, T, "0", "2", NA}},
    {"\"50%\"",        {F, F, F, T, F, F, F, F, F, F, T, "0", "2", NA}},
    {"\"x\"",          {F, F, F, V, F, F, F, F, V, F, T, "0", "2", NA}},
    {"\"\"",           {F, F, F, V, F, F, F, F, V, F, T, "0", "2", NA}},
    {"TRUE",           {F, F, F, F, T, F, T, F, T, F, F, "1", "4", NA}},
    {"FALSE",          {F, F, F, T, T, F, T, F, F, F, F, "0", "4", NA}},
    {"A1",             {T, F, F, T, F, F, T, F, F, T, F, "0", "1", NA}, {{"A1", ""}}},
    {"A1",             {T, F, F, T, F, F, T, F, F, T, F, "0", "1", NA}},
    {"A1",             {F, F, F, V, F, F, F, F, V, T, T, "0", "2", NA}, {{"A1", "=\"\""}}},
    {"A1",             {F, F, F, F, F, F, T, T, T, T, F, "7", "1", NA}, {{"A1", "=3+4"}}},
    {"",               {F, F, F, V, F, F, T, F, V, F, F, "0", V, NA}},
    {"#N/A",           {F, F, T, NA, F, T, T, F, NA, F, F, NA, "16", "7"}},
    {"#REF!",          {F, T, T, "#REF!", F, F, T, F, "#REF!", F, F, "#REF!", "16", "4"}},
    {"1/0",            {F, T, T, "#DIV/0!", F, F, T, F, "#DIV/0!", F, F, "#DIV/0!", "16", "2"}},
    {"A1",             {F, T, T, "#NUM!", F, F, T, F, "#NUM!", T, F, "#NUM!", "16", "6"}, {{"A1", "#NUM!"}}},
    {"{1,2}",          {F, F, F, F, F, F, T, F, T, F, F, "1", "64", NA}},
    {"{#N/A}",         {F, F, F, V, F, F, T, F, V, F, F, "0", "64", NA}},
    // A range gives the cell the formula's row crosses (Z100's: A100), else #VALUE!.
    {"A99:A101",       {F, F, F, F, F, F, T, T, T, T, F, "1", V, NA}, {{"A100", "1"}}},
    {"A1:B2",          {F, T, T, V, F, F, T, F, V, T, F, V, V, "3"}, {{"A1", "1"}}},
    {"(A1,B2)",        {F, T, T, V, F, F, T, F, V, T, F, V, V, "3"}, {{"A1", "1"}}},
};
// clang-format on

std::vector<formula_case> kind_cases() {
    std::vector<formula_case> out;
    // Crosses each row with each inspector: the row 2.9 yields 14 formulas, from ISBLANK(2.9) to
    // ERROR.TYPE(2.9). The row with an empty argument yields calls such as ISBLANK(). A row with
    // too few results throws at at(i) instead of reading past the end; surplus results would go
    // unnoticed.
    for (kind_row const& row : kinds)
        for (std::size_t i = 0; i < std::size(inspectors); ++i)
            out.push_back({std::string(inspectors[i]) + "(" + row.argument.str() + ")",
                           row.expected.at(i), row.cells});
    return out;
}

// The large values sit at the edges of number formats. 9007199254740991 is 2^53 - 1, the largest
// odd double, and the next value is even. 2147483649 does not fit a signed 32-bit integer, so
// parity taken through one would fail. -2147483648.5 floors to -2147483649, which is odd.
std::vector<formula_case> const numbers{
    // The parity of the floor, exactly, at any size.
    {"ISEVEN(1E10)", "TRUE"},
    {"ISEVEN(1E16)", "TRUE"},
    {"ISODD(1E16)", "FALSE"},
    {"ISEVEN(-1E300)", "TRUE"},
    {"ISODD(2147483649)", "TRUE"},
    {"ISEVEN(-2147483649)", "FALSE"},
    {"ISODD(-2147483648.5)", "TRUE"},
    {"ISODD(9007199254740991)", "TRUE"},
    {"ISEVEN(9007199254740992)", "TRUE"},
    {"ISODD(0.999999)", "FALSE"},
    {"ISODD(-0.5)", "TRUE"},
    {"ISODD(TRUE)", "TRUE"},
    {"ISEVEN(\"4\")", "TRUE"},
    {"ISODD(#DIV/0!)", "#DIV/0!"},
    // A text is 0, written or referenced, numeric or not.
    {"N(\"12\")", "0"},
    {"N(\"1e3\")", "0"},
    {"N(A1)", "0", {{"A1", "\"7\""}}},
    {"N(A1)", "7", {{"A1", "7"}}},
    {"N(\"7\")", "0"},
    {"N(\" 12\")", "0"},
    {"N(TRUE)", "1"},
    {"N(#REF!)", "#REF!"},
    {"N(A1:B2)", "#VALUE!"},
    {"N(A99:A101)", "5", {{"A100", "5"}}},
    {"N({\"7\",2})", "0"},
    {"N({3,\"7\"})", "3"},
    {"NA()", "#N/A"},
    {"ISNA(NA())", "TRUE"},
    {"ERROR.TYPE(#NULL!)", "1"},
    {"ERROR.TYPE(#DIV/0!)", "2"},
    {"ERROR.TYPE(#VALUE!)", "3"},
    {"ERROR.TYPE(#REF!)", "4"},
    {"ERROR.TYPE(#NAME?)", "5"},
    {"ERROR.TYPE(#NUM!)", "6"},
    {"ERROR.TYPE(#N/A)", "7"},
    {"ERRORTYPE(#N/A)", "7"},
    {"error.type(1)", "#N/A"},
    {"ERROR.TYPE(\"x\")", "#N/A"},
    {"ERROR.TYPE({#N/A})", "#N/A"},
    {"ISERROR(NOSUCHNAME())", "TRUE"},
    {"TYPE(\"\")", "2"},
    {"TYPE({1,2})", "64"},
    // A cell reference gives TYPE its cell's value, as written or computed.
    {"TYPE(A1)", "2", {{"A1", "x"}}},
    {"TYPE(INDIRECT(\"A1\"))", "4", {{"A1", "TRUE"}}},
    // A range of one cell gives its cell's value too (Gnumeric and LibreOffice); a
    // range of several cells is no value.
    {"TYPE(A1:A1)", "1", {{"A1", "5"}}},
    {"TYPE(Sheet2!A1:A1)", "2", {{"Sheet2!A1", "x"}}},
    {"TYPE(A1:A1)", "1"},
    {"TYPE(A1:A1)", "16", {{"A1", "#N/A"}}},
    {"TYPE(A1:B1)", "#VALUE!", {{"A1", "5"}}},
    {"ISNONTEXT()", "TRUE"},
    {"ISBLANK()", "FALSE"},
    {"ISTEXT(A1:B2)", "FALSE", {{"A1", "x"}}},
};

// Several rows fix the order of the checks. CELL(#N/A,#REF!) gives the first argument's error, and
// CELL("rows",#REF!) gives #REF! because the target's kind is tested before the key is looked up.
// A union is refused although ISREF accepts it. Indexes count from zero, so column AA has index 26
// and gives 27.
std::vector<formula_case> const cells{
    {"CELL(\"ROW\",B3)", "3"},
    {"CELL(\"col\",B3)", "2"},
    {"CELL(\"Col\",AA10)", "27"},
    {"CELL(\"address\",B3)", "\"$B$3\""},
    {"CELL(\"address\",$B$3)", "\"$B$3\""},
    {"CELL(\"address\",Sheet2!B3)", "\"Sheet2!$B$3\""},
    {"CELL(\"address\",AB100)", "\"$AB$100\""},
    {"CELL(\"type\",B3)", "\"b\""},
    {"CELL(\"type\",B4)", "\"l\"", {{"B4", "x"}}},
    {"CELL(\"type\",B4)", "\"v\"", {{"B4", "4"}}},
    {"CELL(\"TYPE\",B4:C5)", "\"v\"", {{"B4", "#N/A"}}},
    {"CELL(\"contents\",B3)", "#DIV/0!", {{"B3", "=1/0"}}},
    {"CELL(\"contents\",B3)", "0"},
    {"CELL(\"contents\",B3)", "\"x\"", {{"B3", "x"}}},
    {"CELL(\"contents\",B3)", "5", {{"B3", "=2+3"}}},
    {"CELL(\"width\",B3)", "#VALUE!"},
    {"CELL(\" row\",B3)", "#VALUE!"},
    {"CELL(1,B3)", "#VALUE!"},
    {"CELL(\"row\",B3:C4)", "3"},
    {"CELL(\"row\",B3:B3)", "3"},
    {"CELL(\"col\",C3:D4)", "3"},
    {"CELL(\"address\",Sheet2!C3:D4)", "\"Sheet2!$C$3\""},
    {"CELL(\"contents\",B3:C4)", "7", {{"B3", "7"}, {"C4", "9"}}},
    {"CELL(\"width\",B3:C4)", "#VALUE!"},
    {"CELL(\"row\",(B3,C4))", "#VALUE!"},
    {"CELL(\"row\",5)", "#VALUE!"},
    {"CELL(\"row\")", "#VALUE!"},
    {"CELL(#N/A,B3)", "#N/A"},
    {"CELL(#N/A,#REF!)", "#N/A"},
    {"CELL(\"row\",#REF!)", "#REF!"},
    {"CELL(\"rows\",#REF!)", "#REF!"},
    {"CELL({\"row\",\"col\"},B3)", "3"},
    {"CELL(B1,B3)", "2", {{"B1", "COL"}}},
};

// A key must be a text, so INFO(1) fails, and an array gives its first element as the key, so the
// "x" in {"system","x"} is not looked at.
std::vector<formula_case> const infos{
    {"INFO(\"RECALC\")", "\"Automatic\""},
    {"INFO(\"Release\")", "\"11.0\""},
    {"INFO(\"system\")", "\"pcdos\""},
    {"INFO(\"ovk\")", "\"4.2\""},
    {"INFO(\"origin\")", "\"$A:$A$1\""},
    {"INFO(\"author\")", "\"Orvex Spreadsheet\""},
    {"INFO({\"system\",\"x\"})", "\"pcdos\""},
    {"INFO(\" system\")", "#VALUE!"},
    {"INFO(1)", "#VALUE!"},
    {"INFO(\"version\")", "#VALUE!"},
    {"INFO(#N/A)", "#N/A"},
    {"INFO()", "#VALUE!"},
};

// The results for ISREF follow how the argument is written, not what the cell holds: the A1 rows
// give TRUE whether the cell is blank, a text or an error.
TEST(information, KindsOfValue) {
    function_testing::check_all(kind_cases());
}

TEST(information, NumbersAndErrors) {
    function_testing::check_all(numbers);
}

TEST(information, Cell) {
    function_testing::check_all(cells);
}

// The key "directory" has no row in this list because its result depends on the process and the
// provider; the directory tests below cover it.
TEST(information, Info) {
    function_testing::check_all(infos);
}

// Fails when a function is in the library's table but in none of the lists. All four lists are
// needed: NA is called only in numbers, CELL only in cells and INFO only in infos.
TEST(information, EveryFunctionHasARow) {
    // Kept in a local because kind_cases returns by value and the check is given the list's
    // address.
    std::vector<formula_case> const all = kind_cases();
    function_testing::expect_a_row_for_every_function(Expression::information_functions(),
                                                      {&all, &numbers, &cells, &infos});
}

// A workbook of one sheet whose formulas are written and read directly.
struct book {
    Kernel::Workbook kernel;

    book() { function_testing::add_sheets(kernel, {"Sheet1"}); }
    // Dereferenced without a test, which relies on the constructor having added the sheet.
    Kernel::Worksheet& sheet() { return *kernel.GetWorksheetAt(0); }
    // Column first, both counted from zero: at(1, 2) is B3.
    Kernel::Cell& at(unsigned column, unsigned row) { return *sheet().GetCell(column, row); }
    // Writes the formula and returns the cell's value by reference. The tests read that result
    // before they write to the cell again, and new ones should do the same.
    Expression::expression const& write(Kernel::Cell& cell, std::string const& formula) {
        FormulaParser::FormulaParser(&kernel).WriteFormula(cell, false, formula);
        return cell.get_value();
    }
    // Compares the exact type, which makes the static_cast below valid. Another kind of value
    // comes back as a message naming it, so a failed expectation shows what the cell held.
    std::string text(Kernel::Cell& cell, std::string const& formula) {
        Expression::expression const& v = write(cell, formula);
        if (typeid(v) == typeid(Expression::string))
            return static_cast<Expression::string const&>(v).text();
        return "not a text: " + v.type();
    }
};

// INFO("directory") asks the workbook's provider: the process's working
// directory unless the host set another; none, or one that fails, is #N/A.
TEST(information, DirectoryFromTheProvider) {
    book b;
    Kernel::Cell& here = b.at(0, 0);
    Kernel::CellContext at_here(here);
    // No provider has been set yet, so this covers the default one.
    EXPECT_EQ(b.text(here, "=INFO(\"directory\")"), std::filesystem::current_path().string());
    // The formula is written again after each change of provider, so each expectation looks at a
    // fresh result.
    b.kernel.SetDirectoryProvider([] { return std::string("/fixed/place"); });
    EXPECT_EQ(b.text(here, "=INFO(\"Directory\")"), "/fixed/place");
    // An empty provider is caught by INFO's own test before the call.
    b.kernel.SetDirectoryProvider(nullptr);
    EXPECT_EQ(b.write(here, "=INFO(\"directory\")").std_string(at_here), "#N/A");
    // This provider exists and fails when called, which takes the other path to #N/A: INFO catches
    // whatever it throws. The result is an error value, so it is read with std_string and not with
    // text().
    b.kernel.SetDirectoryProvider([]() -> std::string { throw std::runtime_error("gone"); });
    EXPECT_EQ(b.write(here, "=INFO(\"directory\")").std_string(at_here), "#N/A");
}

// The application hands its provider to the workbooks it has and to later ones.
TEST(information, DirectoryThroughTheObjectModel) {
    Interface::Application app;
    app.SetDiagnostics(nullptr);
    Interface::Workbook* first = app.Workbooks()->Add();
    // Set between the two Add calls on purpose: the first workbook must receive the provider after
    // its creation, the second at its creation.
    app.SetDirectoryProvider([] { return std::string("/host/dir"); });
    Interface::Workbook* second = app.Workbooks()->Add();
    // The local pointer holds the value while its text is made. The cast is to a reference, so
    // anything that is not a value throws std::bad_cast and fails the test.
    auto shown = [](Interface::Workbook* wb) {
        Expression::expression_ptr const v = wb->Range("Sheet1!A1").Value()(0, 0);
        return dynamic_cast<Expression::value const&>(*v).std_string();
    };
    for (Interface::Workbook* wb : {first, second}) {
        wb->Range("Sheet1!A1").Formula("=INFO(\"directory\")");
        EXPECT_EQ(shown(wb), "/host/dir");
    }
    app.SetDirectoryProvider(nullptr);
    // The formula is not written again here. The new result appears because INFO is volatile and
    // computes again for this read.
    EXPECT_EQ(shown(first), "#N/A");
}

// CELL and INFO compute again before every read.
TEST(information, CellAndInfoAreVolatile) {
    book b;
    b.write(b.at(0, 0), "=CELL(\"row\",B3)");
    b.write(b.at(0, 1), "=INFO(\"system\")");
    // The counterpart: ISREF takes a reference as CELL does, yet must not be marked volatile.
    b.write(b.at(0, 2), "=ISREF(B3)");
    EXPECT_TRUE(b.kernel.IsVolatile(&b.at(0, 0)));
    EXPECT_TRUE(b.kernel.IsVolatile(&b.at(0, 1)));
    EXPECT_FALSE(b.kernel.IsVolatile(&b.at(0, 2)));
}

// ISREF of a defined name that stands for a cell or a range; CELL through one (a
// range by its top-left cell).
TEST(information, NamesStandForReferences) {
    book b;
    FormulaParser::FormulaParser parser(&b.kernel);
    b.kernel.AddDefinedName("one", parser.ParseDefinedName(false, "=Sheet1!$B$3"));
    b.kernel.AddDefinedName("block", parser.ParseDefinedName(false, "=Sheet1!$B$3:$C$4"));
    // A name for a constant: evaluating it gives a number, so ISREF must be FALSE although the
    // argument is a name.
    b.kernel.AddDefinedName("four", Expression::expression_ptr(new Expression::number(4)));
    // This is B3, the cell that "one" names and the top-left cell of "block".
    b.at(1, 2).SetValue(Expression::expression_ptr(new Expression::number(9)));
    Kernel::Cell& here = b.at(0, 0);
    Kernel::CellContext at_here(here);
    // A name is not a cell reference as written, so the function has to evaluate it once to reach
    // the reference behind it.
    EXPECT_EQ(b.write(here, "=ISREF(one)").std_string(at_here), "TRUE");
    EXPECT_EQ(b.write(here, "=ISREF(block)").std_string(at_here), "TRUE");
    EXPECT_EQ(b.write(here, "=ISREF(four)").std_string(at_here), "FALSE");
    EXPECT_EQ(b.write(here, "=CELL(\"row\",one)").std_string(at_here), "3");
    EXPECT_EQ(b.write(here, "=CELL(\"contents\",one)").std_string(at_here), "9");
    EXPECT_EQ(b.write(here, "=CELL(\"row\",block)").std_string(at_here), "3");
}

// Formula texts print the worksheet names and every slot of a fixed count.
TEST(information, TextsOfTheFunctions) {
    book b;
    // D4 lies outside the ranges used in the formulas below, so none of them refers to its own
    // cell.
    Kernel::Cell& here = b.at(3, 3);
    Kernel::CellContext at_here(here);
    for (char const* text :
         {"=AND()", "=OR(A1,TRUE)", "=IF(A1>0,1,)", "=NOT(A1)", "=TRUE()", "=FALSE()",
          "=ERROR.TYPE(A1)", "=NA()", "=ISREF(A1:B2)", "=CELL(\"row\",A1)", "=INFO(\"system\")",
          "=DSUM(A1:B3,\"x\",C1:C2)", "=DVARP(A1:B3,2,C1:C2)"}) {
        b.write(here, text);
        // Reads the cell's content and not its value, so this compares the formula after a round
        // trip through the parser. The empty last slot of =IF(A1>0,1,) must survive it.
        EXPECT_EQ((*here.c_ptr())->std_string(at_here), text);
    }
    // The spelling without the dot is accepted on input, but the text printed back is the traits'
    // name, ERROR.TYPE.
    b.write(here, "=errortype(A1)");
    EXPECT_EQ((*here.c_ptr())->std_string(at_here), "=ERROR.TYPE(A1)");
}

// A date-time value: a number for TYPE and N, not for ISNUMBER.
TEST(information, DateTimeIsNoNumber) {
    book b;
    // B1 gets the value directly, since the test needs a datetime object and not a plain number.
    b.at(1, 0).SetValue(Expression::expression_ptr(new Expression::datetime(36526.0)));
    Kernel::Cell& here = b.at(0, 0);
    Kernel::CellContext at_here(here);
    // ISNUMBER tests for the exact kind, and a datetime is a different one from number.
    EXPECT_EQ(b.write(here, "=ISNUMBER(B1)").std_string(at_here), "FALSE");
    EXPECT_EQ(b.write(here, "=TYPE(B1)").std_string(at_here), "1");
    EXPECT_EQ(b.write(here, "=N(B1)").std_string(at_here), "36526");
    // ISEVEN converts its argument, so the date-time counts as 36526, which is even.
    EXPECT_EQ(b.write(here, "=ISEVEN(B1)").std_string(at_here), "TRUE");
}

} // namespace
