// The head of a SpreadsheetML workbook as the tests and benchmarks write one: the XML
// declaration and the Workbook start tag with the spreadsheet namespace, as the default and
// as ss:, each ending in a line break. A workbook goes on with its Names, Styles or
// Worksheets and ends with "</Workbook>".
#pragma once

namespace orvex_testing {

// The namespaces of the Workbook start tag, as its attributes.
inline constexpr char spreadsheetml_namespaces[] =
    "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
    " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"";

// The declaration and the Workbook start tag.
inline constexpr char spreadsheetml_head[] =
    "<?xml version=\"1.0\"?>\n"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
    " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n";

} // namespace orvex_testing
