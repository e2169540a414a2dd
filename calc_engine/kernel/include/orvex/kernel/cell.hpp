// One cell of a worksheet: its content, its style, and how it computes.
#pragma once

#include <orvex/expression/expr_core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvex::Spreadsheet::Expression::Extension {
class adapter;
}

namespace Orvex::Spreadsheet::Kernel {

class Worksheet;
class Workbook;

// A cell's style: the ID of its style, the name of a named one, or both; kept once
// per workbook for every pair in use.
struct CellStyle {
    std::string const* id;
    std::string const* name;
};

class Cell final : public Expression::address2 {
public:
    typedef Expression::expression expression;
    typedef Expression::expression_ptr expression_ptr;

    // Cells live in pages of their worksheet's own, each page aligned to its size and
    // starting with the worksheet: a cell finds its worksheet from its address.
    static constexpr std::size_t page_bytes = 4096;
    static void* operator new(std::size_t size, Worksheet& sheet);
    static void operator delete(void* block, Worksheet& sheet) noexcept; // the constructor threw
    static void operator delete(void* block) noexcept;
    static void* operator new(std::size_t) = delete;

    // Made as `new (sheet) Cell(column, row)`.
    Cell(unsigned column, unsigned row);
    Cell(Cell const&) = delete;
    Cell& operator=(Cell const&) = delete;
    ~Cell() override;

    // address2
    unsigned get_column_index() const override { return column_; }
    unsigned get_row_index() const override { return row_; }
    Expression::cell_grid& get_grid() const override;
    expression_ptr* ptr() override { return &content_; }
    expression_ptr const* c_ptr() const override { return &content_; }
    // The content evaluated in the cell's own context; a dirty formula
    // computes now, its dirty precedents first.
    expression const& get_value() override;
    // A cell's value does not depend on who asks: the same as get_value().
    expression const& get_value(Expression::context&) override { return get_value(); }
    address2* get_address(unsigned column, unsigned row, std::string const& worksheet) override;
    bool invalidate() override;
    void reference_deleted(Expression::reference const* r) override;
    void mark_companions(std::vector<address2*>& work) override;

    // Stores content without telling anyone (the readers: their formulas start dirty).
    void LoadValue(Expression::value* v);
    void LoadValue(expression_ptr v);
    void LoadContent(expression_ptr x);
    // Stores a formula's adapter (the content `x` holds) without telling anyone.
    void LoadFormula(expression_ptr x, Expression::Extension::adapter* a);
    // The content of a cell that stands outside the grid (an array formula's computation):
    // the worksheet's counts and index do not see it.
    void LoadOutsideGrid(expression_ptr x, Expression::Extension::adapter* a);
    // Leaves the references and ranges its formula owned (its tree is replaced in place).
    void ReleaseReferences() { release_owned(); }
    // The object model's writes: dependents are marked to compute again. A cell that shows
    // part of an array formula of more than one cell is written only with the whole of it
    // (Worksheet::AreaWrite); else std::logic_error "Cell: cannot change part of an array:
    // Sheet1!P1:P3", the cell unchanged.
    void SetValue(expression_ptr x);
    void SetFormula(expression_ptr adapter);
    void SetPosition(unsigned column, unsigned row);

    bool IsEmpty() const;
    bool IsBlank() const;
    Expression::Extension::adapter* GetAdapter() const;
    bool IsDirty() const;
    // Its formula is being computed now.
    bool IsComputing() const { return computing_; }
    // A computed formula whose value depends on where the cell stands: moving the cell
    // must make it compute again.
    bool ShowsItsPosition() const;

    std::string GetStyleID() const;
    void SetStyleID(std::string const& id);
    std::string GetStyleName(bool resolve) const;
    // The style's ID (null: none) and its own name ("Normal" where it has none), without
    // a copy: they live as long as the workbook.
    std::string const* StyleID() const;
    std::string const& StyleName() const;
    void SetStyleName(std::string const& name);

    Worksheet& GetWorksheet() const { return SheetOf(this); }
    Workbook& GetWorkbook() const;

private:
    friend class Evaluation;
    friend class Worksheet;
    friend class Workbook;
    void Replace(expression_ptr x);
    // With the content's formula adapter, or null for a value.
    void Replace(expression_ptr x, Expression::Extension::adapter* a);

    // Its formula adapter, unless it is `next`, is let go (see adapter::leave_cell).
    void LeaveFormula(expression const* next);
    // The value a cell without a formula shows.
    expression const& Plain();
    // The content as a formula's adapter, or null.
    Expression::Extension::adapter* Formula() const;

    // The cell's style as its workbook keeps it (null: none).
    CellStyle const* Style() const;

    // address2: the links live beside the cell's page (see Worksheet::CellPages).
    links* get_links() const override;
    void set_links(links* l) override;

    // The worksheet of the page that holds a cell's memory.
    static Worksheet& SheetOf(void const* block) {
        auto const page = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(page_bytes - 1);
        return **reinterpret_cast<Worksheet* const*>(page);
    }

    // Every cell of a large sheet holds these: kept in 32 bytes with the base. The walk
    // that orders an evaluation keeps its marks of the cells it visits on its own.
    expression_ptr content_;
    std::uint16_t row_;       // below Expression::max_rows
    std::uint8_t column_;     // below Expression::max_columns
    bool formula_ : 1;        // the content is a formula's adapter
    bool computing_ : 1;      // its formula is being computed now
    bool counted_ : 1;        // counted in its worksheet's used area
    bool waits_ : 1;          // its formula waits for a sheet or name (Workbook::WaitFor)
    bool circle_ : 1;         // found on a circle while it waits or computes: shows #REF!
    bool volatile_ : 1;       // on its workbook's list of volatile cells
    std::uint32_t style_ = 0; // its workbook's number of the style; 0: none
};

// A cell's own context: its evaluation and its formula's text see its workbook's names and
// sheets, and the host's clock and directory. Made where it is needed, for as long as the
// call it is given to (no expression keeps its context).
class CellContext : public Expression::context {
public:
    explicit CellContext(Cell& cell) : cell_(cell) {}

    Expression::address2& get_current_address() override { return cell_; }
    Expression::address2* get_address(unsigned column, unsigned row,
                                      std::string const& worksheet) override {
        return cell_.get_address(column, row, worksheet);
    }
    Expression::expression* get_name(std::string const& text) override;
    Expression::expression* get_qualified_name(std::string const& worksheet,
                                               std::string const& text) override;
    Expression::directory_provider const& get_directory_provider() override;
    Expression::local_clock const& get_clock() override;
    Expression::cell_grid* find_grid(std::string const& worksheet) override;
    Expression::range_registry* get_registry() override;

private:
    Cell& cell_;
};

} // namespace Orvex::Spreadsheet::Kernel
