#include <orvex/runtime/scope_exit.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

using Orvex::Spreadsheet::Expression::scope_exit;

// The work runs once as the scope ends, by its end or by an exception, and not before.
TEST(ScopeExit, RunsOnceWhenTheScopeEndsHoweverItEnds) {
    int runs = 0;
    {
        scope_exit const count([&] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
    try {
        scope_exit const count([&] { ++runs; });
        throw std::runtime_error("leaves");
    } catch (std::runtime_error const&) {
        EXPECT_EQ(runs, 2);
    }
    EXPECT_EQ(runs, 2);
}
