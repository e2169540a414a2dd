// Nothing may point at a cell, a worksheet or a registry that is gone; the
// sanitizers judge these scenarios.
#include "test_grid.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace test_grid;

namespace {

// The downcast is unchecked, so the argument must already be an evaluated value; handing in a
// reference or a sum itself would be undefined behaviour.
std::string text_of(expression const& e) {
    return static_cast<value const&>(e).std_string();
}

TEST(Lifetime, DeletingReferencedCellsTurnsFormulasIntoRef) {
    Book book;
    Sheet& s = book.add("S");
    s.at(1, 1).set_value(num(3));
    auto const ref = book.reg(s, 1, 1);
    auto const rng = book.reg(s, area("B1:B3"));
    Cell& f = s.at(5, 5);
    f.set_formula(expression_ptr(new sum_of({ref, rng})), {ref.get(), rng.get()});
    EXPECT_EQ(text_of(f.get_value()), "6");
    EXPECT_EQ(s.find(1, 1)->dependent_reference_count(), 1u);

    // The deleted block covers B2 and all of B1:B3 but not F6, so f stays a valid C++ reference.
    // The handles ref and rng keep their objects alive for the owner counts below.
    s.delete_cells(area("A1:C3"), static_range2::shift_up);
    EXPECT_EQ(text_of(f.get_value()), "#REF!");
    EXPECT_EQ(ref->owner_count(), 0u) << "the replaced formula left its owners";
    EXPECT_EQ(rng->owner_count(), 0u);
}

TEST(Lifetime, ReplacingAFormulaDropsItsOwnership) {
    Book book;
    Sheet& s = book.add("S");
    auto const ref = book.reg(s, 0, 0);
    auto const rng = book.reg(s, area("A1:A9"));
    Cell& f = s.at(3, 3);
    f.set_formula(expression_ptr(new sum_of({ref, rng})), {ref.get(), rng.get()});
    EXPECT_EQ(ref->owner_count(), 1u);
    EXPECT_EQ(f.owned_count(), 2u);
    // Writing a plain value replaces the formula. The link is held on both sides, so the counts of
    // the references and that of the cell must all fall to zero.
    f.set_value(num(1));
    EXPECT_EQ(ref->owner_count(), 0u);
    EXPECT_EQ(rng->owner_count(), 0u);
    EXPECT_EQ(f.owned_count(), 0u);
}

TEST(Lifetime, DestroyedOwnerLeavesItsReferences) {
    Book book;
    Sheet& s = book.add("S");
    auto const ref = book.reg(s, 0, 0);
    s.at(4, 4).set_formula(expression_ptr(new sum_of({ref})), {ref.get()});
    EXPECT_EQ(ref->owner_count(), 1u);
    s.delete_cells(area("E5"), static_range2::shift_up); // the owner goes away
    EXPECT_EQ(ref->owner_count(), 0u);
    // The write goes from A1 through ref to its owners; a pointer to the destroyed E5 left in ref
    // would be followed here.
    s.at(0, 0).set_value(num(1)); // tells nobody dead
}

TEST(Lifetime, ReferenceOutlivingItsOwnerAndCell) {
    Book book;
    Sheet& s = book.add("S");
    s.at(0, 0).set_value(num(1));
    std::unique_ptr<single_reference2> copy;
    {
        auto const ref = book.reg(s, 0, 0);
        // clone returns a raw pointer that copy takes over. The block then ends the handle to the
        // registered original, leaving the unregistered copy to face the deletion.
        copy.reset(ref->clone());
    }
    s.delete_cells(area("A1"), static_range2::shift_up);
    EXPECT_EQ((*copy)(s.at(5, 5)).type(), "Blank") << "an unregistered reference keeps its place";
    EXPECT_EQ(copy->get_address(), nullptr);
}

TEST(Lifetime, RangeListsLoseDestroyedCells) {
    Book book;
    Sheet& s = book.add("S");
    for (unsigned r = 0; r < 5; ++r)
        s.at(0, r).set_value(num(r));
    static_range2 loose(s, area("A1:A5")); // no registry: told of nothing
    EXPECT_EQ(loose.existing_count(), 5u);
    s.delete_cells(area("A2:A3"), static_range2::shift_up);
    std::vector<std::string> seen;
    for (auto const& e : loose)
        seen.push_back(text_of(e));
    // A1 keeps 0, the cells with 1 and 2 are gone, and those with 3 and 4 move up to A2 and A3.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "3", "4"}));
}

TEST(Lifetime, DeletedWorksheetMakesEverythingIntoItRef) {
    Book book;
    Sheet& s = book.add("S");
    Sheet& gone = book.add("Gone");
    gone.at(0, 0).set_value(num(5));
    auto const ref = book.reg(gone, 0, 0);
    auto const rng = book.reg(gone, area("A1:B2"));
    boost::shared_ptr<static_range2> const loose(new static_range2(gone, area("A1:A3")));
    boost::shared_ptr<single_reference2> const single(new single_reference2(gone, 0, 0));
    EXPECT_EQ(loose->existing_count(), 1u);
    Cell& f = s.at(0, 0);
    f.set_formula(expression_ptr(new sum_of({ref, rng})), {ref.get(), rng.get()});
    EXPECT_EQ(text_of(f.get_value()), "10");

    // The variable gone dangles from here on. f lives on S and survives, and the four shared
    // pointers keep their objects alive so they can still be asked.
    book.remove("Gone");
    EXPECT_TRUE(f.dirty());
    EXPECT_EQ(text_of(f.get_value()), "#REF!");
    EXPECT_EQ(book.reference_count() + book.range_count(), 0u);
    EXPECT_EQ(text_of((*ref)(f)), "#REF!");
    EXPECT_EQ(text_of((*single)(f)), "#REF!");
    EXPECT_EQ(text_of((*loose)(f)), "#REF!");
    EXPECT_EQ(loose->existing_count(), 0u);
    EXPECT_EQ(ref->std_string(f), "#REF!");
    EXPECT_EQ(rng->xml_string(f), "#REF!");
}

TEST(Lifetime, ExpressionsOutliveTheirWorkbook) {
    // Declared outside the block so that both pointers outlive the book; ref itself lives on only
    // inside the sum.
    expression_ptr kept;
    boost::shared_ptr<static_range2> range;
    {
        Book book;
        Sheet& s = book.add("S");
        s.at(0, 0).set_value(num(1));
        auto const ref = book.reg(s, 0, 0);
        range = book.reg(s, area("A1:A2"));
        Cell& f = s.at(1, 0);
        kept.reset(new sum_of({ref, range}));
        f.set_formula(kept, {ref.get(), range.get()});
        EXPECT_EQ(text_of(f.get_value()), "2");
    }
    EXPECT_EQ(range->existing_count(), 0u);
    kept.reset(); // releases references of a workbook that is gone
    range.reset();
}

TEST(Lifetime, CopiedAddressesCarryNoLinks) {
    Book book;
    Sheet& s = book.add("S");
    auto const ref = book.reg(s, 0, 0);
    // ref was registered before A1 existed; creating the cell attaches it.
    s.at(0, 0);
    EXPECT_EQ(s.find(0, 0)->dependent_reference_count(), 1u);
    struct plain : Cell {
        using Cell::Cell;
    };
    Sheet& t = book.add("T");
    plain copy(t, 0, 0);
    // The cast picks the assignment of the address2 base, so only that part is copied. ref still
    // points to the original cell, so a link in the copy would be false.
    static_cast<address2&>(copy) = *s.find(0, 0);
    EXPECT_EQ(copy.dependent_reference_count(), 0u);
}

// Marks a chain of 200,000 formulas on a thread with a 1 MiB stack.
TEST(Lifetime, LongDependencyChainsMarkWithoutRecursion) {
    Book book;
    Sheet& s = book.add("S");
    // The chain fills a column and goes on at the top of the next. With 65536 rows, the last index
    // 199999 falls in column 3, row 3391, which is D3392.
    constexpr unsigned length = 200000;
    for (unsigned i = 1; i < length; ++i) {
        unsigned const column = i / max_rows, row = i % max_rows;
        unsigned const pc = (i - 1) / max_rows, pr = (i - 1) % max_rows;
        auto const prev = book.reg(s, pc, pr);
        s.at(column, row).set_formula(expression_ptr(new sum_of({prev})), {prev.get()});
    }
    Cell& last = s.at((length - 1) / max_rows, (length - 1) % max_rows);
    bool done = false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    struct job {
        Sheet* s;
        bool* done;
    } j{&s, &done};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* jj = static_cast<job*>(p);
                      // Spread over 200,000 links, 1 MiB leaves about 5 bytes each, less than a
                      // call frame, so marking one call deeper per link would overflow the stack.
                      jj->s->at(0, 0).set_value(num(1));
                      *jj->done = true;
                      return nullptr;
                  },
                  &j),
              0);
    // The thread uses j and done on this stack frame, so it must end before done is read or either
    // goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(done);
    EXPECT_TRUE(last.dirty());
}

} // namespace
