#include <orvex/interface/interface.hpp>

#include <orvex/format/style.hpp>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace Orvex::Spreadsheet::Interface {

namespace {

// The named style whose attributes stand in for those that a style and its parents leave
// unset: the style's own name, its parent's for an unnamed style, else "Normal". It depends
// on the style alone, so a saved and reopened cell resolves the same way.
std::string NamedBase(Format::Style const& style) {
    std::string const name = style.Name(true);
    return name.empty() ? "Normal" : name;
}

} // namespace

// Row by row from the top, left to right; missing cells are created.
template <class Visit>
void Range::ForEachCell(Visit visit) const {
    Kernel::Worksheet& sheet = Sheet();
    if (width_ == 0 || height_ == 0) return;
    CheckGrid();
    for (int r = 0; r < height_; ++r)
        for (int c = 0; c < width_; ++c)
            visit(*sheet.GetCell(static_cast<unsigned>(column_ + c),
                                 static_cast<unsigned>(row_ + r)));
}

boost::shared_ptr<Format::Style> Range::CollectStyles() const {
    Kernel::Worksheet& sheet = Sheet();
    Format::Styles& styles = sheet.GetWorkbook().GetStyles();
    // A style found in a cell and the style that replaces it in this run.
    std::map<std::string, std::string> copies;
    // Cells without a style share one new style per parent.
    std::map<std::string, std::string> fresh;
    std::set<std::string> ids;
    // A style whose users all lie in the range stays with them.
    std::map<std::string, std::int32_t> users;
    ForEachCell([&](Kernel::Cell& cell) { ++users[cell.GetStyleID()]; });
    ForEachCell([&](Kernel::Cell& cell) {
        std::string const id = cell.GetStyleID();
        if (id.empty()) {
            std::string const name = cell.GetStyleName(true);
            std::string const parent = styles.Contains(name) ? styles.Item(name).ID() : "";
            auto found = fresh.find(parent);
            if (found == fresh.end()) {
                std::string const created = styles.GetNextID();
                styles.Add("", created, parent, "");
                found = fresh.emplace(parent, created).first;
            }
            cell.SetStyleID(found->second);
        } else if (auto const copy = copies.find(id); copy != copies.end()) {
            cell.SetStyleID(copy->second);
        } else if (Format::Style const* own = styles.Find(id);
                   own && own->usage_count == users[id]) {
            copies.emplace(id, id);
        } else {
            std::string const created = styles.GetNextID();
            styles.Add("", created, "", id);
            copies.emplace(id, created);
            cell.SetStyleID(created);
        }
        ids.insert(cell.GetStyleID());
    });
    Format::RepresentedStyles represented;
    for (std::string const& id : ids) {
        Format::Style& style = styles.ItemForID(id);
        represented.emplace(style.shared_from_this(), NamedBase(style));
    }
    return boost::make_shared<Format::Style>(&styles, std::move(represented));
}

Interface::Style* Range::StyleProxy() const {
    Sheet();
    if (!style_proxy_) {
        // The cells get their styles once a setter has taken its value, or a getter reads.
        Range plain(*this);
        plain.style_proxy_.reset();
        Workbook* const book = worksheet_->Parent()->Parent();
        style_proxy_ = book->Styles()->AddRangeProxy([plain] { return plain.CollectStyles(); });
    } else if (!style_proxy_->Pending()) {
        style_proxy_->Target("Range");
    }
    return style_proxy_.get();
}

Interface::Style* Range::Style() const {
    std::string candidate;
    bool first = true, same = true;
    ForEachCell([&](Kernel::Cell& cell) {
        std::string const name = cell.GetStyleName(true);
        if (first) candidate = name;
        same = same && name == candidate;
        first = false;
    });
    Workbook* const book = worksheet_->Parent()->Parent();
    if (!same || !book->GetKernel().GetStyles().Contains(candidate)) return nullptr;
    return book->Styles()->Item(candidate);
}

void Range::Style(Interface::Style* style) const {
    if (!style) throw std::runtime_error("Range: style must not be null");
    std::string const name = style->Name();
    if (!Sheet().GetWorkbook().GetStyles().Contains(name))
        throw std::runtime_error("Range: Can not assign name that does not exist");
    ForEachCell([&](Kernel::Cell& cell) { cell.SetStyleName(name); });
}

std::string Range::LocalStyleJNIID() const {
    // Handed out, the proxy stands for the cells' styles.
    Interface::Style* const proxy = StyleProxy();
    proxy->Target("Range");
    return proxy->GetJNIID();
}

// Unnamed styles that no cell, sheet or other style uses any more go; named styles stay.
void Range::ClearFormats() const {
    std::set<std::string> left;
    ForEachCell([&](Kernel::Cell& cell) {
        std::string const id = cell.GetStyleID();
        if (!id.empty()) left.insert(id);
        cell.SetStyleID("");
        cell.SetStyleName("");
    });
    Format::Styles& styles = Sheet().GetWorkbook().GetStyles();
    for (std::string const& id : left) {
        Format::Style const* const style = styles.Find(id);
        if (!style || style->usage_count != 0 || !style->Name(false).empty()) continue;
        bool parent = false;
        for (auto const& [other, s] : styles.StylesByID())
            parent = parent || s->Parent() == id;
        if (!parent) styles.Remove(id);
    }
}

Interface::Font* Range::Font() const {
    return StyleProxy()->Font();
}
Interface::Interior* Range::Interior() const {
    return StyleProxy()->Interior();
}
Interface::Borders* Range::Borders() const {
    return StyleProxy()->Borders();
}

HAlign Range::HorizontalAlignment() const {
    return StyleProxy()->HorizontalAlignment();
}
void Range::HorizontalAlignment(HAlign value) const {
    StyleProxy()->HorizontalAlignment(value);
}
ROrder Range::ReadingOrder() const {
    return StyleProxy()->ReadingOrder();
}
void Range::ReadingOrder(ROrder value) const {
    StyleProxy()->ReadingOrder(value);
}
int Range::IndentLevel() const {
    return StyleProxy()->IndentLevel();
}
void Range::IndentLevel(int value) const {
    StyleProxy()->IndentLevel(value);
}
int Range::Orientation() const {
    return StyleProxy()->Orientation();
}
void Range::Orientation(int value) const {
    StyleProxy()->Orientation(value);
}
bool Range::ShrinkToFit() const {
    return StyleProxy()->ShrinkToFit();
}
void Range::ShrinkToFit(bool value) const {
    StyleProxy()->ShrinkToFit(value);
}
VAlign Range::VerticalAlignment() const {
    return StyleProxy()->VerticalAlignment();
}
void Range::VerticalAlignment(VAlign value) const {
    StyleProxy()->VerticalAlignment(value);
}
bool Range::WrapText() const {
    return StyleProxy()->WrapText();
}
void Range::WrapText(bool value) const {
    StyleProxy()->WrapText(value);
}
std::string Range::NumberFormat() const {
    return StyleProxy()->NumberFormat();
}
void Range::NumberFormat(std::string const& value) const {
    StyleProxy()->NumberFormat(value);
}
bool Range::FormulaHidden() const {
    return StyleProxy()->FormulaHidden();
}
void Range::FormulaHidden(bool value) const {
    StyleProxy()->FormulaHidden(value);
}
bool Range::Locked() const {
    return StyleProxy()->Locked();
}
void Range::Locked(bool value) const {
    StyleProxy()->Locked(value);
}

} // namespace Orvex::Spreadsheet::Interface
