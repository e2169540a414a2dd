// The characters past ASCII that no defined name holds.
#pragma once

namespace Orvex::Spreadsheet::Expression {

// Whether a name refuses the character: a separator, control or format character, a
// surrogate, punctuation, a symbol or a noncharacter. Letters, marks and digits of every
// script, and characters not yet assigned, pass.
bool refused_in_name(char32_t c);

} // namespace Orvex::Spreadsheet::Expression
