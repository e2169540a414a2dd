/*
 * Gives each style ID a small number, fills style definitions into the workbook's collection, and
 * sets styles on cells. Define makes a style the current one, and the property setters write to
 * that one until the next Define. Apply sets a cell's style at once if the style exists, otherwise
 * queues the cell; Finish works through the queue, so it has to run after the definitions.
 */
#include "style_binder.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/format/style.hpp>
#include <orvex/kernel/cell.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Import {

StyleId StyleBinder::Handle(std::string const& id) {
    // Asked for each styled cell: found without making a node.
    if (auto const found = handles_.find(id); found != handles_.end()) return found->second;
    // The handle is the index the ID is about to take: with two IDs held, the third gets 2. ids_
    // and formatOnly_ must grow together, since both are indexed by it.
    auto const style = StyleId(ids_.size());
    handles_.emplace(id, style);
    ids_.push_back(id);
    formatOnly_.push_back(false);
    return style;
}

void StyleBinder::Define(std::string const& id, std::string const& name,
                         std::string const& parent) {
    styles_.Add(name, id, parent, "");
    // The new definition may change what the remembered handle resolves to, so the next Apply
    // looks it up again.
    known_ = false;
    defined_ = &styles_.ItemForID(id);
}

void StyleBinder::Properties(Format::Alignment const& alignment) {
    if (defined_) defined_->GetAlignment() = alignment;
}

void StyleBinder::Properties(Format::Border const& border) {
    // Replaces the border at one position only; the style's other sides stay as they are.
    if (defined_) defined_->GetBorder(border.Position()) = border;
}

void StyleBinder::Properties(Format::Font const& font) {
    if (defined_) defined_->GetFont() = font;
}

void StyleBinder::Properties(Format::Interior const& interior) {
    if (defined_) defined_->GetInterior() = interior;
}

void StyleBinder::Properties(Format::NumberFormat const& format) {
    if (!defined_) return;
    Format::Style& s = *defined_;
    if (std::pair<bool, std::string> const code = format.Format();
        code.first && Format::FormatCodeTooLong(code.second)) {
        std::string const name = s.Name(false);
        report_("Styles: the number format of style " +
                Expression::excerpt(name.empty() ? s.ID() : name) + " is " +
                std::to_string(Expression::code_points(code.second)) +
                " characters long, more than " + std::to_string(Format::longest_format_code) +
                "; it is not applied and the style keeps General");
        return;
    }
    s.GetNumberFormat() = format;
}

void StyleBinder::Properties(Format::Protection const& protection) {
    if (defined_) defined_->GetProtection() = protection;
}

void StyleBinder::DefineDefault() {
    if (!styles_.ContainsID("Default")) styles_.Add("Normal", "Default", "", "");
    known_ = false;
}

StyleId StyleBinder::NumberFormatStyle(std::string const& code) {
    if (Format::FormatCodeTooLong(code)) {
        report_("Styles: a number format " + std::to_string(Expression::code_points(code)) +
                " characters long, more than " + std::to_string(Format::longest_format_code) +
                ", is not applied; its cells keep General");
        // The result is cached under "General", so all overlong codes share one style.
        return NumberFormatStyle("General");
    }
    auto const found = formatCodes_.find(code);
    if (found != formatCodes_.end()) return found->second;
    std::string const id = styles_.GetNextID();
    styles_.Add("", id, styles_.Contains("Normal") ? styles_.Item("Normal").ID() : "", "");
    styles_.ItemForID(id).GetNumberFormat().Format(code);
    StyleId const style = Handle(id);
    // Handle has to run first: it adds the formatOnly_ entry written here.
    formatOnly_[style] = true;
    return formatCodes_.emplace(code, style).first->second;
}

void StyleBinder::Apply(Kernel::Cell& cell, StyleId style) {
    // An unknown handle throws here, before the unchecked index into formatOnly_.
    std::string const& id = ID(style);
    // A number format's style is defined and has no name.
    if (formatOnly_[style]) {
        cell.SetStyleID(id);
        return;
    }
    // In a run of cells with one style, only the first pays for the lookups; the rest reuse
    // knownName_.
    if (!(known_ && style == knownStyle_) && !styles_.ContainsID(id)) {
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
        // This check also keeps Apply from queuing the cell again, which would grow pending_ while
        // the loop walks it.
        if (!styles_.ContainsID(ID(p.style)))
            throw std::logic_error("WorkbookLoader: a cell's style was never defined");
        Apply(*p.cell, p.style);
    }
    pending_.clear();
}

} // namespace Orvex::Spreadsheet::Import
