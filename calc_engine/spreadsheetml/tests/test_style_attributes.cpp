/*
 * Checks how style records take attribute texts, answer their getters and are written as XML.
 * Answers are flattened to strings such as "7 unset", so the tables hold plain literals and one
 * loop can compare them; a Group value picks the record a case works on. The probe table is shared
 * by the test of defaults, the attribute texts and the round trip. Table cases run on styles made
 * for them alone, so nothing carries over from one to the next. The later tests walk the
 * enumerations value by value, then write and reread whole sets of styles.
 */
#include "style_xml.hpp"

#include <orvex/format/style.hpp>
#include <orvex/format/style_data.hpp>
#include <orvex/spreadsheetml/style_attributes.hpp>
#include <orvex/spreadsheetml_writer/style_writer.hpp>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Format;
using namespace Orvex::Spreadsheet::SpreadsheetML;

namespace {

using P = PositionValue;
using AttributeList = XMLReader::AttributeList;

// ---- rendering ----------------------------------------------------------------------------

std::string Text(bool v) {
    // A word rather than a digit, so a flag cannot pass for a number or an enumeration value:
    // "false" and "0" are different answers in the tables.
    return v ? "true" : "false";
}
std::string Text(std::int32_t v) {
    return std::to_string(v);
}
std::string Text(std::int16_t v) {
    return std::to_string(v);
}
// Streaming keeps six significant digits and drops trailing zeros, so 10 gives "10" and 10.5 gives
// "10.5"; std::to_string would give "10.000000".
std::string Text(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
// The quotes keep an empty text and blanks at either end visible: an empty colour shows as two
// quotes, not as nothing.
std::string Text(std::string const& v) {
    return '"' + v + '"';
}
// Takes every type without an overload above, in practice the enumerations, and shows the number
// behind the value. The overloads win for their exact types, which matters for float: 10.5 would
// be cut to 10 here.
template <class E>
std::string Text(E v) {
    return std::to_string(static_cast<std::int32_t>(v));
}

// "value", or "value unset" when the set flag is false.
template <class T>
std::string Show(std::pair<bool, T> const& attribute) {
    // The value is shown even when the flag is off, so a case pins down the default as well as the
    // flag: (false, 7) gives "7 unset" and (true, 6) gives "6".
    return Text(attribute.second) + (attribute.first ? "" : " unset");
}

// GroupName indexes its array by these values, so a new group goes at the same place in both.
// PROBE also builds "Font.", Group::Font and GetFont() from one spelling, which ties the
// enumerators to the getters of Style.
enum class Group { Alignment, Border, Font, Interior, NumberFormat, Protection };

// The record of a group in a style; the border is the one at Left.
StyleData& RecordOf(Style& style, Group group) {
    // The reference points into the style and is good only as long as the style lives.
    switch (group) {
    case Group::Alignment:
        return style.GetAlignment();
    case Group::Border:
        return style.GetBorder(P::Left);
    case Group::Font:
        return style.GetFont();
    case Group::Interior:
        return style.GetInterior();
    case Group::NumberFormat:
        return style.GetNumberFormat();
    case Group::Protection:
        return style.GetProtection();
    }
    // Reached only by a value outside the enumeration; without it the function would run off its
    // end with no reference to return.
    throw std::logic_error("group");
}

// A record of the group read from an attribute list and assigned into the style.
void Assign(Style& style, Group group, AttributeList const& list) {
    // ReadElement builds a record of its own first. If it throws, the assignment does not happen
    // and the style keeps the record it had.
    switch (group) {
    case Group::Alignment:
        style.GetAlignment() = ReadElement<Alignment>(list);
        return;
    case Group::Border: {
        // The border must be read before its place is known, since the Position attribute chooses
        // which of the six borders is replaced. A list without Position gives Left, as the empty
        // border case in outputCases shows.
        Border const border = ReadElement<Border>(list);
        style.GetBorder(border.Position()) = border;
        return;
    }
    case Group::Font:
        style.GetFont() = ReadElement<Font>(list);
        return;
    case Group::Interior:
        style.GetInterior() = ReadElement<Interior>(list);
        return;
    case Group::NumberFormat:
        style.GetNumberFormat() = ReadElement<NumberFormat>(list);
        return;
    case Group::Protection:
        style.GetProtection() = ReadElement<Protection>(list);
        return;
    }
}

// One attribute read into the record of the group in the style.
void Read(Style& style, Group group, std::string const& name, std::string const& text) {
    // Unlike Assign, this changes the style's record in place, one attribute at a time, and takes
    // the bare attribute name without a namespace.
    switch (group) {
    case Group::Alignment:
        return ReadAttribute(style.GetAlignment(), name, text);
    case Group::Border:
        // Fixed at Left, where the border probes look. A Position text changes what this record
        // answers but does not move it: after "DiagonalRight" the border kept at Left answers 5.
        return ReadAttribute(style.GetBorder(P::Left), name, text);
    case Group::Font:
        return ReadAttribute(style.GetFont(), name, text);
    case Group::Interior:
        return ReadAttribute(style.GetInterior(), name, text);
    case Group::NumberFormat:
        return ReadAttribute(style.GetNumberFormat(), name, text);
    case Group::Protection:
        return ReadAttribute(style.GetProtection(), name, text);
    }
}

// Every record of the style, as the style writer writes them.
std::string RecordsXML(Style const& style) {
    // A record that is not specified adds nothing, so a style with one group touched yields that
    // group's line alone, and a stray line from another group breaks the comparison.
    std::string out;
    AppendRecord(out, style.GetAlignment());
    // The positions run from 0, Left, to 5, DiagonalRight, and the borders come out in that order.
    for (int p = 0; p < 6; ++p)
        AppendRecord(out, style.GetBorder(static_cast<P>(p)));
    AppendRecord(out, style.GetFont());
    AppendRecord(out, style.GetInterior());
    AppendRecord(out, style.GetNumberFormat());
    AppendRecord(out, style.GetProtection());
    return out;
}

struct Probe {
    // Group name, dot, attribute name, as in "Font.Bold". The attribute test builds the same text
    // from its cases, so a getter has to be spelled like its attribute.
    char const* key;
    Group group;
    // Renders the getter's answer through Show or Text, so that answers of different types fit one
    // table.
    std::function<std::string(Style const&)> read;
    char const* fresh; // what a new style answers
};

// PROBE(Font, Bold, "false unset") gives the key "Font.Bold", Group::Font and a function that
// shows s.GetFont().Bold(). The getter must return a pair of flag and value, as Show expects.
#define PROBE(group, getter, fresh)                                                                \
    Probe {                                                                                        \
#group "." #getter, Group::group,                                                          \
            [](Style const& s) { return Show(s.Get##group().getter()); }, fresh                    \
    }
// GetBorder needs a position, which PROBE has no room for. Left is used here as in RecordOf and
// Read, so all three speak of the same border.
#define BORDER_PROBE(getter, fresh)                                                                \
    Probe {                                                                                        \
        "Border." #getter, Group::Border,                                                          \
            [](Style const& s) { return Show(s.GetBorder(P::Left).getter()); }, fresh              \
    }

// Border.Position is spelled out by hand because its getter returns a bare value without a set
// flag; its fresh answer is therefore "0" and not "0 unset". An attribute missing from this table
// is not compared by the loops over it.
std::vector<Probe> const probes = {
    PROBE(Alignment, Horizontal, "7 unset"),
    PROBE(Alignment, ReadingOrder, "2 unset"),
    PROBE(Alignment, Indent, "0 unset"),
    PROBE(Alignment, Rotate, "0 unset"),
    PROBE(Alignment, ShrinkToFit, "false unset"),
    PROBE(Alignment, Vertical, "0 unset"),
    PROBE(Alignment, VerticalText, "false unset"),
    PROBE(Alignment, WrapText, "false unset"),
    Probe{"Border.Position", Group::Border,
          [](Style const& s) { return Text(s.GetBorder(P::Left).Position()); }, "0"},
    BORDER_PROBE(Color, "\"Automatic\" unset"),
    BORDER_PROBE(LineStyle, "1 unset"),
    BORDER_PROBE(Weight, "0 unset"),
    PROBE(Font, Bold, "false unset"),
    PROBE(Font, Color, "\"Automatic\" unset"),
    PROBE(Font, FontName, "\"Arial\" unset"),
    PROBE(Font, Italic, "false unset"),
    PROBE(Font, Outline, "false unset"),
    PROBE(Font, Shadow, "false unset"),
    PROBE(Font, Size, "10 unset"),
    PROBE(Font, StrikeThrough, "false unset"),
    PROBE(Font, Underline, "0 unset"),
    PROBE(Font, VerticalAlign, "0 unset"),
    PROBE(Interior, Color, "\"Automatic\" unset"),
    PROBE(Interior, Pattern, "1 unset"),
    PROBE(Interior, PatternColor, "\"Automatic\" unset"),
    PROBE(NumberFormat, Format, "\"General\" unset"),
    PROBE(Protection, Protected, "true unset"),
    PROBE(Protection, HideFormula, "false unset"),
};

Probe const& ProbeFor(std::string const& key) {
    for (auto const& probe : probes)
        if (key == probe.key) return probe;
    // A std::logic_error is no std::runtime_error, so a key without a probe escapes the handlers
    // of the attribute test and fails it, instead of passing as an outcome.
    throw std::logic_error("no probe " + key);
}

TEST(Records, NewStyleAnswersDefaultsUnset) {
    Style const style("s1", nullptr, "", "");
    for (auto const& probe : probes)
        EXPECT_EQ(probe.read(style), probe.fresh) << probe.key;
    // A border knows its place even when nothing has been set on it; the probes look at Left
    // alone, so the other five are checked here.
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(style.GetBorder(static_cast<P>(p)).Position(), static_cast<P>(p));
    EXPECT_EQ(RecordsXML(style), ""); // nothing specified, nothing written
}

// ---- attribute texts ----------------------------------------------------------------------

struct AttributeCase {
    Group group;
    char const* name;
    char const* text;
    char const* expected; // the probe's answer, or "bad_lexical_cast", or the runtime_error text
};

// Stands for the exception in the table, so the cases do not depend on the wording of the
// library's own message.
char const* const lexical = "bad_lexical_cast";

// The rules these cases fix: names are matched with their case, and an unknown one throws. An
// unknown enumeration text keeps the default and leaves the attribute unset. A number must fill
// the whole text, so " 3", "3 " and "3.0" fail for Indent, and 40000, above the 32767 of a signed
// 16-bit integer, fails for Rotate. A flag is true for "1" alone; "true" and an empty text give
// false, yet count as set. Colours, font names and formats are taken as they stand, blanks
// included.
AttributeCase const attributeCases[] = {
    {Group::Alignment, "Horizontal", "Center", "6"},
    {Group::Alignment, "Horizontal", "center", "7 unset"},
    {Group::Alignment, "Horizontal", "JustifyDistributed", "8"},
    {Group::Alignment, "horizontal", "Center",
     "Alignment: Setting attribute to the specified name (horizontal) failed."},
    {Group::Alignment, "ReadingOrder", "RightToLeft", "0"},
    {Group::Alignment, "Indent", "3", "3"},
    {Group::Alignment, "Indent", " 3", lexical},
    {Group::Alignment, "Indent", "3 ", lexical},
    {Group::Alignment, "Indent", "3.0", lexical},
    {Group::Alignment, "Rotate", "-90", "-90"},
    {Group::Alignment, "Rotate", "40000", lexical},
    {Group::Alignment, "ShrinkToFit", "1", "true"},
    {Group::Alignment, "ShrinkToFit", "0", "false"},
    {Group::Alignment, "ShrinkToFit", "true", "false"},
    {Group::Alignment, "ShrinkToFit", "", "false"},
    {Group::Alignment, "Vertical", "Top", "1"},
    {Group::Alignment, "VerticalText", "1", "true"},
    {Group::Alignment, "WrapText", "1", "true"},
    {Group::Border, "Position", "DiagonalRight", "5"},
    {Group::Border, "Position", "Middle", "0"},
    {Group::Border, "Color", "", "\"\""},
    {Group::Border, "Color", "#FF0000", "\"#FF0000\""},
    {Group::Border, "LineStyle", "Dash", "2"},
    {Group::Border, "LineStyle", "dash", "1 unset"},
    {Group::Border, "Weight", "2", "2"},
    {Group::Border, "Weight", "thick", lexical},
    {Group::Border, "Colour", "#FF0000",
     "Border: Setting attribute to the specified name (Colour) failed."},
    {Group::Font, "Bold", "1", "true"},
    {Group::Font, "Color", "any text", "\"any text\""},
    {Group::Font, "FontName", " Times New Roman ", "\" Times New Roman \""},
    {Group::Font, "Italic", "1", "true"},
    {Group::Font, "Outline", "1", "true"},
    {Group::Font, "Shadow", "1", "true"},
    {Group::Font, "Size", "10.5", "10.5"},
    {Group::Font, "Size", "big", lexical},
    {Group::Font, "StrikeThrough", "1", "true"},
    {Group::Font, "Underline", "DoubleAccounting", "4"},
    {Group::Font, "VerticalAlign", "Superscript", "2"},
    {Group::Font, "Name", "Arial", "Font: Setting attribute to the specified name (Name) failed."},
    {Group::Interior, "Color", "#00FF00", "\"#00FF00\""},
    {Group::Interior, "Pattern", "Gray50", "3"},
    {Group::Interior, "Pattern", "ThinDiagCross", "18"},
    {Group::Interior, "PatternColor", "Automatic", "\"Automatic\""},
    {Group::Interior, "Fill", "1",
     "Interior: Setting attribute to the specified name (Fill) failed."},
    {Group::NumberFormat, "Format", "0.00%", "\"0.00%\""},
    {Group::NumberFormat, "format", "0",
     "NumberFormat: Setting attribute to the specified name (format) failed."},
    {Group::Protection, "Protected", "0", "false"},
    {Group::Protection, "HideFormula", "1", "true"},
    {Group::Protection, "Locked", "1",
     "Protection: Setting attribute to the specified name (Locked) failed."},
};

std::string GroupName(Group group) {
    // In the order of the Group enumerators, since the value is the index: Interior is 3.
    static char const* const names[] = {"Alignment", "Border",       "Font",
                                        "Interior",  "NumberFormat", "Protection"};
    return names[static_cast<int>(group)];
}

TEST(Records, AttributeTextsGiveValueAndSetFlag) {
    for (auto const& c : attributeCases) {
        std::string const label = GroupName(c.group) + "." + c.name + "=" + c.text;
        Style style("s1", nullptr, "", "");
        // Taken before the call, so that Specified() can be asked of the same record after a throw
        // as well.
        StyleData& record = RecordOf(style, c.group);
        std::string outcome;
        try {
            Read(style, c.group, c.name, c.text);
            // Inside the try block because Read may throw first; the probe is then skipped and the
            // exception becomes the outcome.
            outcome = ProbeFor(GroupName(c.group) + "." + c.name).read(style);
        } catch (boost::bad_lexical_cast const&) {
            // boost::bad_lexical_cast derives from std::bad_cast, not from std::runtime_error, so
            // the two handlers do not overlap and each names its own kind of failure.
            outcome = lexical;
        } catch (std::runtime_error const& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.expected) << label;
        // A failed call leaves the record unspecified; anything else, even an unknown
        // enumeration text, marks it.
        bool const failed = outcome == lexical || outcome.find("failed.") != std::string::npos;
        // For example, Horizontal="center" answers "7 unset" and still marks the record, while
        // Indent="3.0" leaves it unmarked.
        EXPECT_EQ(record.Specified(), !failed) << label;
        // What is not specified is not written, so a failed call must leave no trace in the output
        // either.
        if (failed) {
            EXPECT_EQ(RecordsXML(style), "") << label;
        }
    }
}

// Attribute keys have the form "namespace|name". This must be defined before outputCases, which is
// built from it: within one file such objects are initialized in the order they are defined.
std::string const ss = std::string(XMLReader::SpreadsheetNamespace) + "|";

TEST(Records, ReadElementMarksFirstAndStopsAtAnEntryWithoutName) {
    // No attributes at all still make a specified record; that is how a bare element such as
    // <Font/> survives being read and written.
    Font const empty = ReadElement<Font>(AttributeList());
    EXPECT_TRUE(empty.Specified());
    EXPECT_EQ(Show(empty.Bold()), "false unset");

    // The nameless entry in the middle ends the list: Bold stands before it and is read, Italic
    // stands after it and keeps its default.
    Font const font = ReadElement<Font>({{ss + "Bold", "1"}, {"", "x"}, {ss + "Italic", "1"}});
    EXPECT_EQ(Show(font.Bold()), "true");
    EXPECT_EQ(Show(font.Italic()), "false unset");

    // The namespace is not looked at; an attribute the record does not know fails the element.
    EXPECT_EQ(Show(ReadElement<Font>({{"urn:other|Shadow", "1"}}).Shadow()), "true");
    // The known attribute in front does not help: one unknown name and no record is returned.
    EXPECT_THROW(ReadElement<Font>({{ss + "Shadow", "1"}, {ss + "Nope", "1"}}), std::runtime_error);
}

TEST(Records, InteriorPatternDefaultDependsOnConstructor) {
    Style style("s1", nullptr, "", "");
    EXPECT_EQ(Show(style.GetInterior().Pattern()), "1 unset");
    // The pattern in a new style starts at 1, the one in a record from ReadElement at 0.
    // Assignment carries that 0 over although its flag is off, so unset values are copied too. It
    // shows in the output: a colour read this way is written alone, while a colour set on a new
    // style also writes Pattern="Solid", as in setterCases.
    style.GetInterior() = ReadElement<Interior>({{ss + "Color", "#FF0000"}});
    EXPECT_EQ(Show(style.GetInterior().Pattern()), "0 unset");
}

TEST(Records, AssignedRecordStaysWithItsStyle) {
    Style target("t", nullptr, "", "");
    Style other("o", nullptr, "", "");
    // Built with another owner than the style it will be assigned into, so that a copied owner
    // would show.
    Font read(&other);
    ReadAttribute(read, "Size", "12");
    // Values and flags come across, the owner does not: the record goes on belonging to target.
    target.GetFont() = read;
    EXPECT_EQ(target.GetFont().Owner(), &target);
    EXPECT_TRUE(target.GetFont().Specified());
    EXPECT_EQ(Show(target.GetFont().Size()), "12");
    EXPECT_EQ(Show(target.GetFont().Bold()), "false unset");
    // A plain copy keeps its source's owner.
    EXPECT_EQ(Font(read).Owner(), &other);
}

// ---- output -------------------------------------------------------------------------------

struct OutputCase {
    Group group;
    AttributeList attributes;
    // The whole output, with indentation and line end. Borders stand three blanks in because they
    // are written inside a Borders element; the other records stand two in.
    char const* line;
};

// The attributes are mostly listed out of order, to show that the writer uses an order of its own.
// An attribute that was set is written even when it equals its default, as VerticalText="0"; an
// unknown text such as Pattern="none" leaves a bare element. A carriage return and a line feed are
// written as &#13; and &#10;, since an XML parser turns raw line ends in an attribute value into
// blanks.
std::vector<OutputCase> const outputCases = {
    {Group::Alignment, {}, "  <Alignment/>\n"},
    {Group::Alignment,
     {{ss + "WrapText", "1"},
      {ss + "Vertical", "Bottom"},
      {ss + "Rotate", "-90"},
      {ss + "Horizontal", "Center"},
      {ss + "ReadingOrder", "RightToLeft"},
      {ss + "Indent", "2"},
      {ss + "ShrinkToFit", "1"},
      {ss + "VerticalText", "0"}},
     "  <Alignment ss:Horizontal=\"Center\" ss:ReadingOrder=\"RightToLeft\" ss:Indent=\"2\" "
     "ss:Rotate=\"-90\" ss:ShrinkToFit=\"1\" ss:Vertical=\"Bottom\" ss:VerticalText=\"0\" "
     "ss:WrapText=\"1\"/>\n"},
    {Group::Alignment,
     {{ss + "ReadingOrder", "Context"}, {ss + "Horizontal", "JustifyDistributed"}},
     "  <Alignment ss:Horizontal=\"JustifyDistributed\" ss:ReadingOrder=\"Context\"/>\n"},
    {Group::Border, {}, "   <Border ss:Position=\"Left\"/>\n"},
    {Group::Border,
     {{ss + "Weight", "2"},
      {ss + "LineStyle", "Double"},
      {ss + "Color", "#FF0000"},
      {ss + "Position", "Bottom"}},
     "   <Border ss:Position=\"Bottom\" ss:Color=\"#FF0000\" ss:LineStyle=\"Double\" "
     "ss:Weight=\"2\"/>\n"},
    {Group::Border,
     {{ss + "Position", "DiagonalLeft"}, {ss + "Weight", "0.5"}, {ss + "LineStyle", "None"}},
     "   <Border ss:Position=\"DiagonalLeft\" ss:LineStyle=\"None\" ss:Weight=\"0.5\"/>\n"},
    {Group::Font,
     {{ss + "Size", "12"}, {ss + "Bold", "1"}},
     "  <Font ss:Bold=\"1\" ss:Size=\"12\"/>\n"},
    {Group::Font,
     {{ss + "Family", "Swiss"},
      {ss + "CharSet", "0"},
      {ss + "VerticalAlign", "Subscript"},
      {ss + "Underline", "Single"},
      {ss + "StrikeThrough", "0"},
      {ss + "Size", "10.5"},
      {ss + "Shadow", "1"},
      {ss + "Outline", "0"},
      {ss + "Italic", "1"},
      {ss + "FontName", "Fish & \"Chips\" <Bold>"},
      {ss + "Color", "#00ff00"},
      {ss + "Bold", "0"}},
     "  <Font ss:Bold=\"0\" ss:Color=\"#00ff00\" "
     "ss:FontName=\"Fish &amp; &quot;Chips&quot; &lt;Bold&gt;\" ss:Italic=\"1\" "
     "ss:Outline=\"0\" ss:Shadow=\"1\" ss:Size=\"10.5\" ss:StrikeThrough=\"0\" "
     "ss:Underline=\"Single\" ss:VerticalAlign=\"Subscript\" ss:CharSet=\"0\" "
     "ss:Family=\"Swiss\"/>\n"},
    // Colour texts are escaped like every other text.
    {Group::Font, {{ss + "Color", "a\"b&c"}}, "  <Font ss:Color=\"a&quot;b&amp;c\"/>\n"},
    {Group::Font,
     {{ss + "FontName", "two\r\nlines"}},
     "  <Font ss:FontName=\"two&#13;&#10;lines\"/>\n"},
    {Group::Interior, {{ss + "Color", "#FFFF00"}}, "  <Interior ss:Color=\"#FFFF00\"/>\n"},
    {Group::Interior, {{ss + "Pattern", "None"}}, "  <Interior ss:Pattern=\"None\"/>\n"},
    {Group::Interior, {{ss + "Pattern", "none"}}, "  <Interior/>\n"},
    {Group::Interior,
     {{ss + "PatternColor", "#000000"}, {ss + "Pattern", "ThinDiagCross"}},
     "  <Interior ss:Pattern=\"ThinDiagCross\" ss:PatternColor=\"#000000\"/>\n"},
    {Group::NumberFormat,
     {{ss + "Format", "0.00\" pts\""}},
     "  <NumberFormat ss:Format=\"0.00&quot; pts&quot;\"/>\n"},
    {Group::NumberFormat,
     {{ss + "Format", "Short Date"}},
     "  <NumberFormat ss:Format=\"Short Date\"/>\n"},
    {Group::Protection,
     {{ss + "HideFormula", "1"}, {ss + "Protected", "0"}},
     "  <Protection ss:Protected=\"0\" ss:HideFormula=\"1\"/>\n"},
    {Group::Protection, {}, "  <Protection/>\n"},
};

TEST(Records, OutputLines) {
    for (auto const& c : outputCases) {
        Style style("s1", nullptr, "", "");
        // Goes through ReadElement, not the setters, so a case covers reading as well as writing.
        Assign(style, c.group, c.attributes);
        EXPECT_EQ(RecordsXML(style), c.line);
    }
}

// Written, read back from the line, assigned into a new style: same answers, same line.
TEST(Records, RoundTripThroughOutputAndAttributeReading) {
    for (auto const& c : outputCases) {
        Style first("s1", nullptr, "", "");
        Assign(first, c.group, c.attributes);
        std::string const line = RecordsXML(first);

        Style second("s1", nullptr, "", "");
        // The written line is parsed back into an attribute list, which undoes the escapes before
        // the record is built again.
        Assign(second, c.group, StyleXML::Attributes(line));
        // This comparison alone covers CharSet and Family, which have no probe, and borders
        // elsewhere than at Left.
        EXPECT_EQ(RecordsXML(second), line);
        for (auto const& probe : probes)
            EXPECT_EQ(probe.read(second), probe.read(first)) << probe.key << " in " << line;
    }
}

struct SetterCase {
    char const* label;
    // Works on the style directly through its setters, and may touch several groups.
    std::function<void(Style&)> change;
    // Follows the order of RecordsXML, not that of the calls: in "numbers" the alignment is set
    // last and written first.
    char const* xml;
};

SetterCase const setterCases[] = {
    {"colour alone writes the unset pattern Solid",
     [](Style& s) { s.GetInterior().Color("#ff0000"); },
     "  <Interior ss:Color=\"#ff0000\" ss:Pattern=\"Solid\"/>\n"},
    {"fallback names",
     [](Style& s) {
         // Values outside their sets, most of them just past the last one: 19 follows
         // ThinDiagCross, 18, and 5 follows DoubleAccounting, 4. The setters take them as they
         // are, and the writer puts a valid name in their place.
         s.GetAlignment().Horizontal(static_cast<HorizontalValue>(99));
         s.GetAlignment().ReadingOrder(static_cast<ReadingOrderValue>(-1));
         s.GetAlignment().Vertical(static_cast<VerticalValue>(7));
         s.GetBorder(P::Top).LineStyle(static_cast<LineStyleValue>(8));
         s.GetFont().Underline(static_cast<UnderlineValue>(5));
         s.GetFont().VerticalAlign(static_cast<VerticalAlignValue>(3));
         s.GetInterior().Pattern(static_cast<PatternValue>(19));
     },
     "  <Alignment ss:Horizontal=\"Automatic\" ss:ReadingOrder=\"Context\" "
     "ss:Vertical=\"Automatic\"/>\n"
     "   <Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\"/>\n"
     "  <Font ss:Underline=\"None\" ss:VerticalAlign=\"None\"/>\n"
     "  <Interior ss:Pattern=\"Solid\"/>\n"},
    {"numbers",
     [](Style& s) {
         // A whole float is written without a point, 10.0 as "10", and negative numbers keep their
         // sign.
         s.GetFont().Size(10.0f);
         s.GetBorder(P::DiagonalRight).Weight(1.25f);
         s.GetAlignment().Rotate(-90);
         s.GetAlignment().Indent(-3);
     },
     "  <Alignment ss:Indent=\"-3\" ss:Rotate=\"-90\"/>\n"
     "   <Border ss:Position=\"DiagonalRight\" ss:Weight=\"1.25\"/>\n"
     "  <Font ss:Size=\"10\"/>\n"},
    {"record flag alone", [](Style& s) { s.GetProtection().Specified(true); }, "  <Protection/>\n"},
};

TEST(Records, SettersMarkAndWrite) {
    for (auto const& c : setterCases) {
        Style style("s1", nullptr, "", "");
        c.change(style);
        EXPECT_EQ(RecordsXML(style), c.xml) << c.label;
    }
}

TEST(Records, FloatsAreWrittenWithAPoint) {
    Style style("s1", nullptr, "", "");
    style.GetFont().Size(10.5f);
    std::string out;
    AppendRecord(out, style.GetFont());
    EXPECT_EQ(out, "  <Font ss:Size=\"10.5\"/>\n");
}

// ---- the value sets -----------------------------------------------------------------------

// An enumerated attribute of a record, set and read through the record.
template <class Record, class E>
struct Enumerated {
    char const* attribute;
    // Plain function pointers, so the lambdas passed in must not capture anything. They also pick
    // one overload where getter and setter share a name.
    void (*set)(Record&, E);
    E (*get)(Record const&);
    char const* fallback; // the name a value outside the set is written under
};

// Every value of the set is written under a name of its own and reads back as itself; the
// value past the set is written under the fallback's name.
template <class Record, class E>
void ExpectEveryValueNamed(Enumerated<Record, E> const& a) {
    // Element gives the table of a record's attributes as a range from begin to end; the entry
    // found there is called directly, so the name is seen without the XML around it.
    StyleElement<Record> const& element = Element<Record>();
    StyleAttribute<Record> const* const written =
        std::find_if(element.begin, element.end, [&](StyleAttribute<Record> const& x) {
            // Made into a std::string so that the characters are compared and not two pointers.
            return x.name == std::string(a.attribute);
        });
    // Returns from this helper when the attribute is not in the table; written would otherwise be
    // the end of the range and must not be dereferenced.
    ASSERT_NE(written, element.end) << a.attribute;
    std::set<std::string> names;
    // Relies on the values running from 0 without gaps and on count standing after the last of
    // them. A value placed behind count would not be reached.
    auto const count = static_cast<std::int32_t>(E::count);
    // One step further than the set itself: v == count is the value outside it, which tests the
    // fallback.
    for (std::int32_t v = 0; v <= count; ++v) {
        Record record;
        a.set(record, static_cast<E>(v));
        std::string name;
        // Answers whether the attribute is to be written and puts its text into name. The setter
        // has just run, so it has to be.
        ASSERT_TRUE(written->write(record, name)) << a.attribute << " " << v;
        if (v == count) {
            // Kept out of names, since the fallback repeats the name of a proper value and would
            // count as a duplicate. It also cannot read back as count, so the loop ends here.
            EXPECT_EQ(name, a.fallback) << a.attribute;
            break;
        }
        // The second part of the result is false when the name is already there, which means two
        // values share it and one of them would be lost on reading.
        EXPECT_TRUE(names.insert(name).second) << a.attribute << ": " << name << " twice";
        // A record of its own, so the answer comes from the text and not from the setter called
        // above.
        Record read;
        ReadAttribute(read, a.attribute, name);
        EXPECT_EQ(static_cast<std::int32_t>(a.get(read)), v) << a.attribute << ": " << name;
    }
}

TEST(ValueSets, EveryValueIsWrittenUnderANameOfItsOwnThatReadsBack) {
    // The getters return pairs, of which the value is taken, except Position(), which returns the
    // bare value.
    ExpectEveryValueNamed(Enumerated<Alignment, HorizontalValue>{
        "Horizontal", [](Alignment& r, HorizontalValue v) { r.Horizontal(v); },
        [](Alignment const& r) { return r.Horizontal().second; }, "Automatic"});
    ExpectEveryValueNamed(Enumerated<Alignment, ReadingOrderValue>{
        "ReadingOrder", [](Alignment& r, ReadingOrderValue v) { r.ReadingOrder(v); },
        [](Alignment const& r) { return r.ReadingOrder().second; }, "Context"});
    ExpectEveryValueNamed(Enumerated<Alignment, VerticalValue>{
        "Vertical", [](Alignment& r, VerticalValue v) { r.Vertical(v); },
        [](Alignment const& r) { return r.Vertical().second; }, "Automatic"});
    ExpectEveryValueNamed(Enumerated<Border, PositionValue>{
        "Position", [](Border& r, PositionValue v) { r.Position(v); },
        [](Border const& r) { return r.Position(); }, "Left"});
    ExpectEveryValueNamed(Enumerated<Border, LineStyleValue>{
        "LineStyle", [](Border& r, LineStyleValue v) { r.LineStyle(v); },
        [](Border const& r) { return r.LineStyle().second; }, "Continuous"});
    ExpectEveryValueNamed(Enumerated<Font, UnderlineValue>{
        "Underline", [](Font& r, UnderlineValue v) { r.Underline(v); },
        [](Font const& r) { return r.Underline().second; }, "None"});
    ExpectEveryValueNamed(Enumerated<Font, VerticalAlignValue>{
        "VerticalAlign", [](Font& r, VerticalAlignValue v) { r.VerticalAlign(v); },
        [](Font const& r) { return r.VerticalAlign().second; }, "None"});
    ExpectEveryValueNamed(Enumerated<Interior, PatternValue>{
        "Pattern", [](Interior& r, PatternValue v) { r.Pattern(v); },
        [](Interior const& r) { return r.Pattern().second; }, "Solid"});
}

// ---- the Styles element -------------------------------------------------------------------

TEST(StylesElement, WritesEveryStyleInIDOrder) {
    Styles styles;
    // A set without styles writes nothing at all, not even an empty Styles element.
    EXPECT_EQ(StyleXML::Xml(styles), "");
    // The arguments are name, ID, ID of the parent and ID of a style to copy. An empty name or
    // parent is left out of the element, while Borders is written even when it holds no border.
    styles.Add("", "s1", "", "");
    EXPECT_EQ(StyleXML::Xml(styles), "<Styles>\n"
                                     " <Style ss:ID=\"s1\">\n"
                                     "  <Borders>\n"
                                     "  </Borders>\n"
                                     " </Style>\n"
                                     "</Styles>\n");

    styles.Add("Normal", "Default", "", "");
    // IDs are ordered as text, not by their numbers, so "s10" comes before "s2&<".
    styles.Add("", "s10", "", "");
    // Name, ID and parent all need escapes here. No style has this parent's ID, and it is written
    // as given.
    styles.Add("A&B <\"quoted\">", "s2&<", "Def\"ault", "");
    styles.ItemForID("s2&<").GetFont().Bold(true);
    styles.ItemForID("s2&<").GetBorder(P::Right).Weight(1);
    EXPECT_EQ(StyleXML::Xml(styles),
              "<Styles>\n"
              " <Style ss:ID=\"Default\" ss:Name=\"Normal\">\n"
              "  <Borders>\n"
              "  </Borders>\n"
              " </Style>\n"
              " <Style ss:ID=\"s1\">\n"
              "  <Borders>\n"
              "  </Borders>\n"
              " </Style>\n"
              " <Style ss:ID=\"s10\">\n"
              "  <Borders>\n"
              "  </Borders>\n"
              " </Style>\n"
              " <Style ss:ID=\"s2&amp;&lt;\" ss:Name=\"A&amp;B &lt;&quot;quoted&quot;&gt;\" "
              "ss:Parent=\"Def&quot;ault\">\n"
              "  <Borders>\n"
              "   <Border ss:Position=\"Right\" ss:Weight=\"1\"/>\n"
              "  </Borders>\n"
              "  <Font ss:Bold=\"1\"/>\n"
              " </Style>\n"
              "</Styles>\n");
}

TEST(StylesElement, SaveAndReopenKeepsNamesParentsAndRecords) {
    Styles styles;
    styles.Add("Normal", "Default", "", "");
    // The styles form a chain: s2 has s&1 as its parent, and s&1 has Default.
    styles.Add("Fish & \"Chips\" <1>", "s&1", "Default", "");
    styles.Add("", "s2", "s&1", "");
    Style& named = styles.ItemForID("s&1");
    named.GetFont().FontName("Times & Co");
    named.GetInterior().Color("#ff0000");
    named.GetBorder(P::DiagonalLeft).LineStyle(LineStyleValue::Dash);
    named.GetNumberFormat().Format("0.0\"<>\"");
    // The only thing set on s2 itself; what is asked of it below beyond this has to come from its
    // parent.
    styles.ItemForID("s2").GetAlignment().WrapText(true);

    Styles reopened;
    StyleXML::ReadStyles(StyleXML::Xml(styles), reopened);
    EXPECT_EQ(StyleXML::Xml(reopened), StyleXML::Xml(styles));
    Style const& child = reopened.ItemForID("s2");
    // s2 was added without a name, so the answer is its parent's. It depends on the parent link
    // having survived the save.
    EXPECT_EQ(child.Name(true), "Fish & \"Chips\" <1>");
    EXPECT_EQ(child.GetFont().FontName().second, "Times & Co");
    EXPECT_EQ(child.GetNumberFormat().Format().second, "0.0\"<>\"");
    EXPECT_EQ(child.GetBorder(P::DiagonalLeft).LineStyle().second, LineStyleValue::Dash);
    // Names are found whatever their case.
    EXPECT_TRUE(reopened.Contains("fish & \"chips\" <1>"));
}

TEST(StylesElement, CopiesReadBackResolvingThroughTheSameParent) {
    Styles styles;
    styles.Add("Normal", "Default", "", "");
    // Size is set on the parent and Bold on base, so the copy has one value to inherit and one to
    // take over.
    styles.ItemForID("Default").GetFont().Size(14);
    styles.Add("", "base", "Default", "");
    styles.ItemForID("base").GetFont().Bold(true);
    // The copy is given no parent of its own and takes the one of base.
    styles.Add("", "copy", "", "base");
    // With base gone, the copy can depend only on what it took over: its own Bold and the link to
    // Default.
    styles.Remove("base");

    Styles reopened;
    StyleXML::ReadStyles(StyleXML::Xml(styles), reopened);
    // "14" without "unset": an inherited value is reported as set.
    EXPECT_EQ(Show(reopened.ItemForID("copy").GetFont().Size()), "14");
    // The first true is the set flag, the second the value.
    EXPECT_EQ(reopened.ItemForID("copy").GetFont().Bold(), std::make_pair(true, true));
}

} // namespace
