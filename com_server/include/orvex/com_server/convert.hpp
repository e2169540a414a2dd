// Cell values between the engine's value expressions and variants, and the
// engine's texts from BSTRs.
#pragma once

#include <orvex/com/base.hpp>
#include <orvex/expression/expression.hpp>

#include <string>

namespace Orvex::Spreadsheet::COM {

// A cell's text: every character, NULs too; a null BSTR is empty. A surrogate without
// its partner is refused: std::runtime_error "Convert: a text must be well-formed UTF-16".
std::string ValueText(BSTR text);
// A formula, an address, a name, a file's path or a document, in which a NUL
// cannot stand: read up to it, the text would name something else. A null BSTR
// is empty; std::runtime_error "Convert: text contains a NUL character", or the
// refusal of a lone surrogate as for ValueText.
std::string PlainText(BSTR text);

// A variant that owns what it holds (a new BSTR for texts); std::runtime_error
// "Convert: unsupported expression type" for anything but a plain value.
VARIANT Convert(Expression::expression const& value);
// A new value; std::runtime_error "Convert: unsupported variant type" for
// objects, error codes, decimals, references and arrays.
Expression::expression_ptr Convert(VARIANT const& value);

} // namespace Orvex::Spreadsheet::COM
