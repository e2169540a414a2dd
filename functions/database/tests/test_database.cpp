// The database functions as formula text through the parser and the kernel: one
// fixture of criteria ranges against the eleven statistics, the filter's rules,
// the field and range arguments, and a check that no walk creates a cell.
// Expected statistics: exact rational arithmetic, rounded to double.
#include "formula_cases.hpp"

#include <orvex/formula/parser.hpp>
#include <orvex/functions/database.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <gtest/gtest.h>

namespace {

using namespace Orvex::Spreadsheet;
using function_testing::cell;
using function_testing::formula_case;

constexpr double t = 1e-15;

// A1:D8: Name, Age, Score, City; C4 holds a text, B6 the text 30, B8 nothing.
std::vector<cell> const table{
    {"A1", "Name"},  {"B1", "Age"},    {"C1", "Score"}, {"D1", "City"}, {"A2", "a"},
    {"B2", "30"},    {"C2", "10"},     {"D2", "Paris"}, {"A3", "b"},    {"B3", "25"},
    {"C3", "20"},    {"D3", "Rome"},   {"A4", "c"},     {"B4", "30"},   {"C4", "x"},
    {"D4", "Paris"}, {"A5", "d"},      {"B5", "40"},    {"C5", "5"},    {"D5", "rome"},
    {"A6", "e"},     {"B6", "\"30\""}, {"C6", "7"},     {"D6", "Oslo"}, {"A7", "f"},
    {"B7", "-5"},    {"C7", "3"},      {"D7", "\"\""},  {"A8", "g"},    {"C8", "1"},
    {"D8", "Paris"},
};

std::vector<cell> with(std::vector<cell> criteria) {
    std::vector<cell> cells = table;
    cells.insert(cells.end(), criteria.begin(), criteria.end());
    return cells;
}

char const* const statistics[] = {"DAVERAGE", "DCOUNT",  "DGET", "DMAX", "DMIN", "DPRODUCT",
                                  "DSTDEV",   "DSTDEVP", "DSUM", "DVAR", "DVARP"};

struct selection {
    char const* what;
    char const* range; // the criteria range
    std::vector<cell> criteria;
    std::vector<function_testing::text> expected; // one per statistic
};

// clang-format off
std::vector<selection> const selections{
    {"every record: a criteria row without tests", "F1:F2",
     {{"F1", "Age"}, {"F2", ""}},
     {"7.666666666666667", "6", "#NUM!", "20", "1", "21000", "6.801960501698511", "6.209312003399052", "46", "46.266666666666666", "38.55555555555556"}},
    {"Age equal to 30: the text 30 too; DGET takes the text x too", "F1:F2",
     {{"F1", "Age"}, {"F2", "30"}},
     {"8.5", "2", "#NUM!", "10", "7", "70", "2.1213203435596424", "1.5", "17", "4.5", "2.25"}},
    {"(Age above 28 and City paris) or Age below 26", "F1:G3",
     {{"F1", "Age"}, {"G1", "City"}, {"F2", ">28"}, {"G2", "paris"}, {"F3", "<26"}},
     {"11", "3", "#NUM!", "20", "3", "600", "8.54400374531753", "6.97614984548545", "33", "73", "48.666666666666664"}},
    {"no record", "F1:F2",
     {{"F1", "Age"}, {"F2", ">100"}},
     {"#DIV/0!", "0", "#VALUE!", "0", "0", "0", "#NUM!", "#NUM!", "0", "#NUM!", "#NUM!"}},
    {"a header in another case, a number as text", "F1:F2",
     {{"F1", "AGE"}, {"F2", "\"40\""}},
     {"5", "1", "5", "5", "5", "5", "#NUM!", "0", "5", "#NUM!", "0"}},
    {"<>30: every record but those equal to 30 (the text 30 too), an empty cell too", "F1:F2",
     {{"F1", "Age"}, {"F2", "<>30"}},
     {"7.25", "4", "#NUM!", "20", "1", "300", "8.65544144839919", "7.495832175282475", "29", "74.91666666666667", "56.1875"}},
    {"<>x: every record whose text is not x, numbers and empty cells too", "F1:F2",
     {{"F1", "Score"}, {"F2", "<>x"}},
     {"7.666666666666667", "6", "#NUM!", "20", "1", "21000", "6.801960501698511", "6.209312003399052", "46", "46.266666666666666", "38.55555555555556"}},
    {"a header the database lacks holds always", "F1:G2",
     {{"F1", "Height"}, {"F2", "5"}, {"G1", "Age"}, {"G2", "=\">28\""}},
     {"7.5", "2", "#NUM!", "10", "5", "50", "3.5355339059327378", "2.5", "15", "12.5", "6.25"}},
};
// clang-format on

// The eleven statistics of one selection.
std::vector<formula_case> cases_of(selection const& s) {
    std::vector<formula_case> out;
    for (std::size_t i = 0; i < std::size(statistics); ++i)
        out.push_back({std::string(statistics[i]) + "(A1:D8,\"Score\"," + s.range + ")",
                       s.expected.at(i), with(s.criteria), t});
    return out;
}

// A database of only its header row, a table without records yet: every statistic
// of no values, over one column or two, the field by number or by name, as for
// records that no criteria row selects. Gnumeric and LibreOffice agree on DCOUNT,
// DSUM, DGET, DSTDEVP and DVARP; DSTDEV and DVAR are Gnumeric's, the others
// LibreOffice's.
std::vector<cell> const headers_only{{"A1", "Name"}, {"B1", "Value"}, {"D1", "Name"},
                                     {"D2", ""},     {"E1", "Value"}, {"E2", ">0"}};
char const* const of_no_values[] = {"#DIV/0!", "0",     "#VALUE!", "0",     "0",    "0",
                                    "#NUM!",   "#NUM!", "0",       "#NUM!", "#NUM!"};

std::vector<formula_case> header_only_cases() {
    char const* const calls[] = {"(A1:B1,1,D1:D2)", "(A1:B1,\"Value\",D1:D2)", "(A1:B1,2,E1:E2)",
                                 "(B1:B1,1,D1:D2)", "(B1:B1,\"value\",E1:E2)", "(B1,1,D1:D2)"};
    std::vector<formula_case> out;
    for (std::size_t i = 0; i < std::size(statistics); ++i)
        for (char const* call : calls)
            out.push_back({std::string(statistics[i]) + call, of_no_values[i], headers_only});
    // The field is still looked for among the headers.
    out.push_back({"DSUM(A1:B1,3,D1:D2)", "#VALUE!", headers_only});
    out.push_back({"DSUM(A1:B1,\"Height\",D1:D2)", "#VALUE!", headers_only});
    out.push_back({"DSUM(A1:B1,1,D1:D1)", "#VALUE!", headers_only});
    return out;
}

std::vector<formula_case> const filter{
    // The text 5 and =5 are numeric tests, and so is -5.
    {"DSUM(A1:D8,3,F1:F2)", "5", with({{"F1", "Score"}, {"F2", "\"5\""}})},
    {"DSUM(A1:D8,3,F1:F2)", "5", with({{"F1", "Score"}, {"F2", "\"=5\""}})},
    {"DSUM(A1:D8,3,F1:F2)", "3", with({{"F1", "Age"}, {"F2", "\"-5\""}})},
    {"DSUM(A1:D8,3,F1:F2)", "3", with({{"F1", "Age"}, {"F2", "-5"}})},
    // Two-character operators.
    {"DSUM(A1:D8,3,F1:F2)", "30", with({{"F1", "Name"}, {"F2", "<=b"}})},
    {"DSUM(A1:D8,3,F1:F2)", "36", with({{"F1", "Name"}, {"F2", ">=b"}})},
    {"DSUM(A1:D8,3,F1:F2)", "23", with({{"F1", "Age"}, {"F2", "<=25"}})},
    // A criterion never fails: a text that reads as no number is a text test,
    // blanks around a number are allowed, "=" alone selects empty cells.
    {"DSUM(A1:D8,3,F1:F2)", "0", with({{"F1", "Age"}, {"F2", "1.2.3"}})},
    {"DSUM(A1:D8,3,F1:F2)", "5", with({{"F1", "Age"}, {"F2", "\" 40\""}})},
    {"DSUM(A1:D8,3,F1:F2)", "1", with({{"F1", "Age"}, {"F2", "\"=\""}})},
    {"DSUM(A1:D8,3,F1:F2)", "0", with({{"F1", "Age"}, {"F2", "\"<\""}})},
    // Texts compare case folded, whole, with wildcards.
    {"DSUM(A1:D8,3,F1:F2)", "10", with({{"F1", "Name"}, {"F2", "A"}})},
    {"DSUM(A1:D8,3,F1:F2)", "10", with({{"F1", "Name"}, {"F2", "\"=A\""}})},
    {"DSUM(A1:D8,3,F1:F2)", "16", with({{"F1", "Name"}, {"F2", ">c"}})},
    {"DSUM(A1:D8,3,F1:F2)", "10", with({{"F1", "Name"}, {"F2", "a*"}})},
    {"DSUM(A1:D8,3,F1:F2)", "25", with({{"F1", "City"}, {"F2", "r?me"}})},
    {"DSUM(A1:D8,3,F1:F2)", "35", with({{"F1", "City"}, {"F2", "<>*a*"}})},
    {"DSUM(A1:D8,3,F1:F2)", "25", with({{"F1", "City"}, {"F2", "rome"}})},
    // An empty text field cell is the empty text; an absent one too.
    {"DSUM(A1:D8,3,F1:F2)", "3", with({{"F1", "City"}, {"F2", "<a"}})},
    // Every criterion under a header applies.
    {"DSUM(A1:D8,3,F1:G2)", "10",
     with({{"F1", "Age"}, {"G1", "Age"}, {"F2", ">26"}, {"G2", "<35"}})},
    {"DSUM(A1:D8,3,F1:G2)", "0",
     with({{"F1", "Age"}, {"G1", "Age"}, {"F2", ">20"}, {"G2", "<3x"}})},
    // A record that two rows select adds once.
    {"DSUM(A1:D8,3,F1:F3)", "22", with({{"F1", "Age"}, {"F2", "30"}, {"F3", ">28"}})},
    // An error in a criteria cell tests for the same error; an error among
    // the selected field values is the result.
    {"DSUM(J1:K4,\"Val\",L1:L2)",
     "#DIV/0!",
     {{"J1", "Key"},
      {"K1", "Val"},
      {"J2", "#N/A"},
      {"K2", "1"},
      {"J3", "x"},
      {"K3", "2"},
      {"J4", "#N/A"},
      {"K4", "=1/0"},
      {"L1", "Key"},
      {"L2", "#N/A"}}},
    // Computed cells count by their values, in the database and the criteria.
    {"DSUM(J1:K4,2,L1:L2)",
     "6",
     {{"J1", "Key"},
      {"K1", "Val"},
      {"J2", "=2+3"},
      {"K2", "=2*3"},
      {"J3", "5"},
      {"K3", "x"},
      {"L1", "=\"KEY\""},
      {"L2", "=\"5\""}}},
    // A criteria range on another sheet.
    {"DCOUNT(A1:D8,\"score\",Sheet2!A1:A2)", "2",
     with({{"Sheet2!A1", "City"}, {"Sheet2!A2", "paris"}})},
    // Two database columns of one header: the leftmost.
    {"DSUM(J1:L3,3,M1:M2)",
     "4",
     {{"J1", "K"},
      {"K1", "K"},
      {"L1", "V"},
      {"J2", "1"},
      {"K2", "2"},
      {"L2", "4"},
      {"J3", "2"},
      {"K3", "1"},
      {"L3", "8"},
      {"M1", "k"},
      {"M2", "1"}}},
};

// A1:E9: trees; the height of the fig is the text 10 and it has no profit.
std::vector<cell> const orchard{
    {"A1", "Tree"},   {"B1", "Height"}, {"C1", "Age"}, {"D1", "Yield"}, {"E1", "Profit"},
    {"A2", "Apple"},  {"B2", "18"},     {"C2", "20"},  {"D2", "14"},    {"E2", "105"},
    {"A3", "Pear"},   {"B3", "12"},     {"C3", "12"},  {"D3", "10"},    {"E3", "96"},
    {"A4", "Cherry"}, {"B4", "13"},     {"C4", "14"},  {"D4", "9"},     {"E4", "105"},
    {"A5", "Apple"},  {"B5", "14"},     {"C5", "15"},  {"D5", "10"},    {"E5", "75"},
    {"A6", "Pear"},   {"B6", "9"},      {"C6", "8"},   {"D6", "8"},     {"E6", "76.8"},
    {"A7", "Apple"},  {"B7", "8"},      {"C7", "9"},   {"D7", "6"},     {"E7", "45"},
    {"A8", "Fig"},    {"B8", "\"10\""}, {"C8", "5"},   {"D8", "4"},     {"A9", "Plum"},
    {"B9", "-5"},     {"C9", "3"},      {"D9", "2"},   {"E9", "30"},
};

std::vector<cell> in_orchard(std::vector<cell> criteria) {
    std::vector<cell> cells = orchard;
    cells.insert(cells.end(), criteria.begin(), criteria.end());
    return cells;
}

// Criteria cells read as COUNTIF reads its criterion; several under one header
// all apply; the counts, DGET and the empty lists.
std::vector<formula_case> const orchard_rows{
    {"DCOUNT(A1:E9,\"Profit\",G1:H2)", "3",
     in_orchard({{"G1", "Height"}, {"H1", "Height"}, {"G2", ">10"}, {"H2", "<16"}})},
    {"DSUM(A1:E9,\"Profit\",G1:H2)", "276",
     in_orchard({{"G1", "Height"}, {"H1", "Height"}, {"G2", ">10"}, {"H2", "<16"}})},
    {"DCOUNT(A1:E9,\"Profit\",G1:G2)", "6", in_orchard({{"G1", "Height"}, {"G2", "<>12"}})},
    {"DCOUNT(A1:E9,\"Age\",G1:G2)", "1", in_orchard({{"G1", "Height"}, {"G2", "10"}})},
    {"DCOUNT(A1:E9,\"Age\",G1:G2)", "1", in_orchard({{"G1", "Height"}, {"G2", "<0"}})},
    {"DCOUNT(A1:E9,\"Age\",G1:G2)", "0", in_orchard({{"G1", "Tree"}, {"G2", "Kiwi"}})},
    {"DCOUNT(A1:E9,\"Profit\",G1:G2)", "0", in_orchard({{"G1", "Tree"}, {"G2", "Fig"}})},
    {"DCOUNT(A1:E9,\"Tree\",G1:G2)", "0", in_orchard({{"G1", "Tree"}, {"G2", "Pear"}})},
    {"DGET(A1:E9,\"Tree\",G1:G2)", "\"Pear\"", in_orchard({{"G1", "Height"}, {"G2", "12"}})},
    {"DGET(A1:E9,\"Height\",G1:G2)", "\"10\"", in_orchard({{"G1", "Tree"}, {"G2", "f*"}})},
    {"DGET(A1:E9,\"Tree\",G1:G2)", "#NUM!", in_orchard({{"G1", "Tree"}, {"G2", "pear"}})},
    {"DGET(A1:E9,\"Tree\",G1:G2)", "#VALUE!", in_orchard({{"G1", "Tree"}, {"G2", "Kiwi"}})},
    // A field cell that holds nothing gives no value, stored or not (Gnumeric and
    // LibreOffice alike).
    {"DGET(A1:E9,\"Profit\",G1:G2)", "#VALUE!",
     in_orchard({{"G1", "Tree"}, {"G2", "Fig"}, {"E8", ""}})},
    {"DGET(A1:E9,\"Age\",G1:H2)", "8",
     in_orchard({{"G1", "Tree"}, {"G2", "Pear"}, {"H1", "Age"}, {"H2", "<10"}})},
    {"DAVERAGE(A1:E9,\"Yield\",G1:G2)", "10", in_orchard({{"G1", "Tree"}, {"G2", "Apple"}})},
    {"DSTDEV(A1:E9,\"Yield\",G1:G2)", "#NUM!", in_orchard({{"G1", "Tree"}, {"G2", "Kiwi"}})},
    {"DVAR(A1:E9,\"Yield\",G1:G2)", "#NUM!", in_orchard({{"G1", "Tree"}, {"G2", "Cherry"}})},
    {"DSTDEVP(A1:E9,\"Yield\",G1:G2)", "0", in_orchard({{"G1", "Tree"}, {"G2", "Cherry"}})},
    {"DSUM(A1:E9,\"Yield\",G1:G2)", "#N/A",
     in_orchard({{"G1", "Tree"}, {"G2", "Apple"}, {"D5", "#N/A"}})},
    {"DMAX(A1:E9,\"Yield\",G1:G2)", "14",
     in_orchard({{"G1", "Tree"}, {"G2", "Apple"}, {"D5", "x"}})},
    {"DCOUNT(A1:E9,\"Yield\",G1:G2)", "2",
     in_orchard({{"G1", "Tree"}, {"G2", "Apple"}, {"D5", "#N/A"}})},
    {"DSUM(A1:E9,\"Profit\",G1:G3)", "330",
     in_orchard({{"G1", "TREE"}, {"G2", "=\"=cherry\""}, {"G3", "<=b"}})},
};

std::vector<formula_case> const arguments{
    {"DSUM(A1:D8,3,F1:F2)", "46", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,3.9,F1:F2)", "46", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,2,F1:F2)", "120", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,\"SCORE\",F1:F2)", "46", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,0,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,-1,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,5,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,1E10,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,\"Height\",F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,\"3\",F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,TRUE,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,#N/A,F1:F2)", "#N/A", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,{\"Score\",1},F1:F2)", "46", with({{"F1", "Age"}})},
    {"DSUM(J1:J3,TRUE,L1:L2)", "3", {{"J1", "TRUE"}, {"J2", "1"}, {"J3", "2"}, {"L1", "x"}}},
    // A cell reference is a range of one row, whatever its cell holds: no records
    // (Gnumeric #NUM!, LibreOffice its error of a wrong argument).
    {"DSUM(A1,3,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(J1,3,F1:F2)", "#VALUE!", with({{"F1", "Age"}, {"J1", "#N/A"}})},
    {"DSUM(INDIRECT(\"J1\"),3,F1:F2)", "#VALUE!", with({{"F1", "Age"}, {"J1", "#N/A"}})},
    {"DSUM(#REF!,3,F1:F2)", "#REF!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,3,F1)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,3,5)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,3,#DIV/0!)", "#DIV/0!", with({{"F1", "Age"}})},
    {"DSUM(A1:D1,3,F1:F2)", "0", with({{"F1", "Age"}})},
    {"DSUM(A1:D8,3,F1:F1)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM({1,2;3,4},1,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DSUM((A1:D8,A1:D8),3,F1:F2)", "#VALUE!", with({{"F1", "Age"}})},
    {"DPRODUCT(A1:A3,1,F1:F2)",
     "#NUM!",
     {{"A1", "N"}, {"A2", "1E200"}, {"A3", "1E200"}, {"F1", "N"}}},
    {"DMAX(A1:A3,1,F1:F2)", "-3", {{"A1", "N"}, {"A2", "-3"}, {"A3", "-7"}, {"F1", "N"}}},
};

// DCOUNT with its field left out counts the records the criteria select, empty rows
// too, as Gnumeric and LibreOffice count them; a database of only its headers has none.
std::vector<formula_case> const records_counted{
    {"DCOUNT(A1:B1,,D1:D2)", "0", headers_only},
    {"DCOUNT(A1:B1,,E1:E2)", "0", headers_only},
    {"DCOUNT(A1:D8,,F1:F2)", "7", with({{"F1", "Age"}})},
    {"DCOUNT(A1:D10,,F1:F2)", "9", with({{"F1", "Age"}})},
    {"DCOUNT(A1:D8,,F1:F2)", "3", with({{"F1", "City"}, {"F2", "Paris"}})},
    {"DCOUNT(A1:D8,,F1:F2)", "3", with({{"F1", "Score"}, {"F2", ">6"}})},
    {"DCOUNT(A1:D10,,F1:F2)", "2", with({{"F1", "Name"}, {"F2", "\"=\""}})},
    {"DCOUNT(A1:D8,,F1:F1)", "#VALUE!", with({{"F1", "Age"}})},
    {"DCOUNT(A1:D8,#N/A,F1:F2)", "#N/A", with({{"F1", "Age"}})},
    {"DSUM(A1:B1,,D1:D2)", "#VALUE!", headers_only},
};

TEST(database, StatisticsOfSelections) {
    for (selection const& s : selections) {
        SCOPED_TRACE(s.what);
        function_testing::check_all(cases_of(s));
    }
}

TEST(database, DatabaseOfOnlyItsHeaders) {
    function_testing::check_all(header_only_cases());
}

TEST(database, RecordsCountedWithoutAField) {
    function_testing::check_all(records_counted);
}

TEST(database, Filter) {
    function_testing::check_all(filter);
}

TEST(database, OrchardCriteria) {
    function_testing::check_all(orchard_rows);
}

TEST(database, Arguments) {
    function_testing::check_all(arguments);
}

TEST(database, EveryFunctionHasARow) {
    std::vector<formula_case> const all = cases_of(selections.front());
    function_testing::expect_a_row_for_every_function(Expression::database_functions(),
                                                      {&all, &filter, &arguments, &orchard_rows});
}

// The range walks of the logical, information and database functions read the
// cells that exist and create none, over ranges as large as a sheet.
TEST(database, RangeWalksCreateNoCell) {
    Kernel::Workbook book;
    boost::shared_ptr<Kernel::Worksheet> ws(new Kernel::Worksheet(&book));
    ws->SetName("Sheet1");
    book.AddWorksheet(ws);
    book.refresh_static_ranges();
    auto put = [&](unsigned column, unsigned row, double x) {
        ws->GetCell(column, row)->SetValue(Expression::expression_ptr(new Expression::number(x)));
    };
    auto put_text = [&](unsigned column, unsigned row, char const* text) {
        ws->GetCell(column, row)
            ->SetValue(Expression::expression_ptr(new Expression::string(text)));
    };
    put_text(0, 0, "Key");
    put_text(1, 0, "Val");
    put(0, 1, 1);
    put(1, 1, 10);
    put(0, 40000, 2);
    put(1, 40000, 20);
    put_text(5, 0, "Key");
    put(5, 1, 2);
    struct row {
        char const* formula;
        char const* expected;
    };
    row const rows[] = {
        {"=DSUM(A1:B65536,2,F1:F2)", "20"},
        {"=DSUM(A1:B65536,2,F1:G65536)", "30"},
        {"=DCOUNT(A1:B65536,\"val\",F1:H30000)", "2"},
        {"=DSUM(A1:B65536,2,H1:H65536)", "30"},
        {"=AND(A2:B65536)", "TRUE"},
        {"=OR(D1:IV65536)", "TRUE"},
        {"=IF(D1:D65536,1,2)", "2"},
        {"=NOT(D1:D5)", "TRUE"},
        {"=ISBLANK(D3)", "TRUE"},
        {"=CELL(\"contents\",D3)", "0"},
        {"=CELL(\"address\",D3)", "$D$3"},
        {"=ISREF(D3:E9)", "TRUE"},
    };
    std::size_t const before = ws->CellCount();
    Kernel::Cell& here = *ws->GetCell(2, 1);
    std::size_t const with_formula_cell = ws->CellCount();
    EXPECT_EQ(with_formula_cell, before + 1);
    for (row const& r : rows) {
        FormulaParser::FormulaParser(&book).WriteFormula(here, false, r.formula);
        Expression::expression const& v = here.get_value();
        auto const* x = dynamic_cast<Expression::value const*>(&v);
        ASSERT_NE(x, nullptr) << r.formula;
        EXPECT_EQ(x->std_string(), r.expected) << r.formula;
        EXPECT_EQ(ws->CellCount(), with_formula_cell) << r.formula;
    }
}

} // namespace
