#include <orvex/conventions/text_match.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Orvex::Spreadsheet::Expression {
namespace {

TEST(TextMatch, WildcardsMatchTheWholeTextWithoutCase) {
    struct row {
        char const* pattern;
        char const* text;
        bool matches;
    } const rows[] = {
        {"ab?", "ABC", true},       {"ab?", "abcd", false},
        {"a*", "a*", true},         {"a~*", "a*", true},
        {"a~*", "ab", false},       {"a~?", "a?", true},
        {"~~", "~", true},          {"*c", "abc", true},
        {"*c", "abcd", false},      {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false}, {"", "", true},
        {"", "a", false},           {"*", "", true},
        {"?", "é", true},           {"??", "é", false},
        {"gr??e", "Größe", true},   {"***a", "ba", true},
    };
    for (auto const& r : rows)
        EXPECT_EQ(wildcard_match(r.pattern, r.text), r.matches)
            << r.pattern << " against " << r.text;
}

TEST(TextMatch, FindReturnsTheFirstMatchingStart) {
    EXPECT_EQ(wildcard_find("C?", "abcd"), 2u);
    EXPECT_EQ(wildcard_find("b*d", "abcdbd", 2), 4u);
    EXPECT_EQ(wildcard_find("x", "abc"), std::string_view::npos);
    EXPECT_EQ(wildcard_find("", "abc", 1), 1u);
    EXPECT_EQ(wildcard_find("?", "Éa"), 0u);
    EXPECT_EQ(wildcard_find("a*c", "xabxbc"), 1u);
    EXPECT_EQ(wildcard_find("b*c", "abab"), std::string_view::npos);
    EXPECT_EQ(wildcard_find("x?*z", "xyxxyz"), 0u);
    EXPECT_EQ(wildcard_find("*c", "abc", 1), 1u);
    EXPECT_EQ(wildcard_find("?b*d", "abcabd"), 0u);
}

TEST(TextMatch, FoldingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(fold_case("AbC-Ä"), "abc-Ä");
    EXPECT_TRUE(equal_folded("Rate", "rATE"));
    EXPECT_FALSE(equal_folded("Rate", "Rates"));
    EXPECT_LT(compare_folded("apple", "Banana"), 0);
    EXPECT_GT(compare_folded("b", "A"), 0);
    EXPECT_EQ(compare_folded("ab", "AB"), 0);
    EXPECT_LT(compare_folded("ab", "abc"), 0);
}

TEST(TextMatch, TruthTextsAreWholeWordsInAnyCase) {
    bool truth = false;
    EXPECT_TRUE(read_truth("tRUE", truth));
    EXPECT_TRUE(truth);
    EXPECT_TRUE(read_truth("False", truth));
    EXPECT_FALSE(truth);
    truth = true;
    for (char const* other : {"", "t", "true ", "yes", "1"})
        EXPECT_FALSE(read_truth(other, truth)) << other;
    EXPECT_TRUE(truth);
}

TEST(TextMatch, CodePointsCountUtf8Characters) {
    EXPECT_EQ(code_points("Größe"), 5u);
    EXPECT_EQ(code_points(""), 0u);
    EXPECT_EQ(code_points("\x80\x80"
                          "a"),
              3u);
    EXPECT_EQ(code_point_offset("Größe", 3), 4u);
    EXPECT_EQ(code_point_offset("Größe", 9), 7u);
}

// Each length of UTF-8 at its bounds; what UTF-8 cannot encode is U+FFFD.
TEST(TextMatch, Utf8EncodesEveryCodePoint) {
    struct {
        char32_t code;
        std::string text;
    } const cases[] = {{0x41, "A"},
                       {0x7F, "\x7F"},
                       {0x80, "\xC2\x80"},
                       {0xFF, "\xC3\xBF"},
                       {0x7FF, "\xDF\xBF"},
                       {0x800, "\xE0\xA0\x80"},
                       {0xFFFF, "\xEF\xBF\xBF"},
                       {0x10000, "\xF0\x90\x80\x80"},
                       {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                       {0x110000, "\xEF\xBF\xBD"},
                       {0xD800, "\xEF\xBF\xBD"},
                       {0xDFFF, "\xEF\xBF\xBD"}};
    for (auto const& c : cases) {
        std::string text = "x";
        append_utf8(text, c.code);
        EXPECT_EQ(text, "x" + c.text) << std::hex << std::uint32_t(c.code);
    }
}

// An excerpt keeps 200 characters, cutting between characters, never inside one.
TEST(TextMatch, ExcerptsKeepTheFirst200Characters) {
    std::string const short_text(200, 'x'), long_text(1 << 20, 'x');
    EXPECT_EQ(excerpt(short_text), short_text);
    EXPECT_EQ(excerpt(long_text), short_text + "...");
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xB6";
    EXPECT_EQ(excerpt(umlauts), umlauts.substr(0, 400) + "...");
    EXPECT_EQ(excerpt(""), "");
}

} // namespace
} // namespace Orvex::Spreadsheet::Expression
