/*
 * Turns the text of a criterion into one comparison, numeric or textual, and tests values against
 * it. The constructor sets at most one of number_ and text_, and the call operator follows that
 * choice, answering false when a value's conversion throws std::bad_cast. An empty text sets
 * neither, so it matches nothing.
 */
#include <orvex/expression/criteria.hpp>
#include <orvex/expression/xpr.hpp>

#include <boost/lexical_cast.hpp>

#include <locale>

namespace Orvex::Spreadsheet::Expression {

namespace {

// The value as a number, without an exception for the kinds that never convert.
bool read_number(expression const& value, double& x) {
    if (typeid(value) == typeid(number)) {
        x = static_cast<number const&>(value).c_double();
        return true;
    }
    if (typeid(value) == typeid(error) || typeid(value) == typeid(missing)) return false;
    try {
        x = xpr<number>(value).c_double();
        return true;
    } catch (std::bad_cast const&) {
        return false;
    }
}

} // namespace

std::string lower_case(std::string text) {
    if (!text.empty())
        std::use_facet<std::ctype<char>>(std::locale()).tolower(&text[0], &text[0] + text.size());
    return text;
}

criterion::criterion(std::string const& text) {
    if (text.empty()) return;
    char const op = text[0];
    // For ">5" the operator is '>' and the rest "5" becomes a number; for ">Ab" the rest is
    // compared as "ab". Values are lower-cased too, so case doesn't count.
    std::string const rest = op == '<' || op == '=' || op == '>' ? text.substr(1) : text;
    if (text.find_first_not_of("<>=+-0123456789. ") == std::string::npos)
        number_ = make_comparator(op, boost::lexical_cast<double>(rest));
    else
        text_ = make_comparator(op, lower_case(rest));
}

bool criterion::operator()(expression const& value) const {
    if (number_) {
        double x;
        return read_number(value, x) && (*number_)(x);
    }
    if (!text_ || typeid(value) == typeid(error) || typeid(value) == typeid(missing)) return false;
    try {
        return (*text_)(lower_case(xpr<string>(value).text()));
    } catch (std::bad_cast const&) {
        return false;
    }
}

} // namespace Orvex::Spreadsheet::Expression
