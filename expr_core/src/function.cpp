#include <orvex/expression/function.hpp>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Orvex::Spreadsheet::Expression {

expression const& guarded_argument_value(expression const& argument, context& c) {
    try {
        return argument_value(argument, c);
    } catch (...) {
        throw argument_failure{std::current_exception()};
    }
}

expression const* first_element(expression const& value) {
    if (typeid(value) != typeid(array)) return &value;
    array const& a = static_cast<array const&>(value);
    return a.empty() ? nullptr : &a.get(0u);
}

expression* number_result(double x) {
    if (!std::isfinite(x)) return new error(error::error_num);
    return new number(x);
}

int whole_number(double x) {
    double const f = std::floor(x);
    if (!(f >= INT_MIN && f <= INT_MAX)) throw error_result(error::error_num);
    return static_cast<int>(f);
}

namespace {

// 10 to a whole power, the double nearest to it; 0 and infinity far out.
double power_of_ten(int k) {
    if (k > 400) return std::numeric_limits<double>::infinity();
    if (k < -400) return 0;
    char text[8] = "1e";
    char* const end = std::to_chars(text + 2, text + sizeof text, k).ptr;
    double p = 0;
    if (std::from_chars(text, end, p).ec != std::errc())
        return k > 0 ? std::numeric_limits<double>::infinity() : 0;
    return p;
}

} // namespace

double round_half_away(double x, int digits) {
    int e = 0;
    std::frexp(x, &e);
    double const tolerance = e < -6 ? 0.99999999999999 : e <= 9 ? 0.99999999999 : 0.999999;
    double const scaled = x * power_of_ten(digits < INT_MAX ? digits + 1 : digits);
    // More digits than the double holds: nothing to round.
    if (!std::isfinite(scaled)) return x;
    double whole = 0;
    double const fraction = std::modf((scaled + (x < 0 ? -5 : 5)) / 10, &whole);
    if (std::fabs(fraction) > tolerance) whole += x < 0 ? -1 : 1;
    return whole == 0 ? 0 : whole / power_of_ten(digits);
}

error::errors first_error_of(expression const* const* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (typeid(*values[i]) == typeid(error))
            return static_cast<error const&>(*values[i]).get_error_type();
    return error::error_value;
}

error::errors failure_code(expression const* const* values, std::size_t count,
                           char const* catch_all_name) {
    try {
        throw;
    } catch (argument_failure const& f) {
        std::rethrow_exception(f.inner);
    } catch (error_result const& e) {
        return e.code();
    } catch (std::bad_cast const&) {
        return first_error_of(values, count);
    } catch (invalid_arg const& e) {
        return e.result();
    } catch (...) {
        if (!catch_all_name) throw;
        std::string name(catch_all_name);
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        throw std::runtime_error(name + ": unexpected error");
    }
}

std::string call_text(char const* name, formula::arguments const& arguments, context& c, bool xml) {
    std::string out;
    append_call_text(out, name, arguments, c, xml);
    return out;
}

void append_call_text(std::string& out, char const* name, formula::arguments const& arguments,
                      context& c, bool xml) {
    out += name;
    out += '(';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i) out += ',';
        if (xml)
            arguments[i]->append_xml_string(out, c);
        else
            out += arguments[i]->std_string(c);
    }
    out += ')';
}

} // namespace Orvex::Spreadsheet::Expression
