// Address texts of the workbook's and the worksheet's Range: one corner or two.
#pragma once

#include <orvex/interface/interface.hpp>

#include <boost/regex.hpp>

#include <string>

namespace Orvex::Spreadsheet::Interface {

// "B2" or "$A$1:C3": letters and digits of each corner, "$" marks carrying no meaning.
extern char const corners_pattern[];

// The range between the corners that the match holds in its groups first to first + 3 (the
// second corner's may be unmatched), written in whichever order.
Interface::Range RangeBetween(Interface::Application* application, Interface::Worksheet* sheet,
                              boost::smatch const& match, int first);

} // namespace Orvex::Spreadsheet::Interface
