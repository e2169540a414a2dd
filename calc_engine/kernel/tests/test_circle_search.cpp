/*
 * Runs CircleSearch over small hand-written graphs and two huge ones, comparing the groups it
 * reports, in order, with the expected text. Graph is both the input and the recorder: the search
 * asks it for slots, entry and successors, and hands it each finished group. Groups drives the
 * search from each root not yet given a slot and returns the recorded texts.
 */
#include <orvex/kernel/circle_search.hpp>

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using Orvex::Spreadsheet::Kernel::CircleSearch;

namespace {

// Nodes 0..n-1 with their successors; a group prints as its nodes, "*" after a circle.
struct Graph {
    std::vector<std::vector<int>> edges;
    std::vector<int> skipped; // nodes not walked into
    std::unordered_map<int, std::uint32_t> slots;
    std::vector<std::string> groups;

    // Null means no slot is stored for n. The pointer outlasts later add calls, since an
    // unordered_map's rehash doesn't move its elements.
    std::uint32_t const* find(int n) const {
        auto const found = slots.find(n);
        return found == slots.end() ? nullptr : &found->second;
    }
    void add(int n, std::uint32_t slot) { slots.emplace(n, slot); }
    bool enters(int n) const {
        for (int s : skipped)
            if (s == n) return false;
        return true;
    }
    void successors(int n, std::vector<int>& out) const {
        out.insert(out.end(), edges[n].begin(), edges[n].end());
    }
    void complete(CircleSearch<int>::Group const& group, bool circle) {
        std::string text;
        for (std::size_t i = 0; i < group.size(); ++i)
            text += std::to_string(group[i]);
        groups.push_back(text + (circle ? "*" : ""));
    }
};

// Takes the graph by value, so slots and groups filled here never reach the caller's copy, which
// can be run again.
std::vector<std::string> Groups(Graph g, std::vector<int> const& roots) {
    CircleSearch<int> search;
    for (int root : roots)
        if (!g.find(root)) search.run(root, g);
    return g.groups;
}

} // namespace

// Groups complete after every group they reach, a circle whole.
TEST(CircleSearch, GroupsCompleteAfterWhatTheyReach) {
    // In the fourth case 0 leads to 1, 1 to 2, and 2 back to 1 and on to 3, so "3" completes
    // first, then "12*", then "0".
    struct Case {
        std::vector<std::vector<int>> edges;
        std::vector<int> skipped, roots;
        std::vector<std::string> groups;
    } const cases[] = {
        {{{1}, {2}, {}}, {}, {0}, {"2", "1", "0"}},
        {{{0}}, {}, {0}, {"0*"}},
        {{{1}, {2}, {0}}, {}, {0}, {"012*"}},
        {{{1}, {2}, {1, 3}, {}}, {}, {0}, {"3", "12*", "0"}},
        {{{1, 2}, {3}, {3}, {}}, {}, {0}, {"3", "1", "2", "0"}},
        {{{1}, {}, {1}}, {}, {0, 2}, {"1", "0", "2"}},
        {{{1}, {0}, {1}}, {}, {2}, {"10*", "2"}},
        {{{1}, {2}, {0}}, {2}, {0}, {"1", "0"}},
    };
    for (Case const& c : cases) {
        Graph g;
        g.edges = c.edges;
        g.skipped = c.skipped;
        EXPECT_EQ(Groups(g, c.roots), c.groups);
    }
}

// A chain of a million nodes and a circle as long: no depth of the call stack per link.
TEST(CircleSearch, LongChainAndLongCircle) {
    constexpr int n = 1000000;
    Graph g;
    g.edges.resize(n);
    for (int i = 0; i + 1 < n; ++i)
        g.edges[i].push_back(i + 1);
    std::vector<std::string> const chain = Groups(g, {0});
    // Fatal on mismatch, because front() and back() need a non-empty vector.
    ASSERT_EQ(chain.size(), std::size_t(n));
    EXPECT_EQ(chain.front(), std::to_string(n - 1));
    EXPECT_EQ(chain.back(), "0");
    g.edges[n - 1].push_back(0);
    std::vector<std::string> const circle = Groups(g, {0});
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_EQ(circle[0].back(), '*');
}
