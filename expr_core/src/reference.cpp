/*
 * Implements the references an expression can hold: one cell, a rectangle of cells on a grid, an
 * array of expressions held in memory, and a list of such references. Cell references and ranges
 * store a position plus a grid_ref; once that is empty they evaluate and print as #REF!. A range
 * lists its existing cells lazily: readers ask stale(), collect() fills by_row_, and by_column_ is
 * sorted from it on demand. Whether a registry was given decides who keeps that list current and
 * whether the range registers itself on its cells, so the list must be dropped through unlist().
 */
#include <orvex/expression/range_registry.hpp>
#include <orvex/expression/reference.hpp>
#include <orvex/expression/xpr.hpp>

#include <algorithm>
#include <stdexcept>

namespace Orvex::Spreadsheet::Expression {

namespace {

// Compares grids by address, so two grids with equal names still count as different sheets.
bool same_sheet(context& c, cell_grid const* grid) {
    return &c.get_current_address().get_grid() == grid;
}

// What R1C1 text of a reference into the grid starts with: #REF! for a grid that is
// gone (false: nothing follows), the sheet's name where the context is on another.
bool append_r1c1_start(std::string& out, context& c, cell_grid const* grid) {
    if (!grid) {
        out += "#REF!";
        return false;
    }
    if (!same_sheet(c, grid)) out += sheet_prefix_r1c1(grid->grid_name());
    return true;
}

expression const& ref_error() {
    return error::instance(error::error_reference);
}

} // namespace

// ---- single_reference2 ---------------------------------------------------------------

single_reference2::single_reference2(address2& target, range_registry* registry)
    : grid_(target.get_grid()), grid_id_(target.get_grid().grid_id()),
      column_(target.get_column_index()), row_(target.get_row_index()), registry_(registry) {
    // Only with a registry does the reference hook onto its cell at once; without one,
    // get_address() looks the cell up at each call.
    if (registry_) attach();
}

single_reference2::single_reference2(address2& target) : single_reference2(target, nullptr) {}

single_reference2::single_reference2(cell_grid& grid, unsigned column, unsigned row,
                                     range_registry* registry)
    : grid_(grid), grid_id_(grid.grid_id()), column_(column), row_(row), registry_(registry) {
    if (registry_) attach();
}

// cell_ is deliberately absent from the list: the registration on the cell was made with the
// original's address, so the copy has to call attach() to get one of its own.
single_reference2::single_reference2(single_reference2 const& o)
    : reference(o), owned_reference(o), boost::enable_shared_from_this<single_reference2>(),
      grid_(o.grid_), grid_id_(o.grid_id_), column_(o.column_), row_(o.row_),
      position_only_(o.position_only_), registry_(o.registry_) {}

single_reference2::~single_reference2() {
    // registry_ is used without a null test, so registered_ may be set only on a reference that
    // has a registry.
    if (registered_) registry_->gone(*this);
    detach_cell();
}

// Looks the position up again and moves the registration to whatever cell is there now, possibly
// none. Can be called repeatedly.
void single_reference2::attach() {
    cell_grid* const g = grid_.get();
    address2* const cell = g ? g->find_cell(column_, row_) : nullptr;
    // Without this return an unchanged cell would be unregistered and registered again for
    // nothing.
    if (cell == cell_) return;
    // The old cell must be released before cell_ is overwritten, or it would keep a pointer to
    // this reference that the destructor could no longer withdraw.
    detach_cell();
    cell_ = cell;
    if (cell_) cell_->reg_ref(this);
}

void single_reference2::detach_cell() {
    if (cell_) cell_->unreg_ref(this);
    cell_ = nullptr;
}

// Cuts the reference off from its grid. Column and row stay, but with grid_ empty the value and
// the text become #REF! from here on.
void single_reference2::cleanup() {
    detach_cell();
    grid_ = grid_ref();
}

void single_reference2::collect_cells(precedent_list& out) const {
    // A position-only reference contributes no precedent, so a change of the cell's value does not
    // count as a change of its input.
    if (position_only_) return;
    if (address2* const cell = get_address()) out.add(cell);
}

// The attached cell is the shortcut; otherwise the grid is searched. Null means that the grid is
// gone or that no cell exists at the position.
address2* single_reference2::get_address() const {
    if (cell_) return cell_;
    cell_grid* const g = grid_.get();
    return g ? g->find_cell(column_, row_) : nullptr;
}

// Gives what is stored in the cell, not its computed value, which is operator()'s part. A missing
// cell, a missing slot and an empty slot all come out as the shared blank, so the result can be
// dereferenced.
expression_ptr const& single_reference2::content() const {
    address2* const cell = get_address();
    if (!cell) return blank::shared();
    expression_ptr const* slot = cell->c_ptr();
    return slot && *slot ? *slot : blank::shared();
}

expression const& single_reference2::operator()(context&) const {
    // Tested before the cell lookup, because get_address() also returns null for a gone grid and
    // the result would then be blank instead of the error.
    if (!grid_) return ref_error();
    address2* const cell = get_address();
    return cell ? cell->get_value() : blank::instance();
}

expression* single_reference2::create() const {
    throw std::runtime_error("single_reference2: virtual constructor not supported");
}

single_reference2* single_reference2::clone() const {
    return new single_reference2(*this);
}

std::string single_reference2::get_worksheet_name() const {
    cell_grid* const g = grid_.get();
    return g ? g->grid_name() : std::string();
}

std::string single_reference2::std_string() const {
    if (!grid_) return "#REF!";
    return sheet_prefix_a1(grid_.get()->grid_name()) + a1_text(column_, row_);
}

std::string single_reference2::std_string(context& c) const {
    if (!grid_) return "#REF!";
    if (same_sheet(c, grid_.get())) return a1_text(column_, row_);
    return std_string();
}

std::string single_reference2::xml_string(context& c) const {
    std::string out;
    append_xml_string(out, c);
    return out;
}

void single_reference2::append_xml_string(std::string& out, context& c) const {
    if (!append_r1c1_start(out, c, grid_.get())) return;
    // Taken after the sheet prefix, so the context learns where the cell part starts, not where
    // the whole reference does. For a gone grid the method has already returned and the context is
    // told nothing.
    std::size_t const begin = out.size();
    append_r1c1(out, column_, row_);
    c.reference_written(*this, out, begin);
}

// A cell seen as a range has equal corners: column 3, row 5 becomes the rectangle 3, 5, 3, 5. The
// range has no registry and collects its cells only when asked for them.
static_range2 single_reference2::xpr_static_range2() const {
    if (!grid_) throw_bad_cast();
    return static_range2(*grid_.get(), rectangle{column_, row_, column_, row_}, nullptr, false);
}

// Makes a 1 by 1 array from a clone of the cell's content. Unlike the two conversions around it,
// this does not throw for a gone grid, since content() falls back to blank.
auto_range single_reference2::xpr_auto_range() const {
    return auto_range(expression_ptr(content()->clone()));
}

ranges single_reference2::xpr_ranges() const {
    if (!grid_) throw_bad_cast();
    return ranges(new single_reference2(*grid_.get(), column_, row_));
}

// Orders by sheet name, then column, then row, so column 1, row 9 comes before column 2, row 1. A
// gone grid counts as an empty name and sorts first.
bool single_reference2::operator<(single_reference2 const& o) const {
    std::string const a = get_worksheet_name(), b = o.get_worksheet_name();
    if (a != b) return a < b;
    if (column_ != o.column_) return column_ < o.column_;
    return row_ < o.row_;
}

bool single_reference2::operator==(single_reference2 const& o) const {
    // The numbers are compared first, which spares building two name strings for most unequal
    // pairs.
    return column_ == o.column_ && row_ == o.row_ && get_worksheet_name() == o.get_worksheet_name();
}

// ---- static_range2 -------------------------------------------------------------------

static_range2::static_range2(address2 const& top_left, address2 const& bottom_right,
                             range_registry* registry, bool collect_now)
    : static_range2(top_left.get_grid(),
                    rectangle{top_left.get_column_index(), top_left.get_row_index(),
                              bottom_right.get_column_index(), bottom_right.get_row_index()},
                    registry, collect_now) {}

static_range2::static_range2(cell_grid& grid, rectangle const& area, range_registry* registry,
                             bool collect_now)
    : grid_(grid), grid_id_(grid.grid_id()), area_(area), registry_(registry) {
    // Without collect_now the list stays empty until a reader finds it stale.
    if (collect_now) collect();
}

// The cell list and collected_ are not taken over. Cells know a range by its address, so the copy
// has to collect, and where needed register, for itself.
static_range2::static_range2(static_range2 const& o)
    : range(o), owned_reference(o), boost::enable_shared_from_this<static_range2>(), grid_(o.grid_),
      grid_id_(o.grid_id_), area_(o.area_), registry_(o.registry_),
      position_only_(o.position_only_) {}

static_range2::~static_range2() {
    if (registered_) registry_->gone(*this);
    unlist();
}

// A range of a registry is found through the registry's area index; only a range
// made outside one registers on its cells.
void static_range2::unlist() const {
    // Has to run before the list is cleared, as by_row_ is the range's only record of which cells
    // hold a pointer to it. The const_cast is needed because const readers collect lazily.
    if (!registry_ && linked_)
        for (address2* cell : by_row_)
            cell->unreg_rng(const_cast<static_range2*>(this));
    by_row_.clear();
    by_column_.clear();
    by_column_valid_ = false;
    collected_ = false;
}

// Rebuilds the list from the grid: drop the old one, fetch the cells, register on them if no
// registry does the finding, then note the layout version for stale().
void static_range2::collect() const {
    unlist();
    cell_grid* const g = grid_.get();
    // collected_ is still false here, so a range without a grid shows an empty list and stays
    // stale.
    if (!g) return;
    // Into the list's own buffer, which a range placed anew for every cell keeps.
    try {
        g->append_value_cells(area_.column1, area_.row1, area_.column2, area_.row2, true, by_row_);
    } catch (...) {
        // A partly filled list must not survive: its cells were not registered yet, and a later
        // unlist() would unregister them.
        by_row_.clear();
        throw;
    }
    if (!registry_ && linked_)
        for (address2* cell : by_row_)
            cell->reg_rng(const_cast<static_range2*>(this));
    collected_ = true;
    version_ = g->layout_version();
}

// A registered range is kept current by its registry; any other range collects
// again once the grid's cells were created or moved since it last looked.
bool static_range2::stale() const {
    if (!collected_) return true;
    if (registry_) return false;
    cell_grid* const g = grid_.get();
    // Any layout change on the grid counts, even one outside the area, since the version belongs
    // to the whole grid.
    return g && g->layout_version() != version_;
}

void static_range2::refresh() {
    collect();
}

// A range outside a registry hears of its cells' changes once it has listed them.
void static_range2::collect_cells(precedent_list& out) const {
    cell_grid* const g = grid_.get();
    if (!g || position_only_) return;
    if (!registry_ && stale()) collect();
    // The area goes in as one rectangle rather than cell by cell, so positions without a cell are
    // covered too.
    out.add(*g, area_);
}

void static_range2::set_unlinked() {
    // Must come before linked_ is cleared, because unlist() unregisters from the cells only while
    // linked_ is set.
    unlist();
    linked_ = false;
}

void static_range2::reposition(rectangle const& area) {
    // An unchanged area keeps its collected list; a new one drops it and leaves collecting to the
    // next reader.
    if (area == area_) return;
    unlist();
    area_ = area;
}

void static_range2::cleanup() {
    unlist();
    grid_ = grid_ref();
}

// The cell is going away, so the range just forgets the pointer and does not call unreg_rng on it.
// by_column_ may still contain it, hence the flag that forces a rebuild from by_row_.
void static_range2::cell_destroyed(address2* cell) {
    auto const it = std::find(by_row_.begin(), by_row_.end(), cell);
    if (it != by_row_.end()) by_row_.erase(it);
    by_column_valid_ = false;
}

namespace {
// Row first, then column: row 2, column 9 comes before row 3, column 1. Adding a cell relies on
// by_row_ being in this order, both for the test against back() and for lower_bound.
bool before_by_row(address2 const* a, address2 const* b) {
    return a->get_row_index() != b->get_row_index() ? a->get_row_index() < b->get_row_index()
                                                    : a->get_column_index() < b->get_column_index();
}
} // namespace

// A registry's range takes a cell past its last one at once; any other change to
// its list leaves it to be collected again when next used, so that a change costs
// what it touches and not the size of the range.
void static_range2::add_address_to_range(address2* cell) {
    // An uncollected list needs no update, as the next collect() will find the cell anyway.
    if (!collected_ || !contains(*cell)) return;
    if (registry_) {
        // With a list ending at row 7, a cell in row 8 is appended, the last cell itself given
        // again changes nothing, and a cell in row 3 drops the whole list.
        if (by_row_.empty() || before_by_row(by_row_.back(), cell)) {
            by_row_.push_back(cell);
            by_column_valid_ = false;
        } else if (by_row_.back() != cell) {
            unlist();
        }
        return;
    }
    auto const it = std::lower_bound(by_row_.begin(), by_row_.end(), cell, before_by_row);
    // A cell already listed is left alone, so it is not registered twice.
    if (it != by_row_.end() && *it == cell) return;
    by_row_.insert(it, cell);
    by_column_valid_ = false;
    cell->reg_rng(this);
}

void static_range2::remove_address_from_range(address2* cell) {
    if (registry_) {
        // Taking the last cell off keeps the order and costs nothing. For any other cell the list
        // is dropped, without searching whether the cell was in it.
        if (!by_row_.empty() && by_row_.back() == cell) {
            by_row_.pop_back();
            by_column_valid_ = false;
        } else if (collected_) {
            unlist();
        }
        return;
    }
    // Searches by pointer, so the cell is found whatever position it reports by now. One that is
    // not listed is not unregistered either.
    auto const it = std::find(by_row_.begin(), by_row_.end(), cell);
    if (it == by_row_.end()) return;
    by_row_.erase(it);
    by_column_valid_ = false;
    cell->unreg_rng(this);
}

expression const& static_range2::operator()(context&) const {
    if (!grid_) return ref_error();
    // A range evaluates to itself; picking cells or values out of it is left to whoever uses it.
    return *this;
}

expression* static_range2::create() const {
    throw std::runtime_error("static_range2: virtual constructor not supported");
}

static_range2* static_range2::clone() const {
    cell_grid* const g = grid_.get();
    // The constructor below needs a live grid, so a range without one is copied as it is.
    // Otherwise the clone is a fresh range with no registry and nothing collected.
    if (!g) return new static_range2(*this);
    return new static_range2(*g, area_, nullptr, false);
}

std::string static_range2::get_worksheet_name() const {
    cell_grid* const g = grid_.get();
    return g ? g->grid_name() : std::string();
}

std::string static_range2::std_string() const {
    if (!grid_) return "#REF!";
    return sheet_prefix_a1(grid_.get()->grid_name()) + a1_text(area_);
}

std::string static_range2::std_string(context& c) const {
    if (!grid_) return "#REF!";
    if (same_sheet(c, grid_.get())) return a1_text(area_);
    return std_string();
}

std::string static_range2::xml_string(context& c) const {
    std::string out;
    append_xml_string(out, c);
    return out;
}

void static_range2::append_xml_string(std::string& out, context& c) const {
    if (!append_r1c1_start(out, c, grid_.get())) return;
    std::size_t const begin = out.size();
    append_r1c1(out, area_);
    c.reference_written(*this, out, begin);
}

// Column and row are offsets from the top left corner, counted from 0: in an area starting at
// column 3, row 5, the pair 1, 2 means column 4, row 7. There is no check against the area here.
address2* static_range2::cell_at(unsigned column, unsigned row) const {
    cell_grid* const g = grid_.get();
    if (!g) return nullptr;
    return g->find_cell(area_.column1 + column, area_.row1 + row);
}

expression_ptr const& static_range2::operator()(unsigned column, unsigned row) const {
    if (column >= width()) throw std::out_of_range("static_range2: column index out of range");
    if (row >= height()) throw std::out_of_range("static_range2: row index out of range");
    address2* const cell = cell_at(column, row);
    if (!cell) return blank::shared();
    expression_ptr const* slot = cell->c_ptr();
    return slot && *slot ? *slot : blank::shared();
}

expression_ptr const& static_range2::operator[](unsigned i) const {
    // Counts along the rows: with a width of 3, index 7 is column 1, row 2. An index past the end
    // yields a row that is too large and throws out_of_range.
    return (*this)(i % width(), i / width());
}

expression const& static_range2::get(unsigned column, unsigned row) const {
    // Comes before the bounds checks, so with the grid gone even an offset outside the area gives
    // the error value instead of throwing.
    if (!grid_) return ref_error();
    return *(*this)(column, row);
}

expression const& static_range2::get(unsigned i) const {
    return *(*this)[i];
}

// Hands out a copy, so later changes to by_row_ do not disturb the caller's array; the cells it
// points to are still the grid's.
boost::carray<address2*> static_range2::get_addresses_ordered_by_row() const {
    if (stale()) collect();
    boost::carray<address2*> out(static_cast<unsigned>(by_row_.size()));
    std::copy(by_row_.begin(), by_row_.end(), out.begin());
    return out;
}

boost::carray<address2*> static_range2::get_addresses_ordered_by_column() const {
    if (stale()) collect();
    if (!by_column_valid_) {
        by_column_ = by_row_;
        // The sort must be stable: by_row_ is already in row order, so comparing columns alone
        // leaves each column's cells sorted by row.
        std::stable_sort(by_column_.begin(), by_column_.end(),
                         [](address2 const* a, address2 const* b) {
                             return a->get_column_index() < b->get_column_index();
                         });
        by_column_valid_ = true;
    }
    boost::carray<address2*> out(static_cast<unsigned>(by_column_.size()));
    std::copy(by_column_.begin(), by_column_.end(), out.begin());
    return out;
}

// Counts the cells listed by collect(), not the positions of the area, so it can be far below
// width() times height().
unsigned static_range2::existing_count() const {
    if (stale()) collect();
    return static_cast<unsigned>(by_row_.size());
}

expression const& static_range2::get_nonblank_address(unsigned i) const {
    if (stale()) collect();
    // The index runs over the listed cells, not over positions in the area, and at() throws
    // out_of_range past the last. When the list is collected anew, the same index may mean another
    // cell.
    address2* const cell = by_row_.at(i);
    expression_ptr const* slot = cell->c_ptr();
    if (slot && *slot) return **slot;
    return blank::instance();
}

static_range2::const_iterator static_range2::begin() const {
    if (stale()) collect();
    return const_iterator(this, 0);
}

static_range2::const_iterator static_range2::end() const {
    return const_iterator(this, existing_count());
}

// Unlike the cell list, this copy is dense: a range of 2 by 3 makes six clones, blanks included,
// so the cost follows the area and not the cells in use.
auto_range static_range2::xpr_auto_range() const {
    auto_range out(width(), height());
    for (unsigned r = 0; r < height(); ++r)
        for (unsigned c = 0; c < width(); ++c)
            out(c, r) = expression_ptr((*this)(c, r)->clone());
    return out;
}

ranges static_range2::xpr_ranges() const {
    cell_grid* const g = grid_.get();
    if (!g) throw_bad_cast();
    return ranges(new static_range2(*g, area_, nullptr, false));
}

bool static_range2::contains(address2 const& a) const {
    return contains(a.get_worksheet_id(), a.get_column_index(), a.get_row_index());
}

bool static_range2::contains(unsigned grid_id, unsigned column, unsigned row) const {
    // grid_id_ keeps its value after the grid is gone, so grid_ is tested too; a range without a
    // grid contains nothing.
    return grid_ && grid_id == grid_id_ && area_.contains(column, row);
}

// Takes the larger of the starts and the smaller of the ends. Columns 1 to 4 and 3 to 6 share 3 to
// 4; for 1 to 2 and 4 to 5 the start 4 exceeds the end 2, so nothing is shared. common is written
// only on success.
bool static_range2::intersect(static_range2 const& o, rectangle& common) const {
    if (!grid_ || grid_id_ != o.grid_id_) return false;
    rectangle r;
    r.column1 = std::max(area_.column1, o.area_.column1);
    r.row1 = std::max(area_.row1, o.area_.row1);
    r.column2 = std::min(area_.column2, o.area_.column2);
    r.row2 = std::min(area_.row2, o.area_.row2);
    if (r.column1 > r.column2 || r.row1 > r.row2) return false;
    common = r;
    return true;
}

// Finds the range's cell in line with a. For a range in row 1 over columns 2 to 5 and a at column
// 3, row 9, the result is column 3, row 1. A single-cell range is tried as a row, then as a
// column. The sheet of a is not looked at, and the outputs stay untouched on false.
bool static_range2::prolonged_intersect_row_or_column(address2 const& a, unsigned& column,
                                                      unsigned& row) const {
    unsigned const ac = a.get_column_index(), ar = a.get_row_index();
    if (area_.row1 == area_.row2 && area_.column1 <= ac && ac <= area_.column2) {
        column = ac;
        row = area_.row1;
        return true;
    }
    if (area_.column1 == area_.column2 && area_.row1 <= ar && ar <= area_.row2) {
        column = area_.column1;
        row = ar;
        return true;
    }
    return false;
}

// The index counts from 0 within the area, the result is in grid coordinates: for columns 2 to 4,
// index 1 gives column 3 over the area's full height.
bool static_range2::get_column(unsigned i, rectangle& column) const {
    if (i >= width()) return false;
    column = rectangle{area_.column1 + i, area_.row1, area_.column1 + i, area_.row2};
    return true;
}

bool static_range2::get_row(unsigned i, rectangle& row) const {
    if (i >= height()) return false;
    row = rectangle{area_.column1, area_.row1 + i, area_.column2, area_.row1 + i};
    return true;
}

bool static_range2::operator<(static_range2 const& o) const {
    std::string const a = get_worksheet_name(), b = o.get_worksheet_name();
    if (a != b) return a < b;
    // Left, top, right, bottom: ranges on one sheet sort by their top left corner, and the bottom
    // right one decides between equals.
    auto key = [](rectangle const& r) {
        return std::make_tuple(r.column1, r.row1, r.column2, r.row2);
    };
    return key(area_) < key(o.area_);
}

bool static_range2::operator==(static_range2 const& o) const {
    return area_ == o.area_ && get_worksheet_name() == o.get_worksheet_name();
}

// ---- auto_range ------------------------------------------------------------------------

auto_range::auto_range(unsigned width, unsigned height)
    : boost::carray2d<expression_ptr>(width, height) {}

auto_range::auto_range(expression_ptr e) : boost::carray2d<expression_ptr>(1, 1) {
    boost::carray2d<expression_ptr>::operator()(0, 0) = std::move(e);
}

auto_range::auto_range(unsigned width, unsigned height, expression_ptr e)
    : boost::carray2d<expression_ptr>(width, height) {
    assign(e);
}

expression* auto_range::create() const {
    throw std::runtime_error("auto_range: virtual constructor not supported");
}

auto_range* auto_range::clone() const {
    return new auto_range(*this);
}

std::string auto_range::std_string(context&) const {
    throw std::runtime_error("auto_range: std_string not supported");
}

// Both element accessors pass through here, so a bad index ends in out_of_range before the base
// array is reached.
void auto_range::check(unsigned column, unsigned row) const {
    if (column >= width()) throw std::out_of_range("auto_range: column index out of range");
    if (row >= height()) throw std::out_of_range("auto_range: row index out of range");
}

expression_ptr& auto_range::operator()(unsigned column, unsigned row) {
    check(column, row);
    return boost::carray2d<expression_ptr>::operator()(column, row);
}

expression_ptr const& auto_range::operator()(unsigned column, unsigned row) const {
    check(column, row);
    return boost::carray2d<expression_ptr>::operator()(column, row);
}

expression const& auto_range::get(unsigned column, unsigned row) const {
    expression_ptr const& e = (*this)(column, row);
    // An array made from a width and a height alone may still have unset elements; reading one
    // throws instead of dereferencing null.
    if (!e) throw std::runtime_error("auto_range: element not set");
    return *e;
}

expression const& auto_range::get(unsigned i) const {
    // Guards the modulo and division below, which would divide by zero for an array without
    // columns.
    if (width() == 0) throw std::out_of_range("auto_range: column index out of range");
    return get(i % width(), i / width());
}

// Stands for the whole array in the conversions to a single value below: a 3 by 2 array converts
// as its top left element. An empty array is a failed cast, not a bad index.
expression const& auto_range::first() const {
    if (empty()) throw_bad_cast();
    return get(0, 0);
}

number auto_range::xpr_number() const {
    return xpr<number>(first());
}
string auto_range::xpr_string() const {
    return xpr<string>(first());
}
booleanx auto_range::xpr_booleanx() const {
    return xpr<booleanx>(first());
}
datetime auto_range::xpr_datetime() const {
    return xpr<datetime>(first());
}
error auto_range::xpr_error() const {
    return xpr<error>(first());
}
blank auto_range::xpr_blank() const {
    return xpr<blank>(first());
}
ranges auto_range::xpr_ranges() const {
    return ranges(new auto_range(*this));
}

// ---- ranges ---------------------------------------------------------------------------

ranges::ranges(Expression::reference* r) {
    // Takes ownership of the pointer, which must come from new and belong to nobody else.
    push_back(boost::shared_ptr<Expression::reference>(r));
}
ranges::ranges(boost::shared_ptr<Expression::reference> r) {
    push_back(std::move(r));
}

std::string ranges::std_string(context& c) const {
    std::string out;
    for (auto const& member : *this) {
        // Compares addresses to spot the first member, so the comma goes between members and an
        // empty list gives an empty string.
        if (&member != &front()) out += ",";
        out += member->std_string(c);
    }
    return out;
}

std::string ranges::xml_string(context& c) const {
    std::string out;
    for (auto const& member : *this) {
        if (&member != &front()) out += ",";
        // Members write into the one shared string, so the offsets they report to the context
        // count from the start of the whole list. After a first member of 4 characters and the
        // comma, an unprefixed second one begins at 5.
        member->append_xml_string(out, c);
    }
    return out;
}

} // namespace Orvex::Spreadsheet::Expression
