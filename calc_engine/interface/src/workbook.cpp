#include "corners.hpp"

#include <orvex/biff/workbook_reader.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/loader/workbook_loader.hpp>
#include <orvex/runtime/input_file.hpp>
#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>
#include <orvex/spreadsheetml/xml_start.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <istream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Orvex::Spreadsheet::Interface {

namespace {

// What a file's first bytes show it to be, for the reader that reads it: the compound
// file's signature, or the first record of an older binary workbook, a binary workbook; XML
// (after a byte-order mark and any number of blanks) SpreadsheetML.
// Anything else fails with what it appears to be.
enum class FileKind { Binary, SpreadsheetML };

// Where the blanks after an optional byte-order mark end (a UTF-8 one repeated too: it is the
// XML reader's to refuse), in UTF-8 or UTF-16 of either order.
std::size_t AfterBlanks(std::string_view head, XMLReader::XmlStart const& start) {
    std::size_t at = start.Mark();
    while (at >= 3 && start.Width() == 1 && head.substr(at, 3) == "\xEF\xBB\xBF")
        at += 3;
    return start.AfterBlanks(head, at);
}

// Whether the file goes on as XML after a head of blanks, from `at` (where they have not yet
// ended): it is read in chunks, so the blanks cost no memory, and left at its start again. A
// stream that cannot go back is left to the XML reader, which refuses one of blanks alone.
bool XmlAfterBlanks(Expression::input_file& file, XMLReader::XmlStart const& start,
                    std::size_t at) {
    if (!file.seekable()) return true;
    std::istream& in = file.stream();
    std::string chunk(64 * 1024, '\0'); // whole units, as the mark is in the first
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (in.bad()) throw std::runtime_error("Workbooks: reading file failed");
        std::string_view const read(chunk.data(), static_cast<std::size_t>(in.gcount()));
        at = start.AfterBlanks(read, at);
        if (at + start.Width() <= read.size() || read.size() < chunk.size()) break;
        at -= read.size();
    }
    bool const xml = start.Ascii({chunk.data(), static_cast<std::size_t>(in.gcount())}, at) == '<';
    in.clear();
    if (!in.seekg(0)) throw std::runtime_error("Workbooks: reading file failed");
    return xml;
}

// What a file that is no workbook appears to be, as the start of a parenthesis.
std::string Appearance(std::string_view head) {
    if (head.substr(0, 2) == "PK") return "a zip archive, such as .xlsx or .ods; ";
    if (head.substr(0, 2) == "\x1F\x8B") return "a gzip-compressed file; ";
    for (char c : head) {
        auto const u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n') return "";
    }
    std::string_view const line = head.substr(0, head.find('\n'));
    if (line.find_first_of(",;\t") != std::string_view::npos)
        return "comma-separated values, such as .csv; ";
    return "plain text; ";
}

FileKind KindOf(Expression::input_file& file) {
    std::size_t const look = 512;
    std::string_view head;
    try {
        head = file.head(look);
    } catch (std::system_error const&) {
        throw std::runtime_error("Workbooks: reading file failed");
    }
    if (head.empty()) throw std::runtime_error("Workbooks: the file is empty");
    if (head.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") return FileKind::Binary;
    // The records alone of an older binary workbook: its reader says which version.
    if (BiffReader::OlderVersion(head)) return FileKind::Binary;
    // XML after any number of blanks.
    XMLReader::XmlStart const start(head);
    std::size_t const at = AfterBlanks(head, start);
    if (at + start.Width() <= head.size() ? start.Ascii(head, at) == '<'
                                          : head.size() == look && XmlAfterBlanks(file, start, at))
        return FileKind::SpreadsheetML;
    throw std::runtime_error("Workbooks: not a workbook this engine reads (" + Appearance(head) +
                             "SpreadsheetML .xml and binary .xls are read)");
}

// The file name part of a path: after the last backslash or slash.
std::string file_name(std::string const& path) {
    std::size_t const at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

} // namespace

Workbook::Workbook(Interface::Application* application, Workbooks* parent, std::string const& path,
                   bool load_formulas)
    : application_(application), parent_(parent), name_(file_name(path)), full_name_(path),
      worksheets_(new Interface::Worksheets(application, this)),
      sheets_(new Interface::Sheets(application, this)),
      names_(new Interface::Names(application, this)) {
    if (application_) kernel_.SetDiagnostics(application_->Diagnostics());
    if (application_) kernel_.SetDirectoryProvider(application_->DirectoryProvider());
    if (application_) kernel_.SetClock(application_->Clock());
    // A descriptor's number may be closed and taken again by another file: Save writes only
    // to the file it was opened from.
    descriptor_file_ = Expression::replacing_file::descriptor_named(path);
    // Opened once, for its kind and then for its reader: a pipe or a FIFO gives its bytes a
    // single time.
    std::unique_ptr<Expression::input_file> const file = Expression::open_input(
        path, "Workbooks", "Workbooks: the path names a directory, not a workbook file");
    Import::WorkbookLoader loader(kernel_, load_formulas);
    if (KindOf(*file) == FileKind::SpreadsheetML)
        XMLReader::SpreadsheetMLReader(path).ReadStream(file->stream(), loader);
    else
        BiffReader::WorkbookReader(*file).Read(loader);
    for (auto const& sheet : kernel_.GetWorksheets())
        AppendWorksheet(sheet->GetName(), sheet.get());
    for (KernelName const& name : KernelNames())
        AppendName(name);
    styles_.SetStyles(kernel_.GetStyles());
}

Workbook::Workbook(Interface::Application* application, Workbooks* parent, std::string const& name)
    : application_(application), parent_(parent), name_(name), full_name_(name),
      worksheets_(new Interface::Worksheets(application, this)),
      sheets_(new Interface::Sheets(application, this)),
      names_(new Interface::Names(application, this)) {
    if (application_) kernel_.SetDiagnostics(application_->Diagnostics());
    if (application_) kernel_.SetDirectoryProvider(application_->DirectoryProvider());
    if (application_) kernel_.SetClock(application_->Clock());
    AddNewWorksheets(0, 3);
    kernel_.GetStyles().Add("Normal", "Default", "", "");
    styles_.SetStyles(kernel_.GetStyles());
    // Nothing is being loaded: ranges follow their cells from the start.
    kernel_.refresh_static_ranges();
}

Workbook::~Workbook() {
    // Everything the workbook held goes with it: objects a host obtained from it must not
    // be used; ranges and automation wrappers find their tokens ended.
    for (auto const& sheet : worksheets_->items_)
        sheet->Detach();
    worksheets_->items_.clear();
    deleted_sheets_.clear();
    for (auto const& name : names_->items_)
        name->Detach();
    names_->items_.clear();
}

void Workbook::SaveAs(std::string const& path) {
    Write(path, std::nullopt);
}

void Workbook::Save() {
    // A descriptor opened from or saved to before is written only while it names the same
    // file: its number, closed and taken again, names a file the host never gave. That file
    // becomes the workbook whole.
    Write(full_name_, descriptor_file_);
}

void Workbook::Write(std::string const& path, std::optional<FileIdentity> const& only) {
    std::string const new_name = file_name(path);
    bool const renamed = !Expression::equal_folded(new_name, name_);
    if (renamed && parent_->GetIndex(new_name) != parent_->Count())
        throw std::runtime_error("Workbooks: renaming failed");
    // Through the file this workbook was read from or saved to through a descriptor, the
    // workbook is the whole file.
    descriptor_file_ = SpreadsheetMLWriter(path).WriteWorkbook(&kernel_, only, descriptor_file_);
    if (renamed) parent_->RenameWorkbook(name_, new_name);
    full_name_ = path;
}

void Workbook::Close() {
    parent_->Close(name_);
}

int Workbook::Index() const {
    return parent_->GetIndex(name_);
}

void Workbook::AppendWorksheet(std::string const&, Kernel::Worksheet* sheet) {
    worksheets_->items_.push_back(
        boost::shared_ptr<Worksheet>(new Worksheet(application_, worksheets_.get(), sheet)));
}

void Workbook::AddNewWorksheets(std::size_t position, int count) {
    std::vector<boost::shared_ptr<Kernel::Worksheet>> sheets;
    std::vector<boost::shared_ptr<Worksheet>> objects;
    sheets.reserve(static_cast<std::size_t>(count));
    objects.reserve(static_cast<std::size_t>(count));
    // The numbers only grow: each candidate is tried once.
    long long n = worksheets_->Count();
    for (int i = 0; i < count; ++i) {
        std::string name;
        do
            name = "Sheet" + std::to_string(++n);
        while (kernel_.FindWorksheet(name));
        boost::shared_ptr<Kernel::Worksheet> const sheet(new Kernel::Worksheet(&kernel_));
        sheet->SetName(name);
        sheets.push_back(sheet);
        objects.push_back(boost::shared_ptr<Worksheet>(
            new Worksheet(application_, worksheets_.get(), sheet.get())));
    }
    kernel_.InsertWorksheets(std::move(sheets), position);
    auto& items = worksheets_->items_;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(position, items.size())),
                 objects.begin(), objects.end());
}

std::vector<Workbook::KernelName> Workbook::KernelNames() const {
    std::vector<KernelName> names;
    for (auto const& entry : kernel_.DefinedNames())
        names.push_back({nullptr, entry.first});
    for (auto const& sheet : kernel_.GetWorksheets())
        if (Kernel::Workbook::Names const* const own = kernel_.LocalNames(*sheet))
            for (auto const& entry : *own)
                names.push_back({sheet.get(), entry.first});
    return names;
}

void Workbook::AppendName(KernelName const& name) {
    names_->items_.push_back(boost::shared_ptr<Interface::Name>(
        new Interface::Name(application_, names_.get(), name.name, names_->Count(), name.sheet)));
}

Interface::Name* Workbook::AddName(std::string const& name, std::string const& refersTo) {
    if (!Expression::is_valid_defined_name(name))
        throw std::runtime_error("Names: " + Expression::invalid_name_message(name));
    if (kernel_.DefinedNames().count(name))
        throw std::runtime_error("Names: the name \"" + name + "\" already exists");
    FormulaParser::FormulaParser parser(&kernel_);
    if (!parser.DefineName(nullptr, name, false, refersTo))
        throw std::runtime_error("Names: the formula of \"" + name + "\" cannot be parsed");
    AppendName({nullptr, name});
    return names_->items_.back().get();
}

void Workbook::DeleteSheet(std::string const& name) {
    int const i = worksheets_->GetIndex(name);
    if (i == worksheets_->Count()) return;
    boost::shared_ptr<Worksheet> const sheet = worksheets_->items_[i];
    std::string const kernel_name = sheet->Name();
    // Its own names go with it; the others keep their order.
    Kernel::Worksheet const* const own = kernel_.FindWorksheet(kernel_name);
    auto& names = names_->items_;
    auto const kept = std::stable_partition(names.begin(), names.end(),
                                            [own](auto const& n) { return n->sheet_ != own; });
    for (auto n = kept; n != names.end(); ++n)
        (*n)->Detach();
    names.erase(kept, names.end());
    for (std::size_t at = 0; at < names.size(); ++at)
        names[at]->index_ = static_cast<int>(at);
    worksheets_->items_.erase(worksheets_->items_.begin() + i);
    sheet->Detach();
    deleted_sheets_.push_back(sheet);
    kernel_.RemoveWorksheet(kernel_name);
}

void Workbook::RenameSheet(std::string const& old_name, std::string const& new_name) {
    int const i = worksheets_->GetIndex(old_name);
    int const other = worksheets_->GetIndex(new_name);
    if (other != worksheets_->Count() && other != i)
        throw std::runtime_error("Workbook: a worksheet named " +
                                 worksheets_->items_[other]->Name() + " already exists");
    if (i == worksheets_->Count()) throw std::runtime_error("Worksheets: worksheet not found");
    worksheets_->items_[i]->SetKernelWorksheetName(new_name);
}

Interface::Range Workbook::Range(std::string const& address) {
    // The whole text is one sheet's rectangle, as the worksheet's Range takes it: the
    // sheet's name up to the last "!" (a corner has none), bare or in apostrophes.
    std::size_t const bang = address.rfind('!');
    Expression::written_reference corners;
    if (bang == std::string::npos || bang == 0 ||
        !ReadCorners(std::string_view(address).substr(bang + 1), corners))
        throw std::runtime_error("Workbook: address couldn't be parsed");
    std::string const sheet =
        Expression::reference_resolver::unquoted_sheet(std::string_view(address).substr(0, bang));
    return RangeBetween(application_, worksheets_->Item(sheet), corners);
}

} // namespace Orvex::Spreadsheet::Interface
