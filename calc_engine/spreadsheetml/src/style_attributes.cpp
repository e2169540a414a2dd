#include <orvex/spreadsheetml/style_attributes.hpp>

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace Orvex::Spreadsheet::SpreadsheetML {

namespace {

using namespace Format;

// The SpreadsheetML names of the value sets, indexed by value.
char const* const horizontalNames[] = {"CenterAcrossSelection",
                                       "Fill",
                                       "Left",
                                       "Right",
                                       "Justify",
                                       "Distributed",
                                       "Center",
                                       "Automatic",
                                       "JustifyDistributed"};
char const* const readingOrderNames[] = {"RightToLeft", "LeftToRight", "Context"};
char const* const verticalNames[] = {
    "Automatic", "Top", "Bottom", "Center", "Justify", "Distributed", "JustifyDistributed"};
char const* const positionNames[] = {"Left",   "Top",          "Right",
                                     "Bottom", "DiagonalLeft", "DiagonalRight"};
char const* const lineStyleNames[] = {"None",    "Continuous", "Dash",         "Dot",
                                      "DashDot", "DashDotDot", "SlantDashDot", "Double"};
char const* const underlineNames[] = {"None", "Single", "Double", "SingleAccounting",
                                      "DoubleAccounting"};
char const* const verticalAlignNames[] = {"None", "Subscript", "Superscript"};
char const* const patternNames[] = {"None",           "Solid",
                                    "Gray75",         "Gray50",
                                    "Gray25",         "Gray125",
                                    "Gray0625",       "HorzStripe",
                                    "VertStripe",     "ReverseDiagStripe",
                                    "DiagStripe",     "DiagCross",
                                    "ThickDiagCross", "ThinHorzStripe",
                                    "ThinVertStripe", "ThinReverseDiagStripe",
                                    "ThinDiagStripe", "ThinHorzCross",
                                    "ThinDiagCross"};

// The kinds of attribute text: Read gives false where the text leaves the value as it was.

// "1" is true, any other text false.
struct Boolean {
    static bool Read(std::string const& text, bool& value) {
        value = text == "1";
        return true;
    }
    static std::string Write(bool value) { return value ? "1" : "0"; }
};

// Stored and written as it stands.
struct Text {
    static bool Read(std::string const& text, std::string& value) {
        value = text;
        return true;
    }
    static std::string Write(std::string const& value) { return value; }
};

// The whole text as the number type; a float as a stream writes it, in the classic locale.
struct Number {
    template <class T>
    static bool Read(std::string const& text, T& value) {
        value = boost::lexical_cast<T>(text);
        return true;
    }
    template <class T>
    static std::string Write(T value) {
        if constexpr (std::is_floating_point_v<T>) {
            std::ostringstream out;
            out.imbue(std::locale::classic());
            out << value;
            return out.str();
        } else {
            return std::to_string(value);
        }
    }
};

// A name of the value set, compared exactly; a value outside it is written as the fallback.
template <auto& names, std::size_t fallback>
struct Enumeration {
    template <class E>
    static bool Read(std::string const& text, E& value) {
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (text == names[i]) {
                value = static_cast<E>(i);
                return true;
            }
        return false;
    }
    template <class E>
    static std::string Write(E value) {
        auto const i = static_cast<std::int32_t>(value);
        return names[i >= 0 && static_cast<std::size_t>(i) < std::size(names)
                         ? static_cast<std::size_t>(i)
                         : fallback];
    }
};

using Horizontal = Enumeration<horizontalNames, 7>;
using ReadingOrder = Enumeration<readingOrderNames, 2>;
using Vertical = Enumeration<verticalNames, 0>;
using Position = Enumeration<positionNames, 0>;
using LineStyle = Enumeration<lineStyleNames, 1>;
using Underline = Enumeration<underlineNames, 0>;
using VerticalAlign = Enumeration<verticalAlignNames, 0>;
using Pattern = Enumeration<patternNames, 1>;

// An attribute of a field of the record: read through the record's setter, written where
// the record set it.
template <class Record, auto field, class Kind>
constexpr StyleAttribute<Record> Attribute(char const* name) {
    return {
        name,
        [](Record& record, std::string const& text) {
            typename std::remove_reference_t<decltype(record.Own().*field)>::second_type value{};
            if (Kind::Read(text, value)) record.Set(field, std::move(value));
        },
        [](Record const& record, std::string& text) {
            auto const& own = record.Own().*field;
            if (own.first) text = Kind::Write(own.second);
            return own.first;
        }};
}

using A = Alignment;
using AF = AlignmentFields;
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
constexpr StyleAttribute<I> interior[] = {
    Attribute<I, &IF::color, Text>("Color"),
    // An unset Solid is written too, so that a colour alone shows as a fill; a set None is
    // written so that it still hides the parent's pattern when read again.
    {"Pattern", Attribute<I, &IF::pattern, Pattern>("").read,
     [](I const& record, std::string& text) {
         auto const& own = record.Own().pattern;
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

template <class Record, std::size_t Count>
constexpr StyleElement<Record> ElementOf(char const* name,
                                         StyleAttribute<Record> const (&attributes)[Count]) {
    return {name, attributes, attributes + Count};
}

constexpr StyleElement<A> alignmentElement = ElementOf("Alignment", alignment);
constexpr StyleElement<B> borderElement = ElementOf("Border", border);
constexpr StyleElement<F> fontElement = ElementOf("Font", font);
constexpr StyleElement<I> interiorElement = ElementOf("Interior", interior);
constexpr StyleElement<NF> numberFormatElement = ElementOf("NumberFormat", numberFormat);
constexpr StyleElement<P> protectionElement = ElementOf("Protection", protection);

// A record before its element's attributes.
template <class Record>
Record Fresh() {
    if constexpr (std::is_same_v<Record, Interior>)
        return Interior(nullptr, PatternValue::None);
    else
        return Record();
}

} // namespace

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

template <class Record>
void ReadAttribute(Record& record, std::string const& name, std::string const& text) {
    StyleElement<Record> const& element = Element<Record>();
    for (StyleAttribute<Record> const* a = element.begin; a != element.end; ++a)
        if (name == a->name) {
            a->read(record, text);
            record.Specified(true);
            return;
        }
    throw std::runtime_error(std::string(element.name) +
                             ": Setting attribute to the specified name (" + name + ") failed.");
}

template <class Record>
Record ReadElement(XMLReader::AttributeList const& attributes) {
    Record record = Fresh<Record>();
    record.Specified(true);
    for (std::size_t i = 0; i < attributes.Count() && !attributes.QualifiedName(i).empty(); ++i)
        ReadAttribute(record, attributes.LocalName(i), attributes.Value(i));
    return record;
}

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
