// How worksheet functions read their arguments: element predicates, the guarded
// conversion, the walk over arrays, ranges and unions, the collectors that
// flatten an argument into numbers, and the reading of an argument as a matrix.
#pragma once

#include <orvex/expression/xpr.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// Ends a function's evaluation with the error value of the code.
class error_result : public std::exception {
public:
    explicit error_result(error::errors code) : code_(code) {}
    error::errors code() const { return code_; }
    char const* what() const noexcept override { return "error result"; }

private:
    error::errors code_;
};

// A test of a value's kind, by its exact type.
typedef bool (*predicate)(expression const&);

bool accept_any(expression const&);
bool is_neither_string_nor_booleanx(expression const&);
bool is_neither_string_nor_blank(expression const&);
bool is_neither_booleanx_nor_array(expression const&);
bool is_not_array(expression const&);
bool is_not_booleanx(expression const&);
bool is_error_value(expression const&);

// The value converted to T when the predicate accepts it; "bad cast" otherwise.
template <class T>
T xpr_if(expression const& value, predicate accept) {
    if (!accept(value)) throw_bad_cast();
    return xpr<T>(value);
}

// A non-owning reference to a callable, cheap to pass down a walk.
template <class Signature>
class function_ref;

template <class R, class... A>
class function_ref<R(A...)> {
public:
    template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, function_ref>, int> = 0>
    function_ref(F&& f)
        : object_(const_cast<void*>(static_cast<void const*>(std::addressof(f)))),
          call_([](void* o, A... a) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...);
          }) {}
    R operator()(A... a) const { return call_(object_, std::forward<A>(a)...); }

private:
    void* object_;
    R (*call_)(void*, A...);
};

// Takes one number; the walk's order is the order of the calls.
typedef function_ref<void(double)> number_sink;
// Takes one element value; false stops the walk.
typedef function_ref<bool(expression const&)> element_visitor;

// Visits the elements of an argument value in order: an array's elements and a
// computed range's, each evaluated once; a cell range's existing cells by row,
// each its value in the context (positions without a cell are not visited, and
// none is created); a union's areas in turn, each evaluated once and walked the
// same way; any other value is its one element.
void for_each_element(expression const& value, context& c, element_visitor visit);

// The numbers of an argument value, by the walk above. An error element ends the
// evaluation with its error value (error_result); every other element must pass the
// predicate and convert, or "bad cast" leaves the collector.
void collect_numbers_checked(expression const& value, context& c, predicate accept,
                             number_sink add);
std::vector<double> collect_numbers_checked(expression const& value, context& c, predicate accept);
// An element that fails is skipped, unless `rethrow` holds for it: then its
// failure leaves the collector.
void collect_numbers_by_kind(expression const& value, context& c, predicate accept,
                             predicate rethrow, number_sink add);
std::vector<double> collect_numbers_by_kind(expression const& value, context& c, predicate accept,
                                            predicate rethrow);
// Every element that fails is skipped.
void collect_numbers(expression const& value, context& c, predicate accept, number_sink add);
std::vector<double> collect_numbers(expression const& value, context& c, predicate accept);

// The code of the first error value among the elements, else #VALUE!.
error::errors first_error_in(expression const& value, context& c);

// A value as a number; one that does not convert ends the evaluation
// (error_result) with its own error value, or #VALUE!.
double number_argument(expression const& value);

// Where an argument's value comes from, which decides what it contributes:
// cells (a range, a union, a single-cell reference), an array (an array
// constant or a computed block), or the formula itself (a constant, an
// operator's or a function's single value).
enum class argument_form { cells, array, direct };

// The form of an argument value by its kind: a single value is direct. (A cell
// reference reaches a range parameter as a range of its one cell.)
argument_form form_of(expression const& value);

// Visits what an argument stands for, in order: the existing cells' values of a
// range or of a union's areas, or a referenced cell's value; an array's
// elements; a direct value itself. False from the visit stops the walk.
void for_each_argument_element(expression const& value, argument_form form, context& c,
                               element_visitor visit);

// How a numeric aggregate reads cells and arrays.
enum class aggregate_reading {
    numbers, // only numbers and date-times count; texts and truth values are skipped
    a_form,  // a text counts 0, a truth value 1 or 0
    counted  // as numbers, and error values are skipped too (COUNT's cells)
};

// aggregate_element of a value that is no number.
bool aggregate_other_element(expression const& e, aggregate_reading reading, double& x);
// What a cell or array element gives an aggregate by the reading: true with the number,
// false for none; an error value that the reading does not skip ends the evaluation
// (error_result).
inline bool aggregate_element(expression const& e, aggregate_reading reading, double& x) {
    // A number, the commonest, without a call.
    if (is<number>(e)) {
        x = as<number>(e).c_double();
        return true;
    }
    return aggregate_other_element(e, reading, x);
}

// Hands the numbers of one argument to `add`. In cells and arrays: numbers and
// date-times, texts and truth values by the reading, empty cells skipped, and an
// error value ends the evaluation (error_result) with that error. A direct value
// converts (a truth value to 1 or 0, a text that reads as a number); one that
// does not ends the evaluation with its own error value or #VALUE!; a blank or
// omitted one gives none.
void aggregate_numbers(expression const& value, argument_form form, context& c,
                       aggregate_reading reading, number_sink add);
std::vector<double> aggregate_numbers(expression const& value, argument_form form, context& c,
                                      aggregate_reading reading = aggregate_reading::numbers);

// ---- Reading long cell ranges -----------------------------------------------------------

// A process-wide choice of a way of computing that gives the same results either way, on by
// default: tests and benchmarks turn it off to compare with the plain way.
class computing_switch {
public:
    bool on() const { return on_.load(std::memory_order_relaxed); }
    void set(bool on) { on_.store(on, std::memory_order_relaxed); }

private:
    std::atomic<bool> on_{true};
};

// Sets a switch for a scope and puts back what it was at the scope's end.
class switch_scope {
public:
    switch_scope(computing_switch& s, bool on) : switch_(s), was_(s.on()) { s.set(on); }
    switch_scope(switch_scope const&) = delete;
    switch_scope& operator=(switch_scope const&) = delete;
    ~switch_scope() { switch_.set(was_); }

private:
    computing_switch& switch_;
    bool was_;
};

// Whether reads of long ranges are kept; off, every read walks its cells.
computing_switch& kept_reads();

// What a read of a cell range's rows left, kept with the grid while the cells it took stand
// (cell_grid::find_read): a later read of the same columns from the same first row, by the
// next member of a filled-down running total or by another formula, goes on from the row
// where this one stopped instead of reading the rows again. Each cell's value is taken once,
// in row order, as a plain walk would take it; a formula cell computes when the read reaches
// it.
class running_read : public grid_memo {
public:
    // Takes the value of the next cell with a value; false: the read is complete whatever
    // rows follow (an error value that ends an aggregate), and no later row is read.
    virtual bool take(address2& cell, expression const& value, context& c) = 0;
    // The rows taken so far are all there will be for now.
    virtual void finish() {}
    // Takes the cells of the range's rows from `from` on, up to its last row or until the
    // read stops, and finishes: by take, cell by cell, unless a read takes them its own way.
    virtual void read_rows(static_range2 const& r, unsigned from, context& c);
    std::size_t held_bytes() const override { return sizeof(running_read); }

    unsigned next_row = 0; // the first row not taken yet
    bool stopped = false;  // take answered false
    bool busy = false;     // a read goes on now: a read it reaches does without
    bool noted = false;    // only noted: the next read of the same key is kept
};

// A read of a range's numbers by a reading (aggregate_element), handed over in bulk: the
// numbers of each run of cells as a plain array of doubles, in row order. An error value that
// the reading does not skip stops it. The base of kept reads that keep numbers: folds (sums,
// products, moments), and ordered structures (order statistics).
class numbers_read : public running_read {
public:
    explicit numbers_read(aggregate_reading reading) : reading_(reading) {}

    // The next numbers, in order.
    virtual void add(double const* x, std::size_t n) = 0;

    bool take(address2& cell, expression const& value, context& c) final;
    void read_rows(static_range2 const& r, unsigned from, context& c) final;
    // Ends the evaluation (error_result) with the error value that stopped the read, if any.
    void check() const {
        if (stopped) throw error_result(error_);
    }
    aggregate_reading reading() const { return reading_; }

private:
    aggregate_reading reading_;
    error::errors error_ = error::error_value;
};

// When kept_read keeps the read of a key: `first`, at the second time the key is asked for
// (the first is read plainly, so that a key asked for once, as a window moving with its
// formula asks, costs nothing to keep); `second`, the same, with the first ask noted by a
// read of its own (a read that costs more than a plain walk, worth it only where it is read
// again).
enum class keep_reads { first, second };

// Ranges of fewer rows are read afresh each time: a kept read costs more than they do.
constexpr unsigned long_read_rows = 32;

// Whether a read of the range may be kept: a long range on a grid, with kept reads on. A
// caller that prepares a kept read asks first, so that a short range costs nothing more.
inline bool keeps_reads(static_range2 const& r) {
    return r.grid() && r.area().height() >= long_read_rows && kept_reads().on();
}

// Takes the cells of the range's rows from `from` on into the read (running_read::read_rows).
inline void read_rows(static_range2 const& r, unsigned from, running_read& read, context& c) {
    read.read_rows(r, from, c);
}

// The read kept under `key` (the kind of read and all it depends on besides the range; the
// range's columns and first row are added to it) for the range's columns from its first row,
// brought up to the range's last row: a kept read that ended at or above that row goes on,
// any other starts as a copy of `start`. Null where none is kept (a short range, a key that
// does not fit, or the same read going on around this one): the caller reads the range
// itself. A read that fails is not kept. `beside` names further columns of the grid whose
// cells the read takes at the rows it reads (moved by their rows_below), whose change drops
// it too.
std::shared_ptr<running_read> kept_running_read(static_range2 const& r, read_key key, context& c,
                                                function_ref<std::shared_ptr<running_read>()> make,
                                                keep_reads keep,
                                                read_columns const* beside = nullptr,
                                                std::size_t beside_count = 0);

template <class Read>
std::shared_ptr<Read> kept_read(static_range2 const& r, read_key const& key, context& c,
                                Read const& start, keep_reads keep = keep_reads::first,
                                read_columns const* beside = nullptr,
                                std::size_t beside_count = 0) {
    if (!keeps_reads(r)) return nullptr;
    return std::static_pointer_cast<Read>(kept_running_read(
        r, key, c,
        [&start]() -> std::shared_ptr<running_read> { return std::make_shared<Read>(start); }, keep,
        beside, beside_count));
}

// A fold of numbers whose state is plain data (a few doubles): State declares `static
// constexpr char const* name`, which tells folds apart among kept reads, and `void
// add(double)`.
struct number_fold {
    char const* name;
    void* state;
    std::size_t bytes;
    void (*add)(void* state, double const* x, std::size_t n);
};

template <class State>
number_fold fold_of(State& s) {
    static_assert(std::is_trivially_copyable_v<State>, "a fold's state is plain data");
    return {State::name, &s, sizeof(State), [](void* p, double const* x, std::size_t n) {
                State& state = *static_cast<State*>(p);
                for (std::size_t i = 0; i < n; ++i)
                    state.add(x[i]);
            }};
}

// aggregate_numbers into a fold: the numbers of a long cell range go on from a kept read
// of the same fold, reading and state over the same columns from the same first row, so
// that a running total filled down costs each member its new rows.
void fold_numbers(expression const& value, argument_form form, context& c,
                  aggregate_reading reading, number_fold const& fold);

// The cells of a range that hold a value, and those among them whose value passes a test.
struct cell_counts {
    double cells = 0;
    double passing = 0;
};

// Counts the cells of a range, by a kept read where the range is long: a count filled down
// costs each member its new rows.
cell_counts count_cells(static_range2 const& r, context& c, predicate test);

// Whether a value counts for COUNT: a number or date-time; given directly also a
// truth value or a text that reads as a number.
bool counts_as_number(expression const& element, argument_form form);

// The sum over positions of the products of the numbers at the same position of cell ranges
// (SUMPRODUCT), each read as to_matrix reads it with texts as 0, in row-major order, by a kept
// read: filled down, each member costs its new rows. The first error value of the first range
// that holds one ends the evaluation (error_result). False where no kept read applies (ranges
// on several grids, of other shapes or rows, short, kept reads off): the caller reads the
// ranges itself.
bool sum_of_products(static_range2 const* const* ranges, std::size_t count, context& c,
                     double& total);

// A rectangle of numbers, row-major.
struct number_matrix {
    std::vector<double> values;
    unsigned width = 0;
    unsigned height = 0;

    std::size_t size() const { return values.size(); }
    double operator()(unsigned column, unsigned row) const { return values[column + row * width]; }
    double& operator()(unsigned column, unsigned row) { return values[column + row * width]; }
};

// An argument value as a matrix: an array or computed range with its shape, a
// cell range with every position (absent and empty cells are 0), any other value
// as 1 x 1. An error value among them ends the evaluation (error_result) with
// itself; an element that does not convert, or a union, fails with "bad cast".
// With `texts_are_zero` a text element counts as 0 (SUMPRODUCT).
number_matrix to_matrix(expression const& value, context& c, bool texts_are_zero = false);

// One number at each position of an argument value, row-major: positions whose
// value is no number (text, truth value, blank, absent cell) hold none.
struct positioned_numbers {
    // (position, number), by position.
    std::vector<std::pair<unsigned, double>> numbers;
    // How many positions there are, and their shape (1 x 1 for a single value).
    unsigned count = 0;
    unsigned width = 0;
    unsigned height = 0;
};

// Reads an argument value position by position: an array, a computed range or
// a cell range by their elements, a blank or missing value as no position, any
// other value as one position, converted. The first error value among the
// elements ends the evaluation (error_result), as does a value that does not convert.
positioned_numbers read_positions(expression const& value, context& c);

// When two argument values' sizes are compared: after both were read (an error
// inside either is the result first), or before any cell is read.
enum class size_check { after_reading, before_reading };

// The numbers standing at the same position of two argument values, read in
// that order by read_positions; a position where either holds no number drops out.
// Values of different sizes compared before reading pair nothing.
struct number_pairs {
    bool sizes_differ = false;
    // The shape of x.
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::pair<double, double>> numbers;
};
number_pairs pair_positions(expression const& x, expression const& y, context& c,
                            size_check sizes = size_check::after_reading);

} // namespace Orvex::Spreadsheet::Expression
