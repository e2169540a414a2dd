// Formula tokens of binary workbooks to R1C1 formula text: tables of token streams and the
// text each one makes, which the formula parser must read back; malformed streams and their
// failures; defined names.
#include "biff_builder.hpp"
#include "format_functions.hpp"

#include <orvex/biff/formula_tokens.hpp>
#include <orvex/biff/sheet_cells.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/kernel/cell.hpp>
#include <orvex/kernel/worksheet.hpp>
#include <orvex/language/function_table.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::BiffReader;
using namespace biff_testing;

namespace {

// The decoder answers trouble in three ways, which the tests keep apart. A stream whose tokens
// cannot be read as one formula fails with this text; a readable one that cannot be put into
// formula text returns with problem set and an error value as its text; one whose text stands in
// for something else returns normally with a note.
std::string const Malformed = "BiffReader: malformed formula";

// ---- tokens ----

std::string T(std::uint8_t id) {
    // A token of one byte with no data: the operators below take their operands from those already
    // read, and the tests of unknown tokens send bare ids the same way.
    return U8(id);
}
// Three bytes, with an unsigned value from 0 to 65535. FixedCountFunctions relies on the size: it
// drops one operand by cutting three bytes off the front.
std::string Int(std::uint16_t v) {
    return U8(0x1E) + U16(v);
}
// The bits are copied with memcpy because reading a double through an integer pointer is undefined
// behaviour. The low half goes first, as BIFF numbers are little-endian.
std::string Num(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U8(0x1F) + U32(static_cast<std::uint32_t>(bits)) +
           U32(static_cast<std::uint32_t>(bits >> 32));
}
// The length is one byte, so a text holds at most 255 characters; a longer one would wrap the
// count while its bytes were still appended. The zero after the count marks one byte per
// character; 16-bit texts are built by hand with a 1 there.
std::string StrToken(std::string const& latin1) {
    return U8(0x17) + U8(static_cast<std::uint8_t>(latin1.size())) + U8(0) + latin1;
}
// The code is not checked, so a test can send one that stands for no error: 0x99 decodes to
// #NULL!.
std::string Err(std::uint8_t code) {
    return U8(0x1C) + U8(code);
}
std::string Bool(bool b) {
    return U8(0x1D) + U8(b ? 1 : 0);
}
// The token names its function by number and carries no argument count, so the decoder has to know
// how many operands to take. The classes 0x21, 0x41 and 0x61 are the reference, value and array
// forms of one token and give the same text.
std::string Func(std::uint16_t number, std::uint8_t cls = 0x41) {
    return U8(cls) + U16(number);
}
// The count comes before the number. The top bit of the count is the prompt flag, so 0x82 still
// means two operands; the top bit of the number is the command flag, and 0x8000 | 4 is refused as
// function 32772. For number 255 the function's name token is the first operand and is counted:
// EDATE with two arguments has a count of 3.
std::string FuncVar(std::uint8_t count, std::uint16_t number, std::uint8_t cls = 0x42) {
    return U8(cls) + U8(count) + U16(number);
}
// Attributes add no operand. The options byte says what the data means: a jump distance for 0x02
// and 0x08, the number of choices for 0x04, nothing for the volatile mark 0x01. 0x10 is the
// exception that changes the text: it wraps the last operand in SUM.
std::string Attr(std::uint8_t options, std::uint16_t data = 0) {
    return U8(0x19) + U8(options) + U16(data);
}
// Relative flags in the column field: bit 15 the row's, bit 14 the column's.
std::uint16_t Col(std::uint16_t column, bool row_relative, bool column_relative) {
    // The operands of | widen to int, hence the cast back. Column H relative both ways is 7 |
    // 0x8000 | 0x4000 = 0xC007.
    return static_cast<std::uint16_t>(column | (row_relative ? 0x8000 : 0) |
                                      (column_relative ? 0x4000 : 0));
}
// Row and column are zero-based positions on the sheet even when flagged relative; the flags
// decide how the text is written. Ref(18, H, true, true) in H20 gives 18 - 19 = -1, so R[-1]C. The
// shared-formula token 0x2C has the same layout but holds distances instead.
std::string Ref(std::uint16_t row, std::uint16_t column, bool rr = false, bool cr = false,
                std::uint8_t id = 0x44) {
    return U8(id) + U16(row) + U16(Col(column, rr, cr));
}
// Both rows come before both columns. The flags go to both corners alike, so an area with one
// fixed and one relative corner has to be built by hand.
std::string Area(std::uint16_t r1, std::uint16_t r2, std::uint16_t c1, std::uint16_t c2,
                 bool rr = false, bool cr = false, std::uint8_t id = 0x25) {
    return U8(id) + U16(r1) + U16(r2) + U16(Col(c1, rr, cr)) + U16(Col(c2, rr, cr));
}
// The first field is an index into the EXTERNSHEET entries and not a sheet number: XMySheet is
// entry 1, which leads to sheet 2.
std::string Ref3d(std::uint16_t sheet, std::uint16_t row, std::uint16_t column, bool rr = false,
                  bool cr = false) {
    return U8(0x3A) + U16(sheet) + U16(row) + U16(Col(column, rr, cr));
}
// The columns go in without Col, so both corners are absolute. NameFormulas writes its relative
// 3-D area byte by byte for that reason.
std::string Area3d(std::uint16_t sheet, std::uint16_t r1, std::uint16_t r2, std::uint16_t c1,
                   std::uint16_t c2) {
    return U8(0x3B) + U16(sheet) + U16(r1) + U16(r2) + U16(c1) + U16(c2);
}
// Name indexes count from one: 1 is Rate, 3 is MyFunc, and 0 can be written but names nothing.
std::string NameToken(std::uint16_t index) {
    return U8(0x23) + U16(index) + U16(0);
}
// The index counts from one in the names of the book that the EXTERNSHEET entry leads to: the
// add-in's list through XAddIn, the workbook's own names through XSheet1.
std::string NameX(std::uint16_t sheet, std::uint16_t index) {
    return U8(0x39) + U16(sheet) + U16(index) + U16(0);
}
// The token only holds the place of an array constant. The elements come from the extra data after
// the tokens, taken in the order of the array tokens, so a formula with two arrays needs two
// blocks in the same order.
std::string ArrayToken() {
    return U8(0x60) + std::string(7, '\0');
}
// The extra data of an array constant: its size, then each element's type and data.
std::string ArrayData(std::uint8_t columns, std::uint16_t rows, std::string const& elements) {
    // Both sizes are stored less one, which lets a byte hold 256 columns. Passing 0 for both wraps
    // to 255 and 65535, that is 256 * 65536 = 16,777,216 elements, which the test of the oversized
    // array uses.
    return U8(static_cast<std::uint8_t>(columns - 1)) + U16(static_cast<std::uint16_t>(rows - 1)) +
           elements;
}
// The first byte of Num is its token id and is cut off, leaving the eight bytes of the double
// after the element's type.
std::string NumberElement(double v) {
    return U8(0x01) + Num(v).substr(1);
}
// Text is the one element whose length varies: a 16-bit length and a flag byte stand before the
// characters, unlike the one-byte length of a text token.
std::string TextElement(std::string const& latin1) {
    return U8(0x02) + Str(latin1);
}
// The value is padded with seven zero bytes so that it fills the eight bytes a number would;
// without them the next element would be read from the wrong place. Errors and empty elements are
// padded likewise.
std::string BoolElement(bool b) {
    return U8(0x04) + U8(b ? 1 : 0) + std::string(7, '\0');
}
std::string ErrorElement(std::uint8_t code) {
    return U8(0x10) + U8(code) + std::string(7, '\0');
}

// Operators follow their operands: Add through Range take the last two, Uplus, Uminus, Percent and
// Paren the last one. MissArg takes none and stands as an empty operand of its own.
constexpr std::uint8_t Add = 0x03, Sub = 0x04, Mul = 0x05, Div = 0x06, Power = 0x07, Concat = 0x08,
                       Lt = 0x09, Eq = 0x0B, Gt = 0x0D, Ne = 0x0E, Isect = 0x0F, Union = 0x10,
                       Range = 0x11, Uplus = 0x12, Uminus = 0x13, Percent = 0x14, Paren = 0x15,
                       MissArg = 0x16;

// ---- the workbook around the formulas ----

// BOUNDSHEET 0 "Sheet1", 1 a chart, 2 "My sheet", 3 "It's".
std::vector<std::string> const SheetNames = {"Sheet1", "", "My sheet", "It's"};

// EXTERNSHEET entries by what they lead to.
enum Extern : std::uint16_t {
    // The order of these entries is part of the tests: tokens store the value as their index, and
    // the notes expected in the Names test spell it out, such as "through reference 8" for XLink.
    // A new entry belongs at the end, before XCount.
    XSheet1,
    XMySheet,
    XChart,
    // Covers sheets 0 to 2, the chart among them. The engine has no reference over several sheets,
    // so the whole formula is refused.
    XSheets1To3,
    // Reads #REF! without a note, whereas a reference into another workbook reads #REF! with one.
    XDeleted,
    XAddIn,
    XExternal,
    // Names book 9 where there are four. A cell reference through it reads #REF!, a name through
    // it #NAME?.
    XBadBook,
    XLink,
    XApostrophe,
    // The book is the workbook itself, but sheet 7 is past its four sheets.
    XBeyondSheets,
    // Starts at the chart, which has no name in SheetNames, so the problem text cannot say from
    // which sheet to which and speaks of several sheets.
    XChartTo3,
    // Sizes the table of entries, so it has to stay last. The tests use 300 and 500 as indexes
    // beyond it.
    XCount
};

// Sets up one book of each kind and an EXTERNSHEET entry for each way a reference can resolve or
// fail. The positions in these lists are what the tokens refer to, so reordering them changes the
// meaning of the cases.
WorkbookGlobals MakeGlobals() {
    WorkbookGlobals g;
    SupbookRecord internal;
    internal.kind = SupbookRecord::Kind::Internal;
    // Matches the four entries of SheetNames; the chart counts as a sheet here although it has no
    // worksheet.
    internal.sheet_count = 4;
    SupbookRecord add_in;
    add_in.kind = SupbookRecord::Kind::AddIn;
    // Tokens count these from one, so EDATE is 1 and IMSUM is 8. They cover a name in another
    // case, one the engine lacks, the _xlfn. prefix before a known and an unknown function, and
    // one that cannot be written as a function name.
    add_in.names = {"EDATE",      "gcd", "NOSUCH", "YearFrac", "_xlfn.ERROR.TYPE",
                    "_xlfn.NOPE", "a+b", "IMSUM"};
    SupbookRecord external;
    external.kind = SupbookRecord::Kind::External;
    // The leading byte 1 belongs to the stored path and does not show in the notes, which say
    // other.xls. The hexadecimal escape ends at the "o"; a file name starting with a digit or a
    // letter from a to f would be drawn into it.
    external.path = "\x01other.xls";
    external.sheet_names = {"Data"};
    external.names = {"Remote"};
    SupbookRecord link;
    link.kind = SupbookRecord::Kind::Link;
    // The first field of each entry below is a position in this list: 0 the workbook itself, 1 the
    // add-in, 2 the other workbook, 3 the link.
    g.supbooks = {internal, add_in, external, link};
    g.extern_sheets.resize(XCount);
    // An entry is a book, its first sheet and its last sheet, all counted from zero; equal sheets
    // mean a reference to one sheet.
    g.extern_sheets[XSheet1] = {0, 0, 0};
    g.extern_sheets[XMySheet] = {0, 2, 2};
    g.extern_sheets[XChart] = {0, 1, 1};
    g.extern_sheets[XSheets1To3] = {0, 0, 2};
    g.extern_sheets[XDeleted] = {0, BiffREF::DeletedSheet, BiffREF::DeletedSheet};
    // NameReference in place of the sheets says the entry leads to names alone. A cell reference
    // through it has no sheet to go to and reads #REF!.
    g.extern_sheets[XAddIn] = {1, BiffREF::NameReference, BiffREF::NameReference};
    g.extern_sheets[XExternal] = {2, 0, 0};
    g.extern_sheets[XBadBook] = {9, 0, 0};
    g.extern_sheets[XLink] = {3, BiffREF::NameReference, BiffREF::NameReference};
    g.extern_sheets[XApostrophe] = {0, 3, 3};
    g.extern_sheets[XBeyondSheets] = {0, 7, 7};
    g.extern_sheets[XChartTo3] = {0, 1, 3};
    NameRecord rate;
    rate.name = "Rate";
    rate.tokens = Bytes(Num(0.05));
    NameRecord area;
    area.name = "Print_Area";
    // Here the sheet counts from one, so 1 is Sheet1 and the name is written Sheet1!Print_Area.
    // Rate leaves the field at its default and is written without a sheet.
    area.sheet = 1;
    area.tokens = Bytes(Area3d(XSheet1, 0, 2, 0, 1));
    NameRecord function;
    function.name = "MyFunc";
    // The name of a macro function has no tokens: it can be called, as MyFunc(1), but decoding its
    // own formula gives #NAME? and a problem.
    function.options = NameRecord::Function;
    g.names = {rate, area, function};
    return g;
}

// Built at the first call and then shared by the tests. It is const, so no case can change what a
// later one sees.
WorkbookGlobals const& Globals() {
    static WorkbookGlobals const g = MakeGlobals();
    return g;
}

// Formulas belong to H20 of Sheet1 unless a case says otherwise.
constexpr unsigned H = 7, Row20 = 19;

// One stream expected to decode without a problem, with the R1C1 text it makes and, where given,
// the A1 text of that formula in its cell.
struct Case {
    char const* what;
    std::string tokens;
    std::string text;
    // What the engine prints of the text parsed back into the cell, in A1; empty: not checked.
    std::string a1 = "";
    // The bytes after the tokens, which array constants and memory areas read from.
    std::string extra = "";
    // The cell that the relative parts are measured from; the same stream gives other text in
    // another cell.
    unsigned row = Row20, column = H;
    // Decodes as a shared formula does, with the relative parts of its references taken as
    // distances.
    bool shared = false;
};

// The context is made anew for each call, so a row, column or shared flag of one case does not
// reach the next. An empty extra is passed with length zero, and an array token then fails for
// want of data.
DecodedFormula Decode(std::string const& tokens, std::string const& extra = "",
                      unsigned row = Row20, unsigned column = H, bool shared = false) {
    DecodeContext context;
    context.globals = &Globals();
    context.sheet_names = &SheetNames;
    context.row = row;
    context.column = column;
    context.shared = shared;
    return DecodeFormula(reinterpret_cast<unsigned char const*>(tokens.data()), tokens.size(),
                         reinterpret_cast<unsigned char const*>(extra.data()), extra.size(),
                         context);
}

// A kernel workbook with the worksheets of SheetNames; a formula parsed into a cell leaves
// what the parser said on the diagnostics stream.
struct Book {
    Kernel::Workbook book;
    std::ostringstream diagnostics;

    // A sheet with an empty name is a chart and gets no worksheet, so worksheets are numbered
    // without it: with SheetNames, 0 is Sheet1, 1 is My sheet and 2 is It's, while the tokens keep
    // counting the chart.
    explicit Book(std::vector<std::string> const& sheets = SheetNames) {
        for (std::string const& name : sheets)
            if (!name.empty()) {
                boost::shared_ptr<Kernel::Worksheet> ws(new Kernel::Worksheet(&book));
                ws->SetName(name);
                book.AddWorksheet(ws);
            }
        book.refresh_static_ranges();
        book.SetDiagnostics(&diagnostics);
    }

    // The A1 text the engine prints of the R1C1 text written into the cell.
    std::string Parse(std::string const& text, unsigned row, unsigned column, unsigned sheet = 0) {
        // GetCell takes the column before the row, the other way round from this method's own
        // parameters. The sheet is an index among the worksheets, charts left out.
        Kernel::Cell& cell = *book.GetWorksheetAt(sheet)->GetCell(column, row);
        // The flag says the text is in R1C1 form. What the parser objects to goes to the
        // diagnostics stream and is not returned, so callers have to look there too.
        FormulaParser::FormulaParser(&book).WriteFormula(cell, true, text);
        Kernel::CellContext at(cell);
        return (*cell.c_ptr())->std_string(at);
    }
};

// Checks both directions: the tokens give the expected text, and the parser takes that text back.
// It does not look at the note, so tests that care about one decode again and compare it
// themselves.
void CheckDecoded(Case const& c) {
    SCOPED_TRACE(c.what);
    DecodedFormula const d = Decode(c.tokens, c.extra, c.row, c.column, c.shared);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.problem, "");
    EXPECT_FALSE(d.refers_to_master);
    // Every text reads back without a diagnostic.
    Book b;
    // The text is parsed into the cell it was decoded for, since its relative parts only lead to
    // the right place from there: R[-1]C is H19 in H20. The book is new for each case, so its
    // diagnostics belong to this text alone.
    std::string const a1 = b.Parse(d.text, c.row, c.column);
    EXPECT_EQ(b.diagnostics.str(), "");
    if (!c.a1.empty()) {
        EXPECT_EQ(a1, c.a1);
    }
}

// ---- operators ----

TEST(FormulaTokens, OperatorsKeepTheirGrouping) {
    // Absolute references, for the operators that join cells. A union is always put in brackets
    // because its comma would otherwise read as an argument separator: SUM((R1C1,R1C2)) has one
    // argument, SUM(R1C1,R1C2) two. Unions to the left run on in one pair of brackets, one on the
    // right keeps its own.
    std::string const a1 = Ref(0, 0), b1 = Ref(0, 1), c1 = Ref(0, 2);
    // Tokens give the grouping by their order, text by precedence, so brackets are added where the
    // two differ even if no Paren token is there. 1 2 Concat 3 Add becomes (1&2)+3, as & binds
    // looser than +, while 1 2 Add 3 Concat needs none. A right operand of equal rank is bracketed
    // too, as in 1-(2-3). Negation binds tighter than a power: -2^2 squares -2, and the other
    // order is written -(2^2).
    Case const cases[] = {
        {"add", Int(1) + Int(2) + T(Add), "=1+2"},
        {"product first", Int(1) + Int(2) + Int(3) + T(Mul) + T(Add), "=1+2*3"},
        {"sum first, bracketed", Int(1) + Int(2) + T(Add) + T(Paren) + Int(3) + T(Mul), "=(1+2)*3"},
        {"sum first, no bracket token", Int(1) + Int(2) + T(Add) + Int(3) + T(Mul), "=(1+2)*3"},
        {"left to right", Int(1) + Int(2) + T(Add) + Int(3) + T(Add), "=1+2+3"},
        {"right group of sums", Int(1) + Int(2) + Int(3) + T(Add) + T(Add), "=1+(2+3)"},
        {"sum joined", Int(1) + Int(2) + T(Add) + Int(3) + T(Concat), "=1+2&3"},
        {"sum in a join", Int(1) + Int(2) + Int(3) + T(Add) + T(Concat), "=1&2+3"},
        {"join summed", Int(1) + Int(2) + T(Concat) + Int(3) + T(Add), "=(1&2)+3"},
        {"join in a sum", Int(1) + Int(2) + Int(3) + T(Concat) + T(Add), "=1+(2&3)"},
        {"product joined", Int(2) + Int(3) + T(Mul) + StrToken("x") + T(Concat), "=2*3&\"x\""},
        {"differences left to right", Int(1) + Int(2) + T(Sub) + Int(3) + T(Sub), "=1-2-3"},
        {"right group of differences", Int(1) + Int(2) + Int(3) + T(Sub) + T(Sub), "=1-(2-3)"},
        {"quotients", Int(8) + Int(4) + Int(2) + T(Div) + T(Div), "=8/(4/2)"},
        {"negation first", Int(2) + T(Uminus) + Int(2) + T(Power), "=-2^2"},
        {"power first", Int(2) + Int(2) + T(Power) + T(Uminus), "=-(2^2)"},
        {"negative number", Num(-1.5) + Int(2) + T(Power), "=-1.5^2"},
        {"minus a negative number", Int(1) + Num(-1.5) + T(Sub), "=1--1.5"},
        {"powers", Int(2) + Int(3) + T(Power) + Int(2) + T(Power), "=2^3^2"},
        {"right power", Int(2) + Int(3) + Int(2) + T(Power) + T(Power), "=2^(3^2)"},
        {"unary plus", Int(1) + T(Uplus), "=+1"},
        {"percent", Int(50) + T(Percent), "=50%"},
        {"percent of a sum", Int(1) + Int(2) + T(Add) + T(Percent), "=(1+2)%"},
        {"percent of a negation", Int(5) + T(Uminus) + T(Percent), "=-5%"},
        {"percent of a power", Int(2) + Int(3) + T(Power) + T(Percent), "=(2^3)%"},
        {"power of a percent", Int(2) + Int(3) + T(Percent) + T(Power), "=2^3%"},
        {"negated range", a1 + b1 + T(Range) + T(Uminus), "=-R1C1:R1C2", "=-A1:B1"},
        {"range of a negation", a1 + T(Uminus) + b1 + T(Range), "=(-R1C1):R1C2", "=(-A1):B1"},
        {"negation of a percent", Int(5) + T(Percent) + T(Uminus), "=-(5%)"},
        {"text joined then compared",
         StrToken("a") + StrToken("b") + T(Concat) + StrToken("ab") + T(Eq), "=\"a\"&\"b\"=\"ab\""},
        {"comparison of comparisons", Int(1) + Int(2) + T(Lt) + Int(3) + T(Lt), "=1<2<3"},
        {"comparisons", Int(1) + Int(2) + T(Gt) + Int(1) + T(Ne), "=1>2<>1"},
        {"right comparison", Int(1) + Int(2) + Int(3) + T(Eq) + T(Eq), "=1=(2=3)"},
        {"sum compared", Ref(0, 0) + Int(1) + T(Add) + Int(2) + T(Gt), "=R1C1+1>2", "=A1+1>2"},
        {"range", a1 + b1 + T(Range), "=R1C1:R1C2", "=A1:B1"},
        {"intersection", Area(0, 1, 0, 1) + b1 + T(Isect), "=R1C1:R2C2 R1C2", "=A1:B2 B1"},
        {"intersection of a value", Int(1) + b1 + T(Isect), "=(1) R1C2"},
        {"union in a call", a1 + b1 + T(Union) + FuncVar(1, 4), "=SUM((R1C1,R1C2))",
         "=SUM((A1,B1))"},
        {"union of three", a1 + b1 + T(Union) + c1 + T(Union) + FuncVar(1, 4),
         "=SUM((R1C1,R1C2,R1C3))", "=SUM((A1,B1,C1))"},
        {"union on the right", a1 + b1 + c1 + T(Union) + T(Union) + FuncVar(1, 4),
         "=SUM((R1C1,(R1C2,R1C3)))"},
        {"union bracketed", a1 + b1 + T(Union) + T(Paren), "=(R1C1,R1C2)"},
        {"union alone", a1 + b1 + T(Union), "=(R1C1,R1C2)"},
        {"brackets kept", Int(1) + T(Paren) + T(Paren), "=((1))"},
        {"missing argument", a1 + T(MissArg) + Int(1) + FuncVar(3, 1), "=IF(R1C1,,1)",
         "=IF(A1,,1)"},
        {"missing last argument", Int(1) + T(MissArg) + FuncVar(2, 27), "=ROUND(1,)"},
        {"missing operand", T(MissArg) + Int(1) + T(Add) + Int(0) + FuncVar(2, 1), "=IF(()+1,0)"},
    };
    for (Case const& c : cases)
        CheckDecoded(c);
}

// ---- constants ----

TEST(FormulaTokens, Constants) {
    // The count is in characters, two here, and the flag 1 says each takes 16 bits. The decoded
    // text is UTF-8, so the first becomes two bytes and the second three.
    std::string const wide = U8(0x17) + U8(2) + U8(1) + Wide(u"\u00E9\u20AC");
    // Array elements are stored row by row: with two columns, 1 2 3 4 reads {1,2;3,4}, a comma
    // between columns and a semicolon between rows. Quotes inside a text are doubled, exponents
    // have at least three digits (-2.5e-007), and a double that is not a number becomes #NUM!.
    Case const cases[] = {
        {"text", StrToken("say \"hi\""), "=\"say \"\"hi\"\"\""},
        {"empty text", StrToken(""), "=\"\""},
        {"latin-1 text", StrToken("caf\xE9"), "=\"caf\xC3\xA9\""},
        {"16-bit text", wide, "=\"\xC3\xA9\xE2\x82\xAC\""},
        {"true", Bool(true), "=TRUE"},
        {"false", Bool(false), "=FALSE"},
        {"#NULL!", Err(0x00), "=#NULL!"},
        {"#DIV/0!", Err(0x07), "=#DIV/0!"},
        {"#VALUE!", Err(0x0F), "=#VALUE!"},
        {"#REF!", Err(0x17), "=#REF!"},
        {"#NAME?", Err(0x1D), "=#NAME?"},
        {"#NUM!", Err(0x24), "=#NUM!"},
        {"#N/A", Err(0x2A), "=#N/A"},
        {"unknown error", Err(0x99) + Int(1) + T(Add), "=#NULL!+1"},
        {"integer", Int(65535), "=65535"},
        {"number", Num(0.5), "=0.5"},
        {"large number", Num(1e300), "=1e+300"},
        {"small number", Num(-2.5e-7), "=-2.5e-007"},
        {"not a number", Num(std::nan("")), "=#NUM!"},
        {"array", ArrayToken(), "={1,2;3,4}", "",
         ArrayData(2, 2,
                   NumberElement(1) + NumberElement(2) + NumberElement(3) + NumberElement(4))},
        {"array of every kind", ArrayToken() + FuncVar(1, 4), "=SUM({\"a\"\"b\",TRUE;#N/A,-1.5})",
         "",
         ArrayData(2, 2,
                   TextElement("a\"b") + BoolElement(true) + ErrorElement(0x2A) +
                       NumberElement(-1.5))},
        {"array with 16-bit text and an empty element", ArrayToken(), "={\"\xC3\xA9\",\"\"}", "",
         ArrayData(2, 1, U8(0x02) + WideStr(u"\u00E9") + U8(0x00) + std::string(8, '\0'))},
        {"two arrays", ArrayToken() + ArrayToken() + T(Add), "={1}+{FALSE,#DIV/0!}", "",
         ArrayData(1, 1, NumberElement(1)) +
             ArrayData(2, 1, BoolElement(false) + ErrorElement(0x07))},
    };
    for (Case const& c : cases)
        CheckDecoded(c);
}

// ---- functions ----

TEST(FormulaTokens, Functions) {
    // Five bytes long, which the case of the memory token counts on: its length field of 11 is two
    // references of 5 and the range operator of 1.
    std::string const a1 = Ref(0, 0);
    // Jumps, spaces and the volatile mark must be stepped over without leaving anything in the
    // text. The jump table of CHOOSE has one offset more than its choices, so two choices bring
    // three 16-bit values that must not be read as tokens. A memory area keeps its rectangles in
    // the extra data, a count of 2 and then 2 * 8 bytes, and these have to be passed before the
    // array that follows them can be read.
    Case const cases[] = {
        {"fixed count", Num(2.5) + Int(0) + Func(27), "=ROUND(2.5,0)"},
        {"no arguments", Func(19), "=PI()"},
        {"variable count", Int(1) + Int(2) + Int(3) + FuncVar(3, 4), "=SUM(1,2,3)"},
        {"prompt flag", Int(1) + Int(2) + FuncVar(0x82, 4), "=SUM(1,2)"},
        {"class variants", Int(1) + Func(24, 0x21) + Func(24, 0x61), "=ABS(ABS(1))"},
        {"fewer arguments", Int(1) + Int(2) + FuncVar(2, 1), "=IF(1,2)"},
        {"byte-count twin", StrToken("b") + StrToken("abc") + FuncVar(2, 205),
         "=FIND(\"b\",\"abc\")"},
        {"byte-count length", StrToken("abc") + Func(211), "=LEN(\"abc\")"},
        {"TDIST", Int(1) + Int(2) + Int(1) + Func(301), "=TDIST(1,2,1)"},
        {"ERROR.TYPE", Err(0x2A) + Func(261), "=ERRORTYPE(#N/A)"},
        {"calls inside operators", Int(1) + Func(24) + Int(2) + Func(24) + T(Add),
         "=ABS(1)+ABS(2)"},
        {"volatile", Attr(0x01) + Func(74), "=NOW()"},
        {"one-argument sum", Area(0, 2, 0, 0) + Attr(0x10), "=SUM(R1C1:R3C1)", "=SUM(A1:A3)"},
        {"spaces", Attr(0x40, 0x0100) + Int(1) + Attr(0x41, 0x0200) + Int(2) + T(Add), "=1+2"},
        {"IF with its jumps",
         a1 + Int(0) + T(Gt) + Attr(0x02, 7) + Int(1) + Attr(0x08, 7) + Int(2) + Attr(0x08, 3) +
             FuncVar(3, 1),
         "=IF(R1C1>0,1,2)", "=IF(A1>0,1,2)"},
        {"CHOOSE with its jump table",
         Int(2) + Attr(0x04, 2) + U16(8) + U16(14) + U16(20) + StrToken("a") + Attr(0x08, 9) +
             StrToken("b") + Attr(0x08, 3) + FuncVar(0x83, 100),
         "=CHOOSE(2,\"a\",\"b\")"},
        {"add-in", NameX(XAddIn, 1) + a1 + Int(1) + FuncVar(3, 255), "=EDATE(R1C1,1)",
         "=EDATE(A1,1)"},
        {"add-in of a list of complex numbers",
         NameX(XAddIn, 8) + StrToken("1+i") + Int(2) + Int(3) + FuncVar(4, 255),
         "=IMSUM(\"1+i\",2,3)"},
        {"add-in of a list", NameX(XAddIn, 2) + Int(4) + Int(6) + Int(9) + FuncVar(4, 255),
         "=GCD(4,6,9)"},
        {"add-in name in any case", NameX(XAddIn, 4) + Int(1) + Int(400) + FuncVar(3, 255),
         "=YEARFRAC(1,400)"},
        {"add-in in an expression",
         NameX(XAddIn, 1) + a1 + Int(1) + FuncVar(3, 255) + Int(1) + T(Add), "=EDATE(R1C1,1)+1"},
        {"add-in the engine does not know, kept by its name",
         NameX(XAddIn, 3) + Int(1) + FuncVar(2, 255) + Int(1) + T(Add), "=NOSUCH(1)+1"},
        {"newer function under its own name",
         NameX(XAddIn, 5) + U8(0x1C) + U8(0x07) + FuncVar(2, 255), "=ERROR.TYPE(#DIV/0!)"},
        {"newer function the engine does not have", NameX(XAddIn, 6) + Int(1) + FuncVar(2, 255),
         "=_xlfn.NOPE(1)"},
        {"add-in name formula text cannot hold", NameX(XAddIn, 7) + Int(1) + FuncVar(2, 255),
         "=#NAME?"},
        {"built-in function the engine does not have, by its name",
         Int(1) + Int(2) + FuncVar(2, 49), "=LINEST(1,2)"},
        {"fixed-count one", Int(1) + Func(271), "=GAMMALN(1)"},
        {"add-in name beyond the list", NameX(XAddIn, 9) + Int(1) + FuncVar(2, 255), "=#NAME?"},
        {"macro function by name", NameToken(3) + Int(1) + FuncVar(2, 255), "=MyFunc(1)"},
        {"memory tokens keep their subexpression",
         U8(0x29) + U16(11) + a1 + Ref(1, 0) + T(Range) + FuncVar(1, 4) + U8(0x27) + U32(0) +
             U16(0) + U8(0x28) + U32(0) + U16(0) + Int(1) + T(Add),
         "=SUM(R1C1:R2C1)+1"},
        {"memory area with its rectangles before an array",
         U8(0x26) + U32(0) + U16(7) + Area(0, 1, 0, 0) + ArrayToken() + T(Add) + FuncVar(1, 4),
         "=SUM(R1C1:R2C1+{7})", "",
         U16(2) + std::string(16, '\x01') + ArrayData(1, 1, NumberElement(7))},
    };
    for (Case const& c : cases)
        CheckDecoded(c);
}

// Every function of the format's own list that no library has keeps its name and arguments,
// with a note that says so; the README lists them. The byte-count text functions (FINDB,
// LENB...) compute as their plain twins, with a note that says so.
TEST(FormulaTokens, FunctionsTheEngineLacksKeepTheirNames) {
    FormulaParser::ArityTable const& table = FormulaParser::ArityTable::Get();
    // Both totals are checked exactly at the end, so giving the engine one of these functions
    // means changing the numbers there.
    std::size_t lacking = 0, twins = 0;
    for (auto const& [number, name] : format_functions::list().built_in) {
        // A function is the engine's if the table knows either its number or its name; the rest
        // are what this test is about.
        if (table.FindBiffNumber(number) || table.Find(name)) continue;
        SCOPED_TRACE(name);
        // A token with a count is taken at its word, so two operands will do for each function
        // here, however many it really takes.
        DecodedFormula const d =
            Decode(Int(1) + Int(2) + FuncVar(2, static_cast<std::uint16_t>(number)));
        // The name without its last letter, LEN for LENB. It means something only when that letter
        // is a B, which the next condition checks.
        std::string const stem = name.substr(0, name.size() - 1);
        if (name.back() == 'B' && table.Find(stem)) {
            ++twins;
            // Compares "=", the stem and the opening bracket, two characters more than the stem:
            // "=LEN(" is 3 + 2 = 5. The bracket makes sure the B is gone.
            EXPECT_EQ(d.text.substr(0, stem.size() + 2), "=" + stem + "(");
            EXPECT_EQ(d.note, "function " + name + ", read as " + stem +
                                  ": it counts characters, not bytes");
            continue;
        }
        ++lacking;
        EXPECT_EQ(d.text, "=" + name + "(1,2)");
        EXPECT_EQ(d.problem, "");
        EXPECT_EQ(d.note, "function " + name + ", which the engine does not have");
        // A fixed-count token keeps the call as well: of the streams of no to four operands
        // before it, the one of the count its row gives decodes, the others are malformed.
        std::size_t decoded = 0;
        // The token does not say how many operands it takes, so the counts from 0 to 4 are tried.
        // Too few operands fail, and too many leave a value over, which fails as well.
        for (std::size_t count = 0; count <= 4; ++count) {
            std::string operands, arguments;
            for (std::size_t i = 0; i < count; ++i) {
                operands += Int(1);
                arguments += i ? ",1" : "1";
            }
            std::string const tokens = operands + Func(static_cast<std::uint16_t>(number));
            // A failure of any kind counts as a wrong number of operands; the check after the loop
            // requires that exactly one count got through.
            if (ErrorOf([&] { Decode(tokens); }) != "no error") continue;
            ++decoded;
            DecodedFormula const fixed = Decode(tokens);
            EXPECT_EQ(fixed.text, "=" + name + "(" + arguments + ")");
            EXPECT_EQ(fixed.problem, "");
            EXPECT_EQ(fixed.note, d.note);
        }
        // Zero would mean the function takes more than four operands or is not known; two would
        // mean the decoder accepts a count it should have settled.
        EXPECT_EQ(decoded, 1u);
    }
    EXPECT_EQ(lacking, 31u);
    EXPECT_EQ(twins, 7u);
}

// A fixed-count token of a function the engine lacks passes what Gnumeric and LibreOffice read
// from it: GETPIVOTDATA its least count (LibreOffice writes a token of the count), JIS its one
// argument (as LibreOffice writes it); the call keeps its text and computes #NAME?.
TEST(FormulaTokens, FixedCountTokensOfFunctionsTheEngineLacks) {
    // Each case has the tokens, the function the note must name, the R1C1 text and the A1 text.
    // The 9 before the GETPIVOTDATA call shows that the call takes just two operands: a third
    // would leave the addition after it without its left one.
    struct {
        std::string tokens;
        char const* name;
        char const* text;
        char const* a1;
    } const cases[] = {
        {Ref(0, 0) + Func(215), "JIS", "=JIS(R1C1)", "=JIS(A1)"},
        {Int(9) + StrToken("x") + Ref(0, 0) + Func(358) + T(Add), "GETPIVOTDATA",
         "=9+GETPIVOTDATA(\"x\",R1C1)", "=9+GETPIVOTDATA(\"x\",A1)"},
        {Int(2) + Func(271), "GAMMALN", "=GAMMALN(2)", "=GAMMALN(2)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedFormula const d = Decode(c.tokens);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.problem, "");
        EXPECT_EQ(d.note, std::string("function ") + c.name + ", which the engine does not have");
        Book b;
        // Row 4 and column 1, both from zero, are B5, the same cell that is fetched below with the
        // column first.
        EXPECT_EQ(b.Parse(d.text, 4, 1), c.a1);
        Kernel::Cell& cell = *b.book.GetWorksheetAt(0)->GetCell(1, 4);
        Kernel::CellContext at(cell);
        // The formula is evaluated, not just printed: an unknown function keeps its text in the
        // cell and gives #NAME? as its value.
        EXPECT_EQ((*cell.ptr())->operator()(at).std_string(at), "#NAME?");
    }
}

// The format's functions of a fixed argument count, whose token carries no count: each one the
// engine has takes exactly that many operands, so a stream decodes as its writer meant it.
TEST(FormulaTokens, FixedCountFunctions) {
    // Function numbers grouped by the count their token implies. A number in the wrong group fails
    // either here, with operands left over or lacking, or in the check with one operand fewer.
    struct {
        std::size_t count;
        std::vector<int> numbers;
    } const fixed[] = {
        {0, {10, 19, 34, 35, 63, 74, 221}},
        {1,
         {2,   3,   15,  16,  17,  18,  20,  21,  22,  23,  24,  25,  26,  32,  33,  38,  67,  68,
          69,  71,  72,  73,  75,  76,  77,  83,  86,  98,  99,  105, 111, 112, 113, 114, 118, 121,
          126, 127, 128, 129, 130, 131, 140, 141, 162, 163, 164, 184, 190, 198, 211, 214, 229, 230,
          231, 232, 233, 234, 244, 261, 271, 279, 283, 284, 294, 296, 298, 342, 343, 347}},
        {2, {27,  30,  39,  48,  70,  97,  117, 165, 204, 212, 213, 274, 275,
             276, 285, 288, 299, 303, 304, 305, 306, 307, 308, 310, 311, 312,
             313, 314, 315, 325, 326, 327, 328, 331, 332, 337, 346, 354}},
        {3, {31,  40,  41,  42,  43,  44,  45,  47,  61,  65,  66,  142, 189, 195, 196, 199, 210,
             220, 235, 277, 278, 280, 281, 282, 287, 290, 291, 292, 295, 297, 300, 301, 309, 351}},
        {4, {119, 143, 207, 273, 286, 289, 293, 302, 316, 350}},
    };
    std::size_t decoded = 0;
    for (auto const& group : fixed)
        for (int number : group.numbers) {
            SCOPED_TRACE(number);
            std::string operands;
            for (std::size_t i = 0; i < group.count; ++i)
                operands += Int(1);
            std::string const call = Func(static_cast<std::uint16_t>(number));
            DecodedFormula const d = Decode(operands + call);
            // A number that no function is found for is passed over, provided the problem says
            // exactly that. The least count at the end of the test keeps this from hiding a table
            // that has lost its functions.
            if (!d.problem.empty()) {
                EXPECT_EQ(d.problem, "function number " + std::to_string(number));
                continue;
            }
            ++decoded;
            std::string arguments;
            for (std::size_t i = 0; i < group.count; ++i)
                arguments += i ? ",1" : "1";
            // Compared from the first bracket on, so the test is about the number of arguments and
            // not about the function's name.
            EXPECT_EQ(d.text.substr(d.text.find('(')), "(" + arguments + ")");
            // Without arguments there is no operand to take away. Otherwise cutting the first
            // three bytes drops one Int, and the same token must then fail, which shows it does
            // not settle for fewer.
            if (group.count > 0) {
                EXPECT_EQ(ErrorOf([&] { Decode(operands.substr(3) + call); }), Malformed);
            }
        }
    // The few of the format's functions the engine lacks (GAMMALN, NORMSINV and the like)
    // keep their names.
    EXPECT_GE(decoded, 158u);
}

// A call with more operands than its function takes keeps them all: the formula is an error
// of its cell, which keeps the text, and the parser says so, led by the cell.
TEST(FormulaTokens, ExtraArgumentsAreKeptAndRefused) {
    // These decode without a problem: the surplus is found by the parser when the text is written
    // into a cell, not by the decoder.
    struct {
        char const* what;
        std::string tokens;
        char const* text;
        char const* function;
    } const cases[] = {
        {"a count token", Int(1) + T(Uminus) + Int(2) + FuncVar(2, 24), "=ABS(-1,2)", "ABS"},
        {"an add-in", NameX(XAddIn, 1) + Ref(0, 0) + Int(1) + Int(2) + FuncVar(4, 255),
         "=EDATE(R1C1,1,2)", "EDATE"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedFormula const d = Decode(c.tokens);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.problem, "");
        Book b;
        // The refused text comes back just as it was written, still in R1C1 form: EDATE(R1C1,1,2)
        // and not EDATE(A1,1,2). That is why it is compared with the decoded text.
        EXPECT_EQ(b.Parse(d.text, 4, 1), c.text);
        // The whole stream is compared: the cell and the reason on one line, the text on the next,
        // then an empty line. Row 4 and column 1 are reported as B5.
        EXPECT_EQ(b.diagnostics.str(),
                  std::string("Sheet1!B5: FormulaParser: too many arguments for ") + c.function +
                      "\n" + c.text + "\n\n");
        Kernel::Cell& cell = *b.book.GetWorksheetAt(0)->GetCell(1, 4);
        Kernel::CellContext at(cell);
        // Too many arguments give #N/A, which tells them apart from an unknown function with its
        // #NAME?.
        EXPECT_EQ((*cell.ptr())->operator()(at).std_string(at), "#N/A");
    }
}

// ---- references ----

TEST(FormulaTokens, References) {
    // Unless a case says otherwise the cell is H20, row 19 and column 7 from zero. An area over
    // rows 0 to 65535 is written as columns, one over columns 0 to 255 as rows, and the whole
    // sheet as R1:R65536. In a shared formula rows are signed 16-bit and columns signed 8-bit
    // distances: 0xFF is -1 and 0x9C40 is 40000 - 65536 = -25536. Positions wrap at the sheet's
    // edge: 2 columns on from column 255 is column 1, written C[-254].
    Case const cases[] = {
        {"absolute", Ref(0, 0), "=R1C1", "=A1"},
        {"relative", Ref(18, H, true, true), "=R[-1]C", "=H19"},
        {"mixed", Ref(19, 0, true, false), "=RC1", "=A20"},
        {"value class", Ref(30, 9, true, true, 0x24), "=R[11]C[2]", "=J31"},
        {"relative area", Area(0, 1, 0, 1, true, true), "=R[-19]C[-7]:R[-18]C[-6]", "=A1:B2"},
        {"whole column", Area(0, 65535, 1, 1), "=C2"},
        {"whole columns", Area(0, 65535, 1, 2) + FuncVar(1, 4), "=SUM(C2:C3)"},
        {"whole column here", Area(0, 65535, H, H, false, true) + FuncVar(1, 4), "=SUM(C)"},
        {"whole row", Area(4, 4, 0, 255), "=R5"},
        {"whole rows, relative", Area(18, 20, 0, 255, true, false) + FuncVar(1, 4),
         "=SUM(R[-1]:R[1])"},
        {"whole sheet", Area(0, 65535, 0, 255) + FuncVar(1, 4), "=SUM(R1:R65536)"},
        {"last cell", Ref(65535, 255), "=R65536C256", "=IV65536"},
        {"deleted cell", U8(0x2A) + U32(0) + Int(1) + T(Add), "=#REF!+1"},
        {"deleted area", U8(0x4B) + std::string(8, '\0'), "=#REF!"},
        {"offsets in a formula of one cell", U8(0x4C) + U16(0xFFFF) + U16(Col(0xFF, true, true)),
         "=R[-1]C[-1]", "=G19"},
        // Shared formulas: relative parts are signed distances, columns in one byte.
        {"shared", U8(0x2C) + U16(0xFFFF) + U16(Col(0xFF, true, true)), "=R[-1]C[-1]", "=A1", "", 1,
         1, true},
        {"shared, fixed parts", U8(0x2C) + U16(4) + U16(Col(2, false, false)), "=R5C3", "=C5", "",
         1, 1, true},
        {"shared, far", U8(0x2C) + U16(0x9C40) + U16(Col(0x7F, true, true)), "=R[-25536]C[127]", "",
         "", 0, 0, true},
        {"shared, wrapping past the last row", U8(0x2C) + U16(1) + U16(Col(0, true, true)),
         "=R[-65535]C", "=A1", "", 65535, 0, true},
        {"shared, wrapping past the last column", U8(0x2C) + U16(0) + U16(Col(0x02, true, true)),
         "=RC[-254]", "=B1", "", 0, 255, true},
        {"shared area",
         U8(0x2D) + U16(0) + U16(2) + U16(Col(0xFF, true, true)) + U16(Col(1, true, true)) +
             FuncVar(1, 4),
         "=SUM(RC[-1]:R[2]C[1])", "=SUM(B3:D5)", "", 2, 2, true},
        {"shared whole columns",
         U8(0x2D) + U16(0) + U16(65535) + U16(Col(0xFF, false, true)) + U16(Col(0, false, true)) +
             FuncVar(1, 4),
         "=SUM(C[-1]:C)", "", "", 2, 2, true},
        {"shared, rows relative over the sheet",
         U8(0x2D) + U16(0xFFFE) + U16(0xFFFD) + U16(Col(0, true, false)) + U16(Col(0, true, false)),
         "=R[-2]C1:R[-3]C1", "", "", 5, 5, true},
        {"3-D", Ref3d(XSheet1, 0, 0), "=Sheet1!R1C1", "=A1"},
        {"3-D, quoted sheet", Ref3d(XMySheet, 20, H, true, true), "='My sheet'!R[1]C",
         "='My sheet'!H21"},
        {"3-D area", Area3d(XApostrophe, 0, 2, 0, 1), "='It''s'!R1C1:R3C2", "='It''s'!A1:B3"},
        {"3-D whole column", Area3d(XSheet1, 0, 65535, 2, 2) + FuncVar(1, 4), "=SUM(Sheet1!C3)"},
        {"3-D in a shared formula", Ref3d(XMySheet, 0xFFFF, 0, true, false), "='My sheet'!R[-1]C1",
         "", "", 4, 4, true},
        {"3-D to a chart", Ref3d(XChart, 0, 0) + Int(1) + T(Add), "=#REF!+1"},
        {"3-D to a deleted sheet", Ref3d(XDeleted, 0, 0), "=#REF!"},
        {"3-D to another workbook", Ref3d(XExternal, 0, 0), "=#REF!"},
        {"3-D through a bad book", Ref3d(XBadBook, 0, 0), "=#REF!"},
        {"3-D beyond the sheets", Area3d(XBeyondSheets, 0, 0, 0, 0), "=#REF!"},
        {"3-D beyond the entries", Ref3d(500, 0, 0), "=#REF!"},
        {"3-D through an add-in book", Ref3d(XAddIn, 0, 0), "=#REF!"},
        {"deleted 3-D cell", U8(0x3C) + std::string(6, '\0'), "=#REF!"},
        {"deleted 3-D area", U8(0x5D) + std::string(10, '\0') + FuncVar(1, 4), "=SUM(#REF!)"},
    };
    for (Case const& c : cases)
        CheckDecoded(c);
    // A reference out of the workbook is said, once a formula; one to a sheet of its own is not.
    std::string const lacking = ", which the engine does not read: it reads #REF!";
    // Notes are for references the engine cannot follow into another workbook; two of them in one
    // formula give one note. Deleted sheets and charts read #REF! silently.
    struct {
        char const* what;
        std::string tokens;
        std::string note;
    } const said[] = {
        {"another workbook", Ref3d(XExternal, 0, 0),
         "a reference into another workbook (other.xls)" + lacking},
        {"twice", Area3d(XExternal, 0, 1, 0, 0) + Ref3d(XExternal, 0, 0) + T(Add),
         "a reference into another workbook (other.xls)" + lacking},
        {"a bad book", Ref3d(XBadBook, 0, 0), "a reference into another workbook" + lacking},
        {"a deleted sheet", Ref3d(XDeleted, 0, 0), ""},
        {"a chart", Ref3d(XChart, 0, 0), ""},
        {"a sheet of its own", Ref3d(XSheet1, 0, 0), ""},
    };
    for (auto const& c : said)
        EXPECT_EQ(Decode(c.tokens).note, c.note) << c.what;
}

// ---- names ----

// A name token whose index names nothing the engine can use is #NAME?, and the note names it.
TEST(FormulaTokens, Names) {
    // The common endings and beginnings of the expected notes, so that the cases show just the
    // index and the reference number.
    std::string const nothing = " names nothing the workbook defines: it reads #NAME?";
    std::string const external = "the external name token of index ";
    // A note names each bad index once, joins several with semicolons and stops after four, so a
    // fifth becomes "and more". The reference numbers are positions in the Extern list: 5 is
    // XAddIn, 7 XBadBook, 8 XLink.
    struct {
        char const* what;
        std::string tokens;
        std::string text;
        std::string note;
    } const cases[] = {
        {"name", NameToken(1) + Int(2) + T(Mul), "=Rate*2", ""},
        {"a worksheet's own name", NameToken(2) + FuncVar(1, 4), "=SUM(Sheet1!Print_Area)", ""},
        {"name index 0", NameToken(0), "=#NAME?", "the name token of index 0" + nothing},
        {"name beyond the list", NameToken(4) + Int(1) + T(Add), "=#NAME?+1",
         "the name token of index 4" + nothing},
        {"the same bad name twice", NameToken(4) + NameToken(4) + T(Add), "=#NAME?+#NAME?",
         "the name token of index 4" + nothing},
        {"two bad names", NameToken(0) + NameToken(65535) + T(Add), "=#NAME?+#NAME?",
         "the name token of index 0" + nothing + "; the name token of index 65535" + nothing},
        {"internal name through EXTERNSHEET", NameX(XSheet1, 1), "=Rate", ""},
        {"bad name through EXTERNSHEET", NameX(XSheet1, 40), "=#NAME?",
         external + "40 through reference 0" + nothing},
        {"name 0 through EXTERNSHEET", NameX(XSheet1, 0), "=#NAME?",
         external + "0 through reference 0" + nothing},
        {"name of another workbook", NameX(XExternal, 1), "=#REF!",
         "a name of another workbook (other.xls), which the engine does not read: it reads "
         "#REF!"},
        {"name of a link", NameX(XLink, 1), "=#NAME?",
         external + "1 through reference 8" + nothing},
        {"name beyond the entries", NameX(300, 1), "=#NAME?",
         external + "1 through reference 300" + nothing},
        {"name through a bad book", NameX(XBadBook, 1), "=#NAME?",
         external + "1 through reference 7" + nothing},
        {"add-in name beyond the list", NameX(XAddIn, 9) + Int(1) + FuncVar(2, 255), "=#NAME?",
         external + "9 through reference 5" + nothing + "; unknown function #NAME?"},
        {"five bad names, four of them named",
         NameToken(10) + NameToken(11) + T(Add) + NameToken(12) + T(Add) + NameToken(13) + T(Add) +
             NameToken(14) + T(Add),
         "=#NAME?+#NAME?+#NAME?+#NAME?+#NAME?",
         "the name token of index 10" + nothing + "; the name token of index 11" + nothing +
             "; the name token of index 12" + nothing + "; the name token of index 13" + nothing +
             "; and more"},
    };
    for (auto const& c : cases) {
        // The cell, extra data and A1 text keep the defaults of Case, so these names are used in
        // H20 and their A1 text is not checked.
        CheckDecoded({c.what, c.tokens, c.text});
        EXPECT_EQ(Decode(c.tokens).note, c.note) << c.what;
    }
}

// Without globals or sheet names every index is bad.
TEST(FormulaTokens, NoWorkbookAround) {
    // A reference, a name and an external name, one of each kind that needs the workbook to be
    // resolved.
    std::string const tokens = Ref3d(0, 0, 0) + NameToken(1) + T(Add) + NameX(0, 1) + T(Add);
    // Left at its defaults, with neither globals nor sheet names; the extra data is a null pointer
    // of length zero. The stream still has to decode, with an error value for each operand.
    DecodeContext const context;
    DecodedFormula const d = DecodeFormula(reinterpret_cast<unsigned char const*>(tokens.data()),
                                           tokens.size(), nullptr, 0, context);
    EXPECT_EQ(d.text, "=#REF!+#NAME?+#NAME?");
}

// ---- cells of blocks ----

TEST(FormulaTokens, CellsOfBlocks) {
    // A cell of a shared or array formula holds just this token, which gives the row and then the
    // column of the block's first cell. The formula itself is in a record after that cell, so the
    // caller has to look it up there.
    DecodedFormula const shared = Decode(U8(0x01) + U16(4) + U16(2));
    EXPECT_TRUE(shared.refers_to_master);
    EXPECT_FALSE(shared.table);
    EXPECT_EQ(shared.master_row, 4u);
    EXPECT_EQ(shared.master_column, 2u);
    EXPECT_EQ(shared.problem, "");

    // The same layout for a cell of a data table. Here there is no formula to look up, so besides
    // the master cell it gets #NAME? and a problem.
    DecodedFormula const table = Decode(U8(0x02) + U16(1) + U16(3));
    EXPECT_TRUE(table.refers_to_master);
    EXPECT_TRUE(table.table);
    EXPECT_EQ(table.master_row, 1u);
    EXPECT_EQ(table.master_column, 3u);
    EXPECT_EQ(table.text, "=#NAME?");
    EXPECT_NE(table.problem, "");
}

// ---- what cannot be built: that formula alone is an error ----

std::string Repeat(std::string const& text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// The number 1 with the first text repeated before it and the second after it. With nothing before
// and an ABS token after, a depth of 3 gives 1 ABS ABS ABS, that is ABS(ABS(ABS(1))).
std::string Deep(std::size_t depth, std::string const& open, std::string const& close) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i)
        out += open;
    out += Int(1);
    for (std::size_t i = 0; i < depth; ++i)
        out += close;
    return out;
}

TEST(FormulaTokens, UnbuildableFormulas) {
    // 51,200 elements fill the 256 columns by 200 rows that the oversized array declares as 255
    // and 199. Each prints as 1e-300, six characters, far past the bound on formula text.
    std::string many_numbers;
    for (int i = 0; i < 51200; ++i)
        many_numbers += NumberElement(1e-300);
    // 521 texts of 255 characters joined by 520 operators. Each text fits its token; the bound is
    // broken by their sum alone.
    std::string long_texts = StrToken(std::string(255, 'x'));
    for (int i = 0; i < 520; ++i)
        long_texts += StrToken(std::string(255, 'x')) + T(Concat);
    // The text of a formula that cannot be built depends on why: #NAME? for tokens and functions
    // that are not known, #N/A for text beyond the bounds, #REF! for a reference over several
    // sheets. A function that takes a variable count, such as SUM, is refused in a fixed-count
    // token, which cannot say how many operands are meant.
    struct {
        char const* what;
        std::string tokens;
        std::string problem;
        std::string text = "=#NAME?";
        std::string extra = "";
    } const cases[] = {
        {"token 0x00", Int(1) + T(0x00), "unknown token 0x00"},
        {"token 0x18", T(0x18) + std::string(5, '\0'), "unknown token 0x18"},
        {"token 0x1A", T(0x1A), "unknown token 0x1A"},
        {"token 0x2E", Int(1) + T(0x2E), "unknown token 0x2E"},
        {"token 0x3F", T(0x3F), "unknown token 0x3F"},
        {"token 0x7E", T(0x7E), "unknown token 0x7E"},
        {"token 0x80", T(0x80), "unknown token 0x80"},
        {"token 0xFF", Int(1) + T(0xFF), "unknown token 0xFF"},
        {"shared formula token after another", Int(1) + U8(0x01) + U16(0) + U16(0),
         "unknown token 0x01"},
        {"shared formula token with more", U8(0x01) + U16(0) + U16(0) + Int(1),
         "unknown token 0x01"},
        {"number without a function", Int(1) + FuncVar(1, 400), "function number 400"},
        {"gap in the numbers", Int(1) + Func(53), "function number 53"},
        {"command flag", FuncVar(0, 0x8000 | 4), "function number 32772"},
        {"list function in a fixed-count token", Int(1) + Func(4), "function number 4"},
        {"add-in number in a fixed-count token", Int(1) + Func(255), "function number 255"},
        // Beyond the bounds of formula text.
        {"text too long", long_texts, "formula text too long (over 8,192 characters)", "=#N/A"},
        {"array whose text is too long", ArrayToken(),
         "formula text too long (over 8,192 characters)", "=#N/A",
         U8(255) + U16(199) + many_numbers},
        {"calls nested too deeply", Deep(65, "", Func(24)),
         "calls nested too deeply (over 64 levels)", "=#N/A"},
        {"30,000 nested calls", Deep(30000, "", Func(24)),
         "calls nested too deeply (over 64 levels)", "=#N/A"},
        // A reference over several sheets: the whole formula, which #REF! in the reference's
        // place would let COUNT read as 0.
        {"3-D area over several sheets", Area3d(XSheets1To3, 0, 1, 0, 1) + FuncVar(1, 0),
         "a reference over the sheets Sheet1 to My sheet, which the engine does not have",
         "=#REF!"},
        {"3-D cell over several sheets", Int(1) + Ref3d(XSheets1To3, 0, 0) + T(Add),
         "a reference over the sheets Sheet1 to My sheet, which the engine does not have",
         "=#REF!"},
        {"3-D from a chart over several sheets", Ref3d(XChartTo3, 0, 0),
         "a reference over several sheets, which the engine does not have", "=#REF!"},
    };
    // Decode is called without expecting a failure: these streams return normally, so one such
    // formula does not stop the reading of the others.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedFormula const d = Decode(c.tokens, c.extra);
        EXPECT_EQ(d.problem, c.problem);
        EXPECT_EQ(d.text, c.text);
        EXPECT_FALSE(d.refers_to_master);
    }
}

// ---- malformed streams fail with one text ----

TEST(FormulaTokens, MalformedStreams) {
    // Streams that end within a token or its data, operators and calls that lack operands, and
    // streams that do not end with exactly one value: two numbers without an operator fail as
    // nothing at all does. Sizes are checked against the data really there, so an array that
    // declares 16 million elements fails with its single one.
    struct {
        char const* what;
        std::string tokens;
        std::string extra;
    } const cases[] = {
        {"no tokens", "", ""},
        {"a number cut short", U8(0x1E) + U8(1), ""},
        {"a double cut short", U8(0x1F) + U32(0), ""},
        {"a reference cut short", U8(0x24) + U16(0), ""},
        {"a 3-D area cut short", U8(0x3B) + U16(0) + U16(0), ""},
        {"a function cut short", Int(1) + U8(0x22) + U8(1), ""},
        {"text beyond the tokens", U8(0x17) + U8(10) + U8(0) + "abc", ""},
        {"16-bit text beyond the tokens", U8(0x17) + U8(2) + U8(1) + "abc", ""},
        {"an operator without operands", T(Add), ""},
        {"an operator with one operand", Int(1) + T(Add), ""},
        {"negation of nothing", T(Uminus), ""},
        {"percent of nothing", T(Percent), ""},
        {"brackets around nothing", T(Paren), ""},
        {"union of one", Ref(0, 0) + T(Union), ""},
        {"two results", Int(1) + Int(2), ""},
        {"nothing but attributes", Attr(0x01), ""},
        {"a missing argument alone", T(MissArg), ""},
        {"a call with too few operands", Int(1) + FuncVar(2, 4), ""},
        {"a fixed call with too few operands", Int(1) + Func(27), ""},
        {"a sum attribute of nothing", Attr(0x10), ""},
        {"a jump table beyond the tokens", Int(1) + Attr(0x04, 5) + U16(0), ""},
        {"add-in without its name", FuncVar(0, 255), ""},
        {"add-in of 32 operands", NameX(XAddIn, 1) + FuncVar(32, 255), ""},
        {"add-in with too few operands", NameX(XAddIn, 1) + FuncVar(3, 255), ""},
        {"array without its data", ArrayToken(), ""},
        {"array token cut short", U8(0x40) + std::string(3, '\0'),
         ArrayData(1, 1, NumberElement(1))},
        {"array data cut short", ArrayToken(), ArrayData(2, 1, NumberElement(1))},
        {"array element cut short", ArrayToken(), ArrayData(1, 1, U8(0x01) + U32(0))},
        {"array text beyond the data", ArrayToken(),
         ArrayData(1, 1, U8(0x02) + U16(9) + U8(0) + "ab")},
        {"array element of an unknown type", ArrayToken(),
         ArrayData(1, 1, U8(0x03) + std::string(8, '\0'))},
        {"array of 16 million elements", ArrayToken(), ArrayData(0, 0, NumberElement(1))},
        {"memory area beyond the data", U8(0x26) + U32(0) + U16(0) + Int(1),
         U16(3) + std::string(16, '\0')},
        {"memory area without its data", U8(0x26) + U32(0) + U16(0) + Int(1), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf([&] { Decode(c.tokens, c.extra); }), Malformed);
    }
}

// Formulas far deeper than the format allows decode without recursion; calls as deep as
// formula text allows decode and read back. A cell's formula whose A1 text is surely longer
// than formula text may be is refused as it decodes; a shared formula's text is left to the
// parser, which refuses it for its cell alone.
TEST(FormulaTokens, DeepFormulas) {
    // 64 nested calls are the most that formula text allows; UnbuildableFormulas shows 65 refused.
    std::string const deepest_calls = Deep(64, "", Func(24));
    std::string const calls = Decode(deepest_calls).text;
    EXPECT_EQ(calls, "=" + Repeat("ABS(", 64) + "1" + std::string(64, ')'));
    // One book serves the whole test, and its diagnostics have to be empty up to the text that is
    // meant to be refused. A further text that should pass must be parsed before that one.
    Book b;
    b.Parse(calls, 0, 0);
    EXPECT_EQ(b.diagnostics.str(), "");

    // Each negation is a single byte, so a string of n equal characters is n tokens, applied one
    // after the other to the 1.
    auto const negations = [](std::size_t n) {
        return Int(1) + std::string(n, static_cast<char>(Uminus));
    };
    // "=", the signs and the number fill formula text exactly.
    std::string const fitting = Decode(negations(8190)).text;
    // The equals sign, 8,190 signs and the digit make 1 + 8190 + 1 = 8,192 characters, the longest
    // text allowed; one sign more is refused below.
    EXPECT_EQ(fitting, "=" + std::string(8190, '-') + "1");
    EXPECT_EQ(b.Parse(fitting, 0, 1), fitting);
    EXPECT_EQ(b.diagnostics.str(), "");
    for (std::size_t n : {8191u, 30000u}) {
        DecodedFormula const refused = Decode(negations(n));
        EXPECT_EQ(refused.problem, "formula text too long (over 8,192 characters)") << n;
        EXPECT_EQ(refused.text, "=#N/A") << n;
    }
    // The last argument marks the formula as shared, which lifts the bound while decoding: the
    // text of 30,002 characters comes out whole, and the parser is the one to refuse it.
    std::string const text = Decode(negations(30000), "", Row20, H, true).text;
    EXPECT_EQ(text, "=" + std::string(30000, '-') + "1");
    b.Parse(text, 0, 2);
    EXPECT_NE(b.diagnostics.str().find("formula text too long (over 8,192 characters)"),
              std::string::npos);

    // Decoded as a cell's formula and not as a shared one, and yet its 60,002 characters pass:
    // brackets that a token asks for do not count towards the refusal.
    std::string const brackets = Int(1) + std::string(30000, static_cast<char>(Paren));
    EXPECT_EQ(Decode(brackets).text, "=" + std::string(30000, '(') + "1" + std::string(30000, ')'));

    // Sums grouped to the left need no brackets; grouped to the right, each one on the right
    // of the one before is bracketed.
    std::string sums = Int(1);
    // Each round adds a number and an addition at once, so there are never more than two operands
    // waiting, and the sum grows to the left.
    for (int i = 0; i < 30000; ++i)
        sums += Int(1) + T(Add);
    // Decoded as shared, because a cell's formula of this length, 60,002 characters, would be
    // refused.
    EXPECT_EQ(Decode(sums, "", Row20, H, true).text, "=1" + Repeat("+1", 30000));
    std::string right_sums;
    // One number more than there are additions, 30,001 to 30,000. They all wait until the
    // additions come, which join them from the right.
    for (int i = 0; i <= 30000; ++i)
        right_sums += Int(1);
    for (int i = 0; i < 30000; ++i)
        right_sums += T(Add);
    // One pair of brackets fewer than additions, since the innermost sum 1+1 needs none: three
    // numbers give 1+(1+1), with two additions and one pair.
    EXPECT_EQ(Decode(right_sums, "", Row20, H, true).text,
              "=" + Repeat("1+(", 29999) + "1+1" + std::string(29999, ')'));
}

// ---- defined names ----

DecodedFormula DecodeName(NameRecord const& name) {
    // The row and column are deliberately not zero. The relative parts of a name are distances
    // already, so this position must leave no trace in the text: a relative row of 4 stays R[4]
    // and does not become 4 - 40.
    DecodeContext context;
    context.globals = &Globals();
    context.sheet_names = &SheetNames;
    context.row = 40;
    context.column = 3;
    return DecodeNameFormula(name, context);
}

TEST(FormulaTokens, NameFormulas) {
    // Bytes after an array's data are ignored, as the "tail" case shows, and a name that uses
    // itself is written by its name and not followed.
    struct {
        char const* what;
        std::string tokens;
        std::string extra;
        std::string text;
    } const cases[] = {
        {"area", Area3d(XSheet1, 0, 2, 0, 1), "", "=Sheet1!R1C1:R3C2"},
        // Relative flags in a name mark distances from where it is used: they stay distances.
        {"relative flags",
         U8(0x3B) + U16(XMySheet) + U16(4) + U16(9) + U16(Col(1, true, true)) +
             U16(Col(2, true, true)),
         "", "='My sheet'!R[4]C[1]:R[9]C[2]"},
        {"relative cell", Ref3d(XSheet1, 0xFFFF, 0xFF, true, true), "", "=Sheet1!R[-1]C[-1]"},
        {"relative row", Ref3d(XSheet1, 2, 3, true, false), "", "=Sheet1!R[2]C4"},
        {"offsets", U8(0x2C) + U16(3) + U16(Col(2, true, true)), "", "=R[3]C[2]"},
        {"constant", Num(0.05), "", "=0.05"},
        {"array", ArrayToken(), ArrayData(2, 1, NumberElement(1) + NumberElement(2)) + "tail",
         "={1,2}"},
        {"itself", NameToken(1) + Int(1) + T(Add), "", "=Rate+1"},
        {"deleted sheet", Ref3d(XDeleted, 0, 0), "", "=#REF!"},
        {"union", Ref3d(XSheet1, 0, 0) + Ref3d(XSheet1, 2, 2) + T(Union), "",
         "=(Sheet1!R1C1,Sheet1!R3C3)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        NameRecord name;
        name.name = "N";
        name.tokens = Bytes(c.tokens);
        name.extra = Bytes(c.extra);
        DecodedFormula const d = DecodeName(name);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.problem, "");
        Book b;
        bool parsed = false;
        // The parser reports through the flag whether it could take the text, so the flag starts
        // as false and must have been set.
        FormulaParser::FormulaParser(&b.book).ParseDefinedName(true, d.text, &parsed);
        EXPECT_TRUE(parsed);
    }

    // No tokens at all, which is malformed in a cell, is a problem and not a failure for a name,
    // as macro functions have none.
    NameRecord function;
    function.name = "MyFunc";
    DecodedFormula const empty = DecodeName(function);
    EXPECT_EQ(empty.text, "=#NAME?");
    EXPECT_NE(empty.problem, "");

    // A name whose tokens are broken still fails like a cell's formula; the caller has to handle
    // that for names as well.
    NameRecord broken;
    broken.tokens = Bytes(Int(1) + T(Add));
    EXPECT_EQ(ErrorOf([&] { DecodeName(broken); }), Malformed);
}

// The data of a name's array constant is what its record holds after the tokens.
TEST(FormulaTokens, NameRecordsKeepTheirArrayData) {
    std::string const tokens = ArrayToken();
    // The record gives the name's length, 3, and the length of the tokens alone. The array data is
    // in neither, so the reader has to keep whatever follows the tokens. One column and two rows
    // give {"x";TRUE}, with a semicolon.
    std::string const name_record =
        Rec(0x0018, U16(0) + U8(0) + U8(3) + U16(static_cast<std::uint16_t>(tokens.size())) +
                        U16(0) + U16(0) + U32(0) + U8(0) + "Arr" + tokens +
                        ArrayData(1, 2, TextElement("x") + BoolElement(true)));
    BiffFile file = BiffFile::FromStream(Bytes(Workbook(name_record, {})));
    WorkbookGlobals const g = ReadWorkbookGlobals(file);
    // Stops the test here when the name was not read, as the next line takes the first one.
    ASSERT_EQ(g.names.size(), 1u);
    EXPECT_EQ(DecodeName(g.names[0]).text, "={\"x\";TRUE}");
}

// ---- a workbook written by another program ----

// Every formula of the workbook that LibreOffice wrote (make_libreoffice_files.py), a line
// each: "Sheet!row,column: text", a cell of a block as "... -> master row,column", and the
// tokens of a shared or an array formula (the records after its first cell's) as "shared
// Sheet!row,column: text" or "array ...". Each text is parsed back on its sheet.
std::vector<std::string> DecodeWorkbook(std::string const& path, std::string& diagnostics) {
    // Follows the order of the file, names first and then the cells sheet by sheet, because the
    // caller compares the lines in sequence. The parser's objections are gathered over the whole
    // workbook and handed back together.
    BiffFile file(path);
    WorkbookGlobals const globals = ReadWorkbookGlobals(file);
    // Two lists for two ways of counting. The first has an empty entry for each sheet that is not
    // a worksheet, so the sheet numbers in the file still fit; the second has worksheets alone, as
    // the kernel workbook numbers them.
    std::vector<std::string> sheet_names, kernel_sheets;
    for (BoundsheetRecord const& sheet : globals.sheets) {
        sheet_names.push_back(sheet.IsWorksheet() ? sheet.name : std::string());
        if (sheet.IsWorksheet()) kernel_sheets.push_back(sheet.name);
    }
    Book b(kernel_sheets);
    DecodeContext context;
    context.globals = &globals;
    context.sheet_names = &sheet_names;
    std::vector<std::string> out;
    // The context has no cell yet, which does not matter to names, as their relative parts are
    // plain distances.
    for (NameRecord const& name : globals.names) {
        DecodedFormula const d = DecodeNameFormula(name, context);
        out.push_back("name " + name.name + ": " + d.text);
        FormulaParser::FormulaParser(&b.book).ParseDefinedName(true, d.text);
    }
    // Counts worksheets only, to match the kernel workbook. Other sheets leave the loop body early
    // and so do not reach the increment at its end.
    unsigned sheet_index = 0;
    for (BoundsheetRecord const& sheet : globals.sheets) {
        if (!sheet.IsWorksheet()) continue;
        // Turns one decoded formula into its line and parses the text into the cell on the current
        // sheet. A cell that only points to its block's first cell has no text of its own, so it
        // gets a line and is not parsed.
        auto add = [&](std::string const& kind, CellValue const& v, DecodedFormula const& d) {
            std::string const where =
                sheet.name + "!" + std::to_string(v.row) + "," + std::to_string(v.column);
            if (d.refers_to_master) {
                out.push_back(where + " -> master " + std::to_string(d.master_row) + "," +
                              std::to_string(d.master_column));
                return;
            }
            out.push_back(kind + where + ": " + d.text +
                          (d.problem.empty() ? "" : " " + d.problem));
            b.Parse(d.text, v.row, v.column, sheet_index);
        };
        ReadSheetCells(file, sheet, globals, [&](CellValue const& v) {
            if (!v.formula) return;
            // The one context serves all cells, so the position has to be set before each
            // decoding; the block formulas read below are measured from this cell too.
            context.row = v.row;
            context.column = v.column;
            BiffRecord const record = file.RecordAt(v.formula_record);
            add("", v, DecodeCellFormula(record, context));
            // A block's formula is in a record after the formula of its first cell, perhaps behind
            // a String record with the cell's text result, which is passed over. Any other record
            // ends the search, so a plain cell stops at once.
            for (std::size_t at = record.End(); file.HasRecordAt(at);) {
                BiffRecord const next = file.RecordAt(at);
                // Moved on before the checks, so that the continue below does not meet the same
                // record again.
                at = next.End();
                if (next.Type() == Record::String) continue;
                if (next.Type() != Record::SharedFormula && next.Type() != Record::Array) break;
                bool const shared = next.Type() == Record::SharedFormula;
                // Where the length of the tokens stands: byte 8 of a shared formula, byte 12 of an
                // array formula. The tokens start two bytes later, and what is left after them is
                // the data of array constants; with 7 bytes of tokens in a shared formula, they
                // lie at 10 to 16 and the data starts at 17.
                std::size_t const length_at = shared ? 8 : 12;
                std::size_t const length = next.U16(length_at);
                unsigned char const* const tokens = next.Bytes(length_at + 2, length);
                // References in a shared formula are distances, those in an array formula are
                // positions as in a plain cell, so the flag follows the kind of record.
                context.shared = shared;
                add(shared ? "shared " : "array ", v,
                    DecodeFormula(tokens, length, tokens + length,
                                  next.Length() - length_at - 2 - length, context));
                // Put back at once, or the next plain cell would have its positions read as
                // distances.
                context.shared = false;
            }
        });
        ++sheet_index;
    }
    // Copied out before the book, which owns the stream, goes away on return.
    diagnostics = b.diagnostics.str();
    return out;
}

TEST(FormulaTokens, WrittenByLibreOffice) {
    // Places are row and column from zero, while R1C1 text counts from one. The first cell of a
    // block appears twice, once pointing to itself as master and once with the block's formula.
    std::vector<std::string> const expected = {
        "name Total: =Data!R1C1:R5C1",
        "Data!0,1 -> master 0,1",
        "shared Data!0,1: =RC[-1]*2",
        "Data!0,2 -> master 0,2",
        "array Data!0,2: =RC[-2]:R[2]C[-2]*10",
        "Data!1,1 -> master 0,1",
        "Data!1,2 -> master 0,2",
        "Data!2,1 -> master 0,1",
        "Data!2,2 -> master 0,2",
        "Data!3,1 -> master 0,1",
        "Data!4,1 -> master 0,1",
        "Calc!0,0: =SUM(Data!RC:R[4]C)",
        "Calc!0,1: ='My sheet'!RC[-1]+1",
        "Calc!0,2: =EDATE(DATE(2010,1,31),1)",
        "Calc!0,3: =GCD(12,18)",
        "Calc!1,0: =IF(Data!R[-1]C>0,\"yes\",\"no\")",
        "Calc!1,1: =CHOOSE(2,\"a\",\"b\",\"c\")",
        "Calc!1,2: =-Data!RC[-2]^2",
        "Calc!1,3: =(Data!R[-1]C[-3]+Data!RC[-3])*3",
        "Calc!2,0: =SUM({1,2;3,4})",
        "Calc!2,1: =\"say \"\"hi\"\"\"",
        "Calc!2,2: =50%",
        "Calc!2,3: =ROUND(PI(),2)",
        "Calc!3,0: =Total*2",
        "Calc!3,1: =ISERROR(1/0)",
        "Calc!3,2: =FIND(\"b\",\"abc\")",
        "Calc!3,3: =SUM(Data!C1)",
        "Calc!4,0: =SUM((Data!R[-4]C:R[-3]C,Data!R[-1]C))",
        "Calc!4,1: =SUM(Data!R[-4]C[-1]:R[-2]C Data!R[-3]C:R[-1]C[1])",
        "Calc!4,2: =1-2-3",
        "Calc!4,3: =2^3^2",
    };
    std::string diagnostics;
    std::vector<std::string> const got =
        DecodeWorkbook(std::string(ORVEX_BIFF_FIXTURES) + "/libreoffice/tokens.xls", diagnostics);
    EXPECT_EQ(got, expected);
    // Nothing said means that the parser took back each text of the workbook, names and block
    // formulas included.
    EXPECT_EQ(diagnostics, "");
}

} // namespace
