#include "heap_in_use.hpp"
#include "kernel_fixture.hpp"

#include <orvex/expression/collectors.hpp>

#include <set>
#include <utility>
#include <vector>

using namespace kernel_test;

namespace {

TEST(Worksheet, EachCellHasASlotOfItsOwnInItsBlock) {
    unsigned const columns[] = {0, 1, 31, 32, 40, 255};
    unsigned const rows[] = {0, 1, 2047, 2048, 5000, 65535};
    std::set<std::pair<unsigned, unsigned>> places;
    for (unsigned const column : columns)
        for (unsigned const row : rows) {
            unsigned const block = Worksheet::BlockOf(column, row);
            unsigned const slot = Worksheet::SlotOf(column, row);
            EXPECT_LE(block, Worksheet::BlockOf(Worksheet::columns - 1, Worksheet::rows - 1))
                << column << "," << row;
            EXPECT_LT(slot, Worksheet::block_columns * Worksheet::block_rows)
                << column << "," << row;
            EXPECT_TRUE(places.emplace(block, slot).second) << column << "," << row;
        }
    // Neighbours within a block's columns and rows share it; a cell makes its block alone.
    EXPECT_EQ(Worksheet::BlockOf(0, 0), Worksheet::BlockOf(1, 1));
    book_fixture f;
    f.s->GetCell(32, 2047);
    EXPECT_TRUE(f.s->HasBlock(Worksheet::BlockOf(32, 2047)));
    EXPECT_FALSE(f.s->HasBlock(Worksheet::BlockOf(0, 0)));
}

// A block holds slots only for the tiles cells landed in: one column of a whole
// block takes a small part of the block's 64K slots.
TEST(Worksheet, SlotsComeInTilesOfUse) {
    book_fixture f;
    std::size_t const empty = f.s->Footprint();
    for (unsigned row = 0; row < Worksheet::block_rows; ++row)
        f.s->GetCell(5, row);
    std::size_t const column = f.s->Footprint() - empty;
    EXPECT_LT(column, 128u * 1024) << "one column, not 32, of slots";
    EXPECT_GE(column, Worksheet::block_rows * sizeof(Cell*));
    f.s->GetCell(31, 2047);
    f.s->GetCell(4, 0);
    for (unsigned row = 0; row < Worksheet::block_rows; ++row)
        ASSERT_NE(f.s->FindCell(5, row), nullptr) << row;
    EXPECT_EQ(f.s->FindCell(31, 2046), nullptr);
    EXPECT_EQ(f.s->FindCell(6, 0), nullptr);
    EXPECT_EQ(f.s->get_cells(0, 0, 31, 0, true).size(), 2u);
    EXPECT_EQ(f.s->get_cells(0, 2047, 31, 2047, true).size(), 2u);
    EXPECT_EQ(f.s->CellCount(), Worksheet::block_rows + 2);
}

TEST(Worksheet, GetCellBoundsAndIdentity) {
    book_fixture f;
    struct {
        unsigned column, row;
        char const* message; // null: succeeds
    } const cases[] = {{255, 65535, nullptr},
                       {256, 0, "Worksheet: column index out of range"},
                       {256, 70000, "Worksheet: column index out of range"},
                       {0, 65536, "Worksheet: row index out of range"},
                       {static_cast<unsigned>(-1), 0, "Worksheet: column index out of range"}};
    for (auto const& c : cases) {
        if (!c.message) {
            EXPECT_NE(f.s->GetCell(c.column, c.row), nullptr);
            continue;
        }
        try {
            f.s->GetCell(c.column, c.row);
            ADD_FAILURE() << c.column << "," << c.row;
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    Cell* a = f.s->GetCell(3, 4);
    EXPECT_EQ(f.s->GetCell(3, 4), a);
    EXPECT_EQ(f.s->FindCell(3, 5), nullptr);
    EXPECT_EQ(a->ptr()->get(), f.s->GetCell(9, 9)->ptr()->get()) << "new cells share one blank";
    EXPECT_TRUE(a->IsBlank());
}

// The style's ID and name as the cell holds them: one text per workbook, no copy.
TEST(Worksheet, CellStyleIDAndNameInPlace) {
    book_fixture f;
    Cell& c = *f.s->GetCell(1, 1);
    EXPECT_EQ(c.StyleID(), nullptr);
    EXPECT_EQ(c.StyleName(), "Normal");
    c.SetStyleID("s21");
    ASSERT_NE(c.StyleID(), nullptr);
    EXPECT_EQ(*c.StyleID(), "s21");
    EXPECT_EQ(c.StyleName(), "Normal");
    c.SetStyleName("Money");
    EXPECT_EQ(c.StyleName(), "Money");
    EXPECT_EQ(c.GetStyleName(true), "Money");
    Cell& d = *f.s->GetCell(2, 2);
    d.SetStyleID("s21");
    EXPECT_EQ(d.StyleID(), c.StyleID());
    c.SetStyleID("");
    EXPECT_EQ(c.StyleID(), nullptr);
    EXPECT_EQ(c.GetStyleID(), "");
    EXPECT_EQ(c.StyleName(), "Money");
}

// Many pairs of style ID and name in one workbook: every cell keeps its own pair, the
// last corner of the sheet too, and the cells still sharing a style share its text.
TEST(Worksheet, ManyCellStylesKeepTheirPairs) {
    book_fixture f;
    unsigned const styles = 300;
    for (unsigned i = 0; i < styles; ++i) {
        Cell& c = *f.s->GetCell(i % Worksheet::columns, Worksheet::rows - 1 - i);
        c.SetStyleID("s" + std::to_string(i));
        if (i % 3 == 0) c.SetStyleName("n" + std::to_string(i));
    }
    for (unsigned i = 0; i < styles; ++i) {
        Cell const& c = *f.s->FindCell(i % Worksheet::columns, Worksheet::rows - 1 - i);
        EXPECT_EQ(c.get_column_index(), i % Worksheet::columns);
        EXPECT_EQ(c.get_row_index(), Worksheet::rows - 1 - i);
        ASSERT_NE(c.StyleID(), nullptr);
        EXPECT_EQ(*c.StyleID(), "s" + std::to_string(i));
        EXPECT_EQ(c.StyleName(), i % 3 == 0 ? "n" + std::to_string(i) : "Normal");
    }
    Cell& corner = *f.s->GetCell(Worksheet::columns - 1, Worksheet::rows - 1);
    corner.SetStyleID("s7");
    EXPECT_EQ(corner.StyleID(), f.s->FindCell(7, Worksheet::rows - 8)->StyleID());
    EXPECT_FALSE(corner.IsEmpty());
}

// A cell of a large sheet takes few bytes: its position, flags and style fit in one word.
static_assert(sizeof(void*) != 8 || sizeof(Cell) <= 32, "a cell takes at most 32 bytes");

// Cells of two sheets made in turn, over many pages of each, find their own sheet; the
// room of a removed cell serves the next cell of its sheet.
TEST(Worksheet, CellsFindTheirWorksheet) {
    book_fixture f;
    constexpr unsigned n = 3000;
    std::vector<Cell*> made;
    for (unsigned row = 0; row < n; ++row) {
        made.push_back(f.s->GetCell(row % 7, row));
        made.push_back(f.t->GetCell(row % 5, row));
        ASSERT_EQ(&made[2 * row]->GetWorksheet(), f.s) << row;
        ASSERT_EQ(&made[2 * row + 1]->GetWorksheet(), f.t) << row;
    }
    // Each slot gives back the very cell it was given, over many pages of each sheet.
    for (unsigned row = 0; row < n; ++row) {
        ASSERT_EQ(f.s->FindCell(row % 7, row), made[2 * row]) << row;
        ASSERT_EQ(f.t->GetCell(row % 5, row), made[2 * row + 1]) << row;
        EXPECT_EQ(&f.s->FindCell(row % 7, row)->get_grid(), f.s) << row;
        EXPECT_EQ(&f.t->FindCell(row % 5, row)->GetWorkbook(), &f.book) << row;
    }
    Cell* const gone = f.s->FindCell(3, 10);
    f.s->RemoveCell(10, 3);
    f.t->GetCell(200, 0);
    EXPECT_EQ(f.s->GetCell(100, 100), gone);
    EXPECT_EQ(&gone->GetWorksheet(), f.s);
    EXPECT_EQ(gone->get_column_index(), 100u);
    // Moved within its sheet, a cell still finds it.
    f.s->InsertCells(1, 0, 0, 6, 4);
    EXPECT_EQ(&f.s->FindCell(0, 5)->GetWorksheet(), f.s);
}

// Links live beside the cells' pages: each cell over many pages keeps its own, a
// formula follows its own source, and a cell that goes leaves no link behind.
TEST(Worksheet, CellsOverManyPagesKeepTheirOwnLinks) {
    book_fixture f;
    constexpr unsigned n = 600;
    for (unsigned row = 0; row < n; ++row) {
        f.s->GetCell(0, row)->SetValue(num(row));
        f.sum(*f.s, 1, row, {f.ref(*f.s, 0, row)}, 0.5);
    }
    for (unsigned row = 0; row < n; row += 3)
        f.s->GetCell(0, row)->SetValue(num(2.0 * row));
    for (unsigned row = 0; row < n; ++row) {
        ASSERT_EQ(value_of(*f.s->GetCell(1, row)), (row % 3 ? row : 2.0 * row) + 0.5) << row;
        EXPECT_EQ(f.s->FindCell(0, row)->dependent_reference_count(), 1u) << row;
        EXPECT_EQ(f.s->FindCell(1, row)->owned_count(), 1u) << row;
    }
    for (unsigned row = 0; row < n; row += 2)
        f.s->GetCell(1, row)->SetValue(num(0));
    for (unsigned row = 0; row < n; ++row)
        f.s->GetCell(0, row)->SetValue(num(-1.0 * row));
    for (unsigned row = 0; row < n; ++row) {
        EXPECT_EQ(f.s->FindCell(1, row)->owned_count(), row % 2) << row;
        EXPECT_EQ(value_of(*f.s->GetCell(1, row)), row % 2 ? 0.5 - row : 0) << row;
    }
}

// A sheet's cells go back with the sheet: making and dropping sheets of cells again and
// again leaves the heap as it was.
TEST(Worksheet, DroppedSheetsReturnTheirCells) {
    auto const cycle = [] {
        Workbook book;
        auto sheet = boost::shared_ptr<Worksheet>(new Worksheet(&book));
        sheet->SetName("S");
        book.AddWorksheet(sheet);
        for (unsigned row = 0; row < 5000; ++row)
            sheet->GetCell(row % 3, row)->SetValue(num(row));
        book.RemoveWorksheet("S");
    };
    cycle();
    std::size_t const before = heap_in_use();
    for (int i = 0; i < 20; ++i)
        cycle();
    EXPECT_LT(heap_in_use(), before + 64 * 1024);
}

TEST(Worksheet, UsedCellsAndExtents) {
    book_fixture f;
    f.s->GetCell(1, 0)->SetValue(num(1)); // B1
    f.s->GetCell(0, 1)->SetValue(num(2)); // A2
    f.s->GetCell(0, 0)->SetValue(num(3)); // A1
    f.s->GetCell(5, 5);                   // referenced, empty
    f.s->GetCell(4, 4)->SetStyleID("s21");
    std::vector<std::pair<unsigned, unsigned>> used;
    for (Cell const* c : f.s->GetUsedCells())
        used.emplace_back(c->get_column_index(), c->get_row_index());
    EXPECT_EQ(used, (std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {0, 1}, {1, 0}, {4, 4}}));
    EXPECT_EQ(f.s->UsedRows(), 2u);
    EXPECT_EQ(f.s->UsedColumns(), 2u);

    f.s->GetCell(9, 20)->SetValue(num(4));
    EXPECT_EQ(f.s->UsedRows(), 21u);
    EXPECT_EQ(f.s->UsedColumns(), 10u);
    f.s->GetCell(9, 20)->SetValue(expression_ptr(new blank));
    EXPECT_EQ(f.s->UsedRows(), 2u);
    EXPECT_EQ(f.s->UsedColumns(), 2u);
    f.s->GetCell(0, 0)->SetValue(expression_ptr(new blank)); // B1 still extends row 1
    EXPECT_EQ(f.s->RowExtent(0), 2u);
}

TEST(Worksheet, CellsInRangeInBothOrdersWithoutCreating) {
    book_fixture f;
    for (unsigned i = 0; i < 40; ++i)
        f.s->GetCell((i * 7) % 50, (i * 13) % 3000)->SetValue(num(i));
    std::size_t const before = f.s->CellCount();
    auto const by_row = f.s->get_cells(0, 0, 49, 2999, true);
    auto const by_column = f.s->get_cells(0, 0, 49, 2999, false);
    EXPECT_EQ(by_row.size(), 40u);
    EXPECT_EQ(by_column.size(), 40u);
    for (unsigned i = 1; i < by_row.size(); ++i) {
        auto key_row = [](address2* a) {
            return std::make_pair(a->get_row_index(), a->get_column_index());
        };
        auto key_column = [](address2* a) {
            return std::make_pair(a->get_column_index(), a->get_row_index());
        };
        EXPECT_LT(key_row(by_row[i - 1]), key_row(by_row[i]));
        EXPECT_LT(key_column(by_column[i - 1]), key_column(by_column[i]));
    }
    EXPECT_EQ(f.s->get_cells(10, 100, 20, 200, true).size(),
              f.s->get_cells(10, 100, 20, 200, false).size());
    EXPECT_EQ(f.s->CellCount(), before);
}

// The existing cells of a rectangle, found position by position.
std::vector<address2*> cells_by_search(Worksheet const& s, rectangle const& a, bool by_row) {
    std::vector<address2*> out;
    for (unsigned outer = by_row ? a.row1 : a.column1; outer <= (by_row ? a.row2 : a.column2);
         ++outer)
        for (unsigned inner = by_row ? a.column1 : a.row1; inner <= (by_row ? a.column2 : a.row2);
             ++inner)
            if (address2* cell = by_row ? s.find_cell(inner, outer) : s.find_cell(outer, inner))
                out.push_back(cell);
    return out;
}

// Sparse cells, in both orders, after what the list already holds.
TEST(Worksheet, CellsAppendedAfterWhatTheListHolds) {
    book_fixture f;
    for (unsigned i = 0; i < 60; ++i)
        f.s->GetCell((i * 7) % 70, (i * 13) % 3000)->SetValue(num(i));
    rectangle const areas[] = {{0, 0, 69, 2999},    {10, 100, 40, 200},  {7, 0, 7, 2999},
                               {0, 91, 69, 91},     {0, 2500, 69, 2999}, {60, 0, 69, 40},
                               {100, 0, 120, 10},   {0, 63, 69, 2100},   {31, 1000, 32, 2999},
                               {0, 2047, 69, 2048}, {3, 64, 66, 127}};
    for (rectangle const& a : areas)
        for (bool const by_row : {true, false}) {
            address2* const held = f.s->GetCell(200, 7);
            std::vector<address2*> out{held};
            f.s->append_cells(a.column1, a.row1, a.column2, a.row2, by_row, out);
            std::vector<address2*> expected{held};
            for (address2* cell : cells_by_search(*f.s, a, by_row))
                expected.push_back(cell);
            EXPECT_EQ(out, expected) << a.column1 << "," << a.row1 << ":" << a.column2 << ","
                                     << a.row2 << (by_row ? " by row" : " by column");
        }
}

// A range placed anew for every cell, as a formula group places its ranges, walks
// the existing cells of its current rectangle alone, by row, whatever it listed before.
TEST(Worksheet, RangePlacedAnewWalksItsOwnCells) {
    book_fixture f;
    for (unsigned i = 0; i < 60; ++i)
        f.s->GetCell((i * 7) % 40, (i * 13) % 300)->SetValue(num(i));
    Kernel::CellContext here(*f.s->GetCell(200, 0));
    static_range2 r(*f.s, rectangle{0, 0, 39, 299});
    r.set_unlinked();
    rectangle const areas[] = {{0, 0, 39, 299}, {5, 10, 30, 60},   {7, 0, 7, 299},
                               {0, 91, 39, 91}, {0, 250, 39, 299}, {100, 0, 120, 10},
                               {0, 0, 39, 299}, {14, 26, 14, 26}};
    for (rectangle const& a : areas) {
        r.reposition(a);
        std::vector<double> walked;
        for_each_element(r, here, [&](expression const& e) {
            walked.push_back(as<number>(e).c_double());
            return true;
        });
        std::vector<double> expected;
        for (address2* cell : cells_by_search(*f.s, a, true))
            expected.push_back(as<number>(cell->get_value()).c_double());
        EXPECT_EQ(walked, expected)
            << a.column1 << "," << a.row1 << ":" << a.column2 << "," << a.row2;
    }
}

TEST(Worksheet, InsertionChecksTheEdgeFirst) {
    book_fixture f;
    f.s->GetCell(250, 5)->SetValue(num(1));
    try {
        f.s->InsertCells(0, 0, 5, 5, 5);
        FAIL();
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(
            e.what(),
            "Worksheet: insertion not possible as cells would be moved beyond worksheet size");
    }
    EXPECT_EQ(value_of(*f.s->FindCell(250, 5)), 1);
    f.s->InsertCells(0, 0, 5, 4, 5);
    EXPECT_EQ(f.s->FindCell(250, 5), nullptr);
    EXPECT_EQ(value_of(*f.s->FindCell(255, 5)), 1);
}

// Insertions and deletions move every existing cell of the shifted area, blank
// or not, and references follow.
TEST(Worksheet, MovesCarryCellsAndReferences) {
    struct {
        int insert; // 1 insert, 0 delete
        int direction;
        char const* block;
        unsigned column, row;  // a cell with the value 7
        int to_column, to_row; // where it is afterwards; -1: gone
    } const cases[] = {{1, 0, "B1:C1", 3, 0, 5, 0},        {1, 0, "B1:C1", 0, 0, 0, 0},
                       {1, 1, "A3:B4", 0, 5, 0, 7},        {1, 1, "A3:B4", 2, 5, 2, 5},
                       {0, 0, "B2:C3", 3, 2, 1, 2},        {0, 0, "B2:C3", 2, 2, -1, -1},
                       {0, 1, "A3:A4", 0, 9, 0, 7},        {0, 1, "A300:A310", 0, 305, -1, -1},
                       {0, 1, "A300:A310", 0, 320, 0, 309}};
    for (auto const& c : cases) {
        book_fixture f;
        f.s->GetCell(c.column, c.row)->SetValue(num(7));
        f.s->GetCell(c.column + 1 < 256 ? c.column + 1 : 0, 60000); // a blank bystander
        auto const r = f.ref(*f.s, c.column, c.row);
        Cell& user = f.sum(*f.t, 0, 0, {r});
        EXPECT_EQ(value_of(user), 7);
        rectangle const b = test_grid::area(c.block);
        if (c.insert)
            f.s->InsertCells(c.direction, b.column1, b.row1, b.column2, b.row2);
        else
            f.s->DeleteCells(c.direction, b.column1, b.row1, b.column2, b.row2);
        if (c.to_column < 0) {
            EXPECT_EQ(text_of(user), "#REF!") << c.block;
            continue;
        }
        Cell* moved = f.s->FindCell(c.to_column, c.to_row);
        ASSERT_NE(moved, nullptr) << c.block;
        EXPECT_EQ(value_of(*moved), 7) << c.block;
        EXPECT_EQ(value_of(user), 7) << c.block;
        auto const& sr =
            static_cast<single_reference2 const&>(*boost::dynamic_pointer_cast<expression>(r));
        EXPECT_EQ(sr.get_column_index(), static_cast<unsigned>(c.to_column)) << c.block;
        EXPECT_EQ(sr.get_row_index(), static_cast<unsigned>(c.to_row)) << c.block;
    }
}

TEST(Worksheet, DeletingRowsLeavesNothingBehind) {
    book_fixture f;
    for (unsigned r = 290; r <= 305; ++r)
        f.s->GetCell(0, r)->SetValue(num(r));
    f.s->DeleteCells(1, 0, 299, 0, 309);
    for (unsigned r = 299; r <= 309; ++r)
        EXPECT_EQ(f.s->FindCell(0, r), nullptr) << r;
    EXPECT_EQ(f.s->UsedRows(), 299u);
}

} // namespace

namespace {

TEST(Worksheet, EmptySheetsHoldNoStore) {
    Workbook book;
    std::vector<Worksheet*> sheets;
    for (unsigned i = 0; i < 20000; ++i) {
        auto sheet = boost::shared_ptr<Worksheet>(new Worksheet(&book));
        sheet->SetName("Sheet" + std::to_string(i));
        book.AddWorksheet(sheet);
        sheets.push_back(sheet.get());
    }
    EXPECT_EQ(book.WorksheetCount(), 20000u);
    EXPECT_EQ(book.FindWorksheet("SHEET19999"), sheets.back());
    std::size_t const empty = sheets.front()->Footprint();
    EXPECT_LT(empty, 512u);
    EXPECT_EQ(sheets.back()->UsedRows(), 0u);
    EXPECT_EQ(sheets.back()->UsedColumns(), 0u);
    EXPECT_EQ(sheets.back()->FindCell(5, 5), nullptr);
    EXPECT_EQ(sheets.back()->RowExtent(5), 0u);
    EXPECT_EQ(sheets.back()->ColumnExtent(5), 0u);
    sheets.back()->GetCell(5, 5)->SetValue(num(1));
    EXPECT_GT(sheets.back()->Footprint(), empty);
    EXPECT_EQ(sheets.back()->UsedRows(), 6u);
    sheets.back()->DeleteCells(1, 0, 0, 255, 10); // rows of an otherwise empty sheet
    EXPECT_EQ(sheets.front()->Footprint(), empty);
}

TEST(Workbook, SheetNamesFollowRenamesAndRemovals) {
    book_fixture f;
    f.s->SetName("Data");
    EXPECT_EQ(f.book.FindWorksheet("DATA"), f.s);
    EXPECT_EQ(f.book.FindWorksheet("S"), nullptr);
    f.book.RenameWorksheet("data", "Input");
    EXPECT_EQ(f.book.GetWorksheet("input").get(), f.s);
    EXPECT_THROW(f.book.RenameWorksheet("Input", "t"), std::runtime_error);
    f.book.RemoveWorksheet("T");
    EXPECT_EQ(f.book.FindWorksheet("T"), nullptr);
    auto again = boost::shared_ptr<Worksheet>(new Worksheet(&f.book));
    again->SetName("t");
    f.book.AddWorksheet(again);
    EXPECT_EQ(f.book.GetWorksheetAt(1).get(), again.get());
    EXPECT_EQ(f.book.FindWorksheet("T"), again.get());
    auto twin = boost::shared_ptr<Worksheet>(new Worksheet(&f.book));
    twin->SetName("INPUT");
    f.book.AddWorksheet(twin); // a taken name is not added
    EXPECT_EQ(f.book.WorksheetCount(), 2u);
    // Every letter in either case, at many places of a long name.
    std::string const lower = "abcdefghijklmnopqrstuvwxyz @[`{ \xC3\xA9 zyxwvutsrqponmlkjihgfedcba";
    std::string upper = lower;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    f.book.RenameWorksheet("T", lower);
    EXPECT_EQ(f.book.FindWorksheet(upper), again.get());
    EXPECT_EQ(f.book.FindWorksheet("t"), nullptr);
    for (std::string other : {lower.substr(1), lower + "a"}) // one byte less, one more
        EXPECT_EQ(f.book.FindWorksheet(other), nullptr);
}

// What a workbook keeps of a sheet: formulas reading it and from it, a name, a volatile
// cell, one waiting for a sheet, styles; all of it set up in `f`, the sheet S returned.
Cell& furnish(book_fixture& f) {
    f.book.GetStyles().Add("Note", "s1", "", "");
    f.s->SetStyleID("s1");
    f.s->GetCell(0, 0)->SetValue(num(2));
    f.s->GetCell(0, 0)->SetStyleID("s1");
    f.t->GetCell(0, 0)->SetValue(num(5));
    Cell& sum =
        f.sum(*f.s, 1, 0, {f.ref(*f.s, 0, 0), f.ref(*f.t, 0, 0), f.range(*f.s, {0, 0, 0, 3})}, 1);
    f.sum(*f.t, 1, 0, {f.ref(*f.s, 0, 0), f.range(*f.s, {0, 0, 1, 3})});
    f.book.AddDefinedName("Two", f.book.reg(*f.s, 0, 0));
    f.book.AddVolatileCell(&sum);
    f.book.WaitFor(*f.s->GetCell(2, 0), true, "Missing");
    EXPECT_EQ(value_of(sum), 10);
    EXPECT_EQ(value_of(*f.t->FindCell(1, 0)), 14);
    return sum;
}

// A sheet a host holds past its workbook keeps its cells and what they computed; it
// answers without the workbook, and goes later without touching it.
TEST(Workbook, SheetHeldPastItsWorkbook) {
    boost::shared_ptr<Worksheet> held, removed;
    {
        book_fixture f;
        furnish(f);
        auto u = boost::shared_ptr<Worksheet>(new Worksheet(&f.book));
        u->SetName("U");
        f.book.AddWorksheet(u);
        u->GetCell(0, 0)->SetValue(num(1));
        held = f.book.GetWorksheet("S");
        removed = u;
        u.reset();
        f.book.RemoveWorksheet("U");
    }
    for (Worksheet* sheet : {held.get(), removed.get()})
        EXPECT_THROW(sheet->GetWorkbook(), std::runtime_error) << sheet->GetName();
    EXPECT_EQ(held->GetName(), "S");
    EXPECT_EQ(held->GetStyleID(), "Default");
    Cell& a1 = *held->FindCell(0, 0);
    EXPECT_EQ(value_of(a1), 2);
    EXPECT_EQ(a1.GetStyleID(), ""); // styles stay with their workbook
    EXPECT_EQ(a1.GetStyleName(true), "Normal");
    Cell& sum = *held->FindCell(1, 0);
    EXPECT_EQ(value_of(sum), 10);
    // Computed again, its references lead nowhere.
    sum.must_recalculate();
    EXPECT_EQ(text_of(sum), "#REF!");
    a1.SetValue(num(3));
    held->GetCell(0, 5)->SetValue(num(4));
    held->FindCell(2, 0)->SetValue(num(6));
    EXPECT_EQ(value_of(*held->FindCell(0, 5)), 4);
    EXPECT_EQ(held->UsedRows(), 6u);
    EXPECT_THROW(a1.SetStyleID("s1"), std::runtime_error);
    EXPECT_THROW(held->SetStyleID("s1"), std::runtime_error);
    EXPECT_THROW(held->InsertCells(1, 0, 0, 0, 0), std::runtime_error);
    EXPECT_EQ(value_of(*removed->FindCell(0, 0)), 1);
    held.reset();
    removed.reset();
}

// A sheet removed while a host holds it leaves the workbook's lists and counts at once;
// the workbook goes on without it.
TEST(Workbook, RemovedSheetHeldByAHostLeavesTheWorkbook) {
    book_fixture f;
    Cell& sum = furnish(f);
    Format::Style const& style = *f.book.GetStyles().Find("s1");
    EXPECT_EQ(style.usage_count, 2);
    EXPECT_EQ(f.book.VolatileCount(), 1u);
    EXPECT_EQ(f.book.WaitingCount(), 1u);
    boost::shared_ptr<Worksheet> const held = f.book.GetWorksheet("S");
    f.book.RemoveWorksheet("S");
    EXPECT_EQ(style.usage_count, 0);
    EXPECT_EQ(f.book.VolatileCount(), 0u);
    EXPECT_EQ(f.book.WaitingCount(), 0u);
    EXPECT_THROW(held->GetWorkbook(), std::runtime_error);
    // Whatever read the sheet, itself too, reads #REF!.
    EXPECT_EQ(text_of(*f.t->FindCell(1, 0)), "#REF!");
    EXPECT_EQ(text_of(sum), "#REF!");
    f.book.MarkVolatileCellsDirty();
    // A sheet the workbook let go is not taken back.
    f.book.AddWorksheet(held);
    EXPECT_EQ(f.book.FindWorksheet("S"), nullptr);
}

// The used area, computed the slow way: 1 + the last row and column with content.
struct used_area {
    unsigned rows = 0, columns = 0;
};

used_area counted(Worksheet const& ws) {
    used_area u;
    for (address2* a : ws.get_cells(0, 0, Worksheet::columns - 1, Worksheet::rows - 1, true)) {
        if (static_cast<Cell*>(a)->IsBlank()) continue;
        u.rows = std::max(u.rows, a->get_row_index() + 1);
        u.columns = std::max(u.columns, a->get_column_index() + 1);
    }
    return u;
}

// Seeded random edits of one worksheet at positions near the corners and the band
// edges of the store: insertions and deletions, writes of values, formulas and
// blanks, styles, moves and removals of single cells.
struct random_edits {
    static constexpr unsigned column_count = 8, row_count = 7;
    static constexpr unsigned columns[column_count] = {0, 1, 31, 32, 33, 200, 254, 255};
    static constexpr unsigned rows[row_count] = {0, 1, 2047, 2048, 4000, 65534, 65535};
    std::uint32_t seed;
    bool formulas; // whether formulas and single-cell moves are among the edits

    unsigned next(unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
    unsigned column() { return columns[next(column_count)]; }
    unsigned row() { return rows[next(row_count)]; }

    // One edit at (c, r).
    void step(Worksheet& ws, unsigned c, unsigned r, int step) {
        switch (next(formulas ? 9 : 6)) {
        case 0:
            ws.DeleteCells(static_cast<int>(next(2)), c, r, c, r);
            break;
        case 1:
            try {
                ws.InsertCells(static_cast<int>(next(2)), c, r, c, r);
            } catch (std::logic_error const&) {
            }
            break;
        case 2:
            ws.GetCell(c, r)->SetValue(expression_ptr(new blank));
            break;
        case 3:
            ws.GetCell(c, r)->SetStyleID("s21");
            break;
        case 6:
            sum_formula(ws, c, r, {}, step);
            break;
        case 7:
            ws.MoveCell(c, r, column(), row());
            break;
        case 8:
            ws.RemoveCell(r, c);
            break;
        default:
            ws.GetCell(c, r)->SetValue(num(step));
            break;
        }
    }
};

TEST(Worksheet, UsedAreaFollowsEveryChange) {
    book_fixture f;
    Worksheet& ws = *f.s;
    random_edits edits{11, false};
    for (int step = 0; step < 600; ++step) {
        unsigned const c = edits.column(), r = edits.row();
        edits.step(ws, c, r, step);
        used_area const want = counted(ws);
        ASSERT_EQ(ws.UsedRows(), want.rows) << "step " << step;
        ASSERT_EQ(ws.UsedColumns(), want.columns) << "step " << step;
        unsigned row_extent = 0, column_extent = 0;
        for (address2* a : ws.get_cells(0, r, Worksheet::columns - 1, r, true))
            if (!static_cast<Cell*>(a)->IsBlank()) row_extent = a->get_column_index() + 1;
        for (address2* a : ws.get_cells(c, 0, c, Worksheet::rows - 1, true))
            if (!static_cast<Cell*>(a)->IsBlank()) column_extent = a->get_row_index() + 1;
        ASSERT_EQ(ws.RowExtent(r), row_extent) << "step " << step;
        ASSERT_EQ(ws.ColumnExtent(c), column_extent) << "step " << step;
    }
}

// The formula cells of a rectangle, found the slow way: its existing cells, by row,
// that hold a formula.
std::vector<address2*> formulas_in(Worksheet const& ws, rectangle const& a) {
    std::vector<address2*> out;
    for (address2* cell : ws.get_cells(a.column1, a.row1, a.column2, a.row2, true))
        if (static_cast<Cell*>(cell)->GetAdapter()) out.push_back(cell);
    return out;
}

TEST(Worksheet, FormulaCellsFollowEveryChange) {
    for (std::uint32_t seed : {3u, 17u, 29u}) {
        book_fixture f;
        Worksheet& ws = *f.s;
        random_edits edits{seed, true};
        for (int step = 0; step < 500; ++step) {
            unsigned const c = edits.column(), r = edits.row();
            edits.step(ws, c, r, step);
            unsigned const c2 = edits.column(), r2 = edits.row();
            rectangle const areas[] = {
                {0, 0, Worksheet::columns - 1, Worksheet::rows - 1},
                {std::min(c, c2), std::min(r, r2), std::max(c, c2), std::max(r, r2)},
                {c, 0, c, Worksheet::rows - 1},
                {0, r, Worksheet::columns - 1, r}};
            for (rectangle const& a : areas) {
                std::vector<address2*> found;
                ws.get_formula_cells(a.column1, a.row1, a.column2, a.row2, found);
                ASSERT_EQ(found, formulas_in(ws, a))
                    << "seed " << seed << " step " << step << " in " << a.column1 << "," << a.row1
                    << ":" << a.column2 << "," << a.row2;
            }
        }
    }
}

// A formula cell is listed where it stands now, a rectangle costs its formula cells,
// and the cells without a formula are never listed.
TEST(Worksheet, FormulaCellsOfARectangle) {
    book_fixture f;
    for (unsigned r = 0; r < 5000; ++r)
        f.s->GetCell(0, r)->SetValue(num(r));
    Cell& b = sum_formula(*f.s, 1, 3000, {});
    Cell& a = sum_formula(*f.s, 0, 2100, {}); // over a value
    Cell& c = sum_formula(*f.s, 40, 3000, {});
    struct {
        rectangle area;
        std::vector<Cell*> listed;
    } const cases[] = {{{0, 0, 0, 4999}, {&a}},       {{0, 0, 255, 65535}, {&a, &b, &c}},
                       {{1, 0, 40, 65535}, {&b, &c}}, {{0, 2101, 1, 2999}, {}},
                       {{41, 0, 255, 65535}, {}},     {{5, 5, 4, 4}, {}},
                       {{256, 0, 300, 10}, {}}};
    for (auto const& k : cases) {
        std::vector<address2*> found;
        f.s->get_formula_cells(k.area.column1, k.area.row1, k.area.column2, k.area.row2, found);
        EXPECT_EQ(found, std::vector<address2*>(k.listed.begin(), k.listed.end()))
            << k.area.column1 << "," << k.area.row1 << ":" << k.area.column2 << "," << k.area.row2;
    }
    a.SetValue(num(1));                 // a formula no more
    f.s->InsertCells(1, 0, 0, 255, 99); // rows down by 100
    std::vector<address2*> found;
    f.s->get_formula_cells(0, 0, 255, 3100, found);
    EXPECT_EQ(found, (std::vector<address2*>{&b, &c}));
    EXPECT_EQ(b.get_row_index(), 3100u);
    f.s->RemoveCell(3100, 1);
    found.clear();
    f.s->get_formula_cells(0, 0, 255, 65535, found);
    EXPECT_EQ(found, std::vector<address2*>{&c});
}

// A formula written and cleared again and again, in one block or in turns in two,
// costs no more store after the first time, and is listed wherever it stands.
TEST(Worksheet, FormulaCellsWrittenAndClearedAgain) {
    book_fixture f;
    f.s->GetCell(0, 0)->SetValue(num(1));
    f.s->GetCell(40, 3000)->SetValue(num(1));
    sum_formula(*f.s, 2, 3, {});
    f.s->RemoveCell(3, 2);
    std::size_t const settled = f.s->Footprint();
    for (int i = 0; i < 4; ++i) {
        struct {
            unsigned column, row;
        } const places[] = {{2, 3}, {40, 3001}};
        for (auto const& p : places) {
            Cell& c = sum_formula(*f.s, p.column, p.row, {});
            std::vector<address2*> found;
            f.s->get_formula_cells(0, 0, 255, 65535, found);
            EXPECT_EQ(found, std::vector<address2*>{&c}) << p.column << "," << p.row;
            f.s->RemoveCell(p.row, p.column);
            found.clear();
            f.s->get_formula_cells(0, 0, 255, 65535, found);
            EXPECT_TRUE(found.empty());
            EXPECT_EQ(f.s->Footprint(), settled);
        }
    }
}

// The cells with a value of a rectangle, found the slow way: its existing cells that
// hold something.
std::vector<address2*> values_in(Worksheet const& ws, rectangle const& a, bool by_row) {
    std::vector<address2*> out;
    for (address2* cell : ws.get_cells(a.column1, a.row1, a.column2, a.row2, by_row))
        if (!static_cast<Cell*>(cell)->IsBlank()) out.push_back(cell);
    return out;
}

// The grid, the ranges its registry keeps and a range outside it list the cells with a
// value alone, through writes of values, formulas, blanks and styles, moves, insertions
// and deletions.
TEST(Worksheet, ValueCellsFollowEveryChange) {
    for (std::uint32_t seed : {5u, 23u, 41u}) {
        book_fixture f;
        Worksheet& ws = *f.s;
        std::vector<boost::shared_ptr<static_range2>> ranges;
        for (rectangle const& a : {rectangle{0, 0, Worksheet::columns - 1, Worksheet::rows - 1},
                                   rectangle{0, 0, 0, Worksheet::rows - 1},
                                   rectangle{1, 2000, 33, 4000}, rectangle{0, 65534, 255, 65535}})
            ranges.push_back(f.book.reg(ws, a));
        static_range2 loose(ws, rectangle{0, 0, Worksheet::columns - 1, Worksheet::rows - 1});
        random_edits edits{seed, true};
        for (int step = 0; step < 500; ++step) {
            unsigned const c = edits.column(), r = edits.row();
            edits.step(ws, c, r, step);
            for (auto const& range : ranges) {
                if (!range->valid()) continue;
                rectangle const& a = range->area();
                std::string const at = "seed " + std::to_string(seed) + " step " +
                                       std::to_string(step) + " in " + range->std_string();
                auto const listed = range->get_addresses_ordered_by_row();
                ASSERT_EQ(std::vector<address2*>(listed.begin(), listed.end()),
                          values_in(ws, a, true))
                    << at;
                for (bool const by_row : {true, false}) {
                    std::vector<address2*> found;
                    ws.append_value_cells(a.column1, a.row1, a.column2, a.row2, by_row, found);
                    ASSERT_EQ(found, values_in(ws, a, by_row)) << at << " by row " << by_row;
                }
            }
            auto const listed = loose.get_addresses_ordered_by_row();
            ASSERT_EQ(std::vector<address2*>(listed.begin(), listed.end()),
                      values_in(ws, loose.area(), true))
                << "seed " << seed << " step " << step;
        }
    }
}

// A cell moved on its own leaves the ranges of its old place and joins those of its new
// one, and what reads either computes again.
TEST(Worksheet, CellMovedOnItsOwnChangesTheRangesAroundIt) {
    book_fixture f;
    auto const left = f.book.reg(*f.s, rectangle{0, 0, 0, 9});
    auto const right = f.book.reg(*f.s, rectangle{2, 0, 2, 9});
    f.s->GetCell(0, 3)->SetValue(num(5));
    f.s->GetCell(0, 5)->SetValue(num(1));
    Cell& l = f.sum(*f.t, 0, 0, {left});
    Cell& r = f.sum(*f.t, 1, 0, {right});
    EXPECT_EQ(value_of(l), 6);
    EXPECT_EQ(value_of(r), 0);
    f.s->MoveCell(0, 3, 2, 4);
    EXPECT_EQ(value_of(l), 1);
    EXPECT_EQ(value_of(r), 5);
    EXPECT_EQ(left->existing_count(), 1u);
    EXPECT_EQ(right->existing_count(), 1u);
}

// A cell moved or removed on its own: the references to both places and a range over them
// read what stands there now, and follow what is written there next.
TEST(Worksheet, CellMovedOrRemovedTellsTheReadersOfBothPlaces) {
    constexpr double none = 0, styled = -1;
    struct {
        char const* what;
        double from, to; // the value there, none, or a cell with a style only
        bool removed;    // the cell at `from` removed, not moved
        double to_reads, range_reads;
    } const cases[] = {
        {"a value onto nothing", 7, none, false, 7, 7},
        {"a value onto a value", 7, 3, false, 7, 7},
        {"a style onto a value", styled, 3, false, 0, 0},
        {"nothing onto a value", none, 3, false, 0, 0},
        {"a value removed", 7, 3, true, 3, 3},
        {"a style removed", styled, 3, true, 3, 3},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        book_fixture f;
        unsigned const from[] = {0, 4}, to[] = {1, 1}; // A5, B2
        for (auto const& [at, v] : {std::make_pair(from, k.from), std::make_pair(to, k.to)})
            if (v == styled)
                f.s->GetCell(at[0], at[1])->SetStyleID("s21");
            else if (v != none)
                f.s->GetCell(at[0], at[1])->SetValue(num(v));
        auto const at_from = f.ref(*f.s, from[0], from[1]), at_to = f.ref(*f.s, to[0], to[1]);
        Cell& reads_from = f.sum(*f.t, 0, 0, {at_from});
        Cell& reads_to = f.sum(*f.t, 1, 0, {at_to});
        Cell& reads_both = f.sum(*f.t, 2, 0, {f.range(*f.s, rectangle{0, 0, 1, 4})});
        EXPECT_EQ(value_of(reads_from), k.from > 0 ? k.from : 0);
        if (k.removed)
            f.s->RemoveCell(from[1], from[0]);
        else
            f.s->MoveCell(from[0], from[1], to[0], to[1]);
        EXPECT_EQ(value_of(reads_from), 0);
        EXPECT_EQ(value_of(reads_to), k.to_reads);
        EXPECT_EQ(value_of(reads_both), k.range_reads);
        for (auto const& [r, at] : {std::make_pair(at_from, from), std::make_pair(at_to, to)})
            EXPECT_EQ(static_cast<single_reference2&>(*r).get_address(),
                      f.s->FindCell(at[0], at[1]));
        f.s->GetCell(to[0], to[1])->SetValue(num(8));
        f.s->GetCell(from[0], from[1])->SetValue(num(2));
        EXPECT_EQ(value_of(reads_from), 2);
        EXPECT_EQ(value_of(reads_to), 8);
        EXPECT_EQ(value_of(reads_both), 10);
    }
}

// A reference made before the workbook's ranges collect their cells, as a reader makes it,
// lets a cell moved away from its place go as well.
TEST(Worksheet, CellMovedBeforeRangesCollectLeavesItsReference) {
    Workbook book; // suspended
    boost::shared_ptr<Worksheet> sheet(new Worksheet(&book));
    sheet->SetName("S");
    book.AddWorksheet(sheet);
    sheet->GetCell(0, 4)->SetValue(num(7));
    auto const r = book.reg(*sheet, 0, 4);
    ASSERT_EQ(r->get_address(), sheet->FindCell(0, 4));
    sheet->MoveCell(0, 4, 1, 1);
    EXPECT_EQ(r->get_address(), nullptr);
    EXPECT_EQ(sheet->FindCell(1, 1)->dependent_reference_count(), 0u);
}

// The bits that leave the cells without a value out of walks go with the last such cell
// of their block: blank cells in many blocks that all take a value again leave the
// store as it was.
TEST(Worksheet, BlankBitsGoWithTheLastBlankCell) {
    book_fixture f;
    for (unsigned band = 0; band < Worksheet::column_bands; ++band)
        f.s->GetCell(band * Worksheet::block_columns, 0)->SetValue(num(band));
    std::size_t const settled = f.s->Footprint();
    for (unsigned band = 0; band < Worksheet::column_bands; ++band)
        f.s->GetCell(band * Worksheet::block_columns, 1)->SetStyleID("s21");
    EXPECT_GT(f.s->Footprint(), settled);
    for (unsigned band = 0; band < Worksheet::column_bands; ++band)
        f.s->GetCell(band * Worksheet::block_columns, 1)->SetValue(num(band));
    EXPECT_EQ(f.s->Footprint(), settled);
}

TEST(Worksheet, InsertionRefusesOnlyContentPushedOffTheSheet) {
    struct {
        int direction;
        unsigned column, row; // the cell at the edge
        bool content;
        bool refused;
    } const cases[] = {{0, 255, 3, true, true},     {0, 255, 3, false, false},
                       {0, 250, 3, true, false},    {1, 4, 65535, true, true},
                       {1, 4, 65535, false, false}, {1, 4, 65000, true, false}};
    for (auto const& c : cases) {
        book_fixture f;
        Cell* edge = f.s->GetCell(c.column, c.row);
        if (c.content) edge->SetValue(num(1));
        f.s->GetCell(0, 0)->SetValue(num(2));
        bool refused = false;
        try {
            f.s->InsertCells(c.direction, 2, 3, 4, 3); // C4:E4
        } catch (std::logic_error const& e) {
            refused = true;
            EXPECT_STREQ(e.what(), "Worksheet: insertion not possible as cells would be moved "
                                   "beyond worksheet size");
        }
        EXPECT_EQ(refused, c.refused) << c.direction << " " << c.column << "," << c.row;
        if (c.refused) {
            EXPECT_EQ(value_of(*f.s->FindCell(c.column, c.row)), 1) << "nothing moved";
        }
    }
}

// Closing a workbook under whole-column sums, and an empty one.
TEST(Workbook, ClosesUnderWholeColumnSums) {
    auto* f = new book_fixture;
    auto const column = f->range(*f->s, rectangle{0, 0, 0, Worksheet::rows - 1});
    for (unsigned r = 0; r < 3000; ++r)
        f->s->GetCell(0, r)->SetValue(num(1));
    std::vector<Cell*> sums;
    for (unsigned c = 1; c <= 20; ++c)
        sums.push_back(&f->sum(*f->t, c, 0, {column}));
    EXPECT_EQ(value_of(*sums.back()), 3000);
    f->s->GetCell(0, 0)->SetValue(num(2));
    EXPECT_EQ(value_of(*sums.front()), 3001);
    delete f;
    Workbook empty;
}

} // namespace
