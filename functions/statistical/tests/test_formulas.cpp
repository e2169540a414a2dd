// The statistical functions as formula text through the parser and the kernel.
// Expected numbers: exact, or from mpmath at 50 digits rounded to 17, matched
// within the relative tolerance of the row (`digits` 1e-14 for sums and moments,
// `accurate` 1e-12 for the distributions and tests).
#include "formula_cases.hpp"

#include <orvex/functions/statistical.hpp>

#include <gtest/gtest.h>

#include <locale>
#include <string>

namespace {

using function_testing::cell;
using function_testing::formula_case;

// Tolerances here are relative, so one value serves tiny and huge results alike. 1e-14 is about 45
// times the spacing of doubles near 1 (2.2e-16), which leaves room for the rounding of a short
// sum, but not for the loss of digits that a careless formula would bring.
constexpr double digits = 1e-14;
// Wider than `digits` by a factor of 100, because series and iterations gather more rounding than
// a sum does. One CHIDIST row with 1E10 degrees of freedom gives its own 1e-11 instead of this
// value.
constexpr double accurate = 1e-12;

// Cells A1, A2, ... of Sheet1 holding the given contents.
std::vector<cell> column(std::vector<function_testing::text> const& contents, char letter = 'A') {
    // An empty string still yields an entry for its cell, so a gap keeps its row: {"1", "", "2"}
    // gives A1, A2 with empty contents, and A3. Rows past the list get no entry at all, and some
    // tables use ranges that run beyond the list to cover absent cells too.
    std::vector<cell> out;
    // The index counts from 0 and sheet rows from 1, so contents[0] goes to row 1. The column is a
    // single character, which limits these helpers to columns A to Z.
    for (std::size_t i = 0; i < contents.size(); ++i)
        out.push_back({std::string(1, letter) + std::to_string(i + 1), contents[i]});
    return out;
}

// The first list comes in by value, so the named constant a caller passes stays unchanged and only
// the copy grows. Addresses are not compared: lists joined here should name different cells, which
// callers get by giving the second column another letter.
std::vector<cell> joined(std::vector<cell> a, std::vector<cell> const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The array constant {1,2,...,n}.
std::string one_to(int n) {
    // Builds formula text, not cells: one_to(3) is "{1,2,3}". It is spliced into the formulas of
    // rows that need longer arrays, such as the 51 values of a PERCENTRANK row.
    std::string out = "{";
    // The comma goes before every element but the first, so none trails at the end. The
    // parentheses matter: + binds tighter than ?:, and without them the number would join only the
    // empty string, making one_to(3) "{1,,".
    for (int i = 1; i <= n; ++i)
        out += (i > 1 ? "," : "") + std::to_string(i);
    return out + "}";
}

// A1:An holding 1 to n.
std::vector<cell> counting_to(int n) {
    // The numbers are passed as cell contents in text form, unquoted, so they are entered as
    // numbers. A quoted content such as "\"5\"" elsewhere in the tables enters the text 5 instead.
    std::vector<function_testing::text> contents;
    for (int i = 1; i <= n; ++i)
        contents.push_back(std::to_string(i));
    return column(contents);
}

// A1:A6: a number, a text, a truth value, an empty cell, an error, a number.
std::vector<cell> const mixed = column({"1", "x", "TRUE", "", "#N/A", "3"});

// How each list function reads its arguments, once for every kind of element:
// which walk a function uses decides every row here.
std::vector<formula_case> const walks{
    {"AVERAGE(A1:A6)", "#N/A", mixed},
    {"MEDIAN(A1:A6)", "#N/A", mixed},
    {"AVERAGEA(A1:A6)", "#N/A", mixed},
    {"VAR(A1:A6)", "#N/A", mixed},
    {"MAX(A1:A6)", "#N/A", mixed},
    {"MAXA(A1:A6)", "#N/A", mixed},
    {"COUNT(A1:A6)", "2", mixed},
    {"AVERAGE({1,TRUE,\"2\",#DIV/0!})", "#DIV/0!"},
    {"AVERAGE({1,TRUE,\"2\",4})", "2.5"},
    {"AVERAGEA({1,TRUE,\"2\",#DIV/0!})", "#DIV/0!"},
    {"AVERAGEA({1,TRUE,\"2\",4})", "1.5"},
    {"MAX({1,TRUE,\"2\",#DIV/0!})", "#DIV/0!"},
    {"MAXA({1,TRUE,\"2\",#DIV/0!})", "#DIV/0!"},
    {"MAXA({-1,TRUE,\"2\"})", "1"},
    {"COUNT({1,TRUE,\"2\",#DIV/0!})", "1"},
    {"AVERAGE(4,\"2\")", "3"},
    {"AVERAGE(4,\"x\")", "#VALUE!"},
    {"AVERAGE(4,#N/A)", "#N/A"},
    {"AVERAGE(\"x\",#N/A)", "#VALUE!"},
    {"AVERAGE(TRUE,3)", "2"},
    {"AVERAGE(1,,3)", "2"},
    {"AVERAGE(B1,2)", "2", {{"B1", ""}}},
    {"AVERAGE((A1,A6))", "2", mixed},
    {"AVERAGE((A1:A3,A6))", "2", mixed},
    {"AVERAGE((A1,A5))", "#N/A", mixed},
};

// Several rows fail under the textbook formula. Near 1E17 doubles are 16 apart, so adding 1E17, 1,
// -1E17 from left to right loses the 1 and gives 0, not 1/3. DEVSQ near 1E9 must take deviations
// -1, 0, 1 from the mean, since squares near 1E18 are 128 apart and cannot hold a result of 2. The
// product in GEOMEAN(1E300,1E300,1E-300) overflows after two factors although the mean is 1E100.
std::vector<formula_case> const means{
    {"AVERAGE()", "#DIV/0!"},
    {"AVERAGE(A1:A3)", "#DIV/0!", column({"", "x", ""})},
    {"AVERAGE(1,2,3,4)", "2.5"},
    {"AVERAGE(1E17,1,-1E17)", "0.33333333333333333", {}, digits},
    {"AVERAGE(A1:A2)", "2", column({"2", "TRUE"})},
    {"AVERAGEA(A1:A2)", "1.5", column({"2", "TRUE"})},
    {"AVERAGEA()", "#DIV/0!"},
    {"AVEDEV(1,2,3,4)", "1"},
    {"AVEDEV()", "#NUM!"},
    {"DEVSQ(1,2,3,4)", "5"},
    {"DEVSQ(1E9+1,1E9+2,1E9+3)", "2"},
    {"GEOMEAN(2,8)", "4"},
    {"GEOMEAN(1,2,4)", "2"},
    {"GEOMEAN(1,2,4,7)", "2.7355647997347609", {}, digits},
    {"GEOMEAN(1E300,1E300,1E-300)", "1E100", {}, digits},
    {"GEOMEAN(4,0)", "#NUM!"},
    {"GEOMEAN(4,-1)", "#NUM!"},
    {"GEOMEAN(A1:A2)", "4", column({"4", ""})},
    {"HARMEAN(1,2,4)", "1.7142857142857143", {}, digits},
    {"HARMEAN(2,0)", "#NUM!"},
    {"HARMEAN()", "#NUM!"},
    {"KURT(1,2,3,4)", "-1.2", {}, digits},
    {"KURT(1,2,3,10)", "3.228", {}, digits},
    {"KURT(1,2,3)", "#DIV/0!"},
    {"KURT(5,5,5,5)", "#DIV/0!"},
    {"KURT()", "#DIV/0!"},
    {"SKEW(1,2,3,4)", "0"},
    {"SKEW(1,2,4)", "0.93521952958282449", {}, digits},
    {"SKEW(1,2)", "#DIV/0!"},
    {"SKEW(3,3,3)", "#DIV/0!"},
    {"SKEW(\"x\")", "#VALUE!"},
};

// An even count averages the two middle values: 4,1,3,2 sorts to 1,2,3,4 and gives 2.5. That
// average must not add first, since 1E308 + 1.5E308 exceeds the largest double. MODE takes the
// highest count, and a tie goes to the value that appears first: -2,4,4,-2 gives -2 although 4
// completes its pair earlier. No repeated value is #N/A. TRUE written as an argument counts as 1,
// while TRUE in a cell is skipped.
std::vector<formula_case> const middles{
    {"MEDIAN(1,2,3)", "2"},
    {"MEDIAN(4,1,3,2)", "2.5"},
    {"MEDIAN(5)", "5"},
    {"MEDIAN(-1,-3)", "-2"},
    {"MEDIAN(1E308,1.5E308)", "1.25E308"},
    {"MEDIAN()", "#NUM!"},
    {"MEDIAN(A1:A4)", "2", column({"3", "TRUE", "x", "1"})},
    {"MEDIAN(3,TRUE,1)", "1"},
    {"MODE(1,2,2,3)", "2"},
    {"MODE(2,2,1,1)", "2"},
    {"MODE(3,1,2)", "#N/A"},
    {"MODE(2,2,1,1,3,3,3)", "3"},
    {"MODE(-2,4,4,-2)", "-2"},
    {"MODE()", "#N/A"},
    {"MODE(A1:A3)", "#N/A", column({"7", "#N/A", "7"})},
    {"MODE(7,#N/A)", "#N/A"},
};

// The sample forms divide by n-1 and the P forms by n. For 2,4,4,4,5,5,7,9 the mean is 5 and the
// squared deviations add up to 32, so VARP is 32/8 = 4 and VAR 32/7. One value therefore gives 0
// for VARP but #DIV/0! for VAR. Cells 3 and TRUE show the A-forms: VAR sees one number and fails,
// while VARA sees 3 and 1 and gives 2.
std::vector<formula_case> const variances{
    {"VAR(1,2,3,4)", "1.6666666666666667", {}, digits},
    {"VARP(1,2,3,4)", "1.25"},
    {"STDEV(1,2,3,4)", "1.2909944487358056", {}, digits},
    {"STDEVP(1,2,3,4)", "1.1180339887498948", {}, digits},
    {"VARP(2,4,4,4,5,5,7,9)", "4"},
    {"STDEVP(2,4,4,4,5,5,7,9)", "2"},
    {"VAR(2,4,4,4,5,5,7,9)", "4.5714285714285714", {}, digits},
    {"STDEV(2,4,4,4,5,5,7,9)", "2.1380899352993950", {}, digits},
    {"VAR(1E9+1,1E9+2,1E9+3)", "1"},
    {"VAR(5)", "#DIV/0!"},
    {"VARA(5)", "#DIV/0!"},
    {"STDEVA(5)", "#DIV/0!"},
    {"VARP(5)", "0"},
    {"STDEVPA()", "#DIV/0!"},
    {"VAR(A1:A2)", "#DIV/0!", column({"3", "TRUE"})},
    {"VARA(A1:A2)", "2", column({"3", "TRUE"})},
    {"VARPA(A1:A2)", "1", column({"3", "TRUE"})},
    {"STDEVA(A1:A2)", "1.4142135623730951", column({"3", "TRUE"}), digits},
    {"STDEVPA(A1:A2)", "1", column({"3", "TRUE"})},
    {"VAR(4,#N/A)", "#N/A"},
    {"VAR(TRUE,3)", "2"},
};

// An empty list gives 0, yet 0 must not serve as the starting value of the search, or MAX(-5,-3)
// would be 0 instead of -3. In the A-forms a text counts as 0, so MAXA over "x" and -2 is 0. When
// two arguments fail, the first one decides: MIN(#N/A,"x") is #N/A and MIN("x",#N/A) is #VALUE!.
std::vector<formula_case> const extremes{
    {"MAX(1,5,3)", "5"},
    {"MIN(1,5,3)", "1"},
    {"MAX(-5,-3)", "-3"},
    {"MAX()", "0"},
    {"MIN(A1:A3)", "0", column({"", "", ""})},
    {"MAX(A1:A2)", "-5", column({"-5", "TRUE"})},
    {"MAXA(A1:A2)", "1", column({"-5", "TRUE"})},
    {"MIN(A1:A2)", "4", column({"4", "FALSE"})},
    {"MINA(A1:A2)", "0", column({"4", "FALSE"})},
    {"MIN(A1:A3)", "#DIV/0!", column({"1", "#DIV/0!", "7"})},
    {"MINA(A1:A3)", "#DIV/0!", column({"1", "#DIV/0!", "7"})},
    {"MAXA(A1:A2)", "0", column({"x", "-2"})},
    {"MAX({TRUE,-1})", "-1"},
    {"MAX(\"7\",2)", "7"},
    {"MAX(TRUE,-1)", "1"},
    {"MIN(#N/A,\"x\")", "#N/A"},
    {"MIN(\"x\",#N/A)", "#VALUE!"},
    {"MAX(5,)", "5"},
};

// Empty text from a formula has two faces: COUNTA counts the cell as filled, and COUNTBLANK counts
// it as blank. Absent cells are blank too. Sheet2!A1:IV65536 has 256 * 65536 = 16777216 cells, and
// with only A1 filled the count is 16777215, so a walk over stored cells alone is not enough. In
// the row over A1:A6 with an empty criterion, A2 (empty text), A4 (empty) and A6 (absent) make 3.
std::vector<formula_case> const counts{
    {"COUNT()", "0"},
    {"COUNT(1,2,3)", "3"},
    {"COUNT(1,TRUE)", "2"},
    {"COUNT(1,\"7\")", "2"},
    {"COUNT(1,\"x\")", "1"},
    {"COUNT(1,#N/A)", "1"},
    {"COUNT(1,,2)", "2"},
    {"COUNT(C1:C10)", "0"},
    {"COUNT(A1:A4)", "1", column({"5", "", "", ""})},
    {"COUNT((A1:A2,F30))", "2", {{"A1", "1"}, {"A2", "2"}, {"F30", ""}}},
    {"COUNT((A1:A2,F30))", "3", {{"A1", "1"}, {"A2", "2"}, {"F30", "5"}}},
    {"COUNTA(A1:A6)", "5", column({"1", "x", "=\"\"", "TRUE", "#N/A", ""})},
    {"COUNTA({1,2;3,4})", "4"},
    {"COUNTA(1,)", "1"},
    {"COUNTA((A1,A2))", "1", column({"1", ""})},
    {"COUNTBLANK(A1:A10)", "9", {{"A1", ""}, {"A2", "3"}, {"A5", "=\"\""}, {"A10", ""}}},
    {"COUNTBLANK(C1:C10)", "10"},
    {"COUNTBLANK(B1)", "1", {{"B1", ""}}},
    {"COUNTBLANK(5)", "#VALUE!"},
    {"COUNTIF(A1:A4,\">2\")", "2", column({"1", "2", "3", "4"})},
    // Letters of every script match without regard to case.
    {"COUNTIF(A1:A3,\"ñ*\")", "2", column({"ñandú", "δέλτα", "Ñu"})},
    {"COUNTIF(A1:A3,\"Ñandú\")", "1", column({"ñandú", "δέλτα", "Ñu"})},
    {"COUNTIF(A1:A3,\">ñ\")", "3", column({"ñandú", "δέλτα", "Ñu"})},
    {"COUNTIF(A1:A3,\"ΔΈΛΤΑ\")", "1", column({"ñandú", "δέλτα", "Ñu"})},
    {"COUNTIF(A1:A4,3)", "1", column({"1", "2", "3", "4"})},
    {"COUNTIF(A1:A4,\"=3\")", "1", column({"1", "2", "3", "4"})},
    {"COUNTIF(A1:A4,\"<3\")", "2", column({"1", "2", "3", "4"})},
    {"COUNTIF(A1:A4,\"<=3\")", "3", column({"1", "2", "3", "4"})},
    {"COUNTIF(A1:A4,\"3 \")", "1", column({"1", "2", "3", "4"})},
    {"COUNTIF(A1:A4,\"=\")", "0", column({"1", "2", "3", "4"})},
    {"COUNTIF(A1:A6,\"\")", "3", column({"1", "=\"\"", "3", "", "x"})},
    {"COUNTIF(Sheet2!A1:IV65536,\"\")", "16777215", {{"Sheet2!A1", "1"}}},
    {"COUNTIF(A1:A2,B1)", "1", joined(column({"0", ""}), {{"B1", ""}})},
    {"COUNTIF(A1:A4,\"abc\")", "3", column({"ABC", "abc", "Abc", "abcd"})},
    {"COUNTIF(A1:A4,\"a*\")", "4", column({"ABC", "abc", "Abc", "abcd"})},
    {"COUNTIF(A1:A3,TRUE)", "1", column({"TRUE", "\"true\"", "1"})},
    {"COUNTIF(A1:A3,1)", "1", column({"TRUE", "\"true\"", "1"})},
    {"COUNTIF(A1:A2,2)", "1", column({"#N/A", "2"})},
    {"COUNTIF(A1:A2,#N/A)", "0", column({"1", "2"})},
    {"COUNTIF(B1,1)", "1", {{"B1", "1"}}},
};

// A cell reference where a range is taken is a range of its one cell, written or
// given by a function, and its cell reads as a range's cells do: a text or a truth
// value there is no number. A1 5, B1 6, A2 7, E1 TRUE, F1 the text 5; D1 absent.
// Expected: Gnumeric and LibreOffice where they agree; else LibreOffice for CHOOSE
// (Gnumeric's hands on no reference) and Gnumeric for the rest (LibreOffice makes
// LARGE of no number #VALUE! and counts TRUE in SMALL).
std::vector<cell> const one_cell{
    {"A1", "5"}, {"B1", "6"}, {"A2", "7"}, {"E1", "TRUE"}, {"F1", "\"5\""}};
// The column offset of OFFSET from A1 picks the case: 3 lands on the absent D1, 4 on E1 with TRUE,
// and 5 on F1 with the text 5. E1 and F1 hold no number for an order statistic, hence #NUM!, where
// a value converted as a plain argument would have given 1 or 5. INDEX(A1:A2,2) is A2, and its 7
// passes ">6". COVAR gets the single pair 5 and 6, whose deviations from their own means are both
// 0.
std::vector<formula_case> const one_cell_ranges{
    {"COUNTIF(INDIRECT(\"A1\"),\">0\")", "1", one_cell},
    {"COUNTIF(INDEX(A1:A2,2),\">6\")", "1", one_cell},
    {"COUNTIF(OFFSET(A1,0,0),\">5\")", "0", one_cell},
    {"COUNTIF(IF(TRUE,A1),5)", "1", one_cell},
    {"COUNTIF(CHOOSE(2,A2,A1),5)", "1", one_cell},
    {"COUNTIF(INDIRECT(\"D1\"),\"\")", "1", one_cell},
    {"COUNTBLANK(INDIRECT(\"D1\"))", "1", one_cell},
    {"COUNTBLANK(OFFSET(A1,0,3))", "1", one_cell},
    {"COUNTBLANK(INDIRECT(\"A1\"))", "0", one_cell},
    {"LARGE(F1,1)", "#NUM!", one_cell},
    {"LARGE(INDIRECT(\"F1\"),1)", "#NUM!", one_cell},
    {"PERCENTILE(OFFSET(A1,0,5),0.5)", "#NUM!", one_cell},
    {"SMALL(OFFSET(A1,0,4),1)", "#NUM!", one_cell},
    {"LARGE(INDIRECT(\"A1\"),1)", "5", one_cell},
    {"RANK(5,OFFSET(A1,0,0))", "1", one_cell},
    {"COVAR(INDIRECT(\"A1\"),INDIRECT(\"B1\"))", "0", one_cell},
};

// Positions are cut to whole numbers before the range check: 2.9 acts as 2, and 0.5 becomes 0 and
// fails. PERCENTILE interpolates at p*(n-1): 0.3*3 = 0.9 lies nine tenths of the way from 1 to 2,
// giving 1.9. Its list may hold 8191 numbers, and 8192 is #NUM!. PERCENTRANK cuts its result to
// three digits unless told otherwise. For 30 among 1 to 51 it is 29/50, and 0.58*100 in doubles
// falls just below 58, so a bare cut would give 0.57.
std::vector<formula_case> const orders{
    {"LARGE({3,5,1,4},2)", "4"},
    {"LARGE({3,5,1,4},2.9)", "4"},
    {"LARGE({3,5,1,4},0.5)", "#NUM!"},
    {"LARGE({3,5,1,4},5)", "#NUM!"},
    {"LARGE({3,5,1,4},1E10)", "#NUM!"},
    {"SMALL({3,5,1,4},2)", "3"},
    {"LARGE(A1:A3,3)", "#NUM!", column({"1", "", "2"})},
    {"LARGE({1,TRUE,0},2)", "0"},
    {"LARGE(A1:A2,1)", "1", column({"1", "x"})},
    {"LARGE(A1:A2,1)", "#N/A", column({"1", "#N/A"})},
    {"LARGE(A1:A2,1)", "#NUM!", column({"\"5\"", "\"10%\""})},
    {"LARGE(#N/A,1)", "#N/A"},
    {"PERCENTILE({1,2,3,4},0.3)", "1.9", {}, digits},
    {"PERCENTILE({1,2,3,4},0)", "1"},
    {"PERCENTILE({1,2,3,4},1)", "4"},
    {"PERCENTILE({1,2,3,4},1.5)", "#NUM!"},
    {"PERCENTILE(7,0.4)", "7"},
    {"PERCENTILE(A1:A8191,0.5)", "4096", counting_to(8191)},
    {"PERCENTILE(A1:A8192,0.5)", "#NUM!", counting_to(8192)},
    {"QUARTILE({1,2,3,4},1)", "1.75"},
    {"QUARTILE({1,2,3,4},2)", "2.5"},
    {"QUARTILE({1,2,3,4},3)", "3.25"},
    {"QUARTILE({1,2,3,4},4.7)", "4"},
    {"QUARTILE({1,2,3,4},0)", "1"},
    {"QUARTILE({1,2,3,4},5)", "#NUM!"},
    {"QUARTILE({3,7,8,5,12,14,21,13,18},1)", "7"},
    {"QUARTILE({3,7,8,5,12,14,21,13,18},3)", "14"},
    {"PERCENTRANK({1,2,3,4},2)", "0.333"},
    {"PERCENTRANK({1,2,3,4},2.5)", "0.5"},
    {"PERCENTRANK({1,2,3,4},4)", "1"},
    {"PERCENTRANK({1,2,3,4},1)", "0"},
    {"PERCENTRANK({1,2,3,4},5)", "#N/A"},
    {"PERCENTRANK({1,2,3,4},0)", "#N/A"},
    {"PERCENTRANK({1,2,3,4},2,1)", "0.3"},
    {"PERCENTRANK({1,2,3,4},2,0)", "0"},
    {"PERCENTRANK({1,2,2,3},2)", "0.333"},
    {"PERCENTRANK({5},5)", "1"},
    {"PERCENTRANK(" + one_to(51) + ",30,2)", "0.58"},
    {"RANK(3,{1,3,5,3})", "2"},
    {"RANK(3,{1,3,5,3},1)", "2"},
    {"RANK(5,{1,3,5,3})", "1"},
    {"RANK(1,{1,3,5,3})", "4"},
    {"RANK(1,{1,3,5,3},1)", "1"},
    {"RANK(4,{1,3,5,3})", "#N/A"},
    {"RANK(2,{2})", "1"},
    {"RANK(2,{3})", "#N/A"},
    {"RANK(0,A1:A3)", "#N/A", column({"1", "", "2"})},
    {"QUARTILE(A1:A3,2)", "1.5", column({"1", "", "2"})},
    // Data written empty is the one number 0, a reference written empty none: as in Gnumeric
    // and LibreOffice.
    {"LARGE(,1)", "0"},
    {"SMALL(,1)", "0"},
    {"LARGE(,2)", "#NUM!"},
    {"PERCENTILE(,0.5)", "0"},
    {"QUARTILE(,1)", "0"},
    {"PERCENTRANK(,0)", "1"},
    {"PERCENTRANK(,1)", "#N/A"},
    {"RANK(2,,0)", "#VALUE!"},
    {"RANK(2,,)", "#VALUE!"},
    {"RANK(#N/A,,)", "#N/A"},
    {"TRIMMEAN(" + one_to(10) + ",0.2)", "5.5"},
    {"TRIMMEAN({1,2,3,4,100},0.4)", "3"},
    {"TRIMMEAN({1,2,3,4,100},0.5)", "3"},
    {"TRIMMEAN({1,2,3,4,100},0.2)", "22"},
    {"TRIMMEAN({1,2,3,4,5,6,7,100},0.3)", "4.5"},
    {"TRIMMEAN({1,2},1)", "#NUM!"},
    {"TRIMMEAN({1,2},-0.1)", "#NUM!"},
    {"TRIMMEAN(A1:A2,0.1)", "#NUM!", column({"x", "y"})},
    {"TRIMMEAN(A1:A2,0.1)", "#DIV/0!", column({"1", "#DIV/0!"})},
};

// y 2, 4, 5, 4, 5 in A1:A5 and x 1 to 5 in B1:B5.
std::vector<cell> const line =
    joined(column({"2", "4", "5", "4", "5"}), column({"1", "2", "3", "4", "5"}, 'B'));

// The y values come first. In `line` the means are 4 and 3, the products of deviations add up to
// 6, the squares of x to 10 and those of y to 6. So the slope is 6/10 = 0.6, the intercept 4 -
// 0.6*3 = 2.2, the forecast at 6 is 5.8, COVAR is 6/5, and STEYX is the root of (6 - 3.6)/3 = 0.8.
// The columns near 1E9 check that deviations are taken before squaring.
std::vector<formula_case> const regressions{
    {"SLOPE(A1:A5,B1:B5)", "0.6", line, digits},
    {"INTERCEPT(A1:A5,B1:B5)", "2.2", line, digits},
    {"FORECAST(6,A1:A5,B1:B5)", "5.8", line, digits},
    {"PEARSON(A1:A5,B1:B5)", "0.77459666924148336", line, digits},
    {"CORREL(A1:A5,B1:B5)", "0.77459666924148336", line, digits},
    {"RSQ(A1:A5,B1:B5)", "0.6", line, digits},
    {"STEYX(A1:A5,B1:B5)", "0.8944271909999159", line, digits},
    {"COVAR(A1:A5,B1:B5)", "1.2", line, digits},
    {"CORREL({1000000001,1000000002,1000000003,1000000004,1000000005},{1,2,3,4,5})", "1"},
    {"SLOPE({1000000001,1000000003,1000000005},{1,2,3})", "2"},
    {"CORREL({1,2,3},{5,5,5})", "#DIV/0!"},
    {"CORREL({1,2,3},{1,2,3,4})", "#N/A"},
    {"COVAR({\"a\",\"b\"},{1,2})", "#DIV/0!"},
    {"PEARSON({\"a\",\"b\"},{1,2})", "#N/A"},
    {"PEARSON({1,2,3},{1,2,3,4})", "#N/A"},
    {"SLOPE({1,\"a\",3},{1,2,3})", "1"},
    {"SLOPE({1,\"a\",3},{1,2,\"b\"})", "#DIV/0!"},
    {"SLOPE(A1:A3,B1:B3)", "2", joined(column({"1", "", "5"}), column({"1", "9", "3"}, 'B'))},
    {"CORREL(A1:A3,B1:B3)", "1", joined(column({"1", "x", "5"}), column({"1", "9", "3"}, 'B'))},
    {"TTEST(A1:A3,B1:B3,2,1)", "#DIV/0!",
     joined(column({"1", "x", "5"}), column({"1", "9", "5"}, 'B'))},
    {"SLOPE(A1:A2,B1:B2)", "#N/A", joined(column({"1", "#N/A"}), column({"1", "2"}, 'B'))},
    {"CORREL(A1:A2,B1:B2)", "#N/A", joined(column({"1", "#N/A"}), column({"1", "2"}, 'B'))},
    {"SLOPE(\"x\",1)", "#VALUE!"},
    {"SLOPE(5,3)", "#DIV/0!"},
    {"INTERCEPT({1,2},{3,3})", "#DIV/0!"},
    {"RSQ({1,2},{3,3})", "#DIV/0!"},
    {"FORECAST(\"abc\",{1,2},{3,4})", "#VALUE!"},
    {"FORECAST(#REF!,{1,2},{3,4})", "#REF!"},
    {"STEYX({1,2},{3,4})", "#DIV/0!"},
    {"STEYX({1,2,3},{1,2,3})", "0"},
};

// Small tails must be computed directly: CHIDIST(200,3) is about 4E-43, and 1 minus the other tail
// would give 0. Likewise FISHER(1E-10) needs a logarithm that keeps the digits lost in 1 + 1E-10.
// Degrees of freedom are cut to whole numbers, so 1.5 acts as 1 and 2.9 as 2, and the sample size
// 1.9 in CONFIDENCE acts as 1. BETADIST(2,8,10,1,3) first scales x to (2-1)/(3-1) = 0.5.
std::vector<formula_case> const distributions{
    {"BETADIST(0.5,2,3)", "0.6875"},
    {"BETADIST(0.2,2,3)", "0.18080000000000002", {}, accurate},
    {"BETADIST(0.9,0.5,0.5)", "0.79516723530086657", {}, accurate},
    {"BETADIST(2,8,10,1,3)", "0.6854705810546875", {}, accurate},
    {"BETADIST(1E-10,2,3)", "5.9999999992e-20", {}, accurate},
    {"BETADIST(0.3,30,40)", "0.012126160623329712", {}, accurate},
    {"BETADIST(0.99,100,0.01)", "0.0022159865924809224", {}, accurate},
    {"BETADIST({0.5},2,3)", "0.6875"},
    {"BETADIST(1,2,3)", "1"},
    {"BETADIST(0,2,3)", "0"},
    {"BETADIST(0.5,0,3)", "#NUM!"},
    {"BETADIST(1.5,2,3)", "#NUM!"},
    {"BETADIST(0.5,2,3,1,1)", "#NUM!"},
    {"BETADIST(0.5,#N/A,\"x\")", "#N/A"},
    {"CHIDIST(18.307,10)", "0.05000058909139812", {}, accurate},
    {"CHIDIST(200,3)", "4.2185411071920423e-43", {}, accurate},
    {"CHIDIST(3,1)", "0.083264516663550402", {}, accurate},
    {"CHIDIST(3,1.5)", "0.083264516663550402", {}, accurate},
    {"CHIDIST(3,2.9)", "0.22313016014842983", {}, accurate},
    {"CHIDIST(0,5)", "1"},
    {"CHIDIST(-1,5)", "#NUM!"},
    {"CHIDIST(3,0.5)", "#NUM!"},
    {"CHIDIST(3,100000)", "1", {}, accurate},
    {"CHIDIST(3,2E10)", "#NUM!"},
    // Near its mean a large count of degrees of freedom takes many terms.
    {"CHIDIST(1E10,1E10)", "0.49999811936805484", {}, 1e-11},
    {"CHIINV(0.05,10)", "18.307038053275147", {}, accurate},
    {"CHIINV(0.05,10.9)", "18.307038053275147", {}, accurate},
    {"CHIINV(0.05,1)", "3.8414588206941259", {}, accurate},
    {"CHIINV(1E-10,3)", "49.542155927523667", {}, accurate},
    {"CHIINV(0.5,4)", "3.3566939800333213", {}, accurate},
    {"CHIINV(0.999,2)", "0.0020010006671670688", {}, accurate},
    {"CHIINV(0.3,1000)", "1022.9598734718893", {}, accurate},
    {"CHIINV(1,4)", "0"},
    {"CHIINV(0,4)", "#NUM!"},
    {"CHIINV(1.2,4)", "#NUM!"},
    {"CHIINV(0.5,0)", "#NUM!"},
    {"CONFIDENCE(0.05,2.5,50)", "0.69295191217483896", {}, accurate},
    {"CONFIDENCE(0.05,1,1.9)", "1.9599639845400542", {}, accurate},
    {"CONFIDENCE(0.01,1,1)", "2.5758293035489008", {}, accurate},
    {"CONFIDENCE(0.005,3,10)", "2.662986053091562", {}, accurate},
    {"CONFIDENCE(1E-20,1,4)", "4.66802242461703", {}, accurate},
    {"CONFIDENCE(0.999,1,1)", "0.0012533144654325556", {}, accurate},
    {"CONFIDENCE(0,1,10)", "#NUM!"},
    {"CONFIDENCE(1,1,10)", "#NUM!"},
    {"CONFIDENCE(0.05,0,10)", "#NUM!"},
    {"CONFIDENCE(0.05,1,0.5)", "#NUM!"},
    {"EXPONDIST(0.2,10,FALSE)", "1.3533528323661269", {}, accurate},
    {"EXPONDIST(0.2,10,0)", "1.3533528323661269", {}, accurate},
    {"EXPONDIST(-1,1,FALSE)", "#NUM!"},
    {"EXPONDIST(0.2,10,TRUE)", "0.86466471676338731", {}, accurate},
    {"EXPONDIST(0.2,10)", "#VALUE!"},
    {"FISHER(0.75)", "0.97295507452765665", {}, accurate},
    {"FISHER(1E-10)", "1E-10", {}, accurate},
    {"FISHER(1)", "#NUM!"},
    {"FISHER(-1)", "#NUM!"},
    {"FISHERINV(0.972955)", "0.74999996739414839", {}, accurate},
    {"FISHERINV(1E-9)", "1E-9", {}, accurate},
    {"FISHERINV(0)", "0"},
    {"FISHERINV(1000)", "1"},
    {"GAMMADIST(10,9,2,FALSE)", "0.032639019674079372", {}, accurate},
    {"GAMMADIST(10,9,2,TRUE)", "0.068093634721848559", {}, accurate},
    {"GAMMADIST(1000,200,5,FALSE)", "0.0056395455371841644", {}, accurate},
    {"GAMMADIST(0.5,0.3,1,FALSE)", "0.32936294221710454", {}, accurate},
    {"GAMMADIST(0.001,5,1,TRUE)", "8.3263918642115033e-18", {}, accurate},
    {"GAMMADIST(50,30,1.5,TRUE)", "0.74143007427740967", {}, accurate},
    {"GAMMADIST(0,1,2,FALSE)", "0.5"},
    {"GAMMADIST(0,0.5,2,FALSE)", "#NUM!"},
    {"GAMMADIST(-1,9,2,TRUE)", "#NUM!"},
    {"GAMMADIST(10,0,2,TRUE)", "#NUM!"},
    {"GAMMADIST(10,9,2)", "#VALUE!"},
    {"NORMDIST(42,40,1.5,FALSE)", "0.10934004978399575", {}, accurate},
    {"NORMDIST(0,0,1,FALSE)", "0.39894228040143268", {}, accurate},
    {"NORMDIST(30,0,1,FALSE)", "1.4736461348785475e-196", {}, accurate},
    {"NORMDIST(42,40,1.5,TRUE)", "0.90878878027413212", {}, accurate},
    {"NORMDIST(42,40,0,TRUE)", "#NUM!"},
    {"NORMDIST(\"a\",40,B1,FALSE)", "#NUM!", {{"B1", ""}}},
    {"NORMDIST(\"a\",40,1.5,FALSE)", "#VALUE!"},
    {"NORMDIST(#N/A,40,1.5,FALSE)", "#N/A"},
    {"NORMDIST(42,40,1.5)", "#VALUE!"},
    {"NORMSDIST(0)", "0.5"},
    {"NORMSDIST(1)", "0.84134474606854295", {}, accurate},
    {"NORMSDIST(1.5)", "0.93319279873114193", {}, accurate},
    {"NORMSDIST(-1)", "0.15865525393145705", {}, accurate},
    {"NORMSDIST(-5)", "2.8665157187919391e-7", {}, accurate},
    {"NORMSDIST(-20)", "2.7536241186062337e-89", {}, accurate},
    {"NORMSDIST(-37.5)", "4.6053530095819548e-308", {}, accurate},
    {"NORMSDIST(3)", "0.99865010196836991", {}, accurate},
    {"NORMSDIST(8.5)", "1", {}, accurate},
    {"NORMSDIST(-50)", "0"},
    {"NORMSDIST(12)", "1"},
    {"STANDARDIZE(42,40,1.5)", "1.3333333333333333", {}, digits},
    {"STANDARDIZE(42,40,0)", "#NUM!"},
    {"STANDARDIZE(42,40,-1)", "#NUM!"},
    {"TDIST(1.96,60,2)", "0.054644929736529251", {}, accurate},
    {"TDIST(1.96,60,1)", "0.027322464868264626", {}, accurate},
    {"TDIST(1,1,2)", "0.5", {}, accurate},
    {"TDIST(1,3,2)", "0.39100221895577064", {}, accurate},
    {"TDIST(1,5.7,2)", "0.36321746764912263", {}, accurate},
    {"TDIST(1E5,1,2)", "6.3661977234636068e-6", {}, accurate},
    {"TDIST(50,10,1)", "1.23715516465134e-13", {}, accurate},
    {"TDIST(0.1,2,2)", "0.92946543841414017", {}, accurate},
    {"TDIST(2.5,100000,2)", "0.012420919192559045", {}, accurate},
    {"TDIST(-1,5,2)", "#NUM!"},
    {"TDIST(1,0,2)", "#NUM!"},
    {"TDIST(1,5,3)", "#NUM!"},
};

// Two samples of nine in A1:A9 and B1:B9.
std::vector<cell> const samples =
    joined(column({"3", "4", "5", "8", "9", "1", "2", "4", "5"}),
           column({"6", "19", "3", "2", "14", "4", "5", "17", "1"}, 'B'));

// The degrees of freedom of CHITEST come from the shape: three rows by two columns give 2*1 = 2,
// and a single row or column of four gives 3. A dropped pair leaves that number alone. In the
// first row over C1:C4 only 3 against 3.1 contributes, 0.01/3.1, and it is still judged with 3
// degrees. A paired TTEST works on differences, so equal differences such as 1,1,1 against 2,2,2
// leave no spread to divide by and give #DIV/0!.
std::vector<formula_case> const tests{
    {"CHITEST({58,35;11,25;10,23},{45.35,47.65;17.56,18.44;16.09,16.91})",
     "3.0819201700830891e-4",
     {},
     accurate},
    {"CHITEST({1,2,3,4},{1.5,2.5,2.5,2.5})", "0.73706320790872566", {}, accurate},
    {"CHITEST(5,3)", "#N/A"},
    {"CHITEST({1,2},{1,0})", "#DIV/0!"},
    {"CHITEST({1,2,3;4,5,6},{1,2;3,4})", "#N/A"},
    {"CHITEST({1,#N/A},{1,2})", "#N/A"},
    // A pair where either side is no number drops out; the shape keeps df.
    {"CHITEST(C1:C4,D1:D4)", "0.99995131938908286",
     joined(column({"1", "TRUE", "3", "4"}, 'C'), column({"1", "2", "3.1", "4"}, 'D')), accurate},
    {"CHITEST(C1:C4,D1:D4)", "0.99657482073377718",
     joined(column({"1", "\"2\"", "", "4"}, 'C'), column({"1", "2", "3.1", "4.5"}, 'D')), accurate},
    {"CHITEST({1,\"b\"},{1,2})", "1"},
    {"CHITEST({\"a\",\"b\"},{1,2})", "#DIV/0!"},
    {"CHITEST(C1:C2,D1:D2)", "#DIV/0!", column({"x", ""}, 'C')},
    {"CHITEST({1,2},{1,2,3})", "#N/A"},
    {"TTEST(A1:A9,B1:B9,2,1)", "0.19601578492528211", samples, accurate},
    {"TTEST(A1:A9,B1:B9,1,1)", "0.098007892462641053", samples, accurate},
    {"TTEST(A1:A9,B1:B9,2,2)", "0.19199588676039622", samples, accurate},
    {"TTEST(A1:A9,B1:B9,2,3)", "0.20229392336867789", samples, accurate},
    {"TTEST(A1:A9,B1:B9,1,3)", "0.10114696168433895", samples, accurate},
    {"TTEST(A1:A9,B1:B8,2,1)", "#N/A", samples},
    {"TTEST({1},{1,2,3},2,2)", "#DIV/0!"},
    {"TTEST(A1:A9,B1:B9,2,4)", "#NUM!", samples},
    {"TTEST(A1:A9,B1:B9,3,1)", "#NUM!", samples},
    {"TTEST({1,2},{1,2,3},3,1)", "#NUM!"},
    {"TTEST({1},{1,2,3},2,5)", "#NUM!"},
    {"TTEST({1,2,3},{1,2,3},2,1)", "#DIV/0!"},
    {"TTEST({1,1,1},{2,2,2},2,1)", "#DIV/0!"},
    {"TTEST({1,2},{2,3},2,1)", "#DIV/0!"},
    {"TTEST({1},{2,3},2,2)", "#DIV/0!"},
    {"TTEST({1,1},{2,2},2,2)", "#DIV/0!"},
    {"TTEST({1,1},{1,1},2,2)", "#DIV/0!"},
    {"TTEST({1,1},{2,2},2,3)", "#DIV/0!"},
    {"TTEST({1,\"x\"},{1,2},2,2)", "#DIV/0!"},
    {"TTEST({1,#DIV/0!},{1,2},2,2)", "#DIV/0!"},
    {"TTEST({1},{2},2,1)", "#DIV/0!"},
    {"TTEST(A1:A4,B1:B3,2,2)", "0.14035738661899457",
     joined(column({"1", "2", "", "4"}), column({"3", "5", "7"}, 'B')), accurate},
    {"PROB({0,1,2,3},{0.2,0.3,0.1,0.4},2)", "0.1", {}, digits},
    {"PROB({0,1,2,3},{0.2,0.3,0.1,0.4},1,3)", "0.8", {}, digits},
    {"PROB({0,1,2,3},{0.2,0.3,0.1,0.4},5,9)", "0"},
    {"PROB({0,1,2,3},{0.2,0.3,0.1,0.3},1)", "#NUM!"},
    {"PROB(" + one_to(10) + ",{0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1},1,10)", "1", {}, digits},
    {"PROB({1,2},{0.5,0.25,0.25},1)", "#N/A"},
    {"PROB(A1:A2,{0.5,0.5},1)", "#N/A", column({"1", "#N/A"})},
    {"PROB({1,2},{0.5,0.5},#REF!)", "#REF!"},
    {"PERMUT(100,3)", "970200"},
    {"PERMUT(3,2)", "6"},
    {"PERMUT(3.9,2.1)", "6"},
    {"PERMUT(5,0)", "1"},
    {"PERMUT(0,0)", "1"},
    {"PERMUT(1E10,2)", "9.999999999E19", {}, digits},
    {"PERMUT(1E300,1E300)", "#NUM!"},
    {"PERMUT(-1,0)", "#NUM!"},
    {"PERMUT(3,-1)", "#NUM!"},
    {"PERMUT(2,3)", "#NUM!"},
    {"PERMUT(-0.5,0)", "#NUM!"},
};

// TTEST paired and CHITEST compare the sizes of their ranges before reading a
// cell: different sizes are #N/A whatever errors the cells hold. The other types
// of TTEST take samples of any sizes, and ranges of one size are read first.
// Expected: Gnumeric (LibreOffice refuses different sizes) and both where they agree.
std::vector<cell> const with_errors{{"A20", "1"},       {"A21", "#DIV/0!"}, {"A22", "4"},
                                    {"A23", "#VALUE!"}, {"B20", "0"},       {"B21", "-1"},
                                    {"B22", "3"},       {"E20", "0"},       {"E21", "-1"},
                                    {"E22", "3"},       {"E23", "#N/A"}};
// A20:A23 has four cells and B20:B22 three, so the paired test is #N/A although A21 holds #DIV/0!,
// while types 2 and 3 read the cells and return that error. The last two rows fix the reading
// order: with E20:E23 first the result is its #N/A from the fourth cell, although A21 is an error
// two rows higher. The first range is thus read to its end before the second, not pair by pair.
std::vector<formula_case> const sizes_first{
    {"TTEST(A20:A23,B20:B22,2,1)", "#N/A", with_errors},
    {"TTEST(B20:B22,A20:A23,1,1)", "#N/A", with_errors},
    {"CHITEST(A20:A23,B20:B22)", "#N/A", with_errors},
    {"CHITEST(B20:B22,A20:A23)", "#N/A", with_errors},
    {"CHITEST(A20:A23,5)", "#N/A", with_errors},
    {"CHITEST(A20:A21,{1,2;3,4})", "#N/A", with_errors},
    // A bad tails reads no cell either, and is tested first.
    {"TTEST(A20:A23,B20:B22,3,1)", "#NUM!", with_errors},
    {"TTEST(A20:A23,B20:B22,2,2)", "#DIV/0!", with_errors},
    {"TTEST(B20:B22,A20:A23,2,3)", "#DIV/0!", with_errors},
    {"TTEST(A20:A23,E20:E23,2,1)", "#DIV/0!", with_errors},
    {"CHITEST(A20:A23,E20:E23)", "#DIV/0!", with_errors},
    {"CHITEST(E20:E23,A20:A23)", "#N/A", with_errors},
};

// What an aggregate takes from each kind of argument: numbers from ranges,
// unions, single cells and arrays, whose texts and truth values it skips (the
// A-forms count them 0 and 1 or 0) and whose errors are the result; values
// written in the formula convert.
std::vector<formula_case> const what_aggregates_read{
    {"STDEV(A1:A2,5)", "2.1213203435596424", column({"2", "TRUE"}), digits},
    {"AVERAGE(A1,A2)", "1", column({"1", "\"4\""})},
    {"AVERAGE(A1,\"4\")", "2.5", column({"1"})},
    {"AVERAGE(A1,TRUE)", "1", column({"1"})},
    {"AVERAGE(\"abc\",1)", "#VALUE!"},
    {"MEDIAN(A1)", "#NUM!", column({"TRUE"})},
    {"AVERAGE((A1:A2,A4))", "2.3333333333333335", counting_to(4), digits},
    {"MAX((A1:A2,A4),0)", "4", counting_to(4)},
    {"MIN((A1,A3:A4))", "1", counting_to(4)},
    {"AVERAGEA(A1:A3)", "1.3333333333333333", column({"1", "a", "3"}), digits},
    {"AVERAGEA(A1:A3)", "1", column({"1", "TRUE", ""})},
    {"AVERAGEA({1,TRUE,FALSE})", "0.6666666666666666", {}, digits},
    {"VARPA({1,\"a\"})", "0.25"},
    {"VARPA(A1:A2)", "0.25", column({"TRUE", "FALSE"})},
    {"STDEVA(A1:A3)", "1.5275252316519468", column({"1", "a", "3"}), digits},
    {"STDEVPA(A1:A2)", "0.5", column({"TRUE", "a"})},
    {"MAXA(A1:A2)", "1", column({"TRUE", "0.5"})},
    {"MINA(A1:A2)", "0", column({"x", "2"})},
    {"MINA(A1)", "0", column({"x"})},
    {"COUNT(A1,\"4\",TRUE)", "2", column({"\"4\""})},
    {"COUNTA(A1:A3,\"\")", "3", column({"1", "", "x"})},
};

// An error inside a range or array argument is the result.
std::vector<formula_case> const errors_inside{
    {"AVERAGE(A1:A2)", "#N/A", column({"#N/A", "2"})},
    {"AVERAGEA(A1:A2)", "#N/A", column({"#N/A", "2"})},
    {"AVEDEV(A1:A2)", "#DIV/0!", column({"1", "=1/0"})},
    {"DEVSQ({1,#NUM!})", "#NUM!"},
    {"GEOMEAN(A1:A2)", "#N/A", column({"#N/A", "2"})},
    {"HARMEAN(A1:A2)", "#N/A", column({"#N/A", "2"})},
    {"KURT(A1:A5)", "#REF!", column({"1", "2", "3", "4", "#REF!"})},
    {"SKEW({1,2,3,#N/A})", "#N/A"},
    {"MEDIAN(A1:A3)", "#N/A", column({"1", "#N/A", "3"})},
    {"MODE(A1:A3)", "#N/A", column({"1", "1", "#N/A"})},
    {"VAR(A1:A3)", "#DIV/0!", column({"1", "2", "=1/0"})},
    {"VARA(A1:A3)", "#DIV/0!", column({"1", "2", "=1/0"})},
    {"STDEVP(A1:A3)", "#N/A", column({"1", "2", "#N/A"})},
    {"MAXA({1,#N/A})", "#N/A"},
    {"LARGE(A1:A3,1)", "#N/A", column({"1", "#N/A", "3"})},
    {"SMALL({1,#DIV/0!},1)", "#DIV/0!"},
    {"PERCENTILE(A1:A2,0.5)", "#N/A", column({"#N/A", "2"})},
    {"QUARTILE(A1:A2,1)", "#N/A", column({"#N/A", "2"})},
    {"PERCENTRANK(A1:A3,2)", "#N/A", column({"1", "2", "#N/A"})},
    {"RANK(2,A1:A3)", "#N/A", column({"1", "2", "#N/A"})},
    {"TRIMMEAN(A1:A3,0)", "#N/A", column({"1", "2", "#N/A"})},
    {"TTEST(A1:A3,{1,2,3},2,2)", "#N/A", column({"1", "2", "#N/A"})},
    {"COUNT(A1:A3)", "2", column({"1", "2", "#N/A"})},
};

// No values at all: a mean is #DIV/0!, a statistic that needs a value to start
// from #NUM!.
std::vector<cell> const three_blanks = column({"", "", ""});
// GEOMEAN and HARMEAN are means but answer #NUM! here, while KURT and SKEW answer #DIV/0!, so the
// choice goes by function and not by family. MODE gives the #N/A it also gives when no value
// repeats, and MAX falls back to 0.
std::vector<formula_case> const empty_lists{
    {"AVERAGE(A1:A3)", "#DIV/0!", three_blanks},
    {"AVERAGEA(A1:A3)", "#DIV/0!", three_blanks},
    {"KURT(A1:A3)", "#DIV/0!", three_blanks},
    {"SKEW(A1:A3)", "#DIV/0!", three_blanks},
    {"GEOMEAN(A1:A3)", "#NUM!", three_blanks},
    {"HARMEAN(A1:A3)", "#NUM!", three_blanks},
    {"MEDIAN(A1:A3)", "#NUM!", three_blanks},
    {"AVEDEV(A1:A3)", "#NUM!", three_blanks},
    {"SMALL(A1:A3,1)", "#NUM!", three_blanks},
    {"LARGE(A1:A3,1)", "#NUM!", three_blanks},
    {"QUARTILE(A1:A3,1)", "#NUM!", three_blanks},
    {"MODE(A1:A3)", "#N/A", three_blanks},
    {"MAX(A1:A3)", "0", three_blanks},
};

// MODE, PERCENTRANK and QUARTILE as established programs compute them.
std::vector<formula_case> const order_rules{
    {"MODE(5,1,1,5)", "5"},
    {"MODE(1,5,5,1)", "1"},
    {"MODE(3,1,2)", "#N/A"},
    {"MODE(1,2,2,3,3,3)", "3"},
    {"MODE(A1:A4)", "2", column({"1", "\"1\"", "2", "2"})},
    {"PERCENTRANK({1,3,3,5},3)", "0.333"},
    {"PERCENTRANK({1,3,3,5},4)", "0.666"},
    {"PERCENTRANK({1,3,3,5},2)", "0.166"},
    {"PERCENTRANK({1,3,3,5},5)", "1"},
    {"PERCENTRANK({1,3,3,5},1)", "0"},
    {"PERCENTRANK({3,3,3},3)", "0"},
    {"QUARTILE({4,1,3,2},4)", "4"},
    {"QUARTILE({4,1,3,2},0)", "1"},
    {"QUARTILE({4,1,3,2},0.9)", "1"},
    {"QUARTILE({4,1,3,2},5)", "#NUM!"},
    {"QUARTILE({4,1,3,2},-1)", "#NUM!"},
};

// Criteria: operators, numbers, wildcards, truth values and empty cells.
std::vector<cell> const five_texts = column({"ABC", "abc", "Abc", "abcd", "a*"});
// The list fills A1:A4, but the rows read A1:A6, so A5 and A6 add two absent cells. A2 is empty
// and A4 is a formula that returns empty text. "=" matches A2, A5 and A6, three cells; "" takes A4
// as well and makes four; "<>" is the complement of "=" and makes three.
std::vector<cell> const with_gaps = column({"0", "", "1", "=\"\""});
// Blanks around the number are ignored, so "> 2 " tests against 2, but ">2x" is no number and
// becomes a text comparison that numbers fail. Among the texts, "ab?" needs exactly three
// characters and matches three, and the tilde in "a~*" makes the star literal, so it matches the
// cell a* alone. An error as criterion counts cells with that same error, not other errors. The
// first argument has to be a reference: an array there is #VALUE!.
std::vector<formula_case> const criteria_rules{
    {"COUNTIF(A1:A4,\">=3\")", "2", counting_to(4)},
    {"COUNTIF(A1:A4,\"<>3\")", "3", counting_to(4)},
    {"COUNTIF(A1:A4,\"<=2\")", "2", counting_to(4)},
    {"COUNTIF(A1:A4,\"x.y\")", "0", counting_to(4)},
    {"COUNTIF(A1:A4,\"> 2 \")", "2", counting_to(4)},
    {"COUNTIF(A1:A4,\">2x\")", "0", counting_to(4)},
    {"COUNTIF(A1:A5,\"ab?\")", "3", five_texts},
    {"COUNTIF(A1:A5,\"AB*\")", "4", five_texts},
    {"COUNTIF(A1:A5,\"a~*\")", "1", five_texts},
    {"COUNTIF(A1:A5,\"*\")", "5", five_texts},
    {"COUNTIF(A1:A5,\"<>a*\")", "0", five_texts},
    {"COUNTIF(A1:A5,\"<abd\")", "5", five_texts},
    {"COUNTIF(A1:A5,\">=ABCD\")", "1", five_texts},
    {"COUNTIF(A1:A6,\"=\")", "3", with_gaps},
    {"COUNTIF(A1:A6,\"\")", "4", with_gaps},
    {"COUNTIF(A1:A6,\"<>\")", "3", with_gaps},
    {"COUNTBLANK(A1:A6)", "4", with_gaps},
    {"COUNTIF(A1:A6,0)", "1", with_gaps},
    {"COUNTIF(A1:A3,\">=1\")", "1", column({"TRUE", "\"true\"", "1"})},
    {"COUNTIF(A1:A3,\"TRUE\")", "1", column({"TRUE", "\"true\"", "1"})},
    {"COUNTIF(A1:A3,\"1\")", "2", column({"TRUE", "\"1\"", "1"})},
    {"COUNTIF(A1,2)", "1", column({"2"})},
    {"COUNTBLANK(A1)", "0", column({"2"})},
    {"COUNTIF(A1:A3,B1)", "2", joined(counting_to(3), {{"B1", "\">1\""}})},
    {"COUNTIF(A1:A3,{2,3})", "1", counting_to(3)},
    {"COUNTIF(A1:A3,#N/A)", "1", column({"#N/A", "1", "#DIV/0!"})},
    {"COUNTIF(A1:A3,\"<2\")", "1", column({"#N/A", "1", "#DIV/0!"})},
    {"COUNTIF({1,2},1)", "#VALUE!"},
};

// Unequal matches every other value, empty cells too; an equality that reads as a
// number matches the texts that read as that number; an ordering tests numbers only.
std::vector<cell> const mixed_eight =
    column({"2", "x", "TRUE", "", "3", "\"4\"", "FALSE", "5"}, 'C');
// The doubled quotes decide the type: G1 is the truth value TRUE and G2 a text, G4 is the text 3
// and G5 the number 3. The rows below depend on these pairs looking alike while differing in type.
std::vector<cell> const mixed_truths =
    column({"TRUE", "\"True\"", "FALSE", "\"3\"", "3", "2.5"}, 'G');

// For 3 in G1:G6, equality matches the text G4 and the number G5, so 2, and "<>3" gives the other
// 4. ">2" takes only the numbers 3 and 2.5 and leaves the text 3 out. "<>x" over C1:C8 gives 8 - 1
// = 7 with the empty C4 included, and C9, which is absent, raises it to 8. A date criterion is its
// serial number: 1/25/2007 equals 39107 and matches the text 2007-01-25 as well, but ">=1/1/2007"
// skips that text.
std::vector<formula_case> const criteria_match{
    {"COUNTIF(C1:C8,\"<>x\")", "7", mixed_eight},
    {"COUNTIF(C1:C9,\"<>x\")", "8", mixed_eight},
    {"COUNTIF(C1:C8,\"<>X\")", "7", mixed_eight},
    {"COUNTIF(C1:C8,\"<>x*\")", "7", mixed_eight},
    {"COUNTIF(C1:C8,\"<>4\")", "7", mixed_eight},
    {"COUNTIF(C1:C8,\"<>TRUE\")", "7", mixed_eight},
    {"COUNTIF(G1:G6,\"3\")", "2", mixed_truths},
    {"COUNTIF(G1:G6,3)", "2", mixed_truths},
    {"COUNTIF(G1:G6,\"=3\")", "2", mixed_truths},
    {"COUNTIF(G1:G6,\">2\")", "2", mixed_truths},
    {"COUNTIF(G1:G6,\">=3\")", "1", mixed_truths},
    {"COUNTIF(G1:G6,\"<>3\")", "4", mixed_truths},
    {"COUNTIF(G1:G6,TRUE)", "1", mixed_truths},
    {"COUNTIF(L1:L3,\"1\")", "3", column({"\"1\"", "1", "\"1.0\""}, 'L')},
    {"COUNTIF(L1:L3,\" 1 \")", "3", column({"\"1\"", "1", "\"1.0\""}, 'L')},
    {"COUNTIF(A1:A3,\"1/25/2007\")", "2", column({"39107", "\"2007-01-25\"", "\"1/25/2007x\""})},
    {"COUNTIF(A1:A3,\">=1/1/2007\")", "1", column({"39107", "\"2007-01-25\"", "1"})},
    {"COUNTBLANK(C1:C8)", "1", mixed_eight},
};

// Distributions take the cumulative form and check their domains.
std::vector<formula_case> const distribution_rules{
    {"EXPONDIST(1,2,TRUE)", "0.8646647167633873", {}, accurate},
    {"EXPONDIST(0,2,TRUE)", "0"},
    {"EXPONDIST(0,2,FALSE)", "2"},
    {"EXPONDIST(-0.5,2,FALSE)", "#NUM!"},
    {"EXPONDIST(-0.5,2,TRUE)", "#NUM!"},
    {"EXPONDIST(1,0,TRUE)", "#NUM!"},
    {"NORMDIST(42,40,1.5,TRUE)", "0.9087887802741321", {}, accurate},
    {"NORMDIST(40,40,1.5,TRUE)", "0.5"},
    {"NORMDIST(42,40,1.5,1)", "0.9087887802741321", {}, accurate},
    {"PROB({1,2},{0.5,0.5},1)", "0.5"},
    {"PROB({1,2},{1.5,-0.5},1)", "#NUM!"},
    {"PROB({1,2,3},{0.5,0.5,0},1,3)", "1"},
};

// Holds pointers, not copies, so the tables must outlive it, which objects at namespace scope do.
// This list serves the check that each library function has a row; running the rows is up to the
// tests below, one per table. Tables left out (one_cell_ranges, sizes_first, criteria_match) use
// only functions that also have rows in a listed table. A function tested only in a new table
// needs that table added here.
std::vector<std::vector<formula_case> const*> const tables{
    &what_aggregates_read,
    &errors_inside,
    &empty_lists,
    &order_rules,
    &criteria_rules,
    &distribution_rules,
    &walks,
    &means,
    &middles,
    &variances,
    &extremes,
    &counts,
    &orders,
    &regressions,
    &distributions,
    &tests,
};

// The same elements give different results by where they stand. In the array {1,TRUE,"2",4}
// AVERAGE skips the truth value and the text, (1+4)/2 = 2.5, while AVERAGEA counts them 1 and 0,
// (1+1+0+4)/4 = 1.5. Written as its own argument, "2" converts, so AVERAGE(4,"2") is 3. An omitted
// argument is skipped, not read as 0, since AVERAGE(1,,3) is 2. COUNT passes over errors that stop
// the others.
TEST(statistical_formulas, ListWalks) {
    function_testing::check_all(walks);
}
// KURT needs at least four values and SKEW three, and both need some spread, since they divide by
// the deviation: 5,5,5,5 is #DIV/0! although there are enough values. GEOMEAN and HARMEAN reject a
// zero, while an empty cell is skipped and does not count as one.
TEST(statistical_formulas, MeansAndMoments) {
    function_testing::check_all(means);
}
TEST(statistical_formulas, MedianAndMode) {
    function_testing::check_all(middles);
}
TEST(statistical_formulas, Variances) {
    function_testing::check_all(variances);
}
TEST(statistical_formulas, MaximumAndMinimum) {
    function_testing::check_all(extremes);
}
TEST(statistical_formulas, Counting) {
    function_testing::check_all(counts);
}
// TRIMMEAN cuts the number of dropped values down to an even one so that both ends lose the same.
// Of 1,2,3,4,100 a share of 0.4 or 0.5 drops two and leaves 2,3,4 with mean 3; 0.2 would drop one,
// so it drops none and gives 110/5 = 22. RANK gives tied values the same place, one more than the
// count of values ahead, so 3 in {1,3,5,3} is second in either direction.
TEST(statistical_formulas, OrderStatistics) {
    function_testing::check_all(orders);
}
// A pair counts only when both sides are numbers: SLOPE({1,"a",3},{1,2,3}) uses (1,1) and (3,3)
// and gives 1. When no pair is left the functions differ: COVAR is #DIV/0! and PEARSON #N/A.
// Unequal lengths are #N/A.
TEST(statistical_formulas, CorrelationAndRegression) {
    function_testing::check_all(regressions);
}
// The order of checks shows in NORMDIST("a",40,B1,FALSE) with B1 empty: the deviation 0 is refused
// with #NUM! before the text "a" can give #VALUE!. Leaving out the cumulative argument of
// EXPONDIST, GAMMADIST or NORMDIST is #VALUE!, not a default form.
TEST(statistical_formulas, Distributions) {
    function_testing::check_all(distributions);
}
TEST(statistical_formulas, TestsAndArrangements) {
    function_testing::check_all(tests);
}

TEST(statistical_formulas, OneCellRanges) {
    function_testing::check_all(one_cell_ranges);
}

TEST(statistical_formulas, SizesBeforeCells) {
    function_testing::check_all(sizes_first);
}

// A reference to one cell is read like a range, not like a written value: with the text 4 in A2,
// AVERAGE(A1,A2) ignores it and gives 1, while AVERAGE(A1,"4") converts it and gives 2.5.
// STDEV(A1:A2,5) joins both kinds: TRUE in A2 is skipped, and 2 and 5 give the root of 4.5.
TEST(statistical_formulas, WhatAggregatesRead) {
    function_testing::check_all(what_aggregates_read);
}
// A computed error such as =1/0 counts like a typed one. The error wins even when an answer is
// already known: MODE over 1, 1, #N/A is #N/A, not 1. COUNT is the exception and returns 2 for its
// three cells.
TEST(statistical_formulas, ErrorsInsideRangesAndArrays) {
    function_testing::check_all(errors_inside);
}
TEST(statistical_formulas, EmptyLists) {
    function_testing::check_all(empty_lists);
}
// PERCENTRANK places a tied value by its first position: in {1,3,3,5} one value lies below 3, so
// 1/3. For 4, halfway between 3 at 1/3 and 5 at 1, it is 2/3, shown as 0.666 and not 0.667 because
// digits are cut, not rounded. QUARTILE cuts its second argument too, so 0.9 acts as 0 and gives
// the minimum.
TEST(statistical_formulas, ModePercentrankQuartile) {
    function_testing::check_all(order_rules);
}
TEST(statistical_formulas, Criteria) {
    function_testing::check_all(criteria_rules);
}
TEST(statistical_formulas, CriteriaMatch) {
    function_testing::check_all(criteria_match);
}
// At 0 the density of EXPONDIST equals its rate, 2, while its cumulative form is 0. Any nonzero
// number selects the cumulative form, as NORMDIST with 1 shows. PROB checks each probability as
// well as the sum: 1.5 and -0.5 add up to 1 and are still #NUM!.
TEST(statistical_formulas, CumulativeFormsAndDomains) {
    function_testing::check_all(distribution_rules);
}

// Case conversion that also pairs the Latin-1 bytes of e acute, as a host's
// locale might.
class latin_ctype : public std::ctype<char> {
protected:
    // Both bytes are written as char literals, so the comparison holds whether char is signed or
    // not. Other characters go to the base facet.
    char do_toupper(char c) const override {
        return c == '\xE9' ? '\xC9' : std::ctype<char>::do_toupper(c);
    }
    // The range form is a virtual function of its own, and the base version would not be sure to
    // call the override above, so both are needed for the pair to fold in either kind of call. It
    // converts in place and returns `last`, as the ctype interface requires.
    char const* do_toupper(char* first, char const* last) const override {
        for (; first != last; ++first)
            *first = do_toupper(*first);
        return last;
    }
    // Mirror of do_toupper. Code that folds to lower case and code that folds to upper case would
    // then both treat the two bytes as one letter, so the test catches either.
    char do_tolower(char c) const override {
        return c == '\xC9' ? '\xE9' : std::ctype<char>::do_tolower(c);
    }
    // Same reason as for the upper-case range form: without it, text lowered as a whole buffer
    // could miss the added pair.
    char const* do_tolower(char* first, char const* last) const override {
        for (; first != last; ++first)
            *first = do_tolower(*first);
        return last;
    }
};

// Criteria must give the same result under any host locale. The test installs one in which the two
// bytes are a case pair and checks that COUNTIF does not pick that up.
TEST(statistical_formulas, CriteriaFoldNoCaseThroughTheGlobalLocale) {
    // std::locale::global returns the locale it replaces, and that is kept for restoring. The
    // facet is created with a reference count of 0, so the locales that hold it own it and delete
    // it; no delete belongs here.
    std::locale const before =
        std::locale::global(std::locale(std::locale::classic(), new latin_ctype));
    // The two cells differ only in case, and their accented bytes pair only under latin_ctype.
    // Folding through the global locale would match both and give 2. The expected field of the row
    // stays empty because the result is compared further down.
    std::string const latin = function_testing::compute(
        {"COUNTIF(A1:A2,\"\xC9*\")", "", column({"\xE9t\xE9", "\xC9T\xC9"})});
    // A control under the same locale: plain ASCII letters must still match without regard to
    // case, so a count of 1 above cannot come from folding being off altogether.
    std::string const ascii =
        function_testing::compute({"COUNTIF(A1:A2,\"E*\")", "", column({"ete", "ETE"})});
    // Restored before the comparisons, so that their messages and the tests that follow run under
    // the earlier locale.
    std::locale::global(before);
    // Only the cell with the capital byte, the one written in the criterion, matches.
    EXPECT_EQ(latin, "1");
    EXPECT_EQ(ascii, "2");
}

// Compares the library's own list of statistical functions with the rows reachable through
// `tables`, so a newly added function calls for a row in one of the listed tables.
TEST(statistical_formulas, EveryFunctionHasARow) {
    function_testing::expect_a_row_for_every_function(
        Orvex::Spreadsheet::Expression::statistical_functions(), tables);
}

} // namespace
