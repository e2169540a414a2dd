// How worksheet functions read their arguments: element predicates, the guarded
// conversion, the walk over arrays, ranges and unions, the collectors that
// flatten an argument into numbers, and the reading of an argument as a matrix.
#pragma once

#include <orvex/expression/xpr.hpp>

#include <exception>
#include <memory>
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

// The numbers of an argument value, by the walk above. Every element must pass
// the predicate and convert, or "bad cast" leaves the collector.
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

// What an element of an array or range does when it does not count.
enum class rejected_element {
    skipped,            // left out, error values too
    skipped_but_errors, // left out; an error value ends the walk
    fails               // ends the walk
};

// How a list function (SUM, PRODUCT, GCD...) reads one argument value.
struct list_rule {
    // Which elements of arrays and ranges count.
    predicate element;
    rejected_element on_rejected;
    // A union is walked area by area; otherwise it is a direct value, which fails.
    bool walks_unions;
    // Which direct values (any but arrays and ranges) may convert.
    predicate direct;
    // A direct text that reads as no number is left out instead of failing.
    bool skips_unreadable_text;
};

// Hands the numbers of one argument value to `add`: arrays and ranges through
// their elements, a blank or missing value gives none, any other value converts
// itself. A failure ends the evaluation (error_result) with the first error
// value among the argument's elements, or #VALUE!.
void walk_list(expression const& value, context& c, list_rule const& rule, number_sink add);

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
// as 1 x 1. An element that does not convert, or a union, fails with "bad cast".
number_matrix to_matrix(expression const& value, context& c);

// One number at each position of an argument value, row-major: positions whose
// value is no number (text, truth value, blank, absent cell) hold none.
struct positioned_numbers {
    // (position, number), by position.
    std::vector<std::pair<unsigned, double>> numbers;
    // How many positions there are.
    unsigned count = 0;
};

// Reads an argument value position by position: an array, a computed range or
// a cell range by their elements, a blank or missing value as no position, any
// other value as one position, converted. The first error value among the
// elements ends the evaluation (error_result), as does a value that does not convert.
positioned_numbers read_positions(expression const& value, context& c);

// The numbers standing at the same position of two argument values, read in
// that order by read_positions; a position where either holds no number drops out.
struct number_pairs {
    bool sizes_differ = false;
    std::vector<std::pair<double, double>> numbers;
};
number_pairs pair_positions(expression const& x, expression const& y, context& c);

} // namespace Orvex::Spreadsheet::Expression
