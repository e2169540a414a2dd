// Address texts of the workbook's and the worksheet's Range: one corner or two.
#pragma once

#include <orvex/interface/interface.hpp>

#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Interface {

// "B2" or "$A$1:C3": the letters and digits of each corner, "$" marks carrying no meaning;
// the second corner's are empty for one corner.
struct Corners {
    std::string column1, row1, column2, row2;
};

// The whole text as one corner or two; false when it is anything else.
bool ReadCorners(std::string_view text, Corners& corners);

// The range between the corners, written in whichever order.
Interface::Range RangeBetween(Interface::Application* application, Interface::Worksheet* sheet,
                              Corners const& corners);

} // namespace Orvex::Spreadsheet::Interface
