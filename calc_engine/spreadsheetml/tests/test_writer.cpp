#include "golden_book.hpp"
#include "xml_fixture.hpp"

#include "test_grid.hpp"

#include <orvex/formula/unresolved.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace xml_test;

namespace {

std::string Written(Kernel::Workbook& book) {
    std::ostringstream out;
    SpreadsheetMLWriter().WriteWorkbook(out, &book);
    return out.str();
}

TEST(Writer, GoldenFile) {
    GoldenBook g;
    std::string const text = Written(g.book);
    if (std::getenv("ORVEX_PRINT_GOLDEN")) std::cout << text;
    EXPECT_EQ(text, ReadFile(FixturePath("golden.xml")));
}

TEST(Writer, FileMatchesTheStream) {
    GoldenBook g;
    ScratchDir const dir("writer-file");
    std::string const path = dir / "book.xml";
    SpreadsheetMLWriter(path).WriteWorkbook(&g.book);
    EXPECT_EQ(ReadFile(path), ReadFile(FixturePath("golden.xml")));
    EXPECT_EQ(dir.Files(), 1) << "no temporary file stays";
}

struct EscapeCase {
    char const* text;
    char const* escaped;
};

EscapeCase const escapeCases[] = {
    {"tab\there", "tab&#9;here"},
    {"nul\x01\x08\x0B\x0C\x1F.", "nul_x0001__x0008__x000B__x000C__x001F_."},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"latin \xE9!", "latin \xEF\xBF\xBD!"},
    {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"beyond \xF4\x90\x80\x80", "beyond \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"nonchar \xEF\xBF\xBE\xEF\xBF\xBF.", "nonchar _xFFFE__xFFFF_."},
};

TEST(Writer, EscapeKeepsTheDocumentWellFormed) {
    for (auto const& c : escapeCases)
        EXPECT_EQ(SpreadsheetMLWriter::Escape(c.text), c.escaped) << c.text;
}

struct DateCase {
    double serial;
    char const* text;
};

DateCase const dateCases[] = {
    {39097.572916666664, "2007-01-15T13:45:00.000"},
    {0, "1899-12-31T00:00:00.000"},
    {0.5, "1899-12-31T12:00:00.000"},
    {59, "1900-02-28T00:00:00.000"},
    {60.25, "1900-02-29T06:00:00.000"},
    {61, "1900-03-01T00:00:00.000"},
    {2958465.999988426, "9999-12-31T23:59:59.000"},
};

TEST(Writer, DateTimesInFullAndBackToTheSameSerial) {
    for (auto const& c : dateCases) {
        Expression::datetime const d(c.serial);
        EXPECT_EQ(SpreadsheetMLWriter::DateTimeText(d), c.text) << c.serial;
        EXPECT_EQ(XMLReader::SpreadsheetMLReader::ParseDateTime(c.text), d.c_double()) << c.text;
    }
    Expression::datetime const fraction(boost::posix_time::ptime(
        boost::gregorian::date(2020, 2, 29), boost::posix_time::milliseconds(3723250)));
    EXPECT_EQ(SpreadsheetMLWriter::DateTimeText(fraction), "2020-02-29T01:02:03.250");
    EXPECT_EQ(XMLReader::SpreadsheetMLReader::ParseDateTime("2020-02-29T01:02:03.250"),
              fraction.c_double());
}

TEST(Writer, EmptyWorkbookAndNamesWithoutSheets) {
    Kernel::Workbook book;
    std::string const empty = "<?xml version=\"1.0\"?>\n"
                              "<?mso-application progid=\"Excel.Sheet\"?>\n"
                              "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
                              " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
                              " xmlns:x=\"urn:schemas-microsoft-com:office:excel\""
                              " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
                              " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n"
                              "</Workbook>\n";
    EXPECT_EQ(Written(book), empty);
    book.AddDefinedName("Lonely", expression_ptr(new number(1)));
    EXPECT_EQ(Written(book), empty);
}

// Names that use each other round a circle (which reading settles to #REF!, but a workbook
// given its names otherwise may hold) are all written, once each, without end: when only
// such names are left, the first of them in the sorted order goes first, and the names
// waiting for it follow it.
TEST(Writer, NamesOnACircleAreWrittenInTheirOrder) {
    using FormulaParser::DefinedFormula;
    GoldenBook g;
    std::vector<boost::shared_ptr<DefinedFormula>> circle;
    for (char const* text : {"=c+1", "=a+1", "=b+1"})
        circle.push_back(boost::make_shared<DefinedFormula>(text));
    char const* const names[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < circle.size(); ++i) {
        std::size_t const used = (i + 2) % circle.size(); // a uses c, b uses a, c uses b
        circle[i]->SetTree(
            expression_ptr(new Operators::add(expression_ptr(new name(names[used], circle[used])),
                                              expression_ptr(new number(1)))),
            false);
        g.book.AddDefinedName(names[i], circle[i]);
    }
    g.book.AddDefinedName("after", expression_ptr(new name("b", circle[1])));
    std::string const text = Written(g.book);
    // Rates, There and Top of the golden book use no name and wait for none.
    EXPECT_EQ(NamedRanges(text),
              (std::vector<std::string>{"Rates", "There", "Top", "a", "b", "after", "c"}));
    for (auto const& n : circle) // the circle of shared owners let go
        n->SetTree(nullptr, false);
}

// Everything between the Table's start and end, rows and cells only.
std::string Layout(std::string const& text) {
    std::string layout;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("<Row") != std::string::npos || line.find("<Cell") != std::string::npos)
            layout += line.substr(line.find('<')) + "\n";
    return layout;
}

// A number is written in the shortest text that reads back as the same double, as
// std::to_chars writes it: short decimals, whole numbers with and without trailing zeros,
// the edges of the shortcut for them, and a seeded sample of decimals and of any doubles.
TEST(Writer, NumbersInTheirShortestText) {
    std::vector<double> values = {0.001,
                                  0.0009999999999999998,
                                  0.0010000000000000002,
                                  0.00012,
                                  0.0001,
                                  0.02,
                                  455.75,
                                  43833.5,
                                  1806.0100000000002,
                                  99999,
                                  100000,
                                  100010,
                                  123450,
                                  1e14,
                                  999999999999999.9,
                                  999999999999999.0,
                                  1e15,
                                  9007199254740993.0,
                                  -0.5,
                                  -1e-3,
                                  -123456.789,
                                  0.1 + 0.2,
                                  1.0 / 3,
                                  5e-324,
                                  1.7976931348623157e308,
                                  -0.0};
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        unsigned long long limit = 1;
        for (int digits = 1 + static_cast<int>(random() % 17); digits > 0; --digits)
            limit *= 10;
        values.push_back(static_cast<double>(random() % limit) /
                         std::pow(10.0, static_cast<double>(random() % 20)));
        std::uint64_t const bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    GoldenBook g;
    Kernel::Worksheet* s = g.AddSheet("Numbers");
    for (std::size_t i = 0; i < values.size(); ++i) {
        double const v = values[i];
        Kernel::Cell& cell = g.Put(s, 0, static_cast<unsigned>(i), new number(v));
        std::ostringstream out;
        SpreadsheetMLWriter().WriteCell(out, &cell, 0, -1);
        char text[64];
        std::string const expected(text, std::to_chars(text, text + sizeof text, v).ptr);
        EXPECT_NE(out.str().find("ss:Type=\"Number\">" + expected + "</Data>"), std::string::npos)
            << expected << " in " << out.str();
    }
}

TEST(Writer, IndexWheneverARowOrCellDoesNotFollow) {
    GoldenBook g;
    Kernel::Workbook& book = g.book;
    Kernel::Worksheet* s = g.AddSheet("Layout");
    for (auto const& [column, row] : {std::pair{0u, 0u}, {2u, 0u}, {1u, 2u}, {255u, 3u}, {0u, 4u}})
        g.Put(s, column, row, new number(1));
    s->GetCell(0, 5)->SetStyleName("Money"); // skipped: a named style alone
    g.Put(s, 0, 6, new number(1));
    std::string const text = Written(book);
    std::string const layout = Layout(text.substr(text.find("ss:Name=\"Layout\"")));
    EXPECT_EQ(layout, "<Row>\n<Cell>\n<Cell ss:Index=\"3\">\n"
                      "<Row ss:Index=\"3\">\n<Cell ss:Index=\"2\">\n"
                      "<Row>\n<Cell ss:Index=\"256\">\n"
                      "<Row>\n<Cell>\n"
                      "<Row ss:Index=\"7\">\n<Cell>\n");
}

TEST(Writer, RowsAcrossTheStoresBandsInOrder) {
    GoldenBook g;
    Kernel::Worksheet* s = g.AddSheet("Far");
    // Put out of order: rows on both sides of the store's bands of 2048 rows, and the last.
    for (auto const& [column, row] :
         {std::pair{0u, 65535u}, {3u, 2048u}, {255u, 2047u}, {0u, 2047u}, {1u, 4096u}})
        g.Put(s, column, row, new number(static_cast<double>(row)));
    std::string const text = Written(g.book);
    std::string const layout = Layout(text.substr(text.find("ss:Name=\"Far\"")));
    EXPECT_EQ(layout, "<Row ss:Index=\"2048\">\n<Cell>\n<Cell ss:Index=\"256\">\n"
                      "<Row>\n<Cell ss:Index=\"4\">\n"
                      "<Row ss:Index=\"4097\">\n<Cell ss:Index=\"2\">\n"
                      "<Row ss:Index=\"65536\">\n<Cell>\n");
}

// A document of several megabytes goes out in pieces: the file and the stream carry the
// same bytes, and every value reads back. Texts of the longest size fall across the pieces'
// ends.
TEST(Writer, LargeDocumentInPieces) {
    GoldenBook g;
    Kernel::Worksheet* s = g.AddSheet("Large");
    unsigned const rows = 6000;
    std::string const longest = std::string(max_text_length - 9, '"') + "long text";
    for (unsigned row = 0; row < rows; ++row) {
        for (unsigned column = 0; column < 8; ++column)
            g.Put(s, column, row,
                  column % 2 ? static_cast<value*>(new string("text & <" + std::to_string(row)))
                             : new number(row + column / 8.0));
        if (row % 97 == 0) g.Put(s, 8, row, new string(longest));
    }
    std::string const text = Written(g.book);
    ASSERT_GT(text.size(), std::size_t(3) << 20);
    ScratchDir const dir("writer-large");
    std::string const path = dir / "large.xml";
    SpreadsheetMLWriter(path).WriteWorkbook(&g.book);
    EXPECT_TRUE(ReadFile(path) == text);
    Kernel::Workbook again;
    ReadText(again, text);
    Kernel::Worksheet& large = *again.GetWorksheet("Large");
    for (unsigned row = 0; row < rows; row += 997) {
        EXPECT_EQ(Shown(large, 2, row), "Number:" + std::to_string(row) + ".25") << row;
        EXPECT_EQ(Shown(large, 7, row), "String:text & <" + std::to_string(row)) << row;
    }
    for (unsigned row = 0; row < rows; row += 97 * 7)
        EXPECT_EQ(Shown(large, 8, row), "String:" + longest) << row;
}

// Every ss:Formula of a document, in order.
std::vector<std::string> FormulaAttributes(std::string const& text) {
    std::vector<std::string> out;
    std::string const key = " ss:Formula=\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        std::size_t const end = text.find('"', at);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// Each formula cell's text printed from its own tree, in the order a document writes them.
std::vector<std::string> TreeTexts(Kernel::Workbook& book) {
    std::vector<std::string> out;
    for (auto const& sheet : book.GetWorksheets())
        for (unsigned row = 0; row < 16; ++row)
            for (unsigned column = 0; column < 12; ++column)
                if (Kernel::Cell* const cell = sheet->FindCell(column, row))
                    if (Expression::Extension::adapter const* const f = cell->GetAdapter()) {
                        Kernel::CellContext at(*cell);
                        out.push_back(SpreadsheetMLWriter::Escape(f->xml_string(at)));
                    }
    return out;
}

// A block's members write what their formula's tree prints at each of them: moving
// references in ranges and alone, fixed ones, other sheets' (renamed, or gone), rows
// beyond the sheet's edge, and literal text that looks like a reference.
TEST(Writer, FilledBlocksWriteEachMembersOwnText) {
    auto cell = [](std::string const& formula) {
        return "<Cell ss:Formula=\"" + SpreadsheetMLWriter::Escape(formula) + "\"/>";
    };
    std::string rows;
    for (int r = 1; r <= 8; ++r)
        rows += "<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(r) + "</Data></Cell>" +
                cell(r == 1 ? "=RC1" : "=R[-1]C+RC1") +
                cell("=SUM(R1C1:RC1)&\" R1C1 & \"\"R[1]C\"\"\"") +
                cell("='It''s'!RC1*2+Gone!R[1]C1") + cell("=SUM(R0C1:RC1)") + cell("=R1C1+R2C1") +
                cell("=Gone!R[1]C[-1]") + cell("='It''s'!R[1]C1") + "</Row>";
    rows += "<Row ss:Index=\"10\"><Cell ss:Index=\"2\" ss:Formula=\"=R[-1]C*2\"/>" +
            cell("=R[-1]C*2") + cell("=R[-1]C*2") + cell("=R[-1]C*2") + "</Row>";
    Kernel::Workbook book;
    ReadText(book,
             Document("<Worksheet ss:Name=\"S\"><Table>" + rows +
                      "</Table></Worksheet><Worksheet ss:Name=\"It's\"/>"
                      "<Worksheet ss:Name=\"Gone\"/>"),
             true);
    ASSERT_EQ(book.GroupCount(), 8u);
    std::vector<std::string> const first = FormulaAttributes(Written(book));
    EXPECT_EQ(first, TreeTexts(book));
    ASSERT_EQ(first.size(), 8u * 7 + 4);
    EXPECT_EQ(first[7 * 7 + 1],
              "=SUM(R1C1:R8C1)&amp;&quot; R1C1 &amp; &quot;&quot;R[1]C&quot;&quot;&quot;");
    EXPECT_EQ(first[7 * 7 + 2], "='It''s'!R8C1*2+Gone!R9C1");

    book.RenameWorksheet("It's", "Other");
    book.RemoveWorksheet("Gone");
    std::vector<std::string> const second = FormulaAttributes(Written(book));
    EXPECT_EQ(second, TreeTexts(book));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second[7 * 7 + 2], "=Other!R8C1*2+#REF!");
    EXPECT_EQ(second[7 * 7 + 6], "=Other!R9C1");
}

// An array formula's rectangle is its block's, whatever its neighbours hold: two equal array
// formulas side by side stay two, and cells that share a tree without a block (copies of
// members) are each written alone.
TEST(Writer, ArrayFormulasWriteTheRectangleOfTheirBlock) {
    auto const array = [](char const* index) {
        return std::string("<Cell") + index +
               " ss:ArrayRange=\"RC:R[1]C\" ss:Formula=\"=R1C6:R2C6\"/>";
    };
    Kernel::Workbook book;
    ReadText(book,
             Document("<Worksheet ss:Name=\"S\"><Table><Row>" + array("") + array("") +
                      "<Cell ss:Index=\"6\"><Data ss:Type=\"Number\">1</Data></Cell></Row>"
                      "<Row><Cell ss:Index=\"6\"><Data ss:Type=\"Number\">2</Data></Cell>"
                      "</Row></Table></Worksheet>"),
             true);
    Kernel::Worksheet& sheet = *book.GetWorksheets().front();
    auto const tree = book.reg(sheet, rectangle{5, 0, 5, 1});
    for (unsigned c = 0; c < 2; ++c) {
        Kernel::Cell& cell = *sheet.GetCell(2 + c, 0);
        cell.SetFormula(expression_ptr(new Extension::array_adapter(&cell, c, 0, tree)));
    }
    std::string const written = Written(book);
    std::string const cells[] = {
        "<Cell ss:ArrayRange=\"RC:R[1]C\" ss:Formula=\"=R1C6:R2C6\"",
        "<Cell ss:ArrayRange=\"RC:R[1]C\" ss:Formula=\"=R1C6:R2C6\"",
        "<Cell ss:ArrayRange=\"RC\" ss:Formula=\"=R1C6:R2C6\"",
        "<Cell ss:ArrayRange=\"RC[-1]\" ss:Formula=\"=R1C6:R2C6\"",
    };
    std::size_t at = 0;
    for (std::string const& cell : cells) {
        at = written.find(cell, at);
        ASSERT_NE(at, std::string::npos) << cell << "\n" << written;
        at += cell.size();
    }
    EXPECT_EQ(written.find("ss:Formula", at), std::string::npos) << written;
}

// A stream keeps what was written before a cell failed to compute.
TEST(Writer, StreamKeepsTheTextBeforeAFailure) {
    GoldenBook g;
    Kernel::Cell& broken = *g.main->GetCell(9, 9);
    broken.SetFormula(
        expression_ptr(new Extension::standard_adapter(&broken, new test_grid::failing)));
    std::ostringstream out;
    EXPECT_EQ(Failure([&] { SpreadsheetMLWriter().WriteWorkbook(out, &g.book); }),
              "sum: unexpected error");
    std::string const golden = ReadFile(FixturePath("golden.xml"));
    EXPECT_EQ(out.str(),
              golden.substr(0, golden.find("  </Table>\n")) + "   <Row ss:Index=\"10\">\n");
}

// A Table without rows: for a sheet's own style, and for cells that carry a named style alone.
TEST(Writer, SheetWithAStyleAndNoCellsKeepsItsTable) {
    GoldenBook g;
    g.AddSheet("Styled")->SetStyleID("s22");
    g.AddSheet("Named")->GetCell(4, 3000)->SetStyleName("Money");
    std::string const text = Written(g.book);
    for (auto const& [sheet, style] : {std::pair{"Styled", " ss:StyleID=\"s22\""}, {"Named", ""}})
        EXPECT_NE(text.find(std::string(" <Worksheet ss:Name=\"") + sheet + "\">\n" +
                            "  <Table x:FullColumns=\"1\" x:FullRows=\"1\"" + style + ">\n" +
                            "  </Table>\n"
                            "</Worksheet>\n"),
                  std::string::npos)
            << sheet;
    Kernel::Workbook again;
    ReadText(again, text);
    EXPECT_EQ(again.GetWorksheet("Styled")->GetStyleID(), "s22");
}

// A cell of a named style writes the style's ID unless its sheet has that style itself:
// the same style, sheet after sheet, on a sheet with it and on ones without.
TEST(Writer, NamedStyleWrittenWhereItsSheetDoesNotHaveIt) {
    GoldenBook g;
    char const* const sheets[] = {"Plain", "Money", "Again"};
    for (char const* name : sheets) {
        Kernel::Worksheet* s = g.AddSheet(name);
        if (std::string(name) == "Money") s->SetStyleID("s22");
        g.Put(s, 0, 0, new number(1)).SetStyleName("Money");
    }
    std::string const text = Written(g.book);
    for (char const* name : sheets) {
        std::string const sheet = text.substr(text.find(std::string("ss:Name=\"") + name));
        std::string const cell = sheet.substr(sheet.find("    <Cell"));
        EXPECT_EQ(cell.substr(0, cell.find('>')),
                  std::string(name) == "Money" ? "    <Cell" : "    <Cell ss:StyleID=\"s22\"")
            << name;
    }
}

TEST(Writer, FailedSaveLeavesTheOldFile) {
    ScratchDir const dir("writer-fail");
    std::string const path = dir / "book.xml";
    { std::ofstream(path) << "old"; }
    ::chmod(path.c_str(), 0640);

    GoldenBook g;
    Kernel::Cell& broken = *g.main->GetCell(9, 9);
    broken.SetFormula(
        expression_ptr(new Extension::standard_adapter(&broken, new test_grid::failing)));
    EXPECT_EQ(Failure([&] { SpreadsheetMLWriter(path).WriteWorkbook(&g.book); }),
              "sum: unexpected error");
    EXPECT_EQ(ReadFile(path), "old");

    broken.SetValue(expression_ptr(new number(0)));
    std::pair<std::string, std::string> const unwritable[] = {
        {dir / "missing/book.xml",
         "SpreadsheetMLWriter: file could not be written: No such file or directory"},
        {dir.path.string(), "SpreadsheetMLWriter: not a regular file: " + dir.path.string()}};
    for (auto const& [bad, failure] : unwritable)
        EXPECT_EQ(Failure([&, &bad = bad] { SpreadsheetMLWriter(bad).WriteWorkbook(&g.book); }),
                  failure)
            << bad;

    SpreadsheetMLWriter(path).WriteWorkbook(&g.book);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
    EXPECT_EQ(dir.Files(), 1);
}

// The descriptors the process holds.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A large file saved over is replaced at once; the descriptor that holds it meanwhile goes.
TEST(Writer, LargeFileSavedOverIsLetGo) {
    ScratchDir const dir("writer-over");
    std::string const path = dir / "book.xml";
    { std::ofstream(path) << std::string(std::size_t(3) << 20, 'x'); }
    std::size_t const before = OpenDescriptors();

    GoldenBook g;
    SpreadsheetMLWriter(path).WriteWorkbook(&g.book);
    EXPECT_EQ(ReadFile(path), Written(g.book));
    EXPECT_EQ(dir.Files(), 1);
    // No timing: a descriptor kept for good would be waited for in vain.
    for (int wait = 0; wait < 500 && OpenDescriptors() > before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
