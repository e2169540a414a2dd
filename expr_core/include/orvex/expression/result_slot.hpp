// Where a computation keeps its last result: a number, truth value, error or
// blank lives in the slot itself, any other value is shared.
#pragma once

#include <orvex/expression/values.hpp>

#include <cstdint>

namespace Orvex::Spreadsheet::Expression {

// A result handed out by reference stays valid until the slot is set again or
// goes away. A copy of a slot holds the same value: an embedded one copied, a
// shared one shared.
class result_slot {
public:
    result_slot() noexcept {}
    // A shared value; a number, truth value, error or blank is copied in.
    result_slot(expression_ptr e) { set(std::move(e)); }
    explicit result_slot(double v) { set_number(v); }
    explicit result_slot(bool v) { set_boolean(v); }
    explicit result_slot(error::errors code) { set_error(code); }
    result_slot(result_slot const& other);
    result_slot(result_slot&& other) noexcept { take(other); }
    result_slot& operator=(result_slot const& other);
    result_slot& operator=(result_slot&& other) noexcept;
    ~result_slot() { clear(); }

    bool empty() const { return held_ == held::nothing; }
    explicit operator bool() const { return !empty(); }
    // The value held; the slot must not be empty.
    expression& get() const;

    expression const& set(expression_ptr e);
    // Takes ownership of the object.
    expression const& set(expression* e) { return set(expression_ptr(e)); }
    // A copy of the value: in place where it fits, else a clone (a copy of a
    // slot's own value is safe).
    expression const& set_copy(expression const& v);
    expression const& set_number(double v);
    // A number, or #NUM! when it is infinite or not a number.
    expression const& set_number_result(double v);
    expression const& set_boolean(bool v);
    expression const& set_error(error::errors code);
    expression const& set_blank();
    expression const& set(result_slot&& other);
    void reset() noexcept { clear(); }
    // Holds a value that grows with what it was computed from: an array or a computed range.
    bool holds_block() const;
    // How many such values the slots of the calling thread have taken so far: a computation
    // that leaves the count as it found it made none.
    static std::uint64_t blocks_taken();
    // Bits the slot's owner keeps in room the slot has anyway: the slot neither changes
    // them nor copies them with its value.
    unsigned char owner_bits() const { return owner_bits_; }
    void set_owner_bits(unsigned char bits) const { owner_bits_ = bits; }
    // A word the owner keeps there the same way.
    std::uint32_t owner_word() const { return owner_word_; }
    void set_owner_word(std::uint32_t word) { owner_word_ = word; }

private:
    enum class held : unsigned char { nothing, number, boolean, error, blank, shared };
    union store {
        store() {}
        ~store() {}
        number n;
        booleanx b;
        error e;
        blank k;
        expression_ptr p;
    };

    void clear() const noexcept;
    void copy(result_slot const& other) noexcept;
    void take(result_slot& other) noexcept;
    [[noreturn]] static void throw_empty();

    mutable store store_;
    mutable held held_ = held::nothing;
    mutable unsigned char owner_bits_ = 0;
    std::uint32_t owner_word_ = 0;
};

inline expression& result_slot::get() const {
    switch (held_) {
    case held::number:
        return store_.n;
    case held::boolean:
        return store_.b;
    case held::error:
        return store_.e;
    case held::blank:
        return store_.k;
    case held::shared:
        return *store_.p;
    case held::nothing:
        break;
    }
    throw_empty();
}

// A text value with its count in one pooled block, without a heap allocation of
// its own.
expression_ptr shared_text(std::string text);
expression_ptr shared_text(string const& text);

// A number value, the same object for equal numbers made one after another (values
// are never changed in place). Numbers made one after another share one count, and their
// memory goes with the last of them: for values read in bulk, which go together.
expression_ptr shared_number(double v);

// Forgets the numbers and texts the calling thread keeps for shared_number and shared_text
// to find again: each then goes with its last holder, and what it held can be given back.
void forget_shared_values();

} // namespace Orvex::Spreadsheet::Expression
