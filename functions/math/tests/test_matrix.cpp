// MDETERM, MINVERSE and MMULT. Expected values: exact arithmetic (mpmath).
#include "harness.hpp"

namespace math_test {
namespace {

// A square of n positions in column AE and to its right, rows 100 on: no cells.
expression_ptr blank_square(unsigned n) {
    // Columns and rows count from 0 and the last ones are included, so 30 is AE, 99 is row 100 and
    // a square of 73 ends at 102 and 171. It needs n of at least 1, as 0 would put the end before
    // the start.
    return rng(rectangle{30, 99, 30 + n - 1, 99 + n - 1});
}

// {0,1;1,0} has a zero first pivot, so rows must be swapped, and the swap has to flip the sign to
// give -1. Empty cells read as 0, which lets the blank squares test size alone: 73 is accepted
// with determinant 0 and 74 is #NUM!.
TEST(math_matrix, Determinant) {
    check_all({
        {"MDETERM({1,2;3,4})", "MDETERM", {a("{1,2;3,4}")}, "-2"},
        {"MDETERM({0,1;1,0})", "MDETERM", {a("{0,1;1,0}")}, "-1"},
        {"MDETERM({0,1;0,1})", "MDETERM", {a("{0,1;0,1}")}, "0"},
        {"MDETERM({3,2,1;1,1,2;2,3,1})", "MDETERM", {a("{3,2,1;1,1,2;2,3,1}")}, "-8"},
        {"MDETERM({1E-20,1;1,1})", "MDETERM", {a("{1E-20,1;1,1}")}, "-1"},
        {"MDETERM(5)", "MDETERM", {n(5)}, "5"},
        {"MDETERM(K1:L2)", "MDETERM", {rng("K1:L2")}, "-2"},
        {"MDETERM(K2:L3)", "MDETERM", {rng("K2:L3")}, "0"},
        {"MDETERM(73 x 73)", "MDETERM", {blank_square(73)}, "0"},
        {"MDETERM(74 x 74)", "MDETERM", {blank_square(74)}, "#NUM!"},
        {"MDETERM({1,2,3;4,5,6})", "MDETERM", {a("{1,2,3;4,5,6}")}, "#VALUE!"},
        {"MDETERM((K1:L2,K1:L2))", "MDETERM", {both(rng("K1:L2"), rng("K1:L2"))}, "#VALUE!"},
        {"MDETERM(\"2\")", "MDETERM", {s("2")}, "2"},
        {"MDETERM(#N/A)", "MDETERM", {e("#N/A")}, "#N/A"},
        {"MDETERM({1,#N/A;1,1})", "MDETERM", {a("{1,#N/A;1,1}")}, "#N/A"},
    });
}

// The 1E-20 row needs the larger pivot chosen. Eliminating with 1E-20 rounds 1-1E20 to -1E20, and
// the first entry comes out as 0 instead of -1. A matrix that is not square is #NUM! here, where
// MDETERM gives #VALUE!.
TEST(math_matrix, Inverse) {
    check_all({
        {"MINVERSE({4})", "MINVERSE", {a("{4}")}, "{0.25}"},
        {"MINVERSE({1,2;3,4})", "MINVERSE", {a("{1,2;3,4}")}, "{-2,1;1.5,-0.5}"},
        {"MINVERSE({4,7;2,6})", "MINVERSE", {a("{4,7;2,6}")}, "{0.6,-0.7;-0.2,0.4}"},
        {"MINVERSE({1E-20,1;1,1})", "MINVERSE", {a("{1E-20,1;1,1}")}, "{-1,1;1,-1e-20}", 1e-15},
        {"MINVERSE(K1:L2)", "MINVERSE", {rng("K1:L2")}, "{-2,1;1.5,-0.5}"},
        {"MINVERSE({1,2;2,4})", "MINVERSE", {a("{1,2;2,4}")}, "#NUM!"},
        {"MINVERSE({0})", "MINVERSE", {a("{0}")}, "#NUM!"},
        {"MINVERSE({1,2})", "MINVERSE", {a("{1,2}")}, "#NUM!"},
        {"MINVERSE(53 x 53)", "MINVERSE", {blank_square(53)}, "#NUM!"},
        {"MINVERSE(TRUE)", "MINVERSE", {b(true)}, "{1}"},
        {"MINVERSE(C1)", "MINVERSE", {ref("C1")}, "#VALUE!"},
    });
}

// The size limit concerns the result and not the inner side: 1 x 74 by 74 x 1 gives a single 0,
// while 100 x 1 by 1 x 100 would have 10000 elements and is #NUM!. Single values act as 1 x 1
// matrices, so "2" and 3 give {6}.
TEST(math_matrix, Product) {
    check_all({
        {"MMULT({1,2},{3;4})", "MMULT", {a("{1,2}"), a("{3;4}")}, "{11}"},
        {"MMULT(K1:L2,K1:L2)", "MMULT", {rng("K1:L2"), rng("K1:L2")}, "{7,10;15,22}"},
        {"MMULT({1,2},{3,4})", "MMULT", {a("{1,2}"), a("{3,4}")}, "#NUM!"},
        {"MMULT(1 x 74,74 x 1)",
         "MMULT",
         {rng(rectangle{30, 99, 103, 99}), rng(rectangle{30, 99, 30, 172})},
         "{0}"},
        {"MMULT(100 x 1,1 x 100)",
         "MMULT",
         {rng(rectangle{30, 99, 30, 198}), rng(rectangle{30, 99, 129, 99})},
         "#NUM!"},
        {"MMULT(#N/A,{1})", "MMULT", {e("#N/A"), a("{1}")}, "#N/A"},
        {"MMULT({#N/A},{1})", "MMULT", {a("{#N/A}"), a("{1}")}, "#N/A"},
        {"MMULT(\"2\",3)", "MMULT", {s("2"), n(3)}, "{6}"},
    });
}

} // namespace
} // namespace math_test
