// The formula group the parser builds (the kernel sees it as a formula_group): one tree,
// its references placed at each member before it computes or prints there, its readers
// found from the areas it reads.
#pragma once

#include <orvex/expression/range_registry.hpp>
#include <orvex/formula/parser.hpp>

#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

class ParsedGroup final : public Expression::Extension::formula_group,
                          public Expression::footprint_owner {
public:
    ParsedGroup(Kernel::Worksheet& sheet, Expression::rectangle const& block,
                Expression::expression_ptr tree, std::vector<GroupReference> references);

    Expression::expression_ptr const& tree() const override { return tree_; }

    void place_at(unsigned column, unsigned row) override;
    void precedents(Expression::address2 const& cell,
                    Expression::precedent_list& out) const override;
    std::size_t positions() const override;
    std::size_t position_of(Expression::address2 const& cell) const override;
    Expression::address2* member_at(std::size_t position) const override;
    void separate(Expression::address2& cell) override;
    void dissolve() override;
    bool touches(Expression::cell_grid const& grid,
                 Expression::rectangle const& area) const override;
    void mark_readers(unsigned key, unsigned column, unsigned row,
                      std::vector<Expression::address2*>& work) override;
    std::unique_ptr<Expression::Extension::member_text> text(Expression::address2& member) override;

    // The tree reads where it is called from (ROW(), COLUMN()): a member taken apart
    // computes again when it moves.
    bool reads_caller = false;

private:
    class Text;
    ~ParsedGroup() override;
    // The area a reference reads from a member's position.
    static Expression::rectangle AreaAt(GroupReference const& r, unsigned column, unsigned row);
    // The area a reference reads from any member.
    Expression::rectangle Footprint(GroupReference const& r) const;
    Kernel::Cell* Member(unsigned column, unsigned row) const;
    // A tree of the member's own: the operators and calls copied, each reference the
    // workbook's registered one at what the member reads now, values shared.
    Expression::expression_ptr OwnTree(unsigned column, unsigned row) const;
    void Separate(Kernel::Cell& cell);

    Kernel::Worksheet* sheet_;
    Kernel::Workbook* workbook_;
    Expression::rectangle block_;
    Expression::expression_ptr tree_;
    std::vector<GroupReference> references_;
    bool moves_ = false; // some reference is relative
};

} // namespace Orvex::Spreadsheet::FormulaParser
