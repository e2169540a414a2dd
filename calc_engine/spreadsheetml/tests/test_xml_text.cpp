#include <orvex/format/attribute_list.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/spreadsheetml/spreadsheetml_writer.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Orvex::Spreadsheet;

namespace {

struct EscapeCase {
    char const* text;
    char const* escaped;
};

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
        std::string out = "<x>";
        Format::AppendEscapedXML(out, c.text);
        EXPECT_EQ(out, std::string("<x>") + c.escaped) << c.text;
    }
    std::string out = "a";
    Format::AppendEscapedXML(out, std::string_view("b\0c\xC3\xA9\xFF\"", 7));
    EXPECT_EQ(out, "abc\xC3\xA9\xEF\xBF\xBD&quot;");
}

TEST(AttributeList, ReadsAParsersNullEndedArray) {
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
    EXPECT_EQ(list.LocalName(2), "b|c");
    EXPECT_EQ(list.Value(2), "");
    EXPECT_THROW(list.Value(3), std::out_of_range);
    EXPECT_TRUE(XMLReader::AttributeList(nullptr).Empty());
}

TEST(AttributeList, KeepsDocumentOrder) {
    XMLReader::AttributeList list{{"x|B", "1"}, {"x|A", "2"}};
    list.Add("x|C", "3");
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.LocalName(0) + list.LocalName(1) + list.LocalName(2), "BAC");
    EXPECT_EQ(list.Value(0) + list.Value(1) + list.Value(2), "123");
}

} // namespace
