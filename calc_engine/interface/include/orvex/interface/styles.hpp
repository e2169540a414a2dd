// The styles of the object model: named styles with their fonts, interiors and borders. Each
// object reads and writes the records of a kernel style; it holds no format data itself.
#pragma once

#include <orvex/format/style_name.hpp>
#include <orvex/interface/enumerations.hpp>
#include <orvex/interface/liveness.hpp>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Orvex::Spreadsheet::Format {
class Style;
class Styles;
class Border;
} // namespace Orvex::Spreadsheet::Format

namespace Orvex::Spreadsheet::Interface {

class Application;
class Workbook;
class Range;
class Style;
class Font;
class Interior;
class Borders;
class Border;

// The named styles of a workbook by name without regard to case, and every style object handed
// out (named styles and the proxies of ranges) by JNIID.
class Styles {
public:
    Styles(Styles const&) = delete;
    Styles& operator=(Styles const&) = delete;
    // Style objects a host may still point at stay with the application, detached.
    virtual ~Styles();

    // In the order of the names' upper-case forms.
    Style* Item(int index);
    Style* Item(std::string const& name);
    Style* ItemForJNIID(std::string const& jniid);
    // A name of bytes that are no UTF-8 fails ("Styles: a style's name must be well-formed
    // UTF-8"), a name taken with Format::Styles::Add's failure.
    Style* Add(std::string name, std::string parent);
    int Count() const { return static_cast<int>(byName_.size()); }
    Interface::Application* Application() const { return application_; }
    Workbook* Parent() const { return parent_; }

protected:
    friend class Workbook;
    friend class Style;
    friend class Range;
    Styles(Interface::Application* application, Workbook* parent);
    // Makes an object for each named style of the kernel collection.
    void SetStyles(Format::Styles& styles);
    Format::Styles& GetStyles() const;
    // Registers the proxy style of a range under a new JNIID; `collect` makes its kernel style
    // when the proxy is first used for one.
    using Collect = std::function<boost::shared_ptr<Format::Style>()>;
    boost::shared_ptr<Style> AddRangeProxy(Collect collect);

private:
    std::string GetNextJNIID();
    boost::shared_ptr<Style> Make(Format::Style& style, bool rangeProxy);

    Interface::Application* application_;
    Workbook* parent_;
    Format::Styles* styles_ = nullptr;
    std::map<std::string, boost::shared_ptr<Style>, Format::StyleNameLess> byName_;
    std::int32_t jniidCounter_ = 0;
    std::map<std::string, boost::shared_ptr<Style>> byJNIID_;
    std::map<std::string, boost::shared_ptr<Format::Style>> rangeProxies_;
};

// A named style, or the proxy through which a range formats its cells.
class Style {
public:
    Style(Style const&) = delete;
    Style& operator=(Style const&) = delete;
    virtual ~Style();

    Interface::Application* Application() const { return application_; }
    // std::runtime_error once the workbook is gone.
    Styles* Parent() const;
    // Empty for a range's proxy.
    std::string Name() const;
    std::string GetJNIID() const { return jniid_; }
    // Ends when the style is removed or its workbook is gone.
    LivenessToken Token() const { return liveness_.Token(); }
    // Made when first asked for: a workbook makes its styles without them.
    Interface::Borders* Borders() const;
    Interface::Font* Font() const;
    Interface::Interior* Interior() const;

    // Whether a group of the style is written out; the group's values stay.
    bool IncludeAlignment() const;
    void IncludeAlignment(bool include);
    // The four edges; the diagonals are neither read nor written.
    bool IncludeBorder() const;
    void IncludeBorder(bool include);
    bool IncludeFont() const;
    void IncludeFont(bool include);
    bool IncludePatterns() const;
    void IncludePatterns(bool include);
    bool IncludeNumber() const;
    void IncludeNumber(bool include);
    bool IncludeProtection() const;
    void IncludeProtection(bool include);

    HAlign HorizontalAlignment() const;
    void HorizontalAlignment(HAlign value);
    ROrder ReadingOrder() const;
    void ReadingOrder(ROrder value);
    int IndentLevel() const;
    void IndentLevel(int value);
    // Degrees, or -4166 vertical text, -4170 up (90), -4171 down (-90), -4128 horizontal (0).
    int Orientation() const;
    void Orientation(int value);
    bool ShrinkToFit() const;
    void ShrinkToFit(bool value);
    VAlign VerticalAlignment() const;
    void VerticalAlignment(VAlign value);
    bool WrapText() const;
    void WrapText(bool value);
    // Format names read as their codes; a text set is stored as given. A text that is no
    // UTF-8, or longer than Format::longest_format_code characters, is refused ("Style: a number
    // format must be at most 255 characters long"): the file would not keep it.
    std::string NumberFormat() const;
    void NumberFormat(std::string const& value);
    bool FormulaHidden() const;
    void FormulaHidden(bool value);
    bool Locked() const;
    void Locked(bool value);

    // Removes the style from the workbook; "Normal" stays.
    void Delete();

protected:
    friend class Styles;
    friend class Range;
    friend class Interface::Font;
    friend class Interface::Interior;
    friend class Interface::Borders;
    friend class Interface::Border;
    Style(Interface::Application* application, Styles& parent, Format::Style& style,
          std::string jniid, bool rangeProxy);
    // A range's proxy whose kernel style is made at its first use.
    Style(Interface::Application* application, Styles& parent, Styles::Collect collect,
          std::string jniid);
    bool IsProxy() const { return rangeProxy_; }
    // A range's proxy whose cells have not yet been given their styles.
    bool Pending() const { return static_cast<bool>(collect_); }
    // The kernel style; std::runtime_error "<who>: style no longer exists" once it was removed
    // or its workbook is gone. A pending proxy gives its cells their styles first: a setter
    // checks its value before it asks, so that a refusal changes nothing.
    Format::Style& Target(char const* who) const;
    void Detach() {
        parent_ = nullptr;
        liveness_.End();
    }

private:
    Interface::Application* application_;
    Styles* parent_;
    Liveness liveness_;
    mutable boost::weak_ptr<Format::Style> style_;
    mutable Styles::Collect collect_;
    mutable boost::shared_ptr<Interface::Borders> borders_;
    mutable boost::shared_ptr<Interface::Font> font_;
    mutable boost::shared_ptr<Interface::Interior> interior_;
    std::string jniid_;
    bool rangeProxy_;
};

// The font of a style.
class Font {
public:
    Font(Font const&) = delete;
    Font& operator=(Font const&) = delete;
    virtual ~Font();

    Interface::Application* Application() const { return application_; }
    // Null for a range's font.
    Style* Parent() const;

    bool Bold() const;
    void Bold(bool value);
    bool Italic() const;
    void Italic(bool value);
    bool OutlineFont() const;
    void OutlineFont(bool value);
    bool Shadow() const;
    void Shadow(bool value);
    bool Strikethrough() const;
    void Strikethrough(bool value);
    std::string Name() const;
    void Name(std::string const& value);
    // Whole points, truncated.
    int Size() const;
    void Size(int value);
    // 0xRRGGBB.
    int Color() const;
    void Color(int value);
    UnderlineStyle Underline() const;
    void Underline(UnderlineStyle value);
    bool Subscript() const;
    void Subscript(bool value);
    bool Superscript() const;
    void Superscript(bool value);
    // "Bold Italic", "Bold", "Italic" or "Normal"; set from a text that begins with "bold"
    // and then "italic", in any case.
    std::string FontStyle() const;
    void FontStyle(std::string const& value);

protected:
    friend class Style;
    Font(Interface::Application* application, Style& parent);

private:
    Format::Style& Target() const;

    Interface::Application* application_;
    Style* parent_;
};

// The fill of a style.
class Interior {
public:
    Interior(Interior const&) = delete;
    Interior& operator=(Interior const&) = delete;
    virtual ~Interior();

    Interface::Application* Application() const { return application_; }
    // Null for a range's interior.
    Style* Parent() const;

    int Color() const;
    void Color(int value);
    Interface::Pattern Pattern() const;
    void Pattern(Interface::Pattern value);
    int PatternColor() const;
    void PatternColor(int value);

protected:
    friend class Style;
    Interior(Interface::Application* application, Style& parent);

private:
    Format::Style& Target() const;

    Interface::Application* application_;
    Style* parent_;
};

// The six borders of a style.
class Borders {
public:
    Borders(Borders const&) = delete;
    Borders& operator=(Borders const&) = delete;
    virtual ~Borders();

    Interface::Application* Application() const { return application_; }
    // Null for a range's borders.
    Style* Parent() const;
    int Count() const { return static_cast<int>(borders_.size()); }
    Border* Item(BordersIndex index);

protected:
    friend class Style;
    friend class Border;
    Borders(Interface::Application* application, Style& parent);
    void GenerateProxyObjects();

private:
    Interface::Application* application_;
    Style* parent_;
    std::map<BordersIndex, boost::shared_ptr<Border>> borders_;
};

// One border of a style, by its index.
class Border {
public:
    Border(Border const&) = delete;
    Border& operator=(Border const&) = delete;
    virtual ~Border();

    Interface::Application* Application() const { return application_; }
    Borders* Parent() const { return parent_; }

    // 0xRRGGBB.
    int Color() const;
    void Color(int value);
    Interface::LineStyle LineStyle() const;
    void LineStyle(Interface::LineStyle value);
    BorderWeight Weight() const;
    void Weight(BorderWeight value);

protected:
    friend class Borders;
    Border(Interface::Application* application, Borders& parent, BordersIndex index);

private:
    Format::Border& Target() const;

    Interface::Application* application_;
    Borders* parent_;
    BordersIndex index_;
};

} // namespace Orvex::Spreadsheet::Interface
