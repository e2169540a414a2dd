/*
 * Maps the attributes of SpreadsheetML style elements to the fields of the format records and
 * back, through one constant table per record type. A table entry pairs an attribute name with a
 * read function, which parses text and calls the record's setter, and a write function, which
 * gives false where there is nothing to write. ReadElement starts a record, marks it as specified
 * and passes each attribute to ReadAttribute, which gets the table from Element and throws for a
 * name the table lacks. How a text becomes a value is decided by the kind named in the entry:
 * Boolean, Text, Number or an Enumeration over a name table.
 */
#include <orvex/spreadsheetml/style_attributes.hpp>

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace Orvex::Spreadsheet::SpreadsheetML {

namespace {

using namespace Format;

// A value of a set beside its SpreadsheetML name.
template <class E>
struct ValueName {
    // Compared with the position of the entry in its table, so it has to equal that position when
    // cast to a number.
    E value;
    char const* name;
};

// Whether a table names every value of its set, in the order of the values: a value added to
// the set without its name, or a name out of step with its value, fails the build.
template <class E, std::size_t N>
constexpr bool NamesEveryValue(ValueName<E> const (&names)[N]) {
    // Compared before the loop, so a table longer than its set is refused before an index is cast
    // to a value the set does not have.
    if (N != static_cast<std::size_t>(E::count)) return false;
    // Entry i must hold the value i; this is what lets Enumeration::Write index the table by the
    // value instead of searching it.
    for (std::size_t i = 0; i < N; ++i)
        if (names[i].value != static_cast<E>(i)) return false;
    return true;
}

// This table and those below are constants at namespace scope, so they have static storage and can
// be passed by reference as template arguments to Enumeration.
constexpr ValueName<HorizontalValue> horizontalNames[] = {
    {HorizontalValue::CenterAcrossSelection, "CenterAcrossSelection"},
    {HorizontalValue::Fill, "Fill"},
    {HorizontalValue::Left, "Left"},
    {HorizontalValue::Right, "Right"},
    {HorizontalValue::Justify, "Justify"},
    {HorizontalValue::Distributed, "Distributed"},
    {HorizontalValue::Center, "Center"},
    {HorizontalValue::Automatic, "Automatic"},
    {HorizontalValue::JustifyDistributed, "JustifyDistributed"},
};
constexpr ValueName<ReadingOrderValue> readingOrderNames[] = {
    {ReadingOrderValue::RightToLeft, "RightToLeft"},
    {ReadingOrderValue::LeftToRight, "LeftToRight"},
    {ReadingOrderValue::Context, "Context"},
};
constexpr ValueName<VerticalValue> verticalNames[] = {
    {VerticalValue::Automatic, "Automatic"},
    {VerticalValue::Top, "Top"},
    {VerticalValue::Bottom, "Bottom"},
    {VerticalValue::Center, "Center"},
    {VerticalValue::Justify, "Justify"},
    {VerticalValue::Distributed, "Distributed"},
    {VerticalValue::JustifyDistributed, "JustifyDistributed"},
};
constexpr ValueName<PositionValue> positionNames[] = {
    {PositionValue::Left, "Left"},
    {PositionValue::Top, "Top"},
    {PositionValue::Right, "Right"},
    {PositionValue::Bottom, "Bottom"},
    {PositionValue::DiagonalLeft, "DiagonalLeft"},
    {PositionValue::DiagonalRight, "DiagonalRight"},
};
constexpr ValueName<LineStyleValue> lineStyleNames[] = {
    {LineStyleValue::None, "None"},
    {LineStyleValue::Continuous, "Continuous"},
    {LineStyleValue::Dash, "Dash"},
    {LineStyleValue::Dot, "Dot"},
    {LineStyleValue::DashDot, "DashDot"},
    {LineStyleValue::DashDotDot, "DashDotDot"},
    {LineStyleValue::SlantDashDot, "SlantDashDot"},
    {LineStyleValue::Double, "Double"},
};
constexpr ValueName<UnderlineValue> underlineNames[] = {
    {UnderlineValue::None, "None"},
    {UnderlineValue::Single, "Single"},
    {UnderlineValue::Double, "Double"},
    {UnderlineValue::SingleAccounting, "SingleAccounting"},
    {UnderlineValue::DoubleAccounting, "DoubleAccounting"},
};
constexpr ValueName<VerticalAlignValue> verticalAlignNames[] = {
    {VerticalAlignValue::None, "None"},
    {VerticalAlignValue::Subscript, "Subscript"},
    {VerticalAlignValue::Superscript, "Superscript"},
};
constexpr ValueName<PatternValue> patternNames[] = {
    {PatternValue::None, "None"},
    {PatternValue::Solid, "Solid"},
    {PatternValue::Gray75, "Gray75"},
    {PatternValue::Gray50, "Gray50"},
    {PatternValue::Gray25, "Gray25"},
    {PatternValue::Gray125, "Gray125"},
    {PatternValue::Gray0625, "Gray0625"},
    {PatternValue::HorzStripe, "HorzStripe"},
    {PatternValue::VertStripe, "VertStripe"},
    {PatternValue::ReverseDiagStripe, "ReverseDiagStripe"},
    {PatternValue::DiagStripe, "DiagStripe"},
    {PatternValue::DiagCross, "DiagCross"},
    {PatternValue::ThickDiagCross, "ThickDiagCross"},
    {PatternValue::ThinHorzStripe, "ThinHorzStripe"},
    {PatternValue::ThinVertStripe, "ThinVertStripe"},
    {PatternValue::ThinReverseDiagStripe, "ThinReverseDiagStripe"},
    {PatternValue::ThinDiagStripe, "ThinDiagStripe"},
    {PatternValue::ThinHorzCross, "ThinHorzCross"},
    {PatternValue::ThinDiagCross, "ThinDiagCross"},
};

// The kinds of attribute text: Read gives false where the text leaves the value as it was.

// "1" is true, any other text false.
struct Boolean {
    // Gives true for any text, so an attribute holding "true" or nothing at all still reaches the
    // setter, with false, and counts as set.
    static bool Read(std::string const& text, bool& value) {
        value = text == "1";
        return true;
    }
    static std::string Write(bool value) { return value ? "1" : "0"; }
};

// Stored and written as it stands.
struct Text {
    // An empty text is a value too: the field then counts as set and holds an empty string.
    static bool Read(std::string const& text, std::string& value) {
        value = text;
        return true;
    }
    static std::string Write(std::string const& value) { return value; }
};

// The whole text as the number type; a float as a stream writes it, in the classic locale.
struct Number {
    // lexical_cast takes the whole text or throws boost::bad_lexical_cast, so "12pt" or an empty
    // text ends the read with an exception before the setter is called.
    template <class T>
    static bool Read(std::string const& text, T& value) {
        value = boost::lexical_cast<T>(text);
        return true;
    }
    template <class T>
    static std::string Write(T value) {
        // A new stream writes six significant digits: 10.5 stays 10.5, while 1.23456789 becomes
        // 1.23457.
        if constexpr (std::is_floating_point_v<T>) {
            std::ostringstream out;
            // A new stream takes the global locale, under which 10.5 could come out as "10,5", a
            // text that is no number in the document.
            out.imbue(std::locale::classic());
            out << value;
            return out.str();
        } else {
            // Integers need no stream: std::to_string writes plain digits without grouping.
            return std::to_string(value);
        }
    }
};

// A name of the value set, compared exactly; a value outside it is written as the fallback's.
template <auto& names, auto fallback>
struct Enumeration {
    // Checked when the class is instantiated for a table, so each table used by an attribute below
    // is checked during the build.
    static_assert(NamesEveryValue(names));

    // Searches the table from the start and stops at the first match. An unknown name, such as
    // "Middle" for a vertical alignment, leaves value untouched and gives false; the caller then
    // skips the setter, so the field stays unset and the read goes on.
    template <class E>
    static bool Read(std::string const& text, E& value) {
        for (auto const& entry : names)
            if (text == entry.name) {
                value = entry.value;
                return true;
            }
        return false;
    }
    template <class E>
    static std::string Write(E value) {
        // Signed, so that a value below zero is caught by the next check instead of turning into a
        // large index.
        auto const i = static_cast<std::int32_t>(value);
        // With the eight line styles, 3 gives "Dot", while 8 or -1 is out of range and gives the
        // fallback "Continuous". The fallback belongs to the set, so it is a valid index itself.
        bool const named = i >= 0 && static_cast<std::size_t>(i) < std::size(names);
        return names[named ? static_cast<std::size_t>(i) : static_cast<std::size_t>(fallback)].name;
    }
};

using Horizontal = Enumeration<horizontalNames, HorizontalValue::Automatic>;
using ReadingOrder = Enumeration<readingOrderNames, ReadingOrderValue::Context>;
using Vertical = Enumeration<verticalNames, VerticalValue::Automatic>;
using Position = Enumeration<positionNames, PositionValue::Left>;
using LineStyle = Enumeration<lineStyleNames, LineStyleValue::Continuous>;
using Underline = Enumeration<underlineNames, UnderlineValue::None>;
using VerticalAlign = Enumeration<verticalAlignNames, VerticalAlignValue::None>;
using Pattern = Enumeration<patternNames, PatternValue::Solid>;

// An attribute of a field of the record: read through the record's setter, written where
// the record set it.
template <class Record, auto field, class Kind>
constexpr StyleAttribute<Record> Attribute(char const* name) {
    // The lambdas capture nothing, since the field and the kind are template arguments; this lets
    // an entry be a compile-time constant in the tables below.
    return {
        name,
        [](Record& record, std::string const& text) {
            // A field is a pair of a set flag and a value. Its second_type gives the value's type,
            // and with it the overload or instantiation of Kind::Read that fits.
            typename std::remove_reference_t<decltype(record.Own().*field)>::second_type value{};
            if (Kind::Read(text, value)) record.Set(field, std::move(value));
        },
        [](Record const& record, std::string& text) {
            // The flag decides alone: a field without it leaves text untouched and gives false,
            // whatever value it holds.
            auto const& own = record.Own().*field;
            if (own.first) text = Kind::Write(own.second);
            return own.first;
        }};
}

using A = Alignment;
using AF = AlignmentFields;
// Indent and Rotate go through Number, so a malformed text throws, while an unknown Horizontal or
// Vertical name is passed over without an error.
constexpr StyleAttribute<A> alignment[] = {
    Attribute<A, &AF::horizontal, Horizontal>("Horizontal"),
    Attribute<A, &AF::readingOrder, ReadingOrder>("ReadingOrder"),
    Attribute<A, &AF::indent, Number>("Indent"),
    Attribute<A, &AF::rotate, Number>("Rotate"),
    Attribute<A, &AF::shrinkToFit, Boolean>("ShrinkToFit"),
    Attribute<A, &AF::vertical, Vertical>("Vertical"),
    Attribute<A, &AF::verticalText, Boolean>("VerticalText"),
    Attribute<A, &AF::wrapText, Boolean>("WrapText"),
};

using B = Border;
using BF = BorderFields;
constexpr StyleAttribute<B> border[] = {
    // The position has no set flag: it is always written.
    {"Position",
     [](B& record, std::string const& text) {
         // Uses the record's own Position setter, because the position is not one of the pairs
         // that Set and Own work on. An unknown name leaves the position the record already had.
         PositionValue value{};
         if (Position::Read(text, value)) record.Position(value);
     },
     [](B const& record, std::string& text) {
         text = Position::Write(record.Position());
         return true;
     }},
    Attribute<B, &BF::color, Text>("Color"),
    Attribute<B, &BF::lineStyle, LineStyle>("LineStyle"),
    Attribute<B, &BF::weight, Number>("Weight"),
};

using F = Font;
using FF = FontFields;
// CharSet and Family are kept as Text, so what the document holds is carried through unchanged and
// not checked.
constexpr StyleAttribute<F> font[] = {
    Attribute<F, &FF::bold, Boolean>("Bold"),
    Attribute<F, &FF::color, Text>("Color"),
    Attribute<F, &FF::fontName, Text>("FontName"),
    Attribute<F, &FF::italic, Boolean>("Italic"),
    Attribute<F, &FF::outline, Boolean>("Outline"),
    Attribute<F, &FF::shadow, Boolean>("Shadow"),
    Attribute<F, &FF::size, Number>("Size"),
    Attribute<F, &FF::strikeThrough, Boolean>("StrikeThrough"),
    Attribute<F, &FF::underline, Underline>("Underline"),
    Attribute<F, &FF::verticalAlign, VerticalAlign>("VerticalAlign"),
    Attribute<F, &FF::charSet, Text>("CharSet"),
    Attribute<F, &FF::family, Text>("Family"),
};

using I = Interior;
using IF = InteriorFields;
// The Pattern entry takes its read function from the general form and brings its own write
// function, which looks at the value as well as the flag.
constexpr StyleAttribute<I> interior[] = {
    Attribute<I, &IF::color, Text>("Color"),
    // An unset Solid is written too, so that a colour alone shows as a fill; a set None is
    // written so that it still hides the parent's pattern when read again.
    {"Pattern", Attribute<I, &IF::pattern, Pattern>("").read,
     [](I const& record, std::string& text) {
         auto const& own = record.Own().pattern;
         // Leaves out one case: an unset None. A set None gives "None", and an unset Solid gives
         // "Solid" just as a set one does.
         if (!own.first && own.second == PatternValue::None) return false;
         text = Pattern::Write(own.second);
         return true;
     }},
    Attribute<I, &IF::patternColor, Text>("PatternColor"),
};

using NF = NumberFormat;
constexpr StyleAttribute<NF> numberFormat[] = {
    Attribute<NF, &NumberFormatFields::format, Text>("Format"),
};

using P = Protection;
constexpr StyleAttribute<P> protection[] = {
    Attribute<P, &ProtectionFields::isProtected, Boolean>("Protected"),
    Attribute<P, &ProtectionFields::hideFormula, Boolean>("HideFormula"),
};

// Taking the table as a reference to an array lets Count be deduced, so the end pointer follows
// the table when an entry is added.
template <class Record, std::size_t Count>
constexpr StyleElement<Record> ElementOf(char const* name,
                                         StyleAttribute<Record> const (&attributes)[Count]) {
    return {name, attributes, attributes + Count};
}

// Each element holds pointers into its table above; both have static storage, so the references
// given by Element stay valid while the program runs.
constexpr StyleElement<A> alignmentElement = ElementOf("Alignment", alignment);
constexpr StyleElement<B> borderElement = ElementOf("Border", border);
constexpr StyleElement<F> fontElement = ElementOf("Font", font);
constexpr StyleElement<I> interiorElement = ElementOf("Interior", interior);
constexpr StyleElement<NF> numberFormatElement = ElementOf("NumberFormat", numberFormat);
constexpr StyleElement<P> protectionElement = ElementOf("Protection", protection);

// A record before its element's attributes.
template <class Record>
Record Fresh() {
    // An interior starts with the pattern None, so one read without a Pattern attribute does not
    // pick up the Solid that the write function above would put out even when unset.
    if constexpr (std::is_same_v<Record, Interior>)
        return Interior(nullptr, PatternValue::None);
    else
        return Record();
}

} // namespace

// The specializations of Element are the way out of the unnamed namespace: other source files
// reach the tables through them and get a reference to the constant, not a copy.
template <>
StyleElement<A> const& Element<A>() {
    return alignmentElement;
}
template <>
StyleElement<B> const& Element<B>() {
    return borderElement;
}
template <>
StyleElement<F> const& Element<F>() {
    return fontElement;
}
template <>
StyleElement<I> const& Element<I>() {
    return interiorElement;
}
template <>
StyleElement<NF> const& Element<NF>() {
    return numberFormatElement;
}
template <>
StyleElement<P> const& Element<P>() {
    return protectionElement;
}

// Looks the attribute up by its exact name, case included, and stops at the first match. A name
// outside the table throws before the record is touched. A known name with a bad value throws only
// if its kind does, as Number may.
template <class Record>
void ReadAttribute(Record& record, std::string const& name, std::string const& text) {
    StyleElement<Record> const& element = Element<Record>();
    for (StyleAttribute<Record> const* a = element.begin; a != element.end; ++a)
        if (name == a->name) {
            a->read(record, text);
            // Comes after the read, so a text that throws does not mark the record here. A name
            // that Enumeration passes over still does.
            record.Specified(true);
            return;
        }
    // For the attribute Colour of a border the text is "Border: Setting attribute to the specified
    // name (Colour) failed."
    throw std::runtime_error(std::string(element.name) +
                             ": Setting attribute to the specified name (" + name + ") failed.");
}

// Builds the record apart and returns it whole, so an exception from one attribute leaves the
// caller's own record as it was.
template <class Record>
Record ReadElement(XMLReader::AttributeList const& attributes) {
    Record record = Fresh<Record>();
    // Set ahead of the loop, so an element without attributes counts as specified too.
    record.Specified(true);
    // Ends at the first empty qualified name, even where Count reports more entries. The table
    // entry is then picked by the local name alone, without its namespace.
    for (std::size_t i = 0; i < attributes.Count() && !attributes.QualifiedName(i).empty(); ++i)
        ReadAttribute(record, attributes.LocalName(i), attributes.Value(i));
    return record;
}

// Both templates are defined in this source file, so a record type used elsewhere must be
// instantiated here; one left out fails when linking.
#define ORVEX_STYLE_RECORD(Record)                                                                 \
    template void ReadAttribute(Record&, std::string const&, std::string const&);                  \
    template Record ReadElement(XMLReader::AttributeList const&);
ORVEX_STYLE_RECORD(Format::Alignment)
ORVEX_STYLE_RECORD(Format::Border)
ORVEX_STYLE_RECORD(Format::Font)
ORVEX_STYLE_RECORD(Format::Interior)
ORVEX_STYLE_RECORD(Format::NumberFormat)
ORVEX_STYLE_RECORD(Format::Protection)
#undef ORVEX_STYLE_RECORD

} // namespace Orvex::Spreadsheet::SpreadsheetML
