/*
 * Checks the converters between the host's values and those stored in styles: colours, named
 * number formats and enumerations. Most checks are tables of pairs walked by a short loop, so a
 * new case is usually a new row. Enumerations that map one to one are tested in both directions by
 * ExpectBothWays. One-way mappings have loops of their own, and values without a counterpart must
 * throw with an exact message.
 */
#include <orvex/format/converters.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Interface;

namespace {

// Used for both directions: the text is the input when reading a colour and the expected output
// when writing one.
struct ColorTextCase {
    char const* text;
    std::int32_t color;
};

// Red is in the high byte, as "Red" is 0xFF0000. Names must match in case, so "red" gives 0, the
// same result as "Black" or text that is not understood. "#ffffffff" would be 4294967295, above
// the signed maximum of 2147483647. A minus sign is accepted, and hexadecimal 10 is 16, hence -16.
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

// The top byte is dropped, so 0x7F000000 becomes "#000000", and -1, which has all bits set,
// becomes "#ffffff". Short values are padded with zeros to six digits.
ColorTextCase const colorToTextCases[] = {
    {"#123456", 0x123456}, {"#0a0b0c", 0x0A0B0C},   {"#ff0000", 0xFF0000}, {"#0000ff", 255},
    {"#000000", 0},        {"#000000", 0x7F000000}, {"#ffffff", -1},
};

TEST(ColorToText, WritesTheLow24BitsInLowerCase) {
    for (auto const& c : colorToTextCases)
        EXPECT_EQ(ColorToText(c.color), c.text) << c.color;
}

// Holds for colours of 24 bits. A larger one such as 0x7F000000 would come back as 0, so it cannot
// be added to this list.
TEST(ColorToText, ReadsBackWhatItWrites) {
    for (std::int32_t color : {0, 1, 0x00FF00, 0xABCDEF, 0xFFFFFF})
        EXPECT_EQ(ColorFromText(ColorToText(color)), color);
}

struct FormatCase {
    char const* text;
    std::string code;
};

// Names match in any case, as the three spellings of Percent show, while a text that is no name
// comes back with its case kept. Long Date and Medium Date share a code, so the name cannot be
// recovered from it. The euro sign is written as its UTF-8 bytes.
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

// Pairs a host value with the stored value it corresponds to. Stored need not be an enumeration:
// border weights use float.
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
// V::Automatic has no row because it converts in one direction: it reads as VAlignBottom, but
// VAlignBottom is stored as V::Bottom.
EnumCase<VAlign, V> const verticalCases[] = {
    {VAlignTop, V::Top},         {VAlignBottom, V::Bottom},           {VAlignCenter, V::Center},
    {VAlignJustify, V::Justify}, {VAlignDistributed, V::Distributed},
};

// Needs tables that are one to one. A second row with the same host or stored value would fail in
// one of the directions. The array is taken by reference so that its length is deduced.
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

// Requires a std::runtime_error with exactly this text. An exception of another kind is not caught
// here and is left to the test framework.
template <class F>
void ExpectUnsupported(F convert) {
    try {
        convert();
        // Reached when convert returns normally. It records a failure without ending the test, so
        // the calls after it still run.
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Style: specified enumeration value not supported");
    }
}

TEST(ConvertEnum, ValuesOutsideTheTablesThrow) {
    ExpectUnsupported([] { ConvertEnum(static_cast<HAlign>(0)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<HAlign>(2)); });
    // JustifyDistributed is a named stored value, yet it has no host counterpart, so it throws
    // just like a number outside the enumeration.
    ExpectUnsupported([] { ConvertEnum(H::JustifyDistributed); });
    ExpectUnsupported([] { ConvertEnum(static_cast<ROrder>(0)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<R>(3)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<VAlign>(1)); });
    ExpectUnsupported([] { ConvertEnum(V::JustifyDistributed); });
}

} // namespace

namespace {

using L = Format::LineStyleValue;
EnumCase<LineStyle, L> const lineStyleCases[] = {
    {LineStyleNone, L::None},
    {Continuous, L::Continuous},
    {Dash, L::Dash},
    {Dot, L::Dot},
    {DashDot, L::DashDot},
    {DashDotDot, L::DashDotDot},
    {SlantDashDot, L::SlantDashDot},
    {Double, L::Double},
};

using U = Format::UnderlineValue;
EnumCase<UnderlineStyle, U> const underlineCases[] = {
    {UnderlineStyleNone, U::None},
    {UnderlineStyleSingle, U::Single},
    {UnderlineStyleDouble, U::Double},
    {UnderlineStyleSingleAccounting, U::SingleAccounting},
    {UnderlineStyleDoubleAccounting, U::DoubleAccounting},
};

using P = Format::PatternValue;
// Names on the two sides do not always resemble each other: PatternUp goes with ReverseDiagStripe,
// PatternDown with DiagStripe, and PatternGray16 with Gray125. Go by the rows when adding one.
EnumCase<Pattern, P> const patternCases[] = {
    {PatternNone, P::None},
    {PatternSolid, P::Solid},
    {PatternGray75, P::Gray75},
    {PatternGray50, P::Gray50},
    {PatternGray25, P::Gray25},
    {PatternGray16, P::Gray125},
    {PatternGray8, P::Gray0625},
    {PatternHorizontal, P::HorzStripe},
    {PatternUp, P::ReverseDiagStripe},
    {PatternDown, P::DiagStripe},
    {PatternChecker, P::DiagCross},
    {PatternCrissCross, P::ThickDiagCross},
    {PatternLightHorizontal, P::ThinHorzStripe},
    {PatternLightVertical, P::ThinVertStripe},
    {PatternLightUp, P::ThinReverseDiagStripe},
    {PatternLightDown, P::ThinDiagStripe},
    {PatternGrid, P::ThinHorzCross},
    {PatternVertical, P::ThinDiagCross},
};

TEST(EnumConverters, LineStyleUnderlineAndPatternTablesBothWays) {
    ExpectBothWays(lineStyleCases);
    ExpectBothWays(underlineCases);
    ExpectBothWays(patternCases);
}

using B = Format::PositionValue;
// The diagonals are named differently on each side: down is stored as left and up as right. This
// table is checked from host to stored alone.
EnumCase<BordersIndex, B> const positionCases[] = {
    {DiagonalDown, B::DiagonalLeft},
    {DiagonalUp, B::DiagonalRight},
    {EdgeLeft, B::Left},
    {EdgeTop, B::Top},
    {EdgeBottom, B::Bottom},
    {EdgeRight, B::Right},
};

TEST(EnumConverters, BordersIndexToPosition) {
    for (auto const& c : positionCases)
        EXPECT_EQ(ConvertEnum(c.host), c.stored) << c.host;
}

// Weights are stored as the whole numbers 0 to 3. Reading accepts fractions as well, so it has a
// table of its own below.
EnumCase<BorderWeight, float> const weightWrittenCases[] = {
    {Hairline, 0.0f}, {Thin, 1.0f}, {Medium, 2.0f}, {Thick, 3.0f}};

TEST(EnumConverters, BorderWeightToWeight) {
    for (auto const& c : weightWrittenCases)
        EXPECT_EQ(ConvertEnum(c.host), c.stored) << c.host;
}

// Each weight covers a range from its own number up to the next: below 1 is Hairline, negative
// values included, from 1 to below 2 is Thin, from 2 to below 3 is Medium, and 3 or more is Thick.
// A stored 1.5 therefore reads as Thin, which is written as 1.0.
EnumCase<BorderWeight, float> const weightReadCases[] = {
    {Hairline, -1.0f}, {Hairline, 0.0f}, {Hairline, 0.99f}, {Thin, 1.0f},    {Thin, 1.5f},
    {Medium, 2.0f},    {Medium, 2.5f},   {Thick, 3.0f},     {Thick, 100.0f},
};

TEST(EnumConverters, WeightToBorderWeightByRanges) {
    for (auto const& c : weightReadCases)
        EXPECT_EQ(ConvertEnum(c.stored), c.host) << c.stored;
}

struct UnsupportedCase {
    char const* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*convert)();
    char const* message;
};

char const* const conversionMessage = "ConvertEnum: specified enumeration value not supported";

// The message depends on the converter, so each row carries its own. Texts are compared exactly,
// spelling included, and must change together with the converters. The row "weight 3" passes a
// host value of 3, which is not the same as the stored 3.0 that stands for Thick.
UnsupportedCase const unsupportedCases[] = {
    {"line style 0", [] { ConvertEnum(static_cast<LineStyle>(0)); }, conversionMessage},
    {"line style value 8", [] { ConvertEnum(static_cast<L>(8)); }, conversionMessage},
    {"PatternAutomatic", [] { ConvertEnum(PatternAutomatic); }, conversionMessage},
    {"PatternSemiGray75", [] { ConvertEnum(PatternSemiGray75); }, conversionMessage},
    {"pattern 2", [] { ConvertEnum(static_cast<Pattern>(2)); }, conversionMessage},
    {"VertStripe", [] { ConvertEnum(P::VertStripe); }, conversionMessage},
    {"weight 3", [] { ConvertEnum(static_cast<BorderWeight>(3)); },
     "ConvertEnum: specified enumaration value is not supported."},
    {"underline 3", [] { ConvertEnum(static_cast<UnderlineStyle>(3)); },
     "Border: specified enumeration value not supported"},
    {"underline value 5", [] { ConvertEnum(static_cast<U>(5)); },
     "Border: specified enumeration value not supported"},
    {"borders index 11", [] { ConvertEnum(static_cast<BordersIndex>(11)); },
     "Borders: specified enumeration value not supported"},
};

TEST(EnumConverters, BorderUnderlineAndPatternValuesOutsideTheTablesThrow) {
    for (auto const& c : unsupportedCases) {
        // The try block is inside the loop, so a row that fails does not keep the later rows from
        // being checked. The label in what tells which row it was.
        try {
            c.convert();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

} // namespace
