// The references and ranges that no formula or name holds any more leave the workbook's
// registry as the last one naming them is rewritten or cleared, whatever moved them
// meanwhile; those still named stay and keep telling their formulas of changes.
#include "book_cases.hpp"

#include <string>
#include <vector>

using namespace parser_tests;
using Interface::Application;
using Interface::Range;

namespace {

struct Step {
    enum Kind { insert_down, delete_up } kind;
    char const* where;
};

struct LifetimeCase {
    char const* name;
    char const* where;   // the cell, or the rectangle, rewritten
    char const* pattern; // each "#" the rewrite's number
    std::vector<Step> after;
    char const* guard = "1005;1044"; // E1:E2 once A1 is 1000
};

std::string Numbered(std::string text, int n) {
    for (std::size_t at; (at = text.find('#')) != std::string::npos;)
        text.replace(at, 1, std::to_string(n));
    return text;
}

LifetimeCase const lifetime_cases[] = {
    {"NewRange", "Sheet1!G1", "=SUM(A1:C#)", {}},
    {"NewReferences", "Sheet1!G1", "=A#+B#*2", {}},
    {"RangeOfAnotherFormula", "Sheet1!G1", "=SUM(A1:C3)+#", {}},
    {"RangeOfAName", "Sheet1!G1", "=SUM(Nine)+SUM(A#:B#)", {}},
    {"ArrayFormula", "Sheet1!G1:G2", "{=A1:A2*#+SUM(A1:B#)}", {}},
    {"FilledBlock", "Sheet1!G1:G3", "=SUM(A1:C#)+A1", {}},
    {"RangeOperator", "Sheet1!G1", "=SUM(A1:INDEX(A1:A40,#))", {}},
    {"Offset", "Sheet1!G1", "=SUM(OFFSET(A1,0,0,#,2))", {}},
    {"Indirect", "Sheet1!G1", "=SUM(INDIRECT(\"A1:B#\"))", {}},
    {"MovedByInsertion",
     "Sheet1!G1",
     "=SUM(A1:C#)+A#",
     {{Step::insert_down, "Sheet1!A5:C5"}, {Step::insert_down, "Sheet1!A30:C31"}}},
    {"MovedByDeletion",
     "Sheet1!G1",
     "=SUM(A2:C#)+A#",
     {{Step::delete_up, "Sheet1!A4:C4"}, {Step::delete_up, "Sheet1!A10:C12"}},
     "1005;1040"},
};

struct RangeLifetime : ::testing::TestWithParam<LifetimeCase> {};

// Sheet1: A1:A9 1..9; E1 =SUM(A1:C3), E2 =SUM(Nine), the name Nine = Sheet1!$A$1:$A$9.
TEST_P(RangeLifetime, CountsReturnToTheirBase) {
    LifetimeCase const& c = GetParam();
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    for (int r = 1; r <= 9; ++r)
        book.Range("Sheet1!A" + std::to_string(r)).Formula(std::to_string(r));
    book.Names()->Add("Nine", "=Sheet1!$A$1:$A$9");
    book.Range("Sheet1!E1").Formula("=SUM(A1:C3)");
    book.Range("Sheet1!E2").Formula("=SUM(Nine)");
    ASSERT_EQ(Values(book, "Sheet1!E1:E2"), "6;45");
    Kernel::Workbook& kernel = book.GetKernel();
    std::size_t const ranges = kernel.range_count(), references = kernel.reference_count();

    for (int n = 1; n <= 40; ++n) {
        book.Range(c.where).Formula(Numbered(c.pattern, n));
        Values(book, c.where); // computes what the formula builds
    }
    for (Step const& s : c.after)
        if (s.kind == Step::insert_down)
            book.Range(s.where).Insert(Range::ShiftDown);
        else
            book.Range(s.where).Delete(Range::ShiftUp);
    Values(book, c.where);
    book.Range(c.where).Formula("");
    EXPECT_EQ(kernel.range_count(), ranges) << "ranges that no formula names are kept";
    EXPECT_EQ(kernel.reference_count(), references);

    // What the other formula and the name read still reaches them.
    book.Range("Sheet1!A1").Formula("1000");
    EXPECT_EQ(Values(book, "Sheet1!E1:E2"), c.guard);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeLifetime, ::testing::ValuesIn(lifetime_cases),
                         [](auto const& info) { return std::string(info.param.name); });

// One cell rewritten many times, each time naming a new range, holds no more than it did
// with its first formula.
TEST(RangeLifetime, ManyRewritesOfOneCell) {
    Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Range("Sheet1!D1").Formula("=SUM(A1:C1)");
    Kernel::Workbook& kernel = book.GetKernel();
    std::size_t const ranges = kernel.range_count();
    for (int n = 2; n <= 2000; ++n)
        book.Range("Sheet1!D1").Formula("=SUM(A1:C" + std::to_string(n) + ")");
    EXPECT_EQ(kernel.range_count(), ranges);
    book.Range("Sheet1!C2000").Formula("7");
    EXPECT_EQ(Values(book, "Sheet1!D1"), "7");
}

} // namespace
