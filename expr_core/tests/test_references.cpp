/*
 * Exercises cells, single references, ranges, unions, arrays and names on a small book: their
 * order, texts, evaluation and links. A reference made through book.reg belongs to the book's
 * registry and is owned by the formulas that list it in set_formula; a write to a cell runs
 * through it to those formulas and marks them dirty, and the next get_value computes afresh.
 * References built directly have no owners here, yet still evaluate and print. Coordinates are
 * zero-based and give the column first, so (1, 6) is B7.
 */
#include "test_grid.hpp"

#include <orvex/expression/collectors.hpp>

#include <gtest/gtest.h>

using namespace test_grid;

namespace {

// Callers hand in evaluated values or range elements, since the downcast is not checked.
std::string text_of(expression const& e) {
    return static_cast<value const&>(e).std_string();
}

TEST(ColumnLetters, ConvertBothWays) {
    // Letters count in base 26 without a zero: BA is 2 * 26 + 1, less one for the zero-based
    // index, which is 52. ZZ and AAA lie past the sheet's last column IV, so conversion itself
    // does not stop there.
    struct {
        unsigned index;
        char const* letters;
    } const cases[] = {{0, "A"},   {25, "Z"},   {26, "AA"},  {51, "AZ"},
                       {52, "BA"}, {255, "IV"}, {701, "ZZ"}, {702, "AAA"}};
    for (auto const& c : cases) {
        EXPECT_EQ(address2::convert_index(c.index), c.letters);
        EXPECT_EQ(address2::convert_column(c.letters), c.index) << c.letters;
        std::string lower = c.letters;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(ch));
        EXPECT_EQ(address2::convert_column(lower), c.index) << lower;
    }
}

TEST(Address, OrderIsSheetThenColumnThenRow) {
    Book book;
    Sheet& a = book.add("Alpha");
    Sheet& b = book.add("Beta");
    EXPECT_LT(b.at(0, 0), b.at(0, 1)) << "A1 < A2";
    EXPECT_LT(b.at(0, 1), b.at(1, 0)) << "A2 < B1: column first";
    EXPECT_FALSE(b.at(1, 0) < b.at(0, 1));
    // The Alpha cell has the larger column and row, so only the sheet name can put it first.
    EXPECT_LT(a.at(200, 60000), b.at(0, 0)) << "sheet name decides first";
    EXPECT_NE(a.at(0, 0), b.at(0, 0));
    EXPECT_EQ(a.at(3, 4), a.at(3, 4));
}

TEST(Address, RegisteringTwiceKeepsOneEntry) {
    Book book;
    Sheet& s = book.add("S");
    Cell& target = s.at(1, 1);
    single_reference2 r(target);
    target.reg_ref(&r);
    target.reg_ref(&r);
    EXPECT_EQ(target.dependent_reference_count(), 1u);
    // Registrations are not counted: one removal undoes both calls.
    target.unreg_ref(&r);
    EXPECT_EQ(target.dependent_reference_count(), 0u);
    target.unreg_ref(&r); // not registered: nothing happens
    EXPECT_EQ(target.dependent_reference_count(), 0u);
}

TEST(SingleReference, TextFormsFromOwnAndOtherSheet) {
    Book book;
    Sheet& data = book.add("Data");
    Sheet& other = book.add("Other");
    Sheet& spaced = book.add("My Data");
    Sheet& quote = book.add("O'Brien");
    struct {
        Sheet* target;
        unsigned column, row;
        Sheet* from;
        char const* a1;
        char const* r1c1;
    } const cases[] = {
        {&data, 1, 6, &data, "B7", "R7C2"},
        {&data, 1, 6, &other, "Data!B7", "Data!R7C2"},
        {&data, 255, 65535, &data, "IV65536", "R65536C256"},
        {&spaced, 0, 0, &other, "'My Data'!A1", "'My Data'!R1C1"},
        {&quote, 0, 0, &other, "'O''Brien'!A1", "'O''Brien'!R1C1"},
    };
    for (auto const& c : cases) {
        single_reference2 r(*c.target, c.column, c.row);
        // The asking cell decides the form: a target on its own sheet is written bare, one on
        // another sheet gets the sheet prefix, quoted for a space or an apostrophe, with the
        // apostrophe doubled.
        Cell& from = c.from->at(9, 9);
        EXPECT_EQ(r.std_string(from), c.a1);
        EXPECT_EQ(r.xml_string(from), c.r1c1);
        std::string appended = "=";
        r.append_xml_string(appended, from);
        EXPECT_EQ(appended, std::string("=") + c.r1c1);
    }
    EXPECT_EQ(single_reference2(data, 1, 6).std_string(), "Data!B7");
}

TEST(SingleReference, EvaluatesTargetWithoutCreatingIt) {
    Book book;
    Sheet& s = book.add("S");
    Cell& here = s.at(0, 0);
    single_reference2 r(s, 3, 3);
    EXPECT_EQ(r(here).type(), "Blank");
    // The check needs find, since at would create D4 itself.
    EXPECT_EQ(s.find(3, 3), nullptr);
    s.at(3, 3).set_value(num(42));
    EXPECT_EQ(text_of(r(here)), "42");
}

TEST(SingleReference, ChangeMarksOwnersAndCopiesStaySilent) {
    Book book;
    Sheet& s = book.add("S");
    s.at(0, 0).set_value(num(1));
    auto const ref = book.reg(s, 0, 0);
    Cell& f = s.at(1, 0);
    f.set_formula(expression_ptr(new sum_of({ref})), {ref.get()});
    EXPECT_EQ(text_of(f.get_value()), "1");
    // Evaluating clears the mark, so the dirty state seen later can only come from the write of 5
    // to A1.
    EXPECT_FALSE(f.dirty());

    {
        single_reference2 copy(*ref);
        EXPECT_EQ(copy, *ref);
        EXPECT_EQ(copy.owner_count(), 0u);
    } // destroying the copy leaves the original registered
    EXPECT_EQ(s.at(0, 0).dependent_reference_count(), 1u);

    s.at(0, 0).set_value(num(5));
    EXPECT_TRUE(f.dirty());
    EXPECT_EQ(text_of(f.get_value()), "5");
    EXPECT_THROW(ref->create(), std::runtime_error);
}

TEST(SingleReference, EqualityFollowsPositionAndSheet) {
    Book book;
    Sheet& a = book.add("A");
    Sheet& b = book.add("B");
    EXPECT_EQ(single_reference2(a, 1, 1), single_reference2(a, 1, 1));
    EXPECT_NE(single_reference2(a, 1, 1), single_reference2(b, 1, 1));
}

TEST(StaticRange, WalksExistingCellsAndReadsWithoutCreating) {
    Book book;
    Sheet& s = book.add("S");
    s.at(0, 0).set_value(num(1));
    s.at(1, 1).set_value(num(2));
    static_range2 r(s, area("A1:B3"));
    EXPECT_EQ(r.size(), 6u);
    EXPECT_EQ(r.width(), 2u);
    EXPECT_EQ(r.height(), 3u);
    std::vector<std::string> seen;
    for (auto const& e : r)
        seen.push_back(text_of(e));
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(r.get_addresses_ordered_by_column().size(), 2u);

    std::size_t const before = s.cell_count();
    // Index 5 is the last of the six places, B3, the same cell as column 1, row 2. It is empty, as
    // is A3, read through the call operator.
    EXPECT_EQ(r.get(5).type(), "Blank");
    EXPECT_EQ(r.get(1, 2).type(), "Blank");
    EXPECT_EQ(r(0, 2)->type(), "Blank");
    EXPECT_EQ(r.xpr_auto_range().get(1, 2).type(), "Blank");
    EXPECT_EQ(s.cell_count(), before) << "reads never create cells";
}

TEST(StaticRange, BoundsAndTexts) {
    Book book;
    Sheet& data = book.add("Data");
    Sheet& other = book.add("Other");
    static_range2 r(data, area("A1:B3"));
    try {
        // The range is two columns wide and three rows high, so column 2 and row 3 are the first
        // indexes past its ends.
        r(2, 0);
        FAIL();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "static_range2: column index out of range");
    }
    try {
        r(0, 3);
        FAIL();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "static_range2: row index out of range");
    }
    EXPECT_EQ(r.std_string(data.at(5, 5)), "A1:B3");
    EXPECT_EQ(r.xml_string(data.at(5, 5)), "R1C1:R3C2");
    EXPECT_EQ(r.std_string(other.at(5, 5)), "Data!A1:B3");
    EXPECT_EQ(r.xml_string(other.at(5, 5)), "Data!R1C1:R3C2");
    std::string appended = "=";
    r.append_xml_string(appended, other.at(5, 5));
    EXPECT_EQ(appended, "=Data!R1C1:R3C2");
    EXPECT_EQ(static_range2(data, area("C4")).std_string(data.at(0, 0)), "C4:C4");
    EXPECT_THROW(r.create(), std::runtime_error);
}

TEST(StaticRange, IntersectAndImplicitIntersection) {
    Book book;
    Sheet& s = book.add("S");
    Sheet& t = book.add("T");
    struct {
        char const* a;
        char const* b;
        char const* common; // null: no intersection
    } const cases[] = {{"A1:C3", "B2:D4", "B2:C3"},
                       {"A1:B2", "C3:D4", nullptr},
                       {"A1:A1", "A1:C3", "A1:A1"},
                       {"B1:B9", "A5:E5", "B5:B5"}};
    for (auto const& c : cases) {
        rectangle common;
        // The overlap runs from the larger first column and row to the smaller last ones: A1:C3
        // with B2:D4 gives B2:C3. The rectangle is compared only on a hit.
        bool const hit = static_range2(s, area(c.a)).intersect(static_range2(s, area(c.b)), common);
        EXPECT_EQ(hit, c.common != nullptr) << c.a << " " << c.b;
        if (c.common) {
            EXPECT_EQ(common, area(c.common)) << c.a << " " << c.b;
        }
    }
    rectangle common;
    EXPECT_FALSE(
        static_range2(s, area("A1:C3")).intersect(static_range2(t, area("A1:C3")), common));

    struct {
        char const* range;
        char const* cell;
        char const* crossing; // null: none
    } const implicit[] = {{"A5:E5", "C9", "C5"},
                          {"C1:C9", "F4", "C4"},
                          {"A1:B2", "A1", nullptr},
                          {"A5:E5", "G1", nullptr}};
    for (auto const& c : implicit) {
        rectangle const at = area(c.cell);
        unsigned column = 0, row = 0;
        // A one-row range gives its cell in the asking cell's column, a one-column range its cell
        // in that cell's row: A5:E5 from C9 gives C5, C1:C9 from F4 gives C4. The block A1:B2
        // gives none even from a cell inside it, and G1 misses A5:E5 because it lies beyond column
        // E.
        bool const hit =
            static_range2(s, area(c.range))
                .prolonged_intersect_row_or_column(s.at(at.column1, at.row1), column, row);
        EXPECT_EQ(hit, c.crossing != nullptr) << c.range << " " << c.cell;
        if (c.crossing) {
            EXPECT_EQ((rectangle{column, row, column, row}), area(c.crossing));
        }
    }
}

TEST(StaticRange, CellCreatedInsideRegisteredRangeIsListedOnce) {
    Book book;
    Sheet& s = book.add("S");
    auto const r = book.reg(s, area("A1:A5"));
    Cell& f = s.at(3, 0);
    f.set_formula(expression_ptr(new sum_of({r})), {r.get()});
    // Evaluated while the range is still empty, so that creating A3 next must add to it and
    // writing A3 must turn a settled formula dirty.
    EXPECT_EQ(text_of(f.get_value()), "0");
    Cell& a3 = s.at(0, 2);
    EXPECT_EQ(r->existing_count(), 1u);
    book.address_created(&a3); // a second notice changes nothing
    EXPECT_EQ(r->existing_count(), 1u);
    a3.set_value(num(7));
    EXPECT_TRUE(f.dirty());
    EXPECT_EQ(text_of(f.get_value()), "7");
}

TEST(StaticRange, UnregisteredRangeSeesLaterCellsAndLeavesCellsWhenGone) {
    Book book;
    Sheet& s = book.add("S");
    s.at(0, 0).set_value(num(1));
    {
        static_range2 r(s, area("A1:A9"));
        EXPECT_EQ(r.existing_count(), 1u);
        // The link is held in the cell as well as in the range. The destructors of r and its copy
        // must take it back, or the cells would point to ranges that are gone.
        EXPECT_EQ(s.at(0, 0).dependent_range_count(), 1u);
        s.at(0, 4).set_value(num(2));
        EXPECT_EQ(r.existing_count(), 2u);
        auto const copy = std::unique_ptr<static_range2>(r.clone());
        EXPECT_EQ(copy->registry(), nullptr);
        EXPECT_EQ(copy->owner_count(), 0u);
        EXPECT_EQ(copy->existing_count(), 2u);
    }
    EXPECT_EQ(s.at(0, 0).dependent_range_count(), 0u);
    EXPECT_EQ(s.at(0, 4).dependent_range_count(), 0u);
}

// A visit that changes the range's cells and has it list them again: the walk goes
// on over the list as it now stands, never over the one it replaced.
TEST(StaticRange, WalkGoesOnOverTheListAVisitChanged) {
    Book book;
    Sheet& s = book.add("S");
    for (unsigned row : {0u, 2u, 4u})
        s.at(0, row).set_value(num(row + 1));
    static_range2 r(s, area("A1:A6"));
    // Kept on another sheet so that creating it adds no cell to A1:A6.
    Cell& here = book.add("T").at(0, 0);
    std::vector<std::string> seen;
    for_each_element(r, here, [&](expression const& e) {
        seen.push_back(text_of(e));
        if (seen.size() == 1) {
            // The new cells come in out of order, A6 before A4, in the middle of the first visit;
            // counting them then makes the range renew its list under the running walk.
            s.at(0, 5).set_value(num(6));
            s.at(0, 3).set_value(num(4));
            EXPECT_EQ(r.existing_count(), 5u);
        }
        return true;
    });
    // Each value is its row index plus one. The new 4 and 6 appear in row order, and the 1 already
    // visited does not come again.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "3", "4", "5", "6"}));
}

TEST(AutoRange, ShapeAccessAndSharing) {
    auto_range g(3, 2);
    EXPECT_EQ(g.size(), 6u);
    EXPECT_EQ(g.width(), 3u);
    EXPECT_EQ(g.height(), 2u);
    g(2, 1) = num(5);
    EXPECT_EQ(text_of(g.get(5)), "5");
    try {
        g(3, 0);
        FAIL();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "auto_range: column index out of range");
    }
    try {
        g(0, 2);
        FAIL();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "auto_range: row index out of range");
    }

    expression_ptr const e = num(1);
    auto_range four(2, 2, e);
    auto_range copy(four);
    // Assigning replaces one slot in storage that both arrays share. The slot at (1, 1) still
    // holds the object e given as the fill, as the pointer check shows.
    copy(0, 0) = num(9);
    EXPECT_EQ(text_of(four.get(0, 0)), "9") << "copies share elements";
    EXPECT_EQ(&four.get(1, 1), e.get());

    // An array of one element converts as that element, so the text 12 becomes the number 12; a
    // default-built array gives bad_cast.
    auto_range text(expression_ptr(new string("12")));
    EXPECT_EQ(xpr<number>(text).c_double(), 12);
    EXPECT_THROW(xpr<number>(auto_range()), bad_cast);
    Book book;
    Cell& here = book.add("S").at(0, 0);
    try {
        text.std_string(here);
        FAIL();
    } catch (std::runtime_error const& x) {
        EXPECT_STREQ(x.what(), "auto_range: std_string not supported");
    }
}

TEST(Ranges, UnionTexts) {
    Book book;
    Sheet& s = book.add("S");
    Sheet& data = book.add("Data");
    ranges u(new single_reference2(s, 0, 0));
    u.push_back(boost::shared_ptr<reference>(new static_range2(s, area("B2:C3"))));
    u.push_back(boost::shared_ptr<reference>(new single_reference2(data, 1, 1)));
    Cell& here = s.at(9, 9);
    // Each part picks its own form for the asking cell on S, so only the part on Data carries a
    // prefix.
    EXPECT_EQ(u.std_string(here), "A1,B2:C3,Data!B2");
    EXPECT_EQ(u.xml_string(here), "R1C1,R2C2:R3C3,Data!R2C2");
    // Unlike a single reference or a static range, a union can be created without a place; it
    // starts with no parts and so gives empty text.
    std::unique_ptr<ranges> empty(u.create());
    EXPECT_EQ(empty->std_string(here), "");
    EXPECT_EQ(&u(here), &u);
}

TEST(Name, SingleReferenceComesBackUnevaluated) {
    Book book;
    Sheet& s = book.add("S");
    s.at(0, 0).set_value(num(3));
    expression_ptr const ref(new single_reference2(s, 0, 0));
    // A name that stands for a lone reference returns that very object, hence the pointer
    // comparison below, so a caller can still use it as a reference.
    name n("Total", ref);
    Cell& here = s.at(5, 5);
    EXPECT_EQ(&n(here), ref.get());
    // The sum is worked out at each call: 3 + 3 gives 6, then 4 + 4 gives 8 after the write.
    // Nothing here is registered, so the new result does not rest on a dirty mark.
    name sum("Twice", expression_ptr(new sum_of({ref, ref})));
    EXPECT_EQ(text_of(sum(here)), "6");
    s.at(0, 0).set_value(num(4));
    EXPECT_EQ(text_of(sum(here)), "8") << "evaluated again each time";
    EXPECT_EQ(sum.std_string(here), "Twice");
    EXPECT_THROW(n.create(), std::runtime_error);
}

} // namespace
