// How the engineering functions convert their arguments: booleans and arrays are
// refused ("bad cast"), anything else converts by the value model's rules.
#pragma once

#include <orvex/expression/collectors.hpp>

#include <string>
#include <typeinfo>

namespace Orvex::Spreadsheet::Expression::Engineering {

inline double number_of(expression const& v) {
    return xpr_if<number>(v, &is_neither_booleanx_nor_array).c_double();
}

inline std::string text_of(expression const& v) {
    return xpr_if<string>(v, &is_neither_booleanx_nor_array).text();
}

inline bool omitted(expression const& v) {
    return typeid(v) == typeid(missing);
}

} // namespace Orvex::Spreadsheet::Expression::Engineering
