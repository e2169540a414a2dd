/*
 * Holds cell styles and the collection that owns them. A style bundles formatting records that
 * point back to it, and it names its parent by id alone. Styles keeps two maps in step, id to
 * style and name to id, and gives its styles a weak handle to itself, through which a style
 * reaches the collection and then its parent. Copying or assigning a style has to end in Adopt, or
 * its records could look up attributes through another style.
 */
#include <orvex/format/style.hpp>

#include <orvex/conventions/text_match.hpp>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <stdexcept>

namespace Orvex::Spreadsheet::Format {

namespace {

using P = PositionValue;

} // namespace

// Names that compare as 0 are equivalent, so a container ordered by this keeps them as one key.
bool StyleNameLess::operator()(std::string_view a, std::string_view b) const {
    return Expression::compare_upper_cased(a, b) < 0;
}

// ---- Style --------------------------------------------------------------------------------

Style::Style(std::string id, Styles* owner, std::string name, std::string parent)
    : id_(std::move(id)), name_(std::move(name)), parent_(std::move(parent)),
      alignment_(this), borders_{{Border(this, P::Left), Border(this, P::Top),
                                  Border(this, P::Right), Border(this, P::Bottom),
                                  Border(this, P::DiagonalLeft), Border(this, P::DiagonalRight)}},
      font_(this), interior_(this), numberFormat_(this), protection_(this) {
    // The style does not keep the collection alive. With a null owner the handle stays empty and
    // Collection() gives null.
    if (owner) owner_ = owner->self_;
}

// An empty parent means the parent of basedOn. Unlike the copy constructor, this takes over
// neither usage_count nor proxy_.
Style::Style(std::string id, Style const& basedOn, std::string name, std::string parent)
    : owner_(basedOn.owner_), id_(std::move(id)), name_(std::move(name)),
      parent_(parent.empty() ? basedOn.parent_ : std::move(parent)), alignment_(basedOn.alignment_),
      borders_(basedOn.borders_), font_(basedOn.font_), interior_(basedOn.interior_),
      numberFormat_(basedOn.numberFormat_), protection_(basedOn.protection_) {
    Adopt();
}

// Moves the set into one shared constant object, so the records refer to the same set instead of
// copying it.
Style::Style(Styles* owner, RepresentedStyles represented)
    : Style(owner, boost::make_shared<RepresentedStyles const>(std::move(represented))) {}

Style::Style(Styles* owner, SharedRepresented represented)
    : alignment_(represented, this), borders_{{Border(represented, this, P::Left),
                                               Border(represented, this, P::Top),
                                               Border(represented, this, P::Right),
                                               Border(represented, this, P::Bottom),
                                               Border(represented, this, P::DiagonalLeft),
                                               Border(represented, this, P::DiagonalRight)}},
      font_(represented, this), interior_(represented, this), numberFormat_(represented, this),
      protection_(represented, this), proxy_(!represented->empty()) {
    if (owner) owner_ = owner->self_;
}

// The shared_from_this base starts afresh: the copy is not owned by the pointers that own the
// source.
Style::Style(Style const& other)
    : boost::enable_shared_from_this<Style>(), usage_count(other.usage_count), owner_(other.owner_),
      id_(other.id_), name_(other.name_), parent_(other.parent_), alignment_(other.alignment_),
      borders_(other.borders_), font_(other.font_), interior_(other.interior_),
      numberFormat_(other.numberFormat_), protection_(other.protection_), proxy_(other.proxy_) {
    Adopt();
}

Style& Style::operator=(Style const& other) {
    if (this == &other) return *this;
    usage_count = other.usage_count;
    owner_ = other.owner_;
    id_ = other.id_;
    name_ = other.name_;
    parent_ = other.parent_;
    alignment_ = other.alignment_;
    borders_ = other.borders_;
    font_ = other.font_;
    interior_ = other.interior_;
    numberFormat_ = other.numberFormat_;
    protection_ = other.protection_;
    proxy_ = other.proxy_;
    // Assigning a record keeps an owner it already has, but one without an owner would take that
    // of the source.
    Adopt();
    return *this;
}

void Style::Adopt() {
    alignment_.owner_ = this;
    for (Border& border : borders_)
        border.owner_ = this;
    font_.owner_ = this;
    interior_.owner_ = this;
    numberFormat_.owner_ = this;
    protection_.owner_ = this;
}

// Goes up one level at most: if the parent has no name either, the result is empty, even where a
// grandparent has one.
std::string Style::Name(bool inherited) const {
    if (inherited && name_.empty())
        if (Style const* parent = ParentStyle()) return parent->Name(false);
    return name_;
}

// Null once the collection is destroyed, since its handle dies with it.
Styles* Style::Collection() const {
    boost::shared_ptr<Styles*> collection = owner_.lock();
    return collection ? *collection : nullptr;
}

// The id is looked up anew on each call, so a removed parent gives null rather than a dangling
// pointer.
Style* Style::ParentStyle() const {
    if (parent_.empty()) return nullptr;
    Styles* collection = Collection();
    return collection ? collection->Find(parent_) : nullptr;
}

// The position's numeric value is the index, so the constructors must fill borders_ in the order
// of those values. A negative value turns into a huge index and throws too.
Border& Style::GetBorder(PositionValue position) {
    auto index = static_cast<std::size_t>(position);
    if (index >= borders_.size()) throw std::out_of_range("Style: border position out of range");
    return borders_[index];
}

Border const& Style::GetBorder(PositionValue position) const {
    return const_cast<Style*>(this)->GetBorder(position);
}

// ---- Styles -------------------------------------------------------------------------------

Styles::Styles() : self_(boost::make_shared<Styles*>(this)) {}

// The pointer is borrowed: the map owns the style, and Remove drops that ownership.
Style* Styles::Find(std::string const& id) const {
    auto found = byID_.find(id);
    return found == byID_.end() ? nullptr : found->second.get();
}

Style& Styles::ItemForID(std::string const& id) const {
    if (Style* style = Find(id)) return *style;
    throw std::runtime_error(
        "Styles: Specified style can not be found in the styles collection by style id: " +
        Expression::excerpt(id));
}

bool Styles::ContainsID(std::string const& id) const {
    return byID_.count(id) != 0;
}

Style& Styles::Item(std::string const& name) const {
    auto found = idsByName_.find(name);
    if (found == idsByName_.end())
        throw std::runtime_error(
            "Styles: Specified style can not be found in the styles collection");
    return ItemForID(found->second);
}

bool Styles::Contains(std::string const& name) const {
    return idsByName_.count(name) != 0;
}

// An unknown basedOnID throws before either map changes. Unnamed styles are entered by id alone,
// so there may be several of them.
void Styles::Add(std::string const& name, std::string const& id, std::string const& parent,
                 std::string const& basedOnID) {
    if (ContainsID(id) || Contains(name))
        throw std::runtime_error(
            "Styles: Styles in this collection can not be duplicated by their names");
    boost::shared_ptr<Style> style =
        basedOnID.empty() ? boost::make_shared<Style>(id, this, name, parent)
                          : boost::make_shared<Style>(id, ItemForID(basedOnID), name, parent);
    auto entry = byID_.emplace(id, style).first;
    if (!name.empty()) {
        // If the second insertion throws, the first is undone, so that no style is left that has a
        // name but cannot be found by it.
        try {
            idsByName_.emplace(name, id);
        } catch (...) {
            byID_.erase(entry);
            throw;
        }
    }
}

void Styles::Remove(std::string const& id) {
    if (id == "Default") return;
    auto found = byID_.find(id);
    if (found == byID_.end())
        throw std::runtime_error(
            "Styles: Specified style doesn't exist. Can't be able to remove style.");
    // The style's own name is asked for, as an inherited one would drop the parent's entry. This
    // comes before the style is erased, because the name is read from it.
    idsByName_.erase(found->second->Name(false));
    byID_.erase(found);
}

// The counter moves past ids already taken: at 21, with "s21" in use, the result is "s22" and the
// counter stands at 23. The id is not reserved in the map.
std::string Styles::GetNextID() {
    std::string id;
    do
        id = "s" + std::to_string(nextID_++);
    while (ContainsID(id));
    return id;
}

} // namespace Orvex::Spreadsheet::Format
