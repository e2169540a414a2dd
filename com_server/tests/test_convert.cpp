// The conversions between variants and the engine's values, by table.
#include <orvex/com_server/convert.hpp>

#include <orvex/expression/array.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/values.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::COM {
namespace {

using namespace Expression;
using namespace std::string_literals;
using namespace std::string_view_literals;

VARIANT Of(VARTYPE vt) {
    return MakeVariantOfType(vt);
}

// The scalar fields are filled in before the table is built, because each row takes its VARIANT by
// value. A later change to i2 or cy would not reach the row that was made from it.
TEST(ConvertTest, VariantsBecomeValues) {
    struct Case {
        char const* what;
        VARIANT in;
        char const* type;
        double number;
    };
    VARIANT i2 = Of(VT_I2), r4 = Of(VT_R4), cy = Of(VT_CY), cy_negative = Of(VT_CY),
            cy_large = Of(VT_CY), i1 = Of(VT_I1), ui1 = Of(VT_UI1), ui2 = Of(VT_UI2),
            ui4 = Of(VT_UI4), i8 = Of(VT_I8), ui8 = Of(VT_UI8), vint = Of(VT_INT),
            vuint = Of(VT_UINT), date = Of(VT_DATE), boolean = Of(VT_BOOL);
    i2.iVal = -7;
    r4.fltVal = 0.5f;
    // A currency variant counts ten-thousandths in a 64-bit integer: 12345 stands for 1.2345,
    // -30000 for -3 and 10000000000 for 1000000. The last raw value does not fit in 32 bits, so a
    // conversion through a 32-bit integer would lose it.
    cy.cyVal.int64 = 12345;
    cy_negative.cyVal.int64 = -30000;
    cy_large.cyVal.int64 = 10000000000;
    i1.cVal = -5;
    ui1.bVal = 200;
    ui2.uiVal = 65535;
    // With every bit set this reads as -1 through a signed 32-bit field; the table expects
    // 4294967295. The 64-bit value two lines below, 2 to the power 63, checks the same for the
    // widest unsigned type.
    ui4.ulVal = 4294967295u;
    i8.llVal = -(std::int64_t(1) << 40);
    ui8.ullVal = std::uint64_t(1) << 63;
    vint.intVal = -3;
    vuint.uintVal = 3000000000u;
    // A date is a count of days whose fraction is the time of day, so 61.5 is noon. It must come
    // back as a DateTime with the fraction kept, not as a Number.
    date.date = 61.5;
    // COM's own true is -1. The value 1 is neither that nor zero, so it tells a test for non-zero
    // from a comparison with VARIANT_TRUE.
    boolean.boolVal = 1;
    Case const cases[] = {
        {"empty", Of(VT_EMPTY), "Blank", 0},
        {"null", Of(VT_NULL), "Blank", 0},
        {"i2", i2, "Number", -7},
        {"i4", MakeVariant(std::int32_t(5)), "Number", 5},
        {"r4", r4, "Number", 0.5},
        {"r8", MakeVariant(2.25), "Number", 2.25},
        {"currency", cy, "Number", 1.2345},
        {"negative currency", cy_negative, "Number", -3},
        {"large currency", cy_large, "Number", 1000000},
        {"i1", i1, "Number", -5},
        {"ui1", ui1, "Number", 200},
        {"ui2", ui2, "Number", 65535},
        {"ui4", ui4, "Number", 4294967295.0},
        {"i8", i8, "Number", -1099511627776.0},
        {"ui8", ui8, "Number", 9223372036854775808.0},
        {"int", vint, "Number", -3},
        {"uint", vuint, "Number", 3000000000.0},
        {"date", date, "DateTime", 61.5},
        {"any non-zero is true", boolean, "Boolean", 1},
    };
    for (Case const& c : cases) {
        expression_ptr const e = Convert(c.in);
        EXPECT_EQ(e->type(), c.type) << c.what;
        // The class of the result picks the value check. The Blank rows match none of the three,
        // so the number in their rows is not read.
        if (is<number>(*e)) {
            EXPECT_DOUBLE_EQ(as<number>(*e).c_double(), c.number) << c.what;
        }
        if (is<datetime>(*e)) {
            EXPECT_DOUBLE_EQ(as<datetime>(*e).c_double(), c.number) << c.what;
        }
        if (is<booleanx>(*e)) {
            EXPECT_TRUE(as<booleanx>(*e).c_bool()) << c.what;
        }
    }
}

// A text value keeps every character, NULs too, both ways; a text in which a NUL cannot
// stand is refused rather than cut.
TEST(ConvertTest, TextIsNarrowedToUtf8Whole) {
    // The sv suffix keeps the length of the literal, NUL included: ten UTF-16 units. Built from a
    // bare pointer, the view would end after the fifth. In UTF-8 the same text takes twelve bytes,
    // since two of the letters need two bytes each.
    std::u16string_view const wide = u"Gr\u00FC\u00DFe\0rest"sv;
    std::string const narrow = "Grüße"s + '\0' + "rest";
    VARIANT v = Of(VT_BSTR);
    // The length is passed because a BSTR stores it; SysStringLen reads it back below without
    // looking for a terminator.
    v.bstrVal = SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
    expression_ptr const e = Convert(v);
    ASSERT_TRUE(is<string>(*e));
    EXPECT_EQ(as<string>(*e).std_string(), narrow);
    // The converted variant owns a new BSTR, which the VariantClear below frees.
    VARIANT back = Convert(string(narrow));
    ASSERT_EQ(back.vt, VT_BSTR);
    EXPECT_EQ(std::u16string_view(back.bstrVal, SysStringLen(back.bstrVal)), wide);
    VariantClear(&back);
    EXPECT_EQ(ValueText(v.bstrVal), narrow);
    // ValueText has just kept the NUL of this same BSTR; PlainText must throw on it. ADD_FAILURE
    // is reached only if nothing was thrown.
    try {
        PlainText(v.bstrVal);
        ADD_FAILURE() << "a NUL in a plain text";
    } catch (std::runtime_error const& failure) {
        EXPECT_STREQ(failure.what(), "Convert: text contains a NUL character");
    }
    VariantClear(&v);
    EXPECT_EQ(PlainText(nullptr), "");
    EXPECT_EQ(ValueText(nullptr), "");
    // A surrogate without its partner, anywhere in the text, names no character: refused
    // by every road a client's text takes. A pair is one character.
    std::u16string const lone[] = {u"a\xD800"
                                   u"b",
                                   u"a\xDC00", u"\xD800", u"\xDC00\xD800", u"\xD800\xD800\xDC00"};
    // The first text is written as two literals because b is a hex digit and would otherwise be
    // read into the escape. The last text holds a valid pair after a stray first half, so finding
    // a pair later must not excuse the unit before it.
    for (std::u16string const& text : lone) {
        VARIANT v = Of(VT_BSTR);
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        // The try block is the body of the loop, so a throw on one road still lets the next one
        // run on the same BSTR.
        for (int road = 0; road < 3; ++road)
            try {
                if (road == 0) Convert(v);
                if (road == 1) ValueText(v.bstrVal);
                if (road == 2) PlainText(v.bstrVal);
                ADD_FAILURE() << "a lone surrogate taken by road " << road;
            } catch (std::runtime_error const& failure) {
                EXPECT_STREQ(failure.what(), "Convert: a text must be well-formed UTF-16");
            }
        VariantClear(&v);
    }
    VARIANT pair = Of(VT_BSTR);
    // The pair encodes U+1D11E: 0x10000 + (0x34 << 10) + 0x11E. Beyond U+FFFF a character takes
    // four UTF-8 bytes, here F0 9D 84 9E, not three for each half.
    OLECHAR const clef[] = {u'a', 0xD834, 0xDD1E};
    pair.bstrVal = SysAllocStringLen(clef, 3);
    EXPECT_EQ(as<string>(*Convert(pair)).std_string(), "a\xF0\x9D\x84\x9E");
    EXPECT_EQ(PlainText(pair.bstrVal), "a\xF0\x9D\x84\x9E");
    VariantClear(&pair);
    VARIANT null_text = Of(VT_BSTR);
    EXPECT_EQ(as<string>(*Convert(null_text)).std_string(), "");
}

TEST(ConvertTest, UnsupportedVariantsAreRefused) {
    // The reference points at a readable integer, so the refusal comes from the VT_BYREF flag and
    // not from a bad target.
    VARIANT reference = Of(VT_BYREF | VT_I4);
    std::int32_t target = 3;
    reference.byref = &target;
    // Only the type is set in these variants, so Convert has to decide by vt before it reads a
    // payload. The casts give the list a single element type.
    for (VARTYPE vt :
         {VARTYPE(VT_DISPATCH), VARTYPE(VT_ERROR), VARTYPE(VT_VARIANT), VARTYPE(VT_UNKNOWN),
          VARTYPE(VT_DECIMAL), VARTYPE(15), VARTYPE(24), VARTYPE(VT_ARRAY | VT_VARIANT)}) {
        VARIANT v = Of(vt);
        try {
            Convert(v);
            ADD_FAILURE() << vt;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Convert: unsupported variant type");
        }
    }
    EXPECT_THROW(Convert(reference), std::runtime_error);
}

TEST(ConvertTest, ValuesBecomeVariants) {
    struct Case {
        char const* what;
        expression_ptr value;
        VARTYPE vt;
        char const* text;
    };
    // The table's expression_ptr takes over this array, and the raw pointer is used again after
    // the loop. That works because cases lives until the end of the test.
    array* const a = new array(2, 1);
    (*a)(0, 0) = arrayable_ptr(new number(1.0));
    (*a)(1, 0) = arrayable_ptr(new string("x"));
    // A null text skips the comparison of contents. Blank and missing both become VT_NULL,
    // although the opposite conversion also accepts VT_EMPTY for a Blank.
    Case const cases[] = {
        {"number", expression_ptr(new number(3.0)), VT_R8, nullptr},
        {"string", expression_ptr(new string("abc")), VT_BSTR, "abc"},
        {"error", expression_ptr(new error(error::error_divby0)), VT_BSTR, "#DIV/0!"},
        {"blank", expression_ptr(new blank), VT_NULL, nullptr},
        {"missing", expression_ptr(new missing), VT_NULL, nullptr},
        {"date", expression_ptr(new datetime(100.0)), VT_DATE, nullptr},
        {"true", expression_ptr(new booleanx(true)), VT_BOOL, nullptr},
        {"array", expression_ptr(a), VT_BSTR, nullptr},
    };
    for (Case const& c : cases) {
        VARIANT v = Convert(*c.value);
        EXPECT_EQ(v.vt, c.vt) << c.what;
        if (c.text) {
            EXPECT_EQ(Narrow(v.bstrVal), c.text) << c.what;
        }
        VariantClear(&v);
    }
    VARIANT t = Convert(booleanx(true));
    // Outwards the value has to be exactly VARIANT_TRUE, while inwards any non-zero counts as
    // true.
    EXPECT_EQ(t.boolVal, VARIANT_TRUE);
    VARIANT d = Convert(datetime(100.0));
    EXPECT_EQ(d.date, 100.0);
    VARIANT arr = Convert(*a);
    EXPECT_EQ(Narrow(arr.bstrVal), a->std_string());
    EXPECT_EQ(Narrow(arr.bstrVal).front(), '{');
    VariantClear(&arr);
    try {
        // An auto_range is an expression but has no variant form, so Convert throws instead of
        // handing out an empty variant.
        Convert(auto_range(1, 1));
        ADD_FAILURE() << "a computed block is no value";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Convert: unsupported expression type");
    }
}

} // namespace
} // namespace Orvex::Spreadsheet::COM
