/*
 * Keeps the open workbooks in a list and passes diagnostics, directory and clock settings on to
 * the kernel of each one. Names are looked up through GetIndex, which returns Count() when nothing
 * matches, so callers test against Count() and not against -1. New workbooks enter the list
 * through Append, which refuses a name already in use.
 */
#include <orvex/interface/interface.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/runtime/mem_manager.hpp>
#include <orvex/runtime/pooled.hpp>

#include <iostream>
#include <stdexcept>

namespace Orvex::Spreadsheet::Interface {

Application::Application() : Application(Expression::default_engine_threads) {}

Application::Application(unsigned threads)
    : threads_(threads), diagnostics_(&std::cerr), workbooks_(new Interface::Workbooks(this)) {}

// Keeps only the pointer, so the stream must outlive its use here and in the kernels it is handed
// to.
void Application::SetDiagnostics(std::ostream* out) {
    diagnostics_ = out;
    for (int i = 0; i < workbooks_->Count(); ++i)
        workbooks_->Item(i)->GetKernel().SetDiagnostics(out);
}

void Application::SetDirectoryProvider(Expression::directory_provider provider) {
    directory_ = std::move(provider);
    for (int i = 0; i < workbooks_->Count(); ++i)
        workbooks_->Item(i)->GetKernel().SetDirectoryProvider(directory_);
}

void Application::SetClock(Expression::local_clock clock) {
    clock_ = std::move(clock);
    for (int i = 0; i < workbooks_->Count(); ++i)
        workbooks_->Item(i)->GetKernel().SetClock(clock_);
}

Application::~Application() {
    // Released in the body, while the application's other members still exist for workbooks that
    // are closing.
    workbooks_.reset();
}

Workbooks::Workbooks(Interface::Application* application) : application_(application) {}

Workbooks::~Workbooks() {
    Close();
}

void Workbooks::Append(boost::shared_ptr<Workbook> book) {
    // The workbook is already constructed when its name is compared; on a clash the exception
    // drops this reference to it.
    if (GetIndex(book->Name()) != Count())
        throw std::runtime_error("Workbooks: workbook already open");
    books_.push_back(std::move(book));
}

void Workbooks::Open(std::string const& path) {
    Append(boost::shared_ptr<Workbook>(new Workbook(application_, this, path, true)));
}

void Workbooks::OpenForCachedResults(std::string const& path) {
    Append(boost::shared_ptr<Workbook>(new Workbook(application_, this, path, false)));
}

Workbook* Workbooks::Add() {
    boost::shared_ptr<Workbook> book(new Workbook(application_, this, GetFreeWorkbookname()));
    Append(book);
    return book.get();
}

void Workbooks::Close(std::string const& name) {
    int const i = GetIndex(name);
    // An unknown name is ignored here, whereas Item throws for one.
    if (i == Count()) return;
    {
        // Out of the collection first: the workbook goes when the last holder lets go.
        boost::shared_ptr<Workbook> const closing = books_[i];
        books_.erase(books_.begin() + i);
    }
    // Runs after the block has dropped its reference, so a workbook with no other holder is
    // already destroyed when memory is given back.
    Expression::forget_shared_values();
    Expression::give_back_memory();
}

void Workbooks::Close() {
    if (books_.empty()) return;
    while (!books_.empty())
        books_.pop_back();
    Expression::forget_shared_values();
    Expression::give_back_memory();
}

Workbook* Workbooks::Item(std::string const& name) {
    int const i = GetIndex(name);
    if (i == Count()) throw std::runtime_error("Workbooks: workbook not found");
    return books_[i].get();
}

Workbook* Workbooks::Item(int index) {
    // The cast turns a negative index into a huge one, so a single comparison refuses both ends:
    // -1 becomes 4294967295 with 32-bit integers.
    if (static_cast<unsigned>(index) >= books_.size())
        throw std::out_of_range("Workbooks: index out of range");
    return books_[index].get();
}

int Workbooks::GetIndex(std::string const& name) const {
    for (std::size_t i = 0; i < books_.size(); ++i)
        if (Expression::equal_folded(books_[i]->Name(), name)) return static_cast<int>(i);
    return Count();
}

std::string Workbooks::GetFreeWorkbookname() const {
    // With two workbooks open the search starts at Book3, and goes on to Book4 if that is taken.
    for (long n = Count() + 1;; ++n) {
        std::string const candidate = "Book" + std::to_string(n);
        if (GetIndex(candidate) == Count()) return candidate;
    }
}

void Workbooks::RenameWorkbook(std::string const& old_name, std::string const& new_name) {
    if (GetIndex(new_name) != Count()) throw std::runtime_error("Workbooks: renaming failed");
    int const i = GetIndex(old_name);
    // An unknown old name changes nothing, but a new name in use has already thrown above.
    if (i != Count()) books_[i]->SetName(new_name);
}

} // namespace Orvex::Spreadsheet::Interface
