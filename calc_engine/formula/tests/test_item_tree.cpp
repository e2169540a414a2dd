/*
 * Checks the way from formula text to item tree: cutting the text into tokens, looking up names in
 * a hash table, grouping by operator and classifying leaves. Token, grouping and failure cases are
 * tables of a text and one expected string; tokens() and item_tree() flatten their results into
 * that string, so a mismatch shows the whole structure. item_tree() also returns the message of a
 * parse error, and "null" for a text that does not begin with "=", which lets trees and failures
 * be compared alike. The closing tests reuse it for a sweep over short texts and for builds on
 * several threads.
 */
#include "case_names.hpp"
#include "parser_fixture.hpp"

#include <boost/algorithm/string/join.hpp>

#include <thread>

using namespace parser_tests;
using FormulaParser::Hashtable;
using FormulaParser::StringSeperator;

namespace {

// Joins the tokens with "|", so "=1+2" reads "=|1|+|2". An empty result may mean no tokens or one
// empty token; the string cannot tell these apart.
std::string tokens(std::string const& text) {
    StringSeperator s(FormulaParser::FormulaParser::InitTokenizer());
    s.Reset(text);
    s.Split();
    return boost::algorithm::join(s.Tokens(), "|");
}

// One row of the token, grouping and failure tables. The text serves as input and also labels the
// test through named_by; what expected holds depends on the table: joined tokens, a rendered tree
// or an error message.
struct Case {
    char const* text;
    char const* expected;
};

// ---- tokens --------------------------------------------------------------------------

Case const token_cases[] = {
    {"=1+2", "=|1|+|2"},
    {"=A1<=B1", "=|A1|<=|B1"},
    {"=A1<>B1", "=|A1|<>|B1"},
    {"=SUM( A1 )", "=|SUM|(| |A1| |)"},
    {"=R[-1]C[2]*2", "=|R[-1]C[2]|*|2"},
    {"={1,2;3,4}", "=|{1,2;3,4}"},
    {"='My Sheet'!A1", "=|'My Sheet'|!|A1"},
    {"='It''s'!A1", "=|'It''s'|!|A1"},
    {"=\"a\"\"b\"&1", "=|\"a\"\"b\"|&|1"},
    {"=\"a,b(c)\"", "=|\"a,b(c)\""},
    {"=#DIV/0!+1", "=|#DIV/0!|+|1"},
    {"=1E+3", "=|1E|+|3"},
    {"=\"open", "=|\"open"},
    {"={\"a}\",1}", "=|{\"a}\",1}"},
    {"=A1  B1", "=|A1| | |B1"},
    {"", ""},
};

// Tokens, Grouping and Failures share the parameter type but stay separate classes, because
// GoogleTest ties an instantiated table to a suite by its fixture: with one class, every table
// would run through every body.
class Tokens : public ::testing::TestWithParam<Case> {};

TEST_P(Tokens, CutAtMarks) {
    EXPECT_EQ(tokens(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, Tokens, ::testing::ValuesIn(token_cases),
                         Testing::named_by(&Case::text));

TEST(Tokenizer, StepsAndPeeks) {
    StringSeperator s(FormulaParser::FormulaParser::InitTokenizer());
    s.Reset("=1+2");
    s.Split();
    // Nothing has been read yet, so stepping back throws while peeking back gives an empty string.
    // The failed step leaves the position alone: the first Next still returns "=".
    EXPECT_THROW(s.Previous(), std::out_of_range);
    EXPECT_EQ(s.PeekPrevious(), "");
    EXPECT_EQ(s.Next(), "=");
    EXPECT_EQ(s.PeekNext(), "1");
    // These two steps pass "1" and "+"; the peek above did not consume "1".
    s.Next();
    s.Next();
    EXPECT_EQ(s.Next(), "2");
    EXPECT_FALSE(s.HasNext());
    EXPECT_EQ(s.PeekNext(), "");
    try {
        s.Next();
        // FAIL records the failure and returns from the test, so reaching it does not run the
        // catch block.
        FAIL();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "StringSeperator: Out of range. Next item doesn't exist");
    }
    // Previous returns the token before the last one read. After "2" that is "+", so the Next that
    // threw did not move the position.
    EXPECT_EQ(s.Previous(), "+");
}

TEST(Tokenizer, OwnMarksLeaveTheSharedOnesAlone) {
    StringSeperator s(FormulaParser::FormulaParser::InitTokenizer());
    // The mark has to be added before Split, which does the cutting. The check through tokens()
    // has to come last: it takes a fresh tokenizer after the addition and must still see "a@b" as
    // one token.
    s.AddDelimiter("@");
    s.Reset("=a@b");
    s.Split();
    EXPECT_EQ(boost::algorithm::join(s.Tokens(), "|"), "=|a|@|b");
    EXPECT_EQ(tokens("=a@b"), "=|a@b");
}

// ---- name tables ----------------------------------------------------------------------

TEST(Hashtable, TextHashIgnoresCase) {
    EXPECT_EQ(FormulaParser::TextHash(""), 0);
    // The second character weighs 25 times the first: 65 + 66 * 25 = 1715.
    EXPECT_EQ(FormulaParser::TextHash("AB"), 'A' + 'B' * 25);
    EXPECT_EQ(FormulaParser::TextHash("sheet1"), FormulaParser::TextHash("SHEET1"));
}

// Sixteen names fill all sixteen slots and stay findable. The next insert gives up on iteration
// 17, one past the table size, and names the rejected value. A table of size 0 is refused on
// construction.
TEST(Hashtable, FullTableFails) {
    Hashtable<std::string> t(16, 3, 8);
    for (int i = 0; i < 16; ++i)
        t.Insert("k" + std::to_string(i));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(t.Find("k" + std::to_string(i)));
    try {
        t.Insert("extra");
        FAIL();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "Hashtable: out of range. Iteration:17 Table Size: 16 value: extra");
    }
    EXPECT_THROW(Hashtable<std::string>(0, 3, 8), std::out_of_range);
}

// Lookup compares spelling exactly although the hash ignores case: "sheet1" hashes like the stored
// "Sheet1" and is still not found.
TEST(Hashtable, ExactMatch) {
    Hashtable<std::string> t(4, 5, 9);
    t.Insert("Sheet1");
    EXPECT_TRUE(t.Find("Sheet1"));
    EXPECT_FALSE(t.Find("sheet1"));
    EXPECT_FALSE(t.Find("Sheet2"));
}

// Quadratic probing alone misses free slots of the parser's table sizes; every
// valid set of names still fits.
TEST(Hashtable, NameTablesAlwaysFindAFreeSlot) {
    for (int n = 1; n <= 60; ++n)
        for (int c2 : {9, 12}) {
            // The table gets exactly as many slots as there are names below, so the last insert
            // has to reach the single slot left.
            Hashtable<std::string> t(3 * n + 1, 5, c2);
            // Names that all hash alike: the worst case for one probe sequence.
            std::vector<std::string> names;
            // Builds 3n+1 distinct names of equal length by moving one "A" through a run of "X".
            // For n = 1 they are AXXX, XAXX, XXAX and XXXA, for 4 slots.
            for (int i = 0; i <= 3 * n; ++i)
                names.push_back(std::string(static_cast<std::size_t>(i), 'X') + "A" +
                                std::string(static_cast<std::size_t>(3 * n - i), 'X'));
            for (auto const& name : names)
                ASSERT_NO_THROW(t.Insert(name)) << n << " " << name;
            for (auto const& name : names)
                EXPECT_TRUE(t.Find(name));
        }
}

// ---- grouping -------------------------------------------------------------------------

Case const grouping_cases[] = {
    {"=-2^2", "((-2)^2)"},
    {"=2^-1", "(2^(-1))"},
    {"=2^3^2", "((2^3)^2)"},
    {"=1-2-3", "((1-2)-3)"},
    {"=8/4/2", "((8/4)/2)"},
    {"=1+2+3", "((1+2)+3)"},
    {"=2*3*4", "((2*3)*4)"},
    {"=1&2&3", "((1&2)&3)"},
    {"=1+2-3", "((1+2)-3)"},
    {"=2*3/4", "((2*3)/4)"},
    {"=1-2+3", "((1-2)+3)"},
    {"=8/4*2", "((8/4)*2)"},
    {"=1+2*3", "(1+(2*3))"},
    {"=1*2+3", "((1*2)+3)"},
    {"=1+2&3", "((1+2)&3)"},
    {"=2*3&\"x\"", "((2*3)&\"x\")"},
    {"=2+3*4&\"\"", "((2+(3*4))&\"\")"},
    {"=1&2+3", "(1&(2+3))"},
    {"=1&2=12", "((1&2)=12)"},
    {"=1=2=3", "((1=2)=3)"},
    {"=5>3=TRUE", "((5>3)=TRUE)"},
    {"=1<2>0", "((1<2)>0)"},
    {"=50%*2", "((50%)*2)"},
    {"=-50%", "((-50)%)"},
    {"=2^3%", "(2^(3%))"},
    {"=-2^2%", "((-2)^(2%))"},
    {"=A1:B2 B1:C3", "((A1:B2) (B1:C3))"},
    {"=A1 B1+1", "((A1 B1)+1)"},
    {"=Sheet1!A1:B2", "((Sheet1!A1):B2)"},
    {"=Sheet1!A1:Sheet1!B2", "((Sheet1!A1):(Sheet1!B2))"},
    {"='My Sheet'!A1", "(My Sheet!A1)"},
    {"='It''s'!A1", "(It's!A1)"},
    {"=1*-2", "(1*(-2))"},
    {"=1--2", "(1-(-2))"},
    {"=+A1", "(+A1)"},
    {"=50%-1", "((50%)-1)"},
    {"=SUM(A1,B1)", "SUM[A1,B1]"},
    {"=SUM()", "SUM[]"},
    {"=SUM(,1)", "SUM[_,1]"},
    {"=SUM(1,,2)", "SUM[1,_,2]"},
    {"=SUM(1,)", "SUM[1,_]"},
    {"=IF(A1,,)", "IF[A1,_,_]"},
    {"=(1,2)", "{1,2}"},
    {"=A1,B1", "{A1,B1}"},
    {"=(1)", "{1}"},
    {"=()", "{}"},
    {"=A1 +1", "(A1+1)"},
    {"=A1  B1", "(A1 B1)"},
    {"=SUM(A1, B1)", "SUM[A1,B1]"},
    {"=SUM( A1 )", "SUM[A1]"},
    {"=A1 (B1)", "(A1 {B1})"},
    // A word before a space is a name, which the space intersects.
    {"=SUM (1)", "(SUM {1})"},
    {"=(A1,B1) C1", "({A1,B1} C1)"},
    {"=A1:A5 #REF!", "((A1:A5) #REF!)"},
    {"=#REF! B1", "(#REF! B1)"},
    {"=#REF! +1", "(#REF!+1)"},
    {"=1E+3", "1E+3"},
    {"=1.5E-2*2", "(1.5E-2*2)"},
    {"=2E3", "2E3"},
    {"=E5", "E5"},
    {"=SUM(1E)", "SUM[1E]"},
    {"=A:A", "(A:A)"},
    {"=1:3", "(1:3)"},
    {"=-(1+2)*3", "((-{(1+2)})*3)"},
    {"=ROUND(-A1%,2)^2", "(ROUND[((-A1)%),2]^2)"},
    {"=1=2+3", "(1=(2+3))"},
    {"=1+2=3+4", "((1+2)=(3+4))"},
    {"=2^3*4", "((2^3)*4)"},
    {"=1/2^3", "(1/(2^3))"},
    {"=1-2*3", "(1-(2*3))"},
    {"=A1:B2^2", "((A1:B2)^2)"},
    {"=2^A1:B2", "(2^(A1:B2))"},
    {"=-A1:B2", "(-(A1:B2))"},
    {"=-A1 B1", "(-(A1 B1))"},
    {"=A1:B2%", "((A1:B2)%)"},
    {"=A1 B1 C1", "((A1 B1) C1)"},
    {"=A1 -2", "(A1-2)"},
    {"A1+1", "null"},
    {"", "null"},
    {" =1", "null"},
};

class Grouping : public ::testing::TestWithParam<Case> {};

// Expected trees put each operator in parentheses, arguments in square brackets with "_" for an
// omitted one, and parenthesised or comma lists in braces. From tightest to loosest the cases bind
// reference operators, sign, percent, power, product, sum, "&", comparison. Equal ranks group from
// the left: "=2^3^2" is (2^3)^2, 64 and not 512, and "=-2^2" squares -2.
TEST_P(Grouping, ItemTree) {
    EXPECT_EQ(item_tree(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ItemTree, Grouping, ::testing::ValuesIn(grouping_cases),
                         Testing::named_by(&Case::text));

// ---- classification -------------------------------------------------------------------

struct Kinds {
    // The notation decides the kind: "A1" is a reference in A1 text but a defined name in R1C1
    // text.
    char const* text;
    bool r1c1;
    Item::Kind kind;
    char const* item_text;
};

// A1 references end at column IV, 9 * 26 + 22 = 256, and row 65536. "IW1" would be column 257, so
// it reads as a name.
Kinds const kind_cases[] = {
    {"=A1", false, Item::reference, "A1"},
    {"=$A$1", false, Item::reference, "$A$1"},
    {"=a1", false, Item::reference, "a1"},
    {"=AZ1", false, Item::reference, "AZ1"},
    {"=HW1", false, Item::reference, "HW1"},
    {"=IV65536", false, Item::reference, "IV65536"},
    {"=IW1", false, Item::defined_name, "IW1"},
    {"=AAA1", false, Item::defined_name, "AAA1"},
    {"=A", false, Item::defined_name, "A"},
    {"=1", false, Item::constant, "1"},
    {"=R1C1", true, Item::reference, "R1C1"},
    {"=RC", true, Item::reference, "RC"},
    {"=R[-1]C", true, Item::reference, "R[-1]C"},
    {"=R", true, Item::reference, "R"},
    {"=C[2]", true, Item::reference, "C[2]"},
    {"=R1.5", true, Item::defined_name, "R1.5"},
    {"=CC", true, Item::defined_name, "CC"},
    {"=R[1", true, Item::constant, "R[1"},
    {"=R[]", true, Item::constant, "R[]"},
    {"=rc", true, Item::reference, "rc"},
    {"=A1", true, Item::defined_name, "A1"},
    {"=#N/A", false, Item::error_literal, "#N/A"},
    {"={1,2}", false, Item::array_constant, "{1,2}"},
    {"=\"x\"", false, Item::constant, "\"x\""},
    {"=Total", false, Item::defined_name, "Total"},
    {"=total", false, Item::defined_name, "total"},
    {"=_x.y2", false, Item::defined_name, "_x.y2"},
    {"=true", false, Item::constant, "true"},
};

class Classify : public ::testing::TestWithParam<Kinds> {};

TEST_P(Classify, Leaf) {
    // Holds only "Total", yet "=A" and "=total" are expected as defined names too, so that kind
    // does not depend on an exact entry here.
    Hashtable<std::string> names(4, 5, 12);
    names.Insert("Total");
    FormulaParser::ItemTreeBuilder b(GetParam().text, GetParam().r1c1, &names);
    auto const root = FormulaParser::FormulaParser::BuildItemTree(b);
    ASSERT_TRUE(root);
    // The root wraps the formula's single item. Asserting the count first keeps the index below
    // from reading an empty list.
    ASSERT_EQ(root->Children().size(), 1u);
    Item const& leaf = *root->Children()[0];
    EXPECT_EQ(leaf.kind, GetParam().kind);
    EXPECT_EQ(leaf.text, GetParam().item_text);
}

INSTANTIATE_TEST_SUITE_P(ItemTree, Classify, ::testing::ValuesIn(kind_cases),
                         Testing::named_by([](Kinds const& k) {
                             // "=A1" stands in the table under both notations; the prefix tells
                             // the two tests apart.
                             return std::string(k.r1c1 ? "R1C1 " : "A1 ") + k.text;
                         }));

// Asking a leaf for children throws instead of giving an empty list, so code that walks a tree
// must look at the kind first.
TEST(ItemTree, LeavesHaveNoChildren) {
    Item leaf(Item::constant, "1");
    try {
        leaf.Children();
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "runtime_error:unable to fetch children of item.");
    }
}

// ---- failures -------------------------------------------------------------------------

Case const failure_cases[] = {
    {"=1*/2", "not a formula"},
    {"=*1", "not a formula"},
    {"=1+", "not a formula"},
    {"=1,-", "not a formula"},
    {"=1,%", "not a formula"},
    {"=SUM(1,-)", "not a formula"},
    {"=SUM(1", "not a formula"},
    {"=(", "not a formula"},
    {"=SUM((1)", "not a formula"},
    {"=", "not a formula"},
    {"=,1", "not a formula"},
    {"=+,1", "not a formula"},
    {"=1)", "not a formula"},
    {"=1,", "not a formula"},
    {"=1 2", "not a formula"},
    {"=A1(", "not a formula"},
    {"=1(2)", "not a formula"},
    {"=\"a\"(2)", "not a formula"},
    {"=(1)(2)", "not a formula"},
    {"=%", "not a formula"},
    {"=1+)", "not a formula"},
    {"=)", "not a formula"},
    // A word R1C1 reads as a reference stands for no name in A1 text.
    {"=R1C1", "a reference of R1C1 text where a name should stand"},
    {"=Sheet1!rc+1", "a reference of R1C1 text where a name should stand"},
    {"=R1C(2)", "a reference of R1C1 text where a name should stand"},
};

class Failures : public ::testing::TestWithParam<Case> {};

// item_tree() hands back the error's message in place of a tree, so the expected column holds
// messages and a text that parsed by mistake would show its tree.
TEST_P(Failures, LogicError) {
    EXPECT_EQ(item_tree(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ItemTree, Failures, ::testing::ValuesIn(failure_cases),
                         Testing::named_by(&Case::text));

// Malformed texts of every short combination end, each in a tree or a logic error.
TEST(ItemTree, EveryShortTextEnds) {
    char const alphabet[] = {'1', 'A', '(', ')', ',', '-', '+', '%', '*', ' ', '!', ':', '"', '\''};
    std::vector<std::string> texts{"="};
    std::size_t checked = 0;
    for (int length = 0; length < 4; ++length) {
        std::vector<std::string> longer;
        for (auto const& t : texts)
            for (char c : alphabet) {
                // Each round appends every character to every text of the round before, so all
                // texts of one to four characters after "=" are tried.
                std::string const u = t + c;
                std::string const r = item_tree(u);
                EXPECT_FALSE(r.empty());
                ++checked;
                longer.push_back(u);
            }
        texts.swap(longer);
    }
    // Fourteen characters give 14 + 196 + 2744 + 38416 = 41370 texts. Without the four-character
    // round only 2954 would be checked, so the bound guards the loop itself.
    EXPECT_GT(checked, 30000u);
}

// Builders keep their own state: trees built on several threads at once, over the
// tables filled once, match those built on one.
TEST(ItemTree, ParallelBuildsAgree) {
    // The single-threaded results come first, as the reference the threads only read.
    std::vector<std::string> expected;
    for (Case const& c : grouping_cases)
        expected.push_back(item_tree(c.text));
    std::vector<std::thread> threads;
    // Each thread counts in its own element, and the vector is sized before any thread starts, so
    // no lock is needed. The counts are read only after every join.
    std::vector<int> mismatches(4, 0);
    // The index is captured by value because the loop changes it while earlier threads are
    // running.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t i = 0; i < expected.size(); ++i)
                    if (item_tree(grouping_cases[i].text) != expected[i])
                        ++mismatches[static_cast<std::size_t>(t)];
        });
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

} // namespace
