// The loading plan as a reader drives it: given formula groups over their rectangles (a
// member outside one, a text that cannot be shared), array formulas over a rectangle, and
// diagnostics led by their cell.
#include <orvex/expression/values.hpp>
#include <orvex/formula/workbook_loader.hpp>
#include <orvex/kernel/workbook.hpp>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <sstream>
#include <string>

using namespace Orvex::Spreadsheet;

namespace {

double NumberAt(Kernel::Worksheet& sheet, unsigned column, unsigned row) {
    auto const& v = sheet.FindCell(column, row)->get_value();
    auto const* n = dynamic_cast<Expression::number const*>(&v);
    EXPECT_NE(n, nullptr) << column << "," << row;
    return n ? n->c_double() : -1;
}

struct Loaded : ::testing::Test {
    Kernel::Workbook book;
    std::ostringstream diagnostics;
    Import::WorkbookLoader loader{book, true};
    Kernel::Worksheet& sheet = loader.Sheet("Data");

    Loaded() {
        book.SetDiagnostics(&diagnostics);
        for (unsigned row = 0; row < 4; ++row)
            loader.Value(loader.Cell(sheet, 0, row),
                         boost::make_shared<Expression::number>(double(row + 1)));
    }
};

TEST_F(Loaded, GivenSharedFormulaIsOneGroupComputedAtEachMember) {
    std::uint32_t const block = loader.AddGroup(sheet, {1, 0, 2, 2}, "=RC1*10");
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 1; column < 3; ++column)
            loader.GroupMember(loader.Cell(sheet, column, row), block);
    // Outside its rectangle a member has the text as a formula of its own.
    loader.GroupMember(loader.Cell(sheet, 1, 3), block);
    loader.Finish();
    EXPECT_EQ(book.GroupCount(), 1u);
    EXPECT_EQ(NumberAt(sheet, 1, 0), 10);
    EXPECT_EQ(NumberAt(sheet, 2, 2), 30);
    EXPECT_EQ(NumberAt(sheet, 1, 3), 40);
    EXPECT_EQ(sheet.FindCell(1, 3)->GetAdapter()->group(), nullptr);
    EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(Loaded, GivenBlockThatCannotBeSharedLoadsCellByCell) {
    std::uint32_t const block = loader.AddGroup(sheet, {1, 0, 1, 2}, "=RAND()*0+RC1");
    for (unsigned row = 0; row < 3; ++row)
        loader.GroupMember(loader.Cell(sheet, 1, row), block);
    loader.Finish();
    EXPECT_EQ(book.GroupCount(), 0u);
    for (unsigned row = 0; row < 3; ++row)
        EXPECT_EQ(NumberAt(sheet, 1, row), row + 1);
}

TEST_F(Loaded, ArrayFormulaOverARectangle) {
    loader.ArrayFormula(loader.Cell(sheet, 3, 0), {3, 0, 3, 3}, "=C1*2");
    loader.Finish();
    for (unsigned row = 0; row < 4; ++row)
        EXPECT_EQ(NumberAt(sheet, 3, row), 2.0 * (row + 1));
}

TEST_F(Loaded, ReportIsLedByTheCell) {
    loader.Report(loader.Cell(sheet, 1, 1), "BiffReader: unknown token 0x3F");
    EXPECT_EQ(diagnostics.str(), "Data!B2: BiffReader: unknown token 0x3F\n\n");
}

} // namespace
