// Defined names as a reader gives them, kept until every sheet exists: a name may read any
// sheet and any other name, in any order.
#pragma once

#include <orvex/kernel/workbook.hpp>

#include <map>
#include <string>
#include <utility>

namespace Orvex::Spreadsheet::Import {

class PendingNames {
public:
    // A name of the workbook (no sheet) or of a worksheet, and its R1C1 text; a later one of
    // the same name and place, ignoring case, wins.
    void Add(Kernel::Worksheet* sheet, std::string const& name, std::string const& text);
    // Defines every name in the workbook.
    void DefineIn(Kernel::Workbook& book) const;

private:
    // By worksheet (null: the workbook's) and name.
    struct NameLess {
        bool operator()(std::pair<Kernel::Worksheet*, std::string> const& a,
                        std::pair<Kernel::Worksheet*, std::string> const& b) const {
            if (a.first != b.first) return std::less<Kernel::Worksheet*>()(a.first, b.first);
            return Kernel::FoldedLess()(a.second, b.second);
        }
    };
    std::map<std::pair<Kernel::Worksheet*, std::string>, std::string, NameLess> names_;
};

} // namespace Orvex::Spreadsheet::Import
