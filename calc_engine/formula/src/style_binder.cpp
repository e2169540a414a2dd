#include "style_binder.hpp"

#include <orvex/format/style.hpp>
#include <orvex/kernel/cell.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Import {

void StyleBinder::Style(Kernel::Cell& cell, std::string& id) {
    if (!(known_ && id == knownID_) && !styles_.ContainsID(id)) {
        pending_.push_back({&cell, std::move(id)});
        return;
    }
    // A named style is kept by its name, an unnamed one by its ID.
    if (!known_ || id != knownID_) {
        knownName_ = styles_.ItemForID(id).Name(false);
        knownID_ = id;
        known_ = true;
    }
    if (!knownName_.empty())
        cell.SetStyleName(knownName_);
    else
        cell.SetStyleID(id);
}

std::uint32_t StyleBinder::NumberFormatStyle(std::string const& code) {
    auto const [at, made] = formatCodes_.emplace(code, std::uint32_t(formatStyles_.size()));
    if (made) {
        std::string const id = styles_.GetNextID();
        styles_.Add("", id, styles_.Contains("Normal") ? styles_.Item("Normal").ID() : "", "");
        styles_.ItemForID(id).GetNumberFormat().Format(code);
        formatStyles_.push_back(id);
    }
    return at->second;
}

void StyleBinder::NumberFormat(Kernel::Cell& cell, std::uint32_t style) {
    cell.SetStyleID(formatStyles_.at(style));
}

void StyleBinder::Finish() {
    for (PendingStyle& p : pending_) {
        if (!styles_.ContainsID(p.id))
            throw std::runtime_error("XMLReader: reference to unavailable style ID in XML file");
        Style(*p.cell, p.id);
    }
    pending_.clear();
}

} // namespace Orvex::Spreadsheet::Import
