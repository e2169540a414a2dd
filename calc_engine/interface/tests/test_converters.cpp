/*
 * Checks the converters between the values a host works with and the values a style stores:
 * colours and their text, number-format names and codes, and the enumerations for alignment,
 * borders, underline and patterns. Most tests walk a table of input and expected result, and print
 * the input when a case fails. The enumeration tests rest on ConvertEnum going both ways, chosen
 * by its argument's type, so one helper can convert a value, convert it back and compare. Values
 * with no counterpart must throw a std::runtime_error with an exact text, which depends on the
 * converter.
 */
#include <orvex/interface/converters.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Interface;

namespace {

struct ColorTextCase {
    char const* text;
    std::int32_t color;
};

// 0 is both black and the answer for text that gives no colour, so a caller cannot tell "Black"
// from "#xyz" by the result. Names match by exact case: "Red" gives 0xFF0000, "red" gives 0.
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

// Bits above the low 24 are dropped: 0x7F000000 leaves 000000, and -1, all bits set, leaves
// ffffff. Small values are padded to six digits.
ColorTextCase const colorToTextCases[] = {
    {"#123456", 0x123456}, {"#0a0b0c", 0x0A0B0C},   {"#ff0000", 0xFF0000}, {"#0000ff", 255},
    {"#000000", 0},        {"#000000", 0x7F000000}, {"#ffffff", -1},
};

TEST(ColorToText, WritesTheLow24BitsInLowerCase) {
    for (auto const& c : colorToTextCases)
        EXPECT_EQ(ColorToText(c.color), c.text) << c.color;
}

// Holds only from 0 to 0xFFFFFF. A colour with higher bits loses them when written, so 0x7F000000
// would come back as 0.
TEST(ColorToText, ReadsBackWhatItWrites) {
    for (std::int32_t color : {0, 1, 0x00FF00, 0xABCDEF, 0xFFFFFF})
        EXPECT_EQ(ColorFromText(ColorToText(color)), color);
}

struct FormatCase {
    char const* text;
    // A std::string on this side makes EXPECT_EQ compare characters, not addresses.
    std::string code;
};

// A name in any case becomes its code (the euro sign in UTF-8); other texts,
// codes among them, stay as they are.
FormatCase const formatCases[] = {
    {"General", "General"},
    {"general number", "General"},
    {"Short Date", "m/d/yyyy"},
    {"Long Time", "h:mm:ss AM/PM"},
    {"Euro Currency", "[$\xE2\x82\xAC-2]#,##0.00_);[Red]([$\xE2\x82\xAC-2]#,##0.00)"},
    {"PERCENT", "0.00%"},
    {"percent", "0.00%"},
    {"Yes/No", "\"Yes\";\"Yes\";\"No\""},
    {"0.00%", "0.00%"},
    {"Dd/Mm/YYYY", "Dd/Mm/YYYY"},
    {"Percent ", "Percent "},
    {"", ""},
};

TEST(TranslateNumberFormat, NamesBecomeCodesOtherTextsStay) {
    for (auto const& c : formatCases)
        EXPECT_EQ(TranslateNumberFormat(c.text), c.code) << c.text;
}

// One expected pair. Tables for writing use host as the input and stored as the result; the table
// for reading weights uses them the other way round.
template <class Host, class Stored>
struct EnumCase {
    Host host;
    Stored stored;
};

// Every value of a host enumeration converts to a stored value of its own and
// back to itself.
template <class Host>
void ExpectRoundTrips(std::initializer_list<Host> values) {
    // Stored values met so far, as int so that one set type serves every enumeration. Two host
    // values sharing a stored one could not both read back.
    std::set<int> stored;
    for (Host h : values) {
        auto const s = ConvertEnum(h);
        // insert reports false in second when the value is already there. The check is not fatal,
        // so the rest of the list still runs.
        EXPECT_TRUE(stored.insert(static_cast<int>(s)).second) << h << " shares its value";
        EXPECT_EQ(ConvertEnum(s), h) << h;
    }
}

using H = Format::HorizontalValue;
using R = Format::ReadingOrderValue;
using V = Format::VerticalValue;

TEST(ConvertEnum, AlignmentsRoundTrip) {
    ExpectRoundTrips({HAlignGeneral, HAlignFill, HAlignCenterAcrossSelection, HAlignRight,
                      HAlignLeft, HAlignJustify, HAlignDistributed, HAlignCenter});
    // Host is deduced from the list, so each enumeration needs a call of its own.
    ExpectRoundTrips({RTL, LTR, Context});
    ExpectRoundTrips({VAlignTop, VAlignBottom, VAlignCenter, VAlignJustify, VAlignDistributed});
    // The pairs whose names differ; a new style's vertical value, Automatic, reads
    // as VAlignBottom.
    EXPECT_EQ(ConvertEnum(HAlignGeneral), H::Automatic);
    EXPECT_EQ(ConvertEnum(RTL), R::RightToLeft);
    EXPECT_EQ(ConvertEnum(VAlignBottom), V::Bottom);
    // Checked in this direction only: VAlignBottom is stored as Bottom, so Automatic never comes
    // back from a round trip.
    EXPECT_EQ(ConvertEnum(V::Automatic), VAlignBottom);
}

// Fails when convert returns normally or throws another text. An exception of another type is not
// caught here and ends the calling test as a failure.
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
    // JustifyDistributed is a named stored value, yet no host value stands for it, so reading it
    // throws just as a number outside the enumeration does.
    ExpectUnsupported([] { ConvertEnum(H::JustifyDistributed); });
    ExpectUnsupported([] { ConvertEnum(static_cast<ROrder>(0)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<R>(3)); });
    ExpectUnsupported([] { ConvertEnum(static_cast<VAlign>(1)); });
    ExpectUnsupported([] { ConvertEnum(V::JustifyDistributed); });
}

} // namespace

namespace {

using L = Format::LineStyleValue;
using U = Format::UnderlineValue;
using P = Format::PatternValue;
using B = Format::PositionValue;

TEST(EnumConverters, LineStyleUnderlineAndPatternRoundTrip) {
    ExpectRoundTrips(
        {LineStyleNone, Continuous, Dash, Dot, DashDot, DashDotDot, SlantDashDot, Double});
    ExpectRoundTrips({UnderlineStyleNone, UnderlineStyleSingle, UnderlineStyleDouble,
                      UnderlineStyleSingleAccounting, UnderlineStyleDoubleAccounting});
    // PatternAutomatic and PatternSemiGray75 are absent because converting them throws;
    // unsupportedCases covers both.
    ExpectRoundTrips({PatternNone, PatternSolid, PatternGray75, PatternGray50, PatternGray25,
                      PatternGray16, PatternGray8, PatternHorizontal, PatternUp, PatternDown,
                      PatternChecker, PatternCrissCross, PatternLightHorizontal,
                      PatternLightVertical, PatternLightUp, PatternLightDown, PatternGrid,
                      PatternVertical});
}

// Some pairs whose names differ (the round trips above keep the rest apart).
EnumCase<Pattern, P> const patternCases[] = {
    {PatternGray16, P::Gray125},
    {PatternChecker, P::DiagCross},
    {PatternVertical, P::ThinDiagCross},
};

TEST(EnumConverters, PatternsWhoseNamesDiffer) {
    for (auto const& c : patternCases)
        EXPECT_EQ(ConvertEnum(c.host), c.stored) << c.host;
    // These belong to other enumerations, so they do not fit the table of Pattern pairs.
    EXPECT_EQ(ConvertEnum(LineStyleNone), L::None);
    EXPECT_EQ(ConvertEnum(UnderlineStyleSingleAccounting), U::SingleAccounting);
}

// The diagonals by their direction; the edges by their side.
EnumCase<BordersIndex, B> const positionCases[] = {
    {DiagonalDown, B::DiagonalLeft}, {DiagonalUp, B::DiagonalRight}, {EdgeBottom, B::Bottom}};

TEST(EnumConverters, BordersIndexToPosition) {
    for (auto const& c : positionCases)
        EXPECT_EQ(ConvertEnum(c.host), c.stored) << c.host;
}

EnumCase<BorderWeight, float> const weightWrittenCases[] = {
    {Hairline, 0.0f}, {Thin, 1.0f}, {Medium, 2.0f}, {Thick, 3.0f}};

// Comparing floats exactly works here because small whole numbers have exact float values.
TEST(EnumConverters, BorderWeightToWeight) {
    for (auto const& c : weightWrittenCases)
        EXPECT_EQ(ConvertEnum(c.host), c.stored) << c.host;
}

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
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*convert)();
    char const* message;
};

// Shared by the line style and pattern converters; weight, underline and borders index each have a
// text of their own.
char const* const conversionMessage = "ConvertEnum: specified enumeration value not supported";

// "weight 3" is the host enumeration's number 3, which throws, unlike the stored float 3.0f, which
// reads as Thick.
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

// A missing exception or a wrong text is recorded and the loop goes on; an exception that is not a
// std::runtime_error leaves the loop, and the cases after it do not run.
TEST(EnumConverters, BorderUnderlineAndPatternValuesOutsideTheTablesThrow) {
    for (auto const& c : unsupportedCases) {
        try {
            c.convert();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

} // namespace
