/*
 * Numbers the style IDs of a loaded file, builds the styles they stand for and puts them on cells.
 * Handle gives an ID its number, and Define makes a style that Properties then fills one group at
 * a time. Apply styles a cell at once if its style exists and otherwise queues the cell, so Finish
 * has to follow the last definition. The name of the style last applied is remembered between
 * cells until a definition drops it.
 */
#include "style_binder.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/format/attribute_list.hpp>
#include <orvex/format/style.hpp>
#include <orvex/kernel/cell.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Import {

bool FormatCodeTooLong(std::string const& code) {
    // No more bytes than that are no more characters.
    return code.size() > longest_format_code && Expression::code_points(code) > longest_format_code;
}

StyleId StyleBinder::Handle(std::string const& id) {
    // Asked for each styled cell: found without making a node.
    if (auto const found = handles_.find(id); found != handles_.end()) return found->second;
    // The number is the index the ID is about to take, so ids_ and formatOnly_ must grow together:
    // with two IDs held, the third gets 2 and fills ids_[2] and formatOnly_[2].
    auto const style = StyleId(ids_.size());
    handles_.emplace(id, style);
    ids_.push_back(id);
    formatOnly_.push_back(false);
    return style;
}

void StyleBinder::Define(std::string const& id, std::string const& name,
                         std::string const& parent) {
    styles_.Add(name, id, parent, "");
    // The new definition may be of the very style whose name Apply remembers.
    known_ = false;
    defined_ = &styles_.ItemForID(id);
}

void StyleBinder::Properties(StyleGroup group, XMLReader::AttributeList const& list) {
    // Properties that come before any Define have no style to go to and are dropped.
    if (!defined_) return;
    Format::Style& s = *defined_;
    switch (group) {
    case StyleGroup::alignment:
        s.GetAlignment() = Format::Alignment(&s, list);
        break;
    case StyleGroup::font:
        s.GetFont() = Format::Font(&s, list);
        break;
    case StyleGroup::interior:
        s.GetInterior() = Format::Interior(&s, list);
        break;
    case StyleGroup::number_format:
        // Checked before anything is applied, so a code that is too long leaves the style's number
        // format untouched.
        for (std::size_t i = 0; i < list.Count(); ++i)
            if (list.LocalName(i) == "Format" && FormatCodeTooLong(list.Value(i))) {
                std::string const name = s.Name(false);
                report_("Styles: the number format of style " +
                        Expression::excerpt(name.empty() ? s.ID() : name) + " is " +
                        std::to_string(Expression::code_points(list.Value(i))) +
                        " characters long, more than " + std::to_string(longest_format_code) +
                        "; it is not applied and the style keeps General");
                return;
            }
        s.GetNumberFormat() = Format::NumberFormat(&s, list);
        break;
    case StyleGroup::protection:
        s.GetProtection() = Format::Protection(&s, list);
        break;
    case StyleGroup::border: {
        // The position is known only once the list is read, so a border is built first and then
        // copied into its place.
        Format::Border const border(&s, list);
        s.GetBorder(border.Position()) = border;
        break;
    }
    }
}

void StyleBinder::DefineDefault() {
    if (!styles_.ContainsID("Default")) styles_.Add("Normal", "Default", "", "");
    known_ = false;
}

StyleId StyleBinder::NumberFormatStyle(std::string const& code) {
    if (FormatCodeTooLong(code)) {
        report_("Styles: a number format " + std::to_string(Expression::code_points(code)) +
                " characters long, more than " + std::to_string(longest_format_code) +
                ", is not applied; its cells keep General");
        // The long code is not entered in formatCodes_, so each call with it reports again.
        return NumberFormatStyle("General");
    }
    auto const found = formatCodes_.find(code);
    if (found != formatCodes_.end()) return found->second;
    std::string const id = styles_.GetNextID();
    styles_.Add("", id, styles_.Contains("Normal") ? styles_.Item("Normal").ID() : "", "");
    styles_.ItemForID(id).GetNumberFormat().Format(code);
    StyleId const style = Handle(id);
    // Set after Handle, which enters every new ID as false.
    formatOnly_[style] = true;
    return formatCodes_.emplace(code, style).first->second;
}

void StyleBinder::Apply(Kernel::Cell& cell, StyleId style) {
    std::string const& id = ID(style);
    // A number format's style is defined and has no name.
    if (formatOnly_[style]) {
        cell.SetStyleID(id);
        return;
    }
    if (!(known_ && style == knownStyle_) && !styles_.ContainsID(id)) {
        // The cell is kept by address and must stay where it is until Finish.
        pending_.push_back({&cell, style});
        return;
    }
    // A named style is kept by its name, an unnamed one by its ID.
    if (!known_ || style != knownStyle_) {
        knownName_ = styles_.ItemForID(id).Name(false);
        knownStyle_ = style;
        known_ = true;
    }
    if (!knownName_.empty())
        cell.SetStyleName(knownName_);
    else
        cell.SetStyleID(id);
}

void StyleBinder::Finish() {
    for (PendingStyle const& p : pending_) {
        // Tested here because Apply would otherwise append to pending_ while this loop walks it.
        if (!styles_.ContainsID(ID(p.style)))
            throw std::runtime_error("XMLReader: reference to unavailable style ID in XML file");
        Apply(*p.cell, p.style);
    }
    pending_.clear();
}

} // namespace Orvex::Spreadsheet::Import
