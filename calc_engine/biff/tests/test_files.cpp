// The committed files that make_files.py writes: valid workbooks read whole, and hostile
// ones that each break one thing and must fail with their message.
#include <orvex/biff/workbook_reader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet::BiffReader;

namespace {

std::string Fixture(std::string const& name) {
    return ORVEX_BIFF_FIXTURES "/" + name;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Every sheet's name and the cells of its worksheets, a line a sheet: row,column=value, a
// number whose format shows a date as d<serial>, a string in quotes, an error as #<code>. The
// formulas of names and cells are decoded on the way.
std::string ReadAll(std::string const& path) {
    BiffFile file(path);
    WorkbookGlobals const dates = ReadWorkbookGlobals(file);
    std::string out;
    bool first = true;
    WorkbookGlobals const globals = DecodeWholeFile(
        file,
        [&](BoundsheetRecord const& sheet) {
            if (!first) out += "\n";
            first = false;
            out += sheet.name + ":";
        },
        [&](CellValue const& v) {
            out += " " + std::to_string(v.row) + "," + std::to_string(v.column) + "=";
            switch (v.kind) {
            case CellValue::Kind::Number:
                out += (dates.IsDateXf(v.xf) ? "d" : "") + Number(v.number);
                break;
            case CellValue::Kind::String:
                out += "'" + v.text + "'";
                break;
            case CellValue::Kind::Boolean:
                out += v.boolean ? "TRUE" : "FALSE";
                break;
            case CellValue::Kind::Error:
                out += "#" + std::to_string(v.error);
                break;
            }
        });
    if (!first) out += "\n";
    std::vector<std::string> names;
    for (NameRecord const& name : globals.names)
        names.push_back(" " + name.name + "@" + std::to_string(name.sheet));
    std::sort(names.begin(), names.end());
    if (!names.empty()) out += "Names:";
    for (std::string const& name : names)
        out += name;
    if (!names.empty()) out += "\n";
    return out;
}

TEST(Files, ValidWorkbooks) {
    std::string const cells =
        " 0,0=1.5 0,1=d40179 1,0=100 1,1=1 1,2=d1 1,3=-1 2,0='alpha' 2,1='gamma'";
    std::string const expected = "Data:" + cells + "\nChart:\nSecond:" + cells + "\n";
    EXPECT_EQ(ReadAll(Fixture("valid/small.xls")), expected);
    EXPECT_EQ(ReadAll(Fixture("valid/large.xls")), expected);
}

// Written by LibreOffice from flat OpenDocument files: what each holds is beside it.
TEST(Files, WrittenByLibreOffice) {
    for (char const* name : {"values", "values_small", "dates1904", "tokens", "blocks", "formats",
                             "rules", "names", "array_context", "one_value", "lacking"}) {
        std::ifstream in(Fixture(std::string("libreoffice/") + name + ".expected"));
        ASSERT_TRUE(in) << name;
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(ReadAll(Fixture(std::string("libreoffice/") + name + ".xls")), expected.str())
            << name;
    }
}

TEST(Files, HostileFilesFailWithTheirMessage) {
    std::ifstream list(Fixture("hostile/expected.txt"));
    ASSERT_TRUE(list) << "run make_files.py";
    std::string line;
    int count = 0;
    while (std::getline(list, line)) {
        std::size_t const tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string const name = line.substr(0, tab);
        std::string const expected = line.substr(tab + 1);
        std::string got = "ok";
        try {
            ReadAll(Fixture("hostile/" + name));
        } catch (std::exception const& e) {
            got = e.what();
        }
        EXPECT_EQ(got, expected) << name;
        ++count;
    }
    EXPECT_GE(count, 30);
}

} // namespace
