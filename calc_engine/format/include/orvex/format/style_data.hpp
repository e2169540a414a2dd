// Style records: the attribute groups of a SpreadsheetML style.
#pragma once

#include <orvex/format/attribute_list.hpp>
#include <orvex/format/value_sets.hpp>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <iosfwd>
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

// Base of the records. Each attribute is a pair (set flag, value); getters resolve unset
// attributes through the parent styles, and a proxy answers the value common to the styles it
// represents.
class StyleData {
public:
    // Applies an element's attributes by local name; marks the record specified first.
    static void ApplyAttributes(XMLReader::AttributeList const& attributes, StyleData& record);

    // Applies one attribute by its local name; the records override it.
    virtual void set_attribute(std::string name, std::string value);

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
    static std::pair<bool, T> Get(R const& record, std::pair<bool, T> R::*attribute,
                                  char const* group);
    template <class R, class T>
    static void Set(R& record, std::pair<bool, T> R::*attribute, T value);

    bool specified_ = false;

private:
    friend class Style;

    template <class R, class T>
    static std::pair<bool, T> Lookup(R const& record, std::pair<bool, T> R::*attribute);

    SharedRepresented represented_;
    Style* owner_ = nullptr;
};

class Alignment : public StyleData {
public:
    explicit Alignment(Style* owner = nullptr) : StyleData(owner) {}
    Alignment(Style* owner, XMLReader::AttributeList const& attributes);
    Alignment(SharedRepresented represented, Style* owner);

    void set_attribute(std::string name, std::string value) override;
    void WriteXML(std::ostream& out) const;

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

    std::pair<bool, HorizontalValue> horizontal_{false, HorizontalValue::Automatic};
    std::pair<bool, ReadingOrderValue> readingOrder_{false, ReadingOrderValue::Context};
    std::pair<bool, std::int32_t> indent_{false, 0};
    std::pair<bool, std::int16_t> rotate_{false, 0};
    std::pair<bool, bool> shrinkToFit_{false, false};
    std::pair<bool, VerticalValue> vertical_{false, VerticalValue::Automatic};
    std::pair<bool, bool> verticalText_{false, false};
    std::pair<bool, bool> wrapText_{false, false};
};

class Border : public StyleData {
public:
    // Only fills arrays: no owner, position Left.
    Border() = default;
    Border(Style* owner, PositionValue position) : StyleData(owner), position_(position) {}
    // The position comes from the "Position" attribute; Left without one.
    Border(Style* owner, XMLReader::AttributeList const& attributes);
    Border(SharedRepresented represented, Style* owner, PositionValue position);

    void set_attribute(std::string name, std::string value) override;
    void WriteXML(std::ostream& out) const;

    PositionValue Position() const;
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
    std::pair<bool, std::string> color_{false, "Automatic"};
    std::pair<bool, LineStyleValue> lineStyle_{false, LineStyleValue::Continuous};
    std::pair<bool, float> weight_{false, 0.0f};
};

class Font : public StyleData {
public:
    explicit Font(Style* owner = nullptr) : StyleData(owner) {}
    Font(Style* owner, XMLReader::AttributeList const& attributes);
    Font(SharedRepresented represented, Style* owner);

    void set_attribute(std::string name, std::string value) override;
    void WriteXML(std::ostream& out) const;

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

    std::pair<bool, bool> bold_{false, false};
    std::pair<bool, std::string> color_{false, "Automatic"};
    std::pair<bool, std::string> fontName_{false, "Arial"};
    std::pair<bool, bool> italic_{false, false};
    std::pair<bool, bool> outline_{false, false};
    std::pair<bool, bool> shadow_{false, false};
    std::pair<bool, float> size_{false, 10.0f};
    std::pair<bool, bool> strikeThrough_{false, false};
    std::pair<bool, UnderlineValue> underline_{false, UnderlineValue::None};
    std::pair<bool, VerticalAlignValue> verticalAlign_{false, VerticalAlignValue::None};
    // Read from SpreadsheetML and written back only.
    std::pair<bool, std::string> charSet_{false, ""};
    std::pair<bool, std::string> family_{false, ""};
};

class Interior : public StyleData {
public:
    explicit Interior(Style* owner = nullptr) : StyleData(owner) {}
    // Without a "Pattern" attribute the pattern is None.
    Interior(Style* owner, XMLReader::AttributeList const& attributes);
    Interior(SharedRepresented represented, Style* owner);

    void set_attribute(std::string name, std::string value) override;
    void WriteXML(std::ostream& out) const;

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

    std::pair<bool, std::string> color_{false, "Automatic"};
    std::pair<bool, PatternValue> pattern_{false, PatternValue::Solid};
    std::pair<bool, std::string> patternColor_{false, "Automatic"};
};

class NumberFormat : public StyleData {
public:
    explicit NumberFormat(Style* owner = nullptr) : StyleData(owner) {}
    NumberFormat(Style* owner, XMLReader::AttributeList const& attributes);
    NumberFormat(SharedRepresented represented, Style* owner);

    void set_attribute(std::string name, std::string value) override;
    void WriteXML(std::ostream& out) const;

    std::pair<bool, std::string> Format() const;
    void Format(std::string value);

private:
    friend class StyleData;
    NumberFormat const& SameIn(Style const& style) const;
    NumberFormat& SameIn(Style& style) const;

    std::pair<bool, std::string> format_{false, "General"};
};

class Protection : public StyleData {
public:
    explicit Protection(Style* owner = nullptr) : StyleData(owner) {}
    Protection(Style* owner, XMLReader::AttributeList const& attributes);
    Protection(SharedRepresented represented, Style* owner);

    void set_attribute(std::string name, std::string value) override;
    void WriteXML(std::ostream& out) const;

    std::pair<bool, bool> Protected() const;
    void Protected(bool value);
    std::pair<bool, bool> HideFormula() const;
    void HideFormula(bool value);

private:
    friend class StyleData;
    Protection const& SameIn(Style const& style) const;
    Protection& SameIn(Style& style) const;

    std::pair<bool, bool> protected_{false, true};
    std::pair<bool, bool> hideFormula_{false, false};
};

} // namespace Orvex::Spreadsheet::Format
