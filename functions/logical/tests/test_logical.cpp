// The logical functions as formula text through the parser and the kernel: one
// truth table per class, with the cells each row reads.
#include "formula_cases.hpp"

#include <orvex/functions/logical.hpp>

#include <gtest/gtest.h>

namespace {

using function_testing::cell;
using function_testing::formula_case;

// AND and OR over the same arguments.
struct fold_row {
    // Only the text between the parentheses; fold_cases wraps the same text once in AND and once
    // in OR.
    function_testing::text arguments;
    function_testing::text and_result;
    function_testing::text or_result;
    // Left out, the row sets no cells, so a reference in it points at a cell that was never
    // written. That is a different case from a cell listed with empty content, and the table holds
    // rows for both.
    std::vector<cell> cells = {};
};

// Errors are expected in argument order. "x",1/0 gives #VALUE! because the text fails to convert
// before the division is reached, while FALSE,1/0 gives #DIV/0! because a false value does not
// stop the reading. The same text counts differently by where it stands: written directly, "tRUE"
// converts to a truth value, but in a cell, range or array it is skipped. So {TRUE,"FALSE"} is
// TRUE for AND, and a lone A1 holding the text "TRUE" leaves nothing to fold and gives #VALUE!.
std::vector<fold_row> const folds{
    {"TRUE,TRUE", "TRUE", "TRUE"},
    {"TRUE,FALSE", "FALSE", "TRUE"},
    {"FALSE,FALSE", "FALSE", "FALSE"},
    {"TRUE,1,\"TRUE\"", "TRUE", "TRUE"},
    {"TRUE,0", "FALSE", "TRUE"},
    {"FALSE,\"False\"", "FALSE", "FALSE"},
    {"\"tRUE\"", "TRUE", "TRUE"},
    {"\"x\"", "#VALUE!", "#VALUE!"},
    {"TRUE,\" true\"", "#VALUE!", "#VALUE!"},
    {"TRUE,\"true \"", "#VALUE!", "#VALUE!"},
    {"FALSE,1/0", "#DIV/0!", "#DIV/0!"},
    {"TRUE,1/0", "#DIV/0!", "#DIV/0!"},
    {"\"x\",1/0", "#VALUE!", "#VALUE!"},
    {"TRUE,#N/A", "#N/A", "#N/A"},
    {"", "#VALUE!", "#VALUE!"},
    {"A1", "#VALUE!", "#VALUE!", {{"A1", ""}}},
    {"A1,A2", "#VALUE!", "#VALUE!"},
    // An argument written empty is FALSE, as Gnumeric and LibreOffice count it.
    {",TRUE", "FALSE", "TRUE"},
    {"TRUE,", "FALSE", "TRUE"},
    {",FALSE", "FALSE", "FALSE"},
    {",", "FALSE", "FALSE"},
    {"A1,FALSE", "FALSE", "FALSE", {{"A1", ""}}},
    // A referenced text is skipped like a range's; no truth value left is #VALUE!.
    {"A1", "#VALUE!", "#VALUE!", {{"A1", "\"TRUE\""}}},
    {"A1,FALSE", "FALSE", "FALSE", {{"A1", "\"TRUE\""}}},
    {"A1", "#VALUE!", "#VALUE!", {{"A1", "\"yes\""}}},
    {"{1,2,3}", "TRUE", "TRUE"},
    {"{1,0;1,1}", "FALSE", "TRUE"},
    // Texts in arrays and ranges are skipped.
    {"{TRUE,\"x\"}", "TRUE", "TRUE"},
    {"{FALSE,\"x\"}", "FALSE", "FALSE"},
    {"{TRUE,\"FALSE\"}", "TRUE", "TRUE"},
    {"{\"x\"}", "#VALUE!", "#VALUE!"},
    {"{TRUE,\"x\",#N/A}", "#N/A", "#N/A"},
    {"{FALSE,#DIV/0!}", "#DIV/0!", "#DIV/0!"},
    {"A1:A2", "FALSE", "FALSE", {{"A1", "0"}, {"A2", "x"}}},
    {"A1:A2", "#VALUE!", "#VALUE!", {{"A1", "y"}, {"A2", "x"}}},
    {"A1:A2", "FALSE", "TRUE", {{"A1", "0"}, {"A2", "5"}}},
    {"A1:A2", "#N/A", "#N/A", {{"A1", "x"}, {"A2", "#N/A"}}},
    {"A1:A3", "#VALUE!", "#VALUE!"},
    // Blank cells of a range are skipped, however they came to exist.
    {"A1:A3", "TRUE", "TRUE", {{"A1", ""}, {"A2", "TRUE"}, {"A3", ""}}},
    {"A1:A3", "#VALUE!", "#VALUE!", {{"A1", ""}, {"A2", ""}}},
    {"A1:A3,B1", "TRUE", "TRUE", {{"A2", "TRUE"}, {"B1", "=ISBLANK(A3)"}}},
    // A range's formula cells count by their computed values.
    {"A1:A2", "FALSE", "TRUE", {{"A1", "=1+1"}, {"A2", "=1-1"}}},
    {"A1:A2", "#DIV/0!", "#DIV/0!", {{"A1", "TRUE"}, {"A2", "=1/0"}}},
    {"A1:A2", "#NUM!", "#NUM!", {{"A1", "x"}, {"A2", "=1E308*10"}}},
    {"A1:A2", "FALSE", "TRUE", {{"A1", "=A2=1"}, {"A2", "2"}}},
    {"(A1:A2,B1:B2)", "TRUE", "TRUE", {{"A1", "1"}, {"B1", "1"}}},
    {"(A1:A2,B1:B2)", "FALSE", "TRUE", {{"A1", "1"}, {"B2", "0"}}},
    {"(A1,B1)", "#N/A", "#N/A", {{"A1", "1"}, {"B1", "#N/A"}}},
    {"A1:A2,\"x\",#N/A", "#VALUE!", "#VALUE!", {{"A1", "1"}}},
    {"A1", "TRUE", "TRUE", {{"A1", "=1>0"}}},
    {"A1", "#REF!", "#REF!", {{"A1", "#REF!"}}},
};

// Turns each row into two formulas over the same cells, AND first. A row with empty arguments
// becomes AND() and OR(), which is how the call without arguments is covered.
std::vector<formula_case> fold_cases() {
    std::vector<formula_case> out;
    for (fold_row const& row : folds) {
        out.push_back({"AND(" + row.arguments.str() + ")", row.and_result, row.cells});
        out.push_back({"OR(" + row.arguments.str() + ")", row.or_result, row.cells});
    }
    return out;
}

// Unlike AND and OR, NOT converts a text found in a referenced cell, so A1 holding "FALSE" gives
// TRUE, and a blank cell counts as false. The A99:A101 rows pin down which cell of a range
// decides: with A100 = 1 and A101 = 0 the result is FALSE, so A100 was read; the blank A99 or the
// zero in A101 would have given TRUE. A block such as A1:B2 or a union offers no such single cell
// and gives #VALUE!.
std::vector<formula_case> const nots{
    {"NOT(TRUE)", "FALSE"},
    {"NOT(FALSE)", "TRUE"},
    {"NOT(0.5)", "FALSE"},
    {"NOT(0)", "TRUE"},
    {"NOT(-1)", "FALSE"},
    {"NOT(\"TRUE\")", "FALSE"},
    {"NOT(\"false\")", "TRUE"},
    {"NOT(\"x\")", "#VALUE!"},
    {"NOT(A1)", "TRUE", {{"A1", ""}}},
    {"NOT(A1)", "TRUE"},
    {"NOT(A1)", "TRUE", {{"A1", "\"FALSE\""}}},
    {"NOT({0,1})", "TRUE"},
    {"NOT({1,0})", "FALSE"},
    {"NOT(#N/A)", "#N/A"},
    {"NOT(1/0)", "#DIV/0!"},
    {"NOT()", "#VALUE!"},
    {"NOT(A99:A101)", "FALSE", {{"A100", "=1"}, {"A101", "0"}}},
    {"NOT(A99:A101)", "TRUE", {{"A101", "1"}}},
    {"NOT(A99:A101)", "#DIV/0!", {{"A100", "=1/0"}}},
    {"NOT(A99:A101)", "#VALUE!", {{"A100", "x"}}},
    {"NOT(A1:B2)", "#VALUE!", {{"A1", "1"}}},
    {"NOT((A1,B2))", "#VALUE!", {{"A1", "1"}}},
};

// Two pairs of rows guard rules that are easy to break. IF(1,2,1/0) is 2 and IF(0,1/0,3) is 3 only
// while the branch not chosen stays unevaluated. IF(FALSE,1) is FALSE because the third argument
// is left out, but IF(FALSE,1,) is 0 because it is written empty. The SUM rows need the branch to
// arrive as a range: 5 + 2 = 7. In the nested row A1 is 2, so A1>1 holds, A1>2 does not, and the
// inner IF gives "mid".
std::vector<formula_case> const ifs{
    {"IF(TRUE,1,2)", "1"},
    {"IF(FALSE,1,2)", "2"},
    {"IF(\"TRUE\",1,2)", "1"},
    {"IF(\"fAlSe\",1,2)", "2"},
    {"IF(\"yes\",1,2)", "#VALUE!"},
    {"IF(\"\",1,2)", "#VALUE!"},
    {"IF(#N/A,1,2)", "#N/A"},
    {"IF(1/0,1,2)", "#DIV/0!"},
    {"IF(,1,2)", "2"},
    {"IF(,,2)", "2"},
    {"IF(2,\"a\",\"b\")", "\"a\""},
    {"IF(0,\"a\",\"b\")", "\"b\""},
    {"IF(1,2,1/0)", "2"},
    {"IF(0,1/0,3)", "3"},
    {"IF(TRUE,1/0,3)", "#DIV/0!"},
    {"IF(FALSE,1)", "FALSE"},
    {"IF(FALSE,1,)", "0"}, // a branch written empty is 0, as in Gnumeric
    {"IF(FALSE,1,A1)", "0", {{"A1", ""}}},
    {"IF(FALSE,1,A1)", "0"},
    {"IF(TRUE,A1,0)", "0"},
    {"IF(TRUE,,2)", "0"},
    {"IF(TRUE,A1,0)", "7", {{"A1", "7"}}},
    {"IF(TRUE,A1,0)", "#N/A", {{"A1", "=NA()"}}},
    {"SUM(IF(TRUE,A1:B2,0))", "7", {{"A1", "5"}, {"B2", "2"}}},
    {"SUM(IF(FALSE,0,A1:B2))", "7", {{"A1", "5"}, {"B2", "2"}}},
    {"IF({0,1},\"a\",\"b\")", "\"b\""},
    {"IF({1,0},\"a\",\"b\")", "\"a\""},
    {"IF(A99:A101,\"a\",\"b\")", "\"a\"", {{"A100", "1"}, {"A101", "0"}}},
    {"IF(A99:A101,\"a\",\"b\")", "\"b\"", {{"A101", "1"}}},
    // The crossed cell's formula decides by its computed value.
    {"IF(A99:A101,\"a\",\"b\")", "\"a\"", {{"A100", "=2>1"}}},
    {"IF(A1:A1,\"a\",\"b\")", "\"b\"", {{"A1", "=2<1"}}},
    {"IF(A99:A101,\"a\",\"b\")", "#N/A", {{"A100", "=NA()"}}},
    {"IF(A99:A101,\"a\",\"b\")", "\"a\"", {{"A100", "true"}}},
    {"IF(A99:A101,\"a\",\"b\")", "#VALUE!", {{"A100", "\"x\""}}},
    {"IF(A1:B2,\"a\",\"b\")", "#VALUE!", {{"A1", "1"}}},
    {"IF((A1,B2),\"a\",\"b\")", "#VALUE!", {{"A1", "1"}}},
    {"IF(A1,\"a\",\"b\")", "\"b\"", {{"A1", ""}}},
    {"IF(A1>1,IF(A1>2,\"big\",\"mid\"),\"small\")", "\"mid\"", {{"A1", "2"}}},
};

// The last row nests the constants inside other functions: FALSE() is negated to TRUE, so AND sees
// two true values.
std::vector<formula_case> const constants{
    {"TRUE()", "TRUE"},
    {"FALSE()", "FALSE"},
    {"AND(TRUE(),NOT(FALSE()))", "TRUE"},
};

TEST(logical, AndOr) {
    function_testing::check_all(fold_cases());
}

TEST(logical, Not) {
    function_testing::check_all(nots);
}

TEST(logical, If) {
    function_testing::check_all(ifs);
}

TEST(logical, TrueFalse) {
    function_testing::check_all(constants);
}

// The case tables are passed by address, so the generated AND and OR cases are held in a local
// that outlives the call. A further case table has to be added to this list as well, or its rows
// are not among those handed over.
TEST(logical, EveryFunctionHasARow) {
    std::vector<formula_case> const all = fold_cases();
    function_testing::expect_a_row_for_every_function(
        Orvex::Spreadsheet::Expression::logical_functions(), {&all, &nots, &ifs, &constants});
}

} // namespace
