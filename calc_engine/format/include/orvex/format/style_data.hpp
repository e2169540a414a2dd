// Style records: the attribute groups of a style, with typed fields and setters. The file
// formats read and write them through these.
#pragma once

#include <orvex/format/value_sets.hpp>

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace Orvex::Spreadsheet::Format {

class Style;
class Styles;

// A style that a proxy record stands for, and the name of the named style that fills in
// what it leaves unset.
using RepresentedStyle = std::pair<boost::shared_ptr<Style>, std::string>;

// Ordered by style ID, then name.
struct RepresentedOrder {
    bool operator()(RepresentedStyle const& a, RepresentedStyle const& b) const;
};
using RepresentedStyles = std::set<RepresentedStyle, RepresentedOrder>;
// One set serves every record of a proxy style: the names it holds may be long.
using SharedRepresented = boost::shared_ptr<RepresentedStyles const>;

// Base of the records. Each attribute is a pair (set flag, value) among the record's Fields;
// getters resolve unset attributes through the parent styles, and a proxy answers the value
// common to the styles it represents.
class StyleData {
public:
    // Whether the record is written at all.
    bool Specified() const { return specified_; }
    void Specified(bool specified) { specified_ = specified; }

    bool IsProxy() const { return represented_ && !represented_->empty(); }
    RepresentedStyles const& Represented() const;
    // The style whose parent chain serves the lookups.
    Style* Owner() const { return owner_; }

protected:
    StyleData() = default;
    explicit StyleData(Style* owner) : owner_(owner) {}
    StyleData(SharedRepresented represented, Style* owner)
        : represented_(std::move(represented)), owner_(owner) {}
    StyleData(StyleData const&) = default;
    // A record assigned into a style stays with that style.
    StyleData& operator=(StyleData const& other);
    ~StyleData() = default;

    template <class R, class T>
    static std::pair<bool, T> Get(R const& record, std::pair<bool, T> R::Fields::*attribute,
                                  char const* group);
    template <class R, class T>
    static void Set(R& record, std::pair<bool, T> R::Fields::*attribute, T value);

    bool specified_ = false;

private:
    friend class Style;

    template <class R, class T>
    static std::pair<bool, T> Lookup(R const& record, std::pair<bool, T> R::Fields::*attribute);

    SharedRepresented represented_;
    Style* owner_ = nullptr;
};

// Defined where every caller sees it: the readers set fields through RecordOf::Set in files
// of their own, where an instance kept only in style_data.cpp may be optimised away.
template <class R, class T>
void StyleData::Set(R& record, std::pair<bool, T> R::Fields::*attribute, T value) {
    record.specified_ = true;
    if (!record.IsProxy()) {
        record.own_.*attribute = {true, std::move(value)};
        return;
    }
    for (auto const& represented : record.Represented()) {
        R& target = record.SameIn(*represented.first);
        target.specified_ = true;
        target.own_.*attribute = {true, value};
    }
}

// A record of a set of fields. Own() reads them as the record holds them, unresolved (neither
// the parent's nor those of the styles a proxy stands for): what a file stores. Set() sets one
// as the named setters do.
template <class Record, class FieldSet>
class RecordOf : public StyleData {
public:
    using Fields = FieldSet;

    Fields const& Own() const { return own_; }
    template <class T>
    void Set(std::pair<bool, T> Fields::*field, T value) {
        StyleData::Set(static_cast<Record&>(*this), field, std::move(value));
    }

protected:
    using StyleData::StyleData;
    friend class StyleData;

    Fields own_;
};

struct AlignmentFields {
    std::pair<bool, HorizontalValue> horizontal{false, HorizontalValue::Automatic};
    std::pair<bool, ReadingOrderValue> readingOrder{false, ReadingOrderValue::Context};
    std::pair<bool, std::int32_t> indent{false, 0};
    std::pair<bool, std::int16_t> rotate{false, 0};
    std::pair<bool, bool> shrinkToFit{false, false};
    std::pair<bool, VerticalValue> vertical{false, VerticalValue::Automatic};
    std::pair<bool, bool> verticalText{false, false};
    std::pair<bool, bool> wrapText{false, false};
};

class Alignment : public RecordOf<Alignment, AlignmentFields> {
public:
    explicit Alignment(Style* owner = nullptr) : RecordOf(owner) {}
    Alignment(SharedRepresented represented, Style* owner);

    std::pair<bool, HorizontalValue> Horizontal() const;
    void Horizontal(HorizontalValue value);
    std::pair<bool, ReadingOrderValue> ReadingOrder() const;
    void ReadingOrder(ReadingOrderValue value);
    std::pair<bool, std::int32_t> Indent() const;
    void Indent(std::int32_t value);
    std::pair<bool, std::int16_t> Rotate() const;
    void Rotate(std::int16_t value);
    std::pair<bool, bool> ShrinkToFit() const;
    void ShrinkToFit(bool value);
    std::pair<bool, VerticalValue> Vertical() const;
    void Vertical(VerticalValue value);
    std::pair<bool, bool> VerticalText() const;
    void VerticalText(bool value);
    std::pair<bool, bool> WrapText() const;
    void WrapText(bool value);

private:
    friend class StyleData;
    Alignment const& SameIn(Style const& style) const;
    Alignment& SameIn(Style& style) const;
};

struct BorderFields {
    std::pair<bool, std::string> color{false, "Automatic"};
    std::pair<bool, LineStyleValue> lineStyle{false, LineStyleValue::Continuous};
    std::pair<bool, float> weight{false, 0.0f};
};

class Border : public RecordOf<Border, BorderFields> {
public:
    // No owner, position Left: what a file's border starts from, and what fills arrays.
    Border() = default;
    Border(Style* owner, PositionValue position) : RecordOf(owner), position_(position) {}
    Border(SharedRepresented represented, Style* owner, PositionValue position);

    PositionValue Position() const;
    // Its own position, which has no set flag: a file's border names it.
    void Position(PositionValue position) { position_ = position; }
    std::pair<bool, std::string> Color() const;
    void Color(std::string value);
    std::pair<bool, LineStyleValue> LineStyle() const;
    void LineStyle(LineStyleValue value);
    std::pair<bool, float> Weight() const;
    void Weight(float value);

private:
    friend class StyleData;
    Border const& SameIn(Style const& style) const;
    Border& SameIn(Style& style) const;
    PositionValue position_ = PositionValue::Left;
};

struct FontFields {
    std::pair<bool, bool> bold{false, false};
    std::pair<bool, std::string> color{false, "Automatic"};
    std::pair<bool, std::string> fontName{false, "Arial"};
    std::pair<bool, bool> italic{false, false};
    std::pair<bool, bool> outline{false, false};
    std::pair<bool, bool> shadow{false, false};
    std::pair<bool, float> size{false, 10.0f};
    std::pair<bool, bool> strikeThrough{false, false};
    std::pair<bool, UnderlineValue> underline{false, UnderlineValue::None};
    std::pair<bool, VerticalAlignValue> verticalAlign{false, VerticalAlignValue::None};
    // Kept from a file and given back to it only.
    std::pair<bool, std::string> charSet{false, ""};
    std::pair<bool, std::string> family{false, ""};
};

class Font : public RecordOf<Font, FontFields> {
public:
    explicit Font(Style* owner = nullptr) : RecordOf(owner) {}
    Font(SharedRepresented represented, Style* owner);

    std::pair<bool, bool> Bold() const;
    void Bold(bool value);
    std::pair<bool, std::string> Color() const;
    void Color(std::string value);
    std::pair<bool, std::string> FontName() const;
    void FontName(std::string value);
    std::pair<bool, bool> Italic() const;
    void Italic(bool value);
    std::pair<bool, bool> Outline() const;
    void Outline(bool value);
    std::pair<bool, bool> Shadow() const;
    void Shadow(bool value);
    std::pair<bool, float> Size() const;
    void Size(float value);
    std::pair<bool, bool> StrikeThrough() const;
    void StrikeThrough(bool value);
    std::pair<bool, UnderlineValue> Underline() const;
    void Underline(UnderlineValue value);
    std::pair<bool, VerticalAlignValue> VerticalAlign() const;
    void VerticalAlign(VerticalAlignValue value);

private:
    friend class StyleData;
    Font const& SameIn(Style const& style) const;
    Font& SameIn(Style& style) const;
};

struct InteriorFields {
    std::pair<bool, std::string> color{false, "Automatic"};
    std::pair<bool, PatternValue> pattern{false, PatternValue::Solid};
    std::pair<bool, std::string> patternColor{false, "Automatic"};
};

class Interior : public RecordOf<Interior, InteriorFields> {
public:
    // unsetPattern: the pattern while none is set (a file's interior without one has None).
    explicit Interior(Style* owner = nullptr, PatternValue unsetPattern = PatternValue::Solid)
        : RecordOf(owner) {
        own_.pattern.second = unsetPattern;
    }
    Interior(SharedRepresented represented, Style* owner);

    std::pair<bool, std::string> Color() const;
    void Color(std::string value);
    std::pair<bool, PatternValue> Pattern() const;
    void Pattern(PatternValue value);
    std::pair<bool, std::string> PatternColor() const;
    void PatternColor(std::string value);

private:
    friend class StyleData;
    Interior const& SameIn(Style const& style) const;
    Interior& SameIn(Style& style) const;
};

// The longest number-format code a workbook keeps, in characters, as established programs
// take: a setter refuses a longer one, and a reader reports it and leaves its style General.
inline constexpr std::size_t longest_format_code = 255;
// Whether the code is longer than that.
bool FormatCodeTooLong(std::string const& code);

struct NumberFormatFields {
    std::pair<bool, std::string> format{false, "General"};
};

class NumberFormat : public RecordOf<NumberFormat, NumberFormatFields> {
public:
    explicit NumberFormat(Style* owner = nullptr) : RecordOf(owner) {}
    NumberFormat(SharedRepresented represented, Style* owner);

    std::pair<bool, std::string> Format() const;
    void Format(std::string value);

private:
    friend class StyleData;
    NumberFormat const& SameIn(Style const& style) const;
    NumberFormat& SameIn(Style& style) const;
};

struct ProtectionFields {
    std::pair<bool, bool> isProtected{false, true};
    std::pair<bool, bool> hideFormula{false, false};
};

class Protection : public RecordOf<Protection, ProtectionFields> {
public:
    explicit Protection(Style* owner = nullptr) : RecordOf(owner) {}
    Protection(SharedRepresented represented, Style* owner);

    std::pair<bool, bool> Protected() const;
    void Protected(bool value);
    std::pair<bool, bool> HideFormula() const;
    void HideFormula(bool value);

private:
    friend class StyleData;
    Protection const& SameIn(Style const& style) const;
    Protection& SameIn(Style& style) const;
};

} // namespace Orvex::Spreadsheet::Format
