/*
 * Gives a host its view of a workbook's sheets, over the kernel's own. One list of sheet objects,
 * items_, belongs to Worksheets; Sheets keeps none and reaches the same list through the workbook.
 * Adding, renaming and deleting go up to the workbook, which changes the kernel and that list
 * together. A sheet object outlives its kernel sheet once deleted, and then throws when used.
 */
#include "corners.hpp"

#include <orvex/interface/interface.hpp>

#include <stdexcept>
#include <string>

namespace Orvex::Spreadsheet::Interface {

// ---- Worksheets --------------------------------------------------------------------

Worksheets::Worksheets(Interface::Application* application, Workbook* parent)
    : application_(application), parent_(parent) {}

Worksheets::~Worksheets() = default;

// The kernel matches the name, and the object is then found by its kernel sheet's address. Count()
// stands for "not found", and callers compare with it. A detached sheet left in items_ would make
// the loop throw, so the workbook erases it from the list before detaching it.
int Worksheets::GetIndex(std::string const& name) const {
    Kernel::Worksheet const* const sheet = parent_->GetKernel().FindWorksheet(name);
    if (!sheet) return Count();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (&items_[i]->GetKernel() == sheet) return static_cast<int>(i);
    return Count();
}

Worksheet* Worksheets::Item(std::string const& name) {
    int const i = GetIndex(name);
    if (i == Count()) throw std::runtime_error("Worksheets: worksheet not found");
    return items_[i].get();
}

Worksheet* Worksheets::Item(int index) {
    // As unsigned, -1 becomes a huge number, so one comparison refuses both ends.
    if (static_cast<unsigned>(index) >= items_.size())
        throw std::out_of_range("Worksheets: index out of range");
    return items_[index].get();
}

void Worksheets::Add(int before, int after, int count) {
    if (count < 0) throw std::out_of_range("Worksheets: count out of range");
    // Subtracting avoids the overflow that Count() + count could reach with a huge count.
    if (count > max_count - Count())
        throw std::out_of_range("Worksheets: a workbook holds at most " +
                                std::to_string(max_count) + " worksheets");
    // A negative position counts as not given, and `before` wins over `after`: after = 2 inserts
    // at 3, neither at the front.
    std::size_t const position = before >= 0  ? static_cast<std::size_t>(before)
                                 : after >= 0 ? static_cast<std::size_t>(after) + 1
                                              : 0;
    parent_->AddNewWorksheets(position, count);
}

// ---- Sheets ------------------------------------------------------------------------

Sheets::Sheets(Interface::Application* application, Workbook* parent)
    : application_(application), parent_(parent) {}

Sheets::~Sheets() = default;

int Sheets::Count() const {
    return parent_->Worksheets()->Count();
}

int Sheets::GetIndex(std::string const& name) const {
    return parent_->Worksheets()->GetIndex(name);
}

Worksheet* Sheets::Item(std::string const& name) {
    int const i = GetIndex(name);
    if (i == Count()) throw std::runtime_error("Sheets: sheet not found");
    return parent_->Worksheets()->items_[i].get();
}

Worksheet* Sheets::Item(int index) {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(Count()))
        throw std::out_of_range("Sheets: index out of range");
    return parent_->Worksheets()->items_[index].get();
}

void Sheets::Add(int before, int after, int count) {
    parent_->Worksheets()->Add(before, after, count);
}

// ---- Worksheet ---------------------------------------------------------------------

Worksheet::Worksheet(Interface::Application* application, Worksheets* parent,
                     Kernel::Worksheet* sheet)
    : application_(application), parent_(parent), sheet_(sheet) {}

Worksheet::~Worksheet() = default;

// Also called for its check alone: after Detach parent_ is null too, so methods call this before
// following it.
Kernel::Worksheet& Worksheet::GetKernel() const {
    if (!sheet_) throw std::runtime_error("Worksheet: worksheet no longer exists");
    return *sheet_;
}

// The workbook keeps a deleted sheet's object until its own end, so a pointer the host still holds
// meets the exception in GetKernel.
void Worksheet::Detach() {
    sheet_ = nullptr;
    parent_ = nullptr;
    liveness_.End();
}

Worksheets* Worksheet::Parent() const {
    GetKernel();
    return parent_;
}

std::string Worksheet::Name() const {
    return GetKernel().GetName();
}

void Worksheet::Name(std::string const& new_name) {
    GetKernel();
    // The workbook refuses a name that finds another sheet, then comes back through
    // SetKernelWorksheetName.
    parent_->Parent()->RenameSheet(Name(), new_name);
}

void Worksheet::SetKernelWorksheetName(std::string const& name) {
    Kernel::Worksheet& sheet = GetKernel();
    sheet.GetWorkbook().RenameWorksheet(sheet.GetName(), name);
}

int Worksheet::Index() const {
    GetKernel();
    return parent_->GetIndex(Name());
}

Interface::Range Worksheet::Cells() {
    Kernel::Worksheet& sheet = GetKernel();
    return Interface::Range(application_, this, 0, 0, static_cast<int>(sheet.UsedColumns()),
                            static_cast<int>(sheet.UsedRows()));
}

Interface::Range Worksheet::Cells(int i) {
    GetKernel();
    // Counts along rows of 256 cells from zero: 300 is column 44, row 1.
    return Interface::Range(application_, this, i % 256, i / 256);
}

Interface::Range Worksheet::Cells(int row, int column) {
    GetKernel();
    return Interface::Range(application_, this, column, row);
}

// The whole text is one rectangle: text around it, or a second reference, is refused.
Interface::Range Worksheet::Range(std::string const& address) {
    GetKernel();
    Expression::written_reference corners;
    if (!ReadCorners(address, corners))
        throw std::runtime_error("Worksheet: address couldn't be parsed");
    return RangeBetween(application_, this, corners);
}

void Worksheet::Delete() {
    Kernel::Worksheet& sheet = GetKernel();
    unsigned const w = sheet.UsedColumns(), h = sheet.UsedRows();
    // The last corner is inclusive, and the counts are unsigned: without the test, an empty
    // sheet's 0 - 1 would wrap around.
    if (w && h) sheet.DeleteCells(0, 0, 0, w - 1, h - 1);
    // Detaches this object, so sheet_ and parent_ are null afterwards.
    parent_->Parent()->DeleteSheet(Name());
}

} // namespace Orvex::Spreadsheet::Interface
