// Circles among things that lead to others (formula cells to the cells they read, defined
// names to the names they use): the strongly connected groups (Tarjan), found from
// explicit stacks, so that a long chain costs no depth of the call stack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex::Spreadsheet::Kernel {

// A search's lists, kept to serve the next search without allocating again. What it
// walks is a class of the caller's, `walk`, with:
//   std::uint32_t const* find(Node)   the slot of a node this search has met, or null
//   void add(Node, std::uint32_t)     remembers a node met at a slot (node(slot) gives it)
//   bool enters(Node)                 whether a node not met yet is walked into
//   void successors(Node, std::vector<Node>& out)   appends those the node leads to
//   void complete(Group const&, bool circle)        a group whose successors outside it
//                                     are all complete; a circle: more than one node, or one
//                                     that leads to itself
template <class Node>
class CircleSearch {
    struct Mark {
        Node node;
        std::uint32_t low; // the lowest slot it reaches on the stack (its own: it roots a group)
        bool on_stack, self_loop;
    };

public:
    // The nodes of one group, in the order they were met.
    class Group {
    public:
        std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
        Node operator[](std::size_t i) const { return (*marks_)[begin_[i]].node; }

    private:
        friend class CircleSearch;
        Group(std::vector<Mark> const& marks, std::uint32_t const* begin, std::uint32_t const* end)
            : marks_(&marks), begin_(begin), end_(end) {}
        std::vector<Mark> const* marks_;
        std::uint32_t const* begin_;
        std::uint32_t const* end_;
    };

    // Forgets the nodes met: the next run starts afresh.
    void clear() {
        marks_.clear();
        stack_.clear();
        frames_.clear();
        pending_.clear();
    }
    // The node met at a slot, and how many the search has met.
    Node node(std::uint32_t slot) const { return marks_[slot].node; }
    std::size_t met() const { return marks_.size(); }
    // The walk's path now, from the root: each node on it leads to the next.
    std::size_t path_length() const { return frames_.size(); }
    Node on_path(std::size_t i) const { return marks_[frames_[i].slot].node; }

    // Completes every group that `root` reaches and that no earlier run of this search
    // met; `root` must not have been met.
    template <class Walk>
    void run(Node root, Walk& walk) {
        open(root, walk);
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.next < frame.end) {
                Node const next = pending_[frame.next++];
                std::uint32_t const* const met = walk.find(next);
                if (!met) {
                    if (walk.enters(next)) open(next, walk);
                    continue;
                }
                if (marks_[*met].on_stack) {
                    Mark& m = marks_[frame.slot];
                    m.low = std::min(m.low, *met);
                    if (*met == frame.slot) m.self_loop = true;
                }
                continue;
            }
            std::uint32_t const slot = frame.slot;
            pending_.resize(frame.begin);
            frames_.pop_back();
            Mark const m = marks_[slot];
            if (!frames_.empty()) {
                Mark& parent = marks_[frames_.back().slot];
                parent.low = std::min(parent.low, m.low);
            }
            if (m.low != slot) continue;
            // The node roots a group: pop it whole.
            std::size_t const end = stack_.size();
            std::size_t at = end;
            while (stack_[at - 1] != slot)
                --at;
            --at;
            for (std::size_t i = at; i < end; ++i)
                marks_[stack_[i]].on_stack = false;
            walk.complete(Group(marks_, stack_.data() + at, stack_.data() + end),
                          end - at > 1 || m.self_loop);
            stack_.resize(at);
        }
    }

private:
    struct Frame {
        std::uint32_t slot;           // the node's mark
        std::size_t begin, next, end; // its successors in pending_
    };

    template <class Walk>
    void open(Node n, Walk& walk) {
        auto const slot = static_cast<std::uint32_t>(marks_.size());
        marks_.push_back(Mark{n, slot, true, false});
        walk.add(n, slot);
        stack_.push_back(slot);
        std::size_t const begin = pending_.size();
        walk.successors(n, pending_);
        frames_.push_back(Frame{slot, begin, begin, pending_.size()});
    }

    std::vector<Mark> marks_;          // by slot: the order in which the nodes were met
    std::vector<std::uint32_t> stack_; // the slots of the groups not yet complete
    std::vector<Frame> frames_;        // the walk's path
    std::vector<Node> pending_;        // successors of the open frames, frame after frame
};

} // namespace Orvex::Spreadsheet::Kernel
