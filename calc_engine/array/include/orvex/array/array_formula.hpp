// Array formulas: operators and functions evaluated element by element over the
// ranges and arrays of the arguments that take one value at a time.
#pragma once

#include <orvex/expression/array.hpp>
#include <orvex/expression/function.hpp>
#include <orvex/expression/reference.hpp>

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Expression::Extension {

// The rectangle of the array formula being computed on this thread, for the root of
// its tree: its cells show no element past it, so the root computes no more. A scope
// puts back the one it found.
class shown_extent {
public:
    shown_extent(expression const* root, unsigned width, unsigned height);
    shown_extent(shown_extent const&) = delete;
    shown_extent& operator=(shown_extent const&) = delete;
    ~shown_extent();
    // The most columns and rows `node` computes: the rectangle where it is the root of
    // the array formula being computed, otherwise no bound.
    static std::pair<unsigned, unsigned> of(expression const* node);

private:
    expression const* root_;
    unsigned width_, height_;
    shown_extent const* outer_;
};

// One evaluation of a call inside an array formula. Each argument is evaluated
// once; an argument whose parameter takes one value (or one row or column of
// cells) and that yields a range or an array is iterated, every other goes whole,
// the same object at each position. The call's own arguments are put back afterwards.
class elementwise_call {
public:
    elementwise_call(formula& call, argument_kinds const& kinds, context& c);
    elementwise_call(elementwise_call const&) = delete;
    elementwise_call& operator=(elementwise_call const&) = delete;
    ~elementwise_call();

    // Some argument is a range or an array that is walked.
    bool iterated() const { return width_ > 0 || height_ > 0 || empty_; }
    // What computes the call over its arguments as they stand.
    typedef function_ref<expression const&()> evaluation;
    // The call over the evaluated arguments, once: no argument is walked.
    expression const& once(evaluation evaluate);
    // The call at every position of the largest width and height among the
    // walked arguments, row by row: an array of the value each result shows, which
    // every function reads as it reads an array constant.
    // At most `most` columns and rows of it (see shown_extent); #VALUE! alone where that
    // holds more than a computed array may.
    boost::shared_ptr<array> each(evaluation evaluate, std::pair<unsigned, unsigned> most);

private:
    // What a walked argument is: a range of cells, a computed range or an array.
    enum class source : unsigned char { cells, computed, constant };
    struct walked {
        std::size_t slot;
        expression const* value; // a static_range2, auto_range or array
        unsigned width, height;
        bool as_cell;
        source from;
    };
    // The element of a walked argument at a position, by the position rule; null
    // where it has none.
    expression const* element(walked const& w, unsigned column, unsigned row,
                              expression_ptr& made) const;

    formula& call_;
    context& context_;
    formula::arguments own_;      // the call's own arguments, put back at the end
    formula::arguments prepared_; // what the call gets where nothing is walked
    std::vector<walked> walked_;
    unsigned width_ = 0, height_ = 0;
    bool empty_ = false; // a walked argument without elements
};

// A function call of an array formula: the function's own object, whose
// parameters that take one value are walked over ranges and arrays. Its one
// argument is the function object, so walks over the tree reach the call's
// arguments as in any formula; its texts are the function's.
class array_call final : public formula, public mem_manager<array_call, 1024> {
public:
    array_call(expression_ptr function, argument_kinds const& kinds);
    array_call(array_call const&) = default;

    expression const& operator()(context& c) const override;
    array_call* clone() const override;
    std::string std_string(context& c) const override;
    std::string xml_string(context& c) const override;
    void append_xml_string(std::string& out, context& c) const override;

    formula& function() const { return static_cast<formula&>(*arguments_.front()); }
    argument_kinds const& kinds() const { return kinds_; }

private:
    argument_kinds kinds_;
};

// The element an array formula's cell at (column, row) of its rectangle shows of
// a width x height result: the only element, the element at the offset, a
// one-row result down the rows, a one-column result across; false for none (#N/A).
bool element_shown(unsigned width, unsigned height, unsigned column, unsigned row,
                   unsigned& at_column, unsigned& at_row);

} // namespace Orvex::Spreadsheet::Expression::Extension
