// The generated SpreadsheetML workbook of the open, compute and save benchmark.
//
// Each row holds an id, an amount, a rate, a label and a date, and formulas for a running
// total, a sum over a window of ten rows, IF logic and a joined text. The file carries every
// formula's result too.
#pragma once

#include "spreadsheetml_head.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace bench_book {

// Cells per row.
constexpr unsigned columns = 9;

inline std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Rows of one worksheet: more rows go on to further worksheets, "Data2", "Data3", ...
constexpr unsigned sheet_rows = 65000;

// Writes the rows of one worksheet. The running total (column F) goes on from the last row
// of the sheet before, named `before` (empty: none).
inline void WriteSheet(std::ostream& out, std::string const& name, std::string const& before,
                       unsigned rows, unsigned& seed, double& running) {
    out << "<Worksheet ss:Name=\"" << name << "\">\n<Table>\n";
    std::string const head =
        before.empty() ? "=RC2" : "=" + before + "!R" + std::to_string(sheet_rows) + "C6+RC2";
    std::vector<double> amounts;
    for (unsigned r = 1; r <= rows; ++r) {
        seed = seed * 1103515245u + 12345u;
        double const amount = (seed >> 8) % 100000 / 100.0;
        double const rate = 0.01 * (r % 7);
        amounts.push_back(amount);
        running += amount;
        double window = 0;
        for (unsigned i = r > 10 ? r - 10 : 0; i < r; ++i)
            window += amounts[i];
        std::string const label = "Item " + std::to_string(r);
        // 2020-01-01 is serial 43831; one row a day, at noon.
        unsigned const day = 43831 + r % 3000;
        out << "<Row>"
            << "<Cell><Data ss:Type=\"Number\">" << r << "</Data></Cell>"
            << "<Cell ss:StyleID=\"s21\"><Data ss:Type=\"Number\">" << Number(amount)
            << "</Data></Cell>"
            << "<Cell><Data ss:Type=\"Number\">" << Number(rate) << "</Data></Cell>"
            << "<Cell><Data ss:Type=\"String\">" << label << "</Data></Cell>"
            << "<Cell><Data ss:Type=\"Number\">" << day + 0.5 << "</Data></Cell>"
            << "<Cell ss:Formula=\"" << (r == 1 ? head : "=R[-1]C+RC2")
            << "\"><Data ss:Type=\"Number\">" << Number(running) << "</Data></Cell>"
            << "<Cell ss:Formula=\"=SUM(R[-" << std::min(r - 1, 9u) << "]C2:RC2)\">"
            << "<Data ss:Type=\"Number\">" << Number(window) << "</Data></Cell>"
            << "<Cell ss:Formula=\"=IF(RC2&gt;500,&quot;high&quot;,&quot;low&quot;)\">"
            << "<Data ss:Type=\"String\">" << (amount > 500 ? "high" : "low") << "</Data></Cell>"
            << "<Cell ss:Formula=\"=RC4&amp;&quot;: &quot;&amp;RC[-1]\"><Data ss:Type=\"String\">"
            << label << ": " << (amount > 500 ? "high" : "low") << "</Data></Cell>"
            << "</Row>\n";
    }
    out << "</Table>\n</Worksheet>\n";
}

// Writes a workbook of that many rows.
inline void WriteBook(std::ostream& out, unsigned rows) {
    out << orvex_testing::spreadsheetml_head
        << "<Styles>\n <Style ss:ID=\"Default\" ss:Name=\"Normal\"/>\n"
           " <Style ss:ID=\"s21\"><NumberFormat ss:Format=\"Fixed\"/></Style>\n</Styles>\n";
    unsigned seed = 12345;
    double running = 0;
    std::string before;
    for (unsigned sheet = 1; rows > 0; ++sheet) {
        unsigned const here = std::min(rows, sheet_rows);
        std::string const name = sheet == 1 ? "Data" : "Data" + std::to_string(sheet);
        WriteSheet(out, name, before, here, seed, running);
        before = name;
        rows -= here;
    }
    out << "</Workbook>\n";
}
} // namespace bench_book
