#include <orvex/expression/result_slot.hpp>

#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/never_destroyed.hpp>
#include <orvex/runtime/pooled.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Orvex::Spreadsheet::Expression {

namespace {
thread_local std::uint64_t blocks_taken_here = 0;

bool is_block(kind k) {
    return k == kind::array || k == kind::auto_range;
}
} // namespace

std::uint64_t result_slot::blocks_taken() {
    return blocks_taken_here;
}

bool result_slot::holds_block() const {
    return held_ == held::shared && is_block(store_.p->tag());
}

void result_slot::throw_empty() {
    throw std::logic_error("result: no value stored");
}

void result_slot::clear() const noexcept {
    if (held_ == held::shared)
        store_.p.~expression_ptr();
    else if (held_ != held::nothing)
        get().~expression(); // the destructor is virtual: the whole value goes
    held_ = held::nothing;
}

// Expects this slot empty.
void result_slot::copy(result_slot const& other) noexcept {
    switch (other.held_) {
    case held::number:
        new (&store_.n) number(other.store_.n);
        break;
    case held::boolean:
        new (&store_.b) booleanx(other.store_.b);
        break;
    case held::error:
        new (&store_.e) error(other.store_.e);
        break;
    case held::blank:
        new (&store_.k) blank;
        break;
    case held::shared:
        new (&store_.p) expression_ptr(other.store_.p);
        break;
    case held::nothing:
        break;
    }
    held_ = other.held_;
}

// Expects this slot empty; leaves the other one empty.
void result_slot::take(result_slot& other) noexcept {
    if (other.held_ == held::shared) {
        new (&store_.p) expression_ptr(std::move(other.store_.p));
        held_ = held::shared;
    } else {
        copy(other);
    }
    other.clear();
}

result_slot::result_slot(result_slot const& other) {
    copy(other);
}

result_slot& result_slot::operator=(result_slot const& other) {
    if (this == &other) return *this;
    result_slot keep(std::move(*this)); // the old value may hold the other slot
    copy(other);
    return *this;
}

result_slot& result_slot::operator=(result_slot&& other) noexcept {
    if (this != &other) {
        clear();
        take(other);
    }
    return *this;
}

expression const& result_slot::set(result_slot&& other) {
    *this = std::move(other);
    return get();
}

expression const& result_slot::set(expression_ptr e) {
    if (!e) throw_empty();
    switch (e->tag()) {
    case kind::number:
    case kind::booleanx:
    case kind::error:
    case kind::blank:
        return set_copy(*e);
    case kind::array:
    case kind::auto_range:
        ++blocks_taken_here;
        break;
    default:
        break;
    }
    clear();
    new (&store_.p) expression_ptr(std::move(e));
    held_ = held::shared;
    return *store_.p;
}

expression const& result_slot::set_copy(expression const& v) {
    switch (v.tag()) {
    case kind::number:
        return set_number(as<number>(v).c_double());
    case kind::booleanx:
        return set_boolean(as<booleanx>(v).c_bool());
    case kind::error:
        return set_error(as<error>(v).get_error_type());
    case kind::blank:
        return set_blank();
    case kind::array:
    case kind::auto_range:
        ++blocks_taken_here;
        break;
    default:
        break;
    }
    // Before the old value goes: v may live in it. A text comes with its count in one
    // pooled block.
    expression_ptr copy = is<string>(v) ? shared_text(as<string>(v)) : expression_ptr(v.clone());
    clear();
    new (&store_.p) expression_ptr(std::move(copy));
    held_ = held::shared;
    return *store_.p;
}

namespace {

// A small table by text: the repeats of a column of results ("high", "low", a status) find
// the text made last time; a miss makes a new one in its place. Long texts are made anew.
constexpr std::size_t longest_kept_text = 32;

using recent_text_table = std::unique_ptr<boost::shared_ptr<string>[]>;
recent_text_table* recent_texts();

boost::shared_ptr<string>* kept_slot(std::string_view text) {
    constexpr unsigned table_bits = 10;
    recent_text_table* const table = recent_texts();
    if (!table) return nullptr;
    if (!*table) table->reset(new boost::shared_ptr<string>[std::size_t(1) << table_bits]);
    return &(*table)[std::hash<std::string_view>()(text) & ((std::size_t(1) << table_bits) - 1)];
}

template <class Make>
expression_ptr kept_text(std::string_view text, Make make) {
    if (text.size() > longest_kept_text) return make();
    boost::shared_ptr<string>* const kept = kept_slot(text);
    if (!kept) return make();
    if (!*kept || (*kept)->text() != text) *kept = make();
    return *kept;
}

} // namespace

expression_ptr shared_text(std::string text) {
    std::string_view const view = text;
    return kept_text(view, [&] { return make_pooled<string>(std::move(text)); });
}

expression_ptr shared_text(string const& text) {
    return kept_text(text.text(), [&] { return make_pooled<string>(text); });
}

namespace {

// Values made one after another side by side, a batch of them sharing one count: a value
// costs its object alone, and a batch goes with the last of its values (values read in bulk
// go together). Against a pooled number each, the 65,000-row workbook opens 10% faster
// with 8% less peak memory (5 MiB).
template <class T>
class value_batch {
public:
    static constexpr std::size_t size = 1024;

    value_batch() = default;
    value_batch(value_batch const&) = delete;
    value_batch& operator=(value_batch const&) = delete;
    ~value_batch() {
        for (std::size_t i = 0; i < used_; ++i)
            std::launder(reinterpret_cast<T*>(&slots_[i]))->~T();
    }

    bool full() const { return used_ == size; }
    // Whether the value is one made in this batch.
    bool holds(T const* value) const {
        auto const at = reinterpret_cast<std::uintptr_t>(value);
        auto const first = reinterpret_cast<std::uintptr_t>(&slots_[0]);
        return at >= first && at < first + used_ * sizeof(slots_[0]);
    }
    // A new value in the next free place; the batch must not be full.
    template <class... A>
    T* make(A&&... a) {
        T* const made = ::new (static_cast<void*>(&slots_[used_])) T(std::forward<A>(a)...);
        ++used_;
        return made;
    }

private:
    std::size_t used_ = 0;
    typename std::aligned_storage<sizeof(T), alignof(T)>::type slots_[size];
};

// A small table by bit pattern: the repeats of a column (rates, dates, counts) find the
// number made last time in the batch being filled; a miss makes a new one. An entry
// counts only while it names a number of that batch, of the same bits: the table is not
// cleared for each new batch.
struct shared_number_cache {
    struct entry {
        std::uint64_t bits;
        number* value;
    };
    // As many entries as a batch has places: small enough to stay in the cache.
    static constexpr unsigned table_bits = 10;
    static constexpr std::size_t table_size = std::size_t(1) << table_bits;

    boost::shared_ptr<value_batch<number>> batch;
    std::unique_ptr<entry[]> table;
};

// The thread's tables of recent values. A thread's own objects go before the objects of
// static storage, and before the thread-locals made ahead of them: an application kept in
// either closes its workbooks after the tables are gone, and then finds none.
struct recent_values {
    recent_text_table texts;
    shared_number_cache numbers;
    ~recent_values();
};

ORVEX_DESTROYED_WITH_THREAD(thread_local recent_values recent;)
thread_local bool recent_gone = false; // trivially destroyed: readable until the thread ends

recent_values::~recent_values() {
    recent_gone = true;
}

recent_text_table* recent_texts() {
    return recent_gone ? nullptr : &recent.texts;
}

} // namespace

void forget_shared_values() {
    if (recent_gone) return;
    recent.texts.reset();
    recent.numbers = shared_number_cache();
}

expression_ptr shared_number(double v) {
    if (recent_gone) return make_pooled<number>(v);
    constexpr unsigned table_bits = shared_number_cache::table_bits;
    shared_number_cache& f = recent.numbers;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::size_t const slot = (bits * 0x9E3779B97F4A7C15u) >> (64 - table_bits);
    if (f.table) {
        shared_number_cache::entry const& e = f.table[slot];
        if (e.bits == bits && f.batch->holds(e.value)) {
            std::uint64_t held;
            double const d = e.value->c_double();
            std::memcpy(&held, &d, sizeof held);
            if (held == bits) return expression_ptr(f.batch, e.value);
        }
    }
    if (!f.batch || f.batch->full()) {
        // The batch's places are made as they are filled: nothing is written ahead.
        boost::shared_ptr<value_batch<number>> batch(new value_batch<number>);
        if (!f.table)
            f.table.reset(new shared_number_cache::entry[shared_number_cache::table_size]());
        f.batch = std::move(batch);
    }
    number* const made = f.batch->make(v);
    f.table[slot] = {bits, made};
    return expression_ptr(f.batch, made);
}

expression const& result_slot::set_number(double v) {
    if (held_ == held::number) return store_.n = v;
    clear();
    new (&store_.n) number(v);
    held_ = held::number;
    return store_.n;
}

expression const& result_slot::set_number_result(double v) {
    if (!std::isfinite(v)) return set_error(error::error_num);
    return set_number(v);
}

expression const& result_slot::set_boolean(bool v) {
    if (held_ == held::boolean) return store_.b = v;
    clear();
    new (&store_.b) booleanx(v);
    held_ = held::boolean;
    return store_.b;
}

expression const& result_slot::set_error(error::errors code) {
    if (held_ == held::error) return store_.e = code;
    clear();
    new (&store_.e) error(code);
    held_ = held::error;
    return store_.e;
}

expression const& result_slot::set_blank() {
    if (held_ == held::blank) return store_.k;
    clear();
    new (&store_.k) blank;
    held_ = held::blank;
    return store_.k;
}

} // namespace Orvex::Spreadsheet::Expression
