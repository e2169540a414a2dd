// The values of the style records' enumerated fields; no file format's names or numbers. Each
// set ends in `count`, the number of its values and none of them, which the tables that name
// the values for a file format are checked against.
#pragma once

#include <cstdint>

namespace Orvex::Spreadsheet::Format {

enum class HorizontalValue : std::int32_t {
    CenterAcrossSelection,
    Fill,
    Left,
    Right,
    Justify,
    Distributed,
    Center,
    Automatic,
    JustifyDistributed,
    count
};

enum class ReadingOrderValue : std::int32_t { RightToLeft, LeftToRight, Context, count };

enum class VerticalValue : std::int32_t {
    Automatic,
    Top,
    Bottom,
    Center,
    Justify,
    Distributed,
    JustifyDistributed,
    count
};

enum class PositionValue : std::int32_t {
    Left,
    Top,
    Right,
    Bottom,
    DiagonalLeft,
    DiagonalRight,
    count
};

enum class LineStyleValue : std::int32_t {
    None,
    Continuous,
    Dash,
    Dot,
    DashDot,
    DashDotDot,
    SlantDashDot,
    Double,
    count
};

enum class UnderlineValue : std::int32_t {
    None,
    Single,
    Double,
    SingleAccounting,
    DoubleAccounting,
    count
};

enum class VerticalAlignValue : std::int32_t { None, Subscript, Superscript, count };

enum class PatternValue : std::int32_t {
    None,
    Solid,
    Gray75,
    Gray50,
    Gray25,
    Gray125,
    Gray0625,
    HorzStripe,
    VertStripe,
    ReverseDiagStripe,
    DiagStripe,
    DiagCross,
    ThickDiagCross,
    ThinHorzStripe,
    ThinVertStripe,
    ThinReverseDiagStripe,
    ThinDiagStripe,
    ThinHorzCross,
    ThinDiagCross,
    count
};

} // namespace Orvex::Spreadsheet::Format
