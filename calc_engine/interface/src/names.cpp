/*
 * Gives access to a workbook's defined names by text or position, and turns a name into the range
 * it refers to. A name object holds only its text, its worksheet if it is local to one, and its
 * parent; the definition is looked up in the kernel on each request, so a changed definition is
 * seen at once. A formula definition is computed first, and its result is then treated like a
 * direct reference. Detaching cuts a name off from the workbook, after which only its text can be
 * asked for.
 */
#include <orvex/conventions/text_match.hpp>
#include <orvex/interface/interface.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;

Names::Names(Interface::Application* application, Workbook* parent)
    : application_(application), parent_(parent) {}

Names::~Names() = default;

Name* Names::Item(std::string const& name) {
    // A name local to a worksheet compares with its sheet prefix, so its bare text does not find
    // it here.
    for (auto const& n : items_)
        if (equal_folded(n->name(), name)) return n.get();
    throw std::runtime_error("Names: name not found");
}

Name* Names::Item(int index) {
    // A negative index turns into a huge unsigned one and fails the same test: -1 becomes
    // 4294967295.
    if (static_cast<unsigned>(index) >= items_.size())
        throw std::out_of_range("Names: index out of range");
    return items_[index].get();
}

Name* Names::Add(std::string const& name, std::string const& refersTo) {
    return parent_->AddName(name, refersTo);
}

Name::Name(Interface::Application* application, Names* parent, std::string const& name, int index,
           Kernel::Worksheet const* sheet)
    : application_(application), parent_(parent), name_(name), index_(index), sheet_(sheet) {}

Name::~Name() = default;

std::string Name::name() const {
    return sheet_ ? sheet_prefix_a1(sheet_->GetName()) + name_ : name_;
}

void Name::Detach() {
    // The text it had stays; its worksheet may go.
    name_ = name();
    sheet_ = nullptr;
    parent_ = nullptr;
    liveness_.End();
}

void Name::Check() const {
    if (!parent_) throw std::runtime_error("Name: workbook no longer exists");
}

Names* Name::Parent() const {
    Check();
    return parent_;
}

// Uses parent_ without Check(), so the name must still be attached. Null means that the kernel no
// longer holds the name, or has no local names for its worksheet.
expression* Name::Target() const {
    Kernel::Workbook const& kernel = parent_->Parent()->GetKernel();
    Kernel::Workbook::Names const* const names =
        sheet_ ? kernel.LocalNames(*sheet_) : &kernel.DefinedNames();
    if (!names) return nullptr;
    auto const found = names->find(name_);
    return found == names->end() ? nullptr : found->second.get();
}

expression const* Name::Resolved(bool& formula) const {
    expression const* const target = Target();
    // A missing target leaves formula false, so callers may dereference the result whenever
    // formula is true.
    formula = target && target->type() == "DefinedFormula";
    return formula ? &parent_->Parent()->ComputeName(*target, sheet_) : target;
}

Interface::Range Name::Range() const {
    Check();
    bool formula = false;
    expression const* const e = Resolved(formula);
    // A constant, or a formula that computes a value, refers to no cells.
    if (formula && !is<single_reference2>(*e) && !is<static_range2>(*e))
        throw std::runtime_error("Name: a constant or formula name refers to no range");
    // A missing definition and a reference that is no longer valid both end in the error below.
    if (std::optional<Interface::Range> cells = e ? RangeOf(*e) : std::nullopt) return *cells;
    throw std::runtime_error("Name: unsupported expression type");
}

std::optional<Interface::Range> Name::RangeOf(expression const& e) const {
    Workbook* const book = parent_->Parent();
    if (is<single_reference2>(e)) {
        auto const& r = static_cast<single_reference2 const&>(e);
        if (!r.valid()) return std::nullopt;
        Worksheet* const ws = book->Worksheets()->Item(r.get_worksheet_name());
        return Interface::Range(application_, ws, static_cast<int>(r.get_column_index()),
                                static_cast<int>(r.get_row_index()), 1, 1);
    }
    if (is<static_range2>(e)) {
        auto const& r = static_cast<static_range2 const&>(e);
        if (!r.valid()) return std::nullopt;
        Worksheet* const ws = book->Worksheets()->Item(r.get_worksheet_name());
        // Both corners belong to the area: columns 1 to 3 and rows 0 to 1 give a range 3 wide and
        // 2 high.
        rectangle const& a = r.area();
        return Interface::Range(application_, ws, static_cast<int>(a.column1),
                                static_cast<int>(a.row1), static_cast<int>(a.width()),
                                static_cast<int>(a.height()));
    }
    return std::nullopt;
}

} // namespace Orvex::Spreadsheet::Interface
