// Binary workbooks opened through the object model: LibreOffice's files with their cached
// results and computed, saved as SpreadsheetML and opened again; hostile files fail with
// their text; array formulas within their limits.
#include "array_limits.hpp"
#include "biff_builder.hpp"
#include "cfb_builder.hpp"
#include "fed_stream.hpp"

#include <orvex/biff/workbook_reader.hpp>
#include <orvex/expression/address.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/loader/workbook_loader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <unistd.h>
#include <vector>

using namespace Orvex::Spreadsheet;
using reader_tests::FedStream;

namespace {

std::string Fixture(std::string const& name) {
    return std::string(ORVEX_BIFF_FIXTURES) + "/" + name;
}

// One value as text with its type; numbers and date-times by their value.
struct Shown {
    bool number = false;
    double value = 0;
    std::string text;
};

Shown Show(Expression::expression const& v) {
    Shown s;
    if (auto const* n = dynamic_cast<Expression::number const*>(&v)) {
        s.number = true;
        s.value = n->c_double();
    } else if (auto const* d = dynamic_cast<Expression::datetime const*>(&v)) {
        s.number = true;
        s.value = d->c_double();
    } else {
        s.text = typeid(v).name() + std::string(":") +
                 dynamic_cast<Expression::value const&>(v).std_string();
    }
    return s;
}

bool Same(Shown const& a, Shown const& b) {
    if (a.number != b.number) return false;
    if (!a.number) return a.text == b.text;
    return a.value == b.value ||
           std::fabs(a.value - b.value) <= 1e-9 * std::max(std::fabs(a.value), std::fabs(b.value));
}

std::string Text(Shown const& s) {
    return s.number ? std::to_string(s.value) : s.text;
}

// Every cell of every worksheet's used area, by "Sheet!row,column" (from 0).
std::map<std::string, Shown> Cells(Interface::Workbook& book) {
    std::map<std::string, Shown> out;
    for (int i = 0; i < book.Worksheets()->Count(); ++i) {
        Interface::Worksheet& sheet = *book.Worksheets()->Item(i);
        Expression::auto_range const values = sheet.Cells().Value();
        for (unsigned r = 0; r < values.height(); ++r)
            for (unsigned c = 0; c < values.width(); ++c)
                out[sheet.Name() + "!" + std::to_string(r) + "," + std::to_string(c)] =
                    Show(values.get(c, r));
    }
    return out;
}

// The formula text of every cell that holds one.
std::map<std::string, std::string> Formulas(Interface::Workbook& book) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < book.Worksheets()->Count(); ++i) {
        Interface::Worksheet& sheet = *book.Worksheets()->Item(i);
        Interface::Range const used = sheet.Cells();
        for (int r = 0; r < used.Height(); ++r)
            for (int c = 0; c < used.Width(); ++c) {
                std::string const f = sheet.Cells(r, c).Formula();
                if (!f.empty() && (f[0] == '=' || f[0] == '{'))
                    out[sheet.Name() + "!" + std::to_string(r) + "," + std::to_string(c)] = f;
            }
    }
    return out;
}

struct ScratchFile {
    std::filesystem::path path;
    explicit ScratchFile(std::string const& name)
        : path(std::filesystem::temp_directory_path() /
               ("orvex-biff-" + std::to_string(::getpid()) + "-" + name)) {}
    ~ScratchFile() { std::filesystem::remove(path); }
};

// Cells whose computed value differs from what LibreOffice stored, on purpose: texts
// compared with their case inside SUMPRODUCT, INDEX of a computed array, the first cell of a
// text array formula (stored as 0), and LARGE's k taken from a range (LibreOffice reads k
// otherwise). ArrayContextValues and OneValueValues show the engine's. LibreOffice stores
// #VALUE! where SQRT(-1) is #NUM! and INDEX past its range #REF!, as Gnumeric stores them.
std::set<std::string> const deliberate = {"libreoffice/array_context.xls Data!11,7",
                                          "libreoffice/array_context.xls Data!15,7",
                                          "libreoffice/array_context.xls Data!8,9",
                                          "libreoffice/one_value.xls S!12,2",
                                          "valid/libreoffice_filled_blocks.xls Data!25,5",
                                          "valid/libreoffice_filled_blocks.xls Data!25,6",
                                          "writers/libreoffice_formulas.xls Data!22,3",
                                          "writers/libreoffice_formulas.xls Data!22,4",
                                          "writers/gnumeric_formulas.xls Data!22,3",
                                          "writers/gnumeric_formulas.xls Data!22,4"};

// The values the file stored; then the file is opened again to be computed.
std::map<std::string, Shown> CachedThenOpen(Interface::Application& app, std::string const& path) {
    app.Workbooks()->OpenForCachedResults(path);
    std::map<std::string, Shown> cached = Cells(*app.Workbooks()->Item(0));
    app.Workbooks()->Close();
    app.Workbooks()->Open(path);
    return cached;
}

// Workbooks that LibreOffice and Gnumeric wrote, by their path under the fixtures.
class ProgramWrittenFiles : public ::testing::TestWithParam<char const*> {};

TEST_P(ProgramWrittenFiles, ComputedEqualsCachedAndSurvivesSaving) {
    std::string const name = GetParam();
    std::string const path = Fixture(name);
    std::ostringstream diagnostics;
    Interface::Application app;
    app.SetDiagnostics(&diagnostics);
    std::map<std::string, Shown> const cached = CachedThenOpen(app, path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    std::map<std::string, Shown> const computed = Cells(book);
    EXPECT_FALSE(cached.empty());
    EXPECT_EQ(cached.size(), computed.size());
    for (auto const& [cell, value] : cached) {
        auto const found = computed.find(cell);
        ASSERT_NE(found, computed.end()) << cell;
        if (deliberate.count(name + " " + cell)) {
            EXPECT_FALSE(Same(found->second, value)) << name << " " << cell << " now agrees";
            continue;
        }
        EXPECT_TRUE(Same(found->second, value))
            << name << " " << cell << ": computed " << Text(found->second) << ", cached "
            << Text(value);
    }
    EXPECT_EQ(diagnostics.str(), "");
    std::map<std::string, std::string> const formulas = Formulas(book);
    ScratchFile const saved(std::filesystem::path(name).stem().string() + ".xml");
    book.SaveAs(saved.path.string());
    app.Workbooks()->Close();
    app.Workbooks()->Open(saved.path.string());
    Interface::Workbook& again = *app.Workbooks()->Item(0);
    EXPECT_EQ(Formulas(again), formulas);
    std::map<std::string, Shown> const reopened = Cells(again);
    ASSERT_EQ(reopened.size(), computed.size());
    for (auto const& [cell, value] : computed)
        EXPECT_TRUE(Same(reopened.at(cell), value)) << name << " " << cell;
}

// The filled_blocks files (make_program_written_files.py) hold shared formulas filled down and
// right, array formulas and names over two sheets; every one of their formula cells computes.
// The writers' files (make_writer_corpus.py) add charts, pictures, comments, long texts and
// 48 sheets.
INSTANTIATE_TEST_SUITE_P(
    Workbooks, ProgramWrittenFiles,
    ::testing::Values("libreoffice/values.xls", "libreoffice/dates1904.xls",
                      "libreoffice/tokens.xls", "libreoffice/blocks.xls", "libreoffice/rules.xls",
                      "libreoffice/names.xls", "libreoffice/array_context.xls",
                      "libreoffice/one_value.xls", "valid/libreoffice_filled_blocks.xls",
                      "valid/gnumeric_filled_blocks.xls", "valid/gnumeric_long_texts.xls",
                      "writers/libreoffice_texts.xls", "writers/gnumeric_texts.xls",
                      "writers/libreoffice_emoji.xls", "writers/libreoffice_sheets48.xls",
                      "writers/gnumeric_sheets48.xls", "writers/libreoffice_formulas.xls",
                      "writers/gnumeric_formulas.xls", "writers/libreoffice_objects.xls",
                      "writers/gnumeric_objects.xls", "writers/libreoffice_pair.xls",
                      "writers/gnumeric_pair.xls"));

// Gnumeric's file of texts longer than a record (make_gnumeric_long_texts.py), which go on in
// CONTINUE records without their option byte, 8-bit and 16-bit: each cached text reads whole,
// and the engine computes what Gnumeric computed (its values, as ssconvert prints them).
TEST(WorkbookReader, GnumericsLongTextsReadWhole) {
    struct {
        std::size_t characters; // of the text in column A
        std::string last;       // its last characters
        std::string b;          // column B
    } const rows[] = {
        {9000, "aaa", "9000"},   {8222, "bab", "bab"},       {8223, "a\x01z", "1"},
        {16500, "XYZ", "11000"}, {4200, "\xD0\xB6", "4200"}, {4201, "\xC3\xA9!", "4201"},
        {20, "qqq", "x y"},
    };
    auto text = [](Shown const& s) {
        return s.number ? Expression::formula_number_text(s.value)
                        : s.text.substr(s.text.find(':') + 1);
    };
    auto characters = [](std::string const& utf8) {
        return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    std::ostringstream diagnostics;
    Interface::Application app;
    app.SetDiagnostics(&diagnostics);
    std::map<std::string, Shown> const cached =
        CachedThenOpen(app, Fixture("valid/gnumeric_long_texts.xls"));
    std::map<std::string, Shown> const computed = Cells(*app.Workbooks()->Item(0));
    for (auto const* values : {&cached, &computed}) {
        for (std::size_t r = 0; r < std::size(rows); ++r) {
            SCOPED_TRACE(r);
            std::string const a = text(values->at("Texts!" + std::to_string(r) + ",0"));
            EXPECT_EQ(characters(a), rows[r].characters);
            EXPECT_EQ(a.substr(a.size() - rows[r].last.size()), rows[r].last);
            EXPECT_EQ(text(values->at("Texts!" + std::to_string(r) + ",1")), rows[r].b);
        }
    }
    EXPECT_EQ(diagnostics.str(), "");
}

// Each writer keeps all 402 formulas of the filled_blocks workbook (276 on Data, 126 on Calc),
// most of them in shared formulas in LibreOffice's file; each is read as a formula.
TEST(WorkbookReader, ProgramWrittenFilesKeepEveryFormula) {
    for (char const* name :
         {"valid/libreoffice_filled_blocks.xls", "valid/gnumeric_filled_blocks.xls"}) {
        Interface::Application app;
        app.Workbooks()->Open(Fixture(name));
        EXPECT_EQ(Formulas(*app.Workbooks()->Item(0)).size(), 402u) << name;
    }
}

// A binary workbook through a pipe or a FIFO opens as from its file. One cut short fails as
// the same bytes in a file fail; a file larger than any binary workbook is refused unread.
TEST(WorkbookReader, PipesAndFifosOpenAsFiles) {
    std::string const path = Fixture("libreoffice/values.xls");
    std::ifstream in(path, std::ios::binary);
    std::string const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 4096u);
    Interface::Application app;
    app.Workbooks()->Open(path);
    std::map<std::string, Shown> const expected = Cells(*app.Workbooks()->Item(0));
    ASSERT_FALSE(expected.empty());
    ScratchFile const fifo("values.fifo");
    for (FedStream::Kind kind : {FedStream::pipe, FedStream::fifo}) {
        SCOPED_TRACE(kind == FedStream::pipe ? "a pipe" : "a FIFO");
        FedStream const feed(kind, bytes, 0, "", fifo.path.string());
        Interface::Application other;
        other.Workbooks()->Open(feed.Path());
        std::map<std::string, Shown> const got = Cells(*other.Workbooks()->Item(0));
        ASSERT_EQ(got.size(), expected.size());
        for (auto const& [cell, value] : expected)
            EXPECT_TRUE(Same(got.at(cell), value)) << cell;
    }
    auto failure = [](std::string const& opened) {
        try {
            Interface::Application other;
            other.Workbooks()->Open(opened);
        } catch (std::exception const& e) {
            return std::string(e.what());
        }
        return std::string("opened");
    };
    ScratchFile const cut_file("cut.xls");
    for (std::size_t cut : {std::size_t(600), bytes.size() / 2, bytes.size() - 100}) {
        std::ofstream(cut_file.path, std::ios::binary) << bytes.substr(0, cut);
        std::string const from_file = failure(cut_file.path.string());
        EXPECT_NE(from_file, "opened") << cut;
        FedStream const feed(FedStream::pipe, bytes.substr(0, cut));
        EXPECT_EQ(failure(feed.Path()), from_file) << cut;
    }
    ScratchFile const huge("huge.xls");
    std::ofstream(huge.path, std::ios::binary) << bytes.substr(0, 512);
    std::filesystem::resize_file(huge.path, BiffReader::BiffFile::max_file + 1);
    EXPECT_EQ(failure(huge.path.string()), "BiffFile: file too large (over 2 GiB)");
}

// Where LibreOffice stored another value than the engine computes, the engine's: texts
// equal whatever their case, INDEX of a computed array, a text array formula's first cell.
// The functions that read where a reference stands count from their own cells, and a
// filled run of ROWS counters follows an insertion.
TEST(WorkbookReader, ArrayContextValues) {
    Interface::Application app;
    app.Workbooks()->Open(Fixture("libreoffice/array_context.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    auto value = [&](char const* cell) { return Show(book.Range(cell).Value().get(0, 0)); };
    EXPECT_EQ(value("Data!H12").value, 60);
    EXPECT_EQ(value("Data!H16").value, 30);
    EXPECT_EQ(value("Data!J9").text, Show(Expression::string("1x")).text);
    EXPECT_EQ(value("Place!A1").value, 1);
    EXPECT_EQ(value("Place!C10").value, 10);
    book.Range("Place!A1:F1").Insert(Interface::Range::ShiftDown);
    EXPECT_EQ(value("Place!A2").value, 2);
    EXPECT_EQ(value("Place!C2").value, 1);
    EXPECT_EQ(value("Place!C11").value, 10);
    EXPECT_EQ(value("Place!D4").value, 4);
}

// Where LibreOffice stored another value than the engine computes, the engine's: LARGE's k
// is the cell of its range in the formula's column. A name of a column used as one value
// takes the formula's row. Cells inside a range built from names compute again when they
// change.
TEST(WorkbookReader, OneValueValues) {
    Interface::Application app;
    app.Workbooks()->Open(Fixture("libreoffice/one_value.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    auto value = [&](char const* cell) { return Show(book.Range(cell).Value().get(0, 0)).value; };
    EXPECT_EQ(value("S!C13"), 3);
    EXPECT_EQ(book.Range("S!N2").Formula(), "=SUM(Both)");
    book.Range("T!C1").Formula("103");
    EXPECT_EQ(value("S!N1"), 145);
    EXPECT_EQ(value("S!N2"), 145);
    app.Workbooks()->Open(Fixture("libreoffice/tokens.xls"));
    EXPECT_EQ(Show(app.Workbooks()->Item(1)->Range("Calc!A4").Value().get(0, 0)).value, 8);
}

// LibreOffice's cells of number formats: each keeps its format, a date stays a number, and the
// functions it writes as "_xlfn." names are the engine's where it has them.
TEST(WorkbookReader, NumberFormatsAndNewerFunctions) {
    std::string const path = Fixture("libreoffice/formats.xls");
    std::ostringstream diagnostics;
    Interface::Application app;
    app.SetDiagnostics(&diagnostics);
    std::map<std::string, Shown> const cached = CachedThenOpen(app, path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    std::map<std::string, Shown> const computed = Cells(book);
    struct {
        char const* cell;
        char const* format;
        char const* value; // a number's text, else the type and text
    } const cases[] = {
        {"A1", "yyyy\\-mm\\-dd", "45366"},
        {"B1", "yyyy\\-mm\\-dd", "45366"},
        {"C1", "General", "Ordered 45366"},
        {"D1", "yyyy\\-mm\\-dd", "45396"},
        {"E1", "mm/dd/yy", "45396"},
        {"A2", "0%", "0.125"},
        {"B2", "0.00", "3.14159"},
        {"C2", "hh:mm", "0.395833"},
        {"D2", "yyyy\\-mm\\-dd\\ hh:mm", "45366.5"},
        {"E2", "General", "42"},
        {"A3", "General", "2"},
        {"B3", "General", "#N/A"},
    };
    for (auto const& c : cases) {
        Interface::Range const cell = book.Range(std::string("Formats!") + c.cell);
        EXPECT_EQ(cell.NumberFormat(), c.format) << c.cell;
        Expression::auto_range const v = cell.Value();
        auto const& value = dynamic_cast<Expression::value const&>(v.get(0, 0));
        std::string const text = value.std_string();
        EXPECT_EQ(text.substr(0, std::string(c.value).size()), c.value) << c.cell;
        if (std::isdigit(static_cast<unsigned char>(c.value[0]))) {
            EXPECT_EQ(typeid(value), typeid(Expression::number)) << c.cell;
        }
    }
    EXPECT_EQ(book.Range("Formats!A3").Formula(), "=ERROR.TYPE(1/0)");
    {
        // The formats are saved with the workbook.
        ScratchFile const saved("formats.xml");
        book.SaveAs(saved.path.string());
        Interface::Application other;
        other.Workbooks()->Open(saved.path.string());
        Interface::Workbook& again = *other.Workbooks()->Item(0);
        for (auto const& c : cases)
            EXPECT_EQ(again.Range(std::string("Formats!") + c.cell).NumberFormat(), c.format)
                << c.cell << " saved";
    }
    // What the engine computes is what LibreOffice stored, save the calls of functions the
    // engine does not have: those are #NAME? with a diagnostic that names them (each calls
    // another).
    for (auto const& [cell, value] : cached) {
        Shown const& now = computed.at(cell);
        if (Same(now, value)) continue;
        EXPECT_NE(now.text.find("#NAME?"), std::string::npos) << cell << ": " << Text(now);
        std::string const a1 = Expression::address2::convert_index(unsigned(cell[10] - '0')) +
                               std::to_string(cell[8] - '0' + 1);
        EXPECT_NE(diagnostics.str().find("Formats!" + a1 + ": BiffReader: function _xlfn."),
                  std::string::npos)
            << cell << "\n"
            << diagnostics.str();
    }
}

// The values of a range, rows ended by "|", cells apart by blanks, blank cells as "_".
std::string Grid(Interface::Workbook& book, std::string const& range) {
    Expression::auto_range const v = book.Range(range).Value();
    std::string shown;
    for (unsigned r = 0; r < v.height(); ++r) {
        for (unsigned col = 0; col < v.width(); ++col) {
            auto const& value = dynamic_cast<Expression::value const&>(v.get(col, r));
            std::string const text = value.std_string();
            shown += (col ? " " : "") + (text.empty() ? std::string("_") : text);
        }
        shown += "|";
    }
    return shown;
}

// Cells past the grid (one diagnostic a sheet) and array formulas over another's cells (one
// each) are left out with a diagnostic; the rest of the workbook opens. Shared formulas may
// overlap: each cell computes the one it names.
TEST(WorkbookReader, CellsPastTheGridAndOverlappingArrayFormulasAreLeftOut) {
    struct {
        char const* file;
        char const* diagnostics;
        char const* values; // S!C1:E3, or S!A1:D4
    } const cases[] = {
        {"cells_past_the_grid.xls",
         "S!R1C301: BiffReader: a cell past the grid of 256 columns and 65536 rows is left out, "
         "and 4 more on the sheet\n\n",
         "1.5 40179 _ _|100 1 1 -1|alpha gamma _ _|_ _ _ _|"},
        {"array_overlapping.xls",
         "S!D2: BiffReader: the array formula over D2:E3 overlaps another and is left out; its "
         "cells keep their cached values\n\n",
         "7 7 _|7 7 5|_ 5 5|"},
        // D2 belongs to the later block: unlike an array formula, a shared one holds only the
        // cells that name it. The cached values are 5.
        {"shared_overlapping.xls", "", "7 7 _|7 8 8|_ 8 8|"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        std::ostringstream diagnostics;
        Interface::Application app;
        app.SetDiagnostics(&diagnostics);
        app.Workbooks()->Open(Fixture(std::string("hostile/") + c.file));
        EXPECT_EQ(diagnostics.str(), c.diagnostics);
        bool const grid = std::string(c.file) == "cells_past_the_grid.xls";
        EXPECT_EQ(Grid(*app.Workbooks()->Item(0), grid ? "S!A1:D4" : "S!C1:E3"), c.values);
    }
}

// Shared formulas whose ranges overlap (B3:D4 over C3:C4 of C1:C4): every cell computes the
// formula its record names, as Gnumeric and LibreOffice compute B3:D4, follows the edits of
// what it reads, and is saved as that formula. The cached results are 999.
TEST(WorkbookReader, SharedFormulasOverOverlappingRanges) {
    std::ostringstream diagnostics;
    Interface::Application app;
    app.SetDiagnostics(&diagnostics);
    app.Workbooks()->Open(Fixture("valid/shared_overlapping_ranges.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    EXPECT_EQ(Grid(book, "S!B1:D4"), "_ 2 _|_ 4 _|103 6 106|104 8 108|");
    std::map<std::string, std::string> const formulas = {
        {"S!0,2", "=A1*2"},   {"S!1,2", "=A2*2"},   {"S!2,1", "=A3+100"}, {"S!2,2", "=A3*2"},
        {"S!2,3", "=C3+100"}, {"S!3,1", "=A4+100"}, {"S!3,2", "=A4*2"},   {"S!3,3", "=C4+100"}};
    EXPECT_EQ(Formulas(book), formulas);
    EXPECT_EQ(book.GetKernel().GroupCount(), 2u);
    EXPECT_EQ(diagnostics.str(), "");

    // C3 reads A3 through the first block, D3 reads C3 through the second.
    book.Range("S!A3").Formula("10");
    EXPECT_EQ(Grid(book, "S!B1:D4"), "_ 2 _|_ 4 _|110 20 120|104 8 108|");
    book.Range("S!C4").Formula("=A4*3");
    EXPECT_EQ(Grid(book, "S!B1:D4"), "_ 2 _|_ 4 _|110 20 120|104 12 112|");
    // Both blocks move with a row inserted above them.
    book.Range("S!A1:D1").Insert(Interface::Range::ShiftDown);
    EXPECT_EQ(Grid(book, "S!B2:D5"), "_ 2 _|_ 4 _|110 20 120|104 12 112|");
    EXPECT_EQ(book.Range("S!D4").Formula(), "=C4+100");
    EXPECT_EQ(book.Range("S!C4").Formula(), "=A4*2");
    std::map<std::string, std::string> const moved = Formulas(book);
    EXPECT_EQ(moved.size(), formulas.size());

    ScratchFile const saved("shared_overlapping_ranges.xml");
    book.SaveAs(saved.path.string());
    app.Workbooks()->Close();
    app.Workbooks()->Open(saved.path.string());
    Interface::Workbook& again = *app.Workbooks()->Item(0);
    EXPECT_EQ(Formulas(again), moved);
    EXPECT_EQ(Grid(again, "S!B2:D5"), "_ 2 _|_ 4 _|110 20 120|104 12 112|");
    EXPECT_EQ(diagnostics.str(), "");
}

TEST(WorkbookReader, FormulasOfTheTokensFile) {
    Interface::Application app;
    app.Workbooks()->Open(Fixture("libreoffice/tokens.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    struct Case {
        char const* cell;
        char const* formula;
    } const cases[] = {
        {"Data!B3", "=A3*2"},
        {"Data!C2", "{=A1:A3*10}"},
        {"Calc!B1", "='My sheet'!A1+1"},
        {"Calc!C1", "=EDATE(DATE(2010,1,31),1)"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(book.Range(c.cell).Formula(), c.formula) << c.cell;
    // The filled column is one shared formula.
    EXPECT_EQ(book.GetKernel().GroupCount(), 1u);
}

// A block filled down and right is one shared formula: its members' formulas stay their own
// text, and a change above it reaches every member.
TEST(WorkbookReader, SharedFormulasAreGroups) {
    Interface::Application app;
    app.Workbooks()->Open(Fixture("libreoffice/blocks.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    // One group for each column of B1:D10 and one along A12:E12.
    EXPECT_EQ(book.GetKernel().GroupCount(), 4u);
    EXPECT_EQ(book.Range("Grid!B2").Formula(), "=A2+1");
    EXPECT_EQ(book.Range("Grid!D10").Formula(), "=C10+1");
    EXPECT_EQ(book.Range("Grid!F2").Formula(), "{=A1:B2*A1:B2}");
    EXPECT_EQ(book.Range("Grid!H1").Formula(), "=SUM(Rates)");
    book.Range("Grid!A10").Formula("100");
    EXPECT_EQ(Show(book.Range("Grid!D10").Value().get(0, 0)).value, 103);
    EXPECT_EQ(Show(book.Range("Other!A1").Value().get(0, 0)).value, 225 + 3 * 90);
}

// A NAME whose text is no name, or that formula text reads as a reference or a value, is not
// kept, with a diagnostic naming it; a cell that uses it is #NAME? with a diagnostic naming
// the cell; the name is never read as formula text ("1+2" is not 3).
TEST(WorkbookReader, NamesThatAreNoNamesAreNotKept) {
    Interface::Application app;
    std::ostringstream diagnostics;
    app.SetDiagnostics(&diagnostics);
    app.Workbooks()->Open(Fixture("hostile/names_that_are_no_names.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    std::vector<std::string> listed;
    for (int i = 0; i < book.Names()->Count(); ++i)
        listed.push_back(book.Names()->Item(i)->name());
    EXPECT_EQ(listed, (std::vector<std::string>{"Fine", "Own", "Data!Other", "N!Own"}));
    char const* const texts[] = {"1+2",  "a,b", "X Y", "R1C1", "rc", "C3",     "A1",
                                 "TRUE", "",    "(x)", "a?b",  "R",  "IV65536"};
    std::string const said = "\n" + diagnostics.str();
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        std::string const cell = "N!A" + std::to_string(i + 1);
        std::string const shown = Show(book.Range(cell).Value().get(0, 0)).text;
        EXPECT_EQ(shown.substr(shown.find(':') + 1), "#NAME?") << texts[i];
        std::string const why =
            "BiffReader: \"" + std::string(texts[i]) + "\" is not a valid defined name\n";
        EXPECT_NE(said.find("\n" + cell + ": " + why), std::string::npos) << texts[i];
        EXPECT_NE(said.find("\n" + why), std::string::npos) << texts[i];
    }
    EXPECT_EQ(Show(book.Range("N!A14").Value().get(0, 0)).value, 7);
    EXPECT_EQ(book.Range("N!A14").Formula(), "=Fine");
    // By the NAME record a cell names: the workbook's that N's own hides, N's own, Data's own.
    std::vector<std::tuple<char const*, char const*, double>> const named = {
        {"N!A15", "=''!Own", 9}, {"N!A16", "=Own", 5}, {"N!A17", "=Data!Other", 3}};
    for (auto const& [cell, text, value] : named) {
        EXPECT_EQ(book.Range(cell).Formula(), text) << cell;
        EXPECT_EQ(Show(book.Range(cell).Value().get(0, 0)).value, value) << cell;
    }
    EXPECT_EQ(diagnostics.str().find("BiffReader: the name"), std::string::npos);
}

// Names of every kind from LibreOffice: a worksheet's own is listed with its sheet.
TEST(WorkbookReader, NamesOfEveryKindAreListed) {
    Interface::Application app;
    app.Workbooks()->Open(Fixture("libreoffice/names.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    std::vector<std::string> listed;
    for (int i = 0; i < book.Names()->Count(); ++i)
        listed.push_back(book.Names()->Item(i)->name());
    EXPECT_EQ(listed, (std::vector<std::string>{"Double", "Greeting", "MyRange", "Quad", "Tax",
                                                "S!MyRange"}));
    EXPECT_EQ(book.Range("S!B3").Formula(), "=Quad");
    // S's own MyRange on S, and by its sheet on T; T's bare MyRange is the workbook's.
    std::vector<std::tuple<char const*, char const*, double>> const named = {
        {"S!B4", "=SUM(MyRange)", 17},
        {"T!B1", "=SUM(MyRange)", 74},
        {"T!B3", "=SUM(S!MyRange)", 17},
        {"T!B4", "=SUM(S!MyRange)", 17}};
    for (auto const& [cell, text, value] : named) {
        EXPECT_EQ(book.Range(cell).Formula(), text) << cell;
        EXPECT_EQ(Show(book.Range(cell).Value().get(0, 0)).value, value) << cell;
    }
}

// A chart sheet between two worksheets takes no worksheet and shifts nothing.
TEST(WorkbookReader, ChartSheetIsLeftOut) {
    Interface::Application app;
    app.Workbooks()->Open(Fixture("valid/small.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    ASSERT_EQ(book.Worksheets()->Count(), 2);
    EXPECT_EQ(book.Worksheets()->Item(0)->Name(), "Data");
    EXPECT_EQ(book.Worksheets()->Item(1)->Name(), "Second");
    EXPECT_EQ(book.Range("Second!A3").Formula(), "alpha");
}

TEST(WorkbookReader, DatesOf1904WorkbooksShiftNumbersStay) {
    Interface::Application app;
    app.Workbooks()->OpenForCachedResults(Fixture("libreoffice/dates1904.xls"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    Expression::auto_range const v = book.Range("Dates!A1:C1").Value();
    EXPECT_EQ(Show(v.get(0, 0)).value, 40179);
    EXPECT_EQ(Show(v.get(1, 0)).value, 5);
    EXPECT_EQ(Show(v.get(2, 0)).value, 1462);
    // A date stays a number that its cell's format shows as a date.
    auto const& date = v.get(0, 0);
    auto const& count = v.get(1, 0);
    EXPECT_EQ(typeid(date), typeid(Expression::number));
    EXPECT_EQ(typeid(count), typeid(Expression::number));
    EXPECT_EQ(book.Range("Dates!A1").NumberFormat(), "yyyy\\-mm\\-dd");
    EXPECT_EQ(book.Range("Dates!B1").NumberFormat(), "General");
}

TEST(WorkbookReader, HostileFilesFailWithTheirMessageWhenOpened) {
    std::ifstream list(Fixture("hostile/expected.txt"));
    ASSERT_TRUE(list);
    std::string line;
    while (std::getline(list, line)) {
        std::size_t const tab = line.find('\t');
        std::string const name = line.substr(0, tab);
        std::string const expected = line.substr(tab + 1);
        for (bool formulas : {true, false}) {
            std::ostringstream diagnostics;
            Interface::Application app;
            app.SetDiagnostics(&diagnostics);
            std::string got = "ok";
            try {
                if (formulas)
                    app.Workbooks()->Open(Fixture("hostile/" + name));
                else
                    app.Workbooks()->OpenForCachedResults(Fixture("hostile/" + name));
            } catch (std::exception const& e) {
                got = e.what();
            }
            // A formula that cannot be built fails its own cell only.
            if (expected == "BiffReader: malformed formula" && !formulas) continue;
            // The reader is chosen by the first bytes: a zip archive is no compound file.
            std::string want = expected;
            if (expected == "CompoundFile: invalid OLE file")
                want = "Workbooks: not a workbook this engine reads (a zip archive, such as "
                       ".xlsx or .ods; SpreadsheetML .xml and binary .xls are read)";
            EXPECT_EQ(got, want) << name << (formulas ? "" : " (cached)");
        }
    }
}

// Opens the compound file image through a scratch file of that name; the workbook it opens.
Interface::Workbook& OpenImage(Interface::Application& app, std::string const& image,
                               std::string const& name) {
    ScratchFile const file(name);
    std::ofstream(file.path, std::ios::binary) << image;
    app.Workbooks()->Open(file.path.string());
    return *app.Workbooks()->Item(app.Workbooks()->Count() - 1);
}

// A1:A2 filled with the shared formula "=7", its cells' cached results 5; `between` stands
// after A1's FORMULA, before the SHRFMLA.
std::string SharedSheet(std::string const& between) {
    using namespace biff_testing;
    auto formula = [](std::uint16_t row) {
        std::string const master = U8(0x01) + U16(0) + U16(0);
        std::string const five("\0\0\0\0\0\0\x14\x40", 8);
        return FormulaRec(row, 0, master, five, 0x0008);
    };
    return formula(0) + between +
           Rec(0x04BC,
               U16(0) + U16(1) + U8(0) + U8(0) + U8(0) + U8(2) + U16(3) + U8(0x1E) + U16(7)) +
           formula(1);
}

// The SHRFMLA of a shared formula is sought among the records after its first FORMULA up to
// the next cell: past a record that holds none, not past one that does (the block's cells
// then keep their cached results).
TEST(WorkbookReader, SharedFormulaIsSoughtUpToTheNextCell) {
    using namespace biff_testing;
    std::string const b1 = U16(0) + U16(1) + U16(0);
    struct {
        char const* what;
        std::string between;
        bool found;
    } const cases[] = {
        {"nothing", "", true},
        {"ROW", Rec(0x0208, U16(2) + U16(0) + U16(2) + std::string(10, '\0')), true},
        {"NOTE", Rec(0x001C, b1 + U16(0) + U16(1) + U16(0)), true},
        {"BLANK", Rec(0x0201, b1), false},
        {"MULBLANK", Rec(0x00BE, b1 + U16(0) + U16(2)), false},
        {"NUMBER", Rec(0x0203, b1 + std::string(8, '\0')), false},
        {"RK", Rec(0x027E, b1 + U32(0x192)), false},
        {"MULRK", Rec(0x00BD, b1 + U32(0x192) + U16(0) + U32(0x192) + U16(2)), false},
        {"LABELSST", Rec(0x00FD, b1 + U32(0)), false},
        {"LABEL", Rec(0x0204, b1 + Str("x")), false},
        {"BOOLERR", Rec(0x0205, b1 + U8(1) + U8(0)), false},
        {"BOF of a chart", Bof(0x0020) + Eof(), false},
    };
    std::string const globals =
        Rec(0x00E0, std::string(20, '\0')) + Rec(0x00FC, U32(1) + U32(1) + Str("s"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Interface::Application app;
        Interface::Workbook& book =
            OpenImage(app,
                      BuildCompoundFile(
                          {{"Workbook", Workbook(globals, {{"S", 0, SharedSheet(c.between)}})}}),
                      std::string("shared-") + c.what + ".xls");
        Expression::auto_range const v = book.Range("S!A1:A2").Value();
        double const expected = c.found ? 7 : 5;
        EXPECT_EQ(Show(v.get(0, 0)).value, expected);
        EXPECT_EQ(Show(v.get(0, 1)).value, expected);
        EXPECT_EQ(book.GetKernel().GroupCount(), c.found ? 1u : 0u);
    }
}

// A name token whose index names nothing is #NAME? in its cell, with a diagnostic naming the
// cell and the index; a defined name's formula that cannot be built is named too.
TEST(WorkbookReader, NameTokensThatNameNothingAreSaid) {
    using namespace biff_testing;
    auto name = [](std::string const& text, std::string const& tokens) {
        return Rec(0x0018, U16(0) + U8(0) + U8(static_cast<std::uint8_t>(text.size())) +
                               U16(static_cast<std::uint16_t>(tokens.size())) + U16(0) + U16(0) +
                               U32(0) + U8(0) + text + tokens);
    };
    auto formula = [](std::uint16_t row, std::string const& tokens) {
        return FormulaRec(row, 0, tokens);
    };
    auto name_token = [](std::uint16_t index) { return U8(0x23) + U16(index) + U16(0); };
    std::string const globals = Rec(0x00E0, std::string(20, '\0')) +
                                name("Rate", U8(0x1E) + U16(7)) + name("Bad", name_token(9)) +
                                name("Odd", U8(0x3F));
    std::string const cells =
        formula(0, name_token(1)) + formula(1, name_token(0) + U8(0x1E) + U16(1) + U8(0x03)) +
        formula(2, name_token(5)) + formula(3, U8(0x39) + U16(7) + U16(1) + U16(0)) +
        formula(4, name_token(2));
    std::string const image =
        BuildCompoundFile({{"Workbook", biff_testing::Workbook(globals, {{"S", 0, cells}})}});
    std::ostringstream diagnostics;
    Interface::Application app;
    app.SetDiagnostics(&diagnostics);
    Interface::Workbook& book = OpenImage(app, image, "name-tokens.xls");
    EXPECT_EQ(Grid(book, "S!A1:A5"), "7|#NAME?|#NAME?|#NAME?|#NAME?|");
    std::string const nothing = " names nothing the workbook defines: it reads #NAME?\n\n";
    EXPECT_EQ(diagnostics.str(),
              "S!A2: BiffReader: the name token of index 0" + nothing +
                  "S!A3: BiffReader: the name token of index 5" + nothing +
                  "S!A4: BiffReader: the external name token of index 1 through reference 7" +
                  nothing + "BiffReader: the defined name Bad: the name token of index 9" +
                  nothing + "BiffReader: the defined name Odd: unknown token 0x3F\n\n");
    EXPECT_EQ(book.Range("S!A2").Formula(), "=#NAME?+1");
}

// A name of another workbook ("=Book4.xls!Total") reads #REF! and is said as other references
// into other workbooks are, also where the SUPBOOK gives that workbook no sheets.
TEST(WorkbookReader, NameOfAnotherWorkbookIsSaid) {
    using namespace biff_testing;
    std::string const own = Rec(0x01AE, U16(1) + U16(0x0401));
    auto book4 = [](std::string const& sheets) {
        return Rec(0x01AE, U16(static_cast<std::uint16_t>(sheets.empty() ? 0 : 1)) +
                               Str("\x01\x02"
                                   "tmp\x03"
                                   "Book4.xls") +
                               sheets) +
               Rec(0x0023, U16(0) + U32(0) + ShortStr("Total"));
    };
    std::string const refs =
        Rec(0x0017, U16(2) + U16(0) + U16(0) + U16(0) + U16(1) + U16(0xFFFE) + U16(0xFFFE));
    for (std::string const& sheets : {std::string(), Str("Sheet1")}) {
        std::string const image = BuildCompoundFile(
            {{"Workbook", biff_testing::Workbook(
                              Rec(0x00E0, std::string(20, '\0')) + own + book4(sheets) + refs,
                              {{"S", 0,
                                FormulaRec(0, 0, U8(0x39) + U16(1) + U16(1) + U16(0)) +
                                    FormulaRec(1, 0,
                                               U8(0x1E) + U16(2) + U8(0x39) + U16(1) + U16(1) +
                                                   U16(0) + U8(0x05))}})}});
        std::ostringstream diagnostics;
        Interface::Application app;
        app.SetDiagnostics(&diagnostics);
        Interface::Workbook& book = OpenImage(app, image, "external-name.xls");
        EXPECT_EQ(Grid(book, "S!A1:A2"), "#REF!|#REF!|") << sheets.size();
        EXPECT_EQ(diagnostics.str(), "S!A1: BiffReader: a name of another workbook (Book4.xls), "
                                     "which the engine does not read: it reads #REF!, and 1 more "
                                     "on the sheet\n\n")
            << sheets.size();
    }
}

// A function the engine does not have is said once in the file, at the first cell that calls it,
// however many cells and sheets call it; each call computes #NAME?.
TEST(WorkbookReader, FunctionsTheEngineLacksSaidOncePerFile) {
    using namespace biff_testing;
    auto formula = [](std::uint16_t row, std::string const& tokens) {
        return FormulaRec(row, 0, tokens);
    };
    auto number = [](std::uint16_t n) { return U8(0x1E) + U16(n); };
    std::string const linest = U8(0x21) + U16(49), jis = U8(0x21) + U16(215), add = U8(0x03);
    std::string const s = formula(0, number(1) + linest) +
                          formula(1, number(2) + linest + number(3) + jis + add) +
                          formula(2, number(4) + jis);
    std::string const t = formula(0, number(5) + jis + number(6) + linest + add);
    std::string const image =
        BuildCompoundFile({{"Workbook", biff_testing::Workbook(Rec(0x00E0, std::string(20, '\0')),
                                                               {{"S", 0, s}, {"T", 0, t}})}});
    std::ostringstream diagnostics;
    Interface::Application app;
    app.SetDiagnostics(&diagnostics);
    Interface::Workbook& book = OpenImage(app, image, "lacking-functions.xls");
    EXPECT_EQ(Grid(book, "S!A1:A3"), "#NAME?|#NAME?|#NAME?|");
    EXPECT_EQ(Grid(book, "T!A1"), "#NAME?|");
    EXPECT_EQ(book.Range("T!A1").Formula(), "=JIS(5)+LINEST(6)");
    std::string const lacking = ", which the engine does not have\n\n";
    EXPECT_EQ(diagnostics.str(), "S!A1: BiffReader: function LINEST" + lacking +
                                     "S!A2: BiffReader: function JIS" + lacking);
}

// A sheet whose A1 is the master of an array formula "=7" over two columns and the rows.
std::string ArraySheet(unsigned rows) {
    using namespace biff_testing;
    std::string const master = U8(0x01) + U16(0) + U16(0); // the formula of the array at A1
    return FormulaRec(0, 0, master) +
           Rec(0x0221, U16(0) + U16(static_cast<std::uint16_t>(rows - 1)) + U8(0) + U8(1) + U16(0) +
                           U32(0) + U16(3) + U8(0x1E) + U16(7));
}

// What reading a workbook of these sheets into the book says: "no error", or the failure.
std::string ReadSheets(Kernel::Workbook& book, std::vector<biff_testing::SheetSpec> const& sheets) {
    std::string const xf = biff_testing::Rec(0x00E0, std::string(20, '\0'));
    std::string const image =
        biff_testing::BuildCompoundFile({{"Workbook", biff_testing::Workbook(xf, sheets)}});
    return biff_testing::ErrorOf([&] {
        Import::WorkbookLoader loader(book, true);
        BiffReader::WorkbookReader::FromImage(image).Read(loader);
    });
}

// The array formulas of one open, each on a sheet of its own, share one budget of cells: past
// it, or past one formula's limit, the file is corrupt.
TEST(WorkbookReader, ArrayFormulasOfOneOpenShareABudget) {
    loader_testing::ArrayLimitsFor const low(loader_testing::budget_limits);
    for (auto const& c : loader_testing::array_budget_cases) {
        std::vector<biff_testing::SheetSpec> sheets;
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            sheets.push_back({"S" + std::to_string(i), 0, ArraySheet(c.heights[i])});
        Kernel::Workbook book;
        std::string outcome = ReadSheets(book, sheets);
        if (outcome == "no error") {
            std::size_t cells = 0;
            std::vector<Expression::address2*> found;
            for (auto const& sheet : book.GetWorksheets()) {
                found.clear();
                sheet->get_formula_cells(0, 0, Expression::max_columns - 1,
                                         Expression::max_rows - 1, found);
                cells += found.size();
            }
            outcome = std::to_string(cells);
        }
        EXPECT_EQ(outcome, c.cells ? std::to_string(c.cells) : "BiffReader: corrupt file")
            << c.what;
    }
}

// A sheet's name of 8-bit characters reads as their code points in UTF-8, so that names of
// other bytes stay apart once saved; an empty name, or one another sheet has in any case, is a
// corrupt file.
TEST(WorkbookReader, SheetNamesAreUtf8NotEmptyAndApart) {
    struct {
        std::vector<std::string> names; // in Latin-1
        std::string outcome;            // the names read, joined by "|"; or the failure
    } const cases[] = {
        {{"Jahr\xE4", "Jahr\xF6"}, "Jahr\xC3\xA4|Jahr\xC3\xB6"},
        {{"S", ""}, "BiffReader: corrupt file"},
        {{"Jahr\xE4", "JAHR\xE4"}, "BiffReader: corrupt file"},
    };
    for (auto const& c : cases) {
        std::vector<biff_testing::SheetSpec> sheets;
        for (std::string const& name : c.names)
            sheets.push_back({name, 0, ""});
        Kernel::Workbook book;
        std::string outcome = ReadSheets(book, sheets);
        if (outcome == "no error") {
            outcome.clear();
            for (auto const& sheet : book.GetWorksheets())
                outcome += (outcome.empty() ? "" : "|") + sheet->GetName();
        }
        EXPECT_EQ(outcome, c.outcome) << c.names.back();
    }
}

} // namespace
