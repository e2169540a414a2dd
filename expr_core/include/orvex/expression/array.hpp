// Array constants: a rectangle of numbers, texts, truth values and errors.
#pragma once

#include <orvex/expression/carray.hpp>
#include <orvex/expression/iterator.hpp>
#include <orvex/expression/values.hpp>

namespace Orvex::Spreadsheet::Expression {

class array : public value, public mem_manager<array, 1024>, public boost::carray2d<arrayable_ptr> {
public:
    typedef expression_iterator<array> const_iterator;
    typedef const_iterator iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;
    static constexpr enum kind own_kind = kind::array;
    enum kind tag() const override { return own_kind; }

    array() = default;
    // Empty slots that the caller fills before any other use.
    array(unsigned width, unsigned height);
    // Reads {1,2;3,4}: rows split at ";", elements at "," or blanks.
    explicit array(std::string const& text);
    array(array const&) = default;
    array& operator=(array const&) = default;
    // New elements from text of the same width and height; on failure the array
    // is unchanged.
    array& operator=(std::string const& text) override;

    arrayable_ptr& operator()(unsigned column, unsigned row);
    arrayable_ptr const& operator()(unsigned column, unsigned row) const;
    expression const& get(unsigned column, unsigned row) const;
    expression const& get(unsigned i) const;
    expression const& item_at(unsigned i) const { return (*this)[i]->as_expression(); }

    unsigned width() const { return boost::carray2d<arrayable_ptr>::width(); }
    unsigned height() const { return boost::carray2d<arrayable_ptr>::height(); }
    unsigned size() const { return boost::carray2d<arrayable_ptr>::size(); }
    bool empty() const { return size() == 0; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    array* create() const override;
    array* clone() const override;
    std::string type() const override { return "Array"; }
    using value::std_string;
    std::string std_string() const override;
    std::string std_string(context&) const override { return std_string(); }
    std::string xml_string(context&) const override { return exact_string(); }
    // The text formulas and files keep, which reads back as the same array:
    // {1,"a""b";TRUE,#N/A}, each number its exact value.
    std::string exact_string() const;

    number xpr_number() const;
    string xpr_string() const;
    booleanx xpr_booleanx() const;
    error xpr_error() const;

    // The same element objects, in the same places.
    bool operator==(array const& o) const;
    bool operator!=(array const& o) const { return !(*this == o); }

private:
    void check_filled() const;
};

} // namespace Orvex::Spreadsheet::Expression
