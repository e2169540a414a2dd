// Row-major walk over the expressions of an array, a computed range or a cell range.
#pragma once

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

// Walks a container by pairing a pointer to it with an index: stepping changes only the index, and
// each dereference asks the container's item_at for that element.
class expression;

// C supplies item_at(i): the i-th expression of its walk.
template <class C>
class expression_iterator {
public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef expression const value_type;
    typedef std::ptrdiff_t difference_type;
    typedef expression const* pointer;
    typedef expression const& reference;

    expression_iterator() = default;
    expression_iterator(C const* container, unsigned position)
        : container_(container), position_(position) {}

    // The reference comes from the container, not the iterator, so std::reverse_iterator can
    // dereference a decremented temporary copy and still return a valid result.
    reference operator*() const { return container_->item_at(position_); }
    pointer operator->() const { return &container_->item_at(position_); }
    expression_iterator& operator++() {
        ++position_;
        return *this;
    }
    expression_iterator operator++(int) {
        expression_iterator old = *this;
        ++position_;
        return old;
    }
    // No lower bound is checked: stepping back from position 0 wraps the unsigned index to its
    // maximum.
    expression_iterator& operator--() {
        --position_;
        return *this;
    }
    expression_iterator operator--(int) {
        expression_iterator old = *this;
        --position_;
        return old;
    }
    // Equal positions over different containers differ; two default-constructed iterators are
    // equal.
    bool operator==(expression_iterator const& o) const {
        return container_ == o.container_ && position_ == o.position_;
    }
    bool operator!=(expression_iterator const& o) const { return !(*this == o); }
    unsigned position() const { return position_; }

private:
    // Not owned: the container must outlive the iterator, and while this is null the iterator must
    // not be dereferenced.
    C const* container_ = nullptr;
    unsigned position_ = 0;
};

} // namespace Orvex::Spreadsheet::Expression
