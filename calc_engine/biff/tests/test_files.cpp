// The committed files that make_files.py writes: valid workbooks read whole, and hostile
// ones that each break one thing and must fail with their message.
#include <orvex/biff/sheet_cells.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet::BiffReader;

namespace {

std::string Fixture(std::string const& name) {
    return std::string(ORVEX_BIFF_FIXTURES) + "/" + name;
}

// Every sheet's name and the cells of its worksheets, a line a sheet.
std::string ReadAll(std::string const& path) {
    BiffFile file(path);
    WorkbookGlobals const globals = ReadWorkbookGlobals(file);
    std::ostringstream out;
    for (BoundsheetRecord const& sheet : globals.sheets) {
        out << sheet.name << ":";
        if (sheet.IsWorksheet())
            ReadSheetCells(file, sheet, globals, [&](CellValue const& v) {
                out << " " << v.row << "," << v.column << "=";
                if (v.kind == CellValue::Kind::String)
                    out << "'" << v.text << "'";
                else
                    out << (v.kind == CellValue::Kind::DateTime ? "d" : "") << v.number;
            });
        out << "\n";
    }
    return out.str();
}

TEST(Files, ValidWorkbooks) {
    std::string const cells =
        " 0,0=1.5 0,1=d40179 1,0=100 1,1=1 1,2=d1 1,3=-1 2,0='alpha' 2,1='gamma'";
    std::string const expected = "Data:" + cells + "\nChart:\nSecond:" + cells + "\n";
    EXPECT_EQ(ReadAll(Fixture("valid/small.xls")), expected);
    EXPECT_EQ(ReadAll(Fixture("valid/large.xls")), expected);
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
