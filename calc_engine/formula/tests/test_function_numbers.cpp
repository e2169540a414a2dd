// The function table's numbers of the binary workbook format's built-in functions
// against the format's own list (files/biff8_functions.txt), and the table's lookup
// by number.
#include "format_functions.hpp"

#include <orvex/formula/implementations.hpp>
#include <orvex/language/function_table.hpp>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace Orvex::Spreadsheet::Expression;
using Orvex::Spreadsheet::FormulaParser::ArityTable;
using Orvex::Spreadsheet::FormulaParser::FunctionWords;
using Orvex::Spreadsheet::FormulaParser::Implementations;

using format_functions::add_in_call;

bool called(function_entry const& row, std::string const& name) {
    return name == row.name || (row.alias && name == row.alias);
}

// The numbered rows of a table, each the format's function of its number, which the
// table finds by the number; a row without a number (add_in) is any function binary files
// call by name, the format's add-ins and functions the format lacks alike. Their count.
std::size_t check_numbered(std::vector<function_entry> const& rows, ArityTable const& table) {
    format_functions::List const& list = format_functions::list();
    std::size_t numbered = 0;
    for (function_entry const& row : rows) {
        if (row.biff_number == add_in) continue;
        std::string const where = row.name;
        ++numbered;
        auto const it = list.built_in.find(row.biff_number);
        if (it == list.built_in.end()) {
            ADD_FAILURE() << where << ": " << row.biff_number << " is no function";
            continue;
        }
        EXPECT_TRUE(called(row, it->second))
            << where << ": " << row.biff_number << " is " << it->second;
        function_entry const* found = table.FindBiffNumber(row.biff_number);
        if (!found) {
            ADD_FAILURE() << where << " is not found by " << row.biff_number;
            continue;
        }
        EXPECT_STREQ(found->name, row.name) << where;
    }
    return numbered;
}

TEST(FunctionNumbers, EveryNumberedRowHasTheFormatsNumber) {
    format_functions::List const& list = format_functions::list();
    ASSERT_EQ(list.built_in.size(), 247u);
    ASSERT_EQ(list.add_ins.size(), 93u);
    EXPECT_EQ(check_numbered(FunctionWords(), ArityTable::Get()), 209u);
}

// A function the format lacks, without a number, passes beside the numbered ones; a wrong
// number does not.
TEST(FunctionNumbers, AFunctionTheFormatLacksHasNoNumber) {
    std::vector<function_entry> const rows{
        {"SUM", variable_arguments, false, false, 4, nullptr},
        {"NOTINTHEFORMAT", 1, false, false, add_in, nullptr},
    };
    EXPECT_EQ(check_numbered(rows, ArityTable(rows)), 1u);
    std::vector<function_entry> const wrong{{"SUM", variable_arguments, false, false, 5, nullptr}};
    EXPECT_NONFATAL_FAILURE(check_numbered(wrong, ArityTable(wrong)), "SUM: 5 is");
}

// Every function of the format's list that the engine has is reachable: the
// built-in ones by their numbers, TDIST included, the add-ins by name only.
TEST(FunctionNumbers, EveryFunctionTheEngineHasIsReachable) {
    format_functions::List const& list = format_functions::list();
    ArityTable const& table = ArityTable::Get();
    std::size_t reached = 0;
    for (auto const& [number, name] : list.built_in) {
        function_entry const* by_name = table.Find(name);
        function_entry const* by_number = table.FindBiffNumber(number);
        if (!by_name) {
            EXPECT_EQ(by_number, nullptr) << number << " " << name;
            continue;
        }
        ++reached;
        ASSERT_NE(by_number, nullptr) << number << " " << name;
        EXPECT_EQ(Implementations::Get().CreatorOf(*by_number),
                  Implementations::Get().CreatorOf(*by_name))
            << number << " " << name;
        EXPECT_EQ(by_number->slots, by_name->slots) << number << " " << name;
    }
    EXPECT_EQ(reached, 209u);
    std::size_t named = 0;
    for (std::string const& name : list.add_ins) {
        function_entry const* row = table.Find(name);
        if (!row) continue;
        ++named;
        EXPECT_EQ(row->biff_number, add_in) << name;
    }
    EXPECT_EQ(named, 84u);

    function_entry const* tdist = table.FindBiffNumber(301);
    ASSERT_NE(tdist, nullptr);
    EXPECT_STREQ(tdist->name, "TDIST");
    EXPECT_EQ(tdist->slots, 3);
    function_entry const* edate = table.Find("EDATE");
    ASSERT_NE(edate, nullptr);
    EXPECT_NE(Implementations::Get().CreatorOf(*edate), nullptr);
}

// A number finds its row (not a copy made for an alias); numbers without a
// function, the add-in call and numbers outside the format find nothing.
TEST(FunctionNumbers, LookupByNumber) {
    ArityTable const& table = ArityTable::Get();
    struct Case {
        int number;
        char const* name;
        int slots;
    } const cases[] = {
        {0, "COUNT", variable_arguments},
        {1, "IF", 3},
        {4, "SUM", variable_arguments},
        {19, "PI", 0},
        {28, "LOOKUP", 3},
        {70, "WEEKDAY", 2},
        {167, "IPMT", 6},
        {261, "ERRORTYPE", 1},
        {351, "DATEDIF", 3},
        {354, "ROMAN", 2},
        {367, "VARA", variable_arguments},
    };
    for (Case const& c : cases) {
        function_entry const* row = table.FindBiffNumber(c.number);
        ASSERT_NE(row, nullptr) << c.number;
        EXPECT_STREQ(row->name, c.name) << c.number;
        EXPECT_EQ(row->slots, c.slots) << c.number;
        EXPECT_NE(Implementations::Get().CreatorOf(*row), nullptr) << c.number;
    }
    for (int number : {-1, 53, 199, 205, 252, add_in_call, 368, 1 << 16, 1 << 30})
        EXPECT_EQ(table.FindBiffNumber(number), nullptr) << number;
}

// In a table of its own: a row and its alias share the number, and the number
// finds the row under its own name; add-in rows and operators have no number.
TEST(FunctionNumbers, AnAliasKeepsItsRowsNumber) {
    ArityTable const t({
        {"EDATE", 2, false, false, add_in, nullptr},
        {"ERRORTYPE", 1, false, false, 261, "ERROR.TYPE"},
        {"SUM", variable_arguments, false, false, 4, nullptr},
    });
    ASSERT_NE(t.FindBiffNumber(261), nullptr);
    EXPECT_STREQ(t.FindBiffNumber(261)->name, "ERRORTYPE");
    ASSERT_NE(t.FindBiffNumber(4), nullptr);
    EXPECT_STREQ(t.FindBiffNumber(4)->name, "SUM");
    for (int number : {-1, 0, 3, 5, 255})
        EXPECT_EQ(t.FindBiffNumber(number), nullptr) << number;
    EXPECT_NE(t.Find("edate"), nullptr);
}

} // namespace
