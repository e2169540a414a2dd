// Style names are told apart without regard to case.
#pragma once

#include <string_view>

namespace Orvex::Spreadsheet::Format {

// Orders style names as their upper-case forms order (Expression::upper_case's), without making
// those forms: a lookup costs one pass over the name, however long it is.
struct StyleNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

} // namespace Orvex::Spreadsheet::Format
