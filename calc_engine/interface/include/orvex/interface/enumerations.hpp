// Enumerations of the object model, with the values of the common spreadsheet object model.
#pragma once

#include <cstdint>

namespace Orvex::Spreadsheet::Interface {

// The enumerators are unscoped and share the namespace, hence the prefixes. Values are unique only
// within one enum: -4108 is also VAlignCenter, so a bare number does not tell which enum it
// belongs to.
enum HAlign : std::int32_t {
    HAlignGeneral = 1,
    HAlignFill = 5,
    HAlignCenterAcrossSelection = 7,
    HAlignRight = -4152,
    HAlignLeft = -4131,
    HAlignJustify = -4130,
    HAlignDistributed = -4117,
    HAlignCenter = -4108
};

enum VAlign : std::int32_t {
    VAlignTop = -4160,
    VAlignBottom = -4107,
    VAlignCenter = -4108,
    VAlignJustify = -4130,
    VAlignDistributed = -4117
};

// The fixed underlying type lets a cast carry any 32-bit number, named here or not, so a switch
// over these enums has to handle values outside the list.
enum ROrder : std::int32_t { RTL = -5003, LTR = -5004, Context = -5002 };

enum BordersIndex : std::int32_t {
    DiagonalDown = 5,
    DiagonalUp = 6,
    EdgeLeft = 7,
    EdgeTop = 8,
    EdgeBottom = 9,
    EdgeRight = 10
};

// The numbers do not follow thickness: Medium is -4138, below Hairline, so weights cannot be
// compared by value.
enum BorderWeight : std::int32_t { Hairline = 1, Thin = 2, Medium = -4138, Thick = 4 };

enum LineStyle : std::int32_t {
    LineStyleNone = -4142,
    Continuous = 1,
    Dash = -4115,
    Dot = -4118,
    DashDot = 4,
    DashDotDot = 5,
    SlantDashDot = 13,
    Double = -4119
};

// None and Double have the same numbers as in LineStyle, but 4 and 5 mean dashes there and
// accounting underlines here.
enum UnderlineStyle : std::int32_t {
    UnderlineStyleNone = -4142,
    UnderlineStyleSingle = 2,
    UnderlineStyleDouble = -4119,
    UnderlineStyleSingleAccounting = 4,
    UnderlineStyleDoubleAccounting = 5
};

enum Pattern : std::int32_t {
    PatternNone = -4142,
    PatternSolid = 1,
    PatternGray75 = -4126,
    PatternGray50 = -4125,
    PatternGray25 = -4124,
    PatternGray16 = 17,
    PatternGray8 = 18,
    PatternHorizontal = -4128,
    PatternUp = -4162,
    PatternDown = -4121,
    PatternChecker = 9,
    PatternCrissCross = 16,
    PatternLightHorizontal = 11,
    PatternLightVertical = 12,
    PatternLightUp = 14,
    PatternLightDown = 13,
    PatternGrid = 15,
    PatternVertical = -4166,
    PatternAutomatic = -4105,
    PatternSemiGray75 = 10
};

} // namespace Orvex::Spreadsheet::Interface
