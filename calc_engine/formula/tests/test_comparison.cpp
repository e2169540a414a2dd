#include "operator_fixture.hpp"

#include <sstream>
#include <vector>

using namespace operator_tests;

namespace {

using comparison_operators = OperatorTest;

char const* const comparisons[] = {"=", "<>", "<", "<=", ">", ">="};

// Left and right operand, and the results of = <> < <= > >= in this order (T and
// F for TRUE and FALSE); a single result stands for all six.
struct comparison_row {
    char const* left;
    char const* right;
    char const* results;
};

comparison_row const table[] = {
    // Numbers and date-times by value.
    {"1", "1", "T F F T F T"},
    {"1", "2", "F T T T F F"},
    {"2", "1", "F T F F T T"},
    {"DATE", "2.5", "T F F T F T"},
    {"2.5", "A6", "T F F T F T"},
    {"NaN", "NaN", "F T F F F F"},
    {"NaN", "C1", "F T F F F F"},
    // Kinds: numbers, then texts, then FALSE, then TRUE; no conversion.
    {"1", "\"1\"", "F T T T F F"},
    {"\"1\"", "1", "F T F F T T"},
    {"\"a\"", "1", "F T F F T T"},
    {"1", "TRUE", "F T T T F F"},
    {"TRUE", "1", "F T F F T T"},
    {"FALSE", "99", "F T F F T T"},
    {"\"x\"", "TRUE", "F T T T F F"},
    {"TRUE", "\"z\"", "F T F F T T"},
    {"FALSE", "TRUE", "F T T T F F"},
    {"TRUE", "TRUE", "T F F T F T"},
    // Texts compare ignoring the case of letters, then by bytes.
    {"\"abc\"", "\"ABC\"", "T F F T F T"},
    {"\"ABC\"", "\"abc\"", "T F F T F T"},
    {"\"B\"", "\"a\"", "F T F F T T"},
    {"\"a\"", "\"B\"", "F T T T F F"},
    {"\"b\"", "\"A\"", "F T F F T T"},
    {"\"Ab\"", "\"aBc\"", "F T T T F F"},
    {"\"_\"", "\"a\"", "F T T T F F"},
    {"\"a\"", "\"b\"", "F T T T F F"},
    {"\"ab\"", "\"abc\"", "F T T T F F"},
    {"\"\xE9\"", "\"z\"", "F T F F T T"},
    // A blank is 0, the empty text or FALSE.
    {"0", "C1", "T F F T F T"},
    {"-1", "C1", "F T T T F F"},
    {"C1", "0", "T F F T F T"},
    {"C1", "1", "F T T T F F"},
    {"C1", "-1", "F T F F T T"},
    {"C1", "DATE", "F T T T F F"},
    {"\"\"", "C1", "T F F T F T"},
    {"\"x\"", "C1", "F T F F T T"},
    {"C1", "\"\"", "T F F T F T"},
    {"C1", "\"x\"", "F T T T F F"},
    {"FALSE", "C1", "T F F T F T"},
    {"TRUE", "C1", "F T F F T T"},
    {"C1", "FALSE", "T F F T F T"},
    {"C1", "TRUE", "F T T T F F"},
    {"C1", "C2", "T F F T F T"},
    // Other values: on the left a blank, on the right between numbers and texts,
    // or, against a blank, their text.
    {"", "", "T F F T F T"},
    {"", "1", "F T T T F F"},
    {"", "\"x\"", "F T T T F F"},
    {"{}", "0", "T F F T F T"},
    {"AUTO", "0", "T F F T F T"},
    {"1", "", "F T T T F F"},
    {"1", "AUTO", "F T T T F F"},
    {"\"x\"", "", "F T F F T T"},
    {"TRUE", "AUTO0", "F T F F T T"},
    {"C1", "", "T F F T F T"},
    {"C1", "{}", "F T T T F F"},
    // An array constant stands for its first element.
    {"{1,2,3}", "1", "T F F T F T"},
    {"1", "{0,5}", "F T F F T T"},
    {"{\"b\",\"c\"}", "\"a\"", "F T F F T T"},
    {"{#N/A}", "1", "#N/A"},
    {"{#N/A}", "{#DIV/0!}", "#N/A"},
    // References yield their cells' values.
    {"A1", "2", "T F F T F T"},
    {"A2", "3", "F T F F T T"},
    {"A3", "\"ABC\"", "T F F T F T"},
    {"A4", "TRUE", "T F F T F T"},
    {"A7", "3", "T F F T F T"},
    {"NameA1", "2", "T F F T F T"},
    {"X", "X", "T F F T F T"},
    {"Sheet2!A1", "5", "T F F T F T"},
    // Ranges the formula cell does not cross and unions are no values; a range it crosses
    // is the cell it crosses.
    {"B1:B2", "1", "#VALUE!"},
    {"1", "B1:B2", "#VALUE!"},
    {"NameB1B2", "10", "#VALUE!"},
    {"(A1,B1)", "1", "#VALUE!"},
    {"A18:A22", "0", "T F F T F T"},
    // Errors: the left first.
    {"#N/A", "1", "#N/A"},
    {"1", "#DIV/0!", "#DIV/0!"},
    {"\"abc\"", "#N/A", "#N/A"},
    {"A5", "1", "#DIV/0!"},
    // A range the formula cell does not cross is #VALUE!, the left operand's error.
    {"B1:B2", "#N/A", "#VALUE!"},
    {"GONE!A1", "1", "#REF!"},
    {"#N/A", "#DIV/0!", "#N/A"},
    {"#NULL!", "#NULL!", "#NULL!"},
    {"#DIV/0!", "#N/A", "#DIV/0!"},
    {"A5", "A5", "#DIV/0!"},
    // Failures pass through.
    {"C1", "AUTO", "throws auto_range: std_string not supported"},
    {"", "AUTO", "throws auto_range: std_string not supported"},
    {"THROW", "1", "throws sum: unexpected error"},
    {"#N/A", "THROW", "throws sum: unexpected error"},
};

std::vector<std::string> expected_results(std::string const& results) {
    if (results.rfind("throws", 0) == 0) return std::vector<std::string>(6, results);
    std::vector<std::string> out;
    std::istringstream in(results);
    for (std::string word; in >> word;)
        out.push_back(word == "T" ? "TRUE" : word == "F" ? "FALSE" : word);
    if (out.size() == 1) out.resize(6, out.front());
    return out;
}

TEST_F(comparison_operators, Table) {
    for (comparison_row const& r : table) {
        std::vector<std::string> const expected = expected_results(r.results);
        ASSERT_EQ(expected.size(), 6u) << r.results;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(eval(r.left, comparisons[i], r.right), expected[i])
                << r.left << comparisons[i] << r.right;
    }
}

TEST_F(comparison_operators, RangesGiveTheCellTheFormulaCellCrosses) {
    // The row B1:C1 from a cell of its columns, of any row or sheet; from others #VALUE!.
    struct {
        Cell* cell;
        char const* shown;
    } const cases[] = {{&s1.at(1, 6), "TRUE"},    {&s2.at(1, 3), "TRUE"},
                       {&s1.at(2, 7), "FALSE"},   {&s1.at(7, 0), "#VALUE!"},
                       {&s1.at(0, 0), "#VALUE!"}, {&s2.at(3, 1), "#VALUE!"}};
    for (auto const& c : cases) {
        ops::equal const test(make("B1", ":", "C1"), num(10));
        EXPECT_EQ(describe(test(*c.cell)), c.shown);
    }
}

TEST_F(comparison_operators, TextEqualityIgnoresTheCaseOfLettersOnly) {
    // Letters of every script fold (Unicode's simple case folding); bytes that are no UTF-8
    // are no letters.
    EXPECT_EQ(eval("\"\xE9\"", "=", "\"\xC9\""), "FALSE");
    EXPECT_EQ(eval("\"Élan\"", "=", "\"éLAN\""), "TRUE");
    EXPECT_EQ(eval("\"ΟΔΟΣ\"", "=", "\"οδος\""), "TRUE");
    EXPECT_EQ(eval("\"ı\"", "=", "\"I\""), "FALSE");
    EXPECT_EQ(eval("\"ä\"", "<", "\"B\""), "FALSE");
    EXPECT_EQ(eval("\"Ä\"", "<", "\"ä\""), "FALSE");
    EXPECT_EQ(eval("\"Hello World\"", "=", "\"hELLO wORLD\""), "TRUE");
    EXPECT_EQ(eval("\"abc\"", "=", "\"abcd\""), "FALSE");
}

} // namespace
