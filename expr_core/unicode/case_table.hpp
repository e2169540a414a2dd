// What Unicode's character database says of a character's case, from one table.
#pragma once

namespace Orvex::Spreadsheet::Expression {

// Traits of a character: a letter of any script (general category L), cased (the property
// Cased), or ignored between a cased letter and what follows (Case_Ignorable).
constexpr unsigned case_letter = 1, case_cased = 2, case_ignorable = 4;

struct letter_case {
    // The simple mappings, one character to one; the character itself where it has none.
    char32_t upper, lower, fold;
    unsigned traits;
};

letter_case case_of(char32_t c);

} // namespace Orvex::Spreadsheet::Expression
