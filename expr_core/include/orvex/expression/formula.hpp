// The base of every operator and worksheet function.
#pragma once

#include <orvex/expression/result_slot.hpp>

#include <vector>

namespace Orvex::Spreadsheet::Expression {

class formula : public expression {
public:
    typedef std::vector<expression_ptr> arguments;
    typedef arguments::iterator iterator;
    typedef arguments::const_iterator const_iterator;
    typedef arguments::reverse_iterator reverse_iterator;
    typedef arguments::const_reverse_iterator const_reverse_iterator;

    formula() = default;
    template <class It>
    formula(It first, It last) : arguments_(first, last) {}
    formula(formula const&) = default;
    formula& operator=(formula const&) = default;
    ~formula() override;

    expression* create() const override;
    std::string type() const override { return "formula"; }

    iterator begin() { return arguments_.begin(); }
    const_iterator begin() const { return arguments_.begin(); }
    iterator end() { return arguments_.end(); }
    const_iterator end() const { return arguments_.end(); }
    reverse_iterator rbegin() { return arguments_.rbegin(); }
    const_reverse_iterator rbegin() const { return arguments_.rbegin(); }
    reverse_iterator rend() { return arguments_.rend(); }
    const_reverse_iterator rend() const { return arguments_.rend(); }
    std::size_t size() const { return arguments_.size(); }
    bool empty() const { return arguments_.empty(); }

    arguments& args() { return arguments_; }
    arguments const& args() const { return arguments_; }

    // The node keeps an array or a computed range from its last evaluation.
    bool holds_block() const { return result_.holds_block(); }
    // Lets go of the arrays and computed ranges that the nodes of a tree keep from its last
    // evaluation (the results of operators and calls, the copies names keep): what was
    // computed from them is kept elsewhere, and the next evaluation makes them again. The
    // walk keeps its own stack, however deep the tree.
    static void release_blocks(expression const& tree);

protected:
    expression& get_expression() const { return result_.get(); }
    result_slot const& result() const { return result_; }
    expression const& set_expression(expression_ptr e) const { return result_.set(std::move(e)); }
    expression const& set_expression(expression* e) const { return result_.set(e); }
    expression const& set_expression(result_slot&& r) const { return result_.set(std::move(r)); }
    // A number, or #NUM! when it is infinite or not a number.
    expression const& set_number(double x) const { return result_.set_number_result(x); }
    expression const& set_boolean(bool x) const { return result_.set_boolean(x); }
    expression const& set_error(error::errors code) const { return result_.set_error(code); }

    arguments arguments_;

private:
    mutable result_slot result_;
};

} // namespace Orvex::Spreadsheet::Expression
