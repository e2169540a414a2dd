/*
 * Gives callers style objects over the format styles of a workbook. Styles owns the objects and
 * finds them by name or by a generated id; a Style stands either for one named style or, as a
 * range proxy, for the styles of a range's cells. Style, Font, Interior and Border keep no format
 * data: their getters and setters resolve the format style anew through Style::Target, which
 * throws once it is gone. Setters that check or convert a value do so before calling Target,
 * because Target may give a range's cells new styles. SetStyles must run before Add.
 */
#include <orvex/interface/interface.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/utf8.hpp>
#include <orvex/format/style.hpp>
#include <orvex/interface/converters.hpp>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/lexical_cast.hpp>

#include <iterator>
#include <stdexcept>

namespace Orvex::Spreadsheet::Interface {

namespace {

// The four edge borders that IncludeBorder reads and writes.
Format::PositionValue const edges[] = {Format::PositionValue::Left, Format::PositionValue::Top,
                                       Format::PositionValue::Right, Format::PositionValue::Bottom};

// Orientation codes of the object model and the rotation each stands for.
constexpr int vertical_text = -4166;
// These codes lie far outside -90 to 90, so a code and a number of degrees can share one int
// without being confused.
constexpr int upward = -4170;
constexpr int downward = -4171;
constexpr int horizontal = -4128;

// A number the format holds: SpreadsheetML and the binary format keep a rotation of -90 to 90
// degrees, an indent of 0 to 15 and a font of 1 to 409 points, as established programs
// take them; anything else would be saved as another value.
int Held(int value, int low, int high, char const* failure) {
    // Both ends are allowed: with 1 to 409, the value 409 passes and 410 throws the caller's
    // message.
    if (value < low || value > high) throw std::runtime_error(failure);
    return value;
}

// The colour text of a number that is one: three bytes, red, green and blue.
std::string HeldColor(int value, char const* failure) {
    // The range check comes first, so ColorToText gets nothing negative and nothing above three
    // bytes.
    return ColorToText(Held(value, 0, 0xFFFFFF, failure));
}

// A text a save writes back as itself: bytes that are no UTF-8 would be saved as U+FFFD.
std::string const& HeldText(std::string const& text, char const* failure) {
    // Returns the argument itself and not a copy, so the result is valid just as long as the
    // caller's string.
    if (!Expression::well_formed_utf8(text)) throw std::runtime_error(failure);
    return text;
}

} // namespace

// ---- Styles ------------------------------------------------------------------------

Styles::Styles(Interface::Application* application, Workbook* parent)
    : application_(application), parent_(parent) {}

// A style object can outlive this collection, since a Range shares ownership of its proxy. Each
// one is detached here, so that it doesn't follow its pointer to a collection that is gone.
Styles::~Styles() {
    for (auto const& [jniid, style] : byJNIID_)
        style->Detach();
}

// The pointer is null until SetStyles has run.
Format::Styles& Styles::GetStyles() const {
    if (!styles_) throw std::runtime_error("Styles: styles are not bound to a workbook");
    return *styles_;
}

// Named styles and range proxies draw from the same counter, so one map can hold both without
// their ids clashing.
std::string Styles::GetNextJNIID() {
    return boost::lexical_cast<std::string>(jniidCounter_++);
}

// Registers the new object by id and nothing more; a caller that wants it found by name adds it to
// byName_ itself.
boost::shared_ptr<Style> Styles::Make(Format::Style& style, bool rangeProxy) {
    std::string jniid = GetNextJNIID();
    // Built before the id is moved into the map below, which leaves jniid without its text.
    boost::shared_ptr<Style> const object(new Style(application_, *this, style, jniid, rangeProxy));
    byJNIID_.emplace(std::move(jniid), object);
    return object;
}

// Makes objects for the named styles that the workbook already has. An unnamed style gets none and
// is reached through the proxy of a range whose cells use it.
void Styles::SetStyles(Format::Styles& styles) {
    styles_ = &styles;
    for (auto const& [id, style] : styles.StylesByID()) {
        std::string const name = style->Name(false);
        if (!name.empty()) byName_.emplace(name, Make(*style, false));
    }
}

// Registers a proxy that has no format style yet: collect is stored and runs at the first Target.
// The proxy isn't entered in byName_, so neither Item finds it, while ItemForJNIID does.
boost::shared_ptr<Style> Styles::AddRangeProxy(Collect collect) {
    std::string jniid = GetNextJNIID();
    boost::shared_ptr<Style> const object(
        new Style(application_, *this, std::move(collect), jniid));
    byJNIID_.emplace(std::move(jniid), object);
    return object;
}

// The position follows the order of byName_, so an index may mean another style after Add or
// Delete.
Style* Styles::Item(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("Styles: index out of range");
    return std::next(byName_.begin(), index)->second.get();
}

Style* Styles::Item(std::string const& name) {
    auto const found = byName_.find(name);
    if (found == byName_.end())
        throw std::runtime_error("Styles: style with specified name can not be found, name=" +
                                 Expression::excerpt(name));
    return found->second.get();
}

// Finds range proxies as well as named styles. A deleted style is still found, because Delete
// leaves this map alone; using it then fails in Target.
Style* Styles::ItemForJNIID(std::string const& jniid) {
    auto const found = byJNIID_.find(jniid);
    if (found == byJNIID_.end())
        throw std::runtime_error(
            "Stlyes: ItemForJNIID method couldn't find style with specified id");
    return found->second.get();
}

Style* Styles::Add(std::string name, std::string parent) {
    Format::Styles& styles = GetStyles();
    // Bytes that are no UTF-8 would be saved as U+FFFD, under another style's name too.
    if (!Expression::well_formed_utf8(name))
        throw std::runtime_error("Styles: a style's name must be well-formed UTF-8");
    // The format style has to exist first, since Make wraps the one that Item returns.
    styles.Add(name, styles.GetNextID(), parent, "");
    boost::shared_ptr<Style> const object = Make(styles.Item(name), false);
    byName_.emplace(name, object);
    return object.get();
}

// ---- Style -------------------------------------------------------------------------

Style::Style(Interface::Application* application, Styles& parent, Format::Style& style,
             std::string jniid, bool rangeProxy)
    : application_(application), parent_(&parent), style_(style.shared_from_this()),
      jniid_(std::move(jniid)), rangeProxy_(rangeProxy) {}

// Starts without a format style; style_ stays empty until Target runs collect.
Style::Style(Interface::Application* application, Styles& parent, Styles::Collect collect,
             std::string jniid)
    : application_(application), parent_(&parent), jniid_(std::move(jniid)), rangeProxy_(true) {
    collect_ = std::move(collect);
}

Style::~Style() = default;

// Made at the first request and kept, so repeated calls return the same pointer, which is valid as
// long as this Style. The const_cast is needed because the child writes through its parent, while
// this getter is const. Font and Interior work alike.
Interface::Borders* Style::Borders() const {
    if (!borders_) borders_.reset(new Interface::Borders(application_, const_cast<Style&>(*this)));
    return borders_.get();
}

Interface::Font* Style::Font() const {
    if (!font_) font_.reset(new Interface::Font(application_, const_cast<Style&>(*this)));
    return font_.get();
}

Interface::Interior* Style::Interior() const {
    if (!interior_)
        interior_.reset(new Interface::Interior(application_, const_cast<Style&>(*this)));
    return interior_.get();
}

// A named style is alive while its collection holds this very style; a range's proxy while
// every style it stands for is.
Format::Style& Style::Target(char const* who) const {
    // First use of a range proxy: the collecting that was put off happens now, and it may change
    // the style ids of the range's cells.
    if (collect_ && parent_) {
        boost::shared_ptr<Format::Style> const made = collect_();
        // style_ is a weak pointer and would expire at once, so the collection keeps the owning
        // one.
        parent_->rangeProxies_.emplace(jniid_, made);
        style_ = made;
        // Cleared last: if collect_ throws, the proxy stays pending and the next call tries again.
        // Once cleared, the collecting doesn't repeat.
        collect_ = nullptr;
    }
    // The local pointer ends with this call, so the reference returned rests on the owner
    // elsewhere, and callers should use it at once and not store it.
    boost::shared_ptr<Format::Style> const style = style_.lock();
    Format::Styles* const styles = style && parent_ ? style->Collection() : nullptr;
    // Compares addresses and not just ids, so another style that has come to hold the same id
    // doesn't pass for this one.
    auto const held = [styles](Format::Style const& s) { return styles->Find(s.ID()) == &s; };
    bool alive = styles != nullptr;
    if (alive && rangeProxy_) {
        // The styles behind a proxy are read from its font. A single one that has left the
        // collection makes the whole proxy fail.
        for (auto const& represented : style->GetFont().Represented())
            alive = alive && held(*represented.first);
    } else if (alive) {
        alive = held(*style);
    }
    if (!alive) throw std::runtime_error(std::string(who) + ": style no longer exists");
    return *style;
}

// Throws instead of returning null once the collection has let go of this style.
Styles* Style::Parent() const {
    if (!parent_) throw std::runtime_error("Style: style no longer exists");
    return parent_;
}

std::string Style::Name() const {
    return Target("Style").Name(false);
}

bool Style::IncludeAlignment() const {
    return Target("Style").GetAlignment().Specified();
}
void Style::IncludeAlignment(bool include) {
    Target("Style").GetAlignment().Specified(include);
}

// One specified edge out of four is enough for true, while the setter changes all four. The
// diagonals are neither read nor changed.
bool Style::IncludeBorder() const {
    Format::Style& style = Target("Style");
    for (Format::PositionValue const edge : edges)
        if (style.GetBorder(edge).Specified()) return true;
    return false;
}

void Style::IncludeBorder(bool include) {
    Format::Style& style = Target("Style");
    for (Format::PositionValue const edge : edges)
        style.GetBorder(edge).Specified(include);
}

bool Style::IncludeFont() const {
    return Target("Style").GetFont().Specified();
}
void Style::IncludeFont(bool include) {
    Target("Style").GetFont().Specified(include);
}
bool Style::IncludePatterns() const {
    return Target("Style").GetInterior().Specified();
}
void Style::IncludePatterns(bool include) {
    Target("Style").GetInterior().Specified(include);
}
bool Style::IncludeNumber() const {
    return Target("Style").GetNumberFormat().Specified();
}
void Style::IncludeNumber(bool include) {
    Target("Style").GetNumberFormat().Specified(include);
}
bool Style::IncludeProtection() const {
    return Target("Style").GetProtection().Specified();
}
void Style::IncludeProtection(bool include) {
    Target("Style").GetProtection().Specified(include);
}

// The format getters return a pair, and its second part is the value used here and in the getters
// below.
HAlign Style::HorizontalAlignment() const {
    return ConvertEnum(Target("Style").GetAlignment().Horizontal().second);
}
void Style::HorizontalAlignment(HAlign value) {
    // Converted before Target, so a conversion that throws leaves a pending proxy uncollected and
    // the cells as they were.
    Format::HorizontalValue const stored = ConvertEnum(value);
    Target("Style").GetAlignment().Horizontal(stored);
}

ROrder Style::ReadingOrder() const {
    return ConvertEnum(Target("Style").GetAlignment().ReadingOrder().second);
}
void Style::ReadingOrder(ROrder value) {
    Format::ReadingOrderValue const stored = ConvertEnum(value);
    Target("Style").GetAlignment().ReadingOrder(stored);
}

int Style::IndentLevel() const {
    return Target("Style").GetAlignment().Indent().second;
}
void Style::IndentLevel(int value) {
    // Called for its check alone; the value is stored unchanged.
    Held(value, 0, 15, "Style: an indent level is 0 to 15");
    Target("Style").GetAlignment().Indent(value);
}

// Vertical text wins over a stored rotation. The quarter turns and zero are reported as codes and
// other angles as degrees: 45 reads as 45, but 90 reads as -4170.
int Style::Orientation() const {
    Format::Alignment const& alignment = Target("Style").GetAlignment();
    if (alignment.VerticalText().second) return vertical_text;
    switch (int const degrees = alignment.Rotate().second) {
    case -90:
        return downward;
    case 90:
        return upward;
    case 0:
        return horizontal;
    default:
        return degrees;
    }
}

// Takes a code or an angle, and both ways of writing a quarter turn store the same rotation: 90
// and -4170 each store 90 and read back as -4170.
void Style::Orientation(int value) {
    if (value != vertical_text && value != upward && value != downward && value != horizontal)
        Held(value, -90, 90,
             "Style: an orientation is -90 to 90 degrees, or -4128, -4166, -4170 or -4171");
    Format::Alignment& alignment = Target("Style").GetAlignment();
    if (value == vertical_text) {
        // Returns without touching the rotation, which the getter doesn't look at while vertical
        // text is on.
        alignment.VerticalText(true);
        return;
    }
    // Must be cleared, as the getter would otherwise go on answering vertical text whatever the
    // rotation.
    alignment.VerticalText(false);
    switch (value) {
    case downward:
        alignment.Rotate(-90);
        break;
    case upward:
        alignment.Rotate(90);
        break;
    case horizontal:
        alignment.Rotate(0);
        break;
    default:
        // The check at the top leaves -90 to 90 here, so the cast to 16 bits loses nothing.
        alignment.Rotate(static_cast<std::int16_t>(value));
    }
}

bool Style::ShrinkToFit() const {
    return Target("Style").GetAlignment().ShrinkToFit().second;
}
void Style::ShrinkToFit(bool value) {
    Target("Style").GetAlignment().ShrinkToFit(value);
}

VAlign Style::VerticalAlignment() const {
    return ConvertEnum(Target("Style").GetAlignment().Vertical().second);
}
void Style::VerticalAlignment(VAlign value) {
    Format::VerticalValue const stored = ConvertEnum(value);
    Target("Style").GetAlignment().Vertical(stored);
}

bool Style::WrapText() const {
    return Target("Style").GetAlignment().WrapText().second;
}
void Style::WrapText(bool value) {
    Target("Style").GetAlignment().WrapText(value);
}

// The stored code passes through a translation, so the text read may differ from the text that was
// set.
std::string Style::NumberFormat() const {
    return TranslateNumberFormat(Target("Style").GetNumberFormat().Format().second);
}
void Style::NumberFormat(std::string const& value) {
    HeldText(value, "Style: a number format must be well-formed UTF-8");
    // A longer code would be saved and then not applied when the file is read.
    if (Format::FormatCodeTooLong(value))
        throw std::runtime_error("Style: a number format must be at most " +
                                 std::to_string(Format::longest_format_code) + " characters long");
    // Reached after both checks, so a refused code neither replaces the old one nor sets off a
    // proxy's collecting.
    Target("Style").GetNumberFormat().Format(value);
}

bool Style::FormulaHidden() const {
    return Target("Style").GetProtection().HideFormula().second;
}
void Style::FormulaHidden(bool value) {
    Target("Style").GetProtection().HideFormula(value);
}
bool Style::Locked() const {
    return Target("Style").GetProtection().Protected().second;
}
void Style::Locked(bool value) {
    Target("Style").GetProtection().Protected(value);
}

// Removes the format style and the entry by name. The object itself stays owned by byJNIID_, so
// pointers handed out remain valid, though their Target throws from then on.
void Style::Delete() {
    Format::Style const& style = Target("Style");
    // Name and id are copied out because the style they come from may be destroyed by Remove.
    std::string const name = style.Name(false);
    if (name == "Normal")
        throw std::runtime_error("Style: Can not remove the default style Normal.");
    std::string const id = style.ID();
    parent_->GetStyles().Remove(id);
    // This can't destroy the running object, as byJNIID_ still owns it; the next line relies on
    // that.
    parent_->byName_.erase(name);
    liveness_.End();
}

// ---- Font --------------------------------------------------------------------------

Font::Font(Interface::Application* application, Style& parent)
    : application_(application), parent_(&parent) {}

Font::~Font() = default;

// Null for a range proxy, which stands for the styles of cells and isn't a style that a caller
// could look up by name.
Style* Font::Parent() const {
    return parent_->IsProxy() ? nullptr : parent_;
}

// Asked again at each access, so a Font kept by a caller notices when its style has been deleted.
// Font itself must not outlive the Style that made it.
Format::Style& Font::Target() const {
    return parent_->Target("Font");
}

bool Font::Bold() const {
    return Target().GetFont().Bold().second;
}
void Font::Bold(bool value) {
    Target().GetFont().Bold(value);
}
bool Font::Italic() const {
    return Target().GetFont().Italic().second;
}
void Font::Italic(bool value) {
    Target().GetFont().Italic(value);
}
bool Font::OutlineFont() const {
    return Target().GetFont().Outline().second;
}
void Font::OutlineFont(bool value) {
    Target().GetFont().Outline(value);
}
bool Font::Shadow() const {
    return Target().GetFont().Shadow().second;
}
void Font::Shadow(bool value) {
    Target().GetFont().Shadow(value);
}
bool Font::Strikethrough() const {
    return Target().GetFont().StrikeThrough().second;
}
void Font::Strikethrough(bool value) {
    Target().GetFont().StrikeThrough(value);
}
std::string Font::Name() const {
    return Target().GetFont().FontName().second;
}
void Font::Name(std::string const& value) {
    // Binds to value itself, which lives through the call, so no copy is made before the name is
    // stored.
    std::string const& held = HeldText(value, "Font: a font's name must be well-formed UTF-8");
    Target().GetFont().FontName(held);
}
// A fraction is cut off: a stored size of 10.5 reads as 10.
int Font::Size() const {
    return static_cast<int>(Target().GetFont().Size().second);
}
void Font::Size(int value) {
    Held(value, 1, 409, "Font: a font size is 1 to 409 points");
    Target().GetFont().Size(static_cast<float>(value));
}
int Font::Color() const {
    return ColorFromText(Target().GetFont().Color().second);
}
void Font::Color(int value) {
    // Turned into text before Target, like the other checked values: 16777215 is the last number
    // accepted.
    std::string const held = HeldColor(value, "Font: a colour is 0 to 16777215 (0xRRGGBB)");
    Target().GetFont().Color(held);
}

UnderlineStyle Font::Underline() const {
    return ConvertEnum(Target().GetFont().Underline().second);
}
void Font::Underline(UnderlineStyle value) {
    Format::UnderlineValue const stored = ConvertEnum(value);
    Target().GetFont().Underline(stored);
}

// Subscript and superscript share one attribute, so both can't be true at once.
bool Font::Subscript() const {
    return Target().GetFont().VerticalAlign().second == Format::VerticalAlignValue::Subscript;
}
// Setting true replaces a superscript. Setting false stores None, whatever the attribute held.
void Font::Subscript(bool value) {
    Target().GetFont().VerticalAlign(value ? Format::VerticalAlignValue::Subscript
                                           : Format::VerticalAlignValue::None);
}
bool Font::Superscript() const {
    return Target().GetFont().VerticalAlign().second == Format::VerticalAlignValue::Superscript;
}
void Font::Superscript(bool value) {
    Target().GetFont().VerticalAlign(value ? Format::VerticalAlignValue::Superscript
                                           : Format::VerticalAlignValue::None);
}

// Builds the text from the two flags, each adding its word and a blank. Both flags give "Bold
// Italic " and the last blank is dropped; without flags the answer is "Normal".
std::string Font::FontStyle() const {
    bool const bold = Bold();
    bool const italic = Italic();
    std::string style = std::string(bold ? "Bold " : "") + (italic ? "Italic " : "");
    if (style.empty()) return "Normal";
    style.pop_back();
    return style;
}

// Reads the words in the order in which the getter writes them, in any letter case. "Bold Italic"
// is lowered, loses its first four letters and the blank, and leaves "italic", so both flags are
// set. A text that starts with neither word, such as "Normal" or an empty one, clears both.
void Font::FontStyle(std::string const& value) {
    std::string rest = boost::algorithm::to_lower_copy(value);
    bool const bold = boost::algorithm::starts_with(rest, "bold");
    if (bold) rest = boost::algorithm::trim_left_copy(rest.substr(4));
    bool const italic = boost::algorithm::starts_with(rest, "italic");
    Format::Font& font = Target().GetFont();
    font.Bold(bold);
    font.Italic(italic);
}

// ---- Interior ----------------------------------------------------------------------

Interior::Interior(Interface::Application* application, Style& parent)
    : application_(application), parent_(&parent) {}

Interior::~Interior() = default;

Style* Interior::Parent() const {
    return parent_->IsProxy() ? nullptr : parent_;
}

// Passes its own name on, so that a failure names the object the caller was using.
Format::Style& Interior::Target() const {
    return parent_->Target("Interior");
}

int Interior::Color() const {
    return ColorFromText(Target().GetInterior().Color().second);
}
void Interior::Color(int value) {
    std::string const held = HeldColor(value, "Interior: a colour is 0 to 16777215 (0xRRGGBB)");
    Target().GetInterior().Color(held);
}

Pattern Interior::Pattern() const {
    return ConvertEnum(Target().GetInterior().Pattern().second);
}
// Inside the class Pattern means the method, so the parameter type needs its namespace in front.
// Border::LineStyle has the same need.
void Interior::Pattern(Interface::Pattern value) {
    Format::PatternValue const stored = ConvertEnum(value);
    Target().GetInterior().Pattern(stored);
}

int Interior::PatternColor() const {
    return ColorFromText(Target().GetInterior().PatternColor().second);
}
// Shares the limits of Color but is stored as an attribute of its own.
void Interior::PatternColor(int value) {
    std::string const held = HeldColor(value, "Interior: a colour is 0 to 16777215 (0xRRGGBB)");
    Target().GetInterior().PatternColor(held);
}

// ---- Borders -----------------------------------------------------------------------

Borders::Borders(Interface::Application* application, Style& parent)
    : application_(application), parent_(&parent) {
    GenerateProxyObjects();
}

Borders::~Borders() = default;

// Makes the six borders at once, each with a pointer back to this object, so a Borders must stay
// at its address while they exist.
void Borders::GenerateProxyObjects() {
    for (BordersIndex const index :
         {DiagonalDown, DiagonalUp, EdgeLeft, EdgeTop, EdgeBottom, EdgeRight})
        borders_[index].reset(new Border(application_, *this, index));
}

Style* Borders::Parent() const {
    return parent_->IsProxy() ? nullptr : parent_;
}

// Looks up with find, as operator[] would add a null entry for an index that has no border.
Border* Borders::Item(BordersIndex index) {
    auto const found = borders_.find(index);
    if (found == borders_.end())
        throw std::runtime_error("Borders: specified border can not be found in the collection");
    return found->second.get();
}

// ---- Border ------------------------------------------------------------------------

Border::Border(Interface::Application* application, Borders& parent, BordersIndex index)
    : application_(application), parent_(&parent), index_(index) {}

Border::~Border() = default;

// Goes through Borders to the Style, so a border resolves its format style as Font and Interior
// do. The index is turned into a position at each call.
Format::Border& Border::Target() const {
    Format::PositionValue const position = ConvertEnum(index_);
    return parent_->parent_->Target("Border").GetBorder(position);
}

int Border::Color() const {
    return ColorFromText(Target().Color().second);
}
void Border::Color(int value) {
    // Checked before Target, so a refused number changes neither this border nor the cells of a
    // pending proxy.
    std::string const held = HeldColor(value, "Border: a colour is 0 to 16777215 (0xRRGGBB)");
    Target().Color(held);
}

LineStyle Border::LineStyle() const {
    return ConvertEnum(Target().LineStyle().second);
}
void Border::LineStyle(Interface::LineStyle value) {
    Format::LineStyleValue const stored = ConvertEnum(value);
    Target().LineStyle(stored);
}

BorderWeight Border::Weight() const {
    return ConvertEnum(Target().Weight().second);
}
void Border::Weight(BorderWeight value) {
    // The format keeps a weight as a float, so the conversion yields a number here and not another
    // enum.
    float const stored = ConvertEnum(value);
    Target().Weight(stored);
}

} // namespace Orvex::Spreadsheet::Interface
