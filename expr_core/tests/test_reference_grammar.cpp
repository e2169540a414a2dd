#include "case_names.hpp"

#include <orvex/expression/address.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/reference_grammar.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet::Expression;
using Orvex::Spreadsheet::Testing::named_by;

namespace {

constexpr reference_grammar a1 = reference_grammar::a1;
constexpr reference_grammar r1c1 = reference_grammar::r1c1;

// Every case is read from C3 (column 2, row 2).
constexpr unsigned here_column = 2, here_row = 2;

struct ResolverCase {
    reference_grammar grammar;
    char const* text;
    // Where the reference leads, in A1 ("row 3" and "col B" for whole rows and columns),
    // "off" when a part lies off the sheet; null when the text is not of the grammar.
    char const* placed;
    // The text written back from what was read.
    char const* written;
};

// One corner's places, in A1.
std::string PlacedCorner(reference_resolver const& resolver, written_reference const& w,
                         reference_part column, reference_part row) {
    unsigned c = 0, r = 0;
    if ((w.has_column && !resolver.place(column, here_column, max_columns, c)) ||
        (w.has_row && !resolver.place(row, here_row, max_rows, r)))
        return "off";
    if (!w.has_row) return "col " + address2::convert_index(c);
    if (!w.has_column) return "row " + std::to_string(r + 1);
    return a1_text(c, r);
}

std::string Placed(reference_resolver const& resolver, written_reference const& w) {
    std::string const first = PlacedCorner(resolver, w, w.column, w.row);
    if (!w.range) return first;
    std::string const last = PlacedCorner(resolver, w, w.last_column, w.last_row);
    return first == "off" || last == "off" ? "off" : first + ":" + last;
}

class ResolverTable : public ::testing::TestWithParam<ResolverCase> {};

TEST_P(ResolverTable, ReadPlaceAndWriteBack) {
    ResolverCase const& c = GetParam();
    reference_resolver const resolver(c.grammar);
    written_reference w;
    bool const read = resolver.read(c.text, w, here_column, here_row);
    ASSERT_EQ(read, c.placed != nullptr);
    if (!read) return;
    EXPECT_EQ(Placed(resolver, w), c.placed);
    std::string text;
    resolver.write(text, w, here_column, here_row);
    EXPECT_EQ(text, c.written);
    // What is written reads back as the same reference.
    written_reference again;
    ASSERT_TRUE(resolver.read(text, again, here_column, here_row));
    EXPECT_EQ(again, w);
}

ResolverCase const resolver_cases[] = {
    // A1: "$" fixes a part; columns A to IV in either case; rows and columns alone.
    {a1, "B3", "B3", "B3"},
    {a1, "$B$3", "B3", "$B$3"},
    {a1, "b$3", "B3", "B$3"},
    {a1, "$IV65536", "IV65536", "$IV65536"},
    {a1, "A0", "off", "A0"},
    {a1, "A65537", "off", "A65537"},
    {a1, "A99999999999999", "off", "A1099511627776"},
    {a1, "B", "col B", "B"},
    {a1, "$5", "row 5", "$5"},
    {a1, "5", "row 5", "5"},
    {a1, "A1:$B$2", "A1:B2", "A1:$B$2"},
    {a1, "B:D", "col B:col D", "B:D"},
    {a1, "IW1", nullptr, nullptr},
    {a1, "ABC1", nullptr, nullptr},
    {a1, "", nullptr, nullptr},
    {a1, "$", nullptr, nullptr},
    {a1, "$A$", nullptr, nullptr},
    {a1, "A$", nullptr, nullptr},
    {a1, "1A", nullptr, nullptr},
    {a1, "A1B", nullptr, nullptr},
    {a1, "A1:5", nullptr, nullptr},
    {a1, "A1:", nullptr, nullptr},
    // R1C1: numbers count from 1, brackets hold distances, a letter alone is the cell's own
    // row or column; before the first row or column wraps round to the other edge.
    {r1c1, "RC", "C3", "RC"},
    {r1c1, "R1C1", "A1", "R1C1"},
    {r1c1, "R[-1]C[+2]", "E2", "R[-1]C[2]"},
    {r1c1, "R[-3]C", "C65536", "R[-3]C"},
    {r1c1, "R0C1", "A65536", "R0C1"},
    {r1c1, "RC[-3]", "IV3", "RC[-3]"},
    {r1c1, "R[-65539]C", "off", "R[-65539]C"},
    {r1c1, "R65537C1", "off", "R65537C1"},
    {r1c1, "R1C257", "off", "R1C257"},
    {r1c1, "R[99999999999999]C", "off", "R[1099511627776]C"},
    {r1c1, "R2", "row 2", "R2"},
    {r1c1, "C[1]", "col D", "C[1]"},
    {r1c1, "R:R[1]", "row 3:row 4", "R:R[1]"},
    {r1c1, "RC:R[1]C[1]", "C3:D4", "RC:R[1]C[1]"},
    {r1c1, "R1C1:R65536C256", "A1:IV65536", "R1C1:R65536C256"},
    {r1c1, "", nullptr, nullptr},
    // Lower-case letters read as capitals; the text is written in capitals.
    {r1c1, "rc", "C3", "RC"},
    {r1c1, "r1c1", "A1", "R1C1"},
    {r1c1, "r[1]c[-2]", "A4", "R[1]C[-2]"},
    {r1c1, "r1:r2", "row 1:row 2", "R1:R2"},
    {r1c1, "c2", "col B", "C2"},
    {r1c1, "Rc[1]:rC", "D3:C3", "RC[1]:RC"},
    {r1c1, "cr", nullptr, nullptr},
    {r1c1, "CR", nullptr, nullptr},
    {r1c1, "CC", nullptr, nullptr},
    {r1c1, "R[]", nullptr, nullptr},
    {r1c1, "R[-]C", nullptr, nullptr},
    {r1c1, "R[1", nullptr, nullptr},
    {r1c1, "R1.5", nullptr, nullptr},
    {r1c1, "R-1", nullptr, nullptr},
    {r1c1, "R1C1:R2", nullptr, nullptr},
    {r1c1, "R1C1:", nullptr, nullptr},
    {r1c1, "B3", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(ReferenceGrammar, ResolverTable, ::testing::ValuesIn(resolver_cases),
                         named_by([](ResolverCase const& c) {
                             return std::string(c.grammar == a1 ? "A1 " : "R1C1 ") + c.text;
                         }));

// A reader that takes the sheet's edges as its ends finds nothing before the first row.
TEST(ReferenceGrammar, EdgesEndTheSheetWhereAsked) {
    reference_resolver const resolver(r1c1);
    unsigned row = 0;
    EXPECT_FALSE(resolver.place({true, -1}, 0, max_rows, row, reference_resolver::sheet_ends));
    ASSERT_TRUE(resolver.place({true, -1}, 0, max_rows, row));
    EXPECT_EQ(row, max_rows - 1);
    // A1 never wraps.
    EXPECT_FALSE(reference_resolver(a1).place({true, -1}, 0, max_rows, row));
}

// The placing readers throw the worksheet's own texts for what lies off the sheet.
TEST(ReferenceGrammar, PlacesOffTheSheetFailWithTheWorksheetsText) {
    reference_resolver const resolver(a1);
    EXPECT_EQ(resolver.place_row({false, 65535}, 0), 65535u);
    EXPECT_EQ(resolver.place_column({true, 3}, 2), 5u);
    struct {
        bool row;
        reference_part part;
        unsigned here;
        char const* text;
    } const off[] = {{true, {false, 65536}, 0, "Worksheet: row index out of range"},
                     {true, {false, -1}, 0, "Worksheet: row index out of range"},
                     {false, {false, 256}, 0, "Worksheet: column index out of range"},
                     {false, {true, -3}, 2, "Worksheet: column index out of range"}};
    for (auto const& c : off) {
        try {
            c.row ? resolver.place_row(c.part, c.here) : resolver.place_column(c.part, c.here);
            ADD_FAILURE() << "no failure: " << c.text;
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// A name goes bare in A1 text only where nothing else reads the same: a reference of either
// grammar, a number, TRUE or FALSE, or a character beyond letters, digits, "_" and "." is
// quoted, in R1C1 text as in A1 text. Each text reads back to its name.
TEST(ReferenceGrammar, SheetNamesQuotedWhereTheyNeedIt) {
    struct {
        char const* sheet;
        char const* a1_prefix;
    } const cases[] = {{"Sheet1", "Sheet1!"},
                       {"My Sheet", "'My Sheet'!"},
                       {"It's", "'It''s'!"},
                       {"", "''!"},
                       {"1st", "'1st'!"},
                       {"A1", "'A1'!"},
                       {"abc12", "'abc12'!"},
                       {"abcd12", "abcd12!"},
                       {"R", "'R'!"},
                       {"c", "'c'!"},
                       {"R2C3", "'R2C3'!"},
                       {"rc7", "'rc7'!"},
                       {"RCX", "RCX!"},
                       {"true", "'true'!"},
                       {"Falsely", "Falsely!"},
                       {"a.b_c", "a.b_c!"},
                       {"A!B", "'A!B'!"},
                       {"Gr\xC3\xB6\xC3\x9F"
                        "e",
                        "Gr\xC3\xB6\xC3\x9F"
                        "e!"},
                       {"x-y", "'x-y'!"},
                       {"''", "''''''!"}};
    for (auto const& c : cases) {
        std::string const prefix = reference_resolver(a1).sheet_prefix(c.sheet);
        EXPECT_EQ(prefix, c.a1_prefix) << c.sheet;
        // R1C1 text quotes as A1 text does: only where a bare name would not read back.
        std::string const r1c1_prefix = reference_resolver(r1c1).sheet_prefix(c.sheet);
        EXPECT_EQ(r1c1_prefix, c.a1_prefix) << c.sheet;
        for (std::string const& text : {prefix, r1c1_prefix}) {
            std::string sheet = "unread";
            EXPECT_EQ(reference_resolver::read_sheet(text + "B2", sheet), text.size()) << text;
            EXPECT_EQ(sheet, c.sheet) << text;
            EXPECT_EQ(reference_resolver::unquoted_sheet(text.substr(0, text.size() - 1)), c.sheet)
                << text;
        }
    }
    EXPECT_EQ(reference_resolver(r1c1).sheet_prefix("It's"), "'It''s'!");
}

// Text that starts with no sheet name reads none; a token that is not one quoted name is
// its own name.
TEST(ReferenceGrammar, SheetNamesThatDoNotRead) {
    for (char const* text : {"A1", "!A1", "'Sheet1!A1", "'It's'!A1", "'Sheet1'A1", "''", ""}) {
        std::string sheet = "unread";
        EXPECT_EQ(reference_resolver::read_sheet(text, sheet), 0u) << text;
        EXPECT_EQ(sheet, "unread") << text;
    }
    for (char const* token : {"Sheet1", "'abc", "abc'", "'It's'", "'"})
        EXPECT_EQ(reference_resolver::unquoted_sheet(token), token);
    EXPECT_EQ(reference_resolver::unquoted_sheet("''"), "");
}

TEST(ReferenceGrammar, PositionsWrittenAsFormulaTextShowsThem) {
    std::string text;
    append_r1c1(text, 1, 2);
    text += ' ';
    append_r1c1(text, rectangle{0, 0, 255, 65535});
    text += ' ';
    append_a1(text, 27, 65535);
    EXPECT_EQ(text, "R3C2 R1C1:R65536C256 AB65536");
    EXPECT_EQ(a1_text(255, 0), "IV1");
    EXPECT_EQ(a1_text(rectangle{1, 2, 27, 65535}), "B3:AB65536");
}

struct CutCase {
    unsigned column, row, column_offset, row_offset;
    char const* text;
};

// A cell cut from its array formula names the cell its offsets count from; read back from
// the cell, the same offsets come out, counted round the sheet's edges.
TEST(ReferenceGrammar, CutArrayCellRoundTrip) {
    CutCase const cases[] = {
        {3, 5, 0, 0, "RC"},         {3, 5, 1, 2, "R[-2]C[-1]"}, {3, 5, 3, 5, "R[-5]C[-3]"},
        {0, 0, 1, 1, "R65536C256"}, {2, 0, 1, 1, "R65536C2"},   {0, 7, 2, 0, "R8C255"},
    };
    reference_resolver const resolver(r1c1);
    for (CutCase const& c : cases) {
        std::string text;
        resolver.write(text, array_origin(c.column, c.row, c.column_offset, c.row_offset));
        EXPECT_EQ(text, c.text);
        written_reference w;
        ASSERT_TRUE(resolver.read(text, w)) << text;
        unsigned origin_column = 0, origin_row = 0, column_offset = 0, row_offset = 0;
        ASSERT_TRUE(resolver.place(w.column, c.column, max_columns, origin_column,
                                   reference_resolver::sheet_ends));
        ASSERT_TRUE(
            resolver.place(w.row, c.row, max_rows, origin_row, reference_resolver::sheet_ends));
        array_offsets(c.column, c.row, origin_column, origin_row, column_offset, row_offset);
        EXPECT_EQ(column_offset, c.column_offset) << text;
        EXPECT_EQ(row_offset, c.row_offset) << text;
    }
}

// A defined name: a letter, "_" or "\\" first; letters, digits, "_", "." and "\\"; no truth
// value, no cell in either grammar, at most 255 characters.
TEST(ReferenceGrammar, DefinedNamesAreNoReferencesNorValues) {
    std::string const longest(255, 'n');
    std::string const letters = "\xc3\xa4" + std::string(254, 'x'); // 255 characters, 256 bytes
    for (std::string const& valid :
         {std::string("Rate"), std::string("_x"), std::string("\\a"), std::string("a.b"),
          std::string("Tax_2024"), std::string("A"), std::string("Z"), std::string("RR"),
          std::string("Q1Q"), std::string("R1C1x"), std::string("AB1C"), std::string("True1"),
          std::string("\xc3\xa4rger"), longest, letters}) {
        EXPECT_TRUE(is_valid_defined_name(valid)) << valid;
    }
    for (std::string const& invalid :
         {std::string(""),        std::string("1a"),    std::string(".a"),    std::string("a b"),
          std::string("a?b"),     std::string("a-b"),   std::string("1+2"),   std::string("''"),
          std::string("TRUE"),    std::string("false"), std::string("A1"),    std::string("c3"),
          std::string("IV65536"), std::string("$A$1"),  std::string("R1C1"),  std::string("RC"),
          std::string("R"),       std::string("C"),     std::string("R2"),    std::string("C3"),
          std::string("rc"),      std::string("r1c1"),  std::string("R[1]C"), longest + "n",
          letters + "x"}) {
        EXPECT_FALSE(is_valid_defined_name(invalid)) << invalid;
    }
    EXPECT_EQ(invalid_name_message("R1C1"), "\"R1C1\" is not a valid defined name");
}

// A word that some grammar reads as a cell, a row or a column, in either case of letters.
TEST(ReferenceGrammar, WordsThatReadAsReferences) {
    for (char const* word : {"A1", "iv65536", "R1C1", "r1c1", "RC", "rc", "R", "c", "R2", "C3",
                             "R1C", "rC1", "R[1]C", "r[-1]c[2]"})
        EXPECT_TRUE(reads_as_reference(word)) << word;
    for (char const* word : {"A", "IV", "IW1", "RR", "CR", "R1C1x", "Rate", "R1.5", "Good", ""})
        EXPECT_FALSE(reads_as_reference(word)) << word;
}

// Past ASCII a name holds letters, marks and digits of any script; no separator, control,
// format character, punctuation, symbol, noncharacter or ill-formed byte.
TEST(ReferenceGrammar, DefinedNamesHoldLettersOfEveryScript) {
    for (char const* valid : {"\xc3\xa9t\xc3\xa9",                                // été
                              "\xce\xa3\xcf\x8d\xce\xbd\xce\xbf\xce\xbb\xce\xbf", // Σύνολο
                              "\xd0\x98\xd1\x82\xd0\xbe\xd0\xb3\xd0\xbe",         // Итого
                              "\xe5\x90\x88\xe8\xa8\x88",                         // 合計
                              "\xed\x95\xa9\xea\xb3\x84",                         // 합계
                              "\xe0\xa4\x95\xe0\xa5\x81\xe0\xa4\xb2",     // कुल, with a mark
                              "\xd9\x85\xd8\xac\xd9\x85\xd9\x88\xd8\xb9", // مجموع
                              "\xef\xbc\xa1\xef\xbc\xa2",                 // fullwidth AB
                              "x\xc2\xb2", "\xc2\xaa\xc2\xba",
                              "Stra\xc3\x9f"
                              "e.\xc3\x9c"}) {
        EXPECT_TRUE(is_valid_defined_name(valid)) << valid;
    }
    struct Refused {
        char const* text;
        char const* what;
    };
    for (Refused const& r :
         std::initializer_list<Refused>{{"a\xc2\xa0"
                                         "b",
                                         "no-break space"},
                                        {"a\xe3\x80\x80"
                                         "b",
                                         "ideographic space"},
                                        {"a\xe2\x80\xa8"
                                         "b",
                                         "line separator"},
                                        {"a\xe2\x80\xa9", "paragraph separator"},
                                        {"a\xe2\x80\x8b"
                                         "b",
                                         "zero width space"},
                                        {"\xef\xbb\xbf"
                                         "a",
                                         "byte order mark"},
                                        {"a\xc2\xad"
                                         "b",
                                         "soft hyphen"},
                                        {"a\xc2\x85", "next line control"},
                                        {"a\xef\xbf\xbe", "noncharacter U+FFFE"},
                                        {"a\xef\xb7\x90", "noncharacter U+FDD0"},
                                        {"a\xf4\x8f\xbf\xbf", "noncharacter U+10FFFF"},
                                        {"a\xe2\x82\xac", "euro sign"},
                                        {"a\xf0\x9f\xab\xa8", "shaking face, new in Unicode 15"},
                                        {"a\xc2\xab"
                                         "b",
                                         "guillemet"},
                                        {"a\xe2\x80\x94"
                                         "b",
                                         "em dash"},
                                        {"\xe3\x80\x81", "ideographic comma"},
                                        {"a\xc3\x97"
                                         "b",
                                         "multiplication sign"},
                                        {"a\xff", "ill-formed byte"},
                                        {"a\xed\xa0\x80", "encoded surrogate"}}) {
        EXPECT_FALSE(is_valid_defined_name(r.text)) << r.what;
    }
}

} // namespace
