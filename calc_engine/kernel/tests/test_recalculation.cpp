#include "kernel_fixture.hpp"

using namespace kernel_test;
using test_grid::failing;

namespace {

TEST(Recalculation, ComputesOnDemandOncePerChange) {
    book_fixture f;
    f.s->GetCell(0, 0)->SetValue(num(1));
    Cell& b1 = f.sum(*f.s, 1, 0, {f.ref(*f.s, 0, 0)});
    Cell& c1 = f.sum(*f.s, 2, 0, {f.ref(*f.s, 1, 0)}, 1);
    sum_of::evaluations = 0;
    EXPECT_EQ(value_of(c1), 2);
    EXPECT_EQ(value_of(c1), 2);
    EXPECT_EQ(value_of(b1), 1);
    EXPECT_EQ(sum_of::evaluations, 2) << "each formula once";

    f.s->GetCell(0, 0)->SetValue(num(5));
    EXPECT_TRUE(b1.IsDirty());
    EXPECT_TRUE(c1.IsDirty());
    EXPECT_EQ(sum_of::evaluations, 2) << "a write computes nothing";
    EXPECT_EQ(value_of(c1), 6);
    EXPECT_EQ(sum_of::evaluations, 4);
    f.s->GetCell(9, 9)->SetValue(num(1)); // unrelated
    EXPECT_FALSE(c1.IsDirty());
}

TEST(Recalculation, RangesSeeCellsCreatedLater) {
    book_fixture f;
    Cell& total = f.sum(*f.s, 3, 0, {f.range(*f.s, {0, 0, 0, 99})});
    EXPECT_EQ(value_of(total), 0);
    f.s->GetCell(0, 50)->SetValue(num(4));
    EXPECT_TRUE(total.IsDirty());
    EXPECT_EQ(value_of(total), 4);
}

TEST(Recalculation, VolatileCellsComputeAtEveryMark) {
    book_fixture f;
    Cell& v = f.sum(*f.s, 0, 0, {});
    Cell& user = f.sum(*f.s, 1, 0, {f.ref(*f.s, 0, 0)});
    f.book.AddVolatileCell(&v);
    f.book.AddVolatileCell(&v);
    EXPECT_EQ(f.book.VolatileCount(), 1u) << "a set";
    value_of(user);
    f.book.MarkVolatileCellsDirty();
    EXPECT_TRUE(v.IsDirty());
    EXPECT_TRUE(user.IsDirty());
    v.SetValue(num(3)); // no longer volatile
    EXPECT_EQ(f.book.VolatileCount(), 0u);
    Cell& w = f.sum(*f.s, 4, 4, {});
    f.book.AddVolatileCell(&w);
    f.s->DeleteCells(1, 4, 4, 4, 4);
    EXPECT_EQ(f.book.VolatileCount(), 0u) << "a destroyed cell leaves the list";
}

// Cells join and leave the volatile list in numbers, by rewriting, by deletion and with a
// removed sheet; those left, and only they, compute again at every mark.
TEST(Recalculation, VolatileListKeepsTheCellsThatStayVolatile) {
    book_fixture f;
    auto u = boost::shared_ptr<Worksheet>(new Worksheet(&f.book));
    u->SetName("U");
    f.book.AddWorksheet(u);
    std::size_t count = 0;
    for (Worksheet* ws : {f.s, f.t, u.get()})
        for (unsigned row = 0; row < 60; ++row)
            for (unsigned column = 0; column < 3; ++column) {
                Cell& cell = f.sum(*ws, column, row, {});
                f.book.AddVolatileCell(&cell);
                ++count;
            }
    EXPECT_EQ(f.book.VolatileCount(), count);
    u.reset();
    f.book.RemoveWorksheet("U"); // its cells go with it
    EXPECT_EQ(f.book.VolatileCount(), count * 2 / 3);
    // Every second row of S rewritten to a value; column B of T deleted.
    for (unsigned row = 0; row < 60; row += 2)
        for (unsigned column = 0; column < 3; ++column)
            f.s->GetCell(column, row)->SetValue(num(row));
    f.t->DeleteCells(0, 1, 0, 1, 59);
    // Column A of S a volatile formula again in rows 0 to 9; A1 of T added twice.
    for (unsigned row = 0; row < 10; ++row)
        f.book.AddVolatileCell(&f.sum(*f.s, 0, row, {}));
    f.book.AddVolatileCell(f.t->GetCell(0, 0));
    auto const stays = [&](Worksheet const& ws, Cell const& cell) {
        unsigned const row = cell.get_row_index(), column = cell.get_column_index();
        if (&ws == f.s) return row % 2 == 1 || (column == 0 && row < 10);
        return column < 2; // C of T moved to B
    };
    std::size_t expected = 0;
    for (Worksheet* ws : {f.s, f.t})
        for (unsigned row = 0; row < 60; ++row)
            for (unsigned column = 0; column < 2 + (ws == f.s); ++column) {
                Cell& cell = *ws->FindCell(column, row);
                value_of(cell);
                bool const volatile_cell = stays(*ws, cell);
                expected += volatile_cell;
                EXPECT_EQ(f.book.IsVolatile(&cell), volatile_cell)
                    << ws->GetName() << " " << column << "," << row;
            }
    EXPECT_EQ(f.book.VolatileCount(), expected);
    f.book.MarkVolatileCellsDirty();
    for (Worksheet* ws : {f.s, f.t})
        for (unsigned row = 0; row < 60; ++row)
            for (unsigned column = 0; column < 2 + (ws == f.s); ++column) {
                Cell& cell = *ws->FindCell(column, row);
                EXPECT_EQ(cell.IsDirty(), stays(*ws, cell))
                    << ws->GetName() << " " << column << "," << row;
            }
}

TEST(Recalculation, FailureLeavesTheCellDirty) {
    book_fixture f;
    Cell& a = *f.s->GetCell(0, 0);
    a.SetFormula(expression_ptr(new Extension::standard_adapter(&a, new failing)));
    EXPECT_THROW(a.get_value(), std::runtime_error);
    EXPECT_TRUE(a.IsDirty());
    Cell& user = f.sum(*f.s, 1, 0, {f.ref(*f.s, 0, 0)});
    try {
        user.get_value();
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "sum: unexpected error");
    }
    EXPECT_TRUE(user.IsDirty());
}

TEST(Recalculation, ColumnLongChainOnSmallStack) {
    book_fixture f;
    f.s->GetCell(0, 0)->SetValue(num(1));
    for (unsigned r = 1; r < Worksheet::rows; ++r)
        f.sum(*f.s, 0, r, {f.ref(*f.s, 0, r - 1)}, 1);
    Cell& last = *f.s->FindCell(0, Worksheet::rows - 1);
    on_small_stack([&] { EXPECT_EQ(value_of(last), 65536); });
    on_small_stack([&] { f.s->GetCell(0, 0)->SetValue(num(2)); });
    on_small_stack([&] { EXPECT_EQ(value_of(last), 65537); });
}

TEST(Recalculation, MillionLinkedCellsOnSmallStack) {
    book_fixture f;
    unsigned const columns = 16, total = columns * Worksheet::rows;
    f.s->GetCell(0, 0)->SetValue(num(0));
    for (unsigned i = 1; i < total; ++i) {
        unsigned const prev = i - 1;
        f.sum(*f.s, i / Worksheet::rows, i % Worksheet::rows,
              {f.ref(*f.s, prev / Worksheet::rows, prev % Worksheet::rows)}, 1);
    }
    Cell& last = *f.s->FindCell(columns - 1, Worksheet::rows - 1);
    on_small_stack([&] { EXPECT_EQ(value_of(last), total - 1); });
    on_small_stack([&] { f.s->GetCell(0, 0)->SetValue(num(10)); });
    on_small_stack([&] { EXPECT_EQ(value_of(last), total + 9); });
}

TEST(Recalculation, EveryCellOfACircleIsRef) {
    for (int first = 0; first < 3; ++first) {
        book_fixture f;
        // A1 = B1 + 1, B1 = A1 + 1, C1 = A1 + 1, D1 = D1
        Cell& a = f.sum(*f.s, 0, 0, {f.ref(*f.s, 1, 0)}, 1);
        Cell& b = f.sum(*f.s, 1, 0, {f.ref(*f.s, 0, 0)}, 1);
        Cell& c = f.sum(*f.s, 2, 0, {f.ref(*f.s, 0, 0)}, 1);
        Cell& d = f.sum(*f.s, 3, 0, {f.ref(*f.s, 3, 0)});
        Cell* order[] = {&a, &b, &c};
        EXPECT_EQ(text_of(*order[first]), "#REF!") << first;
        EXPECT_EQ(text_of(a), "#REF!") << first;
        EXPECT_EQ(text_of(b), "#REF!") << first;
        EXPECT_EQ(text_of(c), "#REF!") << "computed from the circle's values";
        EXPECT_EQ(text_of(d), "#REF!") << "a cell that refers to itself";

        b.SetValue(num(5)); // the circle is broken
        EXPECT_EQ(value_of(c), 7);
        EXPECT_EQ(value_of(a), 6);
    }
}

// One walk reaches most cells twice (A by its chain and from B): each computes once, from
// precedents already done, however many cells the walk has marked.
TEST(Recalculation, WalkReachingCellsTwice) {
    book_fixture f;
    unsigned const n = 5000;
    f.s->GetCell(0, 0)->SetValue(num(1));
    f.s->GetCell(1, 0)->SetValue(num(0));
    for (unsigned r = 1; r < n; ++r) {
        f.sum(*f.s, 0, r, {f.ref(*f.s, 0, r - 1)}, 1);                 // A = r + 1
        f.sum(*f.s, 1, r, {f.ref(*f.s, 0, r), f.ref(*f.s, 1, r - 1)}); // B = B above + A
    }
    Cell& last = *f.s->FindCell(1, n - 1);
    double const expected = double(n) * (n + 1) / 2 - 1; // 2 + 3 + ... + n
    on_small_stack([&] { EXPECT_EQ(value_of(last), expected); });
    f.s->GetCell(0, 0)->SetValue(num(2)); // every A grows by one
    on_small_stack([&] { EXPECT_EQ(value_of(last), expected + (n - 1)); });
}

TEST(Recalculation, CircleOnSmallStackOfAChain) {
    book_fixture f;
    for (unsigned r = 1; r < 20000; ++r)
        f.sum(*f.s, 0, r, {f.ref(*f.s, 0, r - 1)}, 1);
    f.sum(*f.s, 0, 0, {f.ref(*f.s, 0, 19999)}); // closes a circle of 20,000 cells
    on_small_stack([&] {
        EXPECT_EQ(text_of(*f.s->FindCell(0, 12345)), "#REF!");
        EXPECT_EQ(text_of(*f.s->FindCell(0, 0)), "#REF!");
    });
}

// A chain through ranges deeper than evaluations may nest: each cell of column A
// sums a two-column range over the row above it. The ranges are computed while they
// hold values only; their cells then become formulas (written in place, or moved
// there by an edit), and the walk must find them there and compute them first.
TEST(Recalculation, RangesThatGainFormulasComputeTheirChainInOrder) {
    unsigned const n = 300;
    struct {
        char const* edit;
        int insert; // 1 insert, 0 delete, -1 none
        int direction;
        rectangle block;
        unsigned column, row; // where the chain's first cell stands afterwards
    } const cases[] = {{"none", -1, 0, {}, 0, 0},
                       {"columns inserted before", 1, 0, {0, 0, 2, Worksheet::rows - 1}, 3, 0},
                       {"rows deleted above", 0, 1, {0, 0, Worksheet::columns - 1, 0}, 0, 0},
                       {"rows inserted above", 1, 1, {0, 0, Worksheet::columns - 1, 4}, 0, 5}};
    for (auto const& c : cases) {
        book_fixture f;
        unsigned const first = c.insert == 0 ? 1 : 0; // a row to delete above the chain
        for (unsigned r = 0; r < n; ++r)
            f.s->GetCell(0, first + r)->SetValue(num(1));
        Cell& total = f.sum(*f.t, 0, 0, {f.range(*f.s, {0, first + n - 1, 1, first + n - 1})});
        EXPECT_EQ(value_of(total), 1) << c.edit;
        for (unsigned r = 1; r < n; ++r)
            f.sum(*f.s, 0, first + r, {f.range(*f.s, {0, first + r - 1, 1, first + r - 1})}, 1);
        if (c.insert == 1)
            f.s->InsertCells(c.direction, c.block.column1, c.block.row1, c.block.column2,
                             c.block.row2);
        else if (c.insert == 0)
            f.s->DeleteCells(c.direction, c.block.column1, c.block.row1, c.block.column2,
                             c.block.row2);
        on_small_stack([&] { EXPECT_EQ(value_of(total), n) << c.edit; });
        on_small_stack([&] { f.s->GetCell(c.column, c.row)->SetValue(num(2)); });
        on_small_stack([&] { EXPECT_EQ(value_of(total), n + 1) << c.edit; });
    }
}

// A circle through ranges, closed after the ranges were computed over values only:
// A1 = SUM(B1:B10), B8 = SUM(A200:A200), A(r) = SUM(A(r-1):A(r-1)) + 1. Every cell of
// it is #REF!, and once it is broken everything computes.
TEST(Recalculation, CircleThroughRangesIsRefEverywhere) {
    unsigned const n = 200;
    book_fixture f;
    for (unsigned r = 0; r < n; ++r)
        f.s->GetCell(0, r)->SetValue(num(1));
    for (unsigned r = 0; r < 10; ++r)
        f.s->GetCell(1, r)->SetValue(num(1));
    Cell& reader = f.sum(*f.t, 0, 0, {f.range(*f.s, {0, 0, 1, n - 1})});
    EXPECT_EQ(value_of(reader), n + 10);
    for (unsigned r = 1; r < n; ++r)
        f.sum(*f.s, 0, r, {f.range(*f.s, {0, r - 1, 0, r - 1})}, 1);
    Cell& closing = f.sum(*f.s, 1, 7, {f.range(*f.s, {0, n - 1, 0, n - 1})});
    f.sum(*f.s, 0, 0, {f.range(*f.s, {1, 0, 1, 9})});
    on_small_stack([&] {
        EXPECT_EQ(text_of(reader), "#REF!");
        for (unsigned r = 0; r < n; ++r)
            ASSERT_EQ(text_of(*f.s->FindCell(0, r)), "#REF!") << r;
        EXPECT_EQ(text_of(closing), "#REF!");
    });
    closing.SetValue(num(5)); // the circle is broken: A1 = 14
    on_small_stack([&] { EXPECT_EQ(value_of(*f.s->FindCell(0, n - 1)), 14 + n - 1); });
    EXPECT_EQ(value_of(reader), (14 + 14 + n - 1) * n / 2 + 14);
}

TEST(Adapter, StandardConversionOfResults) {
    book_fixture f;
    f.s->GetCell(0, 0)->SetValue(num(10)); // A1
    f.s->GetCell(0, 1)->SetValue(num(20)); // A2
    f.s->GetCell(1, 0)->SetValue(num(30)); // B1
    struct {
        rectangle result;     // the formula yields this range of S
        unsigned column, row; // the formula's cell
        char const* shown;
    } const cases[] = {
        {{0, 0, 0, 2}, 1, 1, "20"},      // =A1:A3 in B2
        {{0, 0, 0, 2}, 1, 6, "#VALUE!"}, // in B7
        {{0, 0, 2, 0}, 1, 8, "30"},      // =A1:C1 in B9
        {{0, 0, 1, 1}, 5, 5, "#VALUE!"}, // =A1:B2 anywhere
        {{0, 0, 0, 2}, 1, 2, ""},        // =A1:A3 in B3, A3 empty: blank
    };
    for (auto const& c : cases) {
        Cell& cell = *f.t->GetCell(c.column, c.row);
        cell.SetFormula(expression_ptr(new Extension::standard_adapter(
            &cell, expression_ptr(new static_range2(*f.s, c.result)))));
        EXPECT_EQ(text_of(cell), c.shown) << c.column << "," << c.row;
    }
    struct {
        expression* result;
        char const* shown;
    } const values[] = {{new blank, "0"},
                        {new missing, "0"},
                        {new array("{1,2,3}"), "1"},
                        {new array("{}"), "#VALUE!"},
                        {new ranges(new single_reference2(*f.s, 0, 0)), "#VALUE!"},
                        {new string("x"), "x"}};
    for (auto const& v : values) {
        Cell& cell = *f.t->GetCell(9, 9);
        cell.SetFormula(expression_ptr(new Extension::standard_adapter(&cell, v.result)));
        EXPECT_EQ(text_of(cell), v.shown);
    }
    // A computed range shows its top-left element, as a cell holds one value.
    auto_range grid(2, 1, num(4));
    grid(1, 0) = num(5);
    auto_range blank_first(2, 1);
    blank_first(0, 0) = expression_ptr(new blank);
    blank_first(1, 0) = num(5);
    struct {
        auto_range const* result;
        char const* shown;
    } const computed[] = {{&grid, "4"}, {&blank_first, "0"}, {nullptr, "#VALUE!"}};
    for (auto const& r : computed) {
        Cell& cell = *f.t->GetCell(9, 9);
        expression* const result = r.result ? r.result->clone() : new auto_range;
        cell.SetFormula(expression_ptr(new Extension::standard_adapter(&cell, result)));
        EXPECT_EQ(text_of(cell), r.shown);
        EXPECT_EQ(cell.get_value().type(), r.result ? "Number" : "Error");
    }
}

TEST(Adapter, ArrayPicksItsElement) {
    book_fixture f;
    auto_range result(2, 3);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 2; ++c)
            result(c, r) = num(10 * r + c);
    auto_range row(3, 1);
    for (unsigned c = 0; c < 3; ++c)
        row(c, 0) = num(c);
    struct {
        auto_range const* r;
        unsigned c, row;
        char const* shown;
    } const cases[] = {
        {&result, 1, 2, "21"}, {&result, 2, 0, "#N/A"}, {&row, 1, 5, "1"}, {&row, 3, 0, "#N/A"}};
    for (auto const& c : cases) {
        Cell& cell = *f.s->GetCell(c.c, c.row);
        cell.SetFormula(expression_ptr(
            new Extension::array_adapter(&cell, c.c, c.row, expression_ptr(c.r->clone()))));
        EXPECT_EQ(text_of(cell), c.shown);
    }
    Cell& one = *f.s->GetCell(7, 7);
    one.SetFormula(expression_ptr(
        new Extension::array_adapter(&one, 4, 4, expression_ptr(new auto_range(num(9))))));
    EXPECT_EQ(text_of(one), "9") << "a single element fills the whole range";
}

TEST(Adapter, TextFormsAndClones) {
    book_fixture f;
    Cell& cell = *f.s->GetCell(2, 2);
    auto const r = f.ref(*f.s, 0, 0);
    Cell& summed = f.sum(*f.s, 2, 2, {r});
    Kernel::CellContext at(cell);
    EXPECT_EQ(summed.GetAdapter()->std_string(at), "=SUM(A1)");
    Extension::array_adapter m(&cell, 0, 0, expression_ptr(new single_reference2(*f.s, 1, 1)));
    EXPECT_EQ(m.std_string(at), "{=B2}");
    EXPECT_EQ(m.xml_string(at), "=R2C2");
    EXPECT_THROW(m.create(), std::runtime_error);
    value_of(summed);
    std::unique_ptr<Extension::adapter> copy(
        static_cast<Extension::adapter*>(summed.GetAdapter()->clone()));
    // The copy keeps the last result as a value of its own.
    ASSERT_TRUE(copy->has_result());
    EXPECT_FALSE(copy->is_dirty());
    EXPECT_NE(&copy->get_expression(), &summed.GetAdapter()->get_expression());
    EXPECT_EQ(xpr<number>(copy->get_expression()).c_double(), value_of(summed));
    copy->set_dirty(true);
    EXPECT_FALSE(summed.IsDirty());
}

} // namespace

namespace {

TEST(Adapter, ArraySplitsAnArrayConstant) {
    book_fixture f;
    struct {
        unsigned c, row;
        char const* shown;
    } const cases[] = {{0, 0, "1"}, {1, 0, "2"}, {1, 1, "4"}, {2, 0, "#N/A"}};
    for (auto const& c : cases) {
        Cell& cell = *f.s->GetCell(c.c, c.row);
        cell.SetFormula(expression_ptr(new Extension::array_adapter(
            &cell, c.c, c.row, expression_ptr(new array("{1,2;3,4}")))));
        EXPECT_EQ(text_of(cell), c.shown);
    }
}

} // namespace
