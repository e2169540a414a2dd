// The lookup functions as formula text through the parser and the kernel, over
// small sorted and unsorted tables of mixed types.
#include "formula_cases.hpp"

#include <orvex/functions/lookup.hpp>

#include <gtest/gtest.h>

#include <locale>

namespace {

using function_testing::cell;
using function_testing::formula_case;

// A1:B5 a sorted table: 1 a, 2 b, 3 c, 5 e, 8 h.
std::vector<cell> const sorted{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "5"}, {"A5", "8"},
                               {"B1", "a"}, {"B2", "b"}, {"B3", "c"}, {"B4", "e"}, {"B5", "h"}};
// A1:B4 unsorted, with a text and an error among the keys: 1 a, 3 b, x c, #N/A d, 2 e.
std::vector<cell> const unsorted{{"A1", "1"}, {"A2", "3"}, {"A3", "x"}, {"A4", "#N/A"},
                                 {"A5", "2"}, {"B1", "a"}, {"B2", "b"}, {"B3", "c"},
                                 {"B4", "d"}, {"B5", "e"}};

// A1:C3 holding 1 to 9 by rows.
std::vector<cell> const nine{{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"A2", "4"}, {"B2", "5"},
                             {"C2", "6"}, {"A3", "7"}, {"B3", "8"}, {"C3", "9"}};

// Each row gives a formula, the text expected of its result and, where needed, the cells it reads;
// a text result keeps its quotes. Objects at namespace scope are initialised from top to bottom,
// so sorted and unsorted must stay above the tables that use them. An approximate search stops at
// the first greater key: 2.5 over the unsorted keys 1, 3, x, #N/A, 2 stops at 3 and answers the
// row of 1, "a". With 9 nothing is greater, so the last number, 2, answers "e". Wildcards count
// only in exact searches, so "b*" without FALSE sorts as plain text between a and c.
std::vector<formula_case> const vlookup_rows{
    {"VLOOKUP(3,{1,\"a\";2,\"b\";4,\"c\"},2)", "\"b\""},
    {"VLOOKUP(9,{1,\"a\";2,\"b\";4,\"c\"},2)", "\"c\""},
    {"VLOOKUP(0,{1,\"a\";2,\"b\";4,\"c\"},2)", "#N/A"},
    {"VLOOKUP(2,{1,\"a\";\"x\",\"b\";5,\"c\"},2,TRUE)", "\"a\""},
    {"VLOOKUP(5,{\"p\",\"a\";\"q\",\"b\"},2,TRUE)", "#N/A"},
    {"VLOOKUP(\"B\",{\"a\",1;\"b\",2},2,FALSE)", "2"},
    {"VLOOKUP(\"B\",{\"a\",1;\"c\",2},2)", "1"},
    {"VLOOKUP(\"b*\",{\"a\",1;\"b\",2;\"b*\",3},2,FALSE)", "2"},
    {"VLOOKUP(\"b~*\",{\"a\",1;\"b\",2;\"b*\",3},2,FALSE)", "3"},
    {"VLOOKUP(\"b?\",{\"a\",1;\"bc\",2},2,FALSE)", "2"},
    {"VLOOKUP(\"B?\",A1:B3,2,FALSE)", "\"hit\"", {{"A1", "b"}, {"A2", "bC"}, {"B2", "hit"}}},
    {"VLOOKUP(\"b*\",{\"a\",1;\"c\",2},2)", "1"},
    {"VLOOKUP(\"1\",A1:B5,2,FALSE)", "#N/A", sorted},
    {"VLOOKUP(1,A1:B2,2,FALSE)", "#N/A", {{"A1", "\"1\""}, {"B1", "x"}}},
    {"VLOOKUP(C9,A1:B2,2,FALSE)",
     "#N/A",
     {{"A1", "\"\""}, {"B1", "empty"}, {"A2", "0"}, {"B2", "zero"}}},
    {"VLOOKUP(C9,A1:B2,2,TRUE)", "\"zero\"", {{"A1", "-1"}, {"A2", "0"}, {"B2", "zero"}}},
    {"VLOOKUP(TRUE,{FALSE,1;TRUE,2},2,FALSE)", "2"},
    {"VLOOKUP(1,{TRUE,1;1,2},2,FALSE)", "2"},
    {"VLOOKUP(2,{1,\"a\";2,\"b\"},0)", "#VALUE!"},
    {"VLOOKUP(2,{1,\"a\";2,\"b\"},-1)", "#VALUE!"},
    {"VLOOKUP(2,{1,\"a\";2,\"b\"},3)", "#REF!"},
    {"VLOOKUP(2,{1,\"a\";2,\"b\"},2.9)", "\"b\""},
    {"VLOOKUP(2,{1,\"a\";2,\"b\"},1E+10)", "#REF!"},
    {"VLOOKUP(2,{1,\"a\";2,\"b\"},-1E+10)", "#VALUE!"},
    {"VLOOKUP(#DIV/0!,{1,2},0)", "#DIV/0!"},
    {"VLOOKUP(1,{1,2},\"a\")", "#VALUE!"},
    {"VLOOKUP(#N/A,{1,2},\"a\")", "#N/A"},
    {"VLOOKUP(1,#REF!,2)", "#VALUE!"},
    {"VLOOKUP(1,A1,1)", "1", {{"A1", "1"}}},
    {"VLOOKUP(1,A1,2)", "#REF!", {{"A1", "1"}}},
    {"VLOOKUP(2,A1,1,FALSE)", "#N/A", {{"A1", "1"}}},
    {"VLOOKUP(1,5,1)", "#VALUE!"},
    {"VLOOKUP({2,9},{1,\"a\";2,\"b\"},2,FALSE)", "\"b\""},
    {"VLOOKUP(2,{1,\"a\";2,\"b\"},2,\"x\")", "\"b\""},
    // Cell ranges: sorted, unsorted (the first greater key decides), mixed types.
    {"VLOOKUP(4,A1:B5,2)", "\"c\"", sorted},
    {"VLOOKUP(8,A1:B5,2,FALSE)", "\"h\"", sorted},
    {"VLOOKUP(4,A1:B5,2,FALSE)", "#N/A", sorted},
    {"VLOOKUP(0.5,A1:B5,2)", "#N/A", sorted},
    {"VLOOKUP(2.5,A1:B5,2)", "\"a\"", unsorted},
    {"VLOOKUP(2,A1:B5,2,FALSE)", "\"e\"", unsorted},
    {"VLOOKUP(\"X\",A1:B5,2,FALSE)", "\"c\"", unsorted},
    {"VLOOKUP(9,A1:B5,2)", "\"e\"", unsorted},
    // The result cell of the row found is empty: a blank, which the cell shows as 0.
    {"VLOOKUP(2,A1:B3,2,FALSE)", "0", {{"A1", "1"}, {"A2", "2"}, {"B1", "x"}}},
    // Nothing greater: the last key of the type; empty cells below it are no keys.
    {"VLOOKUP(9,A1:B6,2)", "0", {{"A1", "1"}, {"A2", "2"}, {"B6", "last"}}},
    {"VLOOKUP(9,A1:B6,2)", "\"two\"", {{"A1", "1"}, {"A2", "2"}, {"B2", "two"}, {"A3", "x"}}},
    // Empty key cells; a key in another column is never looked at.
    {"VLOOKUP(7,A1:B4,2,FALSE)", "#N/A", {{"A1", "1"}, {"B2", "7"}, {"A3", "5"}}},
    {"VLOOKUP(5,A1:B4,2,FALSE)", "\"hit\"", {{"A1", "1"}, {"B1", "5"}, {"A3", "5"}, {"B3", "hit"}}},
    {"VLOOKUP(5,A1:B4,2)", "#N/A", {{"B1", "5"}}},
    {"VLOOKUP(5,A:B,2,FALSE)", "\"far\"", {{"A60000", "5"}, {"B60000", "far"}}},
};

// The same search turned on its side: the index now counts rows, so {1;2} allows 1 and 2, while 3
// gives #REF! and 0 gives #VALUE!. Keys of another type are passed over without ending the search:
// 3 in {1,"x",2,5} skips x, stops at 5 and answers the column of 2, which holds "c". The empty A9
// finds nothing in an exact search although A1 holds 0, because a blank lookup value is refused
// before a key is made.
std::vector<formula_case> const hlookup_rows{
    {"HLOOKUP(3,{1,2,4;\"a\",\"b\",\"c\"},2)", "\"b\""},
    {"HLOOKUP(4,{1,2,4;\"a\",\"b\",\"c\"},2,FALSE)", "\"c\""},
    {"HLOOKUP(0,{1,2,4;\"a\",\"b\",\"c\"},2)", "#N/A"},
    {"HLOOKUP(2,A1:C2,2,FALSE)", "\"two\"", {{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"B2", "two"}}},
    {"HLOOKUP(2.5,A1:C2,2)", "\"two\"", {{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"B2", "two"}}},
    {"HLOOKUP(\"B\",A1:C2,2,FALSE)", "\"bee\"", {{"A1", "a"}, {"B1", "b"}, {"B2", "bee"}}},
    {"HLOOKUP(1,{1;2},3)", "#REF!"},
    {"HLOOKUP(1,{1;2},0)", "#VALUE!"},
    {"HLOOKUP(#N/A,{1},1)", "#N/A"},
    {"HLOOKUP(5,{1,2},1,FALSE)", "#N/A"},
    {"HLOOKUP(10,A1,1)", "10", {{"A1", "10"}}},
    {"HLOOKUP(\"a*\",A1,1,FALSE)", "\"abc\"", {{"A1", "abc"}}},
    {"HLOOKUP(\"*c\",A1:C2,2,FALSE)", "2", {{"A1", "ab"}, {"B1", "xc"}, {"B2", "2"}}},
    {"HLOOKUP(A9,A1:C2,2,FALSE)", "#N/A", {{"A1", "0"}, {"A2", "1"}}},
    {"HLOOKUP(3,{1,\"x\",2,5;\"a\",\"b\",\"c\",\"d\"},2)", "\"c\""},
};

// The two storage kinds differ on unsorted keys. For 2.5 over 1, 3, 2 an array is walked to its
// end and the last key not greater, 2, answers "c"; in cells the search stops at 3 and answers
// "a". The position found must also exist in the result vector: 9 over {1,2,3} stops at position
// 2, counted from 0, which {"a","b"} with its size of 2 does not hold, so #N/A. An error as lookup
// value also ends as #N/A here, where VLOOKUP and MATCH return the error itself.
std::vector<formula_case> const lookup_rows{
    {"LOOKUP(2.5,{1,2,3},{\"a\",\"b\",\"c\"})", "\"b\""},
    {"LOOKUP(5,{1,2})", "2"},
    {"LOOKUP(0,{1,2})", "#N/A"},
    {"LOOKUP(2.5,{1,3,2},{\"a\",\"b\",\"c\"})", "\"c\""},
    {"LOOKUP(2.5,A1:A3,B1:B3)",
     "\"a\"",
     {{"A1", "1"}, {"A2", "3"}, {"A3", "2"}, {"B1", "a"}, {"B2", "b"}, {"B3", "c"}}},
    {"LOOKUP(2,{1,\"x\",5},{\"a\",\"b\",\"c\"})", "\"a\""},
    {"LOOKUP(2,A1:A3,B1:B3)",
     "\"a\"",
     {{"A1", "1"}, {"A2", "x"}, {"A3", "5"}, {"B1", "a"}, {"B2", "b"}, {"B3", "c"}}},
    {"LOOKUP(5,{1,2,3},{\"a\"})", "#N/A"},
    {"LOOKUP(9,{1,2,3},{\"a\",\"b\"})", "#N/A"},
    {"LOOKUP(1,{1,2,3},{\"a\",\"b\"})", "\"a\""},
    {"LOOKUP(\"b\",{\"a\",\"b\"})", "\"b\""},
    {"LOOKUP(\"B\",{\"a\",\"b\"})", "\"b\""},
    {"LOOKUP(\"C\",{\"a\",\"b\",\"c\"})", "\"c\""},
    {"LOOKUP(\"b*\",{\"a\",\"b*\",\"bz\"},{1,2,3})", "2"},
    {"LOOKUP(A9,{0,1},{\"x\",\"y\"})", "#N/A"},
    {"LOOKUP(A9,A1:A2,B1:B2)", "#N/A", {{"A1", "0"}, {"B1", "x"}}},
    // A table without a result vector: along its first row when wider than tall,
    // else down its first column; the answer from its last row or column.
    {"LOOKUP(1,{1,2;3,4})", "2"},
    {"LOOKUP(3.5,{1,2,5;\"a\",\"b\",\"c\"})", "\"b\""},
    {"LOOKUP(6,{1,2;3,4;5,6})", "6"},
    {"LOOKUP(4,A1:B4)",
     "\"b\"",
     {{"A1", "1"}, {"A2", "3"}, {"A3", "5"}, {"A4", "7"}, {"B1", "a"}, {"B2", "b"}}},
    {"LOOKUP(0,{1,2;3,4})", "#N/A"},
    {"LOOKUP(2,{1,2},{1,2;3,4})", "#N/A"},
    {"LOOKUP(#DIV/0!,{1,2})", "#N/A"},
    {"LOOKUP(#DIV/0!,{1,2},A1:A2)", "#N/A"},
    // A result vector of another kind than the lookup vector's.
    {"LOOKUP(2,{1,2},A1:A2)", "20", {{"A1", "10"}, {"A2", "20"}}},
    {"LOOKUP(2,A1:A2,{5,6})", "6", {{"A1", "1"}, {"A2", "2"}}},
    {"LOOKUP(A1:A3,{0,2,3},{\"x\",\"y\",\"z\"})", "#N/A", {{"A2", "5"}}},
    // The computed value of the crossed cell, never its formula.
    {"LOOKUP(A99:A101,{1,2,3},{\"x\",\"y\",\"z\"})", "\"y\"", {{"A100", "=1+1"}}},
    {"LOOKUP(1,5)", "#VALUE!"},
    {"LOOKUP(3,A1:A5)", "3", sorted},
    {"LOOKUP(9,A1:A5,B1:B5)", "\"h\"", sorted},
    // A result vector of one cell holds no second element (LibreOffice; Gnumeric 0).
    {"LOOKUP(4,A1:A5,B1)", "#N/A", sorted},
    {"LOOKUP(1,A1:A5,B1)", "\"a\"", sorted},
    {"LOOKUP(TRUE,{FALSE,TRUE},{1,2})", "2"},
};

// The sign of the third argument picks the search: above 0 stops at the first greater key, below 0
// at the first smaller one, and 0 wants an equal one. For 25 in {30,20,10} with -1 the search
// stops at 20, so 30 answers, and its position 0 is returned as 1. Fractions round down before the
// sign is read, so -0.5 acts as -1 and 0.5 as 0. An empty cell as lookup value matches a 0 here,
// unlike in an exact VLOOKUP. A table of several rows and columns gives #N/A even when it holds
// the value.
std::vector<formula_case> const match_rows{
    {"MATCH(25,{10,20,30})", "2"},
    {"MATCH(35,{10,20,30})", "3"},
    {"MATCH(5,{10,20,30})", "#N/A"},
    {"MATCH(20,{10,20,30},0)", "2"},
    {"MATCH(21,{10,20,30},0)", "#N/A"},
    {"MATCH(25,{30,20,10},-1)", "1"},
    {"MATCH(35,{30,20,10},-1)", "#N/A"},
    {"MATCH(5,{30,20,10},-1)", "3"},
    {"MATCH(\"B\",{\"a\",\"b\",\"c\"},0)", "2"},
    {"MATCH(\"b\",{\"a\";\"b\";\"c\"},0)", "2"},
    {"MATCH(2,{\"x\",\"y\"})", "#N/A"},
    {"MATCH(4,{1,\"x\",5})", "1"},
    {"MATCH(3,{1,\"x\",2,5})", "3"},
    {"MATCH(\"b\",{\"a\",1,\"c\"})", "1"},
    {"MATCH(\"b\",{\"a\",1,\"c\"},-1)", "#N/A"},
    {"MATCH(5,{1,2;3,4;5,6},0)", "#N/A"},
    {"MATCH(4,{1,2;3,4},0)", "#N/A"},
    {"MATCH(1,TRANSPOSE({1,2;3,4}),0)", "#N/A"},
    {"MATCH(3,TRANSPOSE({1,2,3}),0)", "3"},
    {"MATCH(\"*c\",A1:A3,0)", "1", {{"A1", "abc"}, {"A2", "a*c"}, {"A3", "a?c"}}},
    {"MATCH(\"a~*c\",A1:A3,0)", "2", {{"A1", "abc"}, {"A2", "a*c"}, {"A3", "a?c"}}},
    {"MATCH(\"a~?c\",A1:A3,0)", "3", {{"A1", "abc"}, {"A2", "a*c"}, {"A3", "a?c"}}},
    {"MATCH(\"A?C\",{\"xbc\",\"abc\"},0)", "2"},
    {"MATCH(\"a?\",{\"ab\",\"b\"},1)", "#N/A"},
    {"MATCH(#DIV/0!,{1,2},0)", "#DIV/0!"},
    {"MATCH(1,{1,2},\"a\")", "#VALUE!"},
    {"MATCH(1,5,0)", "#VALUE!"},
    {"MATCH(,{1,2},0)", "#N/A"},
    {"MATCH(20,{10,20,30},0.5)", "2"},
    {"MATCH(25,{30,20,10},-0.5)", "1"},
    {"MATCH(25,{10,20,30},2)", "2"},
    {"MATCH(25,{10,20,30},-1E+10)", "#N/A"},
    {"MATCH(1,{1,\"1\"},0)", "1"},
    {"MATCH(\"1\",{1,\"1\"},0)", "2"},
    {"MATCH(TRUE,{1,TRUE},0)", "2"},
    {"MATCH(C9,A1:A3,0)", "2", {{"A1", "\"\""}, {"A2", "0"}}},
    {"MATCH(3,A1:A5,0)", "3", sorted},
    {"MATCH(4,A1:A5)", "3", sorted},
    {"MATCH(2.5,A1:A4)", "2", {{"A1", "1"}, {"A2", "2"}, {"A4", "3"}}},
    {"MATCH(9,A1:A4)", "2", {{"A1", "1"}, {"A2", "2"}, {"A4", "x"}}},
    {"MATCH(25,A1:A3,-1)", "1", {{"A1", "30"}, {"A2", "20"}, {"A3", "10"}}},
    {"MATCH(2,A1:C2,0)", "#N/A", {{"B2", "2"}, {"C1", "2x"}}},
    {"MATCH(2,A2:C2,0)", "2", {{"B2", "2"}, {"C1", "2x"}}},
    {"MATCH(5,B1:B3)", "#N/A"},
    {"MATCH(\"X\",A1:A5,0)", "3", unsorted},
    {"MATCH(\"x\",Sheet2!A1:IV65536,0)", "#N/A", {{"Sheet2!A1", "1"}, {"Sheet2!A3", "x"}}},
    {"MATCH(\"x\",Sheet2!A:A,0)", "3", {{"Sheet2!A1", "1"}, {"Sheet2!A3", "x"}}},
};

// A cell reference where a table is taken is a table of its one cell: written or
// given by a function (INDIRECT, OFFSET, INDEX, CHOOSE, IF). A5 5, B5 6, A6 7, C5 x.
// Expected: Gnumeric and LibreOffice alike, but for CHOOSE, whose reference only
// LibreOffice hands on.
std::vector<cell> const one_cell{{"A5", "5"}, {"B5", "6"}, {"A6", "7"}, {"C5", "x"}};
// With a single key, an approximate search either answers position 1 or has nothing before the
// stop: 4 against the 5 in A5 stops at once and gives #N/A, as does 6 with -1, because 5 is
// already smaller. The table is one column wide, so a VLOOKUP index of 2 gives #REF!. A one-cell
// result vector serves a longer lookup vector as long as the match is its first element, as in the
// row with A5:A6.
std::vector<formula_case> const one_cell_tables{
    {"MATCH(5,A5,0)", "1", one_cell},
    {"MATCH(5,A5)", "1", one_cell},
    {"MATCH(6,A5,0)", "#N/A", one_cell},
    {"MATCH(4,A5)", "#N/A", one_cell},
    {"MATCH(6,A5,-1)", "#N/A", one_cell},
    {"MATCH(6,OFFSET(A5,0,1),0)", "1", one_cell},
    {"MATCH(5,INDIRECT(\"A5\"),0)", "1", one_cell},
    {"MATCH(\"X\",INDIRECT(\"C5\"),0)", "1", one_cell},
    {"MATCH(7,INDEX(A5:A6,2),0)", "1", one_cell},
    {"MATCH(5,CHOOSE(2,A6,A5),0)", "1", one_cell},
    {"MATCH(7,IF(FALSE,A5,A6),0)", "1", one_cell},
    {"MATCH(5,OFFSET(A5,0,0,1,1),0)", "1", one_cell},
    {"MATCH(5,{5},0)", "1"},
    {"LOOKUP(5,A5)", "5", one_cell},
    {"LOOKUP(6,A5,B5)", "6", one_cell},
    {"LOOKUP(5,INDIRECT(\"A5\"),INDIRECT(\"B5\"))", "6", one_cell},
    {"LOOKUP(5,A5:A6,OFFSET(B5,0,0))", "6", one_cell},
    {"LOOKUP(5,{5},INDIRECT(\"B5\"))", "6", one_cell},
    {"LOOKUP(4,INDIRECT(\"A5\"))", "#N/A", one_cell},
    {"VLOOKUP(5,INDIRECT(\"A5\"),1,FALSE)", "5", one_cell},
    {"VLOOKUP(5,A5,2,FALSE)", "#REF!", one_cell},
    {"HLOOKUP(5,OFFSET(A5,0,0),1,FALSE)", "5", one_cell},
};

// With TRUE or no fourth argument the numbers are places on a sheet of 65536 rows and 256 columns;
// column 28 is one full alphabet of 26 plus 2, hence AB. In the R1C1 style a part that is not
// fixed is an offset, so it may be zero or negative: -2 gives R[-2], 0 gives a bare R or C, and
// -65535 is the furthest row offset accepted. A fixed part must still be at least 1 in either
// style. Sheet names are quoted when they hold a space or an apostrophe, start with a digit, or
// read like a cell, as A1 does.
std::vector<formula_case> const address_rows{
    {"ADDRESS(3,28)", "\"$AB$3\""},
    {"ADDRESS(3,28,2)", "\"AB$3\""},
    {"ADDRESS(3,28,3,TRUE,\"Data\")", "\"Data!$AB3\""},
    {"ADDRESS(3,28,4)", "\"AB3\""},
    {"ADDRESS(3,28,1,FALSE)", "\"R3C28\""},
    {"ADDRESS(-2,0,4,FALSE)", "\"R[-2]C\""},
    {"ADDRESS(5,2,2,FALSE)", "\"R5C[2]\""},
    {"ADDRESS(65535,255)", "\"$IU$65535\""},
    {"ADDRESS(65536,256)", "\"$IV$65536\""},
    {"ADDRESS(65537,1)", "#VALUE!"},
    {"ADDRESS(1,257)", "#VALUE!"},
    {"ADDRESS(0,1)", "#VALUE!"},
    {"ADDRESS(1,1,4,FALSE)", "\"R[1]C[1]\""},
    {"ADDRESS(0,0,4,FALSE)", "\"RC\""},
    {"ADDRESS(-65535,-255,4,FALSE)", "\"R[-65535]C[-255]\""},
    {"ADDRESS(-65536,1,4,FALSE)", "#VALUE!"},
    {"ADDRESS(0,5,2,FALSE)", "#VALUE!"},
    {"ADDRESS(5,0,3,FALSE)", "#VALUE!"},
    {"ADDRESS(5,0,2,FALSE)", "\"R5C\""},
    {"ADDRESS(1,1,5)", "#VALUE!"},
    {"ADDRESS(1,1,0)", "#VALUE!"},
    {"ADDRESS(2.7,3.9)", "\"$C$2\""},
    {"ADDRESS(1,1,1,TRUE,\"My Sheet\")", "\"'My Sheet'!$A$1\""},
    {"ADDRESS(2,3,1,TRUE,\"Q 1\")", "\"'Q 1'!$C$2\""},
    {"ADDRESS(2,3,4,TRUE,\"Bob's\")", "\"'Bob''s'!C2\""},
    {"ADDRESS(2,3,4,TRUE,\"A1\")", "\"'A1'!C2\""},
    {"ADDRESS(2,3,1,FALSE,\"2024\")", "\"'2024'!R2C3\""},
    {"INDIRECT(ADDRESS(2,3,1,TRUE,\"Sheet 2\"))", "#REF!"},
    {"ADDRESS(1,1,1,TRUE,\"\")", "\"$A$1\""},
    {"ADDRESS(1,1,,)", "\"$A$1\""},
    {"ADDRESS(#N/A,1)", "#N/A"},
    {"ADDRESS(\"2\",TRUE)", "\"$A$2\""},
    {"ADDRESS(1E+10,1)", "#VALUE!"},
    {"ADDRESS(1,-1E+10,4,FALSE)", "#VALUE!"},
    {"ADDRESS(1,1,1E+10)", "#VALUE!"},
};

// Relative R1C1 texts count from the cell that holds the formula, which the geometry rows show to
// be row 100, column 26. So R[-98]C[-24] is row 2, column 2, the cell B2, and R[-100]C would be
// row 0 and gives #REF!. The style flag is strict: "A1" with FALSE is no reference. Changing the
// cell in which the formulas are placed would break these rows, the ADDRESS round trip with -98
// and -24, and the rows for ROW() and COLUMN().
std::vector<formula_case> const indirect_rows{
    {"INDIRECT(\"B3\")", "7", {{"B3", "7"}}},
    {"INDIRECT(\"$B$3\")", "7", {{"B3", "7"}}},
    {"INDIRECT(\"b$3\")", "7", {{"B3", "7"}}},
    {"SUM(INDIRECT(\"Sheet2!a1:c2\"))", "3", {{"Sheet2!A1", "1"}, {"Sheet2!C2", "2"}, {"A1", "5"}}},
    {"SUM(INDIRECT(\"'Sheet2'!A1:A2\"))", "1", {{"Sheet2!A1", "1"}}},
    {"INDIRECT(\"$B$2:$B$2\")", "4", {{"B2", "4"}}},
    {"SUM(INDIRECT(\"C5:A1\"))", "11", {{"A1", "1"}, {"C5", "10"}, {"D5", "100"}}},
    // The text is read as written: a leading blank or "=" names no reference.
    {"INDIRECT(\"=B2\")", "#REF!", {{"B2", "4"}}},
    {"INDIRECT(\"  = B2  \")", "#REF!", {{"B2", "4"}}},
    {"INDIRECT(\" C1\")", "#REF!", nine},
    {"INDIRECT(\"==C1\")", "#REF!", nine},
    {"INDIRECT(\"=C1:C2\")", "#REF!", nine},
    {"INDIRECT(\" R1C3\",FALSE)", "#REF!", nine},
    {"INDIRECT(\"B2 x\")", "#REF!", {{"B2", "4"}}},
    {"INDIRECT(\"A1B\")", "#REF!"},
    {"INDIRECT(\"Sheet3!A1\")", "#REF!"},
    {"INDIRECT(A1)", "#REF!", {{"A1", "7"}}},
    {"INDIRECT(\"x B2\")", "#REF!", {{"B2", "4"}}},
    {"INDIRECT(\"x\")", "#REF!"},
    {"INDIRECT(\"A0\")", "#REF!"},
    {"INDIRECT(\"\")", "#REF!"},
    {"INDIRECT(\"IW1\")", "#REF!"},
    {"INDIRECT(\"A65537\")", "#REF!"},
    {"INDIRECT(\"A99999999999999999999\")", "#REF!"},
    {"INDIRECT(\"IV65536\")", "5", {{"IV65536", "5"}}},
    {"INDIRECT(\"Nope!A1\")", "#REF!"},
    {"INDIRECT(\"'Sheet2!A1\")", "#REF!"},
    {"INDIRECT(1)", "#REF!"},
    {"INDIRECT(#REF!)", "#REF!"},
    {"INDIRECT(\"A1\",#N/A)", "#N/A", {{"A1", "3"}}},
    {"INDIRECT(\"A1\",TRUE)", "3", {{"A1", "3"}}},
    {"INDIRECT(\"R1C1\",FALSE)", "3", {{"A1", "3"}}},
    {"INDIRECT(\"r2c3\",0)", "6", {{"C2", "6"}}},
    {"INDIRECT(\"R[-98]C[-24]\",FALSE)", "8", {{"B2", "8"}}},
    {"INDIRECT(\"RC[-1]\",FALSE)", "9", {{"Y100", "9"}}},
    {"SUM(INDIRECT(\"R1C1:R2C2\",FALSE))", "3", {{"A1", "1"}, {"B2", "2"}}},
    {"INDIRECT(\"Sheet2!R1C1\",FALSE)", "4", {{"Sheet2!A1", "4"}}},
    {"INDIRECT(\"A1\",FALSE)", "#REF!", {{"A1", "3"}}},
    {"INDIRECT(\"R0C1\",FALSE)", "#REF!"},
    {"INDIRECT(\"R[-100]C\",FALSE)", "#REF!"},
    {"INDIRECT(ADDRESS(2,3))", "6", {{"C2", "6"}}},
    {"INDIRECT(ADDRESS(1,1,1,TRUE,\"Sheet2\"))", "4", {{"Sheet2!A1", "4"}}},
    {"INDIRECT(ADDRESS(-98,-24,4,FALSE),FALSE)", "8", {{"B2", "8"}}},
    {"COLUMN(INDIRECT(\"C5\"))", "3"},
    {"ROWS(INDIRECT(\"A2:B9\"))", "8"},
};

// An index of 0 or one left empty takes the whole row or column, and the result of a range is
// still a reference, which ROW, COLUMN and ROWS can measure. A lone index counts along a single
// row or column, but picks the row of a wider table: 2 in {1,2;3,4} gives 3. Negative indexes give
// #VALUE! and those past the end #REF!, also at 1E+10. For the product of the table of nine with
// itself, element 2,3 is 4*3 + 5*6 + 6*9 = 96, and column 2 sums to 36 + 81 + 126 = 243.
std::vector<formula_case> const index_rows{
    {"INDEX({1,2;3,4},2,1)", "3"},
    {"INDEX({1,2;3,4},0,2)", "{2;4}"},
    {"INDEX({1,2;3,4},1,0)", "{1,2}"},
    {"INDEX({1,2;3,4},0,0)", "{1,2;3,4}"},
    {"INDEX({1,2;3,4},3,1)", "#REF!"},
    {"INDEX({1,2;3,4},-1,1)", "#VALUE!"},
    {"INDEX({1,2;3,4},2)", "3"},
    {"INDEX({1,2;3,4},1)", "1"},
    {"INDEX({1,2,3},2)", "2"},
    {"INDEX({1;2;3},2)", "2"},
    {"INDEX({1,2;3,4},,2)", "{2;4}"},
    {"INDEX({1,2;3,4},2,)", "{3,4}"},
    {"INDEX({1,2;3,4},3)", "#REF!"},
    {"INDEX(A1:C1,3)", "9", {{"C1", "9"}}},
    {"ROWS(INDEX(B2:D4,,3))", "3"},
    {"SUM(INDEX(B2:D4,,3))", "17", {{"D2", "8"}, {"D4", "9"}, {"C2", "100"}}},
    {"COLUMNS(INDEX(B2:D4,2,))", "3"},
    {"INDEX(A1,1,1)", "3", {{"A1", "3"}}},
    {"INDEX(A1,2)", "#REF!", {{"A1", "3"}}},
    {"INDEX(A1,1,2)", "#REF!", {{"A1", "3"}}},
    {"INDEX({1,2},1,1,2)", "#REF!"},
    {"INDEX({1,2},1,1,0)", "#VALUE!"},
    {"INDEX({1,2;3,4},1E+10,1)", "#REF!"},
    {"INDEX(B2:D4,2,3)", "9", {{"D3", "9"}}},
    {"SUM(INDEX(B2:D4,0,2))", "6", {{"C2", "1"}, {"C4", "5"}, {"B3", "100"}}},
    {"SUM(INDEX(B2:D4,2,0))", "101", {{"C2", "1"}, {"D3", "1"}, {"B3", "100"}}},
    {"INDEX(B2:B4,2,0)", "7", {{"B3", "7"}}},
    {"INDEX(B2:D4,4,1)", "#REF!"},
    {"INDEX(B2:D4,1,4)", "#REF!"},
    {"INDEX(B2:D4,-1,1)", "#VALUE!"},
    {"INDEX(B2:D4,1E+10,1)", "#REF!"},
    {"INDEX(B2:D4,-1E+10,1)", "#VALUE!"},
    {"INDEX((A1:B2,D1:E2),1,1,2)", "6", {{"D1", "6"}}},
    {"INDEX((A1:B2,D1:E2),1,1,3)", "#REF!"},
    {"INDEX((A1:B2,D1:E2),1,1,0)", "#VALUE!"},
    {"INDEX(A1:C3,2,2)", "5", {{"B2", "5"}}},
    {"INDEX(B2:D4,2)", "7", {{"B3", "7"}}},
    {"INDEX(B2:D4,1,3)", "8", {{"D2", "8"}}},
    {"INDEX(A1,5,5)", "#REF!", {{"A1", "3"}}},
    {"INDEX(#N/A,1,1)", "#N/A"},
    {"INDEX(5,1,1)", "#VALUE!"},
    {"ROW(INDEX(B2:D4,2,3))", "3"},
    {"COLUMN(INDEX(B2:D4,2,3))", "4"},
    {"ROWS(INDEX(B2:D4,0,0))", "3"},
    // The array a function returns, as an array constant.
    {"INDEX(MMULT(A1:C3,A1:C3),2,3)", "96", nine},
    {"INDEX(TRANSPOSE(A1:A3),1,2)", "4", nine},
    {"INDEX(TRANSPOSE(A1:C1),2,1)", "2", nine},
    {"INDEX(MINVERSE({2,0;0,4}),2,2)", "0.25"},
    {"INDEX(MMULT(A1:C3,A1:C3),4,1)", "#REF!", nine},
    {"SUM(INDEX(MMULT(A1:C3,A1:C3),0,2))", "243", nine},
    {"ROWS(INDEX(TRANSPOSE(A1:C1),0,1))", "3", nine},
    {"INDEX(TRANSPOSE(A1:C1)*2,2,1)", "4", nine},
};

// The cells outside the moved range hold values that would spoil the sum if they were read: A1:B2
// moved by one row and one column is B2:C3, so 1 + 9 gives 10 and the 100 in A1 must stay out. In
// the table of nine, a width of 1 with an empty height keeps both rows, 1 + 4 = 5. A target off
// the sheet or a size of 0 gives #REF!, a negative size #VALUE!. The last row moves A1 by 65535
// and 255 to IV65536, the furthest cell allowed.
std::vector<formula_case> const offset_rows{
    {"OFFSET(A1,2,1)", "4", {{"B3", "4"}}},
    {"ROW(OFFSET(A1,2,1))", "3"},
    {"SUM(OFFSET(A1:B2,1,1))", "10", {{"B2", "1"}, {"C3", "9"}, {"A1", "100"}}},
    {"ROWS(OFFSET(A1:B2,0,0,1))", "1"},
    {"COLUMNS(OFFSET(A1:B2,0,0,1))", "2"},
    {"COLUMN(OFFSET(C3,-1,-1,2,3))", "2"},
    {"COLUMNS(OFFSET(C3,-1,-1,2,3))", "3"},
    {"ROWS(OFFSET(C3,-1,-1,2,3))", "2"},
    {"OFFSET(A1,-1,0)", "#REF!"},
    {"OFFSET(IV1,0,1)", "#REF!"},
    {"OFFSET(A1,0,0,0)", "#REF!"},
    {"OFFSET(A1,0,0,-1)", "#VALUE!"},
    {"OFFSET(A1,1,1,1,1)", "2", {{"B2", "2"}}},
    {"OFFSET(5,1,1)", "#VALUE!"},
    // Rows and columns written empty are 0; height and width the reference's own.
    {"OFFSET(A1,,1)", "2", nine},
    {"OFFSET(A1,,)", "1", nine},
    {"OFFSET(A1,1,,)", "4", nine},
    {"OFFSET(A1,1,1,,)", "5", nine},
    {"SUM(OFFSET(A1:B2,,,,1))", "5", nine},
    {"SUM(OFFSET(A1:B2,1,1,1,))", "11", nine},
    {"ROWS(OFFSET(A1:C3,0,0,,1))", "3"},
    {"COLUMNS(OFFSET(A1:C3,0,0,,1))", "1"},
    {"ROWS(OFFSET(A1:C3,0,0,2))", "2"},
    {"OFFSET(#REF!,1,1)", "#REF!"},
    {"OFFSET(A1,1E+10,0)", "#REF!"},
    {"OFFSET(A1,0,0,1E+10)", "#REF!"},
    {"OFFSET(A1,0,0,1,-1E+10)", "#VALUE!"},
    {"ROWS(OFFSET(A1,65535,255))", "1"},
};

// The index is cut to a whole number, so 2.9 takes the second choice, and one outside the list
// gives #VALUE!, not #REF!. An error in a choice that is not taken must not show: CHOOSE(1,5,1/0)
// is 5. A chosen range is handed on as a range, so SUM adds B1 and B3 to 5 and leaves A1 out.
std::vector<formula_case> const choose_rows{
    {"CHOOSE(0,1,2)", "#VALUE!"},
    {"CHOOSE(3,1,2)", "#VALUE!"},
    {"CHOOSE(2.9,\"a\",\"b\")", "\"b\""},
    {"CHOOSE(1,5,1/0)", "5"},
    {"CHOOSE(\"x\",1)", "#VALUE!"},
    {"CHOOSE(#DIV/0!,1,2)", "#DIV/0!"},
    {"CHOOSE(1E+10,1,2)", "#VALUE!"},
    {"SUM(CHOOSE(2,A1:A3,B1:B3))", "5", {{"A1", "1"}, {"B1", "2"}, {"B3", "3"}}},
    {"CHOOSE(2,A1,B1)", "2", {{"A1", "1"}, {"B1", "2"}}},
};

// COLUMN() and ROW() without an argument report the formula's own cell, 26 and 100, so these two
// rows fix where the test helper puts a formula. A reference of several areas is refused with
// different errors: #REF! from ROWS and #VALUE! from COLUMNS. An empty cell stays blank through
// TRANSPOSE and is not turned into 0, which the expected text {1;2;blank} shows.
std::vector<formula_case> const geometry_rows{
    {"COLUMN(C5)", "3"},
    {"ROW(C5)", "5"},
    {"COLUMN(B2:D9)", "2"},
    {"ROW(B2:D9)", "2"},
    {"COLUMN()", "26"},
    {"ROW()", "100"},
    {"COLUMN(#N/A)", "#N/A"},
    {"COLUMN(5)", "#VALUE!"},
    {"COLUMN(\"A1\")", "#VALUE!"},
    {"COLUMN((A1,C1))", "#VALUE!"},
    {"ROW(#DIV/0!)", "#DIV/0!"},
    {"COLUMNS(B2:D9)", "3"},
    {"ROWS(B2:D9)", "8"},
    {"COLUMNS(A1)", "1"},
    {"ROWS(A1)", "1"},
    {"COLUMNS({1,2,3;4,5,6})", "3"},
    {"ROWS({1,2,3;4,5,6})", "2"},
    {"ROWS((A1:A2,C1:C3))", "#REF!"},
    {"COLUMNS((A1:A2,C1:C3))", "#VALUE!"},
    {"COLUMNS()", "#VALUE!"},
    {"ROWS()", "#VALUE!"},
    {"ROWS(#DIV/0!)", "#DIV/0!"},
    {"ROWS(A:A)", "65536"},
    {"COLUMNS(1:1)", "256"},
    {"AREAS(A1:B2)", "1"},
    {"AREAS(A1)", "1"},
    {"AREAS((A1,B2:C3,D4))", "3"},
    {"AREAS(#REF!)", "#VALUE!"},
    {"TRANSPOSE(A1:C1)", "{1;2;blank}", {{"A1", "1"}, {"B1", "2"}}},
    {"TRANSPOSE({1,2,3;4,5,6})", "{1,4;2,5;3,6}"},
    {"TRANSPOSE(7)", "7"},
    // A cell reference is the range of its one cell: an array of one element, whose
    // text the aggregates leave out as they do a range's (Gnumeric and LibreOffice).
    {"TRANSPOSE(A1)", "{5}", {{"A1", "5"}}},
    {"TRANSPOSE(A1)", "{#N/A}", {{"A1", "#N/A"}}},
    {"SUM(TRANSPOSE(A1))", "0", {{"A1", "abc"}}},
    {"SUM(TRANSPOSE(A1),1)", "1", {{"A1", "abc"}}},
    {"SUM(TRANSPOSE(A1:A1),1)", "1", {{"A1", "abc"}}},
    {"SUM(TRANSPOSE(INDIRECT(\"A1\")),1)", "1", {{"A1", "abc"}}},
    {"MAX(TRANSPOSE(Sheet2!A1))", "0", {{"Sheet2!A1", "abc"}}},
    {"MAX(TRANSPOSE(A1),1)", "1", {{"A1", "abc"}}},
    {"AVERAGE(TRANSPOSE(A1),1)", "1", {{"A1", "abc"}}},
    {"PRODUCT(TRANSPOSE(A1),2)", "2", {{"A1", "abc"}}},
    {"SUMPRODUCT(TRANSPOSE(A1))", "0", {{"A1", "abc"}}},
    {"COUNTA(TRANSPOSE(A1))", "1", {{"A1", "abc"}}},
    {"ROWS(TRANSPOSE(A1))", "1", {{"A1", "5"}}},
    {"TRANSPOSE(#N/A)", "#N/A"},
    {"TRANSPOSE(Sheet2!A1:IV65536)", "#VALUE!"},
    {"SUM(TRANSPOSE(A1:B2))", "3", {{"A1", "1"}, {"B2", "2"}}},
    {"ROWS(TRANSPOSE(A1:C1))", "3"},
    {"COLUMNS(MMULT({1;2;3},{1,2,3}))", "3"},
};

// ROW and COLUMN of a range give the array of its rows (one column) or of its
// columns (one row) wherever their value is taken whole; in a one-value place,
// the first row or column. Expected: Gnumeric and LibreOffice alike.
std::vector<formula_case> const row_and_column_arrays{
    {"COLUMNS(ROW(A1:F10))", "1"},
    {"ROWS(ROW(A1:F10))", "10"},
    {"ROWS(COLUMN(A1:F10))", "1"},
    {"COLUMNS(COLUMN(A1:F10))", "6"},
    {"ROWS(ROW(1:3))", "3"},
    {"SUMPRODUCT(ROW(A1:A4))", "10"},
    {"SUMPRODUCT(ROW(A1:B4))", "10"},
    {"SUMPRODUCT(COLUMN(A1:D3))", "10"},
    {"SUMPRODUCT(ROW(A1:B2)*COLUMN(A1:B2))", "9"},
    {"SUMPRODUCT(ROW(A1:A3)*COLUMN(A1:C1))", "36"},
    {"SUMPRODUCT(ROW())", "100"},
    {"SUMPRODUCT(ROW(#REF!))", "#REF!"},
    {"ROWS(MMULT(ROW(A1:A3),COLUMN(A1:C1)))", "3"},
    {"COLUMNS(TRANSPOSE(ROW(A1:A3)))", "3"},
    {"INDEX(ROW(A1:A10),3)", "3"},
    {"INDEX(ROW(A3:C10),2,1)", "4"},
    {"INDEX(COLUMN(B1:F1),1,2)", "3"},
    {"MATCH(3,ROW(A1:A5),0)", "3"},
    {"VLOOKUP(2,ROW(A1:A4),1,FALSE)", "2"},
    {"SUM(ROW(A1:A4),COLUMN(A1:C1))", "16"},
    {"COUNT(ROW(A1:A4))", "4"},
    {"ROW(A3:A10)", "3"},
    {"COLUMN(C1:F1)", "3"},
    {"ROW(A3:A10)+0", "3"},
    // ROWS and COLUMNS measure an operator over the array of a call or a constant.
    {"ROWS(ROW(A1:F10)+0)", "10"},
    {"ROWS(ROW(A1:F10)+0+0)", "10"},
    {"ROWS(-ROW(A1:F10))", "10"},
    {"ROWS(ROW(A1:F10)>2)", "10"},
    {"COLUMNS(COLUMN(A1:F1)*2)", "6"},
    {"ROWS(TRANSPOSE(A1:C1)*1)", "3"},
    {"COLUMNS(TRANSPOSE(A1:A3)&\"\")", "3"},
    {"ROWS(MMULT(A1:C3,A1:C3)+1)", "3"},
    {"ROWS({1;2;3}+0)", "3"},
    {"ROWS(A1:A3+ROW(A1:A3))", "3"},
    {"ROWS(LEN(A1:A3)+0)", "#VALUE!"},
    // Other calls keep their one value where a whole argument takes them.
    {"ROWS(LEN(A1:A3))", "#VALUE!"},
};

TEST(lookup_formulas, Vlookup) {
    function_testing::check_all(vlookup_rows);
}
TEST(lookup_formulas, Hlookup) {
    function_testing::check_all(hlookup_rows);
}
TEST(lookup_formulas, Lookup) {
    function_testing::check_all(lookup_rows);
}
TEST(lookup_formulas, Match) {
    function_testing::check_all(match_rows);
}
// The functions called here are already covered by their own tables; this one varies only how the
// single-cell table reaches them, so it is not listed in the check that every function has rows.
TEST(lookup_formulas, OneCellTables) {
    function_testing::check_all(one_cell_tables);
}
TEST(lookup_formulas, Address) {
    function_testing::check_all(address_rows);
}
TEST(lookup_formulas, Indirect) {
    function_testing::check_all(indirect_rows);
}
TEST(lookup_formulas, Index) {
    function_testing::check_all(index_rows);
}
TEST(lookup_formulas, Offset) {
    function_testing::check_all(offset_rows);
}
TEST(lookup_formulas, Choose) {
    function_testing::check_all(choose_rows);
}
TEST(lookup_formulas, Geometry) {
    function_testing::check_all(geometry_rows);
}

// The sums tell an array from a single value: ROW(A1:B4) must give one column, 1 + 2 + 3 + 4 = 10,
// where an element for each cell would give 20. Multiplying ROW(A1:A3) by COLUMN(A1:C1) spreads a
// column over a row to nine products, and (1+2+3) * (1+2+3) = 36.
TEST(lookup_formulas, RowAndColumnArrays) {
    function_testing::check_all(row_and_column_arrays);
}

// Compares the library's own function list with the tables, so a function added to
// lookup_functions() needs a row in one of the tables named here. A new table counts only once its
// address is added to the list; writing a TEST for it is not enough.
TEST(lookup_formulas, EveryFunctionHasRows) {
    function_testing::expect_a_row_for_every_function(
        Orvex::Spreadsheet::Expression::lookup_functions(),
        {&vlookup_rows, &hlookup_rows, &lookup_rows, &match_rows, &address_rows, &indirect_rows,
         &index_rows, &offset_rows, &choose_rows, &geometry_rows});
}

// A global locale whose lower case of B is x: searches fold case their own way.
class odd_ctype : public std::ctype<char> {
protected:
    // The public tolower of the facet forwards to this virtual function, so code that asks the
    // global locale for the lower case of B gets x while the test's locale is installed. Other
    // characters keep the result of the base class.
    char do_tolower(char ch) const override {
        return ch == 'B' ? 'x' : std::ctype<char>::do_tolower(ch);
    }
    // The range form is a separate virtual function, and the base class need not route it through
    // the one-character form. Without this override, code that lowers a whole buffer would still
    // see the ordinary b and the test would miss it. It returns last, as the facet's contract
    // asks.
    char const* do_tolower(char* first, char const* last) const override {
        for (; first != last; ++first)
            *first = do_tolower(*first);
        return last;
    }
};

// Texts match without regard to the case of letters of any script, as both established
// programs match them.
TEST(lookup_formulas, CaseFoldsLettersOfEveryScript) {
    // The third key begins with a capital and the first two do not, so the lookups need both sides
    // folded: "ÑU" has to meet "Ñu" in row 3 and must not stop at "ñandú" in row 1.
    std::vector<cell> const words{{"A1", "ñandú"}, {"A2", "δέλτα"}, {"A3", "Ñu"},
                                  {"B1", "1"},     {"B2", "2"},     {"B3", "3"}};
    function_testing::check_all({
        {"MATCH(\"ÉCOLE\",{\"école\"},0)", "1"},
        {"MATCH(\"école\",{\"ÉCOLE\",\"x\"},0)", "1"},
        {"MATCH(\"é*\",{\"a\",\"ÉCOLE\"},0)", "2"},
        {"MATCH(\"σ\",{\"ς\"},0)", "1"},
        {"MATCH(\"ı\",{\"I\",\"i\"},0)", "#N/A"},
        {"VLOOKUP(\"ΔΈΛΤΑ\",A1:B3,2,FALSE)", "2", words},
        {"VLOOKUP(\"ÑU\",A1:B3,2,FALSE)", "3", words},
        {"HLOOKUP(\"МОСКВА\",{\"москва\";7},2,FALSE)", "7"},
    });
}

// The expected answers are those of the ordinary alphabet, and each would change if a search asked
// the global locale. With B lowered to x, "x" would already match the "B" in {"B","x"} and give 1
// instead of 2, and LOOKUP of "B" in {"a","b","c"} would pass b and answer "c".
TEST(lookup_formulas, CaseFoldsTheSameInEveryLocale) {
    // The new locale owns the facet and deletes it with its last copy, so the bare new needs no
    // matching delete. The class inherits the id of std::ctype<char> and therefore replaces just
    // that facet; number formatting stays that of the classic locale. The call returns the locale
    // that was global before, which is kept for the end of the test.
    std::locale const previous =
        std::locale::global(std::locale(std::locale::classic(), new odd_ctype));
    function_testing::check_all({
        {"MATCH(\"B\",{\"a\",\"b\"},0)", "2"},
        {"MATCH(\"x\",{\"B\",\"x\"},0)", "2"},
        {"VLOOKUP(\"B\",A1:B2,2,FALSE)", "2", {{"A1", "a"}, {"A2", "b"}, {"B2", "2"}}},
        {"LOOKUP(\"B\",{\"a\",\"b\",\"c\"})", "\"b\""},
        {"MATCH(\"B*\",{\"a\",\"bz\"},0)", "2"},
    });
    // The global locale belongs to the whole process, so leaving the odd one installed would
    // change the case rules for tests that run later in the same program.
    std::locale::global(previous);
}

} // namespace
