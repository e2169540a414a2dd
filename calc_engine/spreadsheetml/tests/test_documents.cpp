#include "xml_fixture.hpp"

#include <orvex/interface/interface.hpp>

#include <gtest/gtest.h>

#include <boost/regex.hpp>

using namespace xml_test;
using namespace Orvex::Spreadsheet::Expression;

namespace {

struct Book {
    Interface::Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* sheet = book->Worksheets()->Item(0);

    Interface::Range At(int column, int row, int width, int height) {
        return Interface::Range(&app, sheet, column, row, width, height);
    }
    void Put(int column, int row, expression* v) {
        auto_range one(1, 1);
        one(0, 0) = expression_ptr(v);
        At(column, row, 1, 1).Value(one);
    }
    std::string Shown(int column, int row) {
        return xml_test::Shown(sheet->GetKernel(), static_cast<unsigned>(column),
                               static_cast<unsigned>(row));
    }
};

TEST(RangeDocument, WritesEveryValueWithItsType) {
    Book b;
    b.Put(0, 0, new number(1));
    b.Put(1, 0, new string("a<b&\"c\""));
    b.Put(0, 1, new booleanx(true));
    b.Put(1, 1, new error(error::error_na));
    b.Put(0, 2, new datetime(39097.5));
    EXPECT_EQ(b.At(0, 0, 2, 3).XML(),
              "<range width=\"2\" height=\"3\">"
              "<cell type=\"number\">1</cell><cell type=\"string\">a&lt;b&amp;&quot;c&quot;</cell>"
              "<cell type=\"boolean\">TRUE</cell><cell type=\"error\">#N/A</cell>"
              "<cell type=\"datetime\">2007-01-15</cell><cell type=\"blank\"></cell></range>");
}

TEST(RangeDocument, ReadsBackWhatItWrote) {
    Book b;
    b.Put(0, 0, new number(1));
    b.Put(1, 0, new string("x < y"));
    std::string const text = b.At(0, 0, 2, 1).XML();
    b.At(3, 3, 2, 1).XML(text);
    EXPECT_EQ(b.Shown(3, 3), "Number:1");
    EXPECT_EQ(b.Shown(4, 3), "String:x < y");
}

struct ReadCase {
    char const* document;
    char const* shown;
};

ReadCase const reads[] = {
    {"<range width=\"1\" height=\"1\"><cell type=\"boolean\">TRUE</cell></range>", "Boolean:TRUE"},
    {"<range width=\"1\" height=\"1\"><cell type=\"bool\">1</cell></range>", "Boolean:TRUE"},
    {"<RANGE width=\"1\" height=\"1\"><CELL type=\"number\">2.5</CELL></RANGE>", "Number:2.5"},
    {"<range width=\"1\" height=\"1\"><cell kind=\"x\">text</cell></range>", "String:text"},
    {"<range width=\"1\" height=\"1\"><cell type=\"error\">#REF!</cell></range>", "Error:#REF!"},
    {"<range width=\"1\" height=\"1\"><cell type=\"datetime\">2007-01-15</cell></range>",
     "DateTime:2007-01-15"},
    {"<range width=\"1\" height=\"1\"><cell type=\"array\">{1,2}</cell></range>", "Array:{ 1, 2 }"},
    {"<range width=\"1\" height=\"1\"><cell type=\"blank\"></cell></range>", "Blank:"},
};

TEST(RangeDocument, ReadsEachType) {
    for (auto const& c : reads) {
        Book b;
        b.Put(0, 0, new number(9));
        b.At(0, 0, 1, 1).XML(c.document);
        EXPECT_EQ(b.Shown(0, 0), c.shown) << c.document;
    }
}

struct FailureCase {
    char const* document;
    char const* text;
};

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
     "Range: syntax error for attribute type"},
    {"<range width=\"1\" height=\"1\"><cell type=\"number\">one</cell></range>",
     "bad lexical cast: source type value could not be interpreted as target"},
};

TEST(RangeDocument, FailuresLeaveTheRangeAlone) {
    for (auto const& c : failures) {
        Book b;
        b.Put(0, 0, new number(9));
        EXPECT_EQ(Failure([&] { b.At(0, 0, 1, 1).XML(c.document); }), c.text) << c.document;
        EXPECT_EQ(b.Shown(0, 0), "Number:9") << c.document;
    }
}

// A workbook with marked inputs and outputs: OrvexInputRate (A1, 0.05), OrvexInputTable
// (A3:B4) and OrvexOutputResult (C1), and a name of neither kind.
struct MarkedBook : Book {
    MarkedBook() {
        Kernel::Workbook& k = book->GetKernel();
        Kernel::Worksheet& s = sheet->GetKernel();
        Put(0, 0, new number(0.05));
        for (int i = 0; i < 4; ++i)
            Put(i % 2, 2 + i / 2, new number(i + 1));
        Put(2, 0, new string("<total>"));
        k.AddDefinedName("OrvexInputRate", k.reg(s, 0, 0));
        k.AddDefinedName("OrvexInputTable", k.reg(s, rectangle{0, 2, 1, 3}));
        k.AddDefinedName("OrvexOutputResult", k.reg(s, 2, 0));
        k.AddDefinedName("orvexinputOther", k.reg(s, 5, 5));
    }
};

std::string WithoutTimestamp(std::string text) {
    return boost::regex_replace(text, boost::regex("Timestamp=\"[^\"]*\""), "Timestamp=\"\"");
}

TEST(InputOutputDocument, WritesMarkedRanges) {
    MarkedBook b;
    std::string const text = b.book->XML();
    EXPECT_TRUE(boost::regex_search(
        text, boost::regex("Timestamp=\"\\d\\d-\\d\\d-\\d{4}T\\d\\d:\\d\\d:\\d\\d\\.000\"")));
    EXPECT_EQ(
        WithoutTimestamp(text),
        "<?xml version=\"1.0\" ?><Engine Version=\"1.0\" Timestamp=\"\">"
        "<Inputs Count=\"2\">"
        "<Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
        "Index=\"0\">0.05</Cell></Input>"
        "<Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell Index=\"0\">1</Cell>"
        "<Cell Index=\"1\">2</Cell><Cell Index=\"2\">3</Cell><Cell Index=\"3\">4</Cell></Input>"
        "</Inputs><Outputs Count=\"1\">"
        "<Output Name=\"Result\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
        "Index=\"0\">&lt;total&gt;</Cell></Output>"
        "</Outputs></Engine>");
    EXPECT_EQ(WithoutTimestamp(b.book->OutputXML()),
              "<?xml version=\"1.0\" ?><Engine Version=\"1.0\" Timestamp=\"\">"
              "<Inputs Count=\"0\"></Inputs><Outputs Count=\"1\">"
              "<Output Name=\"Result\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell "
              "Index=\"0\">&lt;total&gt;</Cell></Output>"
              "</Outputs></Engine>");
    Book plain;
    EXPECT_EQ(WithoutTimestamp(plain.book->XML()),
              "<?xml version=\"1.0\" ?><Engine Version=\"1.0\" Timestamp=\"\">"
              "<Inputs Count=\"0\"></Inputs><Outputs Count=\"0\"></Outputs></Engine>");
}

TEST(InputOutputDocument, NamesAreEscaped) {
    Book b;
    b.book->GetKernel().AddDefinedName("OrvexInput<\"&\">",
                                       b.book->GetKernel().reg(b.sheet->GetKernel(), 0, 0));
    EXPECT_NE(b.book->XML().find("<Input Name=\"&lt;&quot;&amp;&quot;&gt;\""), std::string::npos);
}

TEST(InputOutputDocument, ReadsInputsAndChecksOutputs) {
    MarkedBook b;
    b.book->XML(
        "<?xml version=\"1.0\" ?><ENGINE Version=\"1.0\"><Inputs Count=\"1\">"
        "<Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell Index=\"7\">0.0</Cell>"
        "</Input><Input Name=\"Table\" Type=\"Range\" Width=\"2\" Height=\"2\"><Cell>5</Cell>"
        "<Cell>6</Cell><Cell>7</Cell><Cell>8</Cell></Input></Inputs><Outputs>"
        "<Output Name=\"Result\" Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>42</Cell></Output>"
        "</Outputs></ENGINE>");
    EXPECT_EQ(b.Shown(0, 0), "Number:0");
    EXPECT_EQ(b.Shown(0, 2), "Number:5");
    EXPECT_EQ(b.Shown(1, 3), "Number:8");
    EXPECT_EQ(b.Shown(2, 0), "String:<total>") << "outputs are not overwritten";
    // What it wrote reads back.
    b.Put(2, 0, new number(42));
    b.book->XML(b.book->XML());
    EXPECT_EQ(b.Shown(1, 3), "Number:8");
}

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
     "bad lexical cast: source type value could not be interpreted as target"},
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
};

TEST(InputOutputDocument, FailuresCarryTheirTexts) {
    for (auto const& c : ioFailures) {
        MarkedBook b;
        EXPECT_EQ(Failure([&] { b.book->XML(c.document); }), c.text) << c.document;
        EXPECT_EQ(b.Shown(0, 0), "Number:0.05") << c.document;
    }
}

TEST(InputOutputDocument, RecordsBeforeAFailureKeepTheirValues) {
    MarkedBook b;
    EXPECT_EQ(Failure([&] {
                  b.book->XML("<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" "
                              "Height=\"1\"><Cell>0.5</Cell></Input><Input Name=\"Table\" "
                              "Type=\"Cell\" Width=\"1\" Height=\"1\"><Cell>1</Cell></Input>"
                              "</Inputs></Engine>");
              }),
              "Workbook: dimension of XML string doesn't match size of range");
    EXPECT_EQ(b.Shown(0, 0), "Number:0.5");
}

} // namespace
