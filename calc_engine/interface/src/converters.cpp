/*
 * Translates enumeration values, colours and number format names between the object model and what
 * kernel styles store. Most enumerations have one table of pairs, searched from the top in either
 * direction, so the first matching row wins where a value occurs twice. An enumeration value
 * without a row throws std::runtime_error, while an unknown colour text becomes 0 and an unknown
 * format text passes through unchanged. Border weights are the exception: they are written from a
 * table but read back by ranges.
 */
#include <orvex/interface/converters.hpp>

#include <orvex/conventions/text_match.hpp>

#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Orvex::Spreadsheet::Interface {

namespace {

// One row of a conversion table: the object model's value beside the kernel's.
template <class Host, class Stored>
struct EnumPair {
    Host host;
    Stored stored;
};

// The default message, used by the alignment and reading order conversions; line styles and
// patterns pass the second text instead.
char const* const UnsupportedValue = "Style: specified enumeration value not supported";
char const* const UnsupportedConversion = "ConvertEnum: specified enumeration value not supported";

// Takes the table by reference to an array, so N is deduced and a new row is picked up without any
// other change. The scan stops at the first row whose host value matches.
template <class Host, class Stored, std::size_t N>
Stored ToStored(EnumPair<Host, Stored> const (&table)[N], Host value,
                char const* unsupported = UnsupportedValue) {
    for (auto const& entry : table)
        if (entry.host == value) return entry.stored;
    throw std::runtime_error(unsupported);
}

// The reverse scan over the same rows. Two rows may share a host value, as in the vertical table,
// and both stored values then read as that one.
template <class Host, class Stored, std::size_t N>
Host ToHost(EnumPair<Host, Stored> const (&table)[N], Stored value,
            char const* unsupported = UnsupportedValue) {
    for (auto const& entry : table)
        if (entry.stored == value) return entry.host;
    throw std::runtime_error(unsupported);
}

using H = Format::HorizontalValue;
EnumPair<HAlign, H> const horizontal[] = {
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
EnumPair<ROrder, R> const readingOrder[] = {
    {RTL, R::RightToLeft},
    {LTR, R::LeftToRight},
    {Context, R::Context},
};

// Bottom comes before Automatic so that VAlignBottom is written as Bottom.
using V = Format::VerticalValue;
// Reading is many to one: Bottom and Automatic both come back as VAlignBottom. Reading an
// Automatic alignment and writing the result back therefore stores Bottom.
EnumPair<VAlign, V> const vertical[] = {
    {VAlignTop, V::Top},       {VAlignBottom, V::Bottom},   {VAlignBottom, V::Automatic},
    {VAlignCenter, V::Center}, {VAlignJustify, V::Justify}, {VAlignDistributed, V::Distributed},
};

using L = Format::LineStyleValue;
EnumPair<LineStyle, L> const lineStyle[] = {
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
EnumPair<UnderlineStyle, U> const underline[] = {
    {UnderlineStyleNone, U::None},
    {UnderlineStyleSingle, U::Single},
    {UnderlineStyleDouble, U::Double},
    {UnderlineStyleSingleAccounting, U::SingleAccounting},
    {UnderlineStyleDoubleAccounting, U::DoubleAccounting},
};

// PatternVertical goes with ThinDiagCross; VertStripe, PatternAutomatic and PatternSemiGray75
// have no counterpart.
using P = Format::PatternValue;
// The two columns often use different words for a pair, such as PatternChecker with DiagCross, so
// a row can't be checked by matching names. No value occurs twice in either column, so a pattern
// listed here survives being written and read back.
EnumPair<Pattern, P> const pattern[] = {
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

using B = Format::PositionValue;
// Searched only from index to position; an index outside these six rows throws.
EnumPair<BordersIndex, B> const position[] = {
    {DiagonalDown, B::DiagonalLeft},
    {DiagonalUp, B::DiagonalRight},
    {EdgeLeft, B::Left},
    {EdgeTop, B::Top},
    {EdgeBottom, B::Bottom},
    {EdgeRight, B::Right},
};

// Gives the exact widths written for each weight. Reading doesn't search this table, because a
// stored width may fall between two rows.
EnumPair<BorderWeight, float> const weight[] = {
    {Hairline, 0.0f}, {Thin, 1.0f}, {Medium, 2.0f}, {Thick, 3.0f}};

// Pairs a format's name with its code. Several names may share a code, as "long date" and "medium
// date" do, so a code can't be turned back into one name.
struct FormatName {
    char const* name;
    char const* code;
};

// Names lower-cased; engine text is UTF-8, so the euro sign is U+20AC.
FormatName const formatNames[] = {
    {"general", "General"},
    {"general number", "General"},
    {"general date", "m/d/yyyy h:mm"},
    {"long date", "d-mmm-yy"},
    {"medium date", "d-mmm-yy"},
    {"short date", "m/d/yyyy"},
    {"long time", "h:mm:ss AM/PM"},
    {"medium time", "h:mm AM/PM"},
    {"short time", "h:mm"},
    {"currency", "$#,##0.00_);[Red]($#,##0.00)"},
    {"euro currency", "[$\xE2\x82\xAC-2]#,##0.00_);[Red]([$\xE2\x82\xAC-2]#,##0.00)"},
    {"fixed", "0.00"},
    {"standard", "#,##0.00"},
    {"percent", "0.00%"},
    {"scientific", "0.00E+00"},
    {"yes/no", "\"Yes\";\"Yes\";\"No\""},
    {"true/false", "\"True\";\"True\";\"False\""},
    {"on/off", "\"On\";\"On\";\"Off\""},
};

} // namespace

// Reads "#" followed by hexadecimal digits, or one of three colour names spelt exactly so:
// "#ff8000" gives 0xFF8000, "Red" gives 0xFF0000, but "red" gives 0. Since failures also give 0, a
// caller can't tell them from black.
std::int32_t ColorFromText(std::string const& text) {
    if (text.empty()) return 0;
    if (text[0] == '#') {
        std::istringstream in(text.substr(1));
        // A new stream takes the global locale, whose digit grouping could change how the number
        // is read; the classic locale has none.
        in.imbue(std::locale::classic());
        int number = 0;
        in >> std::hex >> number;
        // Extraction fails when no digit follows the "#", and also when the number doesn't fit an
        // int, as with "#ffffffff".
        return in.fail() ? 0 : number;
    }
    if (text == "Red") return 0xFF0000;
    if (text == "Green") return 0x00FF00;
    if (text == "Blue") return 0x0000FF;
    return 0; // "Automatic" and every other text
}

// Writes six lower-case digits, so 0x00FF00 becomes "#00ff00". Bits above the lowest 24 are
// dropped: -1 becomes "#ffffff".
std::string ColorToText(std::int32_t color) {
    auto bits = static_cast<std::uint32_t>(color);
    // Exactly enough for "#", six digits and the terminating zero; the masks below keep each
    // component to two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", (bits >> 16) & 0xFFu, (bits >> 8) & 0xFFu,
                  bits & 0xFFu);
    return text;
}

// The whole text must equal a name, without regard to case: "Percent" becomes "0.00%", while "0.0"
// is returned as it is. Translating a result again changes nothing, since the only code that is
// also a name is "General", which maps to itself.
std::string TranslateNumberFormat(std::string const& text) {
    for (auto const& entry : formatNames)
        if (Expression::equal_folded(text, entry.name)) return entry.code;
    return text;
}

// The argument's type selects both the table and the direction, so each pair of overloads below
// works as a conversion and its inverse.
Format::HorizontalValue ConvertEnum(HAlign value) {
    return ToStored(horizontal, value);
}
HAlign ConvertEnum(Format::HorizontalValue value) {
    return ToHost(horizontal, value);
}
Format::ReadingOrderValue ConvertEnum(ROrder value) {
    return ToStored(readingOrder, value);
}
ROrder ConvertEnum(Format::ReadingOrderValue value) {
    return ToHost(readingOrder, value);
}
// VAlignBottom matches two rows; the earlier one makes the result Bottom, so Automatic is never
// returned.
Format::VerticalValue ConvertEnum(VAlign value) {
    return ToStored(vertical, value);
}
VAlign ConvertEnum(Format::VerticalValue value) {
    return ToHost(vertical, value);
}

Format::LineStyleValue ConvertEnum(LineStyle value) {
    return ToStored(lineStyle, value, UnsupportedConversion);
}
LineStyle ConvertEnum(Format::LineStyleValue value) {
    return ToHost(lineStyle, value, UnsupportedConversion);
}
Format::UnderlineValue ConvertEnum(UnderlineStyle value) {
    return ToStored(underline, value, "Border: specified enumeration value not supported");
}
UnderlineStyle ConvertEnum(Format::UnderlineValue value) {
    return ToHost(underline, value, "Border: specified enumeration value not supported");
}
Format::PatternValue ConvertEnum(Pattern value) {
    return ToStored(pattern, value, UnsupportedConversion);
}
Pattern ConvertEnum(Format::PatternValue value) {
    return ToHost(pattern, value, UnsupportedConversion);
}
Format::PositionValue ConvertEnum(BordersIndex value) {
    return ToStored(position, value, "Borders: specified enumeration value not supported");
}
// Returns exactly 0, 1, 2 or 3, each of which the overload below reads back as the same weight.
float ConvertEnum(BorderWeight value) {
    return ToStored(weight, value, "ConvertEnum: specified enumaration value is not supported.");
}
// Sorts a width into bands instead of looking for an exact match, so it doesn't throw: 1.5 reads
// as Thin, 2.5 as Medium, and anything below 1, negative widths included, as Hairline. Writing the
// result back rounds the width down to its band, so 1.5 becomes 1. A plain int also converts to
// float and would land here, so enumeration values must keep their own type when passed to
// ConvertEnum.
BorderWeight ConvertEnum(float value) {
    if (value < 1.0f) return Hairline;
    if (value < 2.0f) return Thin;
    if (value < 3.0f) return Medium;
    // Reached by 3 and above, and by NaN, for which every comparison above is false.
    return Thick;
}

} // namespace Orvex::Spreadsheet::Interface
