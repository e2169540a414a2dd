// A small cell grid for the value model's tests: sheets of cells that implement
// the address and context interfaces, with insertion and deletion of blocks run
// through the range registry, as a workbook does it.
#pragma once

#include <orvex/expression/expr_core.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace test_grid {

using namespace Orvex::Spreadsheet::Expression;

// Cell and Sheet use each other and Book, so the methods that need the complete types are defined
// inline after Book.
class Book;
class Sheet;

// A cell is its own evaluation context. It holds either a plain value or a formula whose result is
// kept until invalidate() marks it dirty.
class Cell : public address2, public context {
public:
    Cell(Sheet& sheet, unsigned column, unsigned row)
        : sheet_(&sheet), column_(column), row_(row) {}
    // Runs in this destructor, while links_ and the cell's overrides still exist.
    ~Cell() override { detach(); }

    unsigned get_column_index() const override { return column_; }
    unsigned get_row_index() const override { return row_; }
    cell_grid& get_grid() const override;
    expression_ptr* ptr() override { return &content_; }
    expression_ptr const* c_ptr() const override { return &content_; }
    expression const& get_value() override { return get_value(*this); }
    // An empty cell reads as blank, and a plain value is evaluated in the reader's context. A
    // formula is evaluated only when dirty; otherwise the kept result is returned.
    expression const& get_value(context& c) override {
        ++reads_;
        if (!content_) return blank::instance();
        if (!is_formula_) return (*content_)(c);
        if (dirty_) {
            // Ends a circular reference: if A1 reads B1 and B1 reads A1, the second read of A1
            // lands here and gets an error instead of recursing for ever.
            if (evaluating_) return error::instance(error::error_reference);
            evaluating_ = true;
            ++evaluations_;
            // Evaluated with this cell as context, not the reader's, because the one kept result
            // serves all readers.
            result_ = &(*content_)(*this);
            evaluating_ = false;
            dirty_ = false;
        }
        return *result_;
    }
    address2* get_address(unsigned column, unsigned row, std::string const& sheet) override;
    // Returns true only when a clean cell turns dirty; a second call before the next evaluation
    // returns false.
    bool invalidate() override {
        if (dirty_) return false;
        dirty_ = true;
        return true;
    }
    // Whichever reference was deleted, the whole formula gives way to an error expression, and no
    // new owned references are passed on.
    void reference_deleted(reference const*) override {
        set_formula(expression_ptr(new error(error::error_reference)));
    }

    address2& get_current_address() override { return *this; }
    expression* get_name(std::string const&) override { return nullptr; }

    links* get_links() const override { return links_; }
    void set_links(links* l) override { links_ = l; }

    // A null expression empties the cell. Dependents are told last, so that a read they trigger
    // finds the new content.
    void set_value(expression_ptr e) {
        release_owned();
        content_ = std::move(e);
        is_formula_ = false;
        depending_references_must_recalculate();
    }
    // Stores a formula and makes it the owner of the given references and ranges.
    void set_formula(expression_ptr e, std::vector<owned_reference*> const& uses = {}) {
        // Comes before the old content is replaced, since that assignment destroys the old
        // expression.
        release_owned();
        content_ = std::move(e);
        is_formula_ = true;
        dirty_ = true;
        for (owned_reference* r : uses)
            r->add_owner(this);
        depending_references_must_recalculate();
    }
    bool dirty() const { return dirty_; }
    bool formula() const { return is_formula_; }
    int evaluations() const { return evaluations_; }
    // How often its value was asked for.
    int reads() const { return reads_; }
    // Changes only the position the cell reports; the sheet's map must be given the matching key,
    // as Sheet::shift does.
    void move_to(unsigned column, unsigned row) { column_ = column, row_ = row; }

private:
    Sheet* sheet_;
    unsigned column_, row_;
    expression_ptr content_;
    // Not owned, and not to be read while dirty_ is set. A formula starts dirty, so this is filled
    // before it is first returned.
    expression const* result_ = nullptr;
    bool is_formula_ = false;
    bool dirty_ = false;
    bool evaluating_ = false;
    int evaluations_ = 0;
    int reads_ = 0;
    links* links_ = nullptr;
};

// Owns its cells in a sparse map: a cell exists only once get_cell() has been asked for it.
class Sheet : public cell_grid {
public:
    Sheet(Book& book, std::string name) : book_(&book), name_(std::move(name)), id_(++ids()) {}
    // Cells are destroyed in the body, while the sheet they point to is still whole.
    ~Sheet() override {
        detach_handles();
        cells_.clear();
    }

    std::string const& grid_name() const override { return name_; }
    unsigned grid_id() const override { return id_; }
    // Never creates a cell, unlike get_cell().
    address2* find_cell(unsigned column, unsigned row) const override {
        auto const it = cells_.find(key(column, row));
        return it == cells_.end() ? nullptr : it->second.get();
    }
    address2* get_cell(unsigned column, unsigned row) override;
    boost::carray<address2*> get_cells(unsigned c1, unsigned r1, unsigned c2, unsigned r2,
                                       bool by_row) const override {
        std::vector<address2*> found;
        // Walks the map in row order and jumps over columns outside the block. For columns 1 to 2,
        // a cell at row 0, column 5 sends the search to row 1, column 1, and a cell at row 1,
        // column 0 sends it to the same key.
        auto it = cells_.lower_bound(key(c1, r1));
        while (it != cells_.end() && it->first.first <= r2) {
            unsigned const row = it->first.first, column = it->first.second;
            if (column < c1)
                it = cells_.lower_bound(key(c1, row));
            else if (column > c2)
                it = cells_.lower_bound(key(c1, row + 1));
            else
                found.push_back((it++)->second.get());
        }
        // The cells are in row order already, so a stable sort by column keeps the rows ascending
        // within each column.
        if (!by_row)
            std::stable_sort(found.begin(), found.end(), [](address2* a, address2* b) {
                return a->get_column_index() < b->get_column_index();
            });
        boost::carray<address2*> out(static_cast<unsigned>(found.size()));
        std::copy(found.begin(), found.end(), out.begin());
        return out;
    }

    // The formula cells alone, as the kernel's index lists them.
    void get_formula_cells(unsigned c1, unsigned r1, unsigned c2, unsigned r2,
                           std::vector<address2*>& out) const override {
        // Appends to out in row order and keeps what it already holds.
        for (address2* cell : get_cells(c1, r1, c2, r2, true))
            if (static_cast<Cell*>(cell)->formula()) out.push_back(cell);
    }

    Cell& at(unsigned column, unsigned row) { return static_cast<Cell&>(*get_cell(column, row)); }
    Cell* find(unsigned column, unsigned row) const {
        return static_cast<Cell*>(find_cell(column, row));
    }
    std::size_t cell_count() const { return cells_.size(); }
    // How often the values of a column's first `rows` cells were asked for, in all.
    long reads(unsigned column, unsigned rows) {
        long total = 0;
        // at() creates missing cells, so this can raise cell_count(); a new cell adds 0 to the
        // total.
        for (unsigned r = 0; r < rows; ++r)
            total += at(column, r).reads();
        return total;
    }
    Book& book() const { return *book_; }

    void insert_cells(rectangle const& block, static_range2::insert_shift_direction d);
    void delete_cells(rectangle const& block, static_range2::delete_shift_direction d);

private:
    // The row comes first so that the map sorts by row, which the walk in get_cells() relies on.
    typedef std::pair<unsigned, unsigned> key_t; // row, column
    static key_t key(unsigned column, unsigned row) { return {row, column}; }
    static unsigned& ids() {
        // Shared by the sheets of all books, so ids stay distinct across books; the first one
        // handed out is 1.
        static unsigned n = 0;
        return n;
    }
    // Moves every cell of the shifted area by `by` along the axis; cells moved off
    // the sheet, and cells of a deleted block, go away.
    void shift(rectangle const& block, bool vertical, long long by, bool remove_block);

    Book* book_;
    std::string name_;
    unsigned id_;
    // Cells are held by pointer, so a cell keeps its address when shift() files it under another
    // key.
    std::map<key_t, std::unique_ptr<Cell>> cells_;
};

class Book : public range_registry {
public:
    explicit Book(bool suspended = false) : range_registry(suspended) {}
    // cleanup() must run here: by the time the base destructor runs, the sheets would already be
    // gone.
    ~Book() override {
        cleanup();
        sheets_.clear();
    }
    // The reference stays valid as more sheets are added, because the vector moves only the
    // pointers.
    Sheet& add(std::string name) {
        sheets_.push_back(std::make_unique<Sheet>(*this, std::move(name)));
        return *sheets_.back();
    }
    Sheet* sheet(std::string const& name) {
        for (auto& s : sheets_)
            if (s->grid_name() == name) return s.get();
        return nullptr;
    }
    void remove(std::string const& name) {
        for (auto it = sheets_.begin(); it != sheets_.end(); ++it)
            if ((*it)->grid_name() == name) {
                // The registry is told while the sheet and its cells still exist. An unknown name
                // does nothing.
                grid_removed(**it);
                sheets_.erase(it);
                return;
            }
    }

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

inline cell_grid& Cell::get_grid() const {
    return *sheet_;
}

// Looks in this cell's own book and creates the target cell if needed; an unknown sheet throws
// instead of giving null.
inline address2* Cell::get_address(unsigned column, unsigned row, std::string const& sheet) {
    Sheet* const s = sheet_->book().sheet(sheet);
    if (!s) throw std::out_of_range("no such sheet");
    return s->get_cell(column, row);
}

inline address2* Sheet::get_cell(unsigned column, unsigned row) {
    if (column >= max_columns || row >= max_rows)
        throw std::out_of_range("Worksheet: cell index out of range");
    // Inserts an empty slot for a new position. It is filled before the two notices below go out,
    // so a lookup made during them finds the cell.
    auto& slot = cells_[key(column, row)];
    if (!slot) {
        slot = std::make_unique<Cell>(*this, column, row);
        layout_changed_at(column, row);
        book_->address_created(slot.get());
    }
    return slot.get();
}

// With row1 = 1, row2 = 2 and by = 2, an insertion moves a cell from row 1 to row 3. With by = -2
// and remove_block, rows 1 and 2 are dropped and row 3 moves to row 1.
inline void Sheet::shift(rectangle const& block, bool vertical, long long by, bool remove_block) {
    auto along = [vertical](Cell const& c) {
        return vertical ? c.get_row_index() : c.get_column_index();
    };
    auto across = [vertical](Cell const& c) {
        return vertical ? c.get_column_index() : c.get_row_index();
    };
    // first and last bound the block along the direction of movement; lo and hi bound the lanes
    // that move, and cells outside them stay put.
    unsigned const first = vertical ? block.row1 : block.column1;
    unsigned const last = vertical ? block.row2 : block.column2;
    unsigned const lo = vertical ? block.column1 : block.row1;
    unsigned const hi = vertical ? block.column2 : block.row2;
    long long const limit = vertical ? max_rows : max_columns;

    // All affected cells leave the map before any is put back, so a moved cell cannot overwrite
    // one that has yet to move.
    std::vector<std::unique_ptr<Cell>> moving;
    for (auto it = cells_.begin(); it != cells_.end();) {
        Cell const& c = *it->second;
        if (along(c) >= first && across(c) >= lo && across(c) <= hi) {
            moving.push_back(std::move(it->second));
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& cell : moving) {
        unsigned const pos = along(*cell);
        if (remove_block && pos <= last) {
            cell.reset();
            continue;
        }
        // Signed and wide, so that a negative shift does not wrap around the unsigned position.
        long long const to = static_cast<long long>(pos) + by;
        if (to < 0 || to >= limit) {
            cell.reset();
            continue;
        }
        if (vertical)
            cell->move_to(cell->get_column_index(), static_cast<unsigned>(to));
        else
            cell->move_to(static_cast<unsigned>(to), cell->get_row_index());
        // Built from the position just set, so that the key and the cell's own indices agree.
        key_t const k = key(cell->get_column_index(), cell->get_row_index());
        cells_[k] = std::move(cell);
    }
    layout_changed();
}

inline void Sheet::insert_cells(rectangle const& block, static_range2::insert_shift_direction d) {
    bool const down = d == static_range2::shift_down;
    // The registry is called on both sides of the move: first while cells stand at their old
    // places, then with the new layout.
    book_->begin_insertion(*this, block, d);
    shift(block, down, down ? block.height() : block.width(), false);
    book_->end_insertion(*this, block, d);
}

inline void Sheet::delete_cells(rectangle const& block, static_range2::delete_shift_direction d) {
    bool const up = d == static_range2::shift_up;
    book_->begin_deletion(*this, block, d);
    // The cast precedes the minus, since an unsigned 2 negated would become 4294967294.
    shift(block, up, -static_cast<long long>(up ? block.height() : block.width()), true);
    book_->end_deletion(*this, block, d);
}

// "B2:C3" or "B2" as a rectangle.
inline rectangle area(std::string const& text) {
    // Splits letters from digits and makes the row zero-based: "B2" passes "B" to convert_column
    // and gives row 1. Text without digits makes stoul throw.
    auto cell = [](std::string const& t, unsigned& column, unsigned& row) {
        std::size_t i = 0;
        while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])))
            ++i;
        column = address2::convert_column(t.substr(0, i));
        row = static_cast<unsigned>(std::stoul(t.substr(i))) - 1;
    };
    rectangle r;
    std::size_t const colon = text.find(':');
    cell(text.substr(0, colon), r.column1, r.row1);
    if (colon == std::string::npos)
        r.column2 = r.column1, r.row2 = r.row1;
    else
        cell(text.substr(colon + 1), r.column2, r.row2);
    return r;
}

// A formula that adds a constant and the numbers of its arguments: cells of
// ranges, values of references; the first error wins. Counts its evaluations.
class sum_of : public formula, public mem_manager<sum_of, 1024> {
public:
    explicit sum_of(std::vector<expression_ptr> const& a, double constant = 0)
        : formula(a.begin(), a.end()), constant_(constant) {}
    // One counter for all instances and clones; nothing here resets it, so a test must set it or
    // compare differences.
    static inline int evaluations = 0;
    // A constant of 1 and a range holding 2, a text and 3 give 6, as values that are neither
    // number nor error are skipped. Types are matched exactly, so classes derived from number do
    // not count.
    expression const& operator()(context& c) const override {
        ++evaluations;
        double total = constant_;
        for (auto const& a : args()) {
            expression const& v = (*a)(c);
            std::vector<expression const*> values;
            // Every listed cell of a range is read before its values are examined, so an error in
            // the first does not spare the others; later arguments are not evaluated.
            if (typeid(v) == typeid(static_range2)) {
                for (address2* cell :
                     static_cast<static_range2 const&>(v).get_addresses_ordered_by_row())
                    values.push_back(&cell->get_value());
            } else {
                values.push_back(&v);
            }
            for (expression const* x : values) {
                if (typeid(*x) == typeid(error)) return set_expression(x->clone());
                if (typeid(*x) == typeid(number))
                    total += static_cast<number const&>(*x).c_double();
            }
        }
        return set_expression(new number(total));
    }
    sum_of* clone() const override { return new sum_of(*this); }
    // The constant is left out: arguments printing as A1 and B1 give "SUM(A1,B1)" whatever
    // constant_ is.
    std::string std_string(context& c) const override {
        std::string out = "SUM(";
        for (auto const& a : args())
            out += (&a == &args().front() ? "" : ",") + a->std_string(c);
        return out + ")";
    }

private:
    double constant_;
};

// A formula whose evaluation fails the way a worksheet function does.
class failing : public formula, public mem_manager<failing, 1024> {
public:
    // Throws a C++ exception instead of returning an error value, which sum_of hands back as an
    // ordinary result.
    expression const& operator()(context&) const override {
        throw std::runtime_error("sum: unexpected error");
    }
    failing* clone() const override { return new failing(*this); }
    std::string std_string(context&) const override { return "SUM()"; }
};

inline expression_ptr num(double v) {
    return expression_ptr(new number(v));
}

} // namespace test_grid
