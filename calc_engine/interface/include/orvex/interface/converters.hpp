// Conversions between the style records' texts and values and those of the object model.
#pragma once

#include <orvex/format/value_sets.hpp>
#include <orvex/interface/enumerations.hpp>

#include <cstdint>
#include <string>

namespace Orvex::Spreadsheet::Interface {

// "#rrggbb" (or "Automatic", "Red", "Green", "Blue") to 0xRRGGBB; texts it cannot read give 0.
std::int32_t ColorFromText(std::string const& text);
// 0xRRGGBB to "#rrggbb", from the low 24 bits.
std::string ColorToText(std::int32_t color);
// A number-format name ("Percent", "Short Date", ...) to its format code; other texts unchanged.
std::string TranslateNumberFormat(std::string const& text);

// Each direction throws std::runtime_error for a value without a counterpart.
Format::HorizontalValue ConvertEnum(HAlign value);
HAlign ConvertEnum(Format::HorizontalValue value);
Format::ReadingOrderValue ConvertEnum(ROrder value);
ROrder ConvertEnum(Format::ReadingOrderValue value);
Format::VerticalValue ConvertEnum(VAlign value);
VAlign ConvertEnum(Format::VerticalValue value);
Format::LineStyleValue ConvertEnum(LineStyle value);
LineStyle ConvertEnum(Format::LineStyleValue value);
Format::UnderlineValue ConvertEnum(UnderlineStyle value);
UnderlineStyle ConvertEnum(Format::UnderlineValue value);
Format::PatternValue ConvertEnum(Pattern value);
Pattern ConvertEnum(Format::PatternValue value);
Format::PositionValue ConvertEnum(BordersIndex value);
// The weight a border of that weight stores.
float ConvertEnum(BorderWeight value);
// Never fails: below 1 Hairline, below 2 Thin, below 3 Medium, else Thick.
BorderWeight ConvertEnum(float weight);

} // namespace Orvex::Spreadsheet::Interface
