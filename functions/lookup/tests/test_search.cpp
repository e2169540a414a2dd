// The searches of cell ranges: the grid's walk over the existing cells of a
// column or a row, and the index a searched line keeps, which must answer what
// the walk answers, also after its cells change.
#include "book.hpp"

#include <orvex/functions/lookup.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace lookup_test {
namespace {

namespace Lookup = X::Lookup;

// The grid's walk gives exactly the existing cells of a rectangle, in row or in
// column order, across the borders of its blocks.
TEST(lookup_search, GridWalkGivesTheExistingCells) {
    book b;
    Kernel::Worksheet& ws = b.sheet();
    std::mt19937 random(7);
    std::set<std::pair<unsigned, unsigned>> cells; // (column, row)
    std::uniform_int_distribution<unsigned> column(0, 70), row(0, 4200);
    for (int i = 0; i < 3000; ++i) {
        unsigned const c = column(random), r = row(random);
        ws.GetCell(c, r);
        cells.insert({c, r});
    }
    for (int i = 0; i < 500; ++i) {
        auto it = cells.begin();
        std::advance(it, random() % cells.size());
        ws.RemoveCell(it->second, it->first);
        cells.erase(it);
    }
    ws.GetCell(255, 65535);
    cells.insert({255, 65535});
    struct area {
        unsigned c1, r1, c2, r2;
    };
    std::vector<area> areas{{0, 0, 0, 65535},   {31, 0, 32, 4200},    {5, 2047, 5, 2048},
                            {0, 100, 255, 100}, {10, 10, 60, 3000},   {64, 0, 64, 4095},
                            {0, 0, 255, 65535}, {255, 0, 255, 65535}, {3, 4000, 3, 4000}};
    auto const below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    for (int i = 0; i < 40; ++i) {
        unsigned const c1 = column(random), r1 = row(random);
        areas.push_back({c1, r1, c1 + below(40), r1 + below(3000)});
        areas.push_back({c1, r1, c1, r1 + below(3000)});
        areas.push_back({c1, r1, c1 + below(80), r1});
    }
    for (area const& a : areas)
        for (bool by_row : {true, false}) {
            std::vector<std::pair<unsigned, unsigned>> want;
            for (auto const& [c, r] : cells)
                if (a.c1 <= c && c <= a.c2 && a.r1 <= r && r <= a.r2) want.push_back({c, r});
            if (by_row)
                std::sort(want.begin(), want.end(), [](auto const& x, auto const& y) {
                    return std::make_pair(x.second, x.first) < std::make_pair(y.second, y.first);
                });
            std::vector<std::pair<unsigned, unsigned>> got;
            for (X::address2* cell : ws.get_cells(a.c1, a.r1, a.c2, a.r2, by_row))
                got.push_back({cell->get_column_index(), cell->get_row_index()});
            EXPECT_EQ(got, want) << a.c1 << "," << a.r1 << ":" << a.c2 << "," << a.r2
                                 << (by_row ? " by row" : " by column");
        }
}

// Lookups over a column and a row of mixed values, many per range so that the
// index is built and used: the same answers with and without it.
struct mixed_tables {
    book b;
    std::vector<std::string> formulas;

    explicit mixed_tables(unsigned seed) {
        std::mt19937 random(seed);
        char const* texts[] = {"a",     "B", "c",      "D",     "e",     "apple", "Apple", "É", "é",
                               "Äpfel", "ς", "\u212A", "\xC3(", "äpfel", "ÄPFEL", "Σ",     "k"};
        auto fill = [&](std::string const& where) {
            switch (random() % 6) {
            case 0:
            case 1:
                b.set(where, static_cast<double>(random() % 40) / 2);
                break;
            case 2:
                b.set(where, texts[random() % std::size(texts)]);
                break;
            case 3:
                b.at(where).SetValue(X::expression_ptr(new X::booleanx(random() % 2 == 0)));
                break;
            case 4:
                b.at(where).SetValue(X::expression_ptr(new X::error(X::error::error_na)));
                break;
            default:
                break; // left empty
            }
        };
        for (unsigned r = 1; r <= 300; ++r) {
            fill("A" + std::to_string(r));
            b.set("B" + std::to_string(r), r);
        }
        for (unsigned c = 0; c < 200; ++c) {
            std::string const letters = X::address2::convert_index(c);
            fill(letters + "5");
            b.set(letters + "6", c + 1);
        }
        std::vector<std::string> keys{
            "0",     "1",         "2.5",       "7",      "19.5",      "25",    "-1",    "\"a\"",
            "\"A\"", "\"b\"",     "\"apple\"", "\"zz\"", "\"\"",      "TRUE",  "FALSE", "Sheet1!Z1",
            "\"é\"", "\"ÄPFEL\"", "\"σ\"",     "\"K\"",  "\"\xC3(\"", "\"ä*\""};
        for (std::string const& k : keys) {
            for (char const* m : {"1", "0", "-1"}) {
                formulas.push_back("MATCH(" + k + ",Sheet1!A1:A300," + m + ")");
                formulas.push_back("MATCH(" + k + ",Sheet1!A5:GR5," + m + ")");
            }
            for (char const* exact : {"TRUE", "FALSE"}) {
                formulas.push_back("VLOOKUP(" + k + ",Sheet1!A1:B300,2," + exact + ")");
                formulas.push_back("HLOOKUP(" + k + ",Sheet1!A5:GR6,2," + exact + ")");
                formulas.push_back("VLOOKUP(" + k + ",Sheet1!A20:B250,2," + exact + ")");
            }
        }
    }

    // Every formula written anew (so it computes), its value read.
    std::vector<std::string> written(bool index) {
        X::switch_scope const indexes(Lookup::search_index(), index);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < formulas.size(); ++i) {
            std::string const where = "Sheet2!A" + std::to_string(i + 1);
            b.formula(where, "=" + formulas[i]);
            out.push_back(formulas[i] + " = " + b.value(where));
        }
        return out;
    }
    // The values as they stand (computed again where a cell they read changed).
    std::vector<std::string> read(bool index) {
        X::switch_scope const indexes(Lookup::search_index(), index);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < formulas.size(); ++i)
            out.push_back(formulas[i] + " = " + b.value("Sheet2!A" + std::to_string(i + 1)));
        return out;
    }
};

TEST(lookup_search, IndexAnswersAsTheWalk) {
    for (unsigned seed : {1u, 2u, 3u}) {
        mixed_tables t(seed);
        std::vector<std::string> const walked = t.written(false);
        EXPECT_EQ(t.written(true), walked) << "seed " << seed;
    }
}

// A change to a searched cell drops the index: the next searches see the new value.
TEST(lookup_search, IndexFollowsChanges) {
    mixed_tables t(5);
    t.written(true);
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        std::string const where = round % 2 ? "A" + std::to_string(1 + random() % 300)
                                            : X::address2::convert_index(random() % 200) + "5";
        if (round < 3)
            t.b.set(where, static_cast<double>(random() % 40) / 2);
        else
            t.b.set(where, round == 3 ? "apple" : "b");
        std::vector<std::string> const indexed = t.read(true);
        EXPECT_EQ(indexed, t.written(false)) << "after writing " << where;
    }
}

// Key cells that are formulas: the index follows what they compute.
TEST(lookup_search, IndexFollowsComputedKeys) {
    book b;
    for (int r = 1; r <= 50; ++r)
        b.formula("A" + std::to_string(r), "=C1+" + std::to_string(r));
    b.set("C1", 0.0);
    for (int i = 1; i <= 5; ++i)
        b.formula("Sheet2!A" + std::to_string(i),
                  "=MATCH(" + std::to_string(10 * i) + ",Sheet1!A1:A50,0)");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(b.value("Sheet2!A" + std::to_string(i)), std::to_string(10 * i));
    b.set("C1", 5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(b.value("Sheet2!A" + std::to_string(i)), std::to_string(10 * i - 5));
}

} // namespace
} // namespace lookup_test
