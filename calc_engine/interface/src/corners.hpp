// Address texts of the workbook's and the worksheet's Range: one corner or two.
#pragma once

#include <orvex/expression/reference_grammar.hpp>
#include <orvex/interface/interface.hpp>

#include <string_view>

namespace Orvex::Spreadsheet::Interface {

// "B2" or "$A$1:C3", read as A1 reference text: one cell, or two corners of a rectangle;
// "$" marks carry no meaning. False for anything else (a whole row or column among it).
bool ReadCorners(std::string_view text, Expression::written_reference& corners);

// The range between the corners, written in whichever order; a corner off the sheet fails as
// the reference reader says.
Interface::Range RangeBetween(Interface::Application* application, Interface::Worksheet* sheet,
                              Expression::written_reference const& corners);

} // namespace Orvex::Spreadsheet::Interface
