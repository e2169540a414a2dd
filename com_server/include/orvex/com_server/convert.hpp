// Cell values between the engine's value expressions and variants.
#pragma once

#include <orvex/com/base.hpp>
#include <orvex/expression/expression.hpp>

namespace Orvex::Spreadsheet::COM {

// A variant that owns what it holds (a new BSTR for texts); std::runtime_error
// "Convert: unsupported expression type" for anything but a plain value.
VARIANT Convert(Expression::expression const& value);
// A new value; std::runtime_error "Convert: unsupported variant type" for
// objects, error codes, decimals, references and arrays.
Expression::expression_ptr Convert(VARIANT const& value);

} // namespace Orvex::Spreadsheet::COM
