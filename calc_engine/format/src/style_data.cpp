/*
 * Reads and writes the formatting attributes of a style, where an attribute is a pair of a flag,
 * whether it is set, and its value. Getters go through Get, which for an ordinary record calls
 * Lookup to climb from the style to its parents until one sets the attribute. For a proxy record,
 * which stands for several styles, Get looks the attribute up in each of them and throws unless
 * the values agree. Setters hand the field to StyleData::Set. SameIn ties this together by
 * finding, in another style, the record that corresponds to the current one.
 */
#include <orvex/format/style.hpp>
#include <orvex/format/style_data.hpp>

#include <orvex/expression/utf8.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <set>
#include <stdexcept>

namespace Orvex::Spreadsheet::Format {

namespace {

// Group names that begin the records' messages.
char const* const alignmentGroup = "Alignment";
char const* const borderGroup = "Border";
char const* const fontGroup = "Font";
char const* const interiorGroup = "Interior";

} // namespace

// Sorts by style id as text, so "s10" comes before "s2", then by name. A null style counts as
// having an empty id. The pointer decides last, which keeps two different style objects apart even
// if their ids and names are equal.
bool RepresentedOrder::operator()(RepresentedStyle const& a, RepresentedStyle const& b) const {
    std::string const idA = a.first ? a.first->ID() : std::string();
    std::string const idB = b.first ? b.first->ID() : std::string();
    if (idA != idB) return idA < idB;
    if (a.second != b.second) return a.second < b.second;
    return a.first < b.first;
}

namespace {
// A single empty set for the records that have none, so that Represented() can return a reference
// in either case.
Expression::never_destroyed<RepresentedStyles const> const no_represented;
} // namespace

RepresentedStyles const& StyleData::Represented() const {
    return represented_ ? *represented_ : *no_represented;
}

// The owner is taken over only by a record that has none. A record inside a style thus stays tied
// to that style, and its lookups go on climbing that style's parents after another style's
// formatting is assigned to it.
StyleData& StyleData::operator=(StyleData const& other) {
    specified_ = other.specified_;
    represented_ = other.represented_;
    if (!owner_) owner_ = other.owner_;
    return *this;
}

// Returns the nearest set value. If s2 leaves bold unset and its parent s1 sets it to true, the
// result for s2 is {true, true}. If nothing in the chain sets it, the result is the unset pair of
// the last record reached, so the flag is false and the value is whatever that record stores.
template <class R, class T>
std::pair<bool, T> StyleData::Lookup(R const& record, std::pair<bool, T> R::Fields::*attribute) {
    R const* current = &record;
    std::set<Style const*> visited;
    for (;;) {
        std::pair<bool, T> const& own = current->own_.*attribute;
        Style const* owner = current->owner_;
        // A record without an owner has no parent to ask, so its own pair is final, set or not.
        if (own.first || !owner) return own;
        Style const* parent = owner->ParentStyle();
        if (!parent) return own;
        // A chain that comes back to a style already seen ends there.
        visited.insert(owner);
        // The owner goes in before this test, so a style that is its own parent stops in the first
        // round. With A and B as each other's parents, a lookup from A ends at B.
        if (visited.count(parent)) return own;
        // A border goes on to the border at the same position, so a left border inherits from the
        // parent's left border.
        current = &current->SameIn(*parent);
    }
}

// Merges the represented styles of a proxy into one answer: styles with bold true and bold false
// make it throw, two with bold true give true. An empty set gives an unset pair with a default
// value.
template <class R, class T>
std::pair<bool, T> StyleData::Get(R const& record, std::pair<bool, T> R::Fields::*attribute,
                                  char const* group) {
    if (!record.IsProxy()) return Lookup(record, attribute);
    // Without a collection the named styles cannot be consulted, and the loop relies on the
    // represented styles and their parents.
    Styles* collection = record.owner_ ? record.owner_->Collection() : nullptr;
    std::pair<bool, T> first;
    bool any = false;
    for (auto const& [style, name] : record.Represented()) {
        std::pair<bool, T> result = Lookup(record.SameIn(*style), attribute);
        // A style whose chain does not set the attribute falls back on the style named beside it
        // in the set. Item throws if the collection has no such name.
        if (!result.first && collection)
            result = Lookup(record.SameIn(collection->Item(name)), attribute);
        if (!any) {
            first = result;
            // Values are compared, flags are not: an unset value equal to a set one counts as the
            // same. The flag returned is that of the first style in the set's order.
            any = true;
        } else if (!(result.second == first.second)) {
            throw std::logic_error(std::string(group) +
                                   ": Range of cells have not same attribute.");
        }
    }
    return first;
}

// ---- Alignment ----------------------------------------------------------------------------

Alignment::Alignment(SharedRepresented represented, Style* owner)
    : RecordOf(std::move(represented), owner) {}

// Lets the shared lookup code move from one style to another without knowing which kind of record
// it handles.
Alignment const& Alignment::SameIn(Style const& style) const {
    return style.GetAlignment();
}
// Whether the result can be written to depends on the style passed in, not on this record, which
// is why a const method returns a mutable reference.
Alignment& Alignment::SameIn(Style& style) const {
    return style.GetAlignment();
}

// The flag tells whether the value was found set. When it is false, the value is a stored default
// and not a choice made by some style.
std::pair<bool, HorizontalValue> Alignment::Horizontal() const {
    return Get(*this, &AlignmentFields::horizontal, alignmentGroup);
}
void Alignment::Horizontal(HorizontalValue value) {
    StyleData::Set(*this, &AlignmentFields::horizontal, value);
}
std::pair<bool, ReadingOrderValue> Alignment::ReadingOrder() const {
    return Get(*this, &AlignmentFields::readingOrder, alignmentGroup);
}
void Alignment::ReadingOrder(ReadingOrderValue value) {
    StyleData::Set(*this, &AlignmentFields::readingOrder, value);
}
std::pair<bool, std::int32_t> Alignment::Indent() const {
    return Get(*this, &AlignmentFields::indent, alignmentGroup);
}
void Alignment::Indent(std::int32_t value) {
    StyleData::Set(*this, &AlignmentFields::indent, value);
}
std::pair<bool, std::int16_t> Alignment::Rotate() const {
    return Get(*this, &AlignmentFields::rotate, alignmentGroup);
}
void Alignment::Rotate(std::int16_t value) {
    StyleData::Set(*this, &AlignmentFields::rotate, value);
}
std::pair<bool, bool> Alignment::ShrinkToFit() const {
    return Get(*this, &AlignmentFields::shrinkToFit, alignmentGroup);
}
void Alignment::ShrinkToFit(bool value) {
    StyleData::Set(*this, &AlignmentFields::shrinkToFit, value);
}
std::pair<bool, VerticalValue> Alignment::Vertical() const {
    return Get(*this, &AlignmentFields::vertical, alignmentGroup);
}
void Alignment::Vertical(VerticalValue value) {
    StyleData::Set(*this, &AlignmentFields::vertical, value);
}
std::pair<bool, bool> Alignment::VerticalText() const {
    return Get(*this, &AlignmentFields::verticalText, alignmentGroup);
}
void Alignment::VerticalText(bool value) {
    StyleData::Set(*this, &AlignmentFields::verticalText, value);
}
std::pair<bool, bool> Alignment::WrapText() const {
    return Get(*this, &AlignmentFields::wrapText, alignmentGroup);
}
void Alignment::WrapText(bool value) {
    StyleData::Set(*this, &AlignmentFields::wrapText, value);
}

// ---- Border -------------------------------------------------------------------------------

Border::Border(SharedRepresented represented, Style* owner, PositionValue position)
    : RecordOf(std::move(represented), owner), position_(position) {}

// Passes on this border's position, so reads and writes stay on the same side of the cell in the
// other style.
Border const& Border::SameIn(Style const& style) const {
    return style.GetBorder(position_);
}
Border& Border::SameIn(Style& style) const {
    return style.GetBorder(position_);
}

// Position is not inherited and carries no flag. For a set of styles, the border at this position
// is taken from each, and the positions those borders hold must agree.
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
// Colours are compared as text when styles are merged, so "#FF0000" and "#ff0000" count as
// different and make the getter throw for a proxy.
std::pair<bool, std::string> Border::Color() const {
    return Get(*this, &BorderFields::color, borderGroup);
}
// The argument is taken by value and moved on, so a temporary string reaches Set without being
// copied here.
void Border::Color(std::string value) {
    StyleData::Set(*this, &BorderFields::color, std::move(value));
}
std::pair<bool, LineStyleValue> Border::LineStyle() const {
    return Get(*this, &BorderFields::lineStyle, borderGroup);
}
void Border::LineStyle(LineStyleValue value) {
    StyleData::Set(*this, &BorderFields::lineStyle, value);
}
// Merging compares floats exactly: styles with weights 1.0 and 1.5 disagree, however close two
// values may look when shown.
std::pair<bool, float> Border::Weight() const {
    return Get(*this, &BorderFields::weight, borderGroup);
}
void Border::Weight(float value) {
    StyleData::Set(*this, &BorderFields::weight, value);
}

// ---- Font ---------------------------------------------------------------------------------

Font::Font(SharedRepresented represented, Style* owner) : RecordOf(std::move(represented), owner) {}

Font const& Font::SameIn(Style const& style) const {
    return style.GetFont();
}
Font& Font::SameIn(Style& style) const {
    return style.GetFont();
}

// The first bool is the flag, the second the value. {true, false} means bold is explicitly off,
// which stops the climb and overrides a bold parent, while {false, false} means that no style in
// the chain decides.
std::pair<bool, bool> Font::Bold() const {
    return Get(*this, &FontFields::bold, fontGroup);
}
void Font::Bold(bool value) {
    StyleData::Set(*this, &FontFields::bold, value);
}
std::pair<bool, std::string> Font::Color() const {
    return Get(*this, &FontFields::color, fontGroup);
}
void Font::Color(std::string value) {
    StyleData::Set(*this, &FontFields::color, std::move(value));
}
std::pair<bool, std::string> Font::FontName() const {
    return Get(*this, &FontFields::fontName, fontGroup);
}
void Font::FontName(std::string value) {
    StyleData::Set(*this, &FontFields::fontName, std::move(value));
}
std::pair<bool, bool> Font::Italic() const {
    return Get(*this, &FontFields::italic, fontGroup);
}
void Font::Italic(bool value) {
    StyleData::Set(*this, &FontFields::italic, value);
}
std::pair<bool, bool> Font::Outline() const {
    return Get(*this, &FontFields::outline, fontGroup);
}
void Font::Outline(bool value) {
    StyleData::Set(*this, &FontFields::outline, value);
}
std::pair<bool, bool> Font::Shadow() const {
    return Get(*this, &FontFields::shadow, fontGroup);
}
void Font::Shadow(bool value) {
    StyleData::Set(*this, &FontFields::shadow, value);
}
// Looked up apart from the other font attributes, so the size may come from a parent while the
// font name is the style's own.
std::pair<bool, float> Font::Size() const {
    return Get(*this, &FontFields::size, fontGroup);
}
void Font::Size(float value) {
    StyleData::Set(*this, &FontFields::size, value);
}
std::pair<bool, bool> Font::StrikeThrough() const {
    return Get(*this, &FontFields::strikeThrough, fontGroup);
}
void Font::StrikeThrough(bool value) {
    StyleData::Set(*this, &FontFields::strikeThrough, value);
}
std::pair<bool, UnderlineValue> Font::Underline() const {
    return Get(*this, &FontFields::underline, fontGroup);
}
void Font::Underline(UnderlineValue value) {
    StyleData::Set(*this, &FontFields::underline, value);
}
std::pair<bool, VerticalAlignValue> Font::VerticalAlign() const {
    return Get(*this, &FontFields::verticalAlign, fontGroup);
}
void Font::VerticalAlign(VerticalAlignValue value) {
    StyleData::Set(*this, &FontFields::verticalAlign, value);
}

// ---- Interior -----------------------------------------------------------------------------

Interior::Interior(SharedRepresented represented, Style* owner)
    : RecordOf(std::move(represented), owner) {}

Interior const& Interior::SameIn(Style const& style) const {
    return style.GetInterior();
}
Interior& Interior::SameIn(Style& style) const {
    return style.GetInterior();
}

std::pair<bool, std::string> Interior::Color() const {
    return Get(*this, &InteriorFields::color, interiorGroup);
}
void Interior::Color(std::string value) {
    StyleData::Set(*this, &InteriorFields::color, std::move(value));
}
std::pair<bool, PatternValue> Interior::Pattern() const {
    return Get(*this, &InteriorFields::pattern, interiorGroup);
}
void Interior::Pattern(PatternValue value) {
    StyleData::Set(*this, &InteriorFields::pattern, value);
}
// Independent of Color: a style that sets Color alone still takes its pattern colour from a
// parent.
std::pair<bool, std::string> Interior::PatternColor() const {
    return Get(*this, &InteriorFields::patternColor, interiorGroup);
}
void Interior::PatternColor(std::string value) {
    StyleData::Set(*this, &InteriorFields::patternColor, std::move(value));
}

// ---- NumberFormat -------------------------------------------------------------------------

NumberFormat::NumberFormat(SharedRepresented represented, Style* owner)
    : RecordOf(std::move(represented), owner) {}

NumberFormat const& NumberFormat::SameIn(Style const& style) const {
    return style.GetNumberFormat();
}
NumberFormat& NumberFormat::SameIn(Style& style) const {
    return style.GetNumberFormat();
}

// The limit counts code points, not bytes. Were it 10, a code of 10 bytes would pass and one of 41
// be refused without counting. One of 12 bytes would be counted, and would pass if it were four
// characters of three bytes.
bool FormatCodeTooLong(std::string const& code) {
    // No more bytes than that are no more characters, and no character takes more than four:
    // only a code of a few bytes more is counted.
    if (code.size() <= longest_format_code) return false;
    if (code.size() > 4 * longest_format_code) return true;
    return Expression::code_points(code) > longest_format_code;
}

// An unset format comes back with a false flag, so callers can tell it from a format that was set
// to an empty text.
std::pair<bool, std::string> NumberFormat::Format() const {
    return Get(*this, &NumberFormatFields::format, "NumberFormat");
}
void NumberFormat::Format(std::string value) {
    StyleData::Set(*this, &NumberFormatFields::format, std::move(value));
}

// ---- Protection ---------------------------------------------------------------------------

Protection::Protection(SharedRepresented represented, Style* owner)
    : RecordOf(std::move(represented), owner) {}

Protection const& Protection::SameIn(Style const& style) const {
    return style.GetProtection();
}
Protection& Protection::SameIn(Style& style) const {
    return style.GetProtection();
}

// The field is called isProtected because protected is a C++ keyword.
std::pair<bool, bool> Protection::Protected() const {
    return Get(*this, &ProtectionFields::isProtected, "Protection");
}
void Protection::Protected(bool value) {
    StyleData::Set(*this, &ProtectionFields::isProtected, value);
}
// Resolved separately from Protected, so one of them may be set on the style and the other
// inherited.
std::pair<bool, bool> Protection::HideFormula() const {
    return Get(*this, &ProtectionFields::hideFormula, "Protection");
}
void Protection::HideFormula(bool value) {
    StyleData::Set(*this, &ProtectionFields::hideFormula, value);
}

} // namespace Orvex::Spreadsheet::Format
