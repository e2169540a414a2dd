// DOLLAR, FIXED and TEXT: numbers written as texts through the value model's
// number-format reader, never through the C library's formatting or its locale.
#include "arguments.hpp"

#include <orvex/conventions/number_format.hpp>
#include <orvex/conventions/text_match.hpp>

#include <cmath>

namespace Orvex::Spreadsheet::Expression::TextData {

namespace {

// Beyond this many decimals either way a power of ten leaves the doubles.
constexpr int max_decimals = 300;

// A flag: an array's first element; a text is "true" or "false" in any case,
// any other text fails.
bool flag_of(expression const& value) {
    expression const* const first = first_element(value);
    if (!first) throw std::bad_cast();
    if (!is<string>(*first)) return xpr<booleanx>(*first).c_bool();
    bool flag = false;
    if (!read_truth(static_cast<string const&>(*first).text(), flag)) throw std::bad_cast();
    return flag;
}

} // namespace

std::string round_format(double x, int decimals, bool grouped, bool currency) {
    if (decimals > max_decimals || decimals < -max_decimals) throw error_result(error::error_value);
    // Rounded first, as its 15 digits read, so a negative number that rounds to 0
    // has no sign.
    double const rounded = round_decimal(x, decimals);
    if (!std::isfinite(rounded)) throw error_result(error::error_num);
    std::string pattern = grouped ? "#,##0" : "0";
    if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals), '0');
    if (currency) pattern = "$" + pattern + ";($" + pattern + ")";
    return format_number(rounded, pattern);
}

std::string dollar::compute(double x, defaults_to<2> decimals) const {
    return round_format(x, whole_of(decimals), true, true);
}

std::string fixed::compute(context&, expression const& x, expression const& decimals,
                           expression const& no_commas) const {
    double const n = xpr<number>(x).c_double();
    int const places = whole_or(decimals, 2);
    bool const plain = !is<missing>(no_commas) && flag_of(no_commas);
    return round_format(n, places, !plain, false);
}

std::string text::compute(context&, expression const& value, expression const& format_text) const {
    xpr_text const format = text_of(format_text);
    // An array gives its first element, written by the rules below.
    expression const* const first = first_element(value);
    if (!first) throw std::bad_cast();
    expression const& x = *first;
    // A truth value keeps its text; a text that reads as no number comes back
    // through the text section, as that does.
    if (is<booleanx>(x))
        return Expression::format_text(static_cast<booleanx const&>(x).std_string(), format);
    if (is<string>(x)) {
        std::string const& s = static_cast<string const&>(x).text();
        double n = 0;
        try {
            n = xpr<number>(x).c_double();
        } catch (std::bad_cast const&) {
            return Expression::format_text(s, format);
        }
        return format_number(n, format);
    }
    return format_number(xpr<number>(x).c_double(), format);
}

} // namespace Orvex::Spreadsheet::Expression::TextData
