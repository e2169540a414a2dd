#include <orvex/expression/function.hpp>

#include <cctype>
#include <climits>
#include <cmath>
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
    std::string out(name);
    out += '(';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i) out += ',';
        out += xml ? arguments[i]->xml_string(c) : arguments[i]->std_string(c);
    }
    return out + ')';
}

} // namespace Orvex::Spreadsheet::Expression
