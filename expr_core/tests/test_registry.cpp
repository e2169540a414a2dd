/*
 * Exercises the registry that hands out shared range and reference entries for sheet positions and
 * keeps them in step with the cells. Most tests register a position, let a formula cell own the
 * entry, change the sheet by inserting, deleting or removing, and then compare three views: the
 * entry's own position, the owner's value or dirty state, and what the registry returns for the
 * new position. Identity matters throughout: asking again for an occupied position must give the
 * same object, not an equal one. Owners have to be evaluated before a change, because a dirty
 * check proves nothing on a cell that was never made clean. Entries live by shared pointers, so
 * tests keep those whose counts they check.
 */
#include "case_names.hpp"
#include "test_grid.hpp"

#include <gtest/gtest.h>

using namespace test_grid;

namespace {

// The cast is unchecked, so the argument must really be a value; the tests pass only what
// get_value() returns.
std::string text_of(expression const& e) {
    return static_cast<value const&>(e).std_string();
}

// Turns zero-based, inclusive indices into the notation of the tables, so {0, 6, 0, 11} gives
// "A7:A12". A rectangle of one cell loses its second half and gives "A7", which lets references
// and ranges be compared with the same kind of text.
std::string a1(rectangle const& r) {
    auto cell = [](unsigned c, unsigned row) {
        return address2::convert_index(c) + std::to_string(row + 1);
    };
    if (r.column1 == r.column2 && r.row1 == r.row2) return cell(r.column1, r.row1);
    return cell(r.column1, r.row1) + ":" + cell(r.column2, r.row2);
}

// The order is fixed: move_text uses these values as indices into its list of names.
enum op { insert_right, insert_down, delete_left, delete_up };

// Pairs each operation with its shift direction. The block is both the area that is opened or
// removed and what limits the effect: only cells in its rows (for right and left) or columns (for
// down and up) move.
void run(Sheet& s, op o, char const* block) {
    rectangle const b = area(block);
    switch (o) {
    case insert_right:
        s.insert_cells(b, static_range2::shift_to_right);
        break;
    case insert_down:
        s.insert_cells(b, static_range2::shift_down);
        break;
    case delete_left:
        s.delete_cells(b, static_range2::shift_to_left);
        break;
    case delete_up:
        s.delete_cells(b, static_range2::shift_up);
        break;
    }
}

// What one insertion or deletion does to a registered range or reference
// (a text without ":" is a single-cell reference); "#REF!" when it loses its cells.
struct move_case {
    // Selects the sheet call in run() and the name in move_text.
    op operation;
    char const* block;
    // Position registered before the operation. Its top left cell receives the value 1, so the
    // formula over it sums to 1.
    char const* before;
    // Position expected afterwards, also used to look the entry up again.
    char const* after;
};

// The expected result is left out, so two rows that differ only there would give the same text.
std::string move_text(move_case const& c) {
    static char const* const names[] = {"insert right", "insert down", "delete left", "delete up"};
    return std::string(names[c.operation]) + " " + c.block + " " + c.before;
}

// GoogleTest finds this by argument-dependent lookup when it prints a failing parameter, so it has
// to stay in the namespace of move_case.
void PrintTo(move_case const& c, std::ostream* os) {
    *os << move_text(c) << " -> " << c.after;
}

// IV is the last column (index 255) and 65536 the last row. Inserting B1:C1 pushes D1 two columns
// on, so A1:D1 grows to A1:F1, while A1:D5 stays because only one of its five rows shifts. At the
// edge, IS1:IU1 would become indices 254 to 256 and is cut to IU1:IV1, but IU1 alone would land on
// 256 and is lost. Whole rows and columns keep their extent. Deleting B1:B3 leftwards trims B1:B10
// to B4:B10, whereas B5:B6 in its middle changes nothing.
move_case const move_cases[] = {
    {insert_right, "B1:C1", "A1:D1", "A1:F1"},
    {insert_right, "B1:C1", "D1:E1", "F1:G1"},
    {insert_right, "B1:C1", "A1:D5", "A1:D5"},
    {insert_right, "B1:C1", "A1:IV1", "A1:IV1"},
    {insert_right, "A1:A1", "A1:IV1", "A1:IV1"},
    {insert_right, "B1:C1", "D1", "F1"},
    {insert_right, "B1:C1", "A1", "A1"},
    {insert_right, "B1:C1", "D2", "D2"},
    {insert_right, "B1:C1", "IU1", "#REF!"},
    {insert_right, "B1:C1", "IS1:IU1", "IU1:IV1"},
    {insert_down, "A3:IV4", "A1:A10", "A1:A12"},
    {insert_down, "A3:IV4", "A5:B6", "A7:B8"},
    {insert_down, "A3:IV4", "A1:A2", "A1:A2"},
    {insert_down, "A3:IV4", "A1:A65536", "A1:A65536"},
    {insert_down, "A1:IV10", "A65530:A65535", "#REF!"},
    {insert_down, "A1:IV10", "A60000:A65535", "A60010:A65536"},
    {insert_down, "A3:IV4", "A5", "A7"},
    {delete_left, "B2:C3", "B2:C3", "#REF!"},
    {delete_left, "B2:C3", "B2:B3", "#REF!"},
    {delete_left, "B2:C3", "C3", "#REF!"},
    {delete_left, "B2:C3", "D3", "B3"},
    {delete_left, "B2:C3", "D4", "D4"},
    {delete_left, "C1:C65536", "A1:E10", "A1:D10"},
    {delete_left, "C1:C65536", "C1:E10", "C1:D10"},
    {delete_left, "C1:C65536", "A1:C5", "A1:B5"},
    {delete_left, "C1:C65536", "D1:D4", "C1:C4"},
    {delete_left, "C1:C65536", "C1:C10", "#REF!"},
    {delete_left, "B1:B3", "B1:B10", "B4:B10"},
    {delete_left, "B8:B12", "B1:B10", "B1:B7"},
    {delete_left, "B5:B6", "B1:B10", "B1:B10"},
    {delete_left, "B1:B3", "B1:B65536", "B1:B65536"},
    {delete_up, "B3:B4", "B1:B10", "B1:B8"},
    {delete_up, "B3:B4", "B1:B3", "B1:B2"},
    {delete_up, "A3:IV4", "A1:A65536", "A1:A65536"},
    {delete_up, "A1:IV2", "A1:IV1", "#REF!"},
};

class RegistryMove : public ::testing::TestWithParam<move_case> {};

TEST_P(RegistryMove, EntriesFollowTheirCells) {
    move_case const& c = GetParam();
    Book book;
    Sheet& s = book.add("S");
    Sheet& f = book.add("F"); // formulas live elsewhere, so they do not move
    // The text alone decides which kind of entry is registered, and the casts further down rely on
    // this flag.
    bool const single = std::string(c.before).find(':') == std::string::npos;
    rectangle const before = area(c.before);
    s.at(before.column1, before.row1).set_value(num(1));

    // One object held through two types: the formula needs it as an operand, the owner's list as a
    // reference it depends on. These pointers also keep the entry alive once the local r is gone.
    boost::shared_ptr<owned_reference> entry;
    expression_ptr used;
    if (single) {
        auto const r = book.reg(s, before.column1, before.row1);
        entry = r, used = r;
    } else {
        auto const r = book.reg(s, before);
        entry = r, used = r;
    }
    Cell& owner = f.at(0, 0);
    owner.set_formula(expression_ptr(new sum_of({used})), {entry.get()});
    // Evaluated before the move, so that a later "#REF!" must come from the move reaching the
    // owner and not from a first calculation.
    EXPECT_EQ(text_of(owner.get_value()), "1");

    run(s, static_cast<op>(c.operation), c.block);

    std::string const expected = c.after;
    // A lost entry leaves the registry even though this test and the formula still hold it, hence
    // a count of zero with live pointers.
    if (expected == "#REF!") {
        EXPECT_EQ(text_of(owner.get_value()), "#REF!");
        EXPECT_EQ(book.reference_count() + book.range_count(), 0u);
        return;
    }
    // The downcasts match what was stored above: a single_reference2 when single is set, otherwise
    // a static_range2. A reference is written as a rectangle whose corners coincide, so a1 prints
    // one cell.
    std::string const now =
        single ? a1(rectangle{static_cast<single_reference2&>(*entry).get_column_index(),
                              static_cast<single_reference2&>(*entry).get_row_index(),
                              static_cast<single_reference2&>(*entry).get_column_index(),
                              static_cast<single_reference2&>(*entry).get_row_index()})
               : a1(static_cast<static_range2&>(*entry).area());
    EXPECT_EQ(now, expected);
    // The registry finds the entry at its new place.
    if (single) {
        rectangle const a = area(c.after);
        EXPECT_EQ(book.reg(s, a.column1, a.row1).get(), entry.get());
    } else {
        // Pointer identity shows that the lookup was moved along with the entry; a stale index
        // would create a second object here.
        EXPECT_EQ(book.reg(s, area(c.after)).get(), entry.get());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryMove, ::testing::ValuesIn(move_cases),
                         Orvex::Spreadsheet::Testing::named_by(move_text));

TEST(Registry, SharesOneObjectPerPosition) {
    Book book;
    Sheet& s = book.add("S");
    Sheet& t = book.add("T");
    EXPECT_EQ(book.reg(s, area("A1:B2")), book.reg(s, area("A1:B2")));
    EXPECT_NE(book.reg(s, area("A1:B2")), book.reg(s, area("A1:B3")));
    EXPECT_NE(book.reg(s, area("A1:B2")), book.reg(t, area("A1:B2")));
    // Registering by cell and by indices must meet in the same entry.
    EXPECT_EQ(book.reg(s, 0, 0), book.reg(s.at(0, 0)));
    // The earlier temporaries are gone by now, so these three copies are what keeps the ranges
    // registered and makes the count 3.
    auto const held = {book.reg(s, area("A1:B2")), book.reg(s, area("A1:B3")),
                       book.reg(t, area("A1:B2"))};
    auto const r = book.reg(s, 0, 0);
    EXPECT_EQ(book.range_count(), held.size());
    EXPECT_EQ(book.reference_count(), 1u);
    // Unregistering takes effect at once, although r still holds the object.
    book.unreg(r);
    EXPECT_EQ(book.reference_count(), 0u);
    book.unreg(r); // not registered: nothing happens
}

// Entries that nothing else holds go as their last holder lets go; those still held
// stay, and a position registered again after its entry went gets one that reads its cell.
TEST(Registry, ReleasesWhatNothingElseHolds) {
    Book book;
    Sheet& s = book.add("S");
    // Creates B2 up front, so that the ranges registered below have a cell to attach to.
    s.at(1, 1);
    auto const held = book.reg(s, 0, 0);
    auto const range = book.reg(s, area("A1:B2"));
    // The results of these three calls are dropped at the end of each statement, which removes the
    // entries again; only A1 and A1:B2 remain counted.
    book.reg(s, 1, 1);
    book.reg(s, area("B2:C3"));
    book.reg(s, area("A1:A9"));
    EXPECT_EQ(book.reference_count(), 1u);
    EXPECT_EQ(book.range_count(), 1u);
    EXPECT_EQ(book.reg(s, 0, 0), held);
    EXPECT_EQ(book.reg(s, area("A1:B2")), range);
    // B2 lies in both A1:B2 and the dropped B2:C3, so a count of 2 would mean that the cell still
    // knows a range that has gone.
    EXPECT_EQ(s.at(1, 1).dependent_range_count(), 1u) << "the ranges that went are not found";
    auto const again = book.reg(s, 1, 1);
    EXPECT_EQ(book.reference_count(), 2u);
    EXPECT_EQ(again->get_address(), &s.at(1, 1));
    // Columns A to C move down one row, so B2 goes from row index 1 to 2 and the range's last row
    // does the same.
    s.insert_cells(area("A1:C1"), static_range2::shift_down);
    EXPECT_EQ(again->get_row_index(), 2u);
    EXPECT_EQ(range->area().row2, 2u);
}

// Thousands of entries, so that their tables grow and close gaps many times: a
// deletion and an insertion move each entry or make it #REF!, and the registry
// answers every position with what lies there now.
TEST(Registry, ManyEntriesFollowMovesThroughTheirIndex) {
    Book book;
    Sheet& s = book.add("S");
    // Gives 12000 references in columns A to D and 1500 ranges in column F. Each range is two rows
    // tall and starts at an even index, so none straddles an edge of the deleted block, indices
    // 100 to 199: a range is lost whole or kept whole.
    unsigned const rows = 3000, columns = 4;
    std::vector<boost::shared_ptr<single_reference2>> refs;
    std::vector<boost::shared_ptr<static_range2>> ranges;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c)
            refs.push_back(book.reg(s, c, r));
        if (r % 2 == 0) ranges.push_back(book.reg(s, rectangle{5, r, 5, r + 1}));
    }
    ASSERT_EQ(book.reference_count(), rows * columns);

    // Rows 101 to 200 go: their entries are #REF!, the ones below move up by 100.
    s.delete_cells(area("A101:IV200"), static_range2::shift_up);
    // Maps an original row to its present one: row 250 with ten rows inserted is 250 - 100 + 10 =
    // 160. It holds only for rows that were kept, so callers skip the deleted ones first; row 150
    // would otherwise map to 50, which belongs to another entry.
    auto const row_after = [](unsigned r, unsigned inserted) {
        return r < 100 ? r + inserted : r - 100 + inserted;
    };
    auto const check = [&](unsigned inserted) {
        for (unsigned i = 0; i < refs.size(); ++i) {
            // Undoes the order of filling, row by row with four columns each: entry 4001 is column
            // 1 of row 1000.
            unsigned const c = i % columns, r = i / columns;
            bool const gone = r >= 100 && r < 200;
            ASSERT_EQ(refs[i]->valid(), !gone) << c << "," << r;
            if (gone) continue;
            ASSERT_EQ(refs[i]->get_column_index(), c);
            ASSERT_EQ(refs[i]->get_row_index(), row_after(r, inserted));
            // The lookup must return the stored object. If it made a new one instead, this
            // comparison would fail.
            ASSERT_EQ(book.reg(s, c, row_after(r, inserted)), refs[i]);
        }
        for (unsigned i = 0; i < ranges.size(); ++i) {
            unsigned const r = 2 * i;
            bool const gone = r >= 100 && r < 200;
            ASSERT_EQ(ranges[i]->valid(), !gone) << r;
            if (gone) continue;
            rectangle const now{5, row_after(r, inserted), 5, row_after(r, inserted) + 1};
            ASSERT_EQ(a1(ranges[i]->area()), a1(now));
            ASSERT_EQ(book.reg(s, now), ranges[i]);
        }
        // 2900 rows of four references give 11600, and 1500 ranges less the 50 deleted give 1450.
        // The lookups above must not have left extra entries behind.
        EXPECT_EQ(book.reference_count(), (rows - 100) * columns);
        EXPECT_EQ(book.range_count(), rows / 2 - 50);
    };
    check(0);
    // Ten rows come in at the top: everything moves down by ten.
    s.insert_cells(area("A1:IV10"), static_range2::shift_down);
    check(10);
    // A vacated position gets an entry of its own.
    auto const fresh = book.reg(s, 0, rows - 10);
    // Row index 2990 lies past the last moved entry, which is at 2999 - 100 + 10 = 2909. The entry
    // that began there now sits at 2900 and must not be found under its old position.
    for (auto const& r : refs)
        EXPECT_NE(fresh, r);
    EXPECT_EQ(book.reference_count(), (rows - 100) * columns + 1);
    // The sheet goes: every entry is #REF! and leaves.
    book.remove("S");
    EXPECT_EQ(book.reference_count() + book.range_count(), 0u);
    for (auto const& r : refs)
        EXPECT_FALSE(r->valid());
}

TEST(Registry, SuspendedRangesCollectOnRefresh) {
    // With this argument the book starts with its ranges suspended: they are registered but take
    // in no cells until refresh_static_ranges() runs.
    Book book(true);
    Sheet& s = book.add("S");
    s.at(0, 0).set_value(num(2));
    auto const r = book.reg(s, area("A1:A3"));
    EXPECT_EQ(s.at(0, 0).dependent_range_count(), 0u);
    s.at(0, 1).set_value(num(3)); // created while suspended: ignored for now
    book.refresh_static_ranges();
    // A1 existed before the range and A2 came later; the refresh collects both, while A3 was never
    // created and does not count.
    EXPECT_EQ(r->existing_count(), 2u);
    Cell& f = s.at(5, 0);
    f.set_formula(expression_ptr(new sum_of({r})), {r.get()});
    EXPECT_EQ(text_of(f.get_value()), "5");
    // After the refresh, changes reach the owner again in the normal way: 2 + 4 makes 6.
    s.at(0, 1).set_value(num(4));
    EXPECT_TRUE(f.dirty());
    EXPECT_EQ(text_of(f.get_value()), "6");
}

TEST(Registry, MoveMarksOwnersAndValuesFollow) {
    Book book;
    Sheet& s = book.add("S");
    for (unsigned c = 0; c < 4; ++c)
        s.at(c, 0).set_value(num(c + 1)); // A1:D1 = 1 2 3 4
    auto const r = book.reg(s, area("A1:D1"));
    Cell& f = s.at(0, 5);
    f.set_formula(expression_ptr(new sum_of({r})), {r.get()});
    EXPECT_EQ(text_of(f.get_value()), "10");

    s.insert_cells(area("B1:C1"), static_range2::shift_to_right);
    // The owner is marked dirty even though the sum stays 10, since the range has changed its
    // area.
    EXPECT_TRUE(f.dirty());
    EXPECT_EQ(a1(r->area()), "A1:F1");
    EXPECT_EQ(text_of(f.get_value()), "10");
    s.at(1, 0).set_value(num(100)); // a cell created in the opened gap is taken in
    EXPECT_EQ(text_of(f.get_value()), "110");

    // Removes the 1 in A1 and the 100 in B1. The values 2, 3 and 4 shift from D1:F1 to B1:D1,
    // still inside the shrunken range, so the sum is 9.
    s.delete_cells(area("A1:B1"), static_range2::shift_to_left);
    EXPECT_EQ(a1(r->area()), "A1:D1");
    EXPECT_EQ(text_of(f.get_value()), "9");
}

TEST(Registry, MoveOnAnotherSheetTouchesNothing) {
    Book book;
    Sheet& s = book.add("S");
    Sheet& t = book.add("T");
    auto const r = book.reg(s, area("B1:B10"));
    auto const ref = book.reg(s, 1, 5);
    Cell& f = s.at(9, 9);
    f.set_formula(expression_ptr(new sum_of({r, ref})), {r.get(), ref.get()});
    // Makes f clean; otherwise the dirty check at the end could not tell whether the other sheet
    // had an effect.
    f.get_value();
    // On sheet S this block would cut B1:B10 in half and move B6, so an operation applied to the
    // wrong sheet would show.
    t.delete_cells(area("A1:IV5"), static_range2::shift_up);
    t.insert_cells(area("A1:C1"), static_range2::shift_to_right);
    EXPECT_EQ(a1(r->area()), "B1:B10");
    EXPECT_EQ(ref->get_row_index(), 5u);
    EXPECT_FALSE(f.dirty());
}

} // namespace

namespace {

// An owner whose notification of a lost reference fails, which puts an exception in the middle of
// a deletion.
struct failing_owner : Cell {
    using Cell::Cell;
    void reference_deleted(reference const*) override { throw std::runtime_error("owner failed"); }
};

// A2 and A3 are deleted with one owner each, and the owner of A2 throws. The exception reaches the
// caller, yet the other owner has been told, both lost entries have left the registry, and A6 has
// moved to row index 3 in the sheet as well as in the registry.
TEST(Registry, FailingOwnerLeavesRegistryAndSheetConsistent) {
    Book book;
    Sheet& s = book.add("S");
    Sheet& f = book.add("F");
    s.at(0, 5).set_value(num(6));
    auto const doomed = book.reg(s, 0, 1);
    auto const doomed_too = book.reg(s, 0, 2);
    auto const follows = book.reg(s, 0, 5);
    failing_owner bad(f, 9, 9);
    bad.set_formula(expression_ptr(new sum_of({doomed})), {doomed.get()});
    Cell& good = f.at(0, 0);
    good.set_formula(expression_ptr(new sum_of({doomed_too, follows})),
                     {doomed_too.get(), follows.get()});

    EXPECT_THROW(s.delete_cells(area("A2:A3"), static_range2::shift_up), std::runtime_error);
    // One lost operand is enough to make the sum an error, although the other one is still valid.
    EXPECT_EQ(text_of(good.get_value()), "#REF!");
    EXPECT_EQ(book.reference_count(), 1u);
    EXPECT_EQ(follows->get_row_index(), 3u);
    EXPECT_EQ(s.find(0, 3), follows->get_address());
    EXPECT_EQ(book.reg(s, 0, 3), follows);
}

} // namespace

namespace {

// Which cells a registered range answers for: through the area index, a range
// covers exactly its rectangle, whole columns and rows included.
struct cover_case {
    char const* range;
    char const* cell;
    // Whether a change of the cell must reach an owner of the range.
    bool covered;
};

// Takes corners, which belong to a range, and the cells just outside it, such as D3 beside and B4
// below B2:C3. The full column, row and sheet check that the last index, 65535 or 255, is
// included.
cover_case const cover_cases[] = {
    {"B2:C3", "B2", true},           {"B2:C3", "C3", true},   {"B2:C3", "D3", false},
    {"B2:C3", "A2", false},          {"B2:C3", "B4", false},  {"A1:A65536", "A65536", true},
    {"A1:A65536", "B1", false},      {"A7:IV7", "IV7", true}, {"A7:IV7", "IV8", false},
    {"A1:IV65536", "IV65536", true}, {"C5", "C5", true},
};

TEST(RegistryIndex, ChangesReachTheRangesCoveringTheCell) {
    for (cover_case const& c : cover_cases) {
        Book book;
        Sheet& s = book.add("S");
        Sheet& other = book.add("T");
        rectangle const at = area(c.cell);
        auto const r = book.reg(s, area(c.range));
        Cell& owner = other.at(0, 0);
        owner.set_formula(expression_ptr(new sum_of({r})), {r.get()});
        // Evaluated while the target cell does not exist yet, so the owner is clean and its sum is
        // 0.
        owner.get_value();
        Cell& target = s.at(at.column1, at.row1); // created after the range
        EXPECT_EQ(target.dependent_range_count(), c.covered ? 1u : 0u) << c.range << " " << c.cell;
        EXPECT_EQ(r->existing_count(), c.covered ? 1u : 0u) << c.range << " " << c.cell;
        target.set_value(num(4));
        EXPECT_EQ(owner.dirty(), c.covered) << c.range << " " << c.cell;
        EXPECT_EQ(text_of(owner.get_value()), c.covered ? "4" : "0") << c.range << " " << c.cell;
        // The owner sits in A1 of this sheet, so a case that used A1 as its cell would overwrite
        // the formula here.
        other.at(at.column1, at.row1).set_value(num(5)); // same place, other sheet
        EXPECT_FALSE(owner.dirty()) << c.range << " " << c.cell;
    }
}

// A range lists its cells in row order however they come and go: cells made
// before its last one, and cells removed from its middle, are seen on next use.
TEST(RegistryIndex, ListsStayInRowOrderAsCellsComeAndGo) {
    Book book;
    Sheet& s = book.add("S");
    auto const r = book.reg(s, area("B2:D40"));
    // A fixed seed makes each run take the same 400 steps, so a failing step number can be
    // reproduced.
    std::uint32_t seed = 7;
    auto next = [&seed](unsigned n) {
        // Unsigned arithmetic wraps modulo 2^32. The upper bits are used because the low bits of
        // such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 400; ++step) {
        // Columns 0 to 4 and rows 0 to 44 reach past B2:D40 on each side, so cells outside the
        // range change too and cells from below can shift into it.
        unsigned const column = next(5), row = next(45);
        // A third of the steps delete one cell and pull up the column beneath it. A single cell
        // never spans the range's three columns, so the range keeps its area and the fixed bounds
        // below stay right.
        if (next(3) == 0)
            s.delete_cells(rectangle{column, row, column, row}, static_range2::shift_up);
        else
            s.at(column, row).set_value(num(step));
        auto const listed = r->get_addresses_ordered_by_row();
        auto const actual = s.get_cells(1, 1, 3, 39, true);
        // Compares cell pointers one by one, so a wrong order fails just as a missing or stale
        // cell does.
        ASSERT_EQ(std::vector<address2*>(listed.begin(), listed.end()),
                  std::vector<address2*>(actual.begin(), actual.end()))
            << "step " << step;
    }
}

// Ranges moved by insertions and deletions are found at their new places only.
TEST(RegistryIndex, MovedRangesAnswerAtTheirNewPlace) {
    Book book;
    Sheet& s = book.add("S");
    // One owner sums both ranges, so a probe in column A tests the moved range and one in column C
    // the full column.
    auto const r = book.reg(s, area("A5:A10"));
    auto const whole = book.reg(s, area("C1:C65536"));
    Cell& owner = book.add("T").at(5, 0);
    owner.set_formula(expression_ptr(new sum_of({r, whole})), {r.get(), whole.get()});
    s.insert_cells(area("A1:IV2"), static_range2::shift_down);
    EXPECT_EQ(a1(r->area()), "A7:A12");
    EXPECT_EQ(a1(whole->area()), "C1:C65536");
    struct {
        char const* cell;
        bool reaches;
    } const probes[] = {{"A5", false},  {"A6", false}, {"A7", true},    {"A12", true},
                        {"A13", false}, {"C3", true},  {"C65536", true}};
    for (auto const& p : probes) {
        // Cleans the owner before each probe; the dirty mark of the previous one would otherwise
        // count for this one.
        owner.get_value();
        rectangle const at = area(p.cell);
        s.at(at.column1, at.row1).set_value(num(1));
        EXPECT_EQ(owner.dirty(), p.reaches) << p.cell;
    }
    s.delete_cells(area("A1:IV3"), static_range2::shift_up);
    EXPECT_EQ(a1(r->area()), "A4:A9");
    owner.get_value();
    // Row index 3 is A4, the first cell of the range after three rows were deleted above it.
    s.at(0, 3).set_value(num(2));
    EXPECT_TRUE(owner.dirty());
    s.delete_cells(area("A4:A9"), static_range2::shift_up); // the range's own cells
    EXPECT_FALSE(r->valid());
    // The full column C is untouched by a deletion in column A and is the one entry left.
    EXPECT_EQ(book.range_count(), 1u);
    owner.get_value();
    s.at(0, 3).set_value(num(3));
    EXPECT_FALSE(owner.dirty()) << "a range that lost its cells answers for none";
}

// The owner lives on the sheet that stays, so it can still be asked for its value after the
// range's sheet has gone.
TEST(RegistryIndex, RemovedSheetLeavesTheIndex) {
    Book book;
    Sheet& s = book.add("S");
    Sheet& t = book.add("T");
    auto const r = book.reg(t, area("A1:A10"));
    Cell& owner = s.at(3, 3);
    owner.set_formula(expression_ptr(new sum_of({r})), {r.get()});
    t.at(0, 0).set_value(num(1));
    EXPECT_EQ(t.at(0, 0).dependent_range_count(), 1u);
    book.remove("T");
    EXPECT_EQ(book.range_count(), 0u);
    EXPECT_FALSE(r->valid());
    EXPECT_EQ(text_of(owner.get_value()), "#REF!");
    Sheet& u = book.add("T"); // a new sheet of the old name starts with no ranges
    EXPECT_EQ(u.at(0, 0).dependent_range_count(), 0u);
}

// The registry parts from cells and owners in bulk; the cells may then go in any
// order without reaching back.
struct closing_book : Book {
    using range_registry::cleanup;
};

TEST(RegistryIndex, BulkCleanupLetsCellsGoInAnyOrder) {
    // The derived type makes cleanup() callable from the test, which can then look at the book
    // between cleanup and destruction.
    closing_book book;
    Sheet& s = book.add("S");
    auto const column = book.reg(s, area("A1:A65536"));
    auto const head = book.reg(s, 0, 0);
    for (unsigned r = 0; r < 200; ++r)
        s.at(0, r).set_value(num(r));
    std::vector<Cell*> owners;
    for (unsigned r = 0; r < 20; ++r) {
        Cell& f = s.at(2, r);
        f.set_formula(expression_ptr(new sum_of({column, head})), {column.get(), head.get()});
        owners.push_back(&f);
    }
    // The column holds 0 to 199, which sum to 199 * 200 / 2 = 19900; the reference to A1 adds 0.
    // The formulas stand in column C, outside the range they sum.
    EXPECT_EQ(text_of(owners.back()->get_value()), "19900");
    book.cleanup();
    // The links are cut from both ends: entries forget their owners, owners their entries, and
    // cells the ranges and references that depended on them.
    EXPECT_EQ(column->owner_count(), 0u);
    EXPECT_EQ(head->owner_count(), 0u);
    EXPECT_EQ(owners.front()->owned_count(), 0u);
    EXPECT_EQ(s.at(0, 0).dependent_reference_count(), 0u);
    EXPECT_EQ(s.at(0, 0).dependent_range_count(), 0u);
    // Without a registry the sheet can delete its cells with nothing to notify, although column
    // and head are still held here.
    EXPECT_EQ(s.registry(), nullptr);
    // The block covers the 200 values and the 20 formulas, so nothing remains on the sheet.
    s.delete_cells(area("A1:C200"), static_range2::shift_up);
    EXPECT_EQ(s.cell_count(), 0u);
}

TEST(RegistryIndex, EmptyBookClosesAfterCleanup) {
    closing_book book;
    book.add("S");
    book.cleanup();
    // A repeated cleanup must find nothing left to do and pass quietly.
    book.cleanup();
    EXPECT_EQ(book.range_count(), 0u);
}

} // namespace
