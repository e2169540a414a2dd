// A multiset that answers order questions in logarithmic time: how many keys lie below one,
// how many equal it, which is the k-th smallest. A read kept over a range that grows with a
// fill (or is read by every member of one) adds each value once and answers each member
// without a walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Orvex::Spreadsheet::Expression {

// A treap of the distinct keys, each with how many times it was added; every operation walks
// one path from the root, without recursion. Keys that neither orders before the other are
// one key: the first added stands for them.
template <class Key, class Less = std::less<Key>>
class ordered_counts {
public:
    typedef std::uint32_t id; // a distinct key's, in the order first added

    // Adds one of the key: its id.
    id add(Key const& key) {
        path_.clear();
        std::uint32_t at = root_;
        while (at != none) {
            path_.push_back(at);
            node& n = nodes_[at];
            if (less_(key, n.key)) {
                at = n.left;
            } else if (less_(n.key, key)) {
                at = n.right;
            } else {
                ++n.count;
                for (std::uint32_t p : path_)
                    ++nodes_[p].total;
                return at;
            }
        }
        std::uint32_t const fresh = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back(node{key, none, none, next_priority(), 1, 1});
        for (std::uint32_t p : path_)
            ++nodes_[p].total;
        if (path_.empty()) {
            root_ = fresh;
            return fresh;
        }
        {
            node& parent = nodes_[path_.back()];
            (less_(key, parent.key) ? parent.left : parent.right) = fresh;
        }
        // Up past the parents of lower priority.
        while (!path_.empty()) {
            std::uint32_t const p = path_.back();
            path_.pop_back();
            if (nodes_[p].priority >= nodes_[fresh].priority) break;
            if (nodes_[p].left == fresh) {
                nodes_[p].left = nodes_[fresh].right;
                nodes_[fresh].right = p;
            } else {
                nodes_[p].right = nodes_[fresh].left;
                nodes_[fresh].left = p;
            }
            recount(p);
            recount(fresh);
            if (path_.empty()) {
                root_ = fresh;
            } else {
                node& g = nodes_[path_.back()];
                (g.left == p ? g.left : g.right) = fresh;
            }
        }
        return fresh;
    }

    // How many were added, and how many distinct keys.
    std::size_t size() const { return total(root_); }
    std::size_t distinct() const { return nodes_.size(); }
    // What it holds, roughly (a key's own memory beyond its size not counted).
    std::size_t held_bytes() const {
        return sizeof *this + nodes_.capacity() * sizeof(node) +
               path_.capacity() * sizeof(std::uint32_t);
    }
    // How many times the key of an id was added, and that key.
    std::size_t count(id i) const { return nodes_[i].count; }
    Key const& key(id i) const { return nodes_[i].key; }

    // How many of the keys added order before the key.
    std::size_t below(Key const& key) const {
        std::size_t n = 0;
        for (std::uint32_t at = root_; at != none;) {
            node const& x = nodes_[at];
            if (less_(x.key, key)) {
                n += total(x.left) + x.count;
                at = x.right;
            } else {
                at = x.left;
            }
        }
        return n;
    }
    // The id of the key that equals it; false when none does.
    bool find(Key const& key, id& found) const {
        for (std::uint32_t at = root_; at != none;) {
            node const& x = nodes_[at];
            if (less_(key, x.key)) {
                at = x.left;
            } else if (less_(x.key, key)) {
                at = x.right;
            } else {
                found = at;
                return true;
            }
        }
        return false;
    }
    // How many equal it.
    std::size_t equal(Key const& key) const {
        id i = 0;
        return find(key, i) ? nodes_[i].count : 0;
    }
    // How many order after it.
    std::size_t above(Key const& key) const { return size() - below(key) - equal(key); }

    // The k-th smallest key added, from 0 (k below size()).
    Key const& nth(std::size_t k) const {
        std::uint32_t at = root_;
        for (;;) {
            node const& x = nodes_[at];
            std::size_t const left = total(x.left);
            if (k < left) {
                at = x.left;
            } else if (k < left + x.count) {
                return x.key;
            } else {
                k -= left + x.count;
                at = x.right;
            }
        }
    }

private:
    static constexpr std::uint32_t none = ~0u;
    struct node {
        Key key;
        std::uint32_t left, right, priority, count, total;
    };
    std::size_t total(std::uint32_t at) const { return at == none ? 0 : nodes_[at].total; }
    void recount(std::uint32_t at) {
        node& n = nodes_[at];
        n.total = static_cast<std::uint32_t>(n.count + total(n.left) + total(n.right));
    }
    std::uint32_t next_priority() {
        // xorshift: the same tree for the same keys, run after run.
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        return seed_;
    }

    std::vector<node> nodes_;
    std::vector<std::uint32_t> path_;
    std::uint32_t root_ = none;
    std::uint32_t seed_ = 2463534242u;
    Less less_;
};

} // namespace Orvex::Spreadsheet::Expression
