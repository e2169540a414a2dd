/*
 * Pins how text is escaped on its way into XML and read back, and how an XML parser's attributes
 * are looked up. Tables of input and expected output go through the writer's Escape and the Format
 * functions; characters XML cannot carry become "_xHHHH_" escapes, or vanish in the dropped mode.
 * UnescapeOffice is checked against its own table, then against EscapeXML on random texts, so the
 * two must agree on when an underscore needs escaping. The attribute list tests stand apart and
 * share nothing with these.
 */
#include <orvex/format/xml_text.hpp>
#include <orvex/spreadsheetml/attribute_list.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

struct EscapeCase {
    char const* text;
    char const* escaped;
};

// Line feeds and carriage returns become character references because an XML parser turns a
// literal one in an attribute into a space. The apostrophe stays, which is sound inside
// double-quoted attributes.
EscapeCase const escapeCases[] = {
    {"", ""},
    {"Normal", "Normal"},
    {"it's", "it's"},
    {"A&B", "A&amp;B"},
    {"&lt;", "&amp;lt;"}, // an entity in the text is escaped once, as text
    {"<tag>", "&lt;tag&gt;"},
    {"say \"hi\"", "say &quot;hi&quot;"},
    {"two\nlines\r", "two&#10;lines&#13;"},
};

TEST(Escape, ReplacesEveryReservedCharacter) {
    for (auto const& c : escapeCases) {
        std::string const text = c.text;
        EXPECT_EQ(SpreadsheetMLWriter::Escape(text), c.escaped) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

TEST(Escape, AppendsAfterWhatIsThere) {
    for (auto const& c : escapeCases) {
        // The prefix holds reserved characters itself: escaping the whole buffer instead of the
        // appended part would turn it into "&lt;x&gt;".
        std::string out = "<x>";
        Format::AppendEscapedXML(out, c.text);
        EXPECT_EQ(out, std::string("<x>") + c.escaped) << c.text;
    }
    std::string out = "a";
    // The length is given because a view made from the pointer alone would end at the NUL after
    // "b". The seven bytes are b, NUL, c, the two of U+00E9, a stray 0xFF and the quote.
    std::string_view const text("b\0c\xC3\xA9\xFF\"", 7);
    Format::AppendEscapedXML(out, text);
    EXPECT_EQ(out, "ab_x0000_c\xC3\xA9\xEF\xBF\xBD&quot;");
    out = "a";
    // Dropping concerns the NUL alone here: the stray byte still becomes U+FFFD and the quote its
    // entity.
    Format::AppendEscapedXML(out, text, Format::Unwritable::dropped);
    EXPECT_EQ(out, "abc\xC3\xA9\xEF\xBF\xBD&quot;");
}

// What XML cannot carry, and an underscore that would read as an escape, in the Office
// escapes; left out where dropped.
TEST(Escape, OfficeEscapesForWhatXmlCannotCarry) {
    struct Case {
        std::string text;
        char const* escaped;
        char const* dropped;
    };
    // Controls before "b" or "c" are written in octal, since a hex escape would swallow those
    // letters as digits. In "_x0001" followed by U+0001, the control's own escape opens with an
    // underscore that would complete "_x0001_" too early, so the first underscore becomes
    // "_x005F_". Dropped mode writes no escapes and leaves underscores alone.
    Case const cases[] = {
        {std::string("\0", 1), "_x0000_", ""},
        {"a\001b\037c\177", "a_x0001_b_x001F_c\177", "abc\177"},
        {"\x0B\x0C", "_x000B__x000C_", ""},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD", "_xFFFE_|_xFFFF_|\xEF\xBF\xBD",
         "||\xEF\xBF\xBD"},
        // An underscore that would read as a control's escape.
        {"_x0001_", "_x005F_x0001_", "_x0001_"},
        {"__x001f__", "__x005F_x001f__", "__x001f__"},
        {"_x0001\x01", "_x005F_x0001_x0001_", "_x0001"},
        {"_x0001\xEF\xBF\xBF", "_x005F_x0001_xFFFF_", "_x0001"},
        {"_xFFFE_", "_x005F_xFFFE_", "_xFFFE_"},
        {"_x005F\x01", "_x005F_x005F_x0001_", "_x005F"},
        {"_x005F_x0001_", "_x005F_x005F_x0001_", "_x005F_x0001_"},
        // Underscores that read as no escape stay: any other "_xHHHH_" is read as it stands.
        {"a_x0041_b", "a_x0041_b", "a_x0041_b"},
        {"_x00e9_ _xABCD_ _xD800_", "_x00e9_ _xABCD_ _xD800_", "_x00e9_ _xABCD_ _xD800_"},
        {"_x0009_ _x000A_ _x000d_", "_x0009_ _x000A_ _x000d_", "_x0009_ _x000A_ _x000d_"},
        {"_x005F_ _x005F_x0041_", "_x005F_ _x005F_x0041_", "_x005F_ _x005F_x0041_"},
        {"_x0041\x01", "_x0041_x0001_", "_x0041"},
        {"_xlfn.SUM _x004 _x0041 _X0041_ _x004G_ a_b_",
         "_xlfn.SUM _x004 _x0041 _X0041_ _x004G_ a_b_",
         "_xlfn.SUM _x004 _x0041 _X0041_ _x004G_ a_b_"},
        {"_x0041\t_", "_x0041&#9;_", "_x0041&#9;_"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Format::EscapeXML(c.text), c.escaped) << c.text;
        EXPECT_EQ(Format::EscapeXML(c.text, Format::Unwritable::dropped), c.dropped) << c.text;
    }
}

TEST(Unescape, ReadsTheOfficeEscapesBack) {
    struct Case {
        char const* text;
        std::string read;
    };
    // "_x005F_" reads as an underscore when the rest of a control's escape follows directly:
    // "_x005F_x0001_x0001_" gives "_", then "x0001", then U+0001. In "_x005F__x0001_" another
    // underscore comes next, so the first part stands and the second is decoded.
    Case const cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"_x0000_", std::string("\0", 1)},
        {"a_x0001_b_x001f_c", "a\001b\037c"},
        {"_xFFFE__xFFFF_", "\xEF\xBF\xBE\xEF\xBF\xBF"},
        {"_x005F_x0001_", "_x0001_"},
        {"__x005F_x001f__", "__x001f__"},
        {"_x005F_x0001_x0001_", "_x0001\x01"},
        {"_x005F__x0001_", "_x005F_\x01"},
        // Read as they stand: escapes of characters XML carries, of a surrogate, "_x005F_"
        // before no such escape, a short or long code, another letter, no closing underscore.
        {"a_x0041_b", "a_x0041_b"},
        {"x_x0009_y _x000A_ _x000d_", "x_x0009_y _x000A_ _x000d_"},
        {"_x00E9_ _x00e9_ _x20AC_", "_x00E9_ _x00e9_ _x20AC_"},
        {"_xD800_ _xDFFF_", "_xD800_ _xDFFF_"},
        {"_x005F_x0041_ _x005F_x005F_ _x005F_", "_x005F_x0041_ _x005F_x005F_ _x005F_"},
        {"_x041_ _x00041_ _X0041_ _x004G_ _x0041", "_x041_ _x00041_ _X0041_ _x004G_ _x0041"},
        {"_xlfn.SUM(1)", "_xlfn.SUM(1)"},
        {"_x5Fzz_x0001_", "_x5Fzz\x01"},
        {"_x_x0001_", "_x\x01"},
    };
    for (auto const& c : cases) {
        std::string text = c.text;
        Format::UnescapeOffice(text);
        EXPECT_EQ(text, c.read) << c.text;
    }
}

// Every text of characters XML cannot carry, underscores, escapes and their pieces reads back
// as it was written.
TEST(Unescape, ReadsBackWhatTheWriterWrote) {
    // Single characters are among the pieces so that escapes also arise across their joins: "_",
    // "x", "0", "0", "0", "1", "_" spell "_x0001_". No piece needs an entity, so the text can be
    // compared without an XML parser in between.
    std::vector<std::string> const pieces = {std::string("\0", 1),
                                             "\x01",
                                             "\x1F",
                                             "\xEF\xBF\xBE",
                                             "\xEF\xBF\xBF",
                                             "_",
                                             "x",
                                             "0",
                                             "4",
                                             "5",
                                             "1",
                                             "F",
                                             "_x0041_",
                                             "_x0001_",
                                             "_x005F_",
                                             "a"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(59);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Between 0 and 11 pieces, so the empty text is covered too.
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            text += pieces[random() % pieces.size()];
        std::string read = Format::EscapeXML(text);
        ASSERT_EQ(read.find_first_of("&<>\"\x01"), std::string::npos) << text;
        Format::UnescapeOffice(read);
        ASSERT_EQ(read, text);
    }
}

TEST(AttributeList, ReadsAParsersNullEndedArray) {
    // Names and values alternate up to the null pointer, so six strings make three attributes. An
    // empty string is a value like another and does not end the list.
    char const* const raw[] = {"urn:schemas-microsoft-com:office:spreadsheet|Horizontal",
                               "Center",
                               "Indent",
                               "2",
                               "a|b|c",
                               "",
                               nullptr};
    XMLReader::AttributeList const list(raw);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.QualifiedName(0), "urn:schemas-microsoft-com:office:spreadsheet|Horizontal");
    EXPECT_EQ(list.LocalName(0), "Horizontal");
    EXPECT_EQ(list.Value(0), "Center");
    EXPECT_EQ(list.LocalName(1), ""); // no namespace bar
    // The local name starts after the first bar, and later bars belong to it.
    EXPECT_EQ(list.LocalName(2), "b|c");
    EXPECT_EQ(list.Value(2), "");
    EXPECT_THROW(list.Value(3), std::out_of_range);
    EXPECT_TRUE(XMLReader::AttributeList(nullptr).Empty());
}

TEST(AttributeList, KeepsDocumentOrder) {
    // The names are out of alphabetical order, so a list that sorted them would give "ABC" below.
    XMLReader::AttributeList list{{"x|B", "1"}, {"x|A", "2"}};
    list.Add("x|C", "3");
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.LocalName(0) + list.LocalName(1) + list.LocalName(2), "BAC");
    EXPECT_EQ(list.Value(0) + list.Value(1) + list.Value(2), "123");
}

} // namespace
