/*
 * Checks the XML documents that a range and a workbook exchange through XML(): without an argument
 * it writes one, with an argument it reads one into the cells. The case tables at namespace scope
 * are run with a new book for each case, so no case sees the cells of another. The workbook tests
 * mark ranges by defined names that begin with OrvexInput or OrvexOutput. Exact compares values to
 * the last bit, Shown as readable text, and WithoutTimestamp takes out what differs between two
 * writes. Failure gives the text of an exception, or "no exception".
 */
#include "xml_fixture.hpp"

#include <orvex/expression/array.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace xml_test;
using namespace Orvex::Spreadsheet::Expression;

namespace {

// Members are initialized in the order they are declared: the workbook needs the application, and
// the sheet needs the workbook, so the order must stay.
struct Book {
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* sheet = book->Worksheets()->Item(0);

    // Column and row count from 0 and the size is in cells, so At(2, 2, 1, 1) is C3 alone.
    Interface::Range At(int column, int row, int width, int height) {
        return Interface::Range(&app, sheet, column, row, width, height);
    }
    // Sends the value through the public Value setter as a 1 by 1 array, so the cell holds what
    // that setter makes of it; an array value leaves its first element. The raw pointer passes to
    // an expression_ptr and must not be used again by the caller.
    void Put(int column, int row, expression* v) {
        auto_range one(1, 1);
        one(0, 0) = expression_ptr(v);
        At(column, row, 1, 1).Value(one);
    }
    // The casts make column and row unsigned, so neither may be negative.
    std::string Shown(int column, int row) {
        return xml_test::Shown(sheet->GetKernel(), static_cast<unsigned>(column),
                               static_cast<unsigned>(row));
    }
};

// The range is two wide and three high and is written row by row: A1, B1, A2, B2, A3, B3. B3 was
// never filled and still gets its cell element, of type blank and without text.
TEST(RangeDocument, WritesEveryValueWithItsType) {
    Book b;
    b.Put(0, 0, new number(1));
    b.Put(1, 0, new string("a<b&\"c\""));
    b.Put(0, 1, new booleanx(true));
    b.Put(1, 1, new error(error::error_na));
    // The whole part of the serial counts days and the fraction is the time of day, so .5 is noon.
    b.Put(0, 2, new datetime(39097.5));
    EXPECT_EQ(b.At(0, 0, 2, 3).XML(),
              "<range width=\"2\" height=\"3\">"
              "<cell type=\"number\">1</cell><cell type=\"string\">a&lt;b&amp;&quot;c&quot;</cell>"
              "<cell type=\"boolean\">TRUE</cell><cell type=\"error\">#N/A</cell>"
              "<cell type=\"datetime\">2007-01-15T12:00:00.000</cell><cell "
              "type=\"blank\"></cell></range>");
}

// A value as exactly as it is held: a number to its last bit, a text to its last byte, a
// date-time by its serial number, an array by its exact text.
std::string Exact(expression const& e) {
    // The cast to a reference throws std::bad_cast for an expression that is no value, so the test
    // fails there instead of comparing something meaningless.
    auto const& v = dynamic_cast<value const&>(e);
    // Stays empty for kinds other than number and date-time, so the last return gives just the
    // type and the text for those.
    char bits[64] = "";
    // The %a form is hexadecimal and loses nothing: 10 gives 0x1.4p+3, negative zero keeps its
    // sign, and two doubles that differ in the last bit give different texts.
    if (is<number>(e)) std::snprintf(bits, sizeof bits, "%a", as<number>(e).c_double());
    // The space after the serial separates it from the shown text, since a date-time is compared
    // by both.
    if (is<datetime>(e)) std::snprintf(bits, sizeof bits, "%a ", as<datetime>(e).c_double());
    if (is<number>(e)) return v.type() + ":" + bits;
    if (is<array>(e)) return v.type() + ":" + as<array>(e).exact_string();
    return v.type() + ":" + bits + v.std_string();
}

// Looks at the top left cell alone, so it is of use for ranges of one cell.
std::string Exact(Interface::Range const& cell) {
    return Exact(cell.Value().get(0, 0));
}

// A value of every kind, and the values that are hard to carry.
struct KindCase {
    char const* name;
    // Makes a new value at each call. Put hands its argument to an expression_ptr, so each cell
    // needs a value of its own.
    expression* (*make)();
};

// Some values sit on an edge. 9007199254740994 is 2^53 + 2, the next double after 2^53. The serial
// 0.25 has no whole day, 60.5 falls on the day written as 1900-02-29, which the real calendar
// lacks, and 2958465 is 9999-12-31, to which 86399 of the day's 86400 seconds are added. The texts
// TRUE, #N/A, 123 and =1+2 must stay texts and not turn into the values they look like.
KindCase const kinds[] = {
    {"a sum off its decimal", []() -> expression* { return new number(0.1 + 0.2); }},
    {"one third", []() -> expression* { return new number(1.0 / 3); }},
    {"the largest double", []() -> expression* { return new number(DBL_MAX); }},
    {"the lowest double", []() -> expression* { return new number(-DBL_MAX); }},
    {"the least double", []() -> expression* { return new number(DBL_TRUE_MIN); }},
    {"a whole number past 2^53", []() -> expression* { return new number(9007199254740994.0); }},
    {"ten to the 16th", []() -> expression* { return new number(1e16); }},
    {"negative zero", []() -> expression* { return new number(-0.0); }},
    {"a text of digits", []() -> expression* { return new string("123"); }},
    {"an empty text", []() -> expression* { return new string(""); }},
    {"a text that reads as TRUE", []() -> expression* { return new string("TRUE"); }},
    {"a text that reads as an error", []() -> expression* { return new string("#N/A"); }},
    {"a text of a formula", []() -> expression* { return new string("=1+2"); }},
    {"markup and line ends", []() -> expression* { return new string("a<b&\"c\">\n\r\t'"); }},
    {"a control",
     []() -> expression* {
         // The literal is split because a hex escape takes in every hex digit that follows, and b
         // is one.
         return new string("a\x01"
                           "b");
     }},
    {"the last control", []() -> expression* { return new string("\x1F"); }},
    {"NUL", []() -> expression* { return new string(std::string("a\0b", 3)); }},
    {"U+FFFE and U+FFFF", []() -> expression* { return new string("\xEF\xBF\xBE\xEF\xBF\xBF"); }},
    {"an escape's text", []() -> expression* { return new string("_x0001_ _x005F_x0001_"); }},
    {"letters of other scripts",
     []() -> expression* { return new string("\xC3\xA9\xE5\x90\x88"); }},
    {"TRUE", []() -> expression* { return new booleanx(true); }},
    {"FALSE", []() -> expression* { return new booleanx(false); }},
    {"#NULL!", []() -> expression* { return new error(error::error_null); }},
    {"#DIV/0!", []() -> expression* { return new error(error::error_divby0); }},
    {"#VALUE!", []() -> expression* { return new error(error::error_value); }},
    {"#REF!", []() -> expression* { return new error(error::error_reference); }},
    {"#NAME?", []() -> expression* { return new error(error::error_name); }},
    {"#NUM!", []() -> expression* { return new error(error::error_num); }},
    {"#N/A", []() -> expression* { return new error(error::error_na); }},
    {"a blank", []() -> expression* { return new blank; }},
    {"a date-time", []() -> expression* { return new datetime(45351.25); }},
    {"a date at midnight", []() -> expression* { return new datetime(39097.0); }},
    {"a time on the base date", []() -> expression* { return new datetime(0.25); }},
    {"a time on the phantom day", []() -> expression* { return new datetime(60.5); }},
    {"the last second", []() -> expression* { return new datetime(2958465 + 86399 / 86400.0); }},
    {"an array", []() -> expression* { return new array("{1,\"a\"\"b\";TRUE,#N/A}"); }},
    {"an array of an exact number",
     []() -> expression* {
         // Setting the element directly puts the double itself into the array, with no decimal
         // text in between.
         array* a = new array(1, 1);
         (*a)(0, 0) = arrayable_ptr(new number(0.1 + 0.2));
         return a;
     }},
    {"an array of a control", []() -> expression* { return new array("{\"a\x01\"}"); }},
};

// What a document reads back is what it wrote, and writing it again changes nothing.
TEST(RangeDocument, ReadsBackEveryValueExactly) {
    // Three checks for each kind: the document is accepted, the value read is exactly the one
    // written, and writing it again gives the same text.
    for (auto const& c : kinds) {
        Book b;
        b.Put(0, 0, c.make());
        std::string const text = b.At(0, 0, 1, 1).XML();
        // Read into C3 while A1 keeps the original, so both values are at hand for the comparison
        // that follows.
        EXPECT_EQ(Failure([&] { b.At(2, 2, 1, 1).XML(text); }), "no exception") << c.name;
        // For an array, A1 already holds just the first element, so it is that element which is
        // compared.
        EXPECT_EQ(Exact(b.At(2, 2, 1, 1)), Exact(b.At(0, 0, 1, 1))) << c.name << "\n" << text;
        EXPECT_EQ(b.At(2, 2, 1, 1).XML(), text) << c.name;
    }
}

// The text a document writes of a value: a number as a save writes it, a date-time with its
// time of day, the characters XML cannot carry escaped as a save escapes them.
struct TextCase {
    char const* name;
    expression* (*make)();
    // The cell element alone; the test puts the range element of width 1 and height 1 around it.
    char const* cell;
};

// A date-time is written from its serial: 45351.25 is 2024-02-29 and a quarter of a day, hence
// 06:00. A character that XML cannot carry becomes _x, four hex digits and _, so the control 1F
// gives _x001F_. A text that already looks like such an escape gets its first underscore written
// as _x005F_, so that reading gives back the literal text and not a control character.
TextCase const texts[] = {
    {"a sum off its decimal", []() -> expression* { return new number(0.1 + 0.2); },
     "<cell type=\"number\">0.30000000000000004</cell>"},
    {"the largest double", []() -> expression* { return new number(DBL_MAX); },
     "<cell type=\"number\">1.7976931348623157e+308</cell>"},
    {"a date-time", []() -> expression* { return new datetime(45351.25); },
     "<cell type=\"datetime\">2024-02-29T06:00:00.000</cell>"},
    {"the phantom day", []() -> expression* { return new datetime(60.5); },
     "<cell type=\"datetime\">1900-02-29T12:00:00.000</cell>"},
    {"a control",
     []() -> expression* {
         return new string("a\x01"
                           "b");
     },
     "<cell type=\"string\">a_x0001_b</cell>"},
    {"the last control", []() -> expression* { return new string("\x1F"); },
     "<cell type=\"string\">_x001F_</cell>"},
    {"NUL", []() -> expression* { return new string(std::string("\0", 1)); },
     "<cell type=\"string\">_x0000_</cell>"},
    {"U+FFFE", []() -> expression* { return new string("\xEF\xBF\xBE"); },
     "<cell type=\"string\">_xFFFE_</cell>"},
    {"an escape's text", []() -> expression* { return new string("_x0001_"); },
     "<cell type=\"string\">_x005F_x0001_</cell>"},
    {"an array, of which a cell holds the first element",
     []() -> expression* { return new array("{0.5,\"a\"\"b\";TRUE,#N/A}"); },
     "<cell type=\"number\">0.5</cell>"},
};

TEST(RangeDocument, WritesValuesAsASaveWritesThem) {
    // The document is compared as a whole, so an extra attribute or a space between the elements
    // fails a case too.
    for (auto const& c : texts) {
        Book b;
        b.Put(0, 0, c.make());
        EXPECT_EQ(b.At(0, 0, 1, 1).XML(),
                  std::string("<range width=\"1\" height=\"1\">") + c.cell + "</range>")
            << c.name;
    }
    // The same text as a save's.
    EXPECT_EQ(SpreadsheetMLWriter::Escape("a\x01"
                                          "b"),
              "a_x0001_b");
    // Calls the function of the save directly, with the value of the first case above, so the two
    // ways of writing a number cannot drift apart unseen.
    EXPECT_EQ(SpreadsheetMLWriter::NumberText(0.1 + 0.2), "0.30000000000000004");
}

TEST(RangeDocument, ReadsBackWhatItWrote) {
    Book b;
    b.Put(0, 0, new number(1));
    b.Put(1, 0, new string("x < y"));
    std::string const text = b.At(0, 0, 2, 1).XML();
    // The target is D4:E4: a document carries a size but no place, and its first cell goes to the
    // top left of the range it is read into.
    b.At(3, 3, 2, 1).XML(text);
    EXPECT_EQ(b.Shown(3, 3), "Number:1");
    EXPECT_EQ(b.Shown(4, 3), "String:x < y");
}

struct ReadCase {
    char const* document;
    // The type and the text of the cell joined by a colon; a blank has nothing after the colon.
    char const* shown;
};

// The accepted variations are these: element names in capitals, bool for boolean with 1 for TRUE,
// and a cell with an attribute other than type, which reads as a string. Of the escapes, _x0009_
// stays as it is, since XML can carry a tab, while _x005F_ gives back an underscore and _x000B_ a
// vertical tab. An array leaves its first element in the cell. A date-time is shown by its date
// even when the document gives noon.
ReadCase const reads[] = {
    {"<range width=\"1\" height=\"1\"><cell type=\"boolean\">TRUE</cell></range>", "Boolean:TRUE"},
    {"<range width=\"1\" height=\"1\"><cell type=\"bool\">1</cell></range>", "Boolean:TRUE"},
    {"<RANGE width=\"1\" height=\"1\"><CELL type=\"number\">2.5</CELL></RANGE>", "Number:2.5"},
    {"<range width=\"1\" height=\"1\"><cell kind=\"x\">text</cell></range>", "String:text"},
    {"<range width=\"1\" height=\"1\"><cell type=\"error\">#REF!</cell></range>", "Error:#REF!"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">2007-01-15</cell></range>",
     "DateTime:2007-01-15"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">2007-01-15T12:00:00</cell></range>",
     "DateTime:2007-01-15"},
    {"<range width=\"1\" height=\"1\"><cell type=\"string\">a_x0009_b_x005F_x0001_</cell></range>",
     "String:a_x0009_b_x0001_"},
    {"<range width=\"1\" height=\"1\"><cell kind=\"x\">a_x000B_b</cell></range>", "String:a\vb"},
    {"<range width=\"1\" height=\"1\"><cell type=\"array\">{1,2}</cell></range>", "Number:1"},
    {"<range width=\"1\" height=\"1\"><cell type=\"array\">{\"a\";2}</cell></range>", "String:a"},
    {"<range width=\"1\" height=\"1\"><cell type=\"blank\"></cell></range>", "Blank:"},
};

TEST(RangeDocument, ReadsEachType) {
    for (auto const& c : reads) {
        Book b;
        // The cell is filled first, so the blank case shows that reading a blank clears what was
        // there.
        b.Put(0, 0, new number(9));
        b.At(0, 0, 1, 1).XML(c.document);
        EXPECT_EQ(b.Shown(0, 0), c.shown) << c.document;
    }
}

struct FailureCase {
    char const* document;
    // The complete text of the exception; the tests compare it in full, not by a part of it.
    char const* text;
};

// The texts tell how far the read came. Line breaks between elements, an unknown element or
// attribute, a missing height and a document type declaration all end in the parsing failure.
// Width with a capital is not taken for width, so the one cell no longer fits the dimension, and
// the range of 4294967295 by 4294967295 is refused because it holds no cell. Next come the size of
// the target range, the type name, and the value itself: 1e999 is beyond the largest double, and
// 2023 has no February 29.
FailureCase const failures[] = {
    {"", "Range: parsing XML string failed"},
    {"<range width=\"1\" height=\"1\">\n <cell type=\"number\">1</cell>\n</range>",
     "Range: parsing XML string failed"},
    {"<range width=\"1\"><cell type=\"number\">1</cell></range>",
     "Range: parsing XML string failed"},
    {"<range width=\"-1\" height=\"1\"/>", "Range: parsing XML string failed"},
    {"<range width=\"1\" height=\"1\"><cell type=\"number\" x=\"1\">1</cell></range>",
     "Range: parsing XML string failed"},
    {"<range width=\"1\" height=\"1\"><other/></range>", "Range: parsing XML string failed"},
    {"<!DOCTYPE range [<!ENTITY e \"1\">]><range width=\"1\" height=\"1\"><cell>&e;</cell></range>",
     "Range: parsing XML string failed"},
    {"<range Width=\"1\" height=\"1\"><cell type=\"number\">1</cell></range>",
     "Range: values in XML string don't match specified dimension"},
    {"<range width=\"4294967295\" height=\"4294967295\"></range>",
     "Range: values in XML string don't match specified dimension"},
    {"<range width=\"1\" height=\"1\"><cell>text</cell></range>",
     "Range: parsing XML string failed"},
    {"<range width=\"2\" height=\"1\"><cell type=\"string\">a</cell><cell "
     "type=\"string\">b</cell></range>",
     "Range: dimension of XML string doesn't match size of range"},
    {"<range width=\"1\" height=\"1\"><cell type=\"Number\">1</cell></range>",
     "Range: syntax error for attribute type \"Number\" of cell 0 (number, string, boolean, "
     "error, datetime, blank or array)"},
    // A value that is none of its kind is refused with what the kind takes.
    {"<range width=\"1\" height=\"1\"><cell type=\"number\">one</cell></range>",
     "Range: cell 0: \"one\" is no number"},
    {"<range width=\"1\" height=\"1\"><cell type=\"number\">nan</cell></range>",
     "Range: cell 0: \"nan\" is no number"},
    {"<range width=\"1\" height=\"1\"><cell type=\"number\">1e999</cell></range>",
     "Range: cell 0: \"1e999\" is no number"},
    {"<range width=\"1\" height=\"1\"><cell type=\"boolean\">maybe</cell></range>",
     "Range: cell 0: \"maybe\" is no boolean (TRUE or FALSE)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"bool\"></cell></range>",
     "Range: cell 0: \"\" is no boolean (TRUE or FALSE)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"error\">#OOPS!</cell></range>",
     "Range: cell 0: \"#OOPS!\" is no error value (#NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, "
     "#NUM! or #N/A)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">2023-02-29</cell></range>",
     "Range: cell 0: \"2023-02-29\" is no date-time from 1899-12-31 to 9999-12-31 "
     "(2024-03-15T06:00:00.000 or 2024-03-15)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">2023-02-29T00:00:00.000</cell>"
     "</range>",
     "Range: cell 0: \"2023-02-29T00:00:00.000\" is no date-time from 1899-12-31 to 9999-12-31 "
     "(2024-03-15T06:00:00.000 or 2024-03-15)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">1800-01-01</cell></range>",
     "Range: cell 0: \"1800-01-01\" is no date-time from 1899-12-31 to 9999-12-31 "
     "(2024-03-15T06:00:00.000 or 2024-03-15)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">1800-01-01T00:00:00.000</cell>"
     "</range>",
     "Range: cell 0: \"1800-01-01T00:00:00.000\" is no date-time from 1899-12-31 to 9999-12-31 "
     "(2024-03-15T06:00:00.000 or 2024-03-15)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">tomorrow</cell></range>",
     "Range: cell 0: \"tomorrow\" is no date-time from 1899-12-31 to 9999-12-31 "
     "(2024-03-15T06:00:00.000 or 2024-03-15)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"blank\">x</cell></range>",
     "Range: cell 0: \"x\" is no blank (a blank holds no text)"},
    {"<range width=\"1\" height=\"1\"><cell type=\"array\">{1,</cell></range>",
     "Range: cell 0: \"{1,\" is no array constant ({1,2;3,4})"},
};

TEST(RangeDocument, FailuresLeaveTheRangeAlone) {
    for (auto const& c : failures) {
        Book b;
        // No document in the table gives a 9, so anything written before the refusal would show in
        // the check below.
        b.Put(0, 0, new number(9));
        EXPECT_EQ(Failure([&] { b.At(0, 0, 1, 1).XML(c.document); }), c.text) << c.document;
        EXPECT_EQ(b.Shown(0, 0), "Number:9") << c.document;
    }
    // A value refused after one that reads: the cell is named by its place in the document,
    // counted from 0, and neither cell changes.
    Book b;
    b.Put(0, 0, new number(9));
    b.Put(1, 0, new number(8));
    // The first cell element is good by itself. That A1 still shows 9 afterwards means that the
    // refusal of the second one kept the first from being written as well.
    EXPECT_EQ(Failure([&] {
                  b.At(0, 0, 2, 1)
                      .XML("<range width=\"2\" height=\"1\"><cell type=\"string\">a"
                           "</cell><cell type=\"boolean\">yes</cell></range>");
              }),
              "Range: cell 1: \"yes\" is no boolean (TRUE or FALSE)");
    EXPECT_EQ(b.Shown(0, 0), "Number:9");
    EXPECT_EQ(b.Shown(1, 0), "Number:8");
}

// A workbook with marked inputs and outputs: OrvexInputRate (A1, 0.05), OrvexInputTable
// (A3:B4) and OrvexOutputResult (C1), and a name of neither kind.
struct MarkedBook : Book {
    // The values go in through Put, the names straight into the kernel's workbook, as references
    // registered for the cells they cover.
    MarkedBook() {
        Kernel::Workbook& k = book->GetKernel();
        Kernel::Worksheet& s = sheet->GetKernel();
        Put(0, 0, new number(0.05));
        // Runs through the table row by row: column i % 2 and row 2 + i / 2 put 1 and 2 into A3
        // and B3, then 3 and 4 into A4 and B4.
        for (int i = 0; i < 4; ++i)
            Put(i % 2, 2 + i / 2, new number(i + 1));
        Put(2, 0, new string("<total>"));
        k.AddDefinedName("OrvexInputRate", k.reg(s, 0, 0));
        // The rectangle is left, top, right, bottom, all inclusive and counted from 0: A3:B4.
        k.AddDefinedName("OrvexInputTable", k.reg(s, rectangle{0, 2, 1, 3}));
        k.AddDefinedName("OrvexOutputResult", k.reg(s, 2, 0));
        // The prefix is in lower case, so the name must not count as an input; the documents below
        // expect a count of 2, without it.
        k.AddDefinedName("orvexinputOther", k.reg(s, 5, 5));
    }
};

// The timestamp is that of the moment of writing, so it is emptied before two documents are
// compared. The pattern stops at the next quotation mark and leaves the attributes after it alone.
std::string WithoutTimestamp(std::string text) {
    return boost::regex_replace(text, boost::regex("Timestamp=\"[^\"]*\""), "Timestamp=\"\"");
}

TEST(InputOutputDocument, WritesMarkedRanges) {
    MarkedBook b;
    std::string const text = b.book->XML();
    // Checks the form of the timestamp before the next comparison empties it: two, two and four
    // digits for the date, then the time with a fixed .000.
    EXPECT_TRUE(boost::regex_search(
        text, boost::regex("Timestamp=\"\\d\\d-\\d\\d-\\d{4}T\\d\\d:\\d\\d:\\d\\d\\.000\"")));
    // The marking prefix is cut off, so OrvexInputRate appears as Rate. One cell has the type
    // Cell, more than one Range, and Index counts the cells of a record from 0, row by row.
    EXPECT_EQ(
        WithoutTimestamp(text),
        "<?xml version=\"1.0\" ?><Engine Version=\"1.0\" Timestamp=\"\">"
        "<Inputs Count=\"2\">"
        "<Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
        "Type=\"number\">0.05</Cell></Input>"
        "<Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell Index=\"0\" "
        "Type=\"number\">1</Cell><Cell Index=\"1\" Type=\"number\">2</Cell><Cell "
        "Index=\"2\" Type=\"number\">3</Cell><Cell Index=\"3\" Type=\"number\">4</Cell></Input>"
        "</Inputs><Outputs Count=\"1\">"
        "<Output Name=\"Result\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
        "Type=\"string\">&lt;total&gt;</Cell></Output>"
        "</Outputs></Engine>");
    // The document of the outputs keeps the Inputs element, but with a count of 0 although the
    // book has two inputs.
    EXPECT_EQ(WithoutTimestamp(b.book->OutputXML()),
              "<?xml version=\"1.0\" ?><Engine Version=\"1.0\" Timestamp=\"\">"
              "<Inputs Count=\"0\"></Inputs><Outputs Count=\"1\">"
              "<Output Name=\"Result\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
              "Index=\"0\" Type=\"string\">&lt;total&gt;</Cell></Output>"
              "</Outputs></Engine>");
    // With no marked names both lists are still written, empty and with a count of 0.
    Book plain;
    EXPECT_EQ(WithoutTimestamp(plain.book->XML()),
              "<?xml version=\"1.0\" ?><Engine Version=\"1.0\" Timestamp=\"\">"
              "<Inputs Count=\"0\"></Inputs><Outputs Count=\"0\"></Outputs></Engine>");
}

TEST(InputOutputDocument, NamesAreEscaped) {
    Book b;
    // The name stands in an attribute value, so its quotation marks have to be escaped along with
    // the angle brackets and the ampersand.
    b.book->GetKernel().AddDefinedName("OrvexInput<\"&\">",
                                       b.book->GetKernel().reg(b.sheet->GetKernel(), 0, 0));
    EXPECT_NE(b.book->XML().find("<Input Name=\"&lt;&quot;&amp;&quot;&gt;\""), std::string::npos);
}

TEST(InputOutputDocument, ReadsInputsAndChecksOutputs) {
    MarkedBook b;
    // Looser than what XML() writes, and still accepted: ENGINE in capitals, no timestamp, a count
    // of 1 for two inputs, an Index of 7 on the first cell, and cells without a type. The cells
    // are taken in the order they stand.
    b.book->XML(
        "<?xml version=\"1.0\" ?><ENGINE Version=\"1.0\"><Inputs Count=\"1\">"
        "<Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"7\">0.0</Cell>"
        "</Input><Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell>5</Cell>"
        "<Cell>6</Cell><Cell>7</Cell><Cell>8</Cell></Input></Inputs><Outputs>"
        "<Output Name=\"Result\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>42</Cell></Output>"
        "</Outputs></ENGINE>");
    // A cell without a type is read as a number here, so 0.0 becomes the number 0.
    EXPECT_EQ(b.Shown(0, 0), "Number:0");
    EXPECT_EQ(b.Shown(0, 2), "Number:5");
    EXPECT_EQ(b.Shown(1, 3), "Number:8");
    // The 42 given for Result is a proper number and is accepted, yet C1 keeps its text.
    EXPECT_EQ(b.Shown(2, 0), "String:<total>") << "outputs are not overwritten";
    // What it wrote reads back.
    b.Put(2, 0, new number(42));
    // The inner call comes first and writes the document; the outer one then reads it into the
    // same book.
    b.book->XML(b.book->XML());
    EXPECT_EQ(b.Shown(1, 3), "Number:8");
}

// Every kind of value through an input and an output.
TEST(InputOutputDocument, ReadsBackEveryValueExactly) {
    for (auto const& c : kinds) {
        Book b;
        Kernel::Workbook& k = b.book->GetKernel();
        Kernel::Worksheet& s = b.sheet->GetKernel();
        b.Put(0, 0, c.make());
        // The output holds a second, equal value from its own call of make, so each kind passes
        // through both an Input and an Output record.
        b.Put(1, 0, c.make());
        k.AddDefinedName("OrvexInputValue", k.reg(s, 0, 0));
        k.AddDefinedName("OrvexOutputValue", k.reg(s, 1, 0));
        // Taken before A1 is overwritten, since this is the value that reading must bring back.
        std::string const kept = Exact(b.At(0, 0, 1, 1));
        std::string const text = b.book->XML();
        // Changes the input alone, so the document has something to restore there, while the
        // output still holds the value that its record gives.
        b.Put(0, 0, new number(9));
        EXPECT_EQ(Failure([&] { b.book->XML(text); }), "no exception") << c.name;
        EXPECT_EQ(Exact(b.At(0, 0, 1, 1)), kept) << c.name << "\n" << text;
        // Comparing the whole document again covers the output too, which the check before it does
        // not look at.
        EXPECT_EQ(WithoutTimestamp(b.book->XML()), WithoutTimestamp(text)) << c.name;
    }
}

// A missing Type, a width of x and an extra attribute end in the parsing failure. Nome instead of
// Name leaves the record without its name and fails like an unknown name. A cell element with
// neither type nor text does not count as a value, so its record comes out one short. From the
// value checks on, the text names the record by kind and name and the cell by its place.
FailureCase const ioFailures[] = {
    {"<Engine>\n</Engine>", "Workbook: parsing XML string failed"},
    {"<Engine><Inputs><Input Name=\"Rate\" Width=\"1\" Height=\"1\"/></Inputs></Engine>",
     "Workbook: parsing XML string failed"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"x\" "
     "Height=\"1\"/></Inputs></Engine>",
     "Workbook: parsing XML string failed"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\" Extra=\"1\"/>"
     "</Inputs></Engine>",
     "Workbook: parsing XML string failed"},
    {"<Engine><Outputs><Output Name=\"Result\" Type=\"Cell\" Width=\"1\" "
     "Height=\"1\"><Cell>x</Cell>"
     "</Output></Outputs></Engine>",
     "Workbook: output \"Result\", cell 0: \"x\" is no number"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell/></Input>"
     "</Inputs></Engine>",
     "Workbook: values in XML string don't match specified dimension"},
    {"<Engine><Inputs><Input Name=\"Table\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>1</Cell>"
     "</Input></Inputs></Engine>",
     "Workbook: dimension of XML string doesn't match size of range"},
    {"<Engine><Inputs><Input Name=\"Nothing\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>1</Cell>"
     "</Input></Inputs></Engine>",
     "Names: name not found"},
    {"<Engine><Inputs><Input Nome=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>1</Cell>"
     "</Input></Inputs></Engine>",
     "Names: name not found"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
     "Type=\"Number\">1</Cell></Input></Inputs></Engine>",
     "Workbook: syntax error for attribute type \"Number\" of input \"Rate\", cell 0 (number, "
     "string, boolean, error, datetime, blank or array)"},
    // A value that is none of its kind is refused with what the kind takes.
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
     "Type=\"number\">one</Cell></Input></Inputs></Engine>",
     "Workbook: input \"Rate\", cell 0: \"one\" is no number"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>inf"
     "</Cell></Input></Inputs></Engine>",
     "Workbook: input \"Rate\", cell 0: \"inf\" is no number"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
     "Type=\"error\">#OOPS!</Cell></Input></Inputs></Engine>",
     "Workbook: input \"Rate\", cell 0: \"#OOPS!\" is no error value (#NULL!, #DIV/0!, "
     "#VALUE!, #REF!, #NAME?, #NUM! or #N/A)"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
     "Type=\"boolean\">maybe</Cell></Input></Inputs></Engine>",
     "Workbook: input \"Rate\", cell 0: \"maybe\" is no boolean (TRUE or FALSE)"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
     "Type=\"datetime\">2023-02-29</Cell></Input></Inputs></Engine>",
     "Workbook: input \"Rate\", cell 0: \"2023-02-29\" is no date-time from 1899-12-31 to "
     "9999-12-31 (2024-03-15T06:00:00.000 or 2024-03-15)"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
     "Type=\"datetime\">10000-01-01T00:00:00.000</Cell></Input></Inputs></Engine>",
     "Workbook: input \"Rate\", cell 0: \"10000-01-01T00:00:00.000\" is no date-time from "
     "1899-12-31 to 9999-12-31 (2024-03-15T06:00:00.000 or 2024-03-15)"},
    {"<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
     "Type=\"blank\">0</Cell></Input></Inputs></Engine>",
     "Workbook: input \"Rate\", cell 0: \"0\" is no blank (a blank holds no text)"},
};

TEST(InputOutputDocument, FailuresCarryTheirTexts) {
    for (auto const& c : ioFailures) {
        MarkedBook b;
        EXPECT_EQ(Failure([&] { b.book->XML(c.document); }), c.text) << c.document;
        // The rate that MarkedBook put into A1: a refused document must not change it, even where
        // its record is the one for Rate.
        EXPECT_EQ(b.Shown(0, 0), "Number:0.05") << c.document;
    }
}

// A record refused after one that would be written: nothing is written.
FailureCase const refusedAfterAGoodRecord[] = {
    {"<Input Name=\"Table\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>1</Cell></Input>",
     "Workbook: dimension of XML string doesn't match size of range"},
    {"<Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell>1</Cell></Input>",
     "Workbook: values in XML string don't match specified dimension"},
    {"<Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell>1</Cell><Cell>2</Cell>"
     "<Cell>3</Cell><Cell>x</Cell></Input>",
     "Workbook: input \"Table\", cell 3: \"x\" is no number"},
    {"<Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell Type=\"string\">1</Cell>"
     "<Cell Type=\"blank\"/><Cell Type=\"boolean\">TRUE</Cell><Cell Type=\"text\">4</Cell></Input>",
     "Workbook: syntax error for attribute type \"text\" of input \"Table\", cell 3 (number, "
     "string, boolean, error, datetime, blank or array)"},
    {"<Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell>1</Cell><Cell>2</Cell>"
     "<Cell Type=\"boolean\">maybe</Cell><Cell>4</Cell></Input>",
     "Workbook: input \"Table\", cell 2: \"maybe\" is no boolean (TRUE or FALSE)"},
    {"<Input Name=\"Nothing\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>1</Cell></Input>",
     "Names: name not found"},
    {"<Output Name=\"Result\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>x</Cell></Output>",
     "Workbook: output \"Result\", cell 0: \"x\" is no number"},
};

TEST(InputOutputDocument, ARefusedDocumentChangesNothing) {
    for (auto const& c : refusedAfterAGoodRecord) {
        MarkedBook b;
        // Puts a good record, 0.5 for Rate, ahead of each case. All the cases go inside the Inputs
        // element, the Output record among them, which is still read and named as an output.
        std::string const document =
            std::string("<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" "
                        "Height=\"1\"><Cell Type=\"number\">0.5</Cell></Input>") +
            c.document + "</Inputs></Engine>";
        EXPECT_EQ(Failure([&] { b.book->XML(document); }), c.text) << c.document;
        // Still 0.05 and not 0.5: the good record was held back because of the one after it.
        EXPECT_EQ(b.Shown(0, 0), "Number:0.05") << c.document;
        // A3 is the first cell of Table. The case that gives it the string 1 would show here as a
        // string if it had been written.
        EXPECT_EQ(b.Shown(0, 2), "Number:1") << c.document;
    }
}

// Whatever a marked name stands for (cells, a constant, a formula of a value or of a cell, a
// union, cells on a deleted worksheet), the document XML() gives reads back and changes
// nothing. A constant name, or one whose cells are gone, takes its own value back and refuses
// any other, and the document is then refused whole.
TEST(InputOutputDocument, EveryDocumentItWritesReadsBack) {
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    book->Range("Sheet1!A1").Formula("5");
    // With A1 at 5 this cell shows 10, which is also what the name over it gives in the document.
    book->Range("Sheet1!B1").Formula("=A1*2");
    Interface::Names& names = *book->Names();
    names.Add("OrvexInputCell", "=Sheet1!$A$1");
    names.Add("OrvexInputConstant", "=7");
    names.Add("OrvexInputDoubled", "=Sheet1!$B$1");
    names.Add("OrvexInputError", "=#N/A");
    names.Add("OrvexInputFormula", "=Sheet1!A1*2");
    // The sheet is there when the name is added and is deleted below, before the document is
    // written, so the name's value becomes #REF!.
    names.Add("OrvexInputGone", "=Sheet2!$A$1");
    // An offset of no rows and no columns is A1 itself: a formula whose value is a cell, as
    // against one that computes a number.
    names.Add("OrvexInputOffset", "=OFFSET(Sheet1!$A$1,0,0)");
    names.Add("OrvexInputText", "=\"a<b\"");
    names.Add("OrvexInputUnion", "=(Sheet1!$A$1,Sheet1!$B$1)");
    names.Add("OrvexOutputDouble", "=Sheet1!$B$1");
    // Worksheets count from 0 here, so this is the second one, Sheet2.
    book->Worksheets()->Item(1)->Delete();
    std::string const document = book->XML();
    // The expected values follow from A1 at 5: the formula name gives 5 * 2 = 10 and the offset 5,
    // while the constants give themselves. The whole document is printed when a record is not
    // found in it.
    for (char const* record :
         {"<Input Name=\"Constant\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
          "Type=\"number\">7</Cell></Input>",
          "<Input Name=\"Error\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
          "Type=\"error\">#N/A</Cell></Input>",
          "<Input Name=\"Formula\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
          "Type=\"number\">10</Cell></Input>",
          "<Input Name=\"Gone\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
          "Type=\"error\">#REF!</Cell></Input>",
          "<Input Name=\"Offset\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
          "Type=\"number\">5</Cell></Input>",
          "<Input Name=\"Text\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
          "Type=\"string\">a&lt;b</Cell></Input>"})
        EXPECT_NE(document.find(record), std::string::npos) << record << "\n" << document;
    EXPECT_EQ(Failure([&] { book->XML(document); }), "no exception");
    EXPECT_EQ(WithoutTimestamp(book->XML()), WithoutTimestamp(document));
    // The document gives 10 for this input, which is what the cell shows, so the formula stays and
    // is not replaced by the number.
    EXPECT_EQ(book->Range("Sheet1!B1").Formula(), "=A1*2") << "an input that shows its value";

    // Another value for a name of no cells: refused, and the cell input before it unchanged.
    struct Changed {
        // Has to occur in the document, since the position found is used as it is:
        // std::string::replace throws std::out_of_range when given npos.
        char const* from;
        char const* to;
        char const* failure;
    };
    // Each change gives another value to one name that has no cells to write to: the constant 7,
    // the name whose sheet is gone, and the text.
    Changed const changes[] = {
        {">7<", ">8<",
         "Workbook: input \"Constant\" refers to no range: it takes no value but its own"},
        {"\"error\">#REF!<", "\"number\">1<",
         "Workbook: input \"Gone\" refers to no range: it takes no value but its own"},
        {"\"string\">a&lt;b<", "\"string\">c<",
         "Workbook: input \"Text\" refers to no range: it takes no value but its own"},
    };
    for (Changed const& c : changes) {
        std::string changed = document;
        std::string const cell = "Type=\"number\">5</Cell></Input>";
        // Changes the first record that shows 5, the one of Cell, to 6. This would be a good
        // change to A1 if the document were not refused for the other one.
        changed.replace(changed.find(cell), cell.size(), "Type=\"number\">6</Cell></Input>");
        changed.replace(changed.find(c.from), std::strlen(c.from), c.to);
        EXPECT_EQ(Failure([&] { book->XML(changed); }), c.failure);
        // A1 keeps its 5, so the refusal of a later record also holds back the change to the cell.
        EXPECT_EQ(book->Range("Sheet1!A1").Formula(), "5") << c.failure;
    }
    // The same value in another text is the same value.
    std::string same = document;
    // Puts 7.0 in place of 7. Both read as the same number, and the comparison is by value, so the
    // constant takes it.
    same.replace(same.find(">7<"), 3, ">7.0<");
    EXPECT_EQ(Failure([&] { book->XML(same); }), "no exception");
    // A formula name computes its value from the cells the document writes: its record is
    // checked as an output's, and the cells take their values.
    std::string changed = document;
    // The first pair sets the record of A1 to 6. The second gives the formula name 11, which is
    // neither its old value, 10, nor the one it will have, 12.
    for (auto const& [from, to] :
         {std::pair{"Type=\"number\">5</Cell></Input>", "Type=\"number\">6</Cell></Input>"},
          {"Formula\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" Type=\"number\">10<",
           "Formula\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"0\" "
           "Type=\"number\">11<"}})
        changed.replace(changed.find(from), std::strlen(from), to);
    EXPECT_EQ(Failure([&] { book->XML(changed); }), "no exception");
    EXPECT_EQ(book->Range("Sheet1!A1").Formula(), "6");
    // With A1 at 6 the name gives 6 * 2 = 12: the 11 of the document was read and then had no
    // effect.
    EXPECT_NE(book->XML().find("<Input Name=\"Formula\" Type=\"Cell\" Width=\"1\" Height=\"1\">"
                               "<Cell Index=\"0\" Type=\"number\">12</Cell>"),
              std::string::npos);
}

// Inputs over array blocks: Rate (A1), Part (C2:C4, the left column of the block C2:D4),
// Whole (F2:G2, one whole block), Side (B2:C3, two cells beside part of the first block) and
// Span (C2:G2: part of the first block, E2 and the second block); A2:A4 hold 1, 2, 3, B2,
// B3 and E2 10, 11, 12, and H1 reads the rate. Without `marked_blocks`, Rate alone.
struct BlockBook {
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    explicit BlockBook(bool marked_blocks = true) {
        // The first element alone spells out std::pair; it gives the list its type, and the braces
        // after it are converted to that type.
        for (auto const& [where, formula] : {std::pair{"A1", "5"},
                                             {"A2", "1"},
                                             {"A3", "2"},
                                             {"A4", "3"},
                                             {"B2", "10"},
                                             {"B3", "11"},
                                             {"E2", "12"},
                                             {"H1", "=A1*48"}})
            Cell(where).Formula(formula);
        // Multiplies a column of three by a row of two: C2:C4 shows 1, 2, 3 and D2:D4 shows 2, 4,
        // 6. It does not depend on A1, so a change of the rate leaves it alone.
        Cell("C2:D4").Formula("{=A2:A4*{1,2}}");
        // Shows 50 and 100 while the rate in A1 is 5.
        Cell("F2:G2").Formula("{=A1*{10,20}}");
        book->Names()->Add("OrvexInputRate", "=Sheet1!$A$1");
        // The array formulas are in the sheet by now in either case; what is left out are the
        // inputs that cover them.
        if (!marked_blocks) return;
        for (auto const& [name, where] : {std::pair{"OrvexInputPart", "=Sheet1!$C$2:$C$4"},
                                          {"OrvexInputWhole", "=Sheet1!$F$2:$G$2"},
                                          {"OrvexInputSide", "=Sheet1!$B$2:$C$3"},
                                          {"OrvexInputSpan", "=Sheet1!$C$2:$G$2"}})
            book->Names()->Add(name, where);
    }
    // Adds the sheet's name, so the argument is a plain cell or range such as A1 or C2:D4.
    Interface::Range Cell(char const* where) { return book->Range(std::string("Sheet1!") + where); }
    // The formula or value text of A1, B2, B3, C2, C3, E2, F2, G2 and H1; "{}" for a cell of
    // an array formula.
    std::string Cells() {
        std::string text;
        for (char const* where : {"A1", "B2", "B3", "C2", "C3", "E2", "F2", "G2", "H1"}) {
            // The formula text of a cell in an array formula begins with a brace and an equals
            // sign, and rfind from position 0 tests for just that prefix. Such cells all give
            // "{}", so the expected texts tell whether a block is still there, not what it
            // computes.
            std::string const formula = Cell(where).Formula();
            text += (text.empty() ? "" : " ") + (formula.rfind("{=", 0) == 0 ? "{}" : formula);
        }
        return text;
    }
};

// Derives the height from the number of cells: four cells at a width of 2 give a height of 2. The
// width must not be 0 and should divide the number of cells. The type is Range even for a single
// cell, which the reader accepts, as the records for Rate show.
std::string Record(char const* name, int width, std::vector<char const*> const& cells) {
    std::string text = std::string("<Input Name=\"") + name + "\" Type=\"Range\" Width=\"" +
                       std::to_string(width) + "\" Height=\"" +
                       std::to_string(cells.size() / width) + "\">";
    for (char const* cell : cells)
        text += std::string("<Cell Type=\"number\">") + cell + "</Cell>";
    return text + "</Input>";
}

// Puts the least around the records that the reader needs: no XML declaration, version, timestamp
// or Outputs element.
std::string Inputs(std::string const& records) {
    return "<Engine><Inputs>" + records + "</Inputs></Engine>";
}

// Every record is checked, blocks included, before any cell is written; a refusal names the
// record and the cell. A record that gives the values shown changes nothing; one over a
// whole block that changes any of it writes the block whole, as values; cells beside part of
// a block take their values and the block stays.
TEST(InputOutputDocument, ArrayBlocksAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        char const* what;
        std::string document;
        char const* failure; // null: accepted
        char const* cells;   // A1 B2 B3 C2 C3 E2 F2 G2 H1 afterwards
    };
    // The state of a new BlockBook, expected after each refusal and wherever the document just
    // repeats what is shown.
    char const* const as_made = "5 10 11 {} {} 12 {} {} =A1*48";
    BlockBook const fresh;
    // Cells count row by row. Part is C2:C4, so its cell 1 is C3, which shows 2 and is given 9.
    // Side is B2:C3, so its cell 3 is C3 again, given 3 instead of 2. Whole covers all of F2:G2,
    // so giving 50 and 7 for 50 and 100 turns the block into two plain values. Span repeats 1 and
    // 2 for C2 and D2, changes E2 to 13, and changes the block at its end.
    Case const cases[] = {
        {"the workbook's own document", fresh.book->XML(), nullptr, as_made},
        {"the values shown, over part of a block",
         Inputs(Record("Rate", 1, {"7"}) + Record("Part", 1, {"1", "2", "3"})), nullptr,
         "7 10 11 {} {} 12 {} {} =A1*48"},
        {"a change to part of a block, after an input that would be written",
         Inputs(Record("Rate", 1, {"7"}) + Record("Part", 1, {"1", "9", "3"})),
         "Workbook: input \"Part\", cell 1: cannot change part of an array: Sheet1!C2:D4", as_made},
        {"a change to part of a block beside a cell",
         Inputs(Record("Rate", 1, {"7"}) + Record("Side", 2, {"8", "1", "9", "3"})),
         "Workbook: input \"Side\", cell 3: cannot change part of an array: Sheet1!C2:D4", as_made},
        {"one value of a whole block changed", Inputs(Record("Whole", 2, {"50", "7"})), nullptr,
         "5 10 11 {} {} 12 50 7 =A1*48"},
        {"a whole block as it is", Inputs(Record("Whole", 2, {"50", "100"})), nullptr, as_made},
        {"cells beside part of a block", Inputs(Record("Side", 2, {"8", "1", "9", "2"})), nullptr,
         "5 8 9 {} {} 12 {} {} =A1*48"},
        {"a cell and a whole block beside part of another",
         Inputs(Record("Span", 5, {"1", "2", "13", "50", "7"})), nullptr,
         "5 10 11 {} {} 13 50 7 =A1*48"},
    };
    for (Case const& c : cases) {
        BlockBook b;
        // A null failure means that the document is accepted, which Failure reports by its own
        // text.
        EXPECT_EQ(Failure([&] { b.book->XML(c.document); }), c.failure ? c.failure : "no exception")
            << c.what;
        EXPECT_EQ(b.Cells(), c.cells) << c.what;
        if (c.failure) {
            // With the rate still at 5, H1 is 5 * 48 = 240; had the 7 been written, it would show
            // 336.
            EXPECT_EQ(Exact(b.Cell("H1")), Exact(number(240))) << c.what;
        }
    }
}

// A snapshot of the inputs restores after any change to the input cells, what a formula
// name computes from them included (alone, and among array blocks); the name's record is
// checked as an output's.
TEST(InputOutputDocument, ASnapshotRestores) {
    for (bool const blocks : {false, true}) {
        BlockBook b(blocks);
        // The name computes 10 from A1 at 5 and has no cell of its own that a document could write
        // to.
        b.book->Names()->Add("OrvexInputF", "=Sheet1!A1*2");
        std::string const snapshot = b.book->XML();
        // Ends the test when the record is absent, since the steps after it rest on the 10 in the
        // snapshot.
        ASSERT_NE(snapshot.find("<Input Name=\"F\" Type=\"Cell\" Width=\"1\" Height=\"1\">"
                                "<Cell Index=\"0\" Type=\"number\">10</Cell>"),
                  std::string::npos)
            << snapshot;
        // Now the name gives 12 while the snapshot says 10, and the block F2:G2 shows 60 and 120
        // against the 50 and 100 of the snapshot. The snapshot must still be accepted, as its own
        // value for A1 brings all of these back.
        b.Cell("A1").Formula("6");
        EXPECT_EQ(Failure([&] { b.book->XML(snapshot); }), "no exception") << blocks;
        EXPECT_EQ(WithoutTimestamp(b.book->XML()), WithoutTimestamp(snapshot)) << blocks;
        EXPECT_EQ(b.Cell("A1").Formula(), "5") << blocks;
        // Although nothing is written for this name, its cell must still hold a text of the right
        // kind.
        EXPECT_EQ(Failure([&] { b.book->XML(Inputs(Record("F", 1, {"x"}))); }),
                  "Workbook: input \"F\", cell 0: \"x\" is no number");
    }
}

// Inputs A (A1, 1) and B (B1, =A1*2), both as AB, C1 =B1+1 after them, and D (D1, empty).
struct ChainBook {
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    // A1 is 1, so B1 shows 2 and C1 shows 3. AB covers the same cells as A and B together, which
    // lets one document give the same cell twice.
    ChainBook() {
        Cell("A1").Formula("1");
        Cell("B1").Formula("=A1*2");
        Cell("C1").Formula("=B1+1");
        book->Names()->Add("OrvexInputA", "=Sheet1!$A$1");
        book->Names()->Add("OrvexInputB", "=Sheet1!$B$1");
        book->Names()->Add("OrvexInputAB", "=Sheet1!$A$1:$B$1");
        book->Names()->Add("OrvexInputD", "=Sheet1!$D$1");
    }
    Interface::Range Cell(char const* where) { return book->Range(std::string("Sheet1!") + where); }
    // Gives the exact values and not the formulas, so B1 as the number 2 and as =A1*2 over 1 look
    // the same; the tests check its formula apart from this.
    std::string Shown() {
        std::string text;
        for (char const* where : {"A1", "B1", "C1", "D1"})
            text += Exact(Cell(where)) + " ";
        return text;
    }
};

// A document's values are what its records give, as if each record's values were written by
// hand into its range in the document's order: a cell that shows its value keeps its formula
// only while no other write of the document changes that value, and a later record over the
// same cell wins.
TEST(InputOutputDocument, ValuesAreAsWrittenByHandInTheDocumentsOrder) {
    struct Case {
        // The name without its OrvexInput prefix, with the values of one row from left to right.
        // The order of the pairs is the order of the records in the document.
        std::vector<std::pair<char const*, std::vector<char const*>>> records;
        char const* b1; // B1's formula text afterwards
    };
    // In the first case B is given 2, which B1 shows at the start, but writing 5 to A1 would make
    // it 10; so the formula goes and 2 is written. With A given as 1 nothing moves, and the
    // formula stays. Writing 4 to D1 has no effect on B1, so it stays there too. Given 10 after A
    // became 5, B1 is still written as a number, since 10 is not what it showed before the
    // document.
    Case const cases[] = {
        {{{"A", {"5"}}, {"B", {"2"}}}, "2"},
        {{{"B", {"2"}}, {"A", {"5"}}}, "2"},
        {{{"AB", {"5", "2"}}}, "2"},
        {{{"A", {"1"}}, {"B", {"2"}}}, "=A1*2"},
        {{{"A", {"5"}}, {"AB", {"1", "2"}}}, "2"},
        {{{"AB", {"7", "2"}}, {"A", {"1"}}}, "2"},
        {{{"B", {"3"}}, {"A", {"5"}}}, "3"},
        {{{"A", {"5"}}, {"B", {"10"}}}, "10"},
        {{{"D", {"4"}}, {"B", {"2"}}}, "=A1*2"},
    };
    for (Case const& c : cases) {
        std::string records;
        // The reference: it gets the same records one after another through the Value setter of
        // each named range, while a second book gets them as one document.
        ChainBook by_hand;
        for (auto const& [name, values] : c.records) {
            records += Record(name, static_cast<int>(values.size()), values);
            // As many columns as there are values, and one row, matching the width and height that
            // Record works out.
            auto_range written(static_cast<unsigned>(values.size()), 1);
            for (std::size_t i = 0; i < values.size(); ++i)
                written(static_cast<unsigned>(i), 0) =
                    expression_ptr(new number(std::stod(values[i])));
            by_hand.book->Names()->Item(std::string("OrvexInput") + name)->Range().Value(written);
        }
        ChainBook b;
        EXPECT_EQ(Failure([&] { b.book->XML(Inputs(records)); }), "no exception") << records;
        // Compares all four cells, so C1, which no record names, shows whether the values that
        // depend on B1 agree as well.
        EXPECT_EQ(b.Shown(), by_hand.Shown()) << records;
        EXPECT_EQ(b.Cell("B1").Formula(), c.b1) << records;
    }
}

// A value of every kind that a setter or a document puts into one cell, the engine's own
// reader reads back from the save as the workbook shows it: an array stands for its first
// element there, as a cell holds one value.
TEST(RangeDocument, EveryValueACellTakesReadsBackFromTheSave) {
    ScratchDir const dir("cell-kinds");
    // One path for all the cases: each check saves over the file and opens it again before the
    // next save.
    std::string const path = dir / "book.xml";
    // Saves the book, opens the file in a second application and compares A1 there with A1 here.
    // It returns the exact text of the live cell, so that the callers below can compare two books
    // with each other.
    auto const check = [&](Book& b, std::string const& what) {
        std::string const live = Exact(b.At(0, 0, 1, 1));
        // A date-time is saved as one and read back as the number of its serial.
        auto_range const values = b.At(0, 0, 1, 1).Value();
        // A reference into the range held just above; taken from the temporary result of Value()
        // instead, it would be left dangling.
        expression const& shown = values.get(0, 0);
        std::string const kept =
            is<datetime>(shown) ? Exact(number(as<datetime>(shown).c_double())) : live;
        b.book->SaveAs(path);
        Interface::Application again;
        again.Workbooks()->Open(path);
        Interface::Range const read(&again, again.Workbooks()->Item(0)->Worksheets()->Item(0), 0, 0,
                                    1, 1);
        EXPECT_EQ(Exact(read), kept) << what;
        return live;
    };
    for (auto const& c : kinds) {
        Book b;
        b.Put(0, 0, c.make());
        check(b, std::string("Value: ") + c.name);
    }
    struct Typed {
        char const* type;
        // Goes into the documents as it stands, without escaping, so quotation marks are already
        // given as entities here.
        char const* text;
        char const* shown; // Exact of the cell, where it is not the text's own value
    };
    // The array of four numbers leaves 10 in the cell, which Exact writes as 0x1.4p+3: 1.25 times
    // 8.
    Typed const typed[] = {
        {"number", "10", nullptr},
        {"string", "a", nullptr},
        {"boolean", "TRUE", nullptr},
        {"error", "#N/A", nullptr},
        {"datetime", "2024-02-29T06:00:00.000", nullptr},
        {"blank", "", nullptr},
        {"array", "{10,20;30,40}", "Number:0x1.4p+3"},
        {"array", "{&quot;x&quot;,1}", "String:x"},
        {"array", "{#DIV/0!}", "Error:#DIV/0!"},
    };
    for (Typed const& t : typed) {
        std::string const what = std::string(t.type) + " " + t.text;
        std::string const range_document =
            std::string("<range width=\"1\" height=\"1\"><cell type=\"") + t.type + "\">" + t.text +
            "</cell></range>";
        std::string const document =
            std::string("<Engine><Inputs><Input Name=\"V\" Type=\"Cell\" Width=\"1\" "
                        "Height=\"1\"><Cell Type=\"") +
            t.type + "\">" + t.text + "</Cell></Input></Inputs></Engine>";
        // Both books start with the same number in A1, then take the same text, one as a range
        // document and the other as a workbook document.
        Book by_range, by_document;
        by_range.Put(0, 0, new number(99));
        by_document.Put(0, 0, new number(99));
        by_document.book->Names()->Add("OrvexInputV", "=Sheet1!$A$1");
        by_range.At(0, 0, 1, 1).XML(range_document);
        by_document.book->XML(document);
        std::string const shown = check(by_range, "range document: " + what);
        // Both ways of reading must leave exactly the same value in the cell, besides each of them
        // coming back from its save.
        EXPECT_EQ(check(by_document, "document: " + what), shown) << what;
        if (t.shown) {
            EXPECT_EQ(shown, t.shown) << what;
        }
    }
}

// An output whose cells are gone (its worksheet deleted) is #REF!, the other outputs as
// they are, in the workbook and in the file it was saved to; the document reads back.
TEST(InputOutputDocument, AnOutputWhoseCellsAreGoneIsRef) {
    ScratchDir const dir("gone-output");
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    book->Range("Sheet1!A1").Formula("5");
    book->Range("Sheet1!B1").Formula("=A1*2");
    book->Names()->Add("OrvexInputRate", "=Sheet1!$A$1");
    // Refers to Sheet2, which is still there at this point and is deleted before the save.
    book->Names()->Add("OrvexOutputGone", "=Sheet2!$A$1");
    book->Names()->Add("OrvexOutputKept", "=Sheet1!$B$1");
    book->Worksheets()->Item(1)->Delete();
    // Saved after the deletion, so the file has to carry a name whose cells no longer exist.
    book->SaveAs(dir / "book.xml");
    Interface::Application again;
    again.Workbooks()->Open(dir / "book.xml");
    std::string const gone = "<Output Name=\"Gone\" Type=\"Cell\" Width=\"1\" Height=\"1\">"
                             "<Cell Index=\"0\" Type=\"error\">#REF!</Cell></Output>";
    // B1 is 5 * 2 = 10 and must come through unharmed beside the output that is gone.
    std::string const kept = "<Output Name=\"Kept\" Type=\"Cell\" Width=\"1\" Height=\"1\">"
                             "<Cell Index=\"0\" Type=\"number\">10</Cell></Output>";
    // The same checks run on the live workbook and on the one opened from the file.
    for (Interface::Workbook* b : {book, again.Workbooks()->Item(0)}) {
        // Searched for as one text, so the count, the order of the two records and the absence of
        // anything between them are checked together.
        std::string const outputs = "<Outputs Count=\"2\">" + gone + kept + "</Outputs>";
        std::string const all = b->XML();
        EXPECT_NE(all.find(outputs), std::string::npos) << all;
        EXPECT_NE(b->OutputXML().find(outputs), std::string::npos) << b->OutputXML();
        // Reads back the workbook's own document, #REF! included; an exception here would fail the
        // test, and the next check makes sure that nothing changed.
        b->XML(all);
        EXPECT_EQ(WithoutTimestamp(b->XML()), WithoutTimestamp(all));
    }
}

} // namespace
