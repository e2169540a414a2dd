// The shape every worksheet-function class shares. A class names itself and
// supplies its computation; the bases here give it the constructors, the
// evaluation of its arguments, the conversions, the mapping of failures to error
// values, clone, the formula texts, its pool and its entry in a library table.
#pragma once

#include <orvex/expression/collectors.hpp>
#include <orvex/expression/formula.hpp>
#include <orvex/expression/function_library.hpp>

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// Argument forms besides a fixed count: any number of arguments, or a first one
// followed by any number.
constexpr int list_form = variable_arguments;
constexpr int first_and_list_form = variable_arguments + 1;

// A failure met while an argument was evaluated: it leaves the function as it came.
struct argument_failure {
    std::exception_ptr inner;
};

// The argument evaluated, and what that gives evaluated once more: a reference
// yields its cell's value, a name what it stands for, a function its result.
inline expression const& argument_value(expression const& argument, context& c) {
    return argument(c)(c);
}

// argument_value inside a computation: its failures pass the handlers unchanged.
expression const& guarded_argument_value(expression const& argument, context& c);

// An argument evaluated once, with where its value comes from: a cell reference,
// or a single-cell reference that a name or a function gives, yields its cell's
// value as cells. Its failures pass the handlers unchanged.
struct evaluated_argument {
    expression const& value;
    argument_form form;
};
evaluated_argument guarded_evaluated_argument(expression const& argument, context& c);

// The range of one cell that a cell reference stands for where a parameter takes a
// range. It lives beside the evaluation that reads it and registers on no cell: the
// reference it stands for already ties the formula to the cell.
class one_cell_range {
public:
    static_range2 const& of(single_reference2 const& cell);

private:
    std::optional<static_range2> range_;
};

// An argument where a parameter takes a range: as argument_value gives it, except
// that a cell reference, written, a name standing for one or one that a function
// gives (INDIRECT, OFFSET, INDEX, CHOOSE, IF), is the range of its one cell, kept in
// `one_cell`.
expression const& range_argument_value(expression const& argument, context& c,
                                       one_cell_range& one_cell);
// The same inside a computation: its failures pass the handlers unchanged.
expression const& guarded_range_argument_value(expression const& argument, context& c,
                                               one_cell_range& one_cell);

// An argument that the function hands on as its result (IF's and CHOOSE's values): a
// reference as it stands, one cell's included, anything else its value. Its failures
// pass the handlers unchanged.
expression const& guarded_handed_on(expression const& argument, context& c);

// An array gives its first element, any other value itself; null for an array
// without elements.
expression const* first_element(expression const& value);

// A value given where one value is taken, outside array formulas: a range gives the
// cell of it that the row of `here` crosses (a range one column wide) or its column
// crosses (one row wide), a one-cell range that cell; #VALUE! for a range that neither
// crosses, a range of several rows and columns, a union or no cell to cross from; #REF!
// for a range into a deleted worksheet. Any other value stands as it is.
expression const& one_value_of(expression const& value, address2 const* here);
// The same from the context's cell, which a range of several cells marks as having
// crossed a range.
expression const& one_value_of(expression const& value, context& c);

// A computed number as a result: #NUM! when it is infinite or not a number.
expression* number_result(double x);

// x rounded down to a whole number; #NUM! where no int holds it.
int whole_number(double x);

// Where a decimal rounding goes.
enum class rounding { half_away, toward_zero, away_from_zero };

// x rounded at `digits` decimals (negative ones: tens, hundreds...; a fraction
// is cut toward zero) as its 15 significant decimal digits read it: 1.005 is
// 1.00500000000000 and rounds half away to 1.01, 1.99999999999 toward zero to 1.
// A cut just after the 15 digits gives them; one beyond them leaves x, except a
// cut at the decimal point, which is exact.
double round_decimal(double x, double digits, rounding direction = rounding::half_away);

// The error code of the first error among the values, else #VALUE!.
error::errors first_error_of(expression const* const* values, std::size_t count);

// The error value that the exception in flight maps to: an invalid argument the
// one its throw names. Rethrows what is not handled: argument failures as they
// came, any other std::exception as "name: complaint" when a complaint is given,
// else unchanged; what derives from no exception class always as it came.
error::errors failure_code(expression const* const* values, std::size_t count, char const* name,
                           char const* complaint);

// "NAME(" the arguments' texts joined by "," ")".
std::string call_text(char const* name, formula::arguments const& arguments, context& c, bool xml);
// The same, added to out.
void append_call_text(std::string& out, char const* name, formula::arguments const& arguments,
                      context& c, bool xml);

// A number parameter that takes the value D when the argument is omitted.
template <int D>
struct defaults_to {
    double value;
    operator double() const { return value; }
};

// A number parameter that takes the value D when the argument is left out at the end of the
// call; written empty ("MOD(7,)") it reads as a blank does, 0.
template <int D>
struct defaults_when_left_out {
    double value;
    operator double() const { return value; }
};

// A truth-value parameter that is FALSE when the argument is omitted.
struct defaults_to_false {
    bool value;
    operator bool() const { return value; }
};

// How a date parameter reads a number from -1 to below 0, whose whole part is
// day 0: as that day, or as no date ("bad cast").
enum class below_zero { day_zero, no_date };

// A date parameter: the whole day that a number (its whole part, 0 to 2958465;
// day 60 is the phantom 1900-02-29), a date text, a truth value or a blank
// converts to under the accepted kinds; anything else fails as "bad cast".
datetime date_value_of(expression const& v, predicate accept, below_zero rule);
// The date's count of days from 1899-12-31 (the phantom day counts as 1900-03-01).
long long days_of(datetime const& d);

template <below_zero Rule = below_zero::day_zero>
struct date_parameter {
    datetime value;

    static date_parameter of(expression const& v, predicate accept = &accept_any) {
        return {date_value_of(v, accept, Rule)};
    }
    long long days() const { return days_of(value); }
};

// How an argument value becomes the parameter P of a computation.
template <class P>
struct parameter;

template <>
struct parameter<double> {
    static double convert(expression const& v, predicate accept) {
        return xpr_if<number>(v, accept).c_double();
    }
};

// A truth-value parameter: numbers are TRUE unless 0, texts "TRUE" or not.
template <>
struct parameter<bool> {
    static bool convert(expression const& v, predicate) { return xpr<booleanx>(v).c_bool(); }
};

template <int D>
struct parameter<defaults_to<D>> {
    static defaults_to<D> convert(expression const& v, predicate accept) {
        if (is<missing>(v)) return {static_cast<double>(D)};
        return {parameter<double>::convert(v, accept)};
    }
};

template <int D>
struct parameter<defaults_when_left_out<D>> {
    static defaults_when_left_out<D> convert(expression const& v, predicate accept) {
        if (is<missing>(v) && !written_empty(v)) return {static_cast<double>(D)};
        return {parameter<double>::convert(v, accept)};
    }
};

// A number parameter whose default the computation works out: none when the argument is
// left out or written empty.
template <>
struct parameter<std::optional<double>> {
    static std::optional<double> convert(expression const& v, predicate accept) {
        if (is<missing>(v)) return std::nullopt;
        return parameter<double>::convert(v, accept);
    }
};

template <>
struct parameter<defaults_to_false> {
    static defaults_to_false convert(expression const& v, predicate accept) {
        if (is<missing>(v)) return {false};
        return {parameter<bool>::convert(v, accept)};
    }
};

template <below_zero Rule>
struct parameter<date_parameter<Rule>> {
    static date_parameter<Rule> convert(expression const& v, predicate accept) {
        return date_parameter<Rule>::of(v, accept);
    }
};

// The options of a function class, in one value the compiler checks. A class
// declares its own, starting from its name:
//   static constexpr function_traits traits = function_traits("MROUND").arrays_whole();
struct function_traits {
    // The upper-case name formula text calls it by and its texts print.
    char const* name;
    // Number parameters: an array argument gives its first element (an empty one
    // makes the result #VALUE!); otherwise it goes to the conversion whole.
    bool array_step = true;
    // Number parameters: which kinds of value may convert.
    predicate accept = &accept_any;
    // A failure that is no error value leaves as "name: " and this complaint (null:
    // as it came).
    char const* catch_all = nullptr;
    // A parameter taken whole reads a cell reference as its cell's value, not as a
    // range of one cell (TYPE).
    bool cells_as_values = false;
    // Whether an option that only number functions read was set.
    bool number_options = false;
    // How an array formula hands it its arguments, when the class says: otherwise
    // its base's way (one value each for numbers and single values, whole lists).
    argument_kinds kinds;

    constexpr explicit function_traits(char const* n) : name(n) {}

    constexpr function_traits arrays_whole() const {
        function_traits t = *this;
        t.array_step = false;
        t.number_options = true;
        return t;
    }
    constexpr function_traits accepting(predicate p) const {
        function_traits t = *this;
        t.accept = p;
        t.number_options = true;
        return t;
    }
    constexpr function_traits catching_all(char const* complaint = "unexpected error") const {
        function_traits t = *this;
        t.catch_all = complaint;
        return t;
    }
    constexpr function_traits reading_cells_as_values() const {
        function_traits t = *this;
        t.cells_as_values = true;
        return t;
    }
    // Its parameters in order, the last standing for the rest:
    //   function_traits("COUNTIF").taking(whole, one_value)
    template <class... K>
    constexpr function_traits taking(K... k) const {
        static_assert(sizeof...(K) > 0 && sizeof...(K) <= argument_kinds::most,
                      "one kind per parameter");
        function_traits t = *this;
        argument_kind const all[] = {k...};
        t.kinds = argument_kinds();
        for (argument_kind a : all)
            t.kinds.kinds[t.kinds.count++] = a;
        return t;
    }
};

namespace detail {

template <class M>
struct compute_signature;
template <class C, class R, class... P>
struct compute_signature<R (C::*)(P...) const> {
    typedef std::tuple<std::decay_t<P>...> parameters;
};

template <class A>
constexpr bool is_argument =
    std::is_convertible_v<A, expression*> || std::is_convertible_v<A, expression_ptr>;

inline expression_ptr take(expression* e) {
    return expression_ptr(e);
}
inline expression_ptr take(expression_ptr e) {
    return e;
}

} // namespace detail

// The base of every function class. Derived declares its options as
// `static constexpr function_traits traits` and its computation.
template <class Derived, int Form>
class function : public formula, public mem_manager<Derived, 1024> {
public:
    static constexpr int slots = Form == first_and_list_form ? variable_arguments : Form;
    // How an array formula hands the arguments of a class that does not say.
    static constexpr argument_kind default_kind = argument_kind::one_value;
    static constexpr int form = Form;

    function() = default;
    function(function const&) = default;
    function& operator=(function const&) = default;

    // The arguments of a fixed count, raw pointers taken over or shared pointers shared.
    template <class... A, std::enable_if_t<sizeof...(A) == Form && 0 < Form &&
                                               Form<list_form && (detail::is_argument<A> && ...),
                                                    int> = 0> explicit function(A... a) {
        (arguments_.push_back(detail::take(a)), ...);
    }
    template <int F = Form, std::enable_if_t<F == list_form, int> = 0>
    explicit function(std::vector<expression_ptr> const& list)
        : formula(list.begin(), list.end()) {}
    template <int F = Form, std::enable_if_t<F == list_form, int> = 0>
    explicit function(std::vector<expression*> const& list) {
        take_list(list);
    }
    template <int F = Form, std::enable_if_t<F == first_and_list_form, int> = 0>
    function(expression_ptr first, std::vector<expression_ptr> const& list) {
        arguments_.push_back(std::move(first));
        arguments_.insert(arguments_.end(), list.begin(), list.end());
    }
    template <int F = Form, std::enable_if_t<F == first_and_list_form, int> = 0>
    function(expression* first, std::vector<expression*> const& list) {
        arguments_.emplace_back(first);
        take_list(list);
    }

    function* clone() const override { return new Derived(derived()); }
    std::string std_string(context& c) const override {
        return call_text(Derived::traits.name, arguments_, c, false);
    }
    std::string xml_string(context& c) const override {
        return call_text(Derived::traits.name, arguments_, c, true);
    }
    // Straight into the text, where no class below this one writes its own.
    void append_xml_string(std::string& out, context& c) const override {
        constexpr bool own = !std::is_same_v<decltype(&Derived::xml_string),
                                             std::string (function::*)(context&) const>;
        // Functions share one kind: the type information tells a class derived from
        // Derived (which may write its own text) apart.
        if (!own && &typeid(*this) == &typeid(Derived))
            append_call_text(out, Derived::traits.name, arguments_, c, true);
        else
            out += xml_string(c);
    }

    // Whether the i-th parameter takes a range: one taken whole (a list's or an
    // array's, which an array formula hands on as it stands). Templates, so that
    // they are read only where a call uses them: Derived is incomplete while this
    // class is.
    template <class D = Derived>
    static constexpr bool takes_range(std::size_t i) {
        return !D::traits.cells_as_values && argument_kinds::is_whole(D::traits.kinds.of(i));
    }
    template <std::size_t N, class D = Derived>
    static constexpr bool takes_ranges() {
        for (std::size_t i = 0; i < N; ++i)
            if (takes_range<D>(i)) return true;
        return false;
    }

protected:
    Derived const& derived() const { return static_cast<Derived const&>(*this); }

    // Where the arguments of a call of N arguments keep the ranges their cell
    // references stand for: none when no parameter takes a range.
    template <std::size_t N>
    using one_cell_ranges = std::array<one_cell_range, takes_ranges<N>() ? N : 0>;

    // Evaluates the arguments in order, a parameter that takes a range by
    // range_argument_value; then, with the array step, gives an array its first
    // element; false (result #VALUE!) for an empty array.
    template <bool ArrayStep, std::size_t N>
    bool argument_values(context& c, std::array<expression const*, N>& v,
                         one_cell_ranges<N>& cells) const {
        for (std::size_t i = 0; i < N; ++i) {
            if constexpr (takes_ranges<N>()) {
                if (takes_range(i)) {
                    v[i] = &range_argument_value(*arguments_.at(i), c, cells[i]);
                    continue;
                }
            }
            v[i] = &argument_value(*arguments_.at(i), c);
        }
        if constexpr (ArrayStep)
            for (expression const*& p : v)
                if (!(p = first_element(*p))) return false;
        return true;
    }
    template <bool ArrayStep, std::size_t N>
    bool argument_values(context& c, std::array<expression const*, N>& v) const {
        static_assert(!takes_ranges<N>(),
                      "a parameter that takes a range needs its one-cell range");
        one_cell_ranges<N> none;
        return argument_values<ArrayStep>(c, v, none);
    }

    // Inside a catch block: stores the error value of the exception in flight.
    expression const& fail(expression const* const* values, std::size_t count) const {
        return set_error(
            failure_code(values, count, Derived::traits.name, Derived::traits.catch_all));
    }

    // For the bases whose arguments are no number parameters.
    static constexpr bool without_number_options() { return !Derived::traits.number_options; }

    expression const& store(double x) const { return set_number(x); }
    expression const& store(std::string text) const {
        return set_expression(shared_text(std::move(text)));
    }
    expression const& store(expression* e) const { return set_expression(e); }
    expression const& store(bool x) const { return set_boolean(x); }
    expression const& store(result_slot&& r) const { return set_expression(std::move(r)); }

private:
    void take_list(std::vector<expression*> const& list) {
        for (expression* e : list)
            arguments_.emplace_back(e);
    }
};

// A function of numbers. Derived declares `compute` over its parameters (double,
// or defaults_to<D> and its kin above for an optional one) returning a double or a text; each
// argument value is converted in order before it computes. An array argument
// gives its first element unless its traits take arrays whole; their `accept`
// may reject kinds of value before conversion.
template <class Derived, int N>
class number_function : public function<Derived, N> {
public:
    using function<Derived, N>::function;

    expression const& operator()(context& c) const override {
        static_assert(takes_numbers_one_at_a_time(),
                      "number parameters take one value each, never a whole range");
        if constexpr (N == 0) {
            try {
                return this->store(this->derived().compute());
            } catch (...) {
                return this->fail(nullptr, 0);
            }
        } else {
            std::array<expression const*, N> v;
            if (!this->template argument_values<Derived::traits.array_step>(c, v))
                return this->set_error(error::error_value);
            try {
                return compute_from(v, std::make_index_sequence<N>());
            } catch (...) {
                return this->fail(v.data(), N);
            }
        }
    }

private:
    static constexpr bool takes_numbers_one_at_a_time() {
        for (int i = 0; i < Derived::traits.kinds.count; ++i)
            if (argument_kinds::is_whole(Derived::traits.kinds.kinds[i])) return false;
        return true;
    }

    template <std::size_t... I>
    expression const& compute_from(std::array<expression const*, N> const& v,
                                   std::index_sequence<I...>) const {
        typedef typename detail::compute_signature<decltype(&Derived::compute)>::parameters p;
        static_assert(std::tuple_size_v<p> == N, "compute takes one parameter per argument");
        // Braces convert in argument order.
        std::tuple<std::tuple_element_t<I, p>...> const converted{
            parameter<std::tuple_element_t<I, p>>::convert(*v[I], Derived::traits.accept)...};
        return this->store(this->derived().compute(std::get<I>(converted)...));
    }
};

// A function that takes its argument values whole: Derived declares
// compute(context&, expression const&...) returning a double, a text or a new value.
template <class Derived, int N>
class value_function : public function<Derived, N> {
public:
    using function<Derived, N>::function;

    expression const& operator()(context& c) const override {
        static_assert(value_function::without_number_options(),
                      "arguments taken whole have no array step or accepted kinds");
        std::array<expression const*, N> v;
        typename value_function::template one_cell_ranges<N> cells;
        this->template argument_values<false>(c, v, cells);
        try {
            return compute_from(c, v, std::make_index_sequence<N>());
        } catch (...) {
            return this->fail(v.data(), N);
        }
    }

private:
    template <std::size_t... I>
    expression const& compute_from(context& c, std::array<expression const*, N> const& v,
                                   std::index_sequence<I...>) const {
        return this->store(this->derived().compute(c, *v[I]...));
    }
};

// A function over a list of arguments: Derived declares compute(context&), which
// evaluates its arguments in turn (guarded_argument_value, for_each_number) and
// ends with an error value by throwing error_result.
template <class Derived, int Form = list_form>
class list_function : public function<Derived, Form> {
public:
    using function<Derived, Form>::function;
    // A list is read whole: its ranges and arrays are the numbers it walks.
    static constexpr argument_kind default_kind = argument_kind::whole;

    expression const& operator()(context& c) const override {
        static_assert(list_function::without_number_options(),
                      "list arguments have no array step or accepted kinds");
        try {
            return this->store(this->derived().compute(c));
        } catch (...) {
            return this->fail(nullptr, 0);
        }
    }

    // The same numbers into a fold's state (fold_numbers): a long cell range goes on from
    // a kept read of the same fold.
    template <class State>
    void fold_arguments(context& c, aggregate_reading reading, State& state,
                        std::size_t first = 0) const {
        number_fold const fold = fold_of(state);
        for (std::size_t i = first; i < this->size(); ++i) {
            evaluated_argument const a = guarded_evaluated_argument(*this->args()[i], c);
            fold_numbers(a.value, a.form, c, reading, fold);
        }
    }

protected:
    // Hands the numbers of the arguments from `first` on to `add`, in order, by
    // aggregate_numbers; the first one that fails ends the evaluation and the
    // later ones are not evaluated.
    void for_each_number(context& c, aggregate_reading reading, number_sink add,
                         std::size_t first = 0) const {
        for (std::size_t i = first; i < this->size(); ++i) {
            evaluated_argument const a = guarded_evaluated_argument(*this->args()[i], c);
            aggregate_numbers(a.value, a.form, c, reading, add);
        }
    }
    std::vector<double> numbers_of_arguments(context& c,
                                             aggregate_reading reading = aggregate_reading::numbers,
                                             std::size_t first = 0) const {
        std::vector<double> out;
        for_each_number(
            c, reading, [&out](double x) { out.push_back(x); }, first);
        return out;
    }
};

// A new function object of class F over a call's arguments: a fixed count takes
// the first ones (missing values make up for absent ones), a list takes them all.
template <class F>
expression* create_function(std::vector<expression_ptr> const& arguments) {
    std::unique_ptr<F> f(new F);
    if constexpr (F::slots == variable_arguments) {
        f->args() = arguments;
        // The first argument stands, missing where the call has none.
        if constexpr (F::form == first_and_list_form)
            if (arguments.empty()) f->args().push_back(expression_ptr(new missing));
    } else {
        for (int i = 0; i < F::slots; ++i)
            f->args().push_back(static_cast<std::size_t>(i) < arguments.size()
                                    ? arguments[i]
                                    : expression_ptr(new missing));
    }
    return f.release();
}

// How an array formula hands class F its arguments: as its traits say, else its
// base's way.
template <class F>
constexpr argument_kinds kinds_of() {
    return F::traits.kinds.count ? F::traits.kinds : argument_kinds(F::default_kind);
}

// Class F as its library lists it.
template <class F>
constexpr function_implementation implementation() {
    return {F::traits.name, F::slots, kinds_of<F>(), &create_function<F>};
}

} // namespace Orvex::Spreadsheet::Expression
