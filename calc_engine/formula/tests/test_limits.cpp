/*
 * Drives formulas at and just past the parser's bounds on call nesting and text length. The
 * accepted ones go through a whole life in a fresh book: parsed, computed, printed, parsed again
 * from both notations and replaced. The refused ones must show #N/A, report why on stderr and
 * still return their text. Stderr is captured around each write, since that is where the parser's
 * diagnostics are checked.
 */
#include "kernel_fixture.hpp"
#include "parser_fixture.hpp"

using namespace parser_tests;

namespace {

using kernel_test::repeat;

// A formula and the result expected with A1:A1500 all holding 1; a text result is written with its
// quotes.
struct Shape {
    std::string text;
    std::string value;
};

// Long chains and deep brackets nest without bound; calls nest as deeply as the
// parser takes. Each parses, computes, prints, reads back and goes away on a
// thread with a 1 MiB stack.
std::vector<Shape> deepest_shapes() {
    // Repeat counts keep each text within the length bound: the chain up to A1500 is 7,893
    // characters long.
    std::size_t const d = FormulaParser::FormulaParser::max_nesting;
    std::string chain = "=A1";
    for (int i = 2; i <= 1500; ++i)
        chain += "+A" + std::to_string(i);
    // Operators group from the left, so A1=A1=A1 compares TRUE with 1 and stays FALSE from there
    // on. Each 1+(2*( level maps x to 2x+1, so 1,000 of them around 3 give 4*2^1000-1, about
    // 4.286e+301, while 1,100 doublings overflow to #NUM!. The last shape holds 64+2,000 minus
    // signs, an even number, so it gives 1; an odd nesting bound would turn it to -1.
    return {
        {chain, "1500"},
        {"=A1" + repeat("-A1", 2000), "-1999"},
        {"=A1" + repeat("*A1", 2000), "1"},
        {"=A1" + repeat("&A1", 2000), "\"" + repeat("1", 2001) + "\""},
        {"=A1" + repeat("=A1", 2000), "FALSE"},
        {"=" + repeat("-", 4000) + "A1", "1"},
        {"=A1" + repeat("%", 3000), "0"},
        {"=" + repeat("(", 4000) + "A1" + repeat(")", 4000), "1"},
        {"=" + repeat("(", 1500) + "A1" + repeat("+A1)", 1500), "1501"},
        {"=" + repeat("(A1+", 1500) + "A1" + repeat(")", 1500), "1501"},
        {"=" + repeat("1+(2*(", 1000) + "3" + repeat("))", 1000), "4.28603442874507e+301"},
        {"=" + repeat("2*(", 1100) + "1" + repeat(")", 1100), "#NUM!"},
        {"=" + repeat("(A1,", 1000) + "A1" + repeat(")", 1000), "#VALUE!"},
        {"=" + repeat("ABS(", d) + "-1" + repeat(")", d), "1"},
        {"=" + repeat("SUM(1+", d) + "1" + repeat(")", d), std::to_string(d + 1)},
        {"=" + repeat("SUM(-", d) + repeat("-", 2000) + "A1" + repeat(")", d), "1"},
    };
}

TEST(Limits, LongChainsAndDeepestCallsOnSmallStack) {
    for (Shape const& shape : deepest_shapes()) {
        std::string const& text = shape.text;
        kernel_test::on_small_stack([&] {
            // Declared inside the lambda so that the book and its trees are also destroyed on the
            // small stack.
            Book b;
            for (unsigned r = 0; r < 1500; ++r)
                b.put(b.s1, 0, r, expression_ptr(new number(1)));
            ::testing::internal::CaptureStderr();
            Cell& c = b.write(text);
            std::string const out = ::testing::internal::GetCapturedStderr();
            // Checked apart from the value, so that a parser complaint shows up as such.
            EXPECT_EQ(out, "") << text.substr(0, 40);
            EXPECT_EQ(Book::shown(c.get_value()), shape.value) << text.substr(0, 40);
            std::string const printed = b.formula(c);
            Kernel::CellContext at(c);
            std::string const xml = (*c.c_ptr())->xml_string(at);
            // Written to a second cell, so the first tree stays in place while its printed text is
            // parsed.
            Cell& again = b.write(printed, 8, 19);
            EXPECT_EQ(b.formula(again), printed) << text.substr(0, 40);
            FormulaParser::FormulaParser parser(&b.book);
            Cell& from_xml = b.cell(7, 30);
            // The flag true has the text read as R1C1, the notation xml_string produced.
            parser.WriteFormula(from_xml, true, xml);
            Kernel::CellContext at_xml(from_xml);
            EXPECT_EQ((*from_xml.c_ptr())->xml_string(at_xml), xml) << text.substr(0, 40);
            // Overwriting the three cells drops their deep trees while still on the small stack.
            b.write("=1");
            b.write("=1", 8, 19);
            b.write("=1", 7, 30);
        });
    }
}

// Calls nested deeper than the parser takes, and longer text, fail like unparsable
// text and keep it.
TEST(Limits, DeeperCallsAndLongerTextFailLikeUnparsableText) {
    // One level over the bound; the SUM(( case adds plain brackets, which the bound on calls does
    // not count.
    std::size_t const d = FormulaParser::FormulaParser::max_nesting + 1;
    std::size_t const n = FormulaParser::FormulaParser::max_length;
    struct {
        std::string text;
        char const* message;
    } const cases[] = {
        {"=" + repeat("IF(", d) + "1" + repeat(")", d), "calls nested too deeply (over 64 levels)"},
        {"=" + repeat("SUM((", d) + "1" + repeat("))", d),
         "calls nested too deeply (over 64 levels)"},
        {"=" + repeat("1+", (n - 1) / 2) + "12", "formula text too long (over 8,192 characters)"},
    };
    for (auto const& c : cases) {
        kernel_test::on_small_stack([&] {
            Book b;
            ::testing::internal::CaptureStderr();
            // The value goes through the fixture's default cell, H20, which the diagnostic names
            // and the text is read back from.
            EXPECT_EQ(b.value(c.text), "#N/A");
            std::string const out = ::testing::internal::GetCapturedStderr();
            // The diagnostic quotes the text's first 200 characters.
            EXPECT_EQ(out, "Sheet1!H20: FormulaParser: error in formula, " + c.text.substr(0, 200) +
                               "...\n" + c.message + "\n\n");
            EXPECT_EQ(b.formula(b.cell()), c.text);
        });
    }
    // Exactly as long as the bound is taken.
    Book b;
    // With n = 8,192 this is "=", 4,095 times "1+" and a last "1": 8,192 characters that sum to
    // 4,096.
    std::string const longest = "=" + repeat("1+", (n - 2) / 2) + "1";
    ASSERT_EQ(longest.size(), n);
    EXPECT_EQ(b.value(longest), std::to_string((n - 2) / 2 + 1));
}

// The bound counts characters, not bytes: a text of two-byte characters takes as many of
// them as of one-byte ones, in A1 text and in a file's R1C1 text alike.
TEST(Limits, TextBoundCountsCharacters) {
    std::size_t const n = FormulaParser::FormulaParser::max_length;
    std::string const e = "\xC3\xA9"; // U+00E9, two bytes
    auto len_of = [&](std::size_t count) { return "=LEN(\"" + repeat(e, count) + "\")"; };
    // =LEN("") holds 8 characters.
    struct {
        // The first text has 4,108 characters but 8,208 bytes, so a bound on bytes would refuse
        // it. The next two have exactly 8,192 characters, and the last has one more.
        std::string text;
        std::string value;
    } const cases[] = {
        {len_of(4100), "4100"},
        {len_of(n - 8), std::to_string(n - 8)},
        {"=\"" + repeat(e, n - 5) + "\"&1", "\"" + repeat(e, n - 5) + "1\""},
        {len_of(n - 7), "#N/A"},
    };
    for (auto const& c : cases) {
        // The texts hold no references, so they mean the same in both notations.
        for (bool r1c1 : {false, true}) {
            Book b;
            Cell& cell = b.cell(1, 1);
            ::testing::internal::CaptureStderr();
            FormulaParser::FormulaParser(&b.book).WriteFormula(cell, r1c1, c.text);
            std::string const out = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(Book::shown(cell.get_value()), c.value) << c.text.size() << " " << r1c1;
            bool const refused = c.value == "#N/A";
            EXPECT_EQ(out.find("formula text too long (over 8,192 characters)") !=
                          std::string::npos,
                      refused)
                << c.text.size() << " " << r1c1;
            // Holds for accepted and refused texts alike.
            EXPECT_EQ(b.formula(cell), c.text);
        }
    }
}

} // namespace
