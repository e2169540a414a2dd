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

// One long range read with a criterion for every key in turn, as a column of SUMIF filled
// down beside it reads it: its cells are read about once instead of once for every key, and
// each sum is the one of a walk over the cells: numbers (texts that read as numbers among
// them), truth values, texts and an error value among the sum cells, which is the sum of its
// key alone; also after a sum cell changed.
TEST(math_sumif, RangeReadForEveryKeyIsReadOnce) {
    Book book;
    Sheet& data = book.add("Keys");
    constexpr unsigned rows = 300;
    for (unsigned r = 0; r < rows; ++r) {
        data.at(0, r).set_value(r % 13 == 5 ? s(std::to_string(r % 10)) : n(r % 10));
        data.at(1, r).set_value(r == 57 ? e("#N/A") : r % 11 == 3 ? b(true) : n(0.1 * r + 0.01));
    }
    expression_ptr const tested =
        boost::make_shared<static_range2>(data, rectangle{0, 0, 0, rows - 1});
    expression_ptr const summed =
        boost::make_shared<static_range2>(data, rectangle{1, 0, 1, rows - 1});
    auto const sums = [&](bool kept) {
        switch_scope const reads(kept_reads(), kept);
        std::vector<std::string> out;
        for (unsigned r = 0; r < rows; ++r)
            out.push_back(show((*make("SUMIF", {tested, n(r % 12), summed}))(here())));
        return out;
    };
    std::vector<std::string> const plain = sums(false);
    long const plain_reads = data.reads(0, rows);
    EXPECT_EQ(sums(true), plain);
    // A plain walk stops at the error value of key 7's sum.
    EXPECT_GT(plain_reads, long(rows) * rows * 9 / 10);
    EXPECT_LE(data.reads(0, rows) - plain_reads, 3 * long(rows));
    EXPECT_EQ(plain[7], "#N/A");
    data.at(1, 58).set_value(n(1e6));
    std::vector<std::string> const changed = sums(true);
    EXPECT_EQ(changed, sums(false));
    EXPECT_NE(changed, plain);
}

} // namespace
} // namespace math_test
