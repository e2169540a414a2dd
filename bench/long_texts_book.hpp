// The generated SpreadsheetML workbook of long texts: in worksheet "S", `count` texts of
// `length` characters down column A, each row with =LEN(RC1), =SEARCH("Z",RC1), =RC1=R1C1
// and =EXACT(RC1,R2C1) in columns B to E, every formula's result stored too.
//
// The texts share all but their last two characters, so the comparisons read them to the
// end; each ends in its own letter and "Z", the one Z of the text (the other letters run
// from a to y), so SEARCH reads it to the end too.
#pragma once

#include "spreadsheetml_head.hpp"

#include <cstddef>
#include <ostream>
#include <string>

namespace bench_texts {

// Columns per row: the text and its four formulas.
constexpr unsigned columns = 5;

// The text of a row (rows count from 1), at least two characters.
inline std::string Text(unsigned row, std::size_t length) {
    std::string text(length < 2 ? 2 : length, 'a');
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 25);
    text[text.size() - 2] = static_cast<char>('a' + row % 25);
    text.back() = 'Z';
    return text;
}

// Writes the workbook.
inline void WriteBook(std::ostream& out, unsigned count, std::size_t length) {
    out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"S\">\n<Table>\n";
    std::string const first = Text(1, length), second = Text(2, length);
    for (unsigned r = 1; r <= count; ++r) {
        std::string const text = Text(r, length);
        auto const truth = [](bool b) { return b ? "1" : "0"; };
        out << "<Row><Cell><Data ss:Type=\"String\">" << text << "</Data></Cell>"
            << "<Cell ss:Formula=\"=LEN(RC1)\"><Data ss:Type=\"Number\">" << text.size()
            << "</Data></Cell>"
            << "<Cell ss:Formula=\"=SEARCH(&quot;Z&quot;,RC1)\"><Data ss:Type=\"Number\">"
            << text.size() << "</Data></Cell>"
            << "<Cell ss:Formula=\"=RC1=R1C1\"><Data ss:Type=\"Boolean\">" << truth(text == first)
            << "</Data></Cell>"
            << "<Cell ss:Formula=\"=EXACT(RC1,R2C1)\"><Data ss:Type=\"Boolean\">"
            << truth(text == second) << "</Data></Cell></Row>\n";
    }
    out << "</Table>\n</Worksheet>\n</Workbook>\n";
}

} // namespace bench_texts
