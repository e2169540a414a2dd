/*
 * Supplies the steps spreadsheet functions share: evaluating arguments, reducing ranges to one
 * value, converting and rounding numbers, writing calls as text and sorting out failures. The
 * guarded functions wrap whatever an argument's evaluation throws in argument_failure.
 * failure_code later unwraps that and lets the inner exception travel on, while bad casts,
 * error_result and invalid_arg from the function's own work become error codes.
 */
#include <orvex/expression/function.hpp>

#include <orvex/calendar/day_count.hpp>
#include <orvex/expression/reference.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

namespace {

// "name: text", the function's name in lower case.
std::string named_message(char const* name, std::string_view text) {
    std::string out(name);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& ch : out)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    out += ": ";
    out += text;
    return out;
}

} // namespace

invalid_arg::invalid_arg(int code, error::errors result, function_traits const& of,
                         std::string_view text)
    : invalid_arg(code, result, named_message(of.name, text)) {}

expression const& guarded_argument_value(expression const& argument, context& c) {
    try {
        return argument_value(argument, c);
    } catch (...) {
        throw argument_failure{std::current_exception()};
    }
}

// A cell reference counts as cells whether it is the argument itself or what the argument
// evaluates to, as with a name. Only other values have their form taken from form_of.
evaluated_argument guarded_evaluated_argument(expression const& argument, context& c) {
    try {
        if (is<single_reference2>(argument)) return {argument(c), argument_form::cells};
        expression const& r = argument(c);
        if (is<single_reference2>(r)) return {r(c), argument_form::cells};
        expression const& v = r(c);
        return {v, form_of(v)};
    } catch (...) {
        throw argument_failure{std::current_exception()};
    }
}

// The range lives in this object and is replaced by the next call, so the returned reference lasts
// no longer than that. The cell's grid is dereferenced, which is why range_argument_value checks
// valid() first.
static_range2 const& one_cell_range::of(single_reference2 const& cell) {
    unsigned const column = cell.get_column_index(), row = cell.get_row_index();
    range_.emplace(*cell.grid(), rectangle{column, row, column, row}, nullptr, false);
    range_->set_unlinked();
    return *range_;
}

expression const& range_argument_value(expression const& argument, context& c,
                                       one_cell_range& one_cell) {
    expression const& r = is<single_reference2>(argument) ? argument : argument(c);
    if (is<single_reference2>(r) && as<single_reference2>(r).valid())
        return one_cell.of(as<single_reference2>(r));
    return r(c);
}

expression const& guarded_range_argument_value(expression const& argument, context& c,
                                               one_cell_range& one_cell) {
    try {
        return range_argument_value(argument, c, one_cell);
    } catch (...) {
        throw argument_failure{std::current_exception()};
    }
}

// Unlike guarded_evaluated_argument, this returns a cell reference itself instead of the value it
// leads to.
expression const& guarded_handed_on(expression const& argument, context& c) {
    try {
        if (is<single_reference2>(argument)) return argument;
        expression const& r = argument(c);
        if (is<single_reference2>(r)) return r;
        return r(c);
    } catch (...) {
        throw argument_failure{std::current_exception()};
    }
}

// An empty array gives a null pointer, which callers must check. Otherwise the pointer refers into
// the value passed in and owns nothing.
expression const* first_element(expression const& value) {
    if (!is<array>(value)) return &value;
    array const& a = static_cast<array const&>(value);
    return a.empty() ? nullptr : &a.get(0u);
}

expression const& one_value_of(expression const& value, address2 const* here) {
    // The common values are no ranges.
    if (is<number>(value) || is<string>(value)) return value;
    if (is<ranges>(value)) return error::instance(error::error_value);
    if (!is<static_range2>(value)) return value;
    auto const& range = as<static_range2>(value);
    if (!range.valid()) return error::instance(error::error_reference);
    rectangle const& area = range.area();
    unsigned column = area.column1, row = area.row1;
    bool const one_cell = area.column1 == area.column2 && area.row1 == area.row2;
    // A one-cell range needs no position. A larger one must be crossed with the row or column of
    // the calling cell, so without a position, or without a crossing, the result is the value
    // error.
    if (!one_cell && (!here || !range.prolonged_intersect_row_or_column(*here, column, row)))
        return error::instance(error::error_value);
    address2* const cell = range.grid()->find_cell(column, row);
    return cell ? cell->get_value() : blank::instance();
}

expression const& one_value_of(expression const& value, context& c) {
    if (is<number>(value) || is<string>(value)) return value;
    // The flag is set before the crossing is tried, so it is set even when that ends in an error.
    if (is<static_range2>(value) && as<static_range2>(value).size() != 1)
        c.set_crossed_a_range(true);
    return one_value_of(value, &c.get_current_address());
}

// The caller receives a newly allocated object; infinities and NaN become the num error instead of
// a number.
expression* number_result(double x) {
    if (!std::isfinite(x)) return new error(error::error_num);
    return new number(x);
}

int whole_number(double x) {
    double const f = std::floor(x);
    // Rounding is downward, so -2.5 gives -3. The negated test also turns NaN away, which would
    // pass a plain check for being out of range.
    if (!(f >= INT_MIN && f <= INT_MAX)) throw error_result(error::error_num);
    return static_cast<int>(f);
}

datetime date_value_of(expression const& v, predicate accept, below_zero rule) {
    // A number converts by its whole part, which a negative fraction has at day 0.
    if (rule == below_zero::no_date && is<number>(v) &&
        !(static_cast<number const&>(v).c_double() >= 0))
        throw_bad_cast();
    return xpr_if<datetime>(v, accept);
}

long long days_of(datetime const& d) {
    boost::gregorian::date const date = d.boost_date();
    return day_count(date.year(), date.month(), date.day());
}

// Works on 15 decimal digits instead of the binary value. For 2.345 to 2 digits the exponent is 0,
// so kept is 0 + 1 + 2 = 3: head is "234", rest starts with '5', half_away raises head to "235",
// and "235e-2" reads back as 2.35.
double round_decimal(double x, double digits, rounding direction) {
    if (x == 0 || !std::isfinite(x)) return x == 0 ? 0 : x;
    double const cut = std::trunc(digits);
    // Limiting the digits to 400 either way keeps the conversion to int in range for huge counts.
    int const d = cut > 400 ? 400 : cut < -400 ? -400 : static_cast<int>(cut);
    double const magnitude = std::fabs(x);
    fifteen_digits const fifteen = fifteen_digits_of(magnitude);
    std::string const digits15(fifteen.digits, 15);
    int const exponent = fifteen.exponent;
    // How many of the 15 digits stand before the cut.
    int const kept = exponent + 1 + d;
    // With more than 15 digits to keep, nothing is left to cut from the decimal form. Rounding to
    // a whole number uses the double itself here, since it can still hold a fraction past the
    // fifteenth digit.
    if (kept > 15 || (kept == 15 && d == 0)) {
        if (d != 0) return x;
        double const whole = direction == rounding::half_away     ? std::round(magnitude)
                             : direction == rounding::toward_zero ? std::floor(magnitude)
                                                                  : std::ceil(magnitude);
        return std::copysign(whole, x);
    }
    std::string head = kept > 0 ? digits15.substr(0, static_cast<std::size_t>(kept)) : "";
    // A negative kept means the cut lies above the leading digit. The "1" stands for a nonzero
    // remainder: 3 to -2 digits has kept -1, and away_from_zero makes it "1e2", while the other
    // directions give 0.
    std::string const rest = kept >= 0 ? digits15.substr(static_cast<std::size_t>(kept)) : "1";
    bool const up = direction == rounding::half_away ? kept >= 0 && !rest.empty() && rest[0] >= '5'
                    : direction == rounding::away_from_zero
                        ? rest.find_first_not_of('0') != std::string::npos
                        : false;
    if (up) {
        // One more at the last kept digit, carried.
        std::size_t i = head.size();
        // A carry through every digit lengthens head: 9.99 to 1 digit turns "99" into "00", then
        // "100", and "100e-1" is 10. An empty head becomes "1" the same way.
        while (i > 0 && head[i - 1] == '9')
            head[--i] = '0';
        if (i == 0)
            head.insert(head.begin(), '1');
        else
            ++head[i - 1];
    }
    if (head.find_first_not_of('0') == std::string::npos) return 0;
    head += 'e';
    head += std::to_string(-d);
    double result = 0;
    // Reading back can leave the range of a double: with a negative d that is an overflow and
    // gives a signed infinity, which number_result reports as the num error.
    if (std::from_chars(head.data(), head.data() + head.size(), result).ec != std::errc())
        return d < 0 ? std::copysign(HUGE_VAL, x) : 0;
    return std::copysign(result, x);
}

error::errors first_error_of(expression const* const* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (is<error>(*values[i])) return static_cast<error const&>(*values[i]).get_error_type();
    return error::error_value;
}

// Must be called while an exception is being handled, since the bare throw picks up the current
// one; with none, the program terminates.
error::errors failure_code(expression const* const* values, std::size_t count, char const* name,
                           char const* complaint) {
    try {
        throw;
    } catch (argument_failure const& f) {
        // Throwing from inside a handler bypasses the handlers beside it, so an argument's own bad
        // cast or error_result is not turned into a code here.
        std::rethrow_exception(f.inner);
    } catch (error_result const& e) {
        return e.code();
    } catch (std::bad_cast const&) {
        return first_error_of(values, count);
    } catch (invalid_arg const& e) {
        return e.result();
    } catch (std::exception const&) {
        // Without a complaint the original exception continues unchanged; with one, a
        // runtime_error carrying the function's name replaces it.
        if (!complaint) throw;
        throw std::runtime_error(named_message(name, complaint));
    }
}

std::string call_text(char const* name, formula::arguments const& arguments, context& c, bool xml) {
    std::string out;
    append_call_text(out, name, arguments, c, xml);
    return out;
}

void append_call_text(std::string& out, char const* name, formula::arguments const& arguments,
                      context& c, bool xml) {
    // Arguments left out at the end stay out, as they were written.
    std::size_t shown = arguments.size();
    // Counts back over trailing missing arguments whose written() is false. Missing ones before
    // the last shown argument still get their comma, so later arguments keep their positions.
    for (; shown > 0; --shown) {
        expression const& last = *arguments[shown - 1];
        if (!is<missing>(last) || as<missing>(last).written()) break;
    }
    out += name;
    out += '(';
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += ',';
        if (xml)
            arguments[i]->append_xml_string(out, c);
        else
            out += arguments[i]->std_string(c);
    }
    out += ')';
}

} // namespace Orvex::Spreadsheet::Expression
