// Styles and the style collection of a workbook.
#pragma once

#include <orvex/format/style_data.hpp>
#include <orvex/format/style_name.hpp>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Orvex::Spreadsheet::Format {

// One style: ID, optional name, optional parent ID, its records and a usage count. Every
// record a style holds has the style as its owner.
class Style : public boost::enable_shared_from_this<Style> {
public:
    // Default records, nothing set.
    Style(std::string id, Styles* owner, std::string name, std::string parent);
    // Copies of the records of basedOn, in basedOn's collection. Without a parent of its own
    // the style takes basedOn's parent, through which the copied records went on resolving.
    Style(std::string id, Style const& basedOn, std::string name, std::string parent);
    // A proxy standing for the same records of every represented style.
    Style(Styles* owner, RepresentedStyles represented);
    Style(Style const& other);
    Style& operator=(Style const& other);

    std::string ID() const { return id_; }
    // With inherited, an unnamed style answers the name of the parent style it names.
    std::string Name(bool inherited) const;
    std::string Parent() const { return parent_; }
    // The collection, or null once it is gone.
    Styles* Collection() const;
    // The parent style found in the collection, or null.
    Style* ParentStyle() const;
    bool IsProxy() const { return proxy_; }

    Alignment& GetAlignment() { return alignment_; }
    Alignment const& GetAlignment() const { return alignment_; }
    Border& GetBorder(PositionValue position);
    Border const& GetBorder(PositionValue position) const;
    Font& GetFont() { return font_; }
    Font const& GetFont() const { return font_; }
    Interior& GetInterior() { return interior_; }
    Interior const& GetInterior() const { return interior_; }
    NumberFormat& GetNumberFormat() { return numberFormat_; }
    NumberFormat const& GetNumberFormat() const { return numberFormat_; }
    Protection& GetProtection() { return protection_; }
    Protection const& GetProtection() const { return protection_; }

    // Cells and worksheets whose style ID names this style.
    std::int32_t usage_count = 0;

private:
    Style(Styles* owner, SharedRepresented represented);
    void Adopt();

    boost::weak_ptr<Styles*> owner_;
    std::string id_;
    std::string name_;
    std::string parent_;
    Alignment alignment_;
    std::array<Border, 6> borders_;
    Font font_;
    Interior interior_;
    NumberFormat numberFormat_;
    Protection protection_;
    bool proxy_ = false;
};

// The styles of a workbook by ID (exact) and by name (without regard to case).
class Styles {
public:
    using Map = std::map<std::string, boost::shared_ptr<Style>>;

    Styles();
    Styles(Styles const&) = delete;
    Styles& operator=(Styles const&) = delete;

    Style& ItemForID(std::string const& id) const;
    bool ContainsID(std::string const& id) const;
    Style& Item(std::string const& name) const;
    bool Contains(std::string const& name) const;
    // An empty basedOnID builds default records; otherwise copies of that style's records.
    void Add(std::string const& name, std::string const& id, std::string const& parent,
             std::string const& basedOnID);
    // "Default" stays.
    void Remove(std::string const& id);
    std::string GetNextID();
    // The styles in ID order.
    Map const& StylesByID() const { return byID_; }
    // The style with that ID, or null.
    Style* Find(std::string const& id) const;

private:
    friend class Style;

    Map byID_;
    std::map<std::string, std::string, StyleNameLess> idsByName_;
    std::int32_t nextID_ = 1;
    // Styles reach their collection through this, so a style that outlives it sees null.
    boost::shared_ptr<Styles*> self_;
};

} // namespace Orvex::Spreadsheet::Format
