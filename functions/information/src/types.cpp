// The tests of a value's kind, N, NA, TYPE and ERROR.TYPE. Each looks at the exact
// kind of its argument's value, converting only where it says so.
#include <orvex/functions/information.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::Information {

namespace {

// The error code of an error value, or of a computed range's first element;
// false for anything else, an array included.
bool error_code(expression const& value, error::errors& code) {
    if (is<error>(value)) {
        code = as<error>(value).get_error_type();
        return true;
    }
    if (!is<auto_range>(value)) return false;
    try {
        code = xpr<error>(value).get_error_type();
        return true;
    } catch (std::bad_cast const&) {
        return false;
    }
}

// Whether the floor of the value is even, exactly: every double beyond 2^53 is
// a whole even number, and fmod is exact.
bool floor_is_even(expression const& value) {
    double const x = xpr<number>(value).c_double();
    if (!std::isfinite(x)) throw error_result(error::error_num);
    return std::fmod(std::floor(x), 2.0) == 0;
}

} // namespace

bool isblank::compute(context&, expression const& value) const {
    return is<blank>(value);
}

bool iserr::compute(context&, expression const& value) const {
    error::errors code;
    return error_code(value, code) && code != error::error_na;
}

bool iserror::compute(context&, expression const& value) const {
    return is<error>(value);
}

bool iseven::compute(context&, expression const& value) const {
    return floor_is_even(value);
}

bool islogical::compute(context&, expression const& value) const {
    return is<booleanx>(value);
}

bool isna::compute(context&, expression const& value) const {
    error::errors code;
    return error_code(value, code) && code == error::error_na;
}

bool isnontext::compute(context&, expression const& value) const {
    return !is<string>(value);
}

bool isnumber::compute(context&, expression const& value) const {
    return is<number>(value);
}

bool isodd::compute(context&, expression const& value) const {
    return !floor_is_even(value);
}

bool istext::compute(context&, expression const& value) const {
    return is<string>(value);
}

double n::compute(context&, expression const& value) const {
    // A text is 0, whatever it reads as; so is an array starting with one.
    expression const* const first = first_element(value);
    if (!first || is<string>(*first)) return 0;
    try {
        return xpr<number>(value).c_double();
    } catch (std::bad_cast const&) {
        if (is<error>(value)) throw error_result(as<error>(value).get_error_type());
        return 0;
    }
}

double type::compute(context& c, expression const& value) const {
    // A range of one cell is its cell's value.
    if (is<static_range2>(value) && as<static_range2>(value).size() == 1)
        return compute(c, one_value_of(value, c));
    if (is<number>(value) || is<datetime>(value) || is<blank>(value)) return 1;
    if (is<string>(value)) return 2;
    if (is<booleanx>(value)) return 4;
    if (is<error>(value)) return 16;
    if (is<array>(value)) return 64;
    throw error_result(error::error_value);
}

double errortype::compute(context&, expression const& value) const {
    error::errors code;
    if (!error_code(value, code)) throw error_result(error::error_na);
    return static_cast<double>(code) + 1;
}

} // namespace Orvex::Spreadsheet::Expression::Information
