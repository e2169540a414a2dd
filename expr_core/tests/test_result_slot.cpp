/*
 * Checks a slot that holds one expression result, either embedded in the slot itself or as a
 * shared pointer. Numbers, truth values, errors and blanks are embedded, which the tests confirm
 * through the counts of live pooled objects; strings and other values are shared, which they
 * confirm through addresses and use counts. The remaining tests cover the transitions: replacing
 * one kind with another, resetting, copying a value out of the slot into itself, and copying or
 * moving whole slots.
 */
#include <orvex/expression/array.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/expression/xpr.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Orvex::Spreadsheet::Expression;

namespace {

// The cast on a reference throws std::bad_cast if the expression is not a value.
std::string text_of(expression const& e) {
    return dynamic_cast<value const&>(e).std_string();
}

// Only differences between two calls mean anything, since other live objects are counted as well.
std::size_t pooled_values() {
    return number::live_objects() + booleanx::live_objects() + error::live_objects() +
           blank::live_objects();
}

// Each way of storing a number, truth value, error or blank: held in place, no
// pooled object made, and a second store overwrites the first in place.
struct in_place_case {
    char const* what;
    // Stores into the slot and returns the stored value. The lambdas in the table capture nothing,
    // so they convert to this plain function pointer.
    expression const& (*store)(result_slot&);
    char const* type;
    char const* text;
};

// Covers the typed setters and the three general ones. An infinity or NaN passed to
// set_number_result is stored as the error #NUM!, not as a number. The shared number and the new
// error start as objects outside the slot, and those must be gone after the store for the pooled
// count to match.
in_place_case const in_place[] = {
    {"number", [](result_slot& s) -> expression const& { return s.set_number(2.5); }, "Number",
     "2.5"},
    {"number result", [](result_slot& s) -> expression const& { return s.set_number_result(-4); },
     "Number", "-4"},
    {"infinite number",
     [](result_slot& s) -> expression const& {
         return s.set_number_result(std::numeric_limits<double>::infinity());
     },
     "Error", "#NUM!"},
    {"not a number",
     [](result_slot& s) -> expression const& { return s.set_number_result(std::nan("")); }, "Error",
     "#NUM!"},
    {"truth value", [](result_slot& s) -> expression const& { return s.set_boolean(true); },
     "Boolean", "TRUE"},
    {"error", [](result_slot& s) -> expression const& { return s.set_error(error::error_na); },
     "Error", "#N/A"},
    {"blank", [](result_slot& s) -> expression const& { return s.set_blank(); }, "Blank", ""},
    {"shared number",
     [](result_slot& s) -> expression const& { return s.set(expression_ptr(new number(7))); },
     "Number", "7"},
    {"new error",
     [](result_slot& s) -> expression const& { return s.set(new error(error::error_value)); },
     "Error", "#VALUE!"},
    {"copied truth value",
     [](result_slot& s) -> expression const& { return s.set_copy(booleanx(false)); }, "Boolean",
     "FALSE"},
};

TEST(ResultSlot, SmallValuesAreHeldInPlace) {
    for (in_place_case const& c : in_place) {
        SCOPED_TRACE(c.what);
        // Taken before the store, so an object that the case itself creates and fails to release
        // would show up in the later comparison.
        std::size_t const before = pooled_values();
        result_slot s;
        EXPECT_TRUE(s.empty());
        expression const& r = c.store(s);
        EXPECT_EQ(&r, &s.get());
        EXPECT_EQ(r.type(), c.type);
        EXPECT_EQ(text_of(r), c.text);
        EXPECT_FALSE(s.empty());
        EXPECT_EQ(pooled_values(), before) << "no value object of its own";
        // Stored again: the same kind stays where it was.
        expression const& again = c.store(s);
        EXPECT_EQ(&again, &r);
        // Replaces whatever kind the case stored, so each kind is also tested as the old value.
        s.set_number(1);
        EXPECT_EQ(text_of(s.get()), "1");
    }
}

TEST(ResultSlot, OtherValuesAreShared) {
    expression_ptr const text(new string("abc"));
    result_slot s;
    expression const& r = s.set(text);
    EXPECT_EQ(&r, text.get());
    // One count for the local pointer and one for the slot: the string is shared, not copied.
    EXPECT_EQ(text.use_count(), 2);
    s.set_number(3);
    EXPECT_EQ(text.use_count(), 1) << "the shared value is let go";
    s.set(text);
    s.reset();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(text.use_count(), 1);
}

TEST(ResultSlot, EmptySlotHasNoValue) {
    result_slot const s;
    EXPECT_THROW(s.get(), std::logic_error);
    result_slot t;
    // A null pointer is refused, and the slot remains empty after the exception.
    EXPECT_THROW(t.set(expression_ptr()), std::logic_error);
    EXPECT_TRUE(t.empty());
}

// A value copied from the slot's own value, or from inside it, is read before the
// old value goes.
TEST(ResultSlot, CopyOfItsOwnValue) {
    result_slot s;
    s.set_number(5);
    EXPECT_EQ(text_of(s.set_copy(s.get())), "5");
    s.set(new string("own"));
    EXPECT_EQ(text_of(s.set_copy(s.get())), "own");

    // Builds an array with an embedded kind of value first and a shared kind second, so both ways
    // of storing an item are tried.
    auto pair = [] {
        array* const a = new array(2, 1);
        (*a)(0, 0) = arrayable_ptr(new number(8));
        (*a)(1, 0) = arrayable_ptr(new string("x"));
        return a;
    };
    // The slot is the only owner of the array. Storing an element replaces the array and so
    // destroys it, which means the element must be copied or retained first.
    s.set(pair());
    EXPECT_EQ(text_of(s.set_copy(as<array>(s.get()).item_at(1))), "x");
    // The array has to be set again, because the previous copy replaced it with its own element.
    s.set(pair());
    EXPECT_EQ(text_of(s.set_copy(as<array>(s.get()).item_at(0))), "8");
}

TEST(ResultSlot, CopiesAndMoves) {
    result_slot s;
    s.set_error(error::error_divby0);
    result_slot copy(s);
    EXPECT_NE(&copy.get(), &s.get()) << "an embedded value is copied";
    EXPECT_EQ(text_of(copy.get()), "#DIV/0!");

    expression_ptr const text(new string("t"));
    s.set(text);
    copy = s;
    EXPECT_EQ(&copy.get(), text.get()) << "a shared value is shared";

    result_slot moved(std::move(copy));
    // Moving hands over the shared pointer without adding a count and leaves the source empty.
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(&moved.get(), text.get());
    moved = result_slot(true);
    EXPECT_EQ(text_of(moved.get()), "TRUE");
    // The local pointer and s remain; moved gave up its share when it took the truth value.
    EXPECT_EQ(text.use_count(), 2);
    moved = s;
    result_slot& same = moved;
    // Self-assignment must not let go of the value before taking it again.
    moved = same;
    EXPECT_EQ(&moved.get(), text.get());
    EXPECT_EQ(text_of(s.set(result_slot(error::error_null))), "#NULL!");
    // s has dropped the string for the error, leaving the local pointer and moved.
    EXPECT_EQ(text.use_count(), 2);
}

} // namespace
