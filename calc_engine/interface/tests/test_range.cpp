/*
 * Tests ranges of the object model against the kernel sheet behind them: what writing values and
 * formulas stores, which cells compute on a read, and where cells and references go on insert and
 * delete. Each test builds an app_fixture, writes through a Range and looks at the result as text
 * read back through the interface and, in many cases, as cells, dirty flags or counts in the
 * kernel. A write marks dependents dirty and a read computes them, so the order of writes, reads
 * and resets of the shared evaluation counter decides what an expectation means.
 */
#include "kernel_fixture.hpp"

#include <orvex/expression/array.hpp>
#include <orvex/interface/interface.hpp>

#include <iterator>
#include <limits>

using namespace kernel_test;
using Interface::Application;
using Interface::Range;

namespace {

// The members are initialised in the order they are declared, each from earlier ones: the
// application, its workbook, the first sheet, then references into the kernel. Moving one up would
// use a member that is not built yet.
struct app_fixture {
    Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* ws = book->Worksheets()->Item(0);
    Kernel::Worksheet& sheet = ws->GetKernel();
    Kernel::Workbook& kernel = book->GetKernel();

    // column and row count from the range's own top left cell, not from A1. The element is cast
    // without a check, so the range read must hand back a plain value there.
    std::string text(Range const& r, unsigned column = 0, unsigned row = 0) {
        auto_range const v = r.Value();
        return static_cast<value const&>(v.get(column, row)).std_string();
    }
    // cell = SUM(sources...) + constant
    Cell& sum(unsigned column, unsigned row, std::vector<boost::shared_ptr<owned_reference>> s,
              double constant = 0) {
        return sum_formula(sheet, column, row, s, constant);
    }
};

TEST(RangeValue, WriteThenReadWithoutCreatingCells) {
    app_fixture f;
    auto_range in(2, 2);
    in(0, 0) = num(1);
    in(1, 0) = expression_ptr(new string("two"));
    in(1, 1) = expression_ptr(new booleanx(true)); // (0, 1) left empty
    Range const r = f.ws->Range("B2:C3");
    r.Value(in);
    // Elements are addressed as (column, row), so the 2 by 2 array fills B2, C2 and C3. Element
    // (0, 1) would be B3, which the kernel finds at column 1, row 2, and it is not made.
    EXPECT_EQ(f.sheet.CellCount(), 3u);
    EXPECT_EQ(f.sheet.FindCell(1, 2), nullptr) << "an empty element writes nothing";

    Range const wide = f.ws->Range("A1:E9");
    std::size_t const before = f.sheet.CellCount();
    auto_range const out = wide.Value();
    EXPECT_EQ(out.width(), 5u);
    EXPECT_EQ(out.height(), 9u);
    EXPECT_EQ(static_cast<value const&>(out.get(1, 1)).std_string(), "1");
    EXPECT_EQ(static_cast<value const&>(out.get(2, 1)).std_string(), "two");
    EXPECT_EQ(static_cast<value const&>(out.get(2, 2)).std_string(), "TRUE");
    EXPECT_EQ(out.get(0, 0).type(), "Blank");
    EXPECT_EQ(f.sheet.CellCount(), before) << "reading creates no cell";

    try {
        r.Value(auto_range(3, 2));
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Range: value doesn't match size of range");
    }
    Range const empty = f.ws->Cells(); // used area
    // The used area is counted from column A to the last column written, C, so it is 3 wide
    // although column A holds nothing.
    EXPECT_EQ(empty.Width(), 3);
    EXPECT_EQ(Range(&f.app, f.ws, 0, 0, 0, 0).Value().size(), 0u);
}

// A number without a finite value is stored as #NUM!, as saving writes it: the live
// workbook shows what it would show reopened.
TEST(RangeValue, NumbersThatAreNotFiniteAreStoredAsNum) {
    app_fixture f;
    double const inf = std::numeric_limits<double>::infinity();
    auto_range in(4, 1);
    in(0, 0) = num(inf);
    in(1, 0) = num(-inf);
    in(2, 0) = num(std::numeric_limits<double>::quiet_NaN());
    in(3, 0) = num(1e308);
    f.ws->Range("A1:D1").Value(in);
    f.ws->Range("E1").Formula("=ISERROR(A1)");
    auto_range const out = f.ws->Range("A1:E1").Value();
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_EQ(out.get(c, 0).type(), "Error") << c;
        EXPECT_EQ(static_cast<value const&>(out.get(c, 0)).std_string(), "#NUM!") << c;
    }
    EXPECT_EQ(out.get(3, 0).type(), "Number");
    EXPECT_EQ(f.text(f.ws->Range("E1")), "TRUE");
}

// A cell's text of bytes that are no UTF-8 is refused, by a formula, a text or a value (an
// array's element too), as names are: a save would write U+FFFD in its place. Nothing of the
// range changes.
TEST(RangeValue, TextThatIsNoUtf8IsRefused) {
    struct Case {
        char const* what;
        void (*write)(Range const&);
    };
    Case const cases[] = {
        {"a text",
         [](Range const& r) {
             // The literal is split because a hex escape takes in all hex digits that follow it:
             // without the break, the b would become part of the escape.
             r.Formula("a\x80"
                       "b");
         }},
        {"a formula", [](Range const& r) { r.Formula("=\"a\xC3\"&1"); }},
        {"an array formula", [](Range const& r) { r.Formula("{=\"\xFF\"}"); }},
        {"a value",
         [](Range const& r) {
             // The first element is well formed and the bad one comes last: E2 82 are two bytes of
             // a three-byte character. A1 keeping its 7 shows that the elements are checked before
             // the first is written.
             auto_range in(2, 2);
             in(0, 0) = expression_ptr(new string("fine"));
             in(1, 1) = expression_ptr(new string("cut \xE2\x82"));
             r.Value(in);
         }},
        {"an array's element",
         [](Range const& r) {
             auto_range in(2, 2);
             // ED A0 80 has the shape of a three-byte character but would encode the surrogate
             // U+D800, which UTF-8 does not allow. It sits inside an array constant, so the check
             // has to look into the array's own elements.
             in(0, 0) = expression_ptr(new array("{1,\"\xED\xA0\x80\"}"));
             r.Value(in);
         }},
    };
    for (Case const& c : cases) {
        app_fixture f;
        Range const r = f.ws->Range("A1:B2");
        r.Formula("7");
        try {
            c.write(r);
            ADD_FAILURE() << c.what << " was taken";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Range: a cell's text must be well-formed UTF-8") << c.what;
        }
        for (char const* a : {"A1", "B2"})
            EXPECT_EQ(f.text(f.ws->Range(a)), "7") << c.what << " " << a;
    }
    app_fixture f;
    f.ws->Range("A1").Formula("caf\xC3\xA9");
    EXPECT_EQ(f.text(f.ws->Range("A1")), "caf\xC3\xA9");
}

TEST(RangeValue, PastTheGridFailsWhenUsed) {
    app_fixture f;
    // Columns 250 to 259 run past the last one, 255 (IV). Building such a range is allowed; the
    // bounds matter once it reads or inserts. The insert below covers rows 65530 to 65539, where
    // the last row index is 65535.
    Range const r(&f.app, f.ws, 250, 0, 10, 1);
    try {
        r.Value();
        FAIL();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "Worksheet: column index out of range");
    }
    EXPECT_THROW(Range(&f.app, f.ws, 0, 65530, 1, 10).Insert(Range::ShiftDown), std::out_of_range);
}

TEST(RangeValue, WritesMarkDependentsAndReadsCompute) {
    app_fixture f;
    f.ws->Range("A1").Value(auto_range(num(2)));
    Cell& b1 = f.sum(1, 0, {f.kernel.reg(f.sheet, 0, 0)}, 1);
    EXPECT_EQ(f.text(f.ws->Range("B1")), "3");
    f.ws->Range("A1").Value(auto_range(num(5)));
    // The write only marked B1. Its new result, 5 + 1, comes with the next read, where column 1 of
    // A1:B1 is B1.
    EXPECT_TRUE(b1.IsDirty());
    EXPECT_EQ(f.text(f.ws->Range("A1:B1"), 1, 0), "6");
    f.ws->Range("B1").Value(auto_range(expression_ptr(new blank)));
    EXPECT_EQ(b1.GetAdapter(), nullptr) << "a blank written over a formula removes it";
}

// Cells without a value (empty, or a style only) under a whole-column range are not
// listed by it, so that the sums, counts and look-ups over it never visit them; one
// that gains a value is seen by all of them, and left again once it loses it.
TEST(RangeValue, WholeColumnListsTheCellsWithAValue) {
    app_fixture f;
    for (unsigned r = 0; r < 3; ++r)
        f.ws->Range("A" + std::to_string(r + 1)).Value(auto_range(num(r + 1)));
    for (unsigned r = 3; r < 5000; ++r) {
        // GetCell makes the cell when there is none, so rows 4 to 5000 now exist without a value,
        // and every second one also has a style. If the column listed them, existing_count below
        // would be 5000 instead of 3.
        Cell* const cell = f.sheet.GetCell(0, r);
        if (r % 2) cell->SetStyleID("Default");
    }
    char const* const formulas[] = {"=SUM(A:A)",         "=COUNT(A:A)",
                                    "=COUNTA(A:A)",      "=COUNTBLANK(A:A)",
                                    "=MATCH(7,A:A,0)",   "=VLOOKUP(7,A:A,1,FALSE)",
                                    "=SUMIF(A:A,\">2\")"};
    for (unsigned i = 0; i < std::size(formulas); ++i)
        f.ws->Range("B" + std::to_string(i + 1)).Formula(formulas[i]);
    auto const column = f.kernel.reg(f.sheet, rectangle{0, 0, 0, Worksheet::rows - 1});
    auto const results = [&] {
        std::vector<std::string> out;
        auto_range const v = f.ws->Range("B1:B7").Value();
        for (unsigned i = 0; i < v.height(); ++i)
            out.push_back(static_cast<value const&>(v.get(0, i)).std_string());
        return out;
    };
    // From 1, 2 and 3 in 65536 rows: sum 6, three numbers, three non-empty cells, 65536 - 3 =
    // 65533 blanks, no 7 to find, and 3 as the only value above 2.
    EXPECT_EQ(results(), (std::vector<std::string>{"6", "3", "3", "65533", "#N/A", "#N/A", "3"}));
    EXPECT_EQ(column->existing_count(), 3u);

    f.ws->Range("A2001").Value(auto_range(num(7)));
    // The 7 goes into an existing cell without a style: 6 + 7 = 13, one blank less, MATCH gives
    // its row 2001, and SUMIF adds it to the 3 for 10.
    EXPECT_EQ(results(), (std::vector<std::string>{"13", "4", "4", "65532", "2001", "7", "10"}));
    EXPECT_EQ(column->existing_count(), 4u);
    f.ws->Range("A2002").Formula("=3+4"); // a styled cell takes a formula
    EXPECT_EQ(results(), (std::vector<std::string>{"20", "5", "5", "65531", "2001", "7", "17"}));
    EXPECT_EQ(column->existing_count(), 5u);

    f.ws->Range("A2001").Value(auto_range(expression_ptr(new blank)));
    EXPECT_EQ(results(), (std::vector<std::string>{"13", "4", "4", "65532", "2002", "7", "10"}));
    f.ws->Range("A2002").Value(auto_range(expression_ptr(new blank)));
    EXPECT_EQ(results(), (std::vector<std::string>{"6", "3", "3", "65533", "#N/A", "#N/A", "3"}));
    EXPECT_EQ(column->existing_count(), 3u);
    EXPECT_NE(f.sheet.FindCell(0, 2001), nullptr) << "the styled cell stays";
}

TEST(RangeValue, VolatileCellsComputeAtEveryRead) {
    app_fixture f;
    Cell& v = f.sum(0, 0, {});
    Cell& user = f.sum(1, 0, {f.kernel.reg(f.sheet, 0, 0)});
    f.kernel.AddVolatileCell(&v);
    f.ws->Range("A1:B1").Value();
    // The counter is shared by the sum formulas, so it is cleared after the first read, which
    // computed both cells. From here it counts only what the later reads cause.
    sum_of::evaluations = 0;
    f.ws->Range("Z99").Value(); // any read marks them
    EXPECT_TRUE(v.IsDirty());
    EXPECT_TRUE(user.IsDirty());
    EXPECT_EQ(sum_of::evaluations, 0) << "outside the range read, nothing computes";
    f.ws->Range("B1").Value();
    EXPECT_EQ(sum_of::evaluations, 2);
}

// Reads within a single read mark the volatile cells once: a sheet read in parts computes
// each once. Nested scopes are one; after the outermost, reads mark again.
TEST(RangeValue, ASingleReadMarksTheVolatileCellsOnce) {
    app_fixture f;
    Cell& v = f.sum(0, 0, {});
    Cell& user = f.sum(1, 0, {f.kernel.reg(f.sheet, 0, 0)});
    f.kernel.AddVolatileCell(&v);
    sum_of::evaluations = 0;
    {
        Kernel::Workbook::SingleRead const read(f.kernel);
        f.ws->Range("A1").Value();
        {
            Kernel::Workbook::SingleRead const inner(f.kernel);
            // The inner scope ends here while the outer one is still open. If its end let reads
            // mark again, the read of A1:B1 below would compute both cells a second time and the
            // count would be more than 2.
            f.ws->Range("B1").Value();
        }
        f.ws->Range("A1:B1").Value();
        EXPECT_FALSE(user.IsDirty());
        EXPECT_EQ(sum_of::evaluations, 2) << "each cell once";
    }
    f.ws->Range("Z99").Value();
    EXPECT_TRUE(v.IsDirty());
    EXPECT_TRUE(user.IsDirty());
}

// Reading in place shows what a copy shows, computed the same way, and is the cells'
// own values: nothing is copied.
TEST(RangeValue, ReadInPlaceShowsTheCellsOwnValues) {
    app_fixture f;
    auto_range in(3, 2);
    in(0, 0) = num(1.5);
    in(1, 0) = expression_ptr(new string("two\tlines"));
    in(0, 1) = expression_ptr(new booleanx(false)); // (2, 0) and (2, 1) left empty
    f.ws->Range("B2:D3").Value(in);
    f.ws->Range("C3").Formula("=B2*2");
    f.ws->Range("D2").Formula("=1/0");
    Cell& v = f.sum(3, 2, {});
    f.kernel.AddVolatileCell(&v);
    Range const r = f.ws->Range("A1:E4");
    auto_range const copied = r.Value();
    std::size_t const cells = f.sheet.CellCount();
    Interface::RangeValues const values = r.Values();
    EXPECT_EQ(f.sheet.CellCount(), cells) << "reading creates no cell";
    ASSERT_EQ(values.Width(), 5u);
    ASSERT_EQ(values.Height(), 4u);
    EXPECT_EQ(static_cast<value const&>(values.Get(2, 2)).std_string(), "3");
    EXPECT_EQ(static_cast<value const&>(values.Get(3, 1)).std_string(), "#DIV/0!");
    EXPECT_EQ(values.Get(0, 0).type(), "Blank");
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 5; ++column) {
            auto const& read = static_cast<value const&>(values.Get(column, row));
            auto const& copy = static_cast<value const&>(copied.get(column, row));
            EXPECT_EQ(read.type() + ":" + read.std_string(), copy.type() + ":" + copy.std_string())
                << column << "," << row;
            // Addresses are compared here, not contents: Values must refer to the value kept in
            // the cell. Positions without a cell have no such value and are compared by type and
            // text only.
            if (Cell* const cell = f.sheet.FindCell(column, row)) {
                EXPECT_EQ(&read, &cell->get_value()) << column << "," << row;
            }
        }
    sum_of::evaluations = 0;
    f.ws->Range("D3").Values();
    EXPECT_EQ(sum_of::evaluations, 1) << "a volatile cell computes at every read";
    EXPECT_THROW(values.Get(5, 0), std::out_of_range);
    EXPECT_THROW(values.Get(0, 4), std::out_of_range);
    EXPECT_EQ(Range(&f.app, f.ws, 0, 0, 0, 0).Values().Width(), 0u);
}

// A wide range is read a band of rows at a time: cells whose formulas read rows of later
// bands, and cells made while the range computes, read the same as a copy.
TEST(RangeValue, ReadInPlaceOverManyBandsOfRows) {
    app_fixture f;
    unsigned const rows = 700;
    for (unsigned row = 1; row <= rows; ++row) {
        std::string const r = std::to_string(row);
        // The rows are crossed: A1 reads B700 and A700 reads B1. The first rows read therefore
        // need cells of the last ones, and A1 must show 2 * 700 = 1400.
        f.ws->Range("A" + r).Formula("=B" + std::to_string(rows + 1 - row) + "*2");
        f.ws->Range("B" + r).Formula("=" + r + "+D" + r); // D stays empty
    }
    Range const r = f.ws->Range("A1:IV" + std::to_string(rows));
    // The read in place comes before the copy so that it has to compute the formulas itself; after
    // the copy they would already have their results.
    Interface::RangeValues const values = r.Values();
    auto_range const copied = r.Value();
    ASSERT_EQ(values.Height(), rows);
    for (unsigned row = 0; row < rows; ++row) {
        EXPECT_EQ(static_cast<value const&>(values.Get(0, row)).std_string(),
                  std::to_string(2 * (rows - row)))
            << row;
        EXPECT_EQ(static_cast<value const&>(values.Get(1, row)).std_string(),
                  std::to_string(row + 1))
            << row;
        for (unsigned column : {0u, 1u, 3u, 255u})
            EXPECT_EQ(values.Get(column, row).type(), copied.get(column, row).type()) << row;
    }
}

TEST(RangeInsertDelete, DirectionsAndReferencesFollow) {
    // Cells are pushed by the size of the block A1:B2: two columns right puts A1's value in C1,
    // two rows down puts it in A3. A direction of neither known value, such as 0 or 12345, counts
    // as down.
    struct {
        bool insert;
        int direction;
        char const* value_at; // where A1's value is afterwards
    } const cases[] = {{true, Range::ShiftToRight, "C1"},
                       {true, Range::ShiftDown, "A3"},
                       {true, 0, "A3"},
                       {true, 12345, "A3"}};
    for (auto const& c : cases) {
        app_fixture f;
        f.ws->Range("A1").Value(auto_range(num(7)));
        Cell& user = f.sum(5, 5, {f.kernel.reg(f.sheet, 0, 0)});
        EXPECT_EQ(value_of(user), 7);
        f.ws->Range("A1:B2").Insert(static_cast<Range::InsertShiftDirection>(c.direction));
        EXPECT_EQ(f.text(f.ws->Range(c.value_at)), "7") << c.direction;
        EXPECT_EQ(value_of(user), 7);
        Kernel::CellContext at(user);
        EXPECT_EQ(user.GetAdapter()->std_string(at), std::string("=SUM(") + c.value_at + ")");
    }
    app_fixture f;
    f.ws->Range("A1:A3").Value(auto_range(1, 3, num(1)));
    Cell& total = f.sum(3, 0, {f.kernel.reg(f.sheet, {0, 0, 0, 2})});
    EXPECT_EQ(value_of(total), 3);
    f.ws->Range("A2").Delete(static_cast<Range::DeleteShiftDirection>(0)); // up
    EXPECT_EQ(value_of(total), 2);
    // D1 lies right of the deleted block, so it moves one column left to C1, which is Cells(0, 2),
    // row before column. Both cells its reference had left are gone, hence the error.
    f.ws->Range("A1:A2").Delete(Range::ShiftToLeft);
    EXPECT_EQ(f.text(f.ws->Cells(0, 2)), "#REF!") << "its range was deleted; the cell moved left";
}

TEST(RangeInsertDelete, MovedFormulasThatShowTheirPositionComputeAgain) {
    // B1:B6 hold 10..60, A1 1, A2 5, C1 3. The formula reads a range where its row or
    // column crosses it; E9 doubles it; D9 (=B1+1) may move too but reads no position.
    struct {
        // In the first case D3 reads B3, 30; an insert at D1 moves it to D4, where it reads B4,
        // 40. An insert of two cells moves it to row 5, outside B2:B4, which gives #VALUE!,
        // written as -1 in after. In the last case the cell moves down, but its range runs across
        // columns, so column A still gives 1.
        char const* formula;
        char const* at;
        char const* block;
        bool insert, across;
        char const* now_at;
        int before, after;
        char const* plain_at;
    } const cases[] = {
        {"=B2:B4", "D3", "D1", true, false, "D4", 30, 40, "D10"},
        {"=B2:B4", "D3", "D1", false, false, "D2", 30, 20, "D8"},
        {"=B2:B4", "D3", "D1:D2", true, false, "D5", 30, -1, "D11"},
        {"=B1:B6 B2:B5", "D3", "D2", false, false, "D2", 30, 20, "D8"},
        {"=A1:C1", "B8", "A8", true, true, "C8", 10, 3, "D9"},
        {"=A2:C2", "B8", "A8", false, true, "A8", 20, 5, "D9"},
        {"=A1:C1", "A8", "A8:C8", true, false, "A9", 1, 1, "D9"},
    };
    for (auto const& c : cases) {
        app_fixture f;
        for (int r = 0; r < 6; ++r)
            Range(&f.app, f.ws, 1, r).Formula(std::to_string(10 * (r + 1)));
        f.ws->Range("A1").Formula("1");
        f.ws->Range("A2").Formula("5");
        f.ws->Range("C1").Formula("3");
        f.ws->Range(c.at).Formula(c.formula);
        f.ws->Range("E9").Formula(std::string("=") + c.at + "*2");
        f.ws->Range("D9").Formula("=B1+1");
        // These reads compute all three formulas before the block moves. Without them D9 would
        // still be dirty from being written, and the check that it keeps its result would fail for
        // the wrong reason.
        EXPECT_EQ(f.text(f.ws->Range(c.at)), std::to_string(c.before));
        EXPECT_EQ(f.text(f.ws->Range("E9")), std::to_string(2 * c.before));
        EXPECT_EQ(f.text(f.ws->Range("D9")), "11");
        Range const block = f.ws->Range(c.block);
        if (c.insert)
            block.Insert(c.across ? Range::ShiftToRight : Range::ShiftDown);
        else
            block.Delete(c.across ? Range::ShiftToLeft : Range::ShiftUp);
        std::string const label = std::string(c.formula) + " in " + c.at + ", block " + c.block;
        Range const moved = f.ws->Range(c.now_at), plain = f.ws->Range(c.plain_at);
        EXPECT_EQ(moved.Formula(), c.formula) << label;
        EXPECT_EQ(plain.Formula(), "=B1+1") << label;
        unsigned const column = static_cast<unsigned>(plain.Column());
        EXPECT_FALSE(f.sheet.FindCell(column, static_cast<unsigned>(plain.Row()))->IsDirty())
            << label << ": a formula that reads no position keeps its result";
        std::string const shown = c.after < 0 ? "#VALUE!" : std::to_string(c.after);
        EXPECT_EQ(f.text(moved), shown) << label;
        EXPECT_EQ(f.text(f.ws->Range("E9")), c.after < 0 ? shown : std::to_string(2 * c.after))
            << label << ": what reads it follows";
    }
}

TEST(RangeInsertDelete, DeletedWorksheetTurnsReferencesIntoRef) {
    app_fixture f;
    Interface::Worksheet* other = f.book->Worksheets()->Item("Sheet2");
    Kernel::Worksheet& os = other->GetKernel();
    // The sum reads only A1 and B2:D4 of this sheet, all empty, so it is 0 + 1 whatever this cell
    // holds. After the sheet is deleted the formula has nothing left to read and shows #REF!.
    os.GetCell(40, 40)->SetValue(num(1)); // outside what the formulas read
    Cell& user = f.sum(0, 0, {f.kernel.reg(os, 0, 0), f.kernel.reg(os, {1, 1, 3, 3})}, 1);
    EXPECT_EQ(value_of(user), 1);
    other->Delete();
    EXPECT_EQ(f.text(f.ws->Range("A1")), "#REF!");
}

} // namespace
