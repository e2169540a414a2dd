/*
 * Feeds SpreadsheetML text to the loader, as a string through ReadText or as a file through
 * Workbooks()->Open, and checks what the formulas become: their values, their A1 and R1C1 texts,
 * and which cells share one formula object. Many tests go on to edit, save and reopen the
 * workbook, and compare the two copies or the bytes of successive files. Cells are mostly observed
 * through Shown, which gives "Type:text", while the kernel is asked directly for array members,
 * formula groups and dirty flags. Kernel rows and columns count from 0, so column 3, row 0 is D1.
 * Several tests are tables of cases whose expected strings list cells row by row.
 */
#include "array_limits.hpp"
#include "xml_fixture.hpp"

#include <orvex/formula/adapter.hpp>
#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

using namespace xml_test;
using namespace Orvex::Spreadsheet::Expression;

namespace {

// B4 computes A1&"x" to "1.5x", so A1 starts at 1.5. A4 shows 3 before the edit and 8 after A1
// becomes 4, twice A1 both times.
TEST(Formulas, OpenComputesWhatOpenForCachedResultsKeeps) {
    Interface::Application app;
    app.Workbooks()->Open(FixturePath("reader.xml"));
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    EXPECT_EQ(Shown(book, "Data!A4"), "Number:3");
    EXPECT_EQ(Shown(book, "Data!B4"), "String:1.5x") << "its file holds no result";
    EXPECT_EQ(book.Range("Data!B4").Formula(), "=A1&\"x\"");
    ASSERT_EQ(book.Names()->Count(), 1);
    Interface::Range const rates = book.Names()->Item("Rates")->Range();
    EXPECT_EQ(rates.Worksheet()->Name(), "Data");
    // Width and height are packed into one number, so 22 means two columns by two rows and a
    // failure prints both at once.
    EXPECT_EQ(rates.Width() * 10 + rates.Height(), 22);
    // A change reaches the formulas read from the file.
    auto_range one(1, 1);
    one(0, 0) = expression_ptr(new number(4));
    book.Range("Data!A1").Value(one);
    EXPECT_EQ(Shown(book, "Data!A4"), "Number:8");
}

// A name's text as the writer writes it again.
std::string NameText(Kernel::Workbook& book, std::string const& name) {
    // A defined name belongs to no cell, so its text is written from a detached origin. Relative
    // parts come out with their offsets, as S!R[1]C[2], not resolved against some cell.
    Kernel::DetachedOrigin origin;
    return book.GetDefinedName(name)->xml_string(origin.Context());
}

// Names of every kind are kept (a text that cannot be parsed, and one with relative parts, as
// it was). A worksheet's own name is that worksheet's.
TEST(Formulas, NamesOfEveryKindAreKept) {
    // The names cover a rectangle, one cell, a constant, a union, text that does not parse,
    // swapped attribute order, #REF! and relative references. Their order in the file is not
    // alphabetical, so the sorted list below is the workbook's doing.
    Kernel::Workbook book;
    ReadText(book, Document(R"(<Names>
        <NamedRange ss:Name="Rect" ss:RefersTo="=S!R1C1:R2C2"/>
        <NamedRange ss:Name="One" ss:RefersTo="='S'!R3C3"/>
        <NamedRange ss:Name="Number" ss:RefersTo="=5"/>
        <NamedRange ss:Name="Union" ss:RefersTo="=S!R1C1,S!R2C2"/>
        <NamedRange ss:Name="Broken" ss:RefersTo="=((("/>
        <NamedRange ss:RefersTo="=S!R1C1" ss:Name="Late"/>
        <NamedRange ss:Name="Gone" ss:RefersTo="=#REF!"/>
        <NamedRange ss:Name="Rel" ss:RefersTo="=S!R[1]C[2]"/>
        <NamedRange ss:Name="RelRect" ss:RefersTo="=S!RC:R[1]C[1]"/>
        <NamedRange ss:Name="Wrapped" ss:RefersTo="=S!R[-1]C"/>
        </Names><Worksheet ss:Name="S"><Names><NamedRange ss:Name="Local" ss:RefersTo="=S!R4C4"/>
        </Names></Worksheet>)"),
             true);
    // The loop puts the "=" between name and text itself; the text from NameText has none, so the
    // unparsable "=(((" is listed as "Broken=(((".
    std::string names;
    for (auto const& entry : book.GetDefinedNames())
        names += entry.first + "=" + NameText(book, entry.first) + " ";
    // The references are normalised on the way: 'S'!R3C3 loses quotes it does not need, and the
    // union gains brackets. Local is absent here because it belongs to the worksheet and is looked
    // up separately below.
    EXPECT_EQ(names, "Broken=((( Gone=#REF! Late=S!R1C1 Number=5 One=S!R3C3 "
                     "Rect=S!R1C1:R2C2 Rel=S!R[1]C[2] RelRect=S!RC:R[1]C[1] "
                     "Union=(S!R1C1,S!R2C2) Wrapped=S!R[-1]C ");
    // The result is a pointer that may be null, hence the ASSERT before it is dereferenced.
    Kernel::Workbook::Names const* const own = book.LocalNames(*book.GetWorksheet("S"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), 1u);
    EXPECT_EQ(own->count("Local"), 1u);
}

// A1:B2 holds 1 2 / 3 4; D1:E2 is the array formula {=A1:B2}.
std::string const arrayBook = Document(R"(<Worksheet ss:Name="S"><Table>
    <Row><Cell><Data ss:Type="Number">1</Data></Cell><Cell><Data ss:Type="Number">2</Data></Cell>
      <Cell ss:Index="4" ss:ArrayRange="RC:R[1]C[1]" ss:Formula="=R1C1:R2C2"><Data ss:Type="Number">1</Data></Cell>
      <Cell><Data ss:Type="Number">2</Data></Cell></Row>
    <Row><Cell><Data ss:Type="Number">3</Data></Cell><Cell><Data ss:Type="Number">4</Data></Cell>
      <Cell ss:Index="4"><Data ss:Type="Number">3</Data></Cell><Cell><Data ss:Type="Number">4</Data></Cell></Row>
    </Table></Worksheet>)");

// Follows one array formula from file to cells and back: each of the four cells is a member with
// its own offset into a single shared formula, yet the saved file carries the formula at the
// corner alone.
TEST(Formulas, ArrayFormulaCoversItsRangeAndSavesOnce) {
    ScratchDir const dir("array");
    // The stream written to on the next line is a temporary, destroyed at the end of its
    // statement. That flushes and closes the file before Open reads it.
    std::string const path = dir / "array.xml";
    { std::ofstream(path) << arrayBook; }
    Interface::Application app;
    app.Workbooks()->Open(path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    Kernel::Worksheet& s = book.Worksheets()->Item(0)->GetKernel();
    // Set from the first member met; the other three must then point at the same formula object,
    // not at an equal copy.
    expression const* shared = nullptr;
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned c = 0; c < 2; ++c) {
            auto const* m =
                dynamic_cast<Extension::array_adapter const*>(s.FindCell(3 + c, r)->c_ptr()->get());
            // ASSERT, because the offsets are read through this pointer right after.
            ASSERT_TRUE(m) << c << "," << r;
            // Column and row offset from the corner D1 are packed as tens and units: E2 is one
            // column right and one row down, so both sides are 11.
            EXPECT_EQ(m->column_offset() * 10 + m->row_offset(), c * 10 + r);
            if (!shared) shared = m->formula().get();
            EXPECT_EQ(m->formula().get(), shared) << "one formula";
        }
    auto_range one(1, 1);
    one(0, 0) = expression_ptr(new number(40));
    book.Range("S!B2").Value(one);
    // E2 is the member at offset 1,1 of =A1:B2, so it reads B2, which has just become 40.
    EXPECT_EQ(Shown(book, "S!E2"), "Number:40");
    book.SaveAs(dir / "saved.xml");
    book.Close();
    std::string const saved = ReadFile(dir / "saved.xml");
    // First and last occurrence coincide when there is exactly one, but also when there is none.
    // The next check therefore looks for the whole tag.
    EXPECT_EQ(saved.find("ss:ArrayRange"), saved.rfind("ss:ArrayRange")) << "written once";
    EXPECT_NE(
        saved.find("<Cell ss:Index=\"4\" ss:ArrayRange=\"RC:R[1]C[1]\" ss:Formula=\"=R1C1:R2C2\">"),
        std::string::npos)
        << saved;
    app.Workbooks()->Open(dir / "saved.xml");
    Interface::Workbook& again = *app.Workbooks()->Item(0);
    EXPECT_EQ(Shown(again, "S!E2"), "Number:40");
    EXPECT_TRUE(dynamic_cast<Extension::array_adapter const*>(
        again.Worksheets()->Item(0)->GetKernel().FindCell(4, 1)->c_ptr()->get()));
    again.SaveAs(dir / "again.xml");
    // The second file is written from cells that were themselves read from the first, so equal
    // bytes show that a save and reopen loses nothing the writer records.
    EXPECT_EQ(ReadFile(dir / "again.xml"), saved);
}

// A1:B4 holds 1..8; D1:E4 is the array formula {=RC[-3]:R[3]C[-2]*10}. Each shape leaves the
// array formula with cells cut out, as the kernel's removal or move of one cell does (the
// object model refuses to) and as files of earlier versions hold; saved and reopened, its
// cells are one array formula per origin and text again (cells moved down away from the origin
// of those above), show what they showed, follow an edit, and save again as they were read.
TEST(Formulas, ArrayFormulasThatLostCellsReopenAsOne) {
    // Row r, counted from 0, holds 2r+1 and 2r+2, so the last row is 7 and 8. The array formula is
    // given once, in the first row; RC:R[3]C[1] counted from D1 is D1:E4, and the formula's own
    // range is A1:B4, so E4 shows 80.
    std::string rows;
    for (int r = 0; r < 4; ++r) {
        rows += "<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(2 * r + 1) +
                "</Data></Cell><Cell><Data ss:Type=\"Number\">" + std::to_string(2 * r + 2) +
                "</Data></Cell>";
        if (r == 0)
            rows += "<Cell ss:Index=\"4\" ss:ArrayRange=\"RC:R[3]C[1]\" "
                    "ss:Formula=\"=RC[-3]:R[3]C[-2]*10\"/>";
        rows += "</Row>";
    }
    std::string const book =
        Document("<Worksheet ss:Name=\"S\"><Table>" + rows + "</Table></Worksheet>");
    // One way of damaging the array formula, with what must be seen before saving and after
    // reopening. The member list is the same at both times, while the number of array formulas may
    // grow.
    struct Shape {
        char const* what;
        // A plain function pointer, so the lambdas stored here must not capture anything.
        void (*cut)(Interface::Workbook&);
        char const* cells;    // of array formulas' members after the cut
        std::size_t reopened; // array formulas after saving and reopening
        std::size_t live = 1; // array formulas after the cut
    };
    // Static, so that the captureless lambdas in the table can name it and still convert to a
    // function pointer. The constant below is static for the same reason.
    static auto const sheet = [](Interface::Workbook& b) -> Kernel::Worksheet& {
        return b.Worksheets()->Item(0)->GetKernel();
    };
    static auto constexpr cutting = Kernel::Worksheet::PartOfArray::cut;
    Shape const shapes[] = {
        {"the corner cut out",
         [](Interface::Workbook& b) {
             // RemoveCell takes the row first: (0, 3) is D1. FindCell and MoveCell take the column
             // first, so the two orders must not be mixed up. The formula written afterwards fills
             // the hole with an ordinary cell.
             sheet(b).RemoveCell(0, 3, cutting);
             b.Range("S!D1").Formula("5");
         },
         "E1 D2 E2 D3 E3 D4 E4", 1},
        {"a cell inside cut out",
         [](Interface::Workbook& b) {
             // Row 1, column 4 is E2, which has members on other sides of it. Its new content =A1
             // is a formula of its own and so does not count among the members.
             sheet(b).RemoveCell(1, 4, cutting);
             b.Range("S!E2").Formula("=A1");
         },
         "D1 E1 D2 D3 E3 D4 E4", 1},
        {"two cells cut out",
         [](Interface::Workbook& b) {
             // Cuts out D2 and E4, two separate holes, and refills one with the text x.
             sheet(b).RemoveCell(1, 3, cutting);
             sheet(b).RemoveCell(3, 4, cutting);
             b.Range("S!D2").Formula("x");
             b.Range("S!E4").Formula("");
         },
         "D1 E1 E2 D3 E3 D4", 1},
        {"its lower half moved down a row",
         [](Interface::Workbook& b) {
             // The lower row moves first: row 3 goes to 4, which leaves row 3 free for row 2. In
             // the other order the first move would land on cells that are still to be moved.
             // D3:E3 end up empty, and the members are D1:E2 and D4:E5. The moved cells keep their
             // formula object, so there is one live, but two after reopening.
             for (unsigned row : {3u, 2u})
                 for (unsigned column : {3u, 4u})
                     sheet(b).MoveCell(column, row, column, row + 1, cutting);
         },
         "D1 E1 D2 E2 D4 E4 D5 E5", 2},
        // The cells cut out count from the corner, which another array formula took: each
        // keeps its own text.
        {"its corner written over by another array formula",
         [](Interface::Workbook& b) {
             // Braces in the text given to Formula enter an array formula, here a one-cell one at
             // D1 showing 1+100 = 101. D1 thus stays in the member list, although it belongs to a
             // different formula from the other seven cells.
             sheet(b).RemoveCell(0, 3, cutting);
             b.Range("S!D1").Formula("{=ROW()+100}");
         },
         "D1 E1 D2 E2 D3 E3 D4 E4", 2, 2},
    };
    // What the cells of D1:E6 show, their array formula's members, and how many formulas.
    struct Look {
        // A snapshot that can be compared between workbooks: strings for the values and the
        // members, and a plain count for the formulas, since object addresses differ from one
        // workbook to the next.
        std::string shown, members;
        std::size_t blocks;
    };
    auto const look = [](Interface::Workbook& b) {
        Look l;
        // A set of block addresses, so that members of the same array formula count once.
        std::set<Extension::array_block const*> blocks;
        Kernel::Worksheet& s = b.Worksheets()->Item(0)->GetKernel();
        // Scans to row 6, beyond the original D1:E4, so that cells moved down to row 5 are seen
        // and a member straying one row further would show up too.
        for (unsigned r = 0; r < 6; ++r)
            for (unsigned c = 3; c < 5; ++c) {
                std::string const at = std::string(1, char('A' + c)) + std::to_string(r + 1);
                l.shown += at + "=" + Shown(b, "S!" + at) + " ";
                // FindCell can give null for a place that holds no cell, as in rows left empty by
                // a move. Such a place is still listed in the shown text, but the cast below must
                // not touch it.
                Kernel::Cell const* const cell = s.FindCell(c, r);
                auto const* m =
                    cell ? dynamic_cast<Extension::array_adapter const*>(cell->c_ptr()->get())
                         : nullptr;
                if (!m) continue;
                l.members += (l.members.empty() ? "" : " ") + at;
                blocks.insert(m->block());
            }
        l.blocks = blocks.size();
        return l;
    };
    auto const write = [](Interface::Workbook& b, char const* address, double v) {
        auto_range one(1, 1);
        one(0, 0) = expression_ptr(new number(v));
        b.Range(address).Value(one);
    };
    // Each shape starts from a fresh directory and application, so that one shape's cut cannot
    // affect the next.
    for (Shape const& shape : shapes) {
        ScratchDir const dir("array-cut");
        std::string const path = dir / "book.xml";
        { std::ofstream(path) << book; }
        Interface::Application app;
        app.Workbooks()->Open(path);
        Interface::Workbook& live = *app.Workbooks()->Item(0);
        shape.cut(live);
        Look const before = look(live);
        // Checked before saving, so that a cut that did not do what the table says fails here and
        // is not taken for a fault of saving.
        EXPECT_EQ(before.members, shape.cells) << shape.what;
        EXPECT_EQ(before.blocks, shape.live) << shape.what;
        live.SaveAs(dir / "saved.xml");
        // A second application, so that the cut workbook stays open beside its reopened copy and
        // both can be edited and compared at the end.
        Interface::Application other;
        other.Workbooks()->Open(dir / "saved.xml");
        Interface::Workbook& again = *other.Workbooks()->Item(0);
        Look const reopened = look(again);
        EXPECT_EQ(reopened.shown, before.shown) << shape.what;
        EXPECT_EQ(reopened.members, shape.cells) << shape.what;
        EXPECT_EQ(reopened.blocks, shape.reopened) << shape.what;
        // Saved again, it reads back as it was read.
        again.SaveAs(dir / "again.xml");
        // Where a single array formula remains, the first reopening already saves to the same
        // bytes. With two, equality is asked for one save later, between again.xml and third.xml.
        if (shape.reopened == 1) {
            EXPECT_EQ(ReadFile(dir / "again.xml"), ReadFile(dir / "saved.xml")) << shape.what;
        }
        {
            // The block ends the third application once its file is written, before the comparison
            // reads it.
            Interface::Application third;
            third.Workbooks()->Open(dir / "again.xml");
            third.Workbooks()->Item(0)->SaveAs(dir / "third.xml");
        }
        EXPECT_EQ(ReadFile(dir / "third.xml"), ReadFile(dir / "again.xml")) << shape.what;
        // An edit reaches both alike.
        write(live, "S!B1", 100);
        // The two workbooks get the same two edits in opposite order, B1 then A4 in one and A4
        // then B1 in the other, and must still agree.
        write(again, "S!A4", -1);
        write(live, "S!A4", -1);
        write(again, "S!B1", 100);
        Look const edited = look(again);
        EXPECT_EQ(edited.shown, look(live).shown) << shape.what;
        // Guards against both copies agreeing because neither recomputed. E1 is a member in all
        // five shapes and reads B1, so it goes from 20 to 1000.
        EXPECT_NE(edited.shown, before.shown) << shape.what;
    }
}

// A text for ss:ArrayRange on cell D1, paired with the result as one string, so that success and
// failure go through the same comparison.
struct ArrayRangeCase {
    char const* text;
    char const* outcome; // the cells showing the array formula, or the failure
};

// The corners may come in either order and may extend left of the cell: R[1]C:RC[-1] from D1
// covers C1:D2. Letter case does not matter. A corner off the grid, such as 70,000 rows down or
// nine columns left of D, leaves the formula in D1 alone. The last range lies on the grid but
// spans 65,536 by 256 cells, and loading it fails.
ArrayRangeCase const arrayRanges[] = {
    {"RC", "D1"},
    {"RC:R[1]C[1]", "D1 E1 D2 E2"},
    {"R1C4:R2C4", "D1 D2"},
    {"R[1]C:RC[-1]", "C1 D1 C2 D2"},
    {"RC:RC", "D1"},
    {"rc:r[1]c", "D1 D2"},
    {"RC:R[70000]C", "D1"},
    {"RC[-9]:RC", "D1"},
    {"R1C1:R65536C256", "XMLReader: array formula range too large"},
};

TEST(Formulas, ArrayRangeSetsTheExtent) {
    for (auto const& c : arrayRanges) {
        Kernel::Workbook book;
        std::string const text =
            Document("<Worksheet ss:Name=\"S\"><Table><Row><Cell ss:Index=\"4\" ss:ArrayRange=\"" +
                     std::string(c.text) + "\" ss:Formula=\"=7\"/></Row></Table></Worksheet>");
        // Failure gives the exception's message, or "no exception" when the read succeeds. That
        // literal decides below whether the sheet is scanned.
        std::string const failure = Failure([&] { ReadText(book, text, true); });
        std::string outcome;
        if (failure != "no exception") {
            outcome = failure;
        } else {
            Kernel::Worksheet& s = *book.GetWorksheet("S");
            // Scans A1:F3, which reaches past the largest extent expected in the table on the
            // right and below, so a range that spread too far would add addresses to the outcome.
            for (unsigned r = 0; r < 3; ++r)
                for (unsigned col = 0; col < 6; ++col)
                    if (Kernel::Cell* cell = s.FindCell(col, r);
                        cell &&
                        dynamic_cast<Extension::array_adapter const*>(cell->c_ptr()->get())) {
                        outcome += (outcome.empty() ? "" : " ") + address2::convert_index(col) +
                                   std::to_string(r + 1);
                        // Checked per member, because a cell could belong to the array formula and
                        // still show something other than its 7.
                        EXPECT_EQ(xml_test::Shown(s, col, r), "Number:7") << c.text;
                    }
        }
        EXPECT_EQ(outcome, c.outcome) << c.text;
    }
}

// The array formulas of one open, each on a sheet of its own, share one budget of cells: past
// it, or past one formula's limit, the open fails; read without formulas, none is placed.
TEST(Formulas, ArrayFormulasOfOneOpenShareABudget) {
    // A named object, so that it lives through all the reads of the test; a temporary would be
    // gone at the end of this line.
    loader_testing::ArrayLimitsFor const low(loader_testing::budget_limits);
    for (auto const& c : loader_testing::array_budget_cases) {
        // Each height becomes a sheet of its own with one block two columns wide. The offset is
        // the height less one, since RC is itself the first row: height 3 gives RC:R[2]C[1], six
        // cells.
        std::string sheets;
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            sheets += "<Worksheet ss:Name=\"S" + std::to_string(i) +
                      "\"><Table><Row><Cell ss:ArrayRange=\"RC:R[" +
                      std::to_string(c.heights[i] - 1) +
                      "]C[1]\" ss:Formula=\"=7\"/></Row></Table></Worksheet>";
        std::string const text = Document(sheets);
        Kernel::Workbook book;
        std::string outcome = Failure([&] { ReadText(book, text, true); });
        if (outcome == "no exception") {
            // Counts members over rows 1 to 8 and columns A to C of all sheets together. The
            // blocks fill A and B; column C is included to catch one that came out too wide.
            int cells = 0;
            for (auto const& sheet : book.GetWorksheets())
                for (unsigned r = 0; r < 8; ++r)
                    for (unsigned col = 0; col < 3; ++col)
                        if (Kernel::Cell* cell = sheet->FindCell(col, r);
                            cell &&
                            dynamic_cast<Extension::array_adapter const*>(cell->c_ptr()->get()))
                            ++cells;
            outcome = std::to_string(cells);
        }
        // In the case table a cell count of 0 stands for an open that must fail, and another
        // number for the members expected in total.
        EXPECT_EQ(outcome,
                  c.cells ? std::to_string(c.cells) : "XMLReader: array formula range too large")
            << c.what;
        // The same text is read again without its formulas and must succeed in all cases,
        // including those refused just above: the limits apply to placing array formulas, not to
        // the file's text.
        Kernel::Workbook cached;
        EXPECT_EQ(Failure([&] { ReadText(cached, text, false); }), "no exception") << c.what;
    }
}

// A column filled down with one R1C1 text reads its own rows from every cell; a text that
// cannot be parsed is reported for every cell that holds it.
TEST(Formulas, FilledDownTextReadsFromEveryRow) {
    // Column B is a running sum that starts with =RC1 in row 1, as there is no row above to add. C
    // doubles the sum from A1 down to its own row, and D holds the text that cannot be parsed. In
    // row 3, B is 1+2+3 = 6 and C is 12.
    std::string rows;
    for (int r = 1; r <= 4; ++r)
        rows += "<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(r) +
                "</Data></Cell><Cell ss:Formula=\"" + (r == 1 ? "=RC1" : "=R[-1]C+RC1") +
                "\"/><Cell ss:Formula=\"=SUM(R1C1:RC1)*2\"/><Cell ss:Formula=\"=1+\"/></Row>";
    Kernel::Workbook book;
    std::ostringstream diagnostics;
    // The sink is set before the read, because the errors are reported while the text is loaded.
    book.SetDiagnostics(&diagnostics);
    ReadText(book, Document("<Worksheet ss:Name=\"S\"><Table>" + rows + "</Table></Worksheet>"),
             true);
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    std::string shown, texts;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 1; c < 4; ++c)
            shown += xml_test::Shown(s, c, r) + " ";
        Kernel::Cell& cell = *s.FindCell(1, r);
        Kernel::CellContext at(cell);
        // The A1 text depends on where it is read from, so it is asked for with the cell's own
        // context: the one R1C1 text =R[-1]C+RC1 gives =B1+A2 in row 2 and =B2+A3 in row 3.
        texts += (*cell.c_ptr())->std_string(at) + " ";
    }
    EXPECT_EQ(shown, "Number:1 Number:2 Error:#N/A Number:3 Number:6 Error:#N/A "
                     "Number:6 Number:12 Error:#N/A Number:10 Number:20 Error:#N/A ");
    EXPECT_EQ(texts, "=A1 =B1+A2 =B2+A3 =B3+A4 ");
    std::string const one = ": FormulaParser: error in formula, =1+\n"
                            "not a formula\n\n";
    // Four equal messages differing in the address: a parse result remembered for a repeated text
    // must not swallow the report for the later cells.
    EXPECT_EQ(diagnostics.str(), "S!D1" + one + "S!D2" + one + "S!D3" + one + "S!D4" + one);
}

// Filled-down blocks share one formula where every member reads the same way; the rest
// load cell by cell. Either way values, texts, edits and insertions behave alike.
TEST(Formulas, FilledBlocksShareAFormulaAndBehaveAsSingleCells) {
    // Column A holds 1 to 6, and B to G each try one kind of fill: a running sum over a constant 0
    // in B1, a range growing from a fixed top, a range whose fixed corner lies inside the block, a
    // reference to the row above, a defined name, and another sheet.
    std::string rows;
    for (int r = 1; r <= 6; ++r)
        rows += "<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(r) + "</Data></Cell>" +
                (r == 1 ? std::string("<Cell><Data ss:Type=\"Number\">0</Data></Cell>")
                        : "<Cell ss:Formula=\"=R[-1]C+RC1\"/>") +
                "<Cell ss:Formula=\"=SUM(R1C1:RC1)\"/><Cell ss:Formula=\"=SUM(R3C1:RC1)\"/>"
                "<Cell ss:Formula=\"=R[-1]C2\"/><Cell ss:Formula=\"=ROW()+Two\"/>"
                "<Cell ss:Formula=\"=T!RC1*2\"/></Row>";
    Kernel::Workbook book;
    ReadText(book,
             Document("<Names><NamedRange ss:Name=\"Two\" ss:RefersTo=\"=S!R2C1\"/></Names>"
                      "<Worksheet ss:Name=\"S\"><Table>" +
                      rows +
                      "</Table></Worksheet><Worksheet ss:Name=\"T\"><Table><Row><Cell>"
                      "<Data ss:Type=\"Number\">7</Data></Cell></Row></Table></Worksheet>"),
             true);
    // B2:B6, C1:C6 and G1:G6 share (G reads the sheet that goes first when the workbook
    // closes); D turns its corners round at row 3, E reaches above the sheet from row 1,
    // F names a cell.
    EXPECT_EQ(book.GroupCount(), 3u);
    // T!A1 is 7, so G1 shows 14.
    EXPECT_EQ(xml_test::Shown(*book.GetWorksheet("S"), 6, 0), "Number:14");
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    // Drops the prefix "Number:" to keep the expected strings short. Other types keep theirs, so
    // an error or a blank in the column still stands out.
    auto column = [&](unsigned c) {
        std::string out;
        for (unsigned r = 0; r < 6; ++r) {
            std::string const v = xml_test::Shown(s, c, r);
            out += (v.rfind("Number:", 0) == 0 ? v.substr(7) : v) + " ";
        }
        return out;
    };
    // Lists the A1 and then the R1C1 text of each cell, skipping places with no cell. The constant
    // in B1 therefore appears as "0 0".
    auto texts = [&](unsigned c) {
        std::string out;
        for (unsigned r = 0; r < 6; ++r)
            if (Kernel::Cell* const cell = s.FindCell(c, r)) {
                Kernel::CellContext at(*cell);
                out +=
                    (*cell->c_ptr())->std_string(at) + " " + (*cell->c_ptr())->xml_string(at) + " ";
            }
        return out;
    };
    EXPECT_EQ(column(1), "0 2 5 9 14 20 ");
    EXPECT_EQ(column(2), "1 3 6 10 15 21 ");
    // The range runs between row 3 and the cell's own row, whichever is higher: row 1 sums A1:A3 =
    // 6, row 2 A2:A3 = 5, row 3 just 3, and row 4 A3:A4 = 7.
    EXPECT_EQ(column(3), "6 5 3 7 12 18 ");
    // The first 30 characters are enough: they take in B1, both texts of B2 and the A1 text of B3.
    EXPECT_EQ(texts(1).substr(0, 30), "0 0 =B1+A2 =R1C2+R2C1 =B2+A3 =");
    EXPECT_EQ(texts(2), "=SUM(A1:A1) =SUM(R1C1:R1C1) =SUM(A1:A2) =SUM(R1C1:R2C1) "
                        "=SUM(A1:A3) =SUM(R1C1:R3C1) =SUM(A1:A4) =SUM(R1C1:R4C1) "
                        "=SUM(A1:A5) =SUM(R1C1:R5C1) =SUM(A1:A6) =SUM(R1C1:R6C1) ");
    // A change marks exactly the members that read it.
    s.FindCell(0, 3)->SetValue(expression_ptr(new number(40)));
    // The flags are read before column() asks for the values, since asking computes the members
    // again. B3 and C3 end at row 3 and stay clean, B4 and C4 read A4 directly, and B6 is reached
    // through the running sum.
    EXPECT_FALSE(s.FindCell(1, 2)->IsDirty());
    EXPECT_TRUE(s.FindCell(1, 3)->IsDirty());
    EXPECT_TRUE(s.FindCell(1, 5)->IsDirty());
    EXPECT_FALSE(s.FindCell(2, 2)->IsDirty());
    EXPECT_TRUE(s.FindCell(2, 3)->IsDirty());
    // From row 4 on: 5+40 = 45, then 45+5 = 50 and 50+6 = 56. The rows above keep their results.
    EXPECT_EQ(column(1), "0 2 5 45 50 56 ");
    EXPECT_EQ(column(2), "1 3 6 46 51 57 ");
    // A member written over leaves; the members below still read it.
    s.FindCell(1, 2)->SetValue(expression_ptr(new number(100)));
    // B4 adds its row's 40 to the new 100 above it, and 145 and 151 follow. B3 is now a plain
    // value.
    EXPECT_EQ(column(1), "0 2 100 140 145 151 ");
    // The count stays at 3: the block of column B carries on without B3.
    EXPECT_EQ(book.GroupCount(), 3u);
    // Cells move: every member gets a formula of its own first.
    s.InsertCells(1, 0, 1, 255, 1);
    // The new row 2 cuts through the three blocks, so the groups are dissolved, not adjusted.
    EXPECT_EQ(book.GroupCount(), 0u);
    // The old rows 2 to 6 now stand in rows 3 to 7. The listing ends at row 6, so the 151 is no
    // longer in it.
    EXPECT_EQ(column(1), "0 Blank: 2 100 140 145 ");
    s.FindCell(0, 0)->SetValue(expression_ptr(new number(-1)));
    // The sums still follow edits after the split: C3 now covers A1:A3 with the blank row inside,
    // -1+2 = 1, then 1+3 = 4, 4+40 = 44 and 44+5 = 49.
    EXPECT_EQ(column(2), "-1 Blank: 1 4 44 49 ");
    // What was SUM(A1:A2) in row 2 is SUM(A1:A3) in row 3. C2 has no cell, so no text stands
    // between the two.
    EXPECT_EQ(texts(2).substr(0, 56), "=SUM(A1:A1) =SUM(R1C1:R1C1) =SUM(A1:A3) =SUM(R1C1:R3C1) ");
}

// R0 names the row before the first, which wraps to the last: the member in row r reads
// A(r):A65536, as a one-cell formula there would.
TEST(Formulas, FilledBlockWithRowZeroReadsTheWholeColumn) {
    std::string rows;
    for (int r = 1; r <= 3; ++r)
        rows += "<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(r) +
                "</Data></Cell><Cell ss:Formula=\"=SUM(R0C1:RC1)\"/></Row>";
    // A lone formula in C4 to compare with. Both of its corners are fixed, and R0C1:R1C1 comes to
    // A1:A65536, so it gives 1+2+3 = 6, as the block's first member does.
    rows += "<Row><Cell ss:Index=\"3\" ss:Formula=\"=SUM(R0C1:R1C1)\"/></Row>";
    Kernel::Workbook book;
    ReadText(book, Document("<Worksheet ss:Name=\"S\"><Table>" + rows + "</Table></Worksheet>"),
             true);
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    char const* const expected[] = {"Number:6", "Number:5", "Number:3"};
    for (unsigned r = 0; r < 3; ++r)
        EXPECT_EQ(xml_test::Shown(s, 1, r), expected[r]) << r;
    EXPECT_EQ(xml_test::Shown(s, 2, 3), "Number:6");
}

// A row filled right shares one formula too; a column filled down goes first.
TEST(Formulas, RowsFilledRightShareAFormula) {
    // Each formula doubles its left neighbour. E1 fits both the row B1:E1 and the column E1:E3, so
    // the case shows which block gets it.
    Kernel::Workbook book;
    ReadText(book,
             Document("<Worksheet ss:Name=\"S\"><Table><Row><Cell><Data ss:Type=\"Number\">1"
                      "</Data></Cell>"
                      "<Cell ss:Formula=\"=RC[-1]*2\"/><Cell ss:Formula=\"=RC[-1]*2\"/>"
                      "<Cell ss:Formula=\"=RC[-1]*2\"/><Cell ss:Formula=\"=RC[-1]*2\"/></Row>"
                      "<Row><Cell ss:Index=\"5\" ss:Formula=\"=RC[-1]*2\"/></Row>"
                      "<Row><Cell ss:Index=\"5\" ss:Formula=\"=RC[-1]*2\"/></Row>"
                      "</Table></Worksheet>"),
             true);
    EXPECT_EQ(book.GroupCount(), 2u); // B1:D1 across, E1:E3 down
    Kernel::Worksheet& s = *book.GetWorksheet("S");
    std::string shown;
    for (unsigned c = 1; c < 5; ++c)
        shown += xml_test::Shown(s, c, 0) + " ";
    EXPECT_EQ(shown, "Number:2 Number:4 Number:8 Number:16 ");
    // E3 doubles D3, which holds nothing, and an empty cell counts as 0.
    EXPECT_EQ(xml_test::Shown(s, 4, 2), "Number:0");
    s.FindCell(0, 0)->SetValue(expression_ptr(new number(3)));
    // The change passes from the row block into the column block: 3 becomes 6, 12, 24 and, in E1,
    // 48.
    EXPECT_EQ(xml_test::Shown(s, 4, 0), "Number:48");
    Kernel::Cell& c = *s.FindCell(2, 0);
    Kernel::CellContext at(c);
    // The shared formula is written from the member's own place: C1 reads the cell to its left,
    // B1, which is R1C2.
    EXPECT_EQ((*c.c_ptr())->xml_string(at), "=R1C2*2");
    // Cells move below both blocks: they stay shared. Rows move under the column
    // block: it alone gets formulas of its own.
    s.InsertCells(1, 0, 9, 255, 9);
    // The insertion is at row 10, below both blocks, so neither has to give up its sharing.
    EXPECT_EQ(book.GroupCount(), 2u);
    s.InsertCells(1, 0, 1, 255, 1);
    // Inserting at row 2 moves E2 and E3 but nothing in row 1, so the block B1:D1 remains.
    EXPECT_EQ(book.GroupCount(), 1u);
    s.FindCell(0, 0)->SetValue(expression_ptr(new number(1)));
    shown.clear();
    for (unsigned r = 0; r < 4; ++r)
        shown += xml_test::Shown(s, 4, r) + " ";
    // E1 is 1 doubled four times. E2 is the inserted blank, and the former E2 and E3 still double
    // empty cells one row further down.
    EXPECT_EQ(shown, "Number:16 Blank: Number:0 Number:0 ");
    Kernel::Cell& e3 = *s.FindCell(4, 2);
    Kernel::CellContext at_e3(e3);
    // The former E2 read D2; its reference moved along with it and is now D3, R3C4.
    EXPECT_EQ((*e3.c_ptr())->xml_string(at_e3), "=R3C4*2");
}

// A formula group may read a worksheet that goes before its own when the workbook closes.
TEST(Formulas, SharedFormulaReadingALaterSheetCloses) {
    std::string rows;
    for (int r = 1; r <= 3; ++r)
        rows += "<Row><Cell ss:Formula=\"=T!RC1+R1C2\"/></Row>";
    // Held by pointer so that the test can destroy the workbook at a chosen moment, the last line,
    // with a group of S still reading T.
    auto book = std::make_unique<Kernel::Workbook>();
    ReadText(*book,
             Document("<Worksheet ss:Name=\"S\"><Table>" + rows +
                      "</Table></Worksheet><Worksheet ss:Name=\"T\"><Table>"
                      "<Row><Cell><Data ss:Type=\"Number\">7</Data></Cell></Row>"
                      "<Row><Cell><Data ss:Type=\"Number\">8</Data></Cell></Row>"
                      "<Row><Cell><Data ss:Type=\"Number\">9</Data></Cell></Row>"
                      "</Table></Worksheet>"),
             true);
    EXPECT_EQ(book->GroupCount(), 1u);
    Kernel::Worksheet& s = *book->GetWorksheet("S");
    // T!A1 is 7 and the empty S!B1 adds nothing.
    EXPECT_EQ(xml_test::Shown(s, 0, 0), "Number:7");
    // A member asked for while the shared tree computes for another computes alone.
    book->GetWorksheet("T")->FindCell(0, 2)->SetValue(expression_ptr(new number(10)));
    Expression::Extension::formula_group* const group = s.FindCell(0, 2)->GetAdapter()->group();
    ASSERT_NE(group, nullptr);
    // Without a pending change the cell could show its stored value and never come to the busy
    // group, and the test would prove nothing.
    ASSERT_TRUE(s.FindCell(0, 2)->IsDirty());
    // Sets by hand the state the group has while it computes for another member, which the cell
    // must then get round.
    group->set_busy(true);
    EXPECT_EQ(xml_test::Shown(s, 0, 2), "Number:10");
    group->set_busy(false);
    // By computing alone the cell has left the group for good, even though the group is free
    // again. Its neighbour A2 stays in the same group object and still computes through it.
    EXPECT_EQ(s.FindCell(0, 2)->GetAdapter()->group(), nullptr);
    EXPECT_EQ(s.FindCell(0, 1)->GetAdapter()->group(), group);
    EXPECT_EQ(xml_test::Shown(s, 0, 1), "Number:8");
    book.reset();
}

// Every formula cell of the workbook, sheet by sheet in rows: its address, its shared
// formula (a letter each, in the order first met; "-" for none) and its text.
std::string Grouping(Kernel::Workbook& book) {
    // Labels stand in for addresses, which differ between runs. The first group met gets a, the
    // next b, across all sheets, so a group spanning two sheets would show the same letter twice.
    std::map<Expression::Extension::formula_group const*, char> labels;
    std::string out;
    for (unsigned i = 0; i < book.WorksheetCount(); ++i) {
        Kernel::Worksheet& s = *book.GetWorksheetAt(i);
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned c = 0; c < 4; ++c) {
                Kernel::Cell* const cell = s.FindCell(c, r);
                // A cell holding a plain value has no adapter and is left out of the listing.
                Expression::Extension::adapter const* const a = cell ? cell->GetAdapter() : nullptr;
                if (!a) continue;
                Kernel::CellContext at(*cell);
                char label = '-';
                // The new letter is worked out from the map's size before the insertion, so the
                // first is a. For a group already known, emplace inserts nothing and gives back
                // the letter it has.
                if (a->group())
                    label = labels.emplace(a->group(), char('a' + labels.size())).first->second;
                out += s.GetName() + "!" + char('A' + c) + std::to_string(r + 1) + " " + label +
                       " " + (*cell->c_ptr())->xml_string(at) + "; ";
            }
    }
    return out;
}

// A sheet layout and the grouping expected from it, both written with placeholders so that the
// cases stay readable.
struct GroupingCase {
    char const* what;
    std::string body; // X and Y stand for two formula texts
    std::string expected;
};

// Filled-down blocks end where the column's formulas leave their sheet, skip a row or
// change their text; an array formula is no member and breaks no other column's block.
// A cell given twice keeps what came later, and a block it left loads cell by cell.
TEST(Formulas, FilledDownBlocksEndWhereTheColumnBreaks) {
    // The second argument adds attributes to the cell, which is how the same text also becomes a
    // one-cell array formula.
    auto const cell = [](char const* text, char const* more = "") {
        return std::string("<Cell ss:Formula=\"") + text + "\"" + more + "/>";
    };
    std::string const x = cell("X"), y = cell("Y"), array = cell("X", " ss:ArrayRange=\"RC\"");
    // Without an index the row follows the previous one. With an index it can skip rows, or go
    // back to one already given.
    auto const row = [](std::string const& cells, char const* index = nullptr) {
        return (index ? std::string("<Row ss:Index=\"") + index + "\">" : std::string("<Row>")) +
               cells + "</Row>";
    };
    auto const sheet = [](char const* name, std::string const& rows) {
        return std::string("<Worksheet ss:Name=\"") + name + "\"><Table>" + rows +
               "</Table></Worksheet>";
    };
    // Neither text has a reference, so what ends a block in these cases is the layout alone.
    std::string const X = "=ROW()*10", Y = "=ROW()*100";
    // In the array case, A3 is an array formula and splits column A into A1:A2 and A4:A5, while B2
    // is one and leaves A1:A2 whole. In the last case A1 first holds Y beside B1, then X, and
    // forms a block with A2; B1 is left with a formula of its own. A single cell such as U!A5 gets
    // no group.
    GroupingCase const cases[] = {
        {"another sheet",
         sheet("S", row(x) + row(x)) + sheet("T", row(x, "3") + row(x)) + sheet("U", row(x, "5")),
         "S!A1 a X; S!A2 a X; T!A3 b X; T!A4 b X; U!A5 - X; "},
        {"a gap row", sheet("S", row(x) + row(x) + row(x, "4") + row(x)),
         "S!A1 a X; S!A2 a X; S!A4 b X; S!A5 b X; "},
        {"another text", sheet("S", row(x) + row(x) + row(y) + row(x) + row(x)),
         "S!A1 a X; S!A2 a X; S!A3 - Y; S!A4 b X; S!A5 b X; "},
        {"array formulas",
         sheet("S", row(x + y) + row(x + array) + row(array + y) + row(x) + row(x)),
         "S!A1 a X; S!B1 - Y; S!A2 a X; S!B2 - X; S!A3 - X; S!B3 - Y; S!A4 b X; S!A5 b X; "},
        {"a cell given twice", sheet("S", row(y + y) + row(x, "1") + row(x)),
         "S!A1 a X; S!B1 - Y; S!A2 a X; "},
    };
    for (GroupingCase const& c : cases) {
        std::string body = c.body, expected = c.expected;
        // The search goes on after the inserted text, so a replacement is not itself searched
        // again.
        auto const replace = [](std::string& s, char const* what, std::string const& by) {
            for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += by.size())
                s.replace(at, std::strlen(what), by);
        };
        // The quotes belong to the pattern, so that only a whole placeholder attribute is replaced
        // and not an X elsewhere in the markup. The expected text uses the blank before and the
        // semicolon after for the same purpose.
        replace(body, "\"X\"", "\"" + X + "\"");
        replace(body, "\"Y\"", "\"" + Y + "\"");
        replace(expected, " X;", " " + X + ";");
        replace(expected, " Y;", " " + Y + ";");
        Kernel::Workbook book;
        ReadText(book, Document(body), true);
        EXPECT_EQ(Grouping(book), expected) << c.what;
    }
}

// The rows give one cell twice. Where the cell was in a block, a neighbour of that block is named
// as well, to see that it kept its formula.
struct GivenTwiceCase {
    char const* what;
    char const* rows;
    char const* cell; // given twice
    char const* shown;
    char const* neighbour = nullptr; // of a block the cell was or became a member of
    char const* neighbour_shown = nullptr;
};

// F stands for =COLUMN()*10+ROW(), which the cells of a block share.
GivenTwiceCase const given_twice_cases[] = {
    {"value, then formula",
     "<Row><Cell><Data ss:Type=\"Number\">1</Data></Cell>"
     "<Cell ss:Index=\"1\" ss:Formula=\"=2+3\"/></Row>",
     "S!A1", "Number:5"},
    {"formula, then value",
     "<Row><Cell ss:Formula=\"=2+3\"/>"
     "<Cell ss:Index=\"1\"><Data ss:Type=\"Number\">7</Data></Cell></Row>",
     "S!A1", "Number:7"},
    {"value, then value",
     "<Row><Cell><Data ss:Type=\"Number\">1</Data></Cell>"
     "<Cell ss:Index=\"1\"><Data ss:Type=\"String\">b</Data></Cell></Row>",
     "S!A1", "String:b"},
    {"formula, then formula",
     "<Row><Cell ss:Formula=\"=2+3\"/><Cell ss:Index=\"1\" "
     "ss:Formula=\"=4\"/></Row>",
     "S!A1", "Number:4"},
    {"formula, then a member of a block filled right",
     "<Row><Cell ss:Index=\"2\" ss:Formula=\"=5\"/><Cell ss:Index=\"1\" ss:Formula=\"F\"/>"
     "<Cell ss:Formula=\"F\"/><Cell ss:Formula=\"F\"/></Row>",
     "S!B1", "Number:21", "S!C1", "Number:31"},
    {"member of a block filled right, then formula",
     "<Row><Cell ss:Formula=\"F\"/><Cell ss:Formula=\"F\"/><Cell ss:Formula=\"F\"/>"
     "<Cell ss:Index=\"2\" ss:Formula=\"=5\"/></Row>",
     "S!B1", "Number:5", "S!C1", "Number:31"},
    {"member of a block filled right, then value",
     "<Row><Cell ss:Formula=\"F\"/><Cell ss:Formula=\"F\"/><Cell ss:Formula=\"F\"/>"
     "<Cell ss:Index=\"2\"><Data ss:Type=\"Number\">7</Data></Cell></Row>",
     "S!B1", "Number:7", "S!C1", "Number:31"},
    {"member of a block filled down, then value",
     "<Row><Cell ss:Formula=\"F\"/></Row><Row><Cell ss:Formula=\"F\"/></Row>"
     "<Row><Cell ss:Formula=\"F\"/></Row>"
     "<Row ss:Index=\"2\"><Cell><Data ss:Type=\"Number\">7</Data></Cell></Row>",
     "S!A2", "Number:7", "S!A3", "Number:13"},
    {"formula, then a member of a block filled down",
     "<Row><Cell ss:Formula=\"F\"/></Row><Row><Cell ss:Formula=\"=5\"/></Row>"
     "<Row><Cell ss:Formula=\"F\"/></Row><Row><Cell ss:Formula=\"F\"/></Row>"
     "<Row ss:Index=\"2\"><Cell ss:Formula=\"F\"/></Row>",
     "S!A2", "Number:12", "S!A4", "Number:14"},
    {"formula, then array formula",
     "<Row><Cell ss:Formula=\"=2+3\"/><Cell ss:Index=\"1\" "
     "ss:ArrayRange=\"RC\" ss:Formula=\"=4\"/></Row>",
     "S!A1", "Number:4"},
    {"array formula, then formula",
     "<Row><Cell ss:ArrayRange=\"RC\" ss:Formula=\"=4\"/>"
     "<Cell ss:Index=\"1\" ss:Formula=\"=2+3\"/></Row>",
     "S!A1", "Number:5"},
    {"array formula, then value",
     "<Row><Cell ss:ArrayRange=\"RC\" ss:Formula=\"=4\"/>"
     "<Cell ss:Index=\"1\"><Data ss:Type=\"Number\">7</Data>"
     "</Cell></Row>",
     "S!A1", "Number:7"},
};

// A cell given twice (a row's ss:Index pointing back, a row or a sheet given again) shows
// what came later, whatever each is; the other cells of a block it left keep their formula.
TEST(Formulas, CellGivenTwiceKeepsTheLaterContent) {
    for (GivenTwiceCase const& c : given_twice_cases) {
        std::string rows = c.rows;
        // Starts again from the front each time and ends because the formula put in contains no
        // quoted F. The shared formula makes each value tell its place: B1 gives 2*10+1 = 21 and
        // A3 gives 13.
        for (std::size_t at; (at = rows.find("\"F\"")) != std::string::npos;)
            rows.replace(at, 3, "\"=COLUMN()*10+ROW()\"");
        ScratchDir const dir("given-twice");
        std::ofstream(dir / "book.xml")
            << Document("<Worksheet ss:Name=\"S\"><Table>" + rows + "</Table></Worksheet>");
        Interface::Application app;
        app.Workbooks()->Open(dir / "book.xml");
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        EXPECT_EQ(Shown(book, c.cell), c.shown) << c.what;
        // Null in the cases where no block is involved.
        if (c.neighbour) {
            EXPECT_EQ(Shown(book, c.neighbour), c.neighbour_shown) << c.what;
        }
    }
}

// The sheet name with an apostrophe and the text "<&>" need escaping, one by doubling in formulas
// and the other in XML, and both must come back as typed.
TEST(Formulas, RoundTripKeepsFormulasInBothNotations) {
    ScratchDir const dir("formulas");
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    book.Worksheets()->Item(1)->Name("It's");
    struct {
        char const* address;
        char const* formula;
    } const cells[] = {
        {"Sheet1!A1", "2"},
        {"Sheet1!B1", "=A1*3"},
        {"Sheet1!C1", "='It''s'!A1&\"<&>\""},
        {"Sheet1!D1", "=B1>A1"},
        {"'It''s'!A1", "=Sheet1!A1/4"},
    };
    // C1 is written before the cell on the other sheet that it reads, so its result has to follow
    // later: 2/4 = 0.5, then "0.5<&>" after reopening.
    for (auto const& c : cells)
        book.Range(c.address).Formula(c.formula);
    // The rectangle is A1:B1, given as left, top, right, bottom; the width of 2 checked after
    // reopening confirms it.
    book.GetKernel().AddDefinedName(
        "Pair",
        book.GetKernel().reg(book.Worksheets()->Item(0)->GetKernel(), rectangle{0, 0, 1, 0}));
    book.SaveAs(dir / "first.xml");
    book.Close();
    app.Workbooks()->Open(dir / "first.xml");
    // An opened workbook can be looked up by its file name as well as by position.
    Interface::Workbook& again = *app.Workbooks()->Item("first.xml");
    for (auto const& c : cells)
        EXPECT_EQ(again.Range(c.address).Formula(), c.formula) << c.address;
    EXPECT_EQ(Shown(again, "Sheet1!B1"), "Number:6");
    EXPECT_EQ(Shown(again, "Sheet1!C1"), "String:0.5<&>");
    EXPECT_EQ(Shown(again, "Sheet1!D1"), "Boolean:TRUE");
    ASSERT_EQ(again.Names()->Count(), 1);
    EXPECT_EQ(again.Names()->Item("Pair")->Range().Width(), 2);
    again.SaveAs(dir / "second.xml");
    EXPECT_EQ(ReadFile(dir / "second.xml"), ReadFile(dir / "first.xml"));
}

} // namespace

namespace {

// The object model's names: order ignoring case, matching ignoring case (names differing
// only in case are one, the later definition wins), the collection's texts.
TEST(Formulas, NamesCollectionOfAnOpenedWorkbook) {
    // The file gives four names out of order, with A and a as the pair that differs in case.
    ScratchDir dir("names");
    std::string const path = dir / "names.xml";
    {
        std::ofstream out(path);
        out << Document(R"(<Names>
            <NamedRange ss:Name="b" ss:RefersTo="=S!R2C2"/>
            <NamedRange ss:Name="A" ss:RefersTo="=S!R1C1:R4C3"/>
            <NamedRange ss:Name="a" ss:RefersTo="=S!R3C1"/>
            <NamedRange ss:Name="e" ss:RefersTo="=S!R5C1"/></Names>
            <Worksheet ss:Name="S"><Table/></Worksheet>)");
    }
    Interface::Application app;
    app.Workbooks()->Open(path);
    Interface::Names& names = *app.Workbooks()->Item(0)->Names();
    ASSERT_EQ(names.Count(), 3);
    // The later definition replaces the spelling as well as the reference, so the entry is called
    // a.
    EXPECT_EQ(names.Item(0)->name(), "a");
    EXPECT_EQ(names.Item(1)->name(), "b");
    EXPECT_EQ(names.Item(2)->name(), "e");
    EXPECT_EQ(names.Item("b")->Index(), 1);
    Interface::Range const a = names.Item("A")->Range();
    // One by one cell: this is R3C1, not the R1C1:R4C3 of the earlier A. Row() counts from 0, so
    // row 3 is 2.
    EXPECT_EQ(a.Width() * 10 + a.Height(), 11);
    EXPECT_EQ(a.Row(), 2);
    EXPECT_EQ(names.Item("B")->Range().Column(), 1) << "an empty cell is a range too";
    try {
        names.Item("d");
        // Reached only if Item did not throw, so a missing exception fails the test.
        ADD_FAILURE();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Names: name not found");
    }
    // The indexes just outside 0 to 2, one on each side.
    for (int bad : {-1, 3}) {
        try {
            names.Item(bad);
            ADD_FAILURE() << bad;
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), "Names: index out of range");
        }
    }
    // Closing frees the names with their workbook: a range of one fails cleanly.
    Interface::Range const kept = names.Item(0)->Range();
    // The range was taken before this call and outlives its workbook, so using it must give an
    // exception.
    app.Workbooks()->Close();
    EXPECT_THROW(kept.Value(), std::runtime_error) << "its workbook is closed";
}

} // namespace

namespace {

TEST(Formulas, NameOfDeletedCellsSurvivesSaveAndReopen) {
    ScratchDir const dir("deleted-name");
    Interface::Application app;
    Interface::Workbook& book = *app.Workbooks()->Add();
    Kernel::Workbook& kernel = book.GetKernel();
    Kernel::Worksheet& sheet = book.Worksheets()->Item(0)->GetKernel();
    book.Range("Sheet1!A1").Formula("5");
    book.Range("Sheet1!B3").Formula("7");
    // This form takes the column first: (0, 0) is A1 and (1, 2) is B3.
    kernel.AddDefinedName("Gone", kernel.reg(sheet, 0, 0));
    kernel.AddDefinedName("Kept", kernel.reg(sheet, 1, 2));
    book.Range("Sheet1!C1").Formula("=Gone*2");
    book.Range("Sheet1!C2").Formula("=Kept+1");
    EXPECT_EQ(Shown(book, "Sheet1!C1"), "Number:10");
    // Shifting up affects column A, so Gone loses its cell while Kept, in column B, still finds
    // its 7.
    book.Range("Sheet1!A1").Delete(Interface::Range::ShiftUp);
    EXPECT_EQ(Shown(book, "Sheet1!C1"), "Error:#REF!");
    book.SaveAs(dir / "book.xml");
    EXPECT_NE(ReadFile(dir / "book.xml").find(R"(ss:Name="Gone" ss:RefersTo="=#REF!")"),
              std::string::npos);
    book.Close();

    app.Workbooks()->Open(dir / "book.xml");
    Interface::Workbook& again = *app.Workbooks()->Item(0);
    ASSERT_EQ(again.Names()->Count(), 2);
    // The name is still listed after reopening, but #REF! is no reference, so asking for its range
    // throws with this message.
    EXPECT_EQ(Failure([&] { again.Names()->Item("Gone")->Range(); }),
              "Name: unsupported expression type");
    // The formula keeps the name in its text and does not turn into #REF!*2; the error comes from
    // what the name refers to.
    EXPECT_EQ(again.Range("Sheet1!C1").Formula(), "=Gone*2");
    EXPECT_EQ(Shown(again, "Sheet1!C1"), "Error:#REF!");
    EXPECT_EQ(again.Range("Sheet1!C2").Formula(), "=Kept+1");
    EXPECT_EQ(Shown(again, "Sheet1!C2"), "Number:8");
}

// A name's relative part has no cell to count from: the name is listed, refers to no cells,
// stands for #REF! and is saved as the file gave it.
TEST(Formulas, RelativeNameIsRefAndSavesAsGiven) {
    ScratchDir const dir("relative-name");
    std::string const path = dir / "relative.xml";
    {
        std::ofstream out(path);
        // B2 holds 9 on purpose: if the name were counted from A1, where the formula stands, it
        // would find B2 and show 18.
        out << Document(R"(<Names><NamedRange ss:Name="Rel" ss:RefersTo="=S!R[1]C[1]"/></Names>
            <Worksheet ss:Name="S"><Table><Row><Cell ss:Formula="=Rel*2"/></Row>
            <Row><Cell ss:Index="2"><Data ss:Type="Number">9</Data></Cell></Row></Table></Worksheet>)");
    }
    Interface::Application app;
    app.Workbooks()->Open(path);
    Interface::Workbook& book = *app.Workbooks()->Item(0);
    ASSERT_EQ(book.Names()->Count(), 1);
    EXPECT_THROW(book.Names()->Item("Rel")->Range(), std::runtime_error);
    EXPECT_EQ(book.Range("S!A1").Formula(), "=Rel*2");
    EXPECT_EQ(Shown(book, "S!A1"), "Error:#REF!");
    book.SaveAs(dir / "again.xml");
    // The text is saved with its offsets, not as #REF!, although that is what the name stands for
    // in a formula.
    EXPECT_NE(ReadFile(dir / "again.xml").find(R"(ss:RefersTo="=S!R[1]C[1]")"), std::string::npos);
    book.Close();
    app.Workbooks()->Open(dir / "again.xml");
    // The saved name behaves as before when read again.
    EXPECT_EQ(Shown(*app.Workbooks()->Item(0), "S!A1"), "Error:#REF!");
}

} // namespace
