// SUM, PRODUCT, SUMSQ, the paired sums, SUMPRODUCT, SERIESSUM and SUBTOTAL over
// the cells of the test workbook (see harness.hpp).
#include "harness.hpp"

namespace math_test {
namespace {

// Text and truth values count when given directly, so "4" and TRUE add 5, but are skipped inside
// an array: {1,"a",TRUE,2} adds 3. A product without any number is 0, not the 1 it might start
// from. The unions run through both areas: 1 + 4 + 100 + 400 = 505 for SUMSQ.
TEST(math_sums, Lists) {
    check_all({
        {"SUM()", "SUM", {}, "0"},
        {"SUM(A1:A4,B1:B4)", "SUM", {rng("A1:A4"), rng("B1:B4")}, "110"},
        {"SUM(I1:I3)", "SUM", {rng("I1:I3")}, "0"},
        {"SUM(J1:J3)", "SUM", {rng("J1:J3")}, "0"},
        {"SUM(D1:D3)", "SUM", {rng("D1:D3")}, "2"},
        {"SUM(\"4\",TRUE,J1)", "SUM", {s("4"), b(true), ref("J1")}, "5"},
        {"SUM({1,\"a\",TRUE,2})", "SUM", {a("{1,\"a\",TRUE,2}")}, "3"},
        {"SUM(\"abc\")", "SUM", {s("abc")}, "#VALUE!"},
        {"SUM(G1:G5)", "SUM", {rng("G1:G5")}, "#DIV/0!"},
        {"SUM((A1:A2,B1:B2))", "SUM", {both(rng("A1:A2"), rng("B1:B2"))}, "33"},
        {"SUM((A1:A2,G3:G4))", "SUM", {both(rng("A1:A2"), rng("G3:G4"))}, "#N/A"},
        {"SUM(A:A)", "SUM", {rng(rectangle{0, 0, 0, max_rows - 1})}, "10"},
        {"PRODUCT()", "PRODUCT", {}, "0"},
        {"PRODUCT(I1:I3)", "PRODUCT", {rng("I1:I3")}, "0"},
        {"PRODUCT(2)", "PRODUCT", {n(2)}, "2"},
        {"PRODUCT(F1:F3)", "PRODUCT", {rng("F1:F3")}, "3"},
        {"PRODUCT(\"abc\",3)", "PRODUCT", {s("abc"), n(3)}, "#VALUE!"},
        {"PRODUCT(\"4\",TRUE)", "PRODUCT", {s("4"), b(true)}, "4"},
        {"PRODUCT(G1:G5)", "PRODUCT", {rng("G1:G5")}, "#DIV/0!"},
        {"PRODUCT((A1:A2,B1:B2))", "PRODUCT", {both(rng("A1:A2"), rng("B1:B2"))}, "400"},
        {"PRODUCT(C4,1)", "PRODUCT", {ref("C4"), n(1)}, "#N/A"},
        {"SUMSQ(3,4)", "SUMSQ", {n(3), n(4)}, "25"},
        {"SUMSQ({1,\"a\",TRUE,2})", "SUMSQ", {a("{1,\"a\",TRUE,2}")}, "5"},
        {"SUMSQ(G1:G5)", "SUMSQ", {rng("G1:G5")}, "#DIV/0!"},
        {"SUMSQ(\"x\")", "SUMSQ", {s("x")}, "#VALUE!"},
        {"SUMSQ(#N/A)", "SUMSQ", {e("#N/A")}, "#N/A"},
        {"SUMSQ((A1:A2,B1:B2))", "SUMSQ", {both(rng("A1:A2"), rng("B1:B2"))}, "505"},
    });
}

// A running total placed at every row of a column in turn, as a formula group places its one
// tree, reads each cell about once instead of once for every row at or below it, and gives
// the totals of a walk over every cell, also after a cell of the column changed.
TEST(math_sums, RunningTotalReadsEachCellOnce) {
    // A book of its own, so that the counted reads and the changed cell do not touch the shared
    // test workbook.
    Book book;
    Sheet& column = book.add("Running");
    constexpr unsigned rows = 400;
    // Row 4 and every ninth after it hold text that the sum must skip. The other values are mostly
    // inexact in binary, so a total added up differently can show in the comparison.
    for (unsigned r = 0; r < rows; ++r)
        column.at(0, r).set_value(r % 9 == 4 ? s("text") : n(0.1 * (r % 7) + 1e-3 * r));
    auto const range = boost::make_shared<static_range2>(column, rectangle{0, 0, 0, 0});
    range->set_unlinked();
    expression_ptr const sum = make("SUM", {range});
    auto const totals = [&](bool kept) {
        switch_scope const reads(kept_reads(), kept);
        std::vector<std::string> out;
        for (unsigned r = 0; r < rows; ++r) {
            // The range grows by one row per step, from one cell to all 400, while the SUM tree
            // stays the same.
            range->reposition(rectangle{0, 0, 0, r});
            // Turned into text at once, because the next step evaluates the same tree again.
            out.push_back(show((*sum)(here())));
        }
        return out;
    };
    std::vector<std::string> const plain = totals(false);
    // The counter keeps running, so this value is subtracted later to get the reads of the second
    // pass alone.
    long const plain_reads = column.reads(0, rows);
    EXPECT_EQ(totals(true), plain);
    // From here on this name hides the function kept_reads(); the lambda above was bound to the
    // function before that.
    long const kept_reads = column.reads(0, rows) - plain_reads;
    // A plain pass reads 1 + 2 + ... + 400 = 80200 cells, which also shows that the counter works.
    EXPECT_EQ(plain_reads, long(rows) * (rows + 1) / 2);
    // Two reads per row, 800 in all, plus an allowance that depends on long_read_rows and not on
    // the number of rows.
    EXPECT_LE(kept_reads, 2 * long(rows) + long(long_read_rows) * long_read_rows);
    // Row 200 held a number before, and totals from that row down must change while those above
    // stay.
    column.at(0, 200).set_value(n(1e6 + 0.3));
    // The pass with kept reads runs first after the change, so sums left over from the old value
    // would show against the plain walk.
    std::vector<std::string> const changed = totals(true);
    EXPECT_EQ(changed, totals(false));
    // Guards the comparison above: two passes that both missed the change would agree with each
    // other.
    EXPECT_NE(changed, plain);
}

// For {2,3} and {1,2}: (4 - 1) + (9 - 4) = 8, (4 + 1) + (9 + 4) = 18, and 1 + 1 = 2. In the row
// with {1,"a",TRUE} only the pair 1 and 1 is left, which gives 0. When no pair is left at all the
// result is #VALUE!, as it is for ranges of different length.
TEST(math_sums, PairedSums) {
    check_all({
        {"SUMX2MY2({2,3},{1,2})", "SUMX2MY2", {a("{2,3}"), a("{1,2}")}, "8"},
        {"SUMX2PY2({2,3},{1,2})", "SUMX2PY2", {a("{2,3}"), a("{1,2}")}, "18"},
        {"SUMXMY2({2,3},{1,2})", "SUMXMY2", {a("{2,3}"), a("{1,2}")}, "2"},
        {"SUMX2PY2(2,3)", "SUMX2PY2", {n(2), n(3)}, "13"},
        {"SUMXMY2(\"2\",3)", "SUMXMY2", {s("2"), n(3)}, "1"},
        // A pair drops out where either side holds no number.
        {"SUMX2MY2(D1:D3,A1:A3)", "SUMX2MY2", {rng("D1:D3"), rng("A1:A3")}, "3"},
        {"SUMX2MY2(E1:E3,A1:A3)", "SUMX2MY2", {rng("E1:E3"), rng("A1:A3")}, "3"},
        {"SUMXMY2(A1:A3,{1,\"a\",TRUE})", "SUMXMY2", {rng("A1:A3"), a("{1,\"a\",TRUE}")}, "0"},
        {"SUMX2MY2(I1:I3,A1:A3)", "SUMX2MY2", {rng("I1:I3"), rng("A1:A3")}, "#VALUE!"},
        {"SUMX2PY2(J1:J3,J1:J3)", "SUMX2PY2", {rng("J1:J3"), rng("J1:J3")}, "#VALUE!"},
        {"SUMX2MY2(A1:A3,A1:A4)", "SUMX2MY2", {rng("A1:A3"), rng("A1:A4")}, "#VALUE!"},
        {"SUMXMY2(A1:A3,)", "SUMXMY2", {rng("A1:A3"), none()}, "#VALUE!"},
        {"SUMX2MY2(G1:G5,A1:A5)", "SUMX2MY2", {rng("G1:G5"), rng("A1:A5")}, "#DIV/0!"},
        {"SUMX2PY2({1,#N/A},{1,2})", "SUMX2PY2", {a("{1,#N/A}"), a("{1,2}")}, "#N/A"},
        {"SUMXMY2((A1:A2,B1:B2),{1,2,3,4})",
         "SUMXMY2",
         {both(rng("A1:A2"), rng("B1:B2")), a("{1,2,3,4}")},
         "#VALUE!"},
    });
}

TEST(math_sums, Sumproduct) {
    // Whole columns must give the same 300 as the four filled rows: 10 + 40 + 90 + 160.
    expression_ptr const a_column = rng(rectangle{0, 0, 0, max_rows - 1});
    expression_ptr const b_column = rng(rectangle{1, 0, 1, max_rows - 1});
    // Shapes must agree, not just cell counts: A1:B3 and A1:C2 both have six cells but give
    // #VALUE!. An omitted argument in the middle is refused too, while a range without numbers
    // gives 0.
    check_all({
        {"SUMPRODUCT(A1:A4,B1:B4)", "SUMPRODUCT", {rng("A1:A4"), rng("B1:B4")}, "300"},
        {"SUMPRODUCT(A:A,B:B)", "SUMPRODUCT", {a_column, b_column}, "300"},
        {"SUMPRODUCT({1,2;3,4})", "SUMPRODUCT", {a("{1,2;3,4}")}, "10"},
        {"SUMPRODUCT(K1:L2,{1,2;3,4})", "SUMPRODUCT", {rng("K1:L2"), a("{1,2;3,4}")}, "30"},
        {"SUMPRODUCT(5)", "SUMPRODUCT", {n(5)}, "5"},
        {"SUMPRODUCT()", "SUMPRODUCT", {}, "0"},
        {"SUMPRODUCT(A1:B3,A1:C2)", "SUMPRODUCT", {rng("A1:B3"), rng("A1:C2")}, "#VALUE!"},
        {"SUMPRODUCT(A1:A2,,B1:B2)", "SUMPRODUCT", {rng("A1:A2"), none(), rng("B1:B2")}, "#VALUE!"},
        {"SUMPRODUCT(P1:P4)", "SUMPRODUCT", {rng("P1:P4")}, "#N/A"},
        {"SUMPRODUCT({1,#DIV/0!})", "SUMPRODUCT", {a("{1,#DIV/0!}")}, "#DIV/0!"},
        {"SUMPRODUCT(I1:I3)", "SUMPRODUCT", {rng("I1:I3")}, "0"},
        {"SUMPRODUCT((A1:A2,B1:B2))", "SUMPRODUCT", {both(rng("A1:A2"), rng("B1:B2"))}, "#VALUE!"},
    });
}

// With x = 2, first power 1 and step 1, {1,2,3} gives 2*1 + 4*2 + 8*3 = 34. With "a" in the
// middle, 3 is still multiplied by 8, so the result is 2 + 24 = 26 and not 14. The leading
// arguments take the text "2" but turn down a truth value or an array.
TEST(math_sums, Seriessum) {
    check_all({
        {"SERIESSUM(2,1,1,{1,2,3})", "SERIESSUM", {n(2), n(1), n(1), a("{1,2,3}")}, "34"},
        {"SERIESSUM(0.5,1,2,{1,2,3})", "SERIESSUM", {n(0.5), n(1), n(2), a("{1,2,3}")}, "0.84375"},
        {"SERIESSUM(2,1,1,J1)", "SERIESSUM", {n(2), n(1), n(1), ref("J1")}, "0"},
        {"SERIESSUM(2,1,1,)", "SERIESSUM", {n(2), n(1), n(1), none()}, "0"},
        // A coefficient that is no number still takes its power.
        {"SERIESSUM(2,1,1,{1,\"a\",3})", "SERIESSUM", {n(2), n(1), n(1), a("{1,\"a\",3}")}, "26"},
        {"SERIESSUM(2,1,1,P3:P4)", "SERIESSUM", {n(2), n(1), n(1), rng("P3:P4")}, "12"},
        {"SERIESSUM(\"2\",1,1,\"3\")", "SERIESSUM", {s("2"), n(1), n(1), s("3")}, "6"},
        {"SERIESSUM(TRUE,1,1,1)", "SERIESSUM", {b(true), n(1), n(1), n(1)}, "#VALUE!"},
        {"SERIESSUM({2},1,1,1)", "SERIESSUM", {a("{2}"), n(1), n(1), n(1)}, "#VALUE!"},
        {"SERIESSUM(2,1,1,G1:G5)", "SERIESSUM", {n(2), n(1), n(1), rng("G1:G5")}, "#DIV/0!"},
        {"SERIESSUM(2,1,1,\"x\")", "SERIESSUM", {n(2), n(1), n(1), s("x")}, "#VALUE!"},
    });
}

// H1:H3 holds 2, 3 and 4. Function 6 multiplies them to 24, 9 adds them to 9, 101 and TRUE, read
// as 1, average them to 3. The function number is cut, not rounded: 6.9 is still 6, and 5.99 is 5,
// the smallest value, 2. With no arguments there is no function number, hence #VALUE!, while
// function 6 over an empty list is 0.
TEST(math_sums, Subtotal) {
    check_all({
        {"SUBTOTAL(6,H1:H3)", "SUBTOTAL", {n(6), rng("H1:H3")}, "24"},
        {"SUBTOTAL(106,H1:H3)", "SUBTOTAL", {n(106), rng("H1:H3")}, "24"},
        {"SUBTOTAL(6.9,H1:H3)", "SUBTOTAL", {n(6.9), rng("H1:H3")}, "24"},
        {"SUBTOTAL(\"6\",H1:H3)", "SUBTOTAL", {s("6"), rng("H1:H3")}, "24"},
        {"SUBTOTAL({6,9},H1:H3)", "SUBTOTAL", {a("{6,9}"), rng("H1:H3")}, "24"},
        {"SUBTOTAL(6)", "SUBTOTAL", {n(6)}, "0"},
        {"SUBTOTAL()", "SUBTOTAL", {}, "#VALUE!"},
        {"SUBTOTAL(6,D1:D3)", "SUBTOTAL", {n(6), rng("D1:D3")}, "2"},
        {"SUBTOTAL(6,\"abc\",3)", "SUBTOTAL", {n(6), s("abc"), n(3)}, "#VALUE!"},
        {"SUBTOTAL(6,G1:G5)", "SUBTOTAL", {n(6), rng("G1:G5")}, "#DIV/0!"},
        {"SUBTOTAL(6,(A1:A2,B1:B2))", "SUBTOTAL", {n(6), both(rng("A1:A2"), rng("B1:B2"))}, "400"},
        {"SUBTOTAL(5.99,H1:H3)", "SUBTOTAL", {n(5.99), rng("H1:H3")}, "2"},
        {"SUBTOTAL(-6,H1:H3)", "SUBTOTAL", {n(-6), rng("H1:H3")}, "#VALUE!"},
        {"SUBTOTAL(9,H1:H3)", "SUBTOTAL", {n(9), rng("H1:H3")}, "9"},
        {"SUBTOTAL(101,H1:H3)", "SUBTOTAL", {n(101), rng("H1:H3")}, "3"},
        {"SUBTOTAL(TRUE,H1:H3)", "SUBTOTAL", {b(true), rng("H1:H3")}, "3"},
        {"SUBTOTAL(\"x\",H1:H3)", "SUBTOTAL", {s("x"), rng("H1:H3")}, "#VALUE!"},
    });
}

} // namespace
} // namespace math_test
