/*
 * Tests styles from both sides: the object model's Style, Font, Interior and Border objects, and
 * the kernel records they write. Named styles come from the workbook's collection; a range instead
 * works through a proxy that gives its cells unnamed styles and copies a style that cells outside
 * the range share. Many checks run from tables of lambdas that write through the object, read it
 * back and look at the kernel record as a pair of set flag and value. Further tests cover refused
 * values, objects whose style or workbook is gone, and formats after saving and reopening.
 */
#include <orvex/format/style.hpp>
#include <orvex/interface/converters.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>
#include <orvex/spreadsheetml_writer/style_writer.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Interface;

namespace {

// Members are initialised in the order they are declared, so the application and the workbook must
// stay above the references taken from them. kernel and styles are the two views the tests
// compare: kernel holds the records, styles the objects handed to callers. Both refer into the
// workbook, so a test that closes it cannot use them afterwards.
struct Book {
    Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    Interface::Worksheet* ws = book->Worksheets()->Item(0);
    Kernel::Worksheet& sheet = ws->GetKernel();
    Format::Styles& kernel = book->GetKernel().GetStyles();
    Interface::Styles& styles = *book->Styles();

    // The Range is used only to turn an address into a column and a row. GetCell makes the cell
    // when it is absent, so a test that wants to show that no cell exists must ask sheet.FindCell
    // instead.
    Kernel::Cell& cell(char const* address) {
        Interface::Range const r = ws->Range(address);
        return *sheet.GetCell(static_cast<unsigned>(r.Column()), static_cast<unsigned>(r.Row()));
    }
    // The kernel style behind an object-model style.
    Format::Style& record(Interface::Style* style) { return kernel.Item(style->Name()); }
};

// What f throws, as type E; "" when it throws nothing.
template <class E = std::runtime_error>
std::string failure(std::function<void()> const& f) {
    // Only E and types derived from it are caught; an exception of another kind leaves the helper
    // and fails the test. Tests that expect std::logic_error or std::out_of_range must therefore
    // name it, as the default, std::runtime_error, is not a base of either.
    try {
        f();
    } catch (E const& e) {
        return e.what();
    }
    return "";
}

// Builds what the kernel getters return for an attribute that was set: true and the value. T has
// to match the getter's type exactly, which is why callers write set<std::string>("Percent") and
// set(12.0f) rather than a bare literal or an int.
template <class T>
std::pair<bool, T> set(T value) {
    return {true, value};
}

// ---- the collection ----------------------------------------------------------------

TEST(StylesCollection, NewWorkbookHoldsNormal) {
    Book b;
    EXPECT_EQ(b.styles.Count(), 1);
    EXPECT_EQ(b.styles.Item(0)->Name(), "Normal");
    EXPECT_EQ(b.styles.Item(0)->GetJNIID(), "0");
    EXPECT_EQ(b.styles.Parent(), b.book);
    EXPECT_EQ(b.styles.Application(), &b.app);
    EXPECT_EQ(b.styles.Item(0)->Parent(), &b.styles);
    // With a single style the valid indexes end at 0, so 1 is the first one past the end and -1
    // the first one before the start.
    for (int index : {1, -1})
        EXPECT_EQ(failure<std::out_of_range>([&] { b.styles.Item(index); }),
                  "Styles: index out of range");
}

// Names are found in any case and counted in the order of their upper-case forms: "AZ"
// before "a_b" (Z before _), "Normal" last; a name differing only in case is the same name.
TEST(StylesCollection, NamesInTheOrderOfTheirUpperCaseForms) {
    Book b;
    b.styles.Add("a_b", "");
    b.styles.Add("AZ", "");
    std::vector<std::string> names;
    for (int i = 0; i < b.styles.Count(); ++i)
        names.push_back(b.styles.Item(i)->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"AZ", "a_b", "Normal"}));
    // The object is compared, not just the name: looking a style up by index or by a name in other
    // case must lead to the same pointer. In the order checked above, index 1 is a_b and index 0
    // is AZ.
    EXPECT_EQ(b.styles.Item("A_B"), b.styles.Item(1));
    EXPECT_EQ(b.styles.Item("az"), b.styles.Item(0));
    EXPECT_EQ(failure<std::runtime_error>([&] { b.styles.Add("NORMAL", ""); }),
              "Styles: Styles in this collection can not be duplicated by their names");
    // Letters of every script by their upper-case forms: ÜBERSCHRIFT after NORMAL.
    Interface::Style* const heading = b.styles.Add("Überschrift", "");
    // The look-up turns the small and capital letters of the name round, including the first one,
    // which takes two bytes in UTF-8. A conversion of ASCII letters alone would miss it. Normal
    // now stands at index 2, so the new style is the last of four, at index 3.
    EXPECT_EQ(b.styles.Item("üBERSCHRIFT"), heading);
    EXPECT_EQ(b.styles.Item(3), heading);
    EXPECT_EQ(failure<std::runtime_error>([&] { b.styles.Add("überschrift", ""); }),
              "Styles: Styles in this collection can not be duplicated by their names");
}

// A style's font, interior and borders are one object each, whenever asked for, that
// answers for the style; a range's are its proxy's.
TEST(StylesCollection, PartsOfAStyleAreOneObjectEach) {
    Book b;
    Interface::Style* const normal = b.styles.Item("Normal");
    Interface::Style* const added = b.styles.Add("Added", "Normal");
    for (Interface::Style* s : {normal, added}) {
        EXPECT_EQ(s->Interior(), s->Interior());
        EXPECT_EQ(s->Borders(), s->Borders());
        EXPECT_EQ(s->Font(), s->Font());
        EXPECT_EQ(s->Font()->Parent(), s);
        EXPECT_EQ(s->Interior()->Parent(), s);
        EXPECT_EQ(s->Borders()->Parent(), s);
        EXPECT_EQ(s->Borders()->Item(EdgeTop), s->Borders()->Item(EdgeTop));
    }
    // The checks above would also pass if all styles shared one font object; this one shows that
    // each style has its own.
    EXPECT_NE(normal->Font(), added->Font());
    Interface::Range const r = b.ws->Range("B2");
    // A range's parts belong to its proxy and not to a style of the collection, so they report no
    // parent.
    EXPECT_EQ(r.Font()->Parent(), nullptr);
    EXPECT_EQ(r.Borders()->Parent(), nullptr);
}

TEST(StylesCollection, ItemsInUpperCasedNameOrderJNIIDsInOrderOfAdding) {
    Book b;
    // Adding Zeta before alpha makes the two orders differ: by name alpha is item 0 and Zeta item
    // 2, while the JNIIDs follow the adding, Normal 0, Zeta 1, alpha 2. Code that keeps a JNIID
    // can still find its style after other names are added; code that keeps an index cannot.
    Interface::Style* zeta = b.styles.Add("Zeta", "");
    Interface::Style* alpha = b.styles.Add("alpha", "Default");
    char const* const names[] = {"alpha", "Normal", "Zeta"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.styles.Item(i)->Name(), names[i]);
    EXPECT_EQ(zeta->GetJNIID(), "1");
    EXPECT_EQ(alpha->GetJNIID(), "2");
    EXPECT_EQ(b.styles.Item("ZETA"), zeta);
    EXPECT_EQ(b.styles.ItemForJNIID("2"), alpha);
    EXPECT_EQ(b.kernel.Item("alpha").Parent(), "Default");
    EXPECT_EQ(failure([&] { b.styles.Item("Omega"); }),
              "Styles: style with specified name can not be found, name=Omega");
    EXPECT_EQ(failure([&] { b.styles.ItemForJNIID("3"); }),
              "Stlyes: ItemForJNIID method couldn't find style with specified id");
}

TEST(StylesCollection, FailedAddsUseUpKernelIDs) {
    Book b;
    struct {
        char const* name;
        char const* message;
        bool unnamedLeft;
    } const cases[] = {
        {"NORMAL", "Styles: Styles in this collection can not be duplicated by their names", false},
        {"", "Styles: Specified style can not be found in the styles collection", true},
    };
    for (auto const& c : cases) {
        // The two failures leave different traces. The duplicate name leaves no style but uses up
        // s1. The empty name gets as far as a kernel style, s2, which stays there without
        // appearing in the collection. The next successful Add is therefore s3, as checked below.
        // The counts are taken anew for each case because the second one adds a style.
        std::size_t const before = b.kernel.StylesByID().size();
        EXPECT_EQ(failure([&] { b.styles.Add(c.name, ""); }), c.message) << c.name;
        EXPECT_EQ(b.kernel.StylesByID().size(), before + (c.unnamedLeft ? 1 : 0)) << c.name;
        EXPECT_EQ(b.styles.Count(), 1);
    }
    EXPECT_TRUE(b.kernel.ContainsID("s2")) << "the unnamed style stays";
    b.styles.Add("Next", "");
    EXPECT_EQ(b.kernel.Item("Next").ID(), "s3");
}

// A name of bytes that are no UTF-8 would be saved as U+FFFD, under the name of another style
// too, and the file would not open again: it is refused before anything changes.
TEST(StylesCollection, ANameThatIsNoUtf8IsRefused) {
    Book b;
    std::size_t const before = b.kernel.StylesByID().size();
    // E4 opens a three-byte character that never follows, F6 cannot start a character at all, C3
    // stands alone, and ED A0 80 would encode a surrogate. The first two would both be saved as
    // Jahr and U+FFFD, and so would become one name for two styles.
    for (char const* name : {"Jahr\xE4", "Jahr\xF6", "\xC3", "a\xED\xA0\x80"})
        EXPECT_EQ(failure([&] { b.styles.Add(name, ""); }),
                  "Styles: a style's name must be well-formed UTF-8")
            << name;
    EXPECT_EQ(b.kernel.StylesByID().size(), before);
    EXPECT_EQ(b.styles.Count(), 1);
    b.styles.Add("Jahr\xC3\xA4", "");
    // The first free ID is still s1, so the encoding check comes before the kernel hands out an
    // ID. A duplicate name, in contrast, is noticed only after one has been used up.
    EXPECT_EQ(b.kernel.Item("Jahr\xC3\xA4").ID(), "s1") << "no ID was used up";
}

// ---- style properties --------------------------------------------------------------

using StyleObject = Interface::Style;

// One default to check: a label for the failure message and a predicate that is true when the
// style answers the default. The lambdas capture nothing, so they convert to plain function
// pointers and the table can be a constant array.
struct DefaultCase {
    char const* what;
    bool (*holds)(StyleObject&);
};

DefaultCase const defaultCases[] = {
    {"HorizontalAlignment",
     [](StyleObject& s) { return s.HorizontalAlignment() == HAlignGeneral; }},
    {"VerticalAlignment", [](StyleObject& s) { return s.VerticalAlignment() == VAlignBottom; }},
    {"ReadingOrder", [](StyleObject& s) { return s.ReadingOrder() == Context; }},
    {"IndentLevel", [](StyleObject& s) { return s.IndentLevel() == 0; }},
    {"Orientation", [](StyleObject& s) { return s.Orientation() == -4128; }},
    {"ShrinkToFit", [](StyleObject& s) { return !s.ShrinkToFit(); }},
    {"WrapText", [](StyleObject& s) { return !s.WrapText(); }},
    {"NumberFormat", [](StyleObject& s) { return s.NumberFormat() == "General"; }},
    {"FormulaHidden", [](StyleObject& s) { return !s.FormulaHidden(); }},
    {"Locked", [](StyleObject& s) { return s.Locked(); }},
    {"IncludeAlignment", [](StyleObject& s) { return !s.IncludeAlignment(); }},
    {"IncludeBorder", [](StyleObject& s) { return !s.IncludeBorder(); }},
    {"IncludeFont", [](StyleObject& s) { return !s.IncludeFont(); }},
    {"IncludePatterns", [](StyleObject& s) { return !s.IncludePatterns(); }},
    {"IncludeNumber", [](StyleObject& s) { return !s.IncludeNumber(); }},
    {"IncludeProtection", [](StyleObject& s) { return !s.IncludeProtection(); }},
    {"Font Bold", [](StyleObject& s) { return !s.Font()->Bold(); }},
    {"Font Size", [](StyleObject& s) { return s.Font()->Size() == 10; }},
    {"Font Name", [](StyleObject& s) { return s.Font()->Name() == "Arial"; }},
    {"Font Color", [](StyleObject& s) { return s.Font()->Color() == 0; }},
    {"Font Underline", [](StyleObject& s) { return s.Font()->Underline() == UnderlineStyleNone; }},
    {"Font FontStyle", [](StyleObject& s) { return s.Font()->FontStyle() == "Normal"; }},
    {"Interior Pattern", [](StyleObject& s) { return s.Interior()->Pattern() == PatternSolid; }},
    {"Interior Color", [](StyleObject& s) { return s.Interior()->Color() == 0; }},
    {"Border LineStyle",
     [](StyleObject& s) { return s.Borders()->Item(EdgeTop)->LineStyle() == Continuous; }},
    {"Border Weight",
     [](StyleObject& s) { return s.Borders()->Item(DiagonalUp)->Weight() == Hairline; }},
};

TEST(StyleProperties, AddedStyleAnswersTheDefaults) {
    Book b;
    // A single style serves the whole table, so the entries also run as a sequence: the alignment,
    // number format and protection values are read before their Include flags are tested, which
    // shows that reading a default does not mark it as set.
    StyleObject& style = *b.styles.Add("Plain", "");
    for (auto const& c : defaultCases)
        EXPECT_TRUE(c.holds(style)) << c.what;
}

// Every enumerator written through set lands in the record as its converted value, set, and
// reads back; the conversions themselves are tested with the converters.
template <class Host, std::size_t N, class Set, class Get, class Record>
void ExpectEnumTable(Host const (&values)[N], Set set, Get get, Record record) {
    // Each value is written over the one before, so a setter that stored nothing would show from
    // the second value on at the latest. The last value of the table stays in the record when the
    // loop ends, and a caller may go on from it, as the underline test does.
    for (Host const value : values) {
        set(value);
        EXPECT_EQ(record(), std::make_pair(true, ConvertEnum(value))) << value;
        EXPECT_EQ(get(), value) << value;
    }
}

// These tables hold the values that convert both ways. A value such as HAlign 2 is left to the
// test of unsupported values, as is the kernel's JustifyDistributed, which the object model cannot
// express.
HAlign const horizontals[] = {HAlignGeneral,     HAlignFill,  HAlignCenterAcrossSelection,
                              HAlignRight,       HAlignLeft,  HAlignJustify,
                              HAlignDistributed, HAlignCenter};
VAlign const verticals[] = {VAlignTop, VAlignBottom, VAlignCenter, VAlignJustify,
                            VAlignDistributed};
ROrder const readingOrders[] = {RTL, LTR, Context};

using H = Format::HorizontalValue;
using V = Format::VerticalValue;

TEST(StyleProperties, AlignmentEnumerations) {
    Book b;
    StyleObject& s = *b.styles.Add("Aligned", "");
    // The reference is taken once and read after each write. That works because a named style
    // changes its record in place; a range may move its cells to another record instead, so tests
    // of ranges look the record up again.
    Format::Alignment& a = b.record(&s).GetAlignment();
    ExpectEnumTable(
        horizontals, [&](HAlign v) { s.HorizontalAlignment(v); },
        [&] { return s.HorizontalAlignment(); }, [&] { return a.Horizontal(); });
    ExpectEnumTable(
        verticals, [&](VAlign v) { s.VerticalAlignment(v); }, [&] { return s.VerticalAlignment(); },
        [&] { return a.Vertical(); });
    ExpectEnumTable(
        readingOrders, [&](ROrder v) { s.ReadingOrder(v); }, [&] { return s.ReadingOrder(); },
        [&] { return a.ReadingOrder(); });
}

TEST(StyleProperties, UnsupportedAlignmentValuesThrowBeforeStoring) {
    Book b;
    StyleObject& s = *b.styles.Add("Aligned", "");
    Format::Alignment& a = b.record(&s).GetAlignment();
    char const* const message = "Style: specified enumeration value not supported";
    EXPECT_EQ(failure([&] { s.HorizontalAlignment(static_cast<HAlign>(2)); }), message);
    EXPECT_EQ(failure([&] { s.VerticalAlignment(static_cast<VAlign>(0)); }), message);
    EXPECT_EQ(failure([&] { s.ReadingOrder(static_cast<ROrder>(1)); }), message);
    // Three refused writes in a row have left the whole alignment record unset, so the conversion
    // happens before anything is stored or flagged.
    EXPECT_FALSE(a.Specified()) << "nothing stored";
    // The opposite direction: a value put straight into the kernel that has no counterpart in the
    // object model. Writing it is possible here because the record is used directly; reading it
    // through the style has to throw instead of answering something close.
    a.Horizontal(H::JustifyDistributed);
    a.Vertical(V::JustifyDistributed);
    EXPECT_EQ(failure([&] { s.HorizontalAlignment(); }), message);
    EXPECT_EQ(failure([&] { s.VerticalAlignment(); }), message);
}

// set is what the caller writes, verticalText and rotate what the record then holds, and read what
// the style answers. Codes and degrees share one number: -4170 stores 90 degrees, and 90 reads
// back as -4170, while 45 stays 45. -4166 turns on vertical text and leaves the rotation alone, so
// after -90 the record has both, and the read answers -4166 because vertical text goes first.
struct OrientationCase {
    int set;
    bool verticalText;
    std::int16_t rotate;
    int read;
};

// Applied in order: -4166 keeps the rotation of the row before it.
OrientationCase const orientationCases[] = {
    {45, false, 45, 45},        {-4170, false, 90, -4170}, {90, false, 90, -4170},
    {-4171, false, -90, -4171}, {-90, false, -90, -4171},  {-4166, true, -90, -4166},
    {-4128, false, 0, -4128},   {0, false, 0, -4128},      {89, false, 89, 89},
    {-4166, true, 89, -4166},   {-45, false, -45, -45},
};

TEST(StyleProperties, OrientationCodesAndDegrees) {
    Book b;
    StyleObject& s = *b.styles.Add("Turned", "");
    Format::Alignment& a = b.record(&s).GetAlignment();
    // The rows share one style on purpose: each starts from the state the row before it left.
    // -4128 after -4166 shows that a plain orientation turns vertical text off again, and -45 at
    // the end shows the same for degrees. Reordering the table changes the expected rotation of
    // the -4166 rows.
    for (auto const& c : orientationCases) {
        s.Orientation(c.set);
        EXPECT_EQ(a.VerticalText().second, c.verticalText) << c.set;
        EXPECT_EQ(a.Rotate().second, c.rotate) << c.set;
        EXPECT_EQ(s.Orientation(), c.read) << c.set;
    }
}

// A value the format cannot hold is refused, and the style stays as it was: no value is
// kept changed (16 bits of an orientation, a negative indent, a size of no points).
struct RefusedCase {
    // write must throw with exactly message. The text names the object that refused, Style, Font,
    // Interior or Border, so a check made by the wrong one is noticed too.
    char const* what;
    void (*write)(StyleObject&);
    char const* message;
};

// A number-format code of `count` characters, each `piece`.
std::string FormatCode(char const* piece, int count) {
    // count is in characters and not in bytes: 256 times the two-byte C3 A9 makes a string of 512
    // bytes. That lets the tests show that the limit of 255 counts characters.
    std::string code;
    for (int i = 0; i < count; ++i)
        code += piece;
    return code;
}
char const* const formatLengthFailure =
    "Style: a number format must be at most 255 characters long";

// Kept apart from the table because the tests of ranges expect the same text: a range has to
// refuse a value with the message a style gives.
char const* const orientationFailure =
    "Style: an orientation is -90 to 90 degrees, or -4128, -4166, -4170 or -4171";
char const* const fontColourFailure = "Font: a colour is 0 to 16777215 (0xRRGGBB)";

// Several numbers are picked so that cutting them would make them look valid: 65581 is 65536 + 45
// and would pass as 45 degrees in 16 bits, and 0x1FF0000 would pass as 0xFF0000 in 24 bits. The
// others lie one past a bound, such as 91, 16, 410 and 0x1000000, or next to a code, as -4167 is
// to -4166.
RefusedCase const refusedCases[] = {
    {"Orientation 65581", [](StyleObject& s) { s.Orientation(65581); }, orientationFailure},
    {"Orientation 2147483647", [](StyleObject& s) { s.Orientation(2147483647); },
     orientationFailure},
    {"Orientation 91", [](StyleObject& s) { s.Orientation(91); }, orientationFailure},
    {"Orientation -91", [](StyleObject& s) { s.Orientation(-91); }, orientationFailure},
    {"Orientation 255", [](StyleObject& s) { s.Orientation(255); }, orientationFailure},
    {"Orientation -4167", [](StyleObject& s) { s.Orientation(-4167); }, orientationFailure},
    {"IndentLevel -1", [](StyleObject& s) { s.IndentLevel(-1); },
     "Style: an indent level is 0 to 15"},
    {"IndentLevel 16", [](StyleObject& s) { s.IndentLevel(16); },
     "Style: an indent level is 0 to 15"},
    {"NumberFormat not UTF-8", [](StyleObject& s) { s.NumberFormat("0.0\x80"); },
     "Style: a number format must be well-formed UTF-8"},
    {"NumberFormat 256 characters", [](StyleObject& s) { s.NumberFormat(FormatCode("0", 256)); },
     formatLengthFailure},
    {"NumberFormat 256 two-byte characters",
     [](StyleObject& s) { s.NumberFormat(FormatCode("\xC3\xA9", 256)); }, formatLengthFailure},
    {"Font Size -1", [](StyleObject& s) { s.Font()->Size(-1); },
     "Font: a font size is 1 to 409 points"},
    {"Font Size 0", [](StyleObject& s) { s.Font()->Size(0); },
     "Font: a font size is 1 to 409 points"},
    {"Font Size 410", [](StyleObject& s) { s.Font()->Size(410); },
     "Font: a font size is 1 to 409 points"},
    {"Font Name not UTF-8",
     [](StyleObject& s) {
         // The literal is in two parts because the a after the escape is a hex digit and would be
         // read as part of it. C3 must be followed by a continuation byte, and the letter a is
         // none.
         s.Font()->Name("Ari\xC3"
                        "al");
     },
     "Font: a font's name must be well-formed UTF-8"},
    {"Font Color -1", [](StyleObject& s) { s.Font()->Color(-1); }, fontColourFailure},
    {"Font Color 0x1000000", [](StyleObject& s) { s.Font()->Color(0x1000000); }, fontColourFailure},
    {"Interior Color", [](StyleObject& s) { s.Interior()->Color(0x1FF0000); },
     "Interior: a colour is 0 to 16777215 (0xRRGGBB)"},
    {"Interior PatternColor", [](StyleObject& s) { s.Interior()->PatternColor(-2); },
     "Interior: a colour is 0 to 16777215 (0xRRGGBB)"},
    {"Border Color", [](StyleObject& s) { s.Borders()->Item(EdgeTop)->Color(0x7FFFFFFF); },
     "Border: a colour is 0 to 16777215 (0xRRGGBB)"},
};

TEST(StyleProperties, ValuesTheFormatCannotHoldAreRefused) {
    for (auto const& c : refusedCases) {
        Book b;
        StyleObject& s = *b.styles.Add("Target", "");
        // The styles are written out as text before and after the refused write. Comparing the
        // whole text catches a changed value, a changed flag and an added style alike, without
        // naming the attribute in each case.
        std::string before;
        SpreadsheetML::AppendStyles(before, b.kernel);
        EXPECT_EQ(failure([&] { c.write(s); }), c.message) << c.what;
        std::string after;
        SpreadsheetML::AppendStyles(after, b.kernel);
        EXPECT_EQ(after, before) << c.what;
    }
}

// The bounds themselves are held.
TEST(StyleProperties, TheBoundsAreHeld) {
    Book b;
    StyleObject& s = *b.styles.Add("Target", "");
    for (int const degrees : {-90, 90, 1, -1}) {
        s.Orientation(degrees);
        // The two ends of the scale have codes of their own and read back as them, 90 as -4170 and
        // -90 as -4171; the degrees between come back as they were written.
        EXPECT_EQ(s.Orientation(), degrees == 90 ? -4170 : degrees == -90 ? -4171 : degrees);
    }
    for (int const indent : {0, 15}) {
        s.IndentLevel(indent);
        EXPECT_EQ(s.IndentLevel(), indent);
    }
    for (int const size : {1, 409}) {
        s.Font()->Size(size);
        EXPECT_EQ(s.Font()->Size(), size);
    }
    s.Font()->Color(0xFFFFFF);
    EXPECT_EQ(s.Font()->Color(), 0xFFFFFF);
    s.Font()->Name("Frutiger \xC3\xA9");
    EXPECT_EQ(s.Font()->Name(), "Frutiger \xC3\xA9");
    // Characters of one, two and four bytes. With the last, 255 characters are 1020 bytes and 510
    // UTF-16 units, and the code is still accepted, so the limit counts code points.
    for (char const* piece : {"0", "\xC3\xA9", "\xF0\x9D\x84\x9E"}) {
        s.NumberFormat(FormatCode(piece, 255));
        EXPECT_EQ(s.NumberFormat(), FormatCode(piece, 255));
    }
}

// Each property is checked in two places after one write: reads asks the style, stored asks the
// kernel record. Both are needed, as the two may differ by design and a value that only the object
// remembered would be lost on saving.
struct PropertyCase {
    char const* what;
    void (*write)(StyleObject&);
    bool (*reads)(StyleObject&);
    bool (*stored)(Format::Style&);
};

// The number format shows the difference between the two sides: the name Percent is stored as
// given, but the style reads it as the code 0.00%. A code such as #,##0.0 is the same on both
// sides. Locked is written as false because true is its default and would prove nothing.
PropertyCase const propertyCases[] = {
    {"IndentLevel", [](StyleObject& s) { s.IndentLevel(3); },
     [](StyleObject& s) { return s.IndentLevel() == 3; },
     [](Format::Style& f) { return f.GetAlignment().Indent() == set(3); }},
    {"ShrinkToFit", [](StyleObject& s) { s.ShrinkToFit(true); },
     [](StyleObject& s) { return s.ShrinkToFit(); },
     [](Format::Style& f) { return f.GetAlignment().ShrinkToFit() == set(true); }},
    {"WrapText", [](StyleObject& s) { s.WrapText(true); },
     [](StyleObject& s) { return s.WrapText(); },
     [](Format::Style& f) { return f.GetAlignment().WrapText() == set(true); }},
    {"NumberFormat name", [](StyleObject& s) { s.NumberFormat("Percent"); },
     [](StyleObject& s) { return s.NumberFormat() == "0.00%"; },
     [](Format::Style& f) { return f.GetNumberFormat().Format() == set<std::string>("Percent"); }},
    {"NumberFormat code", [](StyleObject& s) { s.NumberFormat("#,##0.0"); },
     [](StyleObject& s) { return s.NumberFormat() == "#,##0.0"; },
     [](Format::Style& f) { return f.GetNumberFormat().Format() == set<std::string>("#,##0.0"); }},
    {"FormulaHidden", [](StyleObject& s) { s.FormulaHidden(true); },
     [](StyleObject& s) { return s.FormulaHidden(); },
     [](Format::Style& f) { return f.GetProtection().HideFormula() == set(true); }},
    {"Locked", [](StyleObject& s) { s.Locked(false); }, [](StyleObject& s) { return !s.Locked(); },
     [](Format::Style& f) { return f.GetProtection().Protected() == set(false); }},
};

TEST(StyleProperties, ValuesReachTheRecordAndReadBack) {
    for (auto const& c : propertyCases) {
        // A new workbook for each case keeps one property from hiding the effect of another on the
        // same record.
        Book b;
        StyleObject& s = *b.styles.Add("Target", "");
        c.write(s);
        EXPECT_TRUE(c.reads(s)) << c.what;
        EXPECT_TRUE(c.stored(b.record(&s))) << c.what;
    }
}

TEST(StyleProperties, UnsetAttributesComeFromTheParent) {
    Book b;
    StyleObject& parent = *b.styles.Add("Heading", "");
    parent.Font()->Size(14);
    parent.WrapText(true);
    // The second argument of Add is the ID of the parent's kernel style, not its name. The child
    // answers 14 and wrapped text by looking up through the parent, while its own record stays
    // unset, which is why IncludeFont is still false.
    StyleObject& child = *b.styles.Add("Sub", b.record(&parent).ID());
    EXPECT_EQ(child.Font()->Size(), 14);
    EXPECT_TRUE(child.WrapText());
    EXPECT_FALSE(child.IncludeFont());
}

// record leads to the kernel part whose flag the Include property should change. The parts have
// different types and share the base StyleData, through which Specified is read.
struct IncludeCase {
    char const* what;
    void (*include)(StyleObject&, bool);
    Format::StyleData& (*record)(Format::Style&);
};

// The return type is spelled out in the second lambda of each row because a deduced one would drop
// the reference and no longer match the function pointer. Borders are not in the table: their flag
// spans several records and has its own test.
IncludeCase const includeCases[] = {
    {"IncludeAlignment", [](StyleObject& s, bool v) { s.IncludeAlignment(v); },
     [](Format::Style& f) -> Format::StyleData& { return f.GetAlignment(); }},
    {"IncludeFont", [](StyleObject& s, bool v) { s.IncludeFont(v); },
     [](Format::Style& f) -> Format::StyleData& { return f.GetFont(); }},
    {"IncludePatterns", [](StyleObject& s, bool v) { s.IncludePatterns(v); },
     [](Format::Style& f) -> Format::StyleData& { return f.GetInterior(); }},
    {"IncludeNumber", [](StyleObject& s, bool v) { s.IncludeNumber(v); },
     [](Format::Style& f) -> Format::StyleData& { return f.GetNumberFormat(); }},
    {"IncludeProtection", [](StyleObject& s, bool v) { s.IncludeProtection(v); },
     [](Format::Style& f) -> Format::StyleData& { return f.GetProtection(); }},
};

TEST(StyleProperties, IncludeFlagsWriteTheRecordFlag) {
    Book b;
    StyleObject& s = *b.styles.Add("Flags", "");
    for (auto const& c : includeCases) {
        // True comes first, as a new style starts unset: false alone would pass even if the setter
        // did nothing.
        for (bool v : {true, false}) {
            c.include(s, v);
            EXPECT_EQ(c.record(b.record(&s)).Specified(), v) << c.what;
        }
    }
}

TEST(StyleProperties, SettingAValueSetsItsIncludeFlagButClearingKeepsTheValue) {
    Book b;
    StyleObject& s = *b.styles.Add("Bolded", "");
    EXPECT_FALSE(s.IncludeFont());
    s.Font()->Bold(true);
    EXPECT_TRUE(s.IncludeFont());
    // Clearing the flag takes the font out of the style but leaves the attribute in the record as
    // set. Setting the flag again would therefore bring the bold back, without a new write.
    s.IncludeFont(false);
    EXPECT_EQ(b.record(&s).GetFont().Bold(), set(true));
}

TEST(StyleProperties, IncludeBorderCoversTheFourEdgesOnly) {
    Book b;
    StyleObject& s = *b.styles.Add("Framed", "");
    Format::Style& f = b.record(&s);
    using P = Format::PositionValue;
    // DiagonalDown is the kernel's DiagonalLeft. This write marks that one record, which the
    // checks below use to show that IncludeBorder neither reads nor writes the diagonals:
    // DiagonalRight stays unset when the flag goes on, and DiagonalLeft stays set when it goes
    // off.
    s.Borders()->Item(DiagonalDown)->LineStyle(Dash);
    EXPECT_FALSE(s.IncludeBorder()) << "a diagonal alone";
    s.IncludeBorder(true);
    for (P edge : {P::Left, P::Top, P::Right, P::Bottom})
        EXPECT_TRUE(f.GetBorder(edge).Specified());
    EXPECT_TRUE(f.GetBorder(P::DiagonalLeft).Specified());
    EXPECT_FALSE(f.GetBorder(P::DiagonalRight).Specified());
    s.IncludeBorder(false);
    EXPECT_FALSE(s.IncludeBorder());
    EXPECT_TRUE(f.GetBorder(P::DiagonalLeft).Specified()) << "diagonals are not written";
    // Reading the flag needs just one edge: after all four were cleared, a weight on the bottom
    // edge is enough to make it true again.
    s.Borders()->Item(EdgeBottom)->Weight(Thin);
    EXPECT_TRUE(s.IncludeBorder());
}

// ---- fonts -------------------------------------------------------------------------

using FontObject = Interface::Font;

// As for the style properties, but the record seen by stored is the font alone, so a case fails if
// its value went to another part of the style.
struct FontCase {
    char const* what;
    void (*write)(FontObject&);
    bool (*reads)(FontObject&);
    bool (*stored)(Format::Font&);
};

// Colours are numbers in the object model and text in the kernel, a hash sign and six small hex
// digits: 0x0A0B0C becomes #0a0b0c with its leading zeros kept. Size is an int on one side and a
// float on the other, so 12 is stored as 12.0f.
FontCase const fontCases[] = {
    {"Bold", [](FontObject& f) { f.Bold(true); }, [](FontObject& f) { return f.Bold(); },
     [](Format::Font& r) { return r.Bold() == set(true); }},
    {"Italic", [](FontObject& f) { f.Italic(true); }, [](FontObject& f) { return f.Italic(); },
     [](Format::Font& r) { return r.Italic() == set(true); }},
    {"OutlineFont", [](FontObject& f) { f.OutlineFont(true); },
     [](FontObject& f) { return f.OutlineFont(); },
     [](Format::Font& r) { return r.Outline() == set(true); }},
    {"Shadow", [](FontObject& f) { f.Shadow(true); }, [](FontObject& f) { return f.Shadow(); },
     [](Format::Font& r) { return r.Shadow() == set(true); }},
    {"Strikethrough", [](FontObject& f) { f.Strikethrough(true); },
     [](FontObject& f) { return f.Strikethrough(); },
     [](Format::Font& r) { return r.StrikeThrough() == set(true); }},
    {"Name", [](FontObject& f) { f.Name("Courier New"); },
     [](FontObject& f) { return f.Name() == "Courier New"; },
     [](Format::Font& r) { return r.FontName() == set<std::string>("Courier New"); }},
    {"Size", [](FontObject& f) { f.Size(12); }, [](FontObject& f) { return f.Size() == 12; },
     [](Format::Font& r) { return r.Size() == set(12.0f); }},
    {"Color red", [](FontObject& f) { f.Color(0xFF0000); },
     [](FontObject& f) { return f.Color() == 0xFF0000; },
     [](Format::Font& r) { return r.Color() == set<std::string>("#ff0000"); }},
    {"Color low bytes", [](FontObject& f) { f.Color(0x0A0B0C); },
     [](FontObject& f) { return f.Color() == 0x0A0B0C; },
     [](Format::Font& r) { return r.Color() == set<std::string>("#0a0b0c"); }},
    {"Subscript", [](FontObject& f) { f.Subscript(true); },
     [](FontObject& f) { return f.Subscript() && !f.Superscript(); },
     [](Format::Font& r) {
         // Subscript and Superscript are two flags for the caller but one field in the kernel, so
         // turning one on turns the other off.
         return r.VerticalAlign() == set(Format::VerticalAlignValue::Subscript);
     }},
    {"Superscript", [](FontObject& f) { f.Superscript(true); },
     [](FontObject& f) { return f.Superscript() && !f.Subscript(); },
     [](Format::Font& r) {
         return r.VerticalAlign() == set(Format::VerticalAlignValue::Superscript);
     }},
    {"Superscript then Subscript false",
     [](FontObject& f) {
         // Because of that single field, setting Subscript to false clears a superscript as well:
         // the record goes to None and both flags read false. Code that copies a font flag by flag
         // has to write the true one last.
         f.Superscript(true);
         f.Subscript(false);
     },
     [](FontObject& f) { return !f.Superscript() && !f.Subscript(); },
     [](Format::Font& r) { return r.VerticalAlign() == set(Format::VerticalAlignValue::None); }},
};

TEST(FontProperties, ValuesReachTheRecordAndReadBack) {
    for (auto const& c : fontCases) {
        Book b;
        StyleObject& s = *b.styles.Add("Lettered", "");
        c.write(*s.Font());
        EXPECT_TRUE(c.reads(*s.Font())) << c.what;
        EXPECT_TRUE(c.stored(b.record(&s).GetFont())) << c.what;
        EXPECT_TRUE(s.IncludeFont()) << c.what;
    }
}

// These cases go the other way: the kernel record is filled directly with a value the object
// model's setters would not write, and the font must still turn it into one of its own numbers.
struct StoredFontCase {
    char const* what;
    void (*store)(Format::Font&);
    bool (*reads)(FontObject&);
};

// A font size is whole in the object model, so 10.5 points read as 10. Colour text is accepted in
// capitals, and Automatic, which is no number, reads as 0.
StoredFontCase const storedFontCases[] = {
    {"size 10.5", [](Format::Font& r) { r.Size(10.5f); },
     [](FontObject& f) { return f.Size() == 10; }},
    {"colour in capitals", [](Format::Font& r) { r.Color("#FF8000"); },
     [](FontObject& f) { return f.Color() == 0xFF8000; }},
    {"colour Automatic", [](Format::Font& r) { r.Color("Automatic"); },
     [](FontObject& f) { return f.Color() == 0; }},
};

TEST(FontProperties, StoredValuesReadAsTheObjectModelsNumbers) {
    for (auto const& c : storedFontCases) {
        Book b;
        StyleObject& s = *b.styles.Add("Read", "");
        c.store(b.record(&s).GetFont());
        EXPECT_TRUE(c.reads(*s.Font())) << c.what;
    }
}

using UV = Format::UnderlineValue;
// UnderlineStyleDoubleAccounting has to stay last: it is what the record holds when the table has
// run, and the test below expects to find it there after a refused write.
UnderlineStyle const underlines[] = {UnderlineStyleNone, UnderlineStyleSingle, UnderlineStyleDouble,
                                     UnderlineStyleSingleAccounting,
                                     UnderlineStyleDoubleAccounting};

TEST(FontProperties, UnderlineTableAndItsFailure) {
    Book b;
    StyleObject& s = *b.styles.Add("Underlined", "");
    Format::Font& r = b.record(&s).GetFont();
    ExpectEnumTable(
        underlines, [&](UnderlineStyle v) { s.Font()->Underline(v); },
        [&] { return s.Font()->Underline(); }, [&] { return r.Underline(); });
    EXPECT_EQ(failure([&] { s.Font()->Underline(static_cast<UnderlineStyle>(3)); }),
              "Border: specified enumeration value not supported");
    EXPECT_EQ(r.Underline(), set(UV::DoubleAccounting)) << "left as it was";
}

// Used by two tables in opposite directions: as a text written, with the flags it should give, and
// as flags written, with the text they should give.
struct FontStyleCase {
    char const* text;
    bool bold;
    bool italic;
};

// The text is matched from its start, in any case, with Italic allowed right after Bold or after
// blanks and tabs. Italic Bold therefore gives italic alone, and a leading space before Bold gives
// neither. Any other text, the empty one included, means a plain font.
FontStyleCase const fontStyleTexts[] = {
    {"Bold Italic", true, true},    {"bold italic", true, true}, {"BOLDITALIC", true, true},
    {"Bold \t Italic", true, true}, {"Bold", true, false},       {"Italic", false, true},
    {"Italic Bold", false, true},   {"Regular", false, false},   {"", false, false},
    {" Bold", false, false},
};

TEST(FontProperties, FontStyleTextSetsBoldAndItalic) {
    Book b;
    FontObject& f = *b.styles.Add("Styled", "")->Font();
    for (auto const& c : fontStyleTexts) {
        // Both flags are first set to the opposite of what is expected, so the text has to change
        // each of them. Without this, a text that clears a flag would pass on a font that never
        // had it.
        f.Bold(!c.bold);
        f.Italic(!c.italic);
        f.FontStyle(c.text);
        EXPECT_EQ(f.Bold(), c.bold) << c.text;
        EXPECT_EQ(f.Italic(), c.italic) << c.text;
    }
}

// Reading gives just these four texts. A plain font reads as Normal even if it was written as
// Regular or as an empty text, so a text does not always come back as it went in.
FontStyleCase const fontStyleReads[] = {
    {"Bold Italic", true, true},
    {"Bold", true, false},
    {"Italic", false, true},
    {"Normal", false, false},
};

TEST(FontProperties, FontStyleReadsBoldAndItalic) {
    Book b;
    FontObject& f = *b.styles.Add("Styled", "")->Font();
    for (auto const& c : fontStyleReads) {
        f.Bold(c.bold);
        f.Italic(c.italic);
        EXPECT_EQ(f.FontStyle(), c.text);
    }
}

// ---- interiors ---------------------------------------------------------------------

using PV = Format::PatternValue;
// Holds the patterns that convert in both directions. PatternSemiGray75 and PatternAutomatic are
// missing because they have no kernel value; the test after the table expects them to throw.
Pattern const patterns[] = {
    PatternNone,
    PatternSolid,
    PatternGray75,
    PatternGray50,
    PatternGray25,
    PatternGray16,
    PatternGray8,
    PatternHorizontal,
    PatternUp,
    PatternDown,
    PatternChecker,
    PatternCrissCross,
    PatternLightHorizontal,
    PatternLightVertical,
    PatternLightUp,
    PatternLightDown,
    PatternGrid,
    PatternVertical,
};

TEST(InteriorProperties, PatternTable) {
    Book b;
    StyleObject& s = *b.styles.Add("Filled", "");
    Format::Interior& r = b.record(&s).GetInterior();
    ExpectEnumTable(
        patterns, [&](Pattern v) { s.Interior()->Pattern(v); },
        [&] { return s.Interior()->Pattern(); }, [&] { return r.Pattern(); });
}

TEST(InteriorProperties, PatternsWithoutCounterpartThrow) {
    Book b;
    StyleObject& s = *b.styles.Add("Filled", "");
    Format::Interior& r = b.record(&s).GetInterior();
    char const* const message = "ConvertEnum: specified enumeration value not supported";
    for (Pattern p : {PatternSemiGray75, PatternAutomatic, static_cast<Pattern>(2)}) {
        EXPECT_EQ(failure([&] { s.Interior()->Pattern(p); }), message) << p;
        // The flag of the pair is checked, not the value: after a refused pattern the attribute
        // must count as never set, so the style would still take it from its parent.
        EXPECT_FALSE(r.Pattern().first) << "left as it was";
    }
    // Stored straight into the kernel, a pattern the object model has no number for. The setter
    // could not have put it there, and the getter has to throw rather than pick another one.
    r.Pattern(PV::VertStripe);
    EXPECT_EQ(failure([&] { s.Interior()->Pattern(); }), message);
}

// The members are pointers to member functions. Getter and setter have the same name, so it is the
// type of the field that picks the overload: taking an int makes it the setter, const and
// returning int the getter.
struct ColourCase {
    char const* what;
    void (Interface::Interior::*write)(int);
    int (Interface::Interior::*read)() const;
    std::pair<bool, std::string> (Format::Interior::*stored)() const;
};

ColourCase const interiorColours[] = {
    {"Color", &Interface::Interior::Color, &Interface::Interior::Color, &Format::Interior::Color},
    {"PatternColor", &Interface::Interior::PatternColor, &Interface::Interior::PatternColor,
     &Format::Interior::PatternColor},
};

TEST(InteriorProperties, ColoursAsNumbers) {
    for (auto const& c : interiorColours) {
        Book b;
        StyleObject& s = *b.styles.Add("Filled", "");
        Interface::Interior& interior = *s.Interior();
        Format::Interior& r = b.record(&s).GetInterior();
        (interior.*c.write)(0x00FF00);
        // The colour is green, with zero bytes on both sides, so text that lost its leading zeros
        // or swapped the outer bytes with the middle one would differ from #00ff00.
        EXPECT_EQ((r.*c.stored)(), set<std::string>("#00ff00")) << c.what;
        EXPECT_EQ((interior.*c.read)(), 0x00FF00) << c.what;
        // A number of no colour is refused, not cut to its three bytes.
        EXPECT_EQ(failure([&] { (interior.*c.write)(-1); }),
                  "Interior: a colour is 0 to 16777215 (0xRRGGBB)")
            << c.what;
        EXPECT_EQ((r.*c.stored)(), set<std::string>("#00ff00")) << c.what;
    }
}

// ---- borders -----------------------------------------------------------------------

BordersIndex const borderIndexes[] = {DiagonalDown, DiagonalUp, EdgeLeft,
                                      EdgeTop,      EdgeBottom, EdgeRight};

TEST(BorderProperties, EachIndexReachesItsPosition) {
    Book b;
    StyleObject& s = *b.styles.Add("Framed", "");
    Format::Style& f = b.record(&s);
    // The colour is raised before each write, so the six borders get 0x11 to 0x16. As no two are
    // alike, a value left over from another border cannot be taken for the one just written.
    int colour = 0x10;
    for (BordersIndex const index : borderIndexes) {
        Interface::Border& border = *s.Borders()->Item(index);
        border.Color(++colour);
        EXPECT_EQ(f.GetBorder(ConvertEnum(index)).Color(), set(ColorToText(colour))) << index;
        EXPECT_EQ(border.Color(), colour) << index;
        EXPECT_EQ(border.Parent(), s.Borders());
    }
    EXPECT_EQ(s.Borders()->Count(), 6);
    // 11 is no border index. The count after it shows that a failed look-up does not add a seventh
    // border to the collection.
    EXPECT_EQ(failure([&] { s.Borders()->Item(static_cast<BordersIndex>(11)); }),
              "Borders: specified border can not be found in the collection");
    EXPECT_EQ(s.Borders()->Count(), 6);
}

// All eight styles convert both ways, so the table also says what a border can be given. The
// number 3 is not among them and serves as the refused value further down.
LineStyle const lineStyles[] = {LineStyleNone, Continuous, Dash,         Dot,
                                DashDot,       DashDotDot, SlantDashDot, Double};
BorderWeight const weights[] = {Hairline, Thin, Medium, Thick};

TEST(BorderProperties, LineStyleAndWeightTables) {
    Book b;
    StyleObject& s = *b.styles.Add("Framed", "");
    Interface::Border& border = *s.Borders()->Item(EdgeRight);
    Format::Border& r = b.record(&s).GetBorder(Format::PositionValue::Right);
    ExpectEnumTable(
        lineStyles, [&](LineStyle v) { border.LineStyle(v); }, [&] { return border.LineStyle(); },
        [&] { return r.LineStyle(); });
    ExpectEnumTable(
        weights, [&](BorderWeight v) { border.Weight(v); }, [&] { return border.Weight(); },
        [&] { return r.Weight(); });
}

// The kernel keeps a weight as a float, while the object model knows four names. A file may hold
// weights between those, so reading has to sort a number into one of the four.
struct StoredWeight {
    float stored;
    BorderWeight read;
};

// 0.5, 1.5 and 2.5 lie between the whole weights and show where a value in the gap goes. The last
// entry also matters after the loop: 4.0 is what the refused write must leave in place.
StoredWeight const storedWeights[] = {
    {0.5f, Hairline}, {1.5f, Thin}, {2.5f, Medium}, {4.0f, Thick}};

TEST(BorderProperties, StoredWeightsReadByRangeAndFailuresStoreNothing) {
    Book b;
    StyleObject& s = *b.styles.Add("Framed", "");
    Interface::Border& border = *s.Borders()->Item(EdgeLeft);
    Format::Border& r = b.record(&s).GetBorder(Format::PositionValue::Left);
    for (auto const& c : storedWeights) {
        r.Weight(c.stored);
        EXPECT_EQ(border.Weight(), c.read) << c.stored;
    }
    EXPECT_EQ(failure([&] { border.Weight(static_cast<BorderWeight>(3)); }),
              "ConvertEnum: specified enumaration value is not supported.");
    EXPECT_EQ(failure([&] { border.LineStyle(static_cast<LineStyle>(3)); }),
              "ConvertEnum: specified enumeration value not supported");
    // The weight is still the last one stored by the loop, and the line style was never given a
    // valid value, so its flag is still false. A refused write neither changes a value nor marks
    // one as set.
    EXPECT_EQ(r.Weight(), set(4.0f));
    EXPECT_FALSE(r.LineStyle().first);
}

TEST(StyleChildren, ParentsAndApplication) {
    Book b;
    StyleObject& s = *b.styles.Add("Kin", "");
    EXPECT_EQ(s.Font()->Parent(), &s);
    EXPECT_EQ(s.Interior()->Parent(), &s);
    EXPECT_EQ(s.Borders()->Parent(), &s);
    EXPECT_EQ(s.Font()->Application(), &b.app);
    EXPECT_EQ(s.Borders()->Item(EdgeTop)->Application(), &b.app);
    // Same calls as for the style, other answer: a style's parts name the style as their parent, a
    // range's parts have none, as their proxy is not a style a caller could look up. Code that
    // walks up from a part has to expect null.
    Interface::Range const r = b.ws->Range("A1:B2");
    EXPECT_EQ(r.Font()->Parent(), nullptr);
    EXPECT_EQ(r.Interior()->Parent(), nullptr);
    EXPECT_EQ(r.Borders()->Parent(), nullptr);
}

// ---- range formatting --------------------------------------------------------------

TEST(RangeFormat, CellsWithoutStylesShareOneNewStyleUnderDefault) {
    Book b;
    Interface::Range const r = b.ws->Range("B2:C3");
    // Even a read builds the range's proxy, and with it the cells and their style: all four had no
    // style ID and now share s1, so the workbook has two kernel styles, Default and the new one.
    // The collection still counts one, because the new style has no name.
    EXPECT_FALSE(r.WrapText());
    EXPECT_EQ(b.kernel.StylesByID().size(), 2u);
    for (char const* a : {"B2", "C2", "B3", "C3"})
        EXPECT_EQ(b.cell(a).GetStyleID(), "s1") << a;
    Format::Style const& made = b.kernel.ItemForID("s1");
    EXPECT_EQ(made.Parent(), "Default");
    EXPECT_EQ(made.Name(false), "");
    EXPECT_EQ(made.usage_count, 4);
    EXPECT_EQ(b.styles.Count(), 1);
    EXPECT_EQ(r.LocalStyleJNIID(), "1");
    EXPECT_EQ(r.LocalStyleJNIID(), "1") << "built once per range";
    EXPECT_EQ(b.styles.ItemForJNIID("1")->Name(), "");
    Interface::Range const again = b.ws->Range("B2:C3");
    // A second range over the same cells gets a proxy and a JNIID of its own, but the cells keep
    // s1: no cell outside the range uses that style, so there is nothing to protect by copying it.
    EXPECT_EQ(again.LocalStyleJNIID(), "2");
    EXPECT_EQ(b.kernel.StylesByID().size(), 2u) << "a style used only inside the range stays";
}

TEST(RangeFormat, ReadingAOneCellRangeCreatesTheCell) {
    Book b;
    EXPECT_EQ(b.sheet.FindCell(3, 4), nullptr);
    // Unlike reading values, reading a format makes the cell. Checking FindCell first gives the
    // second check its meaning, as D5 is column 3, row 4 and nothing else has touched it.
    EXPECT_TRUE(b.ws->Range("D5").Locked());
    EXPECT_NE(b.sheet.FindCell(3, 4), nullptr);
}

TEST(RangeFormat, SharedStyleIsCopiedForTheRangeOnly) {
    Book b;
    b.kernel.Add("", "s21", "Default", "");
    for (char const* a : {"A1", "A2", "A3"})
        b.cell(a).SetStyleID("s21");
    Interface::Range const r = b.ws->Range("A1:A2");
    // s21 is used by three cells and the range covers two. Changing it in place would also turn A3
    // bold, so A1 and A2 move together to one copy under the same parent, and s21 keeps no trace
    // of the write.
    r.Font()->Bold(true);
    std::string const copy = b.cell("A1").GetStyleID();
    EXPECT_NE(copy, "s21");
    EXPECT_EQ(b.cell("A2").GetStyleID(), copy);
    EXPECT_EQ(b.cell("A3").GetStyleID(), "s21");
    EXPECT_EQ(b.kernel.ItemForID(copy).Parent(), "Default") << "the copy keeps the parent";
    EXPECT_FALSE(b.kernel.ItemForID("s21").GetFont().Bold().second);
    EXPECT_FALSE(b.ws->Range("A3").Font()->Bold());
}

TEST(RangeFormat, AnUnknownStyleIDStopsTheCollection) {
    Book b;
    b.cell("A2").SetStyleID("gone");
    Interface::Range const r = b.ws->Range("A1:A3");
    char const* const message =
        "Styles: Specified style can not be found in the styles collection by style id: gone";
    EXPECT_EQ(failure([&] { r.WrapText(); }), message);
    // The cells are visited in order and the failure is not rolled back: A1 already has its new
    // style, A2 has the unknown ID, and A3 has none. A3 is used without a null check because its
    // cell was made before the styles were collected.
    EXPECT_EQ(b.cell("A1").GetStyleID(), "s1") << "cells visited before keep their styles";
    EXPECT_EQ(b.sheet.FindCell(0, 2)->GetStyleID(), "");
    // The failed attempt leaves nothing behind for the range to reuse, so the next call tries
    // again and fails in the same way.
    EXPECT_EQ(failure([&] { r.LocalStyleJNIID(); }), message) << "the range has no proxy";
}

TEST(RangeFormat, ALonelyNamedStyleChangesInPlace) {
    Book b;
    b.styles.Add("Heading", "");
    std::string const id = b.kernel.Item("Heading").ID();
    b.cell("C1").SetStyleID(id);
    // C1 is the sole user of the style and lies inside the range, so no copy is made, although the
    // style has a name. The write then shows in the collection's Heading too: formatting a range
    // can change a named style.
    b.ws->Range("C1").Font()->Italic(true);
    EXPECT_EQ(b.cell("C1").GetStyleID(), id);
    EXPECT_TRUE(b.styles.Item("Heading")->Font()->Italic());
}

// group is the prefix of the expected message and not a label alone: it names the kernel part in
// which the cells were found to differ.
struct DisagreeCase {
    char const* group;
    void (*write)(Interface::Range const&); // gives the cell a value the others lack
    void (*read)(Interface::Range const&);
};

DisagreeCase const disagreeCases[] = {
    {"Alignment", [](Interface::Range const& r) { r.WrapText(true); },
     [](Interface::Range const& r) { r.WrapText(); }},
    {"Font", [](Interface::Range const& r) { r.Font()->Size(12); },
     [](Interface::Range const& r) { r.Font()->Size(); }},
    {"Interior", [](Interface::Range const& r) { r.Interior()->Color(0xFF0000); },
     [](Interface::Range const& r) { r.Interior()->Color(); }},
    {"Border", [](Interface::Range const& r) { r.Borders()->Item(EdgeTop)->LineStyle(Dash); },
     [](Interface::Range const& r) { r.Borders()->Item(EdgeTop)->LineStyle(); }},
    {"NumberFormat", [](Interface::Range const& r) { r.NumberFormat("0.00%"); },
     [](Interface::Range const& r) { r.NumberFormat(); }},
    {"Protection", [](Interface::Range const& r) { r.Locked(false); },
     [](Interface::Range const& r) { r.Locked(); }},
};

TEST(RangeFormat, CellsThatDifferFailToReadUntilWrittenTogether) {
    for (auto const& c : disagreeCases) {
        Book b;
        // Only A2 gets the value, so A1 and A2 differ and reading them together throws. Writing
        // through both makes them agree. A1:A3 then takes in a cell that was never written, and
        // the same read fails again, which shows that the result depends on the range asked and
        // not on the attribute.
        c.write(b.ws->Range("A2"));
        Interface::Range const both = b.ws->Range("A1:A2");
        EXPECT_EQ(failure<std::logic_error>([&] { c.read(both); }),
                  std::string(c.group) + ": Range of cells have not same attribute.");
        c.write(both);
        EXPECT_EQ(failure<std::logic_error>([&] { c.read(both); }), "") << c.group;
        EXPECT_EQ(failure<std::logic_error>([&] { c.read(b.ws->Range("A1:A3")); }),
                  std::string(c.group) + ": Range of cells have not same attribute.");
    }
}

TEST(RangeFormat, AgreementCountsTheNamedStyleForUnsetAttributes) {
    Book b;
    b.styles.Item("Normal")->Font()->Size(14);
    b.ws->Range("B1").Font()->Size(14);
    // A1 has no size of its own and takes 14 from Normal, while B1 holds 14 itself. Agreement is
    // judged by what the cells show, not by what is stored in each.
    Interface::Range const r = b.ws->Range("A1:B1");
    EXPECT_EQ(r.Font()->Size(), 14) << "A1 takes the size of Normal";
    r.Font()->Size(12);
    EXPECT_EQ(r.Font()->Size(), 12);
    EXPECT_EQ(b.ws->Range("A1").Font()->Size(), 12);
}

TEST(RangeFormat, FontStyleFailsAsSoonAsBoldDiffers) {
    Book b;
    // FontStyle is put together from bold and italic. A1 is bold and A2 is not, so there is no
    // common answer, although italic agrees.
    b.ws->Range("A1").Font()->Bold(true);
    EXPECT_EQ(failure<std::logic_error>([&] { b.ws->Range("A1:A2").Font()->FontStyle(); }),
              "Font: Range of cells have not same attribute.");
}

TEST(RangeFormat, EnumerationFailuresStoreNothing) {
    Book b;
    Interface::Range const r = b.ws->Range("A1");
    EXPECT_EQ(failure([&] { r.HorizontalAlignment(static_cast<HAlign>(2)); }),
              "Style: specified enumeration value not supported");
    // The value is converted before the range touches its cells, so a refused write does not even
    // make A1. This order matters because building the proxy would leave cells and a style behind.
    EXPECT_EQ(b.sheet.FindCell(0, 0), nullptr) << "no cell made, no style given";
    r.WrapText(true);
    // A valid write now makes the cell and its style. Its horizontal alignment must still be
    // unset, so the refused value was not kept anywhere to be applied later.
    EXPECT_FALSE(b.kernel.ItemForID(b.cell("A1").GetStyleID()).GetAlignment().Horizontal().first);
}

// A range refuses what its cells' format cannot hold as a style does, and keeps its value.
TEST(RangeFormat, ValuesTheFormatCannotHoldStoreNothing) {
    Book b;
    Interface::Range const r = b.ws->Range("A1:B2");
    // Valid values are stored first so that the checks at the end can tell a kept value from a
    // default: 45 and 2 must survive the refused writes. The font size was not set, so it stays at
    // the default of 10.
    r.Orientation(45);
    r.IndentLevel(2);
    EXPECT_EQ(failure([&] { r.Orientation(65581); }), orientationFailure);
    EXPECT_EQ(failure([&] { r.IndentLevel(-3); }), "Style: an indent level is 0 to 15");
    EXPECT_EQ(failure([&] { r.Font()->Size(0); }), "Font: a font size is 1 to 409 points");
    EXPECT_EQ(r.Orientation(), 45);
    EXPECT_EQ(r.IndentLevel(), 2);
    EXPECT_EQ(r.Font()->Size(), 10);
}

// What a save of the workbook writes.
std::string Saved(Interface::Workbook& book) {
    // The workbook goes to a string through the same writer that saves it, with no file needed.
    // Two calls with no change between them must give equal text, otherwise the comparisons before
    // and after a refused write would mean nothing.
    std::ostringstream out;
    SpreadsheetMLWriter().WriteWorkbook(out, &book.GetKernel());
    return out.str();
}

// write takes the whole Book and not a range, as some cases go through the workbook's own document
// instead of a range.
struct RefusedRangeCase {
    char const* what;
    void (*write)(Book&);
    char const* failure;
};

// Defined at namespace scope so that the lambda in the table can use it without a capture; with
// one it would no longer convert to a function pointer. It is one character over the limit of 255.
std::string const tooLongFormat(256, '0');

// Each over a range of a cell with a style and a value and of cells that do not exist yet.
RefusedRangeCase const refusedRangeCases[] = {
    {"NumberFormat of 256 characters",
     [](Book& b) { b.ws->Range("A1:C3").NumberFormat(tooLongFormat); },
     "Style: a number format must be at most 255 characters long"},
    {"NumberFormat of no UTF-8", [](Book& b) { b.ws->Range("A1:C3").NumberFormat("0\xFF"); },
     "Style: a number format must be well-formed UTF-8"},
    {"Orientation 91", [](Book& b) { b.ws->Range("A1:C3").Orientation(91); }, orientationFailure},
    {"IndentLevel 16", [](Book& b) { b.ws->Range("A1:C3").IndentLevel(16); },
     "Style: an indent level is 0 to 15"},
    {"HorizontalAlignment 2",
     [](Book& b) { b.ws->Range("A1:C3").HorizontalAlignment(static_cast<HAlign>(2)); },
     "Style: specified enumeration value not supported"},
    {"Font.Size 410", [](Book& b) { b.ws->Range("A1:C3").Font()->Size(410); },
     "Font: a font size is 1 to 409 points"},
    {"Font.Color -1", [](Book& b) { b.ws->Range("A1:C3").Font()->Color(-1); },
     "Font: a colour is 0 to 16777215 (0xRRGGBB)"},
    {"Font.Name of no UTF-8", [](Book& b) { b.ws->Range("A1:C3").Font()->Name("Ari\xC3"); },
     "Font: a font's name must be well-formed UTF-8"},
    {"Interior.Color 2^24", [](Book& b) { b.ws->Range("A1:C3").Interior()->Color(1 << 24); },
     "Interior: a colour is 0 to 16777215 (0xRRGGBB)"},
    {"Interior.PatternColor -1", [](Book& b) { b.ws->Range("A1:C3").Interior()->PatternColor(-1); },
     "Interior: a colour is 0 to 16777215 (0xRRGGBB)"},
    {"Border.Color -1", [](Book& b) { b.ws->Range("A1:C3").Borders()->Item(EdgeLeft)->Color(-1); },
     "Border: a colour is 0 to 16777215 (0xRRGGBB)"},
    {"Font.Size 410 through the range's font kept",
     [](Book& b) {
         // The range is a temporary and is gone at the end of this line, while its font is still
         // used on the next. The font must keep working without the range, and refuse the value as
         // it would through a live one.
         Interface::Font* const font = b.ws->Range("A1:C3").Font();
         font->Size(410);
     },
     "Font: a font size is 1 to 409 points"},
    {"Style null", [](Book& b) { b.ws->Range("A1:C3").Style(nullptr); },
     "Range: style must not be null"},
    {"Value of another size",
     [](Book& b) { b.ws->Range("A1:C3").Value(Expression::auto_range(2, 3)); },
     "Range: value doesn't match size of range"},
    {"Value of a text of no UTF-8",
     [](Book& b) {
         // The array has the right size and starts with a valid number; only its last element is
         // bad. A setter that checked while writing would have stored the number in A1 before it
         // reached C3.
         Expression::auto_range values(3, 3);
         values(0, 0) = Expression::expression_ptr(new Expression::number(1));
         values(2, 2) = Expression::expression_ptr(new Expression::string("a\xFF"));
         b.ws->Range("A1:C3").Value(values);
     },
     "Range: a cell's text must be well-formed UTF-8"},
    {"Formula of no UTF-8", [](Book& b) { b.ws->Range("A1:C3").Formula("=\"\xFF\""); },
     "Range: a cell's text must be well-formed UTF-8"},
    {"a range document with a value of no kind",
     [](Book& b) {
         // Cells are counted from 0 in the message, so cell 1 is the second one. The first is a
         // valid number that must not be stored, since the document is refused as a whole.
         b.ws->Range("A1:A2").XML("<range width=\"1\" height=\"2\"><cell type=\"number\">1"
                                  "</cell><cell type=\"boolean\">yes</cell></range>");
     },
     "Range: cell 1: \"yes\" is no boolean (TRUE or FALSE)"},
    {"a document whose second record is refused",
     [](Book& b) {
         // The first input, Rate, is valid and the second one fails at its second cell. B2, which
         // Rate names, must keep its 7, so the whole document is checked before the first record
         // is applied.
         b.book->XML("<Engine><Inputs><Input Name=\"Rate\" Type=\"Cell\" Width=\"1\" "
                     "Height=\"1\"><Cell Type=\"number\">2</Cell></Input><Input "
                     "Name=\"Table\" Type=\"Range\" Width=\"1\" Height=\"2\"><Cell>3</Cell>"
                     "<Cell>x</Cell></Input></Inputs></Engine>");
     },
     "Workbook: input \"Table\", cell 1: \"x\" is no number"},
};

// A refused setter or document changes nothing: no cell is made and no style given or made,
// so the save is the same byte for byte.
TEST(RangeFormat, ARefusedSetterChangesNothing) {
    for (auto const& c : refusedRangeCases) {
        Book b;
        // B2 lies inside the ranges used and already has a value and a bold style, while the cells
        // around it do not exist. A setter that began its work too early would therefore show
        // either as a changed B2 or as a new cell.
        b.ws->Range("B2").Formula("7");
        b.ws->Range("B2").Font()->Bold(true);
        // These two names tie the inputs Rate and Table of the last case to cells. They are added
        // for the other cases as well, before the first save, so they are part of both texts
        // compared.
        b.book->Names()->Add("OrvexInputRate", "=Sheet1!$B$2");
        b.book->Names()->Add("OrvexInputTable", "=Sheet1!$A$1:$A$2");
        std::string const before = Saved(*b.book);
        std::size_t const styles = b.kernel.StylesByID().size();
        EXPECT_EQ(failure([&] { c.write(b); }), c.failure) << c.what;
        EXPECT_EQ(Saved(*b.book), before) << c.what;
        EXPECT_EQ(b.sheet.FindCell(0, 0), nullptr) << c.what;
        // The number of styles is checked apart from the save, so that a style made and left
        // without a user is noticed in the kernel itself.
        EXPECT_EQ(b.kernel.StylesByID().size(), styles) << c.what;
    }
}

// Writing goes through a range of many cells and reading through ranges of one, so reads never
// meets cells that differ.
struct RangePropertyCase {
    char const* what;
    void (*write)(Interface::Range const&);
    bool (*reads)(Interface::Range const&);
};

RangePropertyCase const rangePropertyCases[] = {
    {"HorizontalAlignment", [](Interface::Range const& r) { r.HorizontalAlignment(HAlignCenter); },
     [](Interface::Range const& r) { return r.HorizontalAlignment() == HAlignCenter; }},
    {"VerticalAlignment", [](Interface::Range const& r) { r.VerticalAlignment(VAlignTop); },
     [](Interface::Range const& r) { return r.VerticalAlignment() == VAlignTop; }},
    {"ReadingOrder", [](Interface::Range const& r) { r.ReadingOrder(RTL); },
     [](Interface::Range const& r) { return r.ReadingOrder() == RTL; }},
    {"IndentLevel", [](Interface::Range const& r) { r.IndentLevel(2); },
     [](Interface::Range const& r) { return r.IndentLevel() == 2; }},
    {"Orientation", [](Interface::Range const& r) { r.Orientation(-4170); },
     [](Interface::Range const& r) { return r.Orientation() == -4170; }},
    {"ShrinkToFit", [](Interface::Range const& r) { r.ShrinkToFit(true); },
     [](Interface::Range const& r) { return r.ShrinkToFit(); }},
    {"NumberFormat", [](Interface::Range const& r) { r.NumberFormat("Short Date"); },
     [](Interface::Range const& r) { return r.NumberFormat() == "m/d/yyyy"; }},
    {"FormulaHidden", [](Interface::Range const& r) { r.FormulaHidden(true); },
     [](Interface::Range const& r) { return r.FormulaHidden(); }},
};

TEST(RangeFormat, PropertiesReachEveryCell) {
    for (auto const& c : rangePropertyCases) {
        Book b;
        c.write(b.ws->Range("A1:C2"));
        // Both corners of the first row and a cell inside the second stand for the block. Each is
        // read by a new range, so the answer comes from the cell and not from the proxy that did
        // the writing.
        for (char const* a : {"A1", "C1", "B2"})
            EXPECT_TRUE(c.reads(b.ws->Range(a))) << c.what << ' ' << a;
        EXPECT_EQ(b.ws->Range("D1").IndentLevel(), 0) << c.what << ": outside untouched";
    }
}

TEST(RangeFormat, StyleNameCommonToAllCells) {
    Book b;
    Interface::Style* heading = b.styles.Add("Heading", "");
    Interface::Style* normal = b.styles.Item("Normal");
    Interface::Range const r = b.ws->Range("A1:A2");
    // Cells that were never given a style name count as Normal, so an untouched range has a common
    // style. Once A2 is Heading and A1 is not, the answer is null, which a caller has to be ready
    // for.
    EXPECT_EQ(r.Style(), normal);
    b.ws->Range("A2").Style(heading);
    EXPECT_EQ(b.ws->Range("A2").Style(), heading);
    EXPECT_EQ(r.Style(), nullptr);
    r.Style(normal);
    EXPECT_EQ(r.Style(), normal);
    // A cell keeps the name of its style apart from its style ID. Assigning a style through a
    // range sets the name alone, so A1 still has no ID of its own.
    EXPECT_EQ(b.cell("A1").GetStyleID(), "") << "style IDs are not changed";
}

TEST(RangeFormat, StyleNameOfACellFollowsItsUnnamedStylesParent) {
    Book b;
    b.styles.Add("Heading", "");
    // s9 has no name and lies under Heading. With true, the cell's style name is taken from the
    // nearest named style above s9; with false, only what the cell itself was given counts, and
    // that is Normal.
    b.kernel.Add("", "s9", b.kernel.Item("Heading").ID(), "");
    b.cell("B1").SetStyleID("s9");
    EXPECT_EQ(b.cell("B1").GetStyleName(true), "Heading");
    EXPECT_EQ(b.cell("B1").GetStyleName(false), "Normal");
    EXPECT_EQ(b.ws->Range("B1").Style(), b.styles.Item("Heading"));
    // No style has this ID, so there is no parent to follow. The name falls back to Normal and
    // nothing is thrown, unlike when a range collects the cell's formats.
    b.cell("B2").SetStyleID("gone");
    EXPECT_EQ(b.cell("B2").GetStyleName(true), "Normal");
}

TEST(RangeFormat, StyleSetterRefusals) {
    Book b;
    Book other;
    Interface::Style* foreign = other.styles.Add("Foreign", "");
    Interface::Range const r = b.ws->Range("A1:B1");
    // The proxy comes from the collection's own look-up by JNIID, yet it cannot be assigned: it
    // has no name that cells could refer to. A style of another workbook fails for the same
    // reason, since its name is not known in this one.
    Interface::Style* proxy = b.styles.ItemForJNIID(b.ws->Range("C1").LocalStyleJNIID());
    char const* const message = "Range: Can not assign name that does not exist";
    EXPECT_EQ(failure([&] { r.Style(foreign); }), message);
    EXPECT_EQ(failure([&] { r.Style(proxy); }), message);
    EXPECT_EQ(failure([&] { r.Style(nullptr); }), "Range: style must not be null");
    EXPECT_EQ(b.sheet.FindCell(0, 0), nullptr) << "no cell changed";
}

// A range's cells lose their formats; unnamed styles nothing uses any more go.
struct ClearingRange : Interface::Range {
    // Wraps a copy of any range, and the using-declaration below makes ClearFormats callable from
    // the tests.
    explicit ClearingRange(Interface::Range const& r) : Interface::Range(r) {}
    using Interface::Range::ClearFormats;
};

TEST(RangeFormat, ClearFormatsEmptiesCellsAndDropsUnusedUnnamedStyles) {
    Book b;
    b.styles.Add("Heading", "");
    b.ws->Range("A1:A2").WrapText(true);
    b.ws->Range("A1").Style(b.styles.Item("Heading"));
    std::string const shared = b.cell("A1").GetStyleID();
    // s50 is added for one purpose: it has the shared style of A1 and A2 as its parent, so that
    // style still has a child when no cell uses it any more.
    b.kernel.Add("", "s50", shared, "");
    b.ws->Range("B1").Font()->Bold(true);
    std::string const b1 = b.cell("B1").GetStyleID();
    // A1 loses its style ID and its name. Its style stays because A2 still uses it, while B1's had
    // no other user and goes.
    ClearingRange(b.ws->Range("A1:B1")).ClearFormats();
    EXPECT_EQ(b.cell("A1").GetStyleID(), "");
    EXPECT_EQ(b.cell("A1").GetStyleName(false), "Normal");
    EXPECT_EQ(b.cell("A2").GetStyleID(), shared);
    ClearingRange(b.ws->Range("A2")).ClearFormats();
    // Now no cell uses the shared style either, but removing it would leave s50 with a parent that
    // does not exist. Heading also has no user left and stays because it has a name.
    EXPECT_TRUE(b.kernel.ContainsID(shared)) << "still a parent";
    EXPECT_FALSE(b.kernel.ContainsID(b1));
    EXPECT_TRUE(b.kernel.Contains("Heading"));
}

// ---- deletion and lifetime ---------------------------------------------------------

TEST(StyleDeletion, NormalStays) {
    Book b;
    EXPECT_EQ(failure([&] { b.styles.Item("Normal")->Delete(); }),
              "Style: Can not remove the default style Normal.");
    EXPECT_EQ(b.styles.Count(), 1);
}

TEST(StyleDeletion, ARangeProxyIsNoKernelStyle) {
    Book b;
    // The JNIID look-up finds the proxy as a Style object, but there is no entry of that name in
    // the kernel to remove, so Delete must fail instead of touching the styles of the cells.
    Interface::Style* proxy = b.styles.ItemForJNIID(b.ws->Range("A1").LocalStyleJNIID());
    EXPECT_EQ(failure([&] { proxy->Delete(); }),
              "Styles: Specified style doesn't exist. Can't be able to remove style.");
}

// use is one call on an object whose style was deleted. The message begins with the object that
// was called, so Font and Border report for themselves and not for the style.
struct DeadCase {
    char const* what;
    void (*use)(Interface::Style&);
    char const* message;
};

DeadCase const deadCases[] = {
    {"Name", [](Interface::Style& s) { s.Name(); }, "Style: style no longer exists"},
    {"WrapText", [](Interface::Style& s) { s.WrapText(true); }, "Style: style no longer exists"},
    {"IncludeFont", [](Interface::Style& s) { s.IncludeFont(); }, "Style: style no longer exists"},
    {"Delete", [](Interface::Style& s) { s.Delete(); }, "Style: style no longer exists"},
    {"Font", [](Interface::Style& s) { s.Font()->Bold(); }, "Font: style no longer exists"},
    {"Interior", [](Interface::Style& s) { s.Interior()->Color(1); },
     "Interior: style no longer exists"},
    {"Border", [](Interface::Style& s) { s.Borders()->Item(EdgeLeft)->Weight(); },
     "Border: style no longer exists"},
};

TEST(StyleDeletion, ADeletedStyleAndItsChildrenFailCleanly) {
    Book b;
    Interface::Style* heading = b.styles.Add("Heading", "");
    std::string const id = b.kernel.Item("Heading").ID();
    b.cell("A1").SetStyleID(id);
    heading->Delete();
    EXPECT_EQ(b.styles.Count(), 1);
    EXPECT_EQ(b.cell("A1").GetStyleID(), id) << "cells keep the removed ID";
    EXPECT_FALSE(b.kernel.ContainsID(id));
    // The deleted style is gone from the count and from the kernel, but its object still answers
    // to its JNIID. Pointers held by callers therefore stay valid, and each call through them
    // throws the message of the table.
    EXPECT_EQ(b.styles.ItemForJNIID(heading->GetJNIID()), heading);
    for (auto const& c : deadCases)
        EXPECT_EQ(failure([&] { c.use(*heading); }), c.message) << c.what;
    // The new style has the same name but is another object. Had the old one found its record by
    // name alone, it would now come back to life and answer for the new style.
    Interface::Style* again = b.styles.Add("Heading", "");
    again->Font()->Bold(true);
    EXPECT_TRUE(b.styles.Item("heading")->Font()->Bold());
    EXPECT_EQ(failure([&] { heading->Font()->Bold(); }), "Font: style no longer exists");
}

TEST(StyleDeletion, ARangeLearnsThatItsNamedStyleWasDeleted) {
    Book b;
    b.styles.Add("Heading", "");
    b.cell("A1").SetStyleID(b.kernel.Item("Heading").ID());
    Interface::Range const r = b.ws->Range("A1");
    Interface::Font* font = r.Font();
    // A1 is the only cell using Heading, so the range works on that style itself and makes no
    // copy. Deleting it afterwards takes the record away from the font and the range, which both
    // have to notice it.
    font->Bold(true);
    b.styles.Item("Heading")->Delete();
    EXPECT_EQ(failure([&] { font->Bold(); }), "Font: style no longer exists");
    EXPECT_EQ(failure([&] { r.WrapText(); }), "Range: style no longer exists");
}

// Closing frees the workbook's styles with it; what a range holds fails cleanly.
TEST(StyleLifetime, ObjectsOfAClosedWorkbooksRangeFailCleanly) {
    // Sets up its own application instead of a Book, which would hold references into the workbook
    // that is closed here. The range is fetched before Close and, being an object of its own,
    // outlives the workbook.
    Application app;
    Interface::Workbook* book = app.Workbooks()->Add();
    book->Styles()->Add("Heading", "");
    Interface::Range const r = book->Worksheets()->Item(0)->Range("A1:B2");
    Interface::Interior* interior = r.Interior();
    Interface::Font* font = r.Font();
    book->Close();
    EXPECT_EQ(failure([&] { interior->Pattern(); }), "Interior: style no longer exists");
    EXPECT_EQ(failure([&] { font->Size(); }), "Font: style no longer exists");
    EXPECT_EQ(failure([&] { r.WrapText(); }), "Range: worksheet no longer exists");
}

// ---- saving and reopening ----------------------------------------------------------

// The formats a cell shows, read through a range over it alone.
std::string Formats(Interface::Worksheet* ws, char const* address) {
    // The range covers one cell, so its attributes cannot disagree and no read throws.
    // Enumerations are streamed as their numbers, which is why the expected texts contain -4119
    // for a double line and -4108 for centred.
    Interface::Range const r = ws->Range(address);
    std::ostringstream out;
    out << r.Font()->Size() << ' ' << r.Font()->FontStyle() << ' ' << r.Font()->Color() << ' '
        << r.Interior()->Color() << ' ' << r.Borders()->Item(EdgeBottom)->LineStyle() << ' '
        << r.Borders()->Item(EdgeBottom)->Weight() << ' ' << r.NumberFormat() << ' '
        << r.HorizontalAlignment() << ' ' << r.WrapText() << ' ' << r.Locked();
    return out.str();
}

// The cells compared before and after saving. They should cover each kind of cell that
// FormatSample makes; a cell added there is not compared until it is listed here.
char const* const formatted[] = {"A1", "A2", "B1", "B2", "C1", "C2", "D1"};

// A1 and B1 of style "Heading", A2 and B2 without; C1 and C2 share a style with D1.
void FormatSample(Book& b) {
    Interface::Style* heading = b.styles.Add("Heading", "");
    heading->Font()->Size(14);
    heading->HorizontalAlignment(HAlignCenter);
    b.ws->Range("A1:B1").Style(heading);
    b.kernel.Add("", "s40", "Default", "");
    b.kernel.ItemForID("s40").GetFont().Italic(true);
    // C1 and C2 lie inside the range formatted below and D1 outside it. The shared style s40 must
    // therefore be copied for C1 and C2, or D1 would take on their bold font and fill.
    for (char const* a : {"C1", "C2", "D1"})
        b.cell(a).SetStyleID("s40");
    Interface::Range const r = b.ws->Range("A1:C2");
    // One write over cells of three kinds: named Heading, no style, and the italic s40. Each kind
    // has to keep what it had, so the range cannot simply give all its cells one style.
    r.Font()->Bold(true);
    r.Interior()->Color(0x3366FF);
    r.Borders()->Item(EdgeBottom)->LineStyle(Double);
    r.Borders()->Item(EdgeBottom)->Weight(Thick);
    r.NumberFormat("Percent");
    b.ws->Range("B2").Locked(false);
}

TEST(StyleRoundTrip, RangeFormatsKeepTheirParents) {
    Book b;
    FormatSample(b);
    // The parts are size, font style, font colour, fill, bottom line and its weight, number
    // format, alignment, wrapping and locking. The fill 0x3366FF is 3368703 in decimal. A1 owes
    // its 14 and its centring, -4108, to Heading; the rest comes from the range or is a default.
    EXPECT_EQ(Formats(b.ws, "A1"), "14 Bold 0 3368703 -4119 4 0.00% -4108 0 1");
    EXPECT_EQ(Formats(b.ws, "A2"), "10 Bold 0 3368703 -4119 4 0.00% 1 0 1")
        << "a cell without style keeps Normal's formats";
    EXPECT_EQ(Formats(b.ws, "C1"), "10 Bold Italic 0 3368703 -4119 4 0.00% 1 0 1");
    EXPECT_EQ(Formats(b.ws, "D1"), "10 Italic 0 0 1 1 General 1 0 1");
    EXPECT_EQ(failure<std::logic_error>([&] { b.ws->Range("A1:A2").Font()->Size(); }),
              "Font: Range of cells have not same attribute.");
    std::string xml;
    SpreadsheetML::AppendStyles(xml, b.kernel);
    std::string const heading = b.kernel.Item("Heading").ID();
    // The unnamed style made for A1 and B1 has to name Heading as its parent in the saved text. If
    // it had been put under Default, the size and the centring would be lost on reopening.
    EXPECT_NE(xml.find("ss:Parent=\"" + heading + "\""), std::string::npos) << xml;
}

TEST(StyleRoundTrip, SavedAndReopenedFormatsAreTheSame) {
    // The process ID keeps test runs at the same time from writing to one file.
    std::string const path =
        ::testing::TempDir() + "orvex_style_round_trip_" + std::to_string(getpid()) + ".xml";
    Book b;
    FormatSample(b);
    // C2 now has the style name Heading but keeps the ID of its unnamed style, which is not under
    // Heading. Name and ID both have to survive the save for its formats to read the same.
    b.ws->Range("C2").Style(b.styles.Item("Heading"));
    std::vector<std::string> before;
    for (char const* a : formatted)
        before.push_back(Formats(b.ws, a));
    b.book->SaveAs(path);

    Application app;
    app.Workbooks()->Open(path);
    // The file is removed as soon as it has been opened, before the first comparison, so nothing
    // is left behind when one of them fails. All later reads come from the workbook in memory.
    std::remove(path.c_str());
    Interface::Worksheet* ws = app.Workbooks()->Item(0)->Worksheets()->Item(0);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Formats(ws, formatted[i]), before[i]) << formatted[i];
}

} // namespace
