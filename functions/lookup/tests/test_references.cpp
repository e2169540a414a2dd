// References that INDIRECT, OFFSET and INDEX compute: safe after structural edits
// and sheet deletion, no cell created by a read, circles and chains, names.
#include "book.hpp"

#include <orvex/functions/lookup.hpp>

#include <gtest/gtest.h>

namespace lookup_test {
namespace {

namespace Lookup = X::Lookup;

X::expression_ptr num(double x) {
    return X::expression_ptr(new X::number(x));
}
X::expression_ptr text(char const* t) {
    return X::expression_ptr(new X::string(t));
}
X::expression_ptr omitted() {
    return X::expression_ptr(new X::missing);
}

// A kept OFFSET result whose rows were deleted reads, prints and goes away safely.
TEST(lookup_references, OffsetResultOverDeletedRows) {
    book b;
    for (int r = 1; r <= 8; ++r)
        b.set("A" + std::to_string(r), r);
    Kernel::CellContext here(b.at("Z1"));
    X::expression_ptr base(new X::single_reference2(b.sheet(), 0, 0));
    {
        Lookup::offset range(base, num(2), num(0), num(3), num(1));     // A3:A5
        Lookup::offset one(base, num(4), num(0), omitted(), omitted()); // A5
        X::expression const& kept_range = range(here);
        X::expression const& kept_cell = one(here);
        ASSERT_TRUE(X::is<X::static_range2>(kept_range));
        ASSERT_TRUE(X::is<X::single_reference2>(kept_cell));
        EXPECT_EQ(X::as<X::static_range2>(kept_range).existing_count(), 3u);
        b.sheet().DeleteCells(1, 0, 1, 255, 5); // rows 2 to 6 go; 7 and 8 move up
        X::static_range2 const& r = X::as<X::static_range2>(kept_range);
        EXPECT_EQ(r.std_string(here), "A3:A5");
        EXPECT_EQ(r.existing_count(), 1u); // A3 now holds what was A8
        EXPECT_TRUE(X::is<X::blank>(kept_cell(here)));
        EXPECT_EQ(kept_cell.std_string(here), "A5");
        b.set("A4", 40);
        EXPECT_EQ(r.existing_count(), 2u);
        EXPECT_TRUE(X::is<X::number>(r.get(0, 1)));
    }
    EXPECT_EQ(b.value("A2"), "7");
}

TEST(lookup_references, FormulaOverDeletedRows) {
    book b;
    for (int r = 1; r <= 8; ++r)
        b.set("A" + std::to_string(r), r);
    b.formula("C1", "=SUM(OFFSET(A1,2,0,3,1))");
    b.formula("C2", "=SUM(INDEX(A1:A8,0,1))");
    b.formula("C3", "=SUM(INDIRECT(\"A3:A5\"))");
    EXPECT_EQ(b.value("C1"), "12");
    EXPECT_EQ(b.value("C2"), "36");
    EXPECT_EQ(b.value("C3"), "12");
    b.sheet().DeleteCells(1, 0, 3, 0, 4); // A4:A5 go; A6:A8 move up
    EXPECT_EQ(b.value("C1"), "16");       // A3:A5 now holds 3, 6, 7
    EXPECT_EQ(b.value("C3"), "16");
    EXPECT_EQ(b.value("C2"), "27");
}

// A reference into a deleted sheet is #REF! and prints as #REF!.
TEST(lookup_references, IndirectResultIntoDeletedSheet) {
    book b;
    b.set("Sheet2!A1", 5);
    Kernel::CellContext here(b.at("Z1"));
    Lookup::indirect range(text("Sheet2!A1:B2"), omitted());
    Lookup::indirect one(text("Sheet2!A1"), omitted());
    X::expression const& kept_range = range(here);
    X::expression const& kept_cell = one(here);
    ASSERT_TRUE(X::is<X::number>(kept_cell(here)));
    b.workbook.RemoveWorksheet("Sheet2");
    auto const is_ref = [](X::expression const& v) {
        return X::is<X::error>(v) &&
               X::as<X::error>(v).get_error_type() == X::error::error_reference;
    };
    EXPECT_TRUE(is_ref(kept_range(here)));
    EXPECT_TRUE(is_ref(kept_cell(here)));
    EXPECT_EQ(kept_range.std_string(here), "#REF!");
    EXPECT_EQ(kept_cell.std_string(here), "#REF!");
    // Evaluated again, the text names no sheet.
    EXPECT_TRUE(X::is<X::error>(one(here)));
}

// No search, however large its range, creates a cell.
TEST(lookup_references, SearchesCreateNoCell) {
    book b;
    b.set("B7", 5);
    b.set("C9", "x");
    std::size_t const before = b.sheet().CellCount();
    char const* formulas[] = {
        "=MATCH(5,Sheet1!A1:IV65536,0)",
        "=MATCH(9,Sheet1!A1:IV65536)",
        "=MATCH(\"x\",Sheet1!A1:IV65536,-1)",
        "=VLOOKUP(5,Sheet1!A1:IV65536,2,FALSE)",
        "=VLOOKUP(9,Sheet1!A1:IV65536,256)",
        "=HLOOKUP(5,Sheet1!A1:IV65536,3,FALSE)",
        "=HLOOKUP(9,Sheet1!A1:IV65536,65536)",
        "=LOOKUP(9,Sheet1!A1:A65536)",
        "=LOOKUP(9,Sheet1!B1:B65536,Sheet1!D1:D65536)",
        "=INDEX(Sheet1!A1:IV65536,60000,200)",
        "=ROWS(OFFSET(Sheet1!A1,60000,200,5,5))",
        "=ROWS(INDIRECT(\"Sheet1!A1:IV65536\"))",
        "=SUM(TRANSPOSE(Sheet1!A1:C65536))",
    };
    Kernel::Worksheet& other = b.sheet("Sheet2");
    for (char const* f : formulas) {
        b.formula("Sheet2!A1", f);
        b.value("Sheet2!A1");
        EXPECT_EQ(b.sheet().CellCount(), before) << f;
    }
    EXPECT_EQ(other.CellCount(), 1u);
}

TEST(lookup_references, CirclesAreRef) {
    book b;
    b.formulas({{"A1", "=INDIRECT(\"A1\")"},
                {"A2", "=OFFSET(A2,0,0)+1"},
                {"A3", "=INDIRECT(\"A4\")"},
                {"A4", "=INDIRECT(\"A3\")"},
                {"A5", "=VLOOKUP(1,A5:B6,2)"}});
    for (char const* where : {"A1", "A2", "A3", "A4", "A5"})
        EXPECT_EQ(b.value(where), "#REF!") << where;
}

// A chain of INDIRECTs read from its far end computes through nested walks, also far
// past their bound, on the first read and after a change at its start; one closed into a
// circle shows #REF! in every cell.
TEST(lookup_references, ChainOfIndirects) {
    for (int const length : {60, 1000}) {
        book b;
        b.set("A1", 1);
        for (int r = 2; r <= length; ++r)
            b.formula("A" + std::to_string(r), "=INDIRECT(\"A" + std::to_string(r - 1) + "\")+1");
        std::string const far = "A" + std::to_string(length);
        EXPECT_EQ(b.value(far), std::to_string(length)) << length;
        b.set("A1", 11);
        EXPECT_EQ(b.value(far), std::to_string(length + 10)) << length;
        EXPECT_EQ(b.value("A" + std::to_string(length / 2)), std::to_string(length / 2 + 10));
    }
    int const length = 200;
    book b;
    for (int r = 1; r <= length; ++r)
        b.formula("B" + std::to_string(r),
                  "=INDIRECT(\"B" + std::to_string(r % length + 1) + "\")+1");
    for (int r : {length, 1, length / 2, 7})
        EXPECT_EQ(b.value("B" + std::to_string(r)), "#REF!") << r;
}

TEST(lookup_references, DefinedNameWins) {
    book b;
    b.set("C1", 42);
    b.set("B3", 7);
    b.workbook.AddDefinedName("B3", X::expression_ptr(new X::single_reference2(b.sheet(), 2, 0)));
    b.workbook.AddDefinedName("Sales",
                              X::expression_ptr(new X::single_reference2(b.sheet(), 2, 0)));
    b.formula("Z1", "=INDIRECT(\"Sales\")");
    b.formula("Z2", "=INDIRECT(\"B3\")");
    b.formula("Z3", "=INDIRECT(\"Costs\")");
    EXPECT_EQ(b.value("Z1"), "42");
    EXPECT_EQ(b.value("Z2"), "42");
    EXPECT_EQ(b.value("Z3"), "#REF!");
}

// A name of one cell, or of a formula that gives one, is a table of that cell.
TEST(lookup_references, NameOfOneCellIsATable) {
    book b;
    b.set("C1", 42);
    b.set("D1", 43);
    Orvex::Spreadsheet::FormulaParser::FormulaParser parser(&b.workbook);
    b.workbook.AddDefinedName("Price", parser.ParseDefinedName(false, "=Sheet1!C1"));
    b.workbook.AddDefinedName("Next", parser.ParseDefinedName(false, "=OFFSET(Sheet1!C1,0,1)"));
    b.formulas({{"Z1", "=MATCH(42,Price,0)"},
                {"Z2", "=LOOKUP(42,Price,Next)"},
                {"Z3", "=MATCH(43,Next,0)"},
                {"Z4", "=VLOOKUP(43,Next,1,FALSE)"}});
    EXPECT_EQ(b.value("Z1"), "1");
    EXPECT_EQ(b.value("Z2"), "43");
    EXPECT_EQ(b.value("Z3"), "1");
    EXPECT_EQ(b.value("Z4"), "43");
}

// ADDRESS quotes the sheet names that need it; INDIRECT reads them back, quoted or
// bare, blanks and all.
TEST(lookup_references, SheetNamesWithBlanks) {
    book b({"Sheet1", "My Sheet", "It's"});
    b.set("My Sheet!B2", 3);
    b.set("It's!A1", 4);
    b.formula("A1", "=INDIRECT(ADDRESS(2,2,1,TRUE,\"My Sheet\"))");
    b.formula("A2", "=INDIRECT(\"'My Sheet'!B2\")");
    b.formula("A3", "=INDIRECT(\"'It''s'!A1\")");
    b.formula("A4", "=INDIRECT(\"It's!A1\")");
    b.formula("A5", "=INDIRECT(\"my sheet!R2C2\",FALSE)");
    EXPECT_EQ(b.value("A1"), "3");
    EXPECT_EQ(b.value("A2"), "3");
    EXPECT_EQ(b.value("A3"), "4");
    EXPECT_EQ(b.value("A4"), "4");
    EXPECT_EQ(b.value("A5"), "3");
}

TEST(lookup_references, LongTextIsRefusedAtOnce) {
    book b;
    b.set("A1", std::string(100000, 'A').c_str());
    b.set("A2", (std::string(600, 'A') + "1").c_str());
    b.formula("B1", "=INDIRECT(A1)");
    b.formula("B2", "=INDIRECT(A2)");
    EXPECT_EQ(b.value("B1"), "#REF!");
    EXPECT_EQ(b.value("B2"), "#REF!");
}

TEST(lookup_references, VolatileFollowsItsText) {
    book b;
    b.set("A1", 1);
    b.set("A2", 2);
    b.set("C1", "A1");
    b.formula("B1", "=INDIRECT(C1)*10");
    EXPECT_EQ(b.value("B1"), "10");
    b.set("A1", 5);
    EXPECT_EQ(b.value("B1"), "50");
    b.set("C1", "A2");
    EXPECT_EQ(b.value("B1"), "20");
}

TEST(lookup_references, FormulaText) {
    book b;
    // Written, and printed back as written: an argument left out at the end stays out, one
    // written empty stays.
    std::pair<char const*, char const*> const texts[] = {
        {"=INDEX(A1:B2,1,2)", "=INDEX(A1:B2,1,2)"},
        {"=INDEX(A1:B2,1,2,1)", "=INDEX(A1:B2,1,2,1)"},
        {"=INDEX(A1:B2,1)", "=INDEX(A1:B2,1)"},
        {"=INDEX(A1:B2,1,)", "=INDEX(A1:B2,1,)"},
        {"=VLOOKUP(1,A1:B2,2)", "=VLOOKUP(1,A1:B2,2)"},
        {"=CHOOSE(2,A1,B1)", "=CHOOSE(2,A1,B1)"},
        {"=OFFSET(A1,1,1)", "=OFFSET(A1,1,1)"},
        {"=OFFSET(A1,1,1,,)", "=OFFSET(A1,1,1,,)"},
        {"=ROW()", "=ROW()"},
    };
    for (auto const& [written, printed] : texts) {
        b.formula("Z1", written);
        Kernel::Cell& c = b.at("Z1");
        Kernel::CellContext at(c);
        EXPECT_EQ((*c.c_ptr())->std_string(at), printed);
    }
    // As a file keeps them.
    std::pair<char const*, char const*> const saved[] = {
        {"=INDEX(A1:B2,1)", "=INDEX(R1C1:R2C2,1)"},
        {"=SUM(INDEX(A1:B2,1,),CHOOSE(2,A1,B1))", "=SUM(INDEX(R1C1:R2C2,1,),CHOOSE(2,R1C1,R1C2))"},
    };
    for (auto const& [written, kept] : saved) {
        b.formula("Z1", written);
        Kernel::Cell& c = b.at("Z1");
        std::string text;
        Kernel::CellContext at(c);
        (*c.c_ptr())->append_xml_string(text, at);
        EXPECT_EQ(text, kept);
    }
}

} // namespace
} // namespace lookup_test
