#include <orvex/format/converters.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Interface;

namespace {

struct ColorTextCase {
    char const* text;
    std::int32_t color;
};

ColorTextCase const colorFromTextCases[] = {
    {"", 0},
    {"#ff8000", 0xFF8000},
    {"#FF8000", 0xFF8000},
    {"#1", 1},
    {"#", 0},
    {"#xyz", 0},
    {"# 0a", 0x0A},          // blanks before the digits are skipped
    {"#12zz", 0x12},         // digits up to the first other character
    {"#1ffffff", 0x1FFFFFF}, // not limited to 24 bits
    {"#ffffffff", 0},        // beyond a signed 32-bit integer
    {"#-10", -16},
    {"#000000", 0},
    {"Automatic", 0},
    {"Red", 0xFF0000},
    {"red", 0},
    {"Green", 0x00FF00},
    {"Blue", 0x0000FF},
    {"Black", 0},
};

TEST(ColorFromText, ReadsHexAndTheFourNames) {
    for (auto const& c : colorFromTextCases)
        EXPECT_EQ(ColorFromText(c.text), c.color) << c.text;
}

ColorTextCase const colorToTextCases[] = {
    {"#123456", 0x123456}, {"#0a0b0c", 0x0A0B0C},   {"#ff0000", 0xFF0000}, {"#0000ff", 255},
    {"#000000", 0},        {"#000000", 0x7F000000}, {"#ffffff", -1},
};

TEST(ColorToText, WritesTheLow24BitsInLowerCase) {
    for (auto const& c : colorToTextCases)
        EXPECT_EQ(ColorToText(c.color), c.text) << c.color;
}

TEST(ColorToText, ReadsBackWhatItWrites) {
    for (std::int32_t color : {0, 1, 0x00FF00, 0xABCDEF, 0xFFFFFF})
        EXPECT_EQ(ColorFromText(ColorToText(color)), color);
}

struct FormatCase {
    char const* text;
    std::string code;
};

FormatCase const formatCases[] = {
    {"General", "General"},
    {"general number", "General"},
    {"General Date", "m/d/yyyy h:mm"},
    {"Long Date", "d-mmm-yy"},
    {"Medium Date", "d-mmm-yy"},
    {"Short Date", "m/d/yyyy"},
    {"Long Time", "h:mm:ss AM/PM"},
    {"Medium Time", "h:mm AM/PM"},
    {"Short Time", "h:mm"},
    {"Currency", "$#,##0.00_);[Red]($#,##0.00)"},
    {"Euro Currency", "[$\xE2\x82\xAC-2]#,##0.00_);[Red]([$\xE2\x82\xAC-2]#,##0.00)"},
    {"Fixed", "0.00"},
    {"Standard", "#,##0.00"},
    {"Percent", "0.00%"},
    {"PERCENT", "0.00%"},
    {"percent", "0.00%"},
    {"Scientific", "0.00E+00"},
    {"Yes/No", "\"Yes\";\"Yes\";\"No\""},
    {"True/False", "\"True\";\"True\";\"False\""},
    {"On/Off", "\"On\";\"On\";\"Off\""},
    {"0.00%", "0.00%"},
    {"Dd/Mm/YYYY", "Dd/Mm/YYYY"},
    {"", ""},
};

TEST(TranslateNumberFormat, NamesBecomeCodesOtherTextsStay) {
    for (auto const& c : formatCases)
        EXPECT_EQ(TranslateNumberFormat(c.text), c.code) << c.text;
}

template <class Host, class Stored>
struct EnumCase {
    Host host;
    Stored stored;
};

using H = Format::HorizontalValue;
EnumCase<HAlign, H> const horizontalCases[] = {
    {HAlignGeneral, H::Automatic},
    {HAlignFill, H::Fill},
    {HAlignCenterAcrossSelection, H::CenterAcrossSelection},
    {HAlignRight, H::Right},
    {HAlignLeft, H::Left},
    {HAlignJustify, H::Justify},
    {HAlignDistributed, H::Distributed},
    {HAlignCenter, H::Center},
};

using R = Format::ReadingOrderValue;
EnumCase<ROrder, R> const readingOrderCases[] = {
    {RTL, R::RightToLeft}, {LTR, R::LeftToRight}, {Context, R::Context}};

using V = Format::VerticalValue;
EnumCase<VAlign, V> const verticalCases[] = {
    {VAlignTop, V::Top},         {VAlignBottom, V::Bottom},           {VAlignCenter, V::Center},
    {VAlignJustify, V::Justify}, {VAlignDistributed, V::Distributed},
};

template <class Host, class Stored, std::size_t N>
void ExpectBothWays(EnumCase<Host, Stored> const (&cases)[N]) {
    for (auto const& c : cases) {
        EXPECT_EQ(ConvertEnum(c.host), c.stored) << c.host;
        EXPECT_EQ(ConvertEnum(c.stored), c.host) << c.host;
    }
}

TEST(ConvertEnum, AlignmentTablesBothWays) {
    ExpectBothWays(horizontalCases);
    ExpectBothWays(readingOrderCases);
    ExpectBothWays(verticalCases);
    // A new style's vertical value, Automatic, reads as VAlignBottom.
    EXPECT_EQ(ConvertEnum(V::Automatic), VAlignBottom);
}

template <class F>
void ExpectUnsupported(F convert) {
    try {
        convert();
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Style: specified enumeration value not supported");
    }
}

TEST(ConvertEnum, ValuesOutsideTheTablesThrow) {
    ExpectUnsupported([] { ConvertEnum(static_cast<HAlign>(0)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<HAlign>(2)); });
    ExpectUnsupported([] { ConvertEnum(H::JustifyDistributed); });
    ExpectUnsupported([] { ConvertEnum(static_cast<ROrder>(0)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<R>(3)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<VAlign>(1)); });
    ExpectUnsupported([] { ConvertEnum(V::JustifyDistributed); });
}

} // namespace
