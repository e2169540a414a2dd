#include <orvex/kernel/workbook.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/utf8.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace Orvex::Spreadsheet::Kernel {

Workbook::Workbook() : range_registry(true), diagnostics_(&std::cerr) {}

bool FoldedLess::operator()(std::string const& a, std::string const& b) const {
    return Expression::compare_folded(a, b) < 0;
}

namespace {

// Eight bytes at a time, A to Z lower-cased within the word, into two sums that do not wait
// for each other: a long name costs about what reading it does. `past_ascii` tells whether a
// byte past ASCII was read.
std::size_t AsciiFoldedHash(std::string_view name, bool& past_ascii) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::uint64_t seen = 0;
    auto const word = [&name, &seen](std::size_t at, std::size_t size = 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, name.data() + at, size);
        seen |= w;
        std::uint64_t const low = w & ~highs;
        std::uint64_t const upper =
            ((low + (0x80 - 'A') * ones) ^ (low + (0x80 - 'Z' - 1) * ones)) & ~w & highs;
        return w | upper >> 2;
    };
    auto const mix = [](std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        return h ^ h >> 32;
    };
    std::uint64_t a = name.size() * 0x9E3779B97F4A7C15u, b = ~a;
    std::size_t at = 0;
    for (; at + 16 <= name.size(); at += 16) {
        a = mix(a, word(at));
        b = mix(b, word(at + 8));
    }
    for (; at < name.size(); at += 8)
        a = mix(a, word(at, std::min<std::size_t>(8, name.size() - at)));
    past_ascii = (seen & highs) != 0;
    return static_cast<std::size_t>(mix(a, b));
}

} // namespace

std::size_t FoldedHash::operator()(std::string_view name) const {
    // A name past ASCII is hashed by its folded form, which every name equal to it shares.
    bool past_ascii = false;
    std::size_t const hash = AsciiFoldedHash(name, past_ascii);
    return past_ascii ? AsciiFoldedHash(Expression::fold_case(name), past_ascii) : hash;
}

bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return Expression::equal_folded(a, b);
}

Workbook::~Workbook() {
    closing_ = true;
    sheet_index_.clear();
    // Sheets a host still holds outlive the workbook: they let go of it while its registry
    // and groups are whole. The others go in bulk below.
    for (auto const& sheet : sheets_)
        if (sheet.use_count() > 1) Detach(*sheet, true);
    // Cells and names going now wait for nothing.
    waiting_.clear();
    waiting_for_.clear();
    names_waiting_.clear();
    // The registry lets go of every cell in bulk first, so that the cells then go
    // without telling anyone; the workbook they report their styles to is still whole.
    cleanup();
    volatile_.clear();
    while (!sheets_.empty())
        sheets_.pop_back();
    names_.clear();
    local_names_.clear();
    retired_names_.clear();
}

namespace {

// Whether the sheet was made for the workbook and its name (ignoring case) is free: it then
// joins the index.
template <class Index>
bool Admit(Index& index, Workbook const* book, boost::shared_ptr<Worksheet> const& sheet) {
    return sheet && sheet->Owner() == book && index.emplace(sheet->GetName(), sheet).second;
}

} // namespace

void Workbook::AddWorksheet(boost::shared_ptr<Worksheet> sheet) {
    if (!Admit(sheet_index_, this, sheet)) return;
    sheets_.push_back(sheet);
    Retry(true, sheet->GetName());
}

void Workbook::InsertWorksheets(std::vector<boost::shared_ptr<Worksheet>> sheets, std::size_t at) {
    std::size_t kept = 0;
    for (auto& sheet : sheets)
        if (Admit(sheet_index_, this, sheet)) sheets[kept++] = std::move(sheet);
    sheets.resize(kept);
    auto const where = sheets_.begin() + static_cast<std::ptrdiff_t>(std::min(at, sheets_.size()));
    sheets_.insert(where, sheets.begin(), sheets.end());
    for (auto const& sheet : sheets)
        Retry(true, sheet->GetName());
}

Worksheet* Workbook::FindWorksheet(std::string const& name) const {
    auto const it = sheet_index_.find(name);
    return it == sheet_index_.end() ? nullptr : it->second.get();
}

boost::shared_ptr<Worksheet> Workbook::GetWorksheet(std::string const& name) const {
    auto const it = sheet_index_.find(name);
    if (it != sheet_index_.end()) return it->second;
    throw std::runtime_error("Workbook: worksheet not found");
}

void Workbook::NameWorksheet(Worksheet& sheet, std::string name) {
    // The key views the old name: it goes before the name does.
    auto const it = sheet_index_.find(sheet.name_);
    if (it == sheet_index_.end() || it->second.get() != &sheet) {
        sheet.name_ = std::move(name);
        return;
    }
    boost::shared_ptr<Worksheet> const held = it->second;
    sheet_index_.erase(it);
    sheet.name_ = std::move(name);
    sheet_index_.emplace(sheet.name_, held);
}

boost::shared_ptr<Worksheet> Workbook::GetWorksheetAt(unsigned i) const {
    if (i >= sheets_.size()) throw std::out_of_range("Workbook: worksheet index out of range");
    return sheets_[i];
}

void Workbook::RemoveWorksheet(std::string const& name) {
    auto const found = sheet_index_.find(name);
    if (found == sheet_index_.end()) return;
    boost::shared_ptr<Worksheet> const gone = found->second;
    sheet_index_.erase(found);
    sheets_.erase(std::find(sheets_.begin(), sheets_.end(), gone));
    auto const own = local_names_.find(gone.get());
    bool const had_names = own != local_names_.end();
    if (had_names) {
        retired_names_.push_back(std::move(own->second));
        local_names_.erase(own);
    }
    Detach(*gone, gone.use_count() > 1);
    // Formulas elsewhere that named its own names by it name a sheet that is no more.
    if (had_names) Retry(WatchKey(*gone), gone.get());
}

void Workbook::Detach(Worksheet& sheet, bool held) {
    DissolveGroups(sheet, Expression::rectangle{0, 0, Worksheet::columns - 1, Worksheet::rows - 1});
    // A closing workbook cuts every reference loose with its registry at once.
    if (!closing_) grid_removed(sheet);
    if (!held) return;
    if (!closing_) {
        for (Expression::address2* a :
             sheet.get_cells(0, 0, Worksheet::columns - 1, Worksheet::rows - 1, false)) {
            Cell& cell = static_cast<Cell&>(*a);
            RemoveVolatileCell(&cell);
            if (cell.waits_) StopWaiting(cell);
            if (std::string const* const id = cell.StyleID()) StyleUsed(*id, -1);
        }
        if (sheet.style_id_) StyleUsed(*sheet.style_id_, -1);
    }
    sheet.style_id_ = nullptr;
    sheet.workbook_ = nullptr;
}

void Workbook::RenameWorksheet(std::string const& old_name, std::string const& new_name) {
    Worksheet* const other = FindWorksheet(new_name);
    Worksheet* const sheet = FindWorksheet(old_name);
    if (!sheet) throw std::runtime_error("Workbook: worksheet not found");
    // A saved workbook names its sheets in UTF-8: bytes that are no UTF-8 would be saved as
    // U+FFFD, under the name of another sheet too, and an empty name reads as no sheet's.
    if (new_name.empty()) throw std::runtime_error("Worksheet: a worksheet's name cannot be empty");
    if (!Expression::well_formed_utf8(new_name))
        throw std::runtime_error("Worksheet: a worksheet's name must be well-formed UTF-8");
    if (other && other != sheet)
        throw std::runtime_error("Workbook: a worksheet named " + other->GetName() +
                                 " already exists");
    sheet->SetName(new_name);
    Retry(true, new_name);
}

void Workbook::AddDefinedName(std::string name, Expression::expression_ptr e) {
    auto const added = names_.emplace(std::move(name), std::move(e));
    if (added.second) Retry(false, added.first->first);
}

void Workbook::AddDefinedName(Worksheet& sheet, std::string name, Expression::expression_ptr e) {
    auto const added = local_names_[&sheet].emplace(std::move(name), std::move(e));
    if (added.second) Retry(false, added.first->first);
}

void Workbook::DefineName(Worksheet* sheet, std::string name, Expression::expression_ptr e,
                          bool tell) {
    Names& names = sheet ? local_names_[sheet] : names_;
    auto const found = names.find(name);
    if (found != names.end()) {
        found->second = std::move(e);
        return;
    }
    auto const added = names.emplace(std::move(name), std::move(e));
    if (tell) Retry(false, added.first->first);
}

Expression::expression_ptr const* Workbook::FindDefinedName(Worksheet const* sheet,
                                                            std::string const& name) const {
    if (sheet)
        if (Names const* const own = LocalNames(*sheet))
            if (auto const found = own->find(name); found != own->end()) return &found->second;
    auto const found = names_.find(name);
    return found == names_.end() ? nullptr : &found->second;
}

Workbook::Names const* Workbook::LocalNames(Worksheet const& sheet) const {
    auto const found = local_names_.find(&sheet);
    return found == local_names_.end() || found->second.empty() ? nullptr : &found->second;
}

std::string Workbook::WaitKey(bool sheet, std::string const& name) {
    return (sheet ? "!" : "=") + Expression::fold_case(name);
}

void Workbook::WaitFor(Cell& cell, bool sheet, std::string const& name) {
    Wait(cell, WaitKey(sheet, name));
}

void Workbook::Wait(Cell& cell, std::string key) {
    if (!waiting_for_[key].insert(&cell).second) return;
    waiting_[&cell].push_back(std::move(key));
    cell.waits_ = true;
}

void Workbook::StopWaiting(Cell& cell) {
    cell.waits_ = false;
    auto const found = waiting_.find(&cell);
    if (found == waiting_.end()) return;
    for (std::string const& key : found->second) {
        auto const w = waiting_for_.find(key);
        if (w == waiting_for_.end()) continue;
        w->second.erase(&cell);
        if (w->second.empty()) waiting_for_.erase(w);
    }
    waiting_.erase(found);
}

void Workbook::WatchSheet(Cell& cell, Expression::cell_grid const& sheet) {
    Wait(cell, WatchKey(sheet));
}

std::string Workbook::WatchKey(Expression::cell_grid const& sheet) {
    return "~" + std::to_string(sheet.grid_id());
}

void Workbook::WaitFor(NameDefinition const& name, bool sheet, std::string const& what) {
    // Over what a definition gone before left at the same address.
    names_waiting_[WaitKey(sheet, what)].insert_or_assign(
        name.definition.get(), WaitingName{name.sheet, name.name, name.definition});
}

std::vector<Workbook::NameDefinition> Workbook::TakeWaitingNames(std::string const& key) {
    std::vector<NameDefinition> names;
    auto const found = names_waiting_.find(key);
    if (found == names_waiting_.end()) return names;
    for (auto const& entry : found->second) {
        WaitingName const& w = entry.second;
        // Defined anew, or a worksheet's own name whose worksheet left: it waits no more.
        Expression::expression_ptr const definition = w.definition.lock();
        auto const own = w.sheet ? local_names_.find(w.sheet) : local_names_.end();
        if (!definition || (w.sheet && own == local_names_.end())) continue;
        Names const& defined = w.sheet ? own->second : names_;
        auto const now = defined.find(w.name);
        if (now != defined.end() && now->second == definition)
            names.push_back({w.sheet, w.name, definition});
    }
    names_waiting_.erase(found);
    return names;
}

void Workbook::Retry(std::string const& key, Worksheet const* leaving) {
    if (!retry_) return;
    // Parsed again, names and cells wait for what they still miss.
    std::vector<NameDefinition> const names = TakeWaitingNames(key);
    std::vector<Cell*> cells;
    if (auto const found = waiting_for_.find(key); found != waiting_for_.end())
        cells.assign(found->second.begin(), found->second.end());
    for (Cell* cell : cells)
        StopWaiting(*cell);
    if (leaving)
        cells.erase(std::remove_if(cells.begin(), cells.end(),
                                   [leaving](Cell* c) { return &c->GetWorksheet() == leaving; }),
                    cells.end());
    if (!names.empty() || !cells.empty()) retry_(*this, names, cells);
}

Expression::expression_ptr const& Workbook::GetDefinedName(std::string const& name) const {
    auto const it = names_.find(name);
    if (it == names_.end()) throw std::runtime_error("Workbook: name not found");
    return it->second;
}

void Workbook::DissolveGroups() {
    std::vector<Expression::Extension::formula_group*> const all(groups_.begin(), groups_.end());
    for (Expression::Extension::formula_group* g : all)
        if (groups_.count(g)) g->dissolve();
}

void Workbook::DissolveGroups(Expression::cell_grid const& grid,
                              Expression::rectangle const& area) {
    std::vector<Expression::Extension::formula_group*> touched;
    for (Expression::Extension::formula_group* g : groups_)
        if (g->touches(grid, area)) touched.push_back(g);
    for (Expression::Extension::formula_group* g : touched)
        if (groups_.count(g)) g->dissolve();
}

void Workbook::MarkVolatileCellsDirty() {
    if (single_read_) {
        if (read_marked_) return;
        read_marked_ = true;
    }
    // In whatever order the set keeps them: marking any order marks the same cells.
    std::vector<Cell*> const cells(volatile_.begin(), volatile_.end());
    for (Cell* c : cells)
        c->must_recalculate();
}

std::string const* Workbook::Intern(std::string const& text) {
    return &*interned_.insert(text).first;
}

std::uint32_t Workbook::StyleNumber(CellStyle const& style) {
    if (!style.id && !style.name) return 0;
    auto const added = styles_in_use_.emplace(std::make_pair(style.id, style.name),
                                              static_cast<std::uint32_t>(style_list_.size() + 1));
    if (added.second) style_list_.push_back(style);
    return added.first->second;
}

void Workbook::StyleUsed(std::string const& id, int delta) {
    if (Format::Style* const style = styles_.Find(id)) style->usage_count += delta;
}

} // namespace Orvex::Spreadsheet::Kernel
