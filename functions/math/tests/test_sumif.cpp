// SUMIF over the cells of the test workbook (see harness.hpp).
#include "harness.hpp"

namespace math_test {
namespace {

TEST(math_sumif, Criteria) {
    check_all({
        {"SUMIF(A1:A4,\">2\",B1:B4)", "SUMIF", {rng("A1:A4"), s(">2"), rng("B1:B4")}, "70"},
        {"SUMIF(A1:A4,3,B1:B4)", "SUMIF", {rng("A1:A4"), n(3), rng("B1:B4")}, "30"},
        {"SUMIF(A1:A4,\"3\",B1:B4)", "SUMIF", {rng("A1:A4"), s("3"), rng("B1:B4")}, "30"},
        {"SUMIF(A1:A4,\"=3\",B1:B4)", "SUMIF", {rng("A1:A4"), s("=3"), rng("B1:B4")}, "30"},
        {"SUMIF(A1:A4,\"<3\",B1:B4)", "SUMIF", {rng("A1:A4"), s("<3"), rng("B1:B4")}, "30"},
        {"SUMIF(A1:A4,A3,B1:B4)", "SUMIF", {rng("A1:A4"), ref("A3"), rng("B1:B4")}, "30"},
        {"SUMIF(A1:A4,\">2\")", "SUMIF", {rng("A1:A4"), s(">2"), none()}, "7"},
        {"SUMIF(A1:A4,\"\",B1:B4)", "SUMIF", {rng("A1:A4"), s(""), rng("B1:B4")}, "0"},
        {"SUMIF(A1:A4,J1,B1:B4)", "SUMIF", {rng("A1:A4"), ref("J1"), rng("B1:B4")}, "0"},
        {"SUMIF(M1:M7,\"abc\",N1:N7)", "SUMIF", {rng("M1:M7"), s("abc"), rng("N1:N7")}, "7"},
        {"SUMIF(M1:M7,\"a*\",N1:N7)", "SUMIF", {rng("M1:M7"), s("a*"), rng("N1:N7")}, "31"},
        {"SUMIF(M1:M7,\"TRUE\",N1:N7)", "SUMIF", {rng("M1:M7"), s("TRUE"), rng("N1:N7")}, "32"},
        {"SUMIF(M1:M7,TRUE,N1:N7)", "SUMIF", {rng("M1:M7"), b(true), rng("N1:N7")}, "32"},
        {"SUMIF(M1:M7,\">abc\",N1:N7)", "SUMIF", {rng("M1:M7"), s(">abc"), rng("N1:N7")}, "72"},
        {"SUMIF(P1:P4,3,Q1:Q4)", "SUMIF", {rng("P1:P4"), n(3), rng("Q1:Q4")}, "500"},
        {"SUMIF(A1:A4,\">0\",R1:R4)", "SUMIF", {rng("A1:A4"), s(">0"), rng("R1:R4")}, "12"},
        {"SUMIF(A1:A4,1E+20,B1:B4)", "SUMIF", {rng("A1:A4"), n(1e20), rng("B1:B4")}, "0"},
    });
}

TEST(math_sumif, TwoCharacterOperatorsAndBlanks) {
    struct row {
        char const* criterion;
        char const* sum;
    };
    // A1:A4 hold 1 to 4 and B1:B4 10 to 40; a criterion never fails.
    for (row const& r : {row{"<=3", "60"}, row{">=3", "70"}, row{"<>3", "70"}, row{"< 3", "30"},
                         row{"3 ", "30"}, row{"1.2.3", "0"}, row{"=", "0"}, row{"<>", "100"}})
        check({std::string("SUMIF(A1:A4,\"") + r.criterion + "\",B1:B4)",
               "SUMIF",
               {rng("A1:A4"), s(r.criterion), rng("B1:B4")},
               r.sum});
}

TEST(math_sumif, SumRangeOfAnotherSize) {
    std::size_t const cells = sheet().cell_count();
    check_all({
        {"SUMIF(A1:A4,\">2\",B1:B2)", "SUMIF", {rng("A1:A4"), s(">2"), rng("B1:B2")}, "70"},
        {"SUMIF(A1:A4,\">2\",B1:B9)", "SUMIF", {rng("A1:A4"), s(">2"), rng("B1:B9")}, "70"},
        {"SUMIF(A1:A4,\">2\",AZ1)", "SUMIF", {rng("A1:A4"), s(">2"), rng("AZ1:AZ1")}, "0"},
    });
    EXPECT_EQ(sheet().cell_count(), cells);
}

TEST(math_sumif, WrongArguments) {
    check_all({
        {"SUMIF(B1,\">2\")", "SUMIF", {ref("B1"), s(">2"), none()}, "10"},
        {"SUMIF(A1:A4,\">2\",B1)", "SUMIF", {rng("A1:A4"), s(">2"), ref("B1")}, "70"},
        {"SUMIF(A1:A4,#N/A,B1:B4)", "SUMIF", {rng("A1:A4"), e("#N/A"), rng("B1:B4")}, "0"},
        {"SUMIF(C1:C6,#N/A,A1:A6)", "SUMIF", {rng("C1:C6"), e("#N/A"), rng("A1:A6")}, "4"},
        {"SUMIF(#REF!,\">2\")", "SUMIF", {e("#REF!"), s(">2"), none()}, "#REF!"},
        {"SUMIF({1,2},1)", "SUMIF", {a("{1,2}"), n(1), none()}, "#VALUE!"},
    });
}

} // namespace
} // namespace math_test
