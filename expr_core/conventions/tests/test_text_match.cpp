/*
 * Checks how text is matched, folded, ordered, case-mapped and converted between UTF-8, UTF-16 and
 * code points. Most tests walk a table of inputs with expected results, and the failure message
 * names the row. Characters are the unit for wildcards and counts, while offsets passed in and
 * returned are byte positions in UTF-8. Ill-formed bytes run through the tables as well, since
 * matching, folding and case mapping keep them as they are, whereas decoding turns them into
 * U+FFFD. The comparison tests use fold_case and upper_case as the reference, so a change to
 * either form also changes the order expected of the comparisons.
 */
#include <orvex/conventions/text_match.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Expression {
namespace {

TEST(TextMatch, WildcardsMatchTheWholeTextWithoutCase) {
    struct row {
        char const* pattern;
        char const* text;
        bool matches;
    } const rows[] = {
        {"ab?", "ABC", true},
        {"ab?", "abcd", false},
        {"a*", "a*", true},
        {"a~*", "a*", true},
        {"a~*", "ab", false},
        {"a~?", "a?", true},
        {"~~", "~", true},
        {"*c", "abc", true},
        {"*c", "abcd", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"?", "é", true},
        {"??", "é", false},
        {"gr??e", "Größe", true},
        {"***a", "ba", true},
        {"?ü*", "MÜLLER", true},
        {"é*", "ÉCOLE", true},
        {"ñ*", "Ñu", true},
        {"~Ü?", "üx", true},
        {"*Σ", "οδος", true},
        {"i*", "İx", false},
        {"\x80?", "\x80z", true},
        {"?", "\x80", true},
        {"\x80", "\xC2\x80", false},
        {"\xC3", "\xC3\x89", false},
    };
    for (auto const& r : rows)
        EXPECT_EQ(wildcard_match(r.pattern, r.text), r.matches)
            << r.pattern << " against " << r.text;
}

TEST(TextMatch, FindReturnsTheFirstMatchingStart) {
    // Unlike wildcard_match, the pattern may stop before the text does: "C?" is satisfied by "cd"
    // at offset 2.
    EXPECT_EQ(wildcard_find("C?", "abcd"), 2u);
    // The search begins at byte 2, past the b at 1, yet the result counts from the start of the
    // text: b at 4, then d at 5.
    EXPECT_EQ(wildcard_find("b*d", "abcdbd", 2), 4u);
    EXPECT_EQ(wildcard_find("x", "abc"), std::string_view::npos);
    // An empty pattern matches at once, so the start offset itself comes back.
    EXPECT_EQ(wildcard_find("", "abc", 1), 1u);
    EXPECT_EQ(wildcard_find("?", "Éa"), 0u);
    EXPECT_EQ(wildcard_find("a*c", "xabxbc"), 1u);
    EXPECT_EQ(wildcard_find("b*c", "abab"), std::string_view::npos);
    // The earliest start wins even if a later one gives a shorter match: x, y, then the star takes
    // "xxy" up to the final z.
    EXPECT_EQ(wildcard_find("x?*z", "xyxxyz"), 0u);
    EXPECT_EQ(wildcard_find("*c", "abc", 1), 1u);
    EXPECT_EQ(wildcard_find("?b*d", "abcabd"), 0u);
    EXPECT_EQ(wildcard_find("Ü", "müller"), 1u);
    // Offsets are bytes: Ü fills 0 and 1, so the two l's stand at 2 and 3, and starting at 3 finds
    // the second.
    EXPECT_EQ(wildcard_find("L", "Ülle", 3), 3u);
    // Three Greek letters of two bytes each precede the sigma, hence 6.
    EXPECT_EQ(wildcard_find("ς", "ΟΔΟΣ"), 6u);
}

// Unicode's simple case folding: letters of every script, the three sigmas alike, the Kelvin
// sign as K; the dotted and dotless i of Turkish and ß beside ss stay apart, as both
// established programs keep them.
TEST(TextMatch, FoldingMatchesLettersOfEveryScript) {
    EXPECT_EQ(fold_case("AbC-Ä"), "abc-ä");
    // Folding can shorten a text: ẞ goes from three bytes to two and the Kelvin sign from three to
    // one. Texts of unequal byte length can therefore be equal, and a length check cannot rule
    // equality out.
    EXPECT_EQ(fold_case("ΟΔΟΣ Ǆ ẞ \u212A"), "οδοσ ǆ ß k");
    struct {
        char const* a;
        char const* b;
        bool equal;
    } const pairs[] = {
        {"Rate", "rATE", true},
        {"Rate", "Rates", false},
        {"MÜLLER", "müller", true},
        {"ÉCOLE", "école", true},
        {"ΟΔΟΣ", "οδος", true},
        {"σ", "ς", true},
        {"Москва", "МОСКВА", true},
        {"ǅ", "ǆ", true},
        {"Ǆ", "ǅ", true},
        {"ß", "ẞ", true},
        {"ß", "ss", false},
        {"ı", "I", false},
        {"İ", "i", false},
        {"\u212A", "k", true},
        {"ᾼ", "ᾳ", true},
        {"𐐀", "𐐨", true},
        {"ﬁ", "FI", false},
        {"\x80", "\x80", true},
        {"\x80", "\xC2\x80", false},
        {"a\xC3", "A\xC3", true},
        {"é", "e\u0301", false},
    };
    // Each pair is judged by the direct comparison and by the folded forms, which keeps
    // equal_folded and fold_case in step.
    for (auto const& p : pairs) {
        EXPECT_EQ(equal_folded(p.a, p.b), p.equal) << p.a << " and " << p.b;
        EXPECT_EQ(fold_case(p.a) == fold_case(p.b), p.equal) << p.a << " and " << p.b;
    }
    // Raw bytes would put "Banana" first, as B is 0x42 and a is 0x61; folding makes it a against
    // b.
    EXPECT_LT(compare_folded("apple", "Banana"), 0);
    EXPECT_GT(compare_folded("b", "A"), 0);
    EXPECT_EQ(compare_folded("ab", "AB"), 0);
    EXPECT_LT(compare_folded("ab", "abc"), 0);
    EXPECT_LT(compare_folded("Äpfel", "äpfelbaum"), 0);
    EXPECT_GT(compare_folded("Ñu", "ñ"), 0);
}

// Either comparison orders two texts as their forms (fold_case's, upper_case's) order byte
// by byte: over ASCII, letters past it, forms of other lengths and ill-formed bytes.
TEST(TextMatch, ComparisonsOrderAsTheFormsOrder) {
    // Texts apart at "|".
    std::string const joined =
        "|a|A|_x|b|ab|é|É|ÉCOLE|école|ecole|\u212A|k|K|ς|Σ|σa|ß|ẞ|ss|İ|i|ı|€|\xE2\x82|\xE2\x82x|"
        "\xE2|\x80|\xC3|\xFF|ǅ|ǆ|Ǆx|𐐀|\xF0\x90|Müller|mü|MÜLLERx|z|\x7F|日本|日|\xE2\x84|"
        "\xE2\x84\xAA|\xE2\x84\xAAx|\xC3\x84\xC3";
    // The list begins with a bar, so its first text is empty. The piece is stored before the end
    // test, because the last one has no bar after it; substr then clamps the oversized length.
    std::vector<std::string> texts;
    for (std::size_t at = 0, bar;; at = bar + 1) {
        bar = joined.find('|', at);
        texts.push_back(joined.substr(at, bar - at));
        if (bar == std::string::npos) break;
    }
    // The size of what std::string::compare returns is unspecified, so only its sign is used. The
    // results under test are not reduced, which holds them to exactly -1, 0 or 1.
    auto const sign = [](int x) { return x < 0 ? -1 : x > 0 ? 1 : 0; };
    // Pairing the list with itself covers both orders of every pair and each text against itself.
    for (std::string const& a : texts)
        for (std::string const& b : texts) {
            EXPECT_EQ(compare_folded(a, b), sign(fold_case(a).compare(fold_case(b))))
                << a << " and " << b;
            EXPECT_EQ(equal_folded(a, b), fold_case(a) == fold_case(b)) << a << " and " << b;
            // The two orders differ: "_x" (0x5F) comes before "a" when folded to 0x61, but after
            // it when upper-cased to 0x41. Likewise ß and ẞ are equal when folded, yet each keeps
            // its own upper-case form.
            EXPECT_EQ(compare_upper_cased(a, b), sign(upper_case(a).compare(upper_case(b))))
                << a << " and " << b;
        }
}

// Upper, lower and proper case by Unicode's simple mappings; a capital sigma ending a word
// lower-cases to ς; PROPER's word is a run of letters of any script (a combining mark ends
// one, as in both established programs), and its first letter takes the upper-case form (ǆ
// becomes Ǆ, not the title form ǅ, as there too); ill-formed bytes stay.
TEST(TextMatch, CaseMapsLettersOfEveryScript) {
    // An apostrophe ends a word for proper_case but not for the sigma rule: "ΑΣ'Α" gives "Ασ'Α",
    // where σ stays medial although the next Α is a capital. A lone Σ has no letter before it and
    // becomes σ. Ideographs count as letters, so "日本語abc" stays one word; circled letters have
    // case but form no word, so both in "ⓐⓑ" are raised. A first letter without a simple
    // upper-case form, such as ﬁ, stays, and the s after it remains small.
    struct {
        char const* text;
        char const* upper;
        char const* lower;
        char const* proper;
    } const cases[] = {
        {"Müller", "MÜLLER", "müller", "Müller"},
        {"straße", "STRAßE", "straße", "Straße"},
        {"josé garcía", "JOSÉ GARCÍA", "josé garcía", "José García"},
        {"ÉCOLE", "ÉCOLE", "école", "École"},
        {"müller-lüdenscheidt", "MÜLLER-LÜDENSCHEIDT", "müller-lüdenscheidt",
         "Müller-Lüdenscheidt"},
        {"ñandú ñu", "ÑANDÚ ÑU", "ñandú ñu", "Ñandú Ñu"},
        {"δέλτα x", "ΔΈΛΤΑ X", "δέλτα x", "Δέλτα X"},
        {"ΟΔΟΣ ΣΟΦΟΣ Σ", "ΟΔΟΣ ΣΟΦΟΣ Σ", "οδος σοφος σ", "Οδος Σοφος Σ"},
        {"ὈΔΥΣΣΕΎΣ", "ὈΔΥΣΣΕΎΣ", "ὀδυσσεύς", "Ὀδυσσεύς"},
        {"ΑΣ'Α ΑΣ' ΑΣ1", "ΑΣ'Α ΑΣ' ΑΣ1", "ασ'α ας' ας1", "Ασ'Α Ας' Ας1"},
        {"σοφός ς", "ΣΟΦΌΣ Σ", "σοφός ς", "Σοφός Σ"},
        {"москва кремль", "МОСКВА КРЕМЛЬ", "москва кремль", "Москва Кремль"},
        {"İSTANBUL ıi", "İSTANBUL II", "istanbul ıi", "İstanbul Ii"},
        {"ǆemal ǅ Ǳ", "ǄEMAL Ǆ Ǳ", "ǆemal ǆ ǳ", "Ǆemal Ǆ Ǳ"},
        {"ßa ẞ", "ßA ẞ", "ßa ß", "ßa ẞ"},
        {"ﬁsh ŉ ᾳ", "ﬁSH ŉ ᾼ", "ﬁsh ŉ ᾳ", "ﬁsh ŉ ᾼ"},
        {"k\u0303a", "K\u0303A", "k\u0303a", "K\u0303A"},
        {"日本語abc dEF", "日本語ABC DEF", "日本語abc def", "日本語abc Def"},
        {"𐐨𐐩 𐐨", "𐐀𐐁 𐐀", "𐐨𐐩 𐐨", "𐐀𐐩 𐐀"},
        {"ⓐⓑ ⅰ x", "ⒶⒷ Ⅰ X", "ⓐⓑ ⅰ x", "ⒶⒷ Ⅰ X"},
        {"o'neil 2nd", "O'NEIL 2ND", "o'neil 2nd", "O'Neil 2Nd"},
        {"a\xC3(b\x80\xE2\x82 é", "A\xC3(B\x80\xE2\x82 É", "a\xC3(b\x80\xE2\x82 é",
         "A\xC3(B\x80\xE2\x82 É"},
        {"x\x80y\xC3", "X\x80Y\xC3", "x\x80y\xC3", "X\x80Y\xC3"},
        {"", "", "", ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(upper_case(c.text), c.upper) << c.text;
        EXPECT_EQ(lower_case(c.text), c.lower) << c.text;
        EXPECT_EQ(proper_case(c.text), c.proper) << c.text;
    }
}

TEST(TextMatch, TruthTextsAreWholeWordsInAnyCase) {
    bool truth = false;
    EXPECT_TRUE(read_truth("tRUE", truth));
    EXPECT_TRUE(truth);
    EXPECT_TRUE(read_truth("False", truth));
    EXPECT_FALSE(truth);
    // Preset to true so that a rejected text which still wrote false would show in the last check.
    truth = true;
    for (char const* other : {"", "t", "true ", "yes", "1"})
        EXPECT_FALSE(read_truth(other, truth)) << other;
    EXPECT_TRUE(truth);
}

TEST(TextMatch, CodePointsCountUtf8Characters) {
    EXPECT_EQ(code_points("Größe"), 5u);
    EXPECT_EQ(code_points(""), 0u);
    // The literal is split because a is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(code_points("\x80\x80"
                          "a"),
              3u);
    // G and r take one byte each and ö two, so three characters end at byte 4. A count beyond the
    // text, as in the next check, gives its size, 7.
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
        // The leading x shows that encoding appends and leaves earlier text alone.
        std::string text = "x";
        append_utf8(text, c.code);
        EXPECT_EQ(text, "x" + c.text) << std::hex << std::uint32_t(c.code);
    }
}

// Each length at its bounds, and every kind of ill-formed sequence: each byte that starts no
// well-formed character is one U+FFFD, and reading goes on at the byte after it.
TEST(TextMatch, Utf8DecodesEachByteThatStartsNoCharacterAsReplacement) {
    struct {
        char const* name;
        std::string text;
        std::vector<char32_t> codes;
    } const cases[] = {
        {"ascii", "A\x7F", {0x41, 0x7F}},
        {"two bytes", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
        {"three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
        {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
        {"stray continuation",
         "\x80"
         "a",
         {0xFFFD, 0x61}},
        {"cut short",
         "\xE2\x82"
         "a",
         {0xFFFD, 0xFFFD, 0x61}},
        {"cut at the end", "\xF0\x9F\x98", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"overlong", "\xC0\xAF\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"no lead byte", "\xF8\xFF", {0xFFFD, 0xFFFD}},
        {"replacement itself", "\xEF\xBF\xBD", {0xFFFD}},
    };
    for (auto const& c : cases) {
        std::vector<char32_t> codes;
        std::size_t valid = 0;
        for (std::size_t at = 0; at < c.text.size();) {
            utf8_char const one = decode_utf8(c.text, at);
            // A length of zero would keep the loop at the same byte forever, so this assertion
            // leaves the test at once.
            ASSERT_GE(one.length, 1u) << c.name;
            codes.push_back(one.code);
            // Adds up only the bytes of well-formed characters; the sum equals the text's size
            // exactly when nothing was ill-formed.
            valid += one.valid ? one.length : 0;
            at += one.length;
        }
        EXPECT_EQ(codes, c.codes) << c.name;
        EXPECT_EQ(code_points(c.text), c.codes.size()) << c.name;
        // Well-formed text decodes whole; re-encoding it gives it back.
        std::string again;
        for (char32_t code : codes)
            append_utf8(again, code);
        // Ill-formed text cannot come back: each bad byte is re-encoded as the three bytes of
        // U+FFFD, so "\xF8\xFF" would grow from two bytes to six.
        if (valid == c.text.size()) {
            EXPECT_EQ(again, c.text) << c.name;
        }
    }
    // Both calls concern U+FFFD, so the code alone cannot tell a bad byte from a real replacement
    // character; the valid flag does.
    EXPECT_FALSE(decode_utf8("\x80", 0).valid);
    EXPECT_TRUE(decode_utf8("\xEF\xBF\xBD", 0).valid);
}

// Surrogate pairs are one character, across pieces too; a lone surrogate is U+FFFD.
TEST(TextMatch, Utf16PairsSurrogates) {
    struct {
        char const* name;
        std::u16string units;
        std::string text;
    } const cases[] = {
        {"plain", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone low", {u'x', 0xDC00, u'y'}, "x\xEF\xBF\xBDy"},
        {"high before no low", {0xD83D, u'y'}, "\xEF\xBF\xBDy"},
        {"two highs", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"high at the end", {u'x', 0xD83D}, "x\xEF\xBF\xBD"},
    };
    for (auto const& c : cases) {
        std::string text;
        // The pairing object holds a pending high surrogate between calls, so each case starts
        // with a fresh one.
        utf16_pairing pairs;
        for (char16_t unit : c.units)
            pairs.append(text, unit);
        // A trailing high surrogate is known to be alone only once the input ends. Without this
        // call "high at the end" would yield just "x".
        pairs.finish(text);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_FALSE(pairs.waiting()) << c.name;
    }
    std::string text;
    utf16_pairing pairs;
    // A high surrogate is held back and writes nothing until the next unit decides: 0xD83D with
    // 0xDE00 gives U+1F600 as four bytes.
    pairs.append(text, 0xD83D);
    EXPECT_TRUE(pairs.waiting());
    EXPECT_EQ(text, "");
    pairs.append(text, 0xDE00);
    EXPECT_EQ(text, "\xF0\x9F\x98\x80");
}

// An excerpt keeps 200 characters, cutting between characters, never inside one.
TEST(TextMatch, ExcerptsKeepTheFirst200Characters) {
    std::string const short_text(200, 'x'), long_text(1 << 20, 'x');
    // Exactly 200 characters is still within the limit, so no dots are added.
    EXPECT_EQ(excerpt(short_text), short_text);
    EXPECT_EQ(excerpt(long_text), short_text + "...");
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xB6";
    // The limit counts characters: 200 of the 300 two-byte letters make 400 bytes.
    EXPECT_EQ(excerpt(umlauts), umlauts.substr(0, 400) + "...");
    EXPECT_EQ(excerpt(""), "");
}

} // namespace
} // namespace Orvex::Spreadsheet::Expression
