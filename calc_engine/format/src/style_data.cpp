#include <orvex/format/style.hpp>
#include <orvex/format/style_data.hpp>

#include <orvex/format/xml_text.hpp>

#include <boost/lexical_cast.hpp>

#include <locale>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace Orvex::Spreadsheet::Format {

namespace {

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

// A name outside the set leaves the attribute as it was.
template <class E, std::size_t N>
void SetEnum(std::pair<bool, E>& attribute, char const* const (&names)[N],
             std::string const& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) {
            attribute = {true, static_cast<E>(i)};
            return;
        }
}

template <class E, std::size_t N>
std::string EnumText(char const* const (&names)[N], E value, char const* fallback) {
    auto i = static_cast<std::int32_t>(value);
    return i >= 0 && static_cast<std::size_t>(i) < N ? names[i] : fallback;
}

std::pair<bool, bool> Boolean(std::string const& text) {
    return {true, text == "1"};
}

std::string BoolText(bool value) {
    return value ? "1" : "0";
}

std::string FloatText(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Group names that begin the records' messages.
char const* const alignmentGroup = "Alignment";
char const* const borderGroup = "Border";
char const* const fontGroup = "Font";
char const* const interiorGroup = "Interior";

[[noreturn]] void UnknownAttribute(char const* group, std::string const& name) {
    throw std::runtime_error(std::string(group) + ": Setting attribute to the specified name (" +
                             name + ") failed.");
}

// A text attribute's value as the writer writes it.
std::string Escaped(std::string const& text) {
    return EscapeXML(text);
}

// One element on one line: opening text, the attributes given, "/>".
class Element {
public:
    Element(std::ostream& out, char const* opening) : out_(out) { out_ << opening; }
    void End() { out_ << "/>" << std::endl; }

    template <class T, class Text>
    void Write(char const* name, std::pair<bool, T> const& attribute, Text text) {
        if (attribute.first) Write(name, text(attribute.second));
    }
    void Write(char const* name, std::string const& text) {
        out_ << " ss:" << name << "=\"" << text << '"';
    }

private:
    std::ostream& out_;
};

} // namespace

bool RepresentedOrder::operator()(RepresentedStyle const& a, RepresentedStyle const& b) const {
    std::string const idA = a.first ? a.first->ID() : std::string();
    std::string const idB = b.first ? b.first->ID() : std::string();
    if (idA != idB) return idA < idB;
    if (a.second != b.second) return a.second < b.second;
    return a.first < b.first;
}

void StyleData::ApplyAttributes(XMLReader::AttributeList const& attributes, StyleData& record) {
    record.specified_ = true;
    for (std::size_t i = 0; i < attributes.Count() && !attributes.QualifiedName(i).empty(); ++i)
        record.set_attribute(attributes.LocalName(i), attributes.Value(i));
}

void StyleData::set_attribute(std::string, std::string) {}

RepresentedStyles const& StyleData::Represented() const {
    static RepresentedStyles const none;
    return represented_ ? *represented_ : none;
}

StyleData& StyleData::operator=(StyleData const& other) {
    specified_ = other.specified_;
    represented_ = other.represented_;
    if (!owner_) owner_ = other.owner_;
    return *this;
}

template <class R, class T>
std::pair<bool, T> StyleData::Lookup(R const& record, std::pair<bool, T> R::*attribute) {
    R const* current = &record;
    std::set<Style const*> visited;
    for (;;) {
        std::pair<bool, T> const& own = current->*attribute;
        Style const* owner = current->owner_;
        if (own.first || !owner) return own;
        Style const* parent = owner->ParentStyle();
        if (!parent) return own;
        // A chain that comes back to a style already seen ends there.
        visited.insert(owner);
        if (visited.count(parent)) return own;
        current = &current->SameIn(*parent);
    }
}

template <class R, class T>
std::pair<bool, T> StyleData::Get(R const& record, std::pair<bool, T> R::*attribute,
                                  char const* group) {
    if (!record.IsProxy()) return Lookup(record, attribute);
    Styles* collection = record.owner_ ? record.owner_->Collection() : nullptr;
    std::pair<bool, T> first;
    bool any = false;
    for (auto const& [style, name] : record.Represented()) {
        std::pair<bool, T> result = Lookup(record.SameIn(*style), attribute);
        if (!result.first && collection)
            result = Lookup(record.SameIn(collection->Item(name)), attribute);
        if (!any) {
            first = result;
            any = true;
        } else if (!(result.second == first.second)) {
            throw std::logic_error(std::string(group) +
                                   ": Range of cells have not same attribute.");
        }
    }
    return first;
}

template <class R, class T>
void StyleData::Set(R& record, std::pair<bool, T> R::*attribute, T value) {
    record.specified_ = true;
    if (!record.IsProxy()) {
        record.*attribute = {true, std::move(value)};
        return;
    }
    for (auto const& represented : record.Represented()) {
        R& target = record.SameIn(*represented.first);
        target.specified_ = true;
        target.*attribute = {true, value};
    }
}

// ---- Alignment ----------------------------------------------------------------------------

Alignment::Alignment(Style* owner, XMLReader::AttributeList const& attributes) : StyleData(owner) {
    ApplyAttributes(attributes, *this);
}

Alignment::Alignment(SharedRepresented represented, Style* owner)
    : StyleData(std::move(represented), owner) {}

Alignment const& Alignment::SameIn(Style const& style) const {
    return style.GetAlignment();
}
Alignment& Alignment::SameIn(Style& style) const {
    return style.GetAlignment();
}

void Alignment::set_attribute(std::string name, std::string value) {
    if (name == "Horizontal")
        SetEnum(horizontal_, horizontalNames, value);
    else if (name == "ReadingOrder")
        SetEnum(readingOrder_, readingOrderNames, value);
    else if (name == "Indent")
        indent_ = {true, boost::lexical_cast<std::int32_t>(value)};
    else if (name == "Rotate")
        rotate_ = {true, boost::lexical_cast<std::int16_t>(value)};
    else if (name == "ShrinkToFit")
        shrinkToFit_ = Boolean(value);
    else if (name == "Vertical")
        SetEnum(vertical_, verticalNames, value);
    else if (name == "VerticalText")
        verticalText_ = Boolean(value);
    else if (name == "WrapText")
        wrapText_ = Boolean(value);
    else
        UnknownAttribute("Alignment", name);
    specified_ = true;
}

void Alignment::WriteXML(std::ostream& out) const {
    if (!specified_) return;
    Element e(out, "  <Alignment");
    e.Write("Horizontal", horizontal_,
            [](HorizontalValue v) { return EnumText(horizontalNames, v, "Automatic"); });
    e.Write("ReadingOrder", readingOrder_,
            [](ReadingOrderValue v) { return EnumText(readingOrderNames, v, "Context"); });
    e.Write("Indent", indent_, [](std::int32_t v) { return std::to_string(v); });
    e.Write("Rotate", rotate_, [](std::int16_t v) { return std::to_string(v); });
    e.Write("ShrinkToFit", shrinkToFit_, BoolText);
    e.Write("Vertical", vertical_,
            [](VerticalValue v) { return EnumText(verticalNames, v, "Automatic"); });
    e.Write("VerticalText", verticalText_, BoolText);
    e.Write("WrapText", wrapText_, BoolText);
    e.End();
}

std::pair<bool, HorizontalValue> Alignment::Horizontal() const {
    return Get(*this, &Alignment::horizontal_, alignmentGroup);
}
void Alignment::Horizontal(HorizontalValue value) {
    Set(*this, &Alignment::horizontal_, value);
}
std::pair<bool, ReadingOrderValue> Alignment::ReadingOrder() const {
    return Get(*this, &Alignment::readingOrder_, alignmentGroup);
}
void Alignment::ReadingOrder(ReadingOrderValue value) {
    Set(*this, &Alignment::readingOrder_, value);
}
std::pair<bool, std::int32_t> Alignment::Indent() const {
    return Get(*this, &Alignment::indent_, alignmentGroup);
}
void Alignment::Indent(std::int32_t value) {
    Set(*this, &Alignment::indent_, value);
}
std::pair<bool, std::int16_t> Alignment::Rotate() const {
    return Get(*this, &Alignment::rotate_, alignmentGroup);
}
void Alignment::Rotate(std::int16_t value) {
    Set(*this, &Alignment::rotate_, value);
}
std::pair<bool, bool> Alignment::ShrinkToFit() const {
    return Get(*this, &Alignment::shrinkToFit_, alignmentGroup);
}
void Alignment::ShrinkToFit(bool value) {
    Set(*this, &Alignment::shrinkToFit_, value);
}
std::pair<bool, VerticalValue> Alignment::Vertical() const {
    return Get(*this, &Alignment::vertical_, alignmentGroup);
}
void Alignment::Vertical(VerticalValue value) {
    Set(*this, &Alignment::vertical_, value);
}
std::pair<bool, bool> Alignment::VerticalText() const {
    return Get(*this, &Alignment::verticalText_, alignmentGroup);
}
void Alignment::VerticalText(bool value) {
    Set(*this, &Alignment::verticalText_, value);
}
std::pair<bool, bool> Alignment::WrapText() const {
    return Get(*this, &Alignment::wrapText_, alignmentGroup);
}
void Alignment::WrapText(bool value) {
    Set(*this, &Alignment::wrapText_, value);
}

// ---- Border -------------------------------------------------------------------------------

Border::Border(Style* owner, XMLReader::AttributeList const& attributes) : StyleData(owner) {
    ApplyAttributes(attributes, *this);
}

Border::Border(SharedRepresented represented, Style* owner, PositionValue position)
    : StyleData(std::move(represented), owner), position_(position) {}

Border const& Border::SameIn(Style const& style) const {
    return style.GetBorder(position_);
}
Border& Border::SameIn(Style& style) const {
    return style.GetBorder(position_);
}

void Border::set_attribute(std::string name, std::string value) {
    if (name == "Position") {
        std::pair<bool, PositionValue> position{false, position_};
        SetEnum(position, positionNames, value);
        position_ = position.second;
    } else if (name == "Color")
        color_ = {true, value};
    else if (name == "LineStyle")
        SetEnum(lineStyle_, lineStyleNames, value);
    else if (name == "Weight")
        weight_ = {true, boost::lexical_cast<float>(value)};
    else
        UnknownAttribute("Border", name);
    specified_ = true;
}

void Border::WriteXML(std::ostream& out) const {
    if (!specified_) return;
    Element e(out, "   <Border");
    e.Write("Position", EnumText(positionNames, position_, "Left"));
    e.Write("Color", color_, Escaped);
    e.Write("LineStyle", lineStyle_,
            [](LineStyleValue v) { return EnumText(lineStyleNames, v, "Continuous"); });
    e.Write("Weight", weight_, FloatText);
    e.End();
}

PositionValue Border::Position() const {
    if (Represented().empty()) return position_;
    bool any = false;
    PositionValue first = position_;
    for (auto const& represented : Represented()) {
        PositionValue position = SameIn(*represented.first).position_;
        if (!any) {
            first = position;
            any = true;
        } else if (position != first) {
            throw std::logic_error(std::string(borderGroup) +
                                   ": Range of cells have not same attribute.");
        }
    }
    return first;
}
std::pair<bool, std::string> Border::Color() const {
    return Get(*this, &Border::color_, borderGroup);
}
void Border::Color(std::string value) {
    Set(*this, &Border::color_, std::move(value));
}
std::pair<bool, LineStyleValue> Border::LineStyle() const {
    return Get(*this, &Border::lineStyle_, borderGroup);
}
void Border::LineStyle(LineStyleValue value) {
    Set(*this, &Border::lineStyle_, value);
}
std::pair<bool, float> Border::Weight() const {
    return Get(*this, &Border::weight_, borderGroup);
}
void Border::Weight(float value) {
    Set(*this, &Border::weight_, value);
}

// ---- Font ---------------------------------------------------------------------------------

Font::Font(Style* owner, XMLReader::AttributeList const& attributes) : StyleData(owner) {
    ApplyAttributes(attributes, *this);
}

Font::Font(SharedRepresented represented, Style* owner)
    : StyleData(std::move(represented), owner) {}

Font const& Font::SameIn(Style const& style) const {
    return style.GetFont();
}
Font& Font::SameIn(Style& style) const {
    return style.GetFont();
}

void Font::set_attribute(std::string name, std::string value) {
    if (name == "Bold")
        bold_ = Boolean(value);
    else if (name == "Color")
        color_ = {true, value};
    else if (name == "FontName")
        fontName_ = {true, value};
    else if (name == "Italic")
        italic_ = Boolean(value);
    else if (name == "Outline")
        outline_ = Boolean(value);
    else if (name == "Shadow")
        shadow_ = Boolean(value);
    else if (name == "Size")
        size_ = {true, boost::lexical_cast<float>(value)};
    else if (name == "StrikeThrough")
        strikeThrough_ = Boolean(value);
    else if (name == "Underline")
        SetEnum(underline_, underlineNames, value);
    else if (name == "VerticalAlign")
        SetEnum(verticalAlign_, verticalAlignNames, value);
    else if (name == "CharSet")
        charSet_ = {true, value};
    else if (name == "Family")
        family_ = {true, value};
    else
        UnknownAttribute("Font", name);
    specified_ = true;
}

void Font::WriteXML(std::ostream& out) const {
    if (!specified_) return;
    Element e(out, "  <Font");
    e.Write("Bold", bold_, BoolText);
    e.Write("Color", color_, Escaped);
    e.Write("FontName", fontName_, Escaped);
    e.Write("Italic", italic_, BoolText);
    e.Write("Outline", outline_, BoolText);
    e.Write("Shadow", shadow_, BoolText);
    e.Write("Size", size_, FloatText);
    e.Write("StrikeThrough", strikeThrough_, BoolText);
    e.Write("Underline", underline_,
            [](UnderlineValue v) { return EnumText(underlineNames, v, "None"); });
    e.Write("VerticalAlign", verticalAlign_,
            [](VerticalAlignValue v) { return EnumText(verticalAlignNames, v, "None"); });
    e.Write("CharSet", charSet_, Escaped);
    e.Write("Family", family_, Escaped);
    e.End();
}

std::pair<bool, bool> Font::Bold() const {
    return Get(*this, &Font::bold_, fontGroup);
}
void Font::Bold(bool value) {
    Set(*this, &Font::bold_, value);
}
std::pair<bool, std::string> Font::Color() const {
    return Get(*this, &Font::color_, fontGroup);
}
void Font::Color(std::string value) {
    Set(*this, &Font::color_, std::move(value));
}
std::pair<bool, std::string> Font::FontName() const {
    return Get(*this, &Font::fontName_, fontGroup);
}
void Font::FontName(std::string value) {
    Set(*this, &Font::fontName_, std::move(value));
}
std::pair<bool, bool> Font::Italic() const {
    return Get(*this, &Font::italic_, fontGroup);
}
void Font::Italic(bool value) {
    Set(*this, &Font::italic_, value);
}
std::pair<bool, bool> Font::Outline() const {
    return Get(*this, &Font::outline_, fontGroup);
}
void Font::Outline(bool value) {
    Set(*this, &Font::outline_, value);
}
std::pair<bool, bool> Font::Shadow() const {
    return Get(*this, &Font::shadow_, fontGroup);
}
void Font::Shadow(bool value) {
    Set(*this, &Font::shadow_, value);
}
std::pair<bool, float> Font::Size() const {
    return Get(*this, &Font::size_, fontGroup);
}
void Font::Size(float value) {
    Set(*this, &Font::size_, value);
}
std::pair<bool, bool> Font::StrikeThrough() const {
    return Get(*this, &Font::strikeThrough_, fontGroup);
}
void Font::StrikeThrough(bool value) {
    Set(*this, &Font::strikeThrough_, value);
}
std::pair<bool, UnderlineValue> Font::Underline() const {
    return Get(*this, &Font::underline_, fontGroup);
}
void Font::Underline(UnderlineValue value) {
    Set(*this, &Font::underline_, value);
}
std::pair<bool, VerticalAlignValue> Font::VerticalAlign() const {
    return Get(*this, &Font::verticalAlign_, fontGroup);
}
void Font::VerticalAlign(VerticalAlignValue value) {
    Set(*this, &Font::verticalAlign_, value);
}

// ---- Interior -----------------------------------------------------------------------------

Interior::Interior(Style* owner, XMLReader::AttributeList const& attributes) : StyleData(owner) {
    pattern_.second = PatternValue::None;
    ApplyAttributes(attributes, *this);
}

Interior::Interior(SharedRepresented represented, Style* owner)
    : StyleData(std::move(represented), owner) {}

Interior const& Interior::SameIn(Style const& style) const {
    return style.GetInterior();
}
Interior& Interior::SameIn(Style& style) const {
    return style.GetInterior();
}

void Interior::set_attribute(std::string name, std::string value) {
    if (name == "Color")
        color_ = {true, value};
    else if (name == "Pattern")
        SetEnum(pattern_, patternNames, value);
    else if (name == "PatternColor")
        patternColor_ = {true, value};
    else
        UnknownAttribute("Interior", name);
    specified_ = true;
}

void Interior::WriteXML(std::ostream& out) const {
    if (!specified_) return;
    Element e(out, "  <Interior");
    e.Write("Color", color_, Escaped);
    // An unset Solid goes out too, so that a colour alone shows as a fill; a set None goes
    // out so that it still hides the parent's pattern when read again.
    if (pattern_.first || pattern_.second != PatternValue::None)
        e.Write("Pattern", EnumText(patternNames, pattern_.second, "Solid"));
    e.Write("PatternColor", patternColor_, Escaped);
    e.End();
}

std::pair<bool, std::string> Interior::Color() const {
    return Get(*this, &Interior::color_, interiorGroup);
}
void Interior::Color(std::string value) {
    Set(*this, &Interior::color_, std::move(value));
}
std::pair<bool, PatternValue> Interior::Pattern() const {
    return Get(*this, &Interior::pattern_, interiorGroup);
}
void Interior::Pattern(PatternValue value) {
    Set(*this, &Interior::pattern_, value);
}
std::pair<bool, std::string> Interior::PatternColor() const {
    return Get(*this, &Interior::patternColor_, interiorGroup);
}
void Interior::PatternColor(std::string value) {
    Set(*this, &Interior::patternColor_, std::move(value));
}

// ---- NumberFormat -------------------------------------------------------------------------

NumberFormat::NumberFormat(Style* owner, XMLReader::AttributeList const& attributes)
    : StyleData(owner) {
    ApplyAttributes(attributes, *this);
}

NumberFormat::NumberFormat(SharedRepresented represented, Style* owner)
    : StyleData(std::move(represented), owner) {}

NumberFormat const& NumberFormat::SameIn(Style const& style) const {
    return style.GetNumberFormat();
}
NumberFormat& NumberFormat::SameIn(Style& style) const {
    return style.GetNumberFormat();
}

void NumberFormat::set_attribute(std::string name, std::string value) {
    if (name == "Format")
        format_ = {true, value};
    else
        UnknownAttribute("NumberFormat", name);
    specified_ = true;
}

void NumberFormat::WriteXML(std::ostream& out) const {
    if (!specified_) return;
    Element e(out, "  <NumberFormat");
    e.Write("Format", format_, Escaped);
    e.End();
}

std::pair<bool, std::string> NumberFormat::Format() const {
    return Get(*this, &NumberFormat::format_, "NumberFormat");
}
void NumberFormat::Format(std::string value) {
    Set(*this, &NumberFormat::format_, std::move(value));
}

// ---- Protection ---------------------------------------------------------------------------

Protection::Protection(Style* owner, XMLReader::AttributeList const& attributes)
    : StyleData(owner) {
    ApplyAttributes(attributes, *this);
}

Protection::Protection(SharedRepresented represented, Style* owner)
    : StyleData(std::move(represented), owner) {}

Protection const& Protection::SameIn(Style const& style) const {
    return style.GetProtection();
}
Protection& Protection::SameIn(Style& style) const {
    return style.GetProtection();
}

void Protection::set_attribute(std::string name, std::string value) {
    if (name == "Protected")
        protected_ = Boolean(value);
    else if (name == "HideFormula")
        hideFormula_ = Boolean(value);
    else
        UnknownAttribute("Protection", name);
    specified_ = true;
}

void Protection::WriteXML(std::ostream& out) const {
    if (!specified_) return;
    Element e(out, "  <Protection");
    e.Write("Protected", protected_, BoolText);
    e.Write("HideFormula", hideFormula_, BoolText);
    e.End();
}

std::pair<bool, bool> Protection::Protected() const {
    return Get(*this, &Protection::protected_, "Protection");
}
void Protection::Protected(bool value) {
    Set(*this, &Protection::protected_, value);
}
std::pair<bool, bool> Protection::HideFormula() const {
    return Get(*this, &Protection::hideFormula_, "Protection");
}
void Protection::HideFormula(bool value) {
    Set(*this, &Protection::hideFormula_, value);
}

} // namespace Orvex::Spreadsheet::Format
