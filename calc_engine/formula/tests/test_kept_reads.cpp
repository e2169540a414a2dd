// Functions over a long range filled down, as a formula group places its one tree at every row
// in turn: a range that grows with the fill, or one range that every member reads, over
// numbers, texts, truth values, empty cells, error values and formulas. Each member shows what
// a plain walk of its cells shows (kept reads off), and the cells read grow with the rows, not
// with their square; also after a value inside the range changed.
#include "test_grid.hpp"

#include <orvex/expression/collectors.hpp>
#include <orvex/functions/database.hpp>
#include <orvex/functions/lookup.hpp>
#include <orvex/functions/math.hpp>
#include <orvex/functions/statistical.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace test_grid;

namespace {

expression_ptr make(std::string const& name, std::vector<expression_ptr> const& arguments) {
    for (function_library const* library :
         {&statistical_functions(), &math_functions(), &lookup_functions(), &database_functions()})
        for (function_implementation const& entry : *library)
            if (name == entry.name) return expression_ptr(entry.create(arguments));
    ADD_FAILURE() << "no function " << name;
    return expression_ptr(new error(error::error_name));
}

expression_ptr n(double v) {
    return expression_ptr(new number(v));
}
expression_ptr s(std::string const& text) {
    return expression_ptr(new Orvex::Spreadsheet::Expression::string(text));
}

std::string shown(expression const& v) {
    char text[40] = "";
    if (is<number>(v)) {
        std::snprintf(text, sizeof text, "%a", as<number>(v).c_double());
        return text;
    }
    if (is<Orvex::Spreadsheet::Expression::string>(v))
        return '"' + as<Orvex::Spreadsheet::Expression::string>(v).text() + '"';
    if (is<error>(v)) return as<error>(v).std_string();
    if (is<booleanx>(v)) return as<booleanx>(v).c_bool() ? "TRUE" : "FALSE";
    return v.type();
}

// Criteria that the grouped values answer, and ones a walk answers (wildcards).
char const* const indexed_criteria[] = {">2",  "<=1.5", "<>t3", ">=T5",  "=",  "<>",
                                        "",    "TRUE",  "<5",   "t4",    "=7", "<tz",
                                        ">=0", "<>2.5", "äb",   "<FALSE"};
char const* const walked_criteria[] = {"t*", "?5", "<>t~*", "*"};

// One function filled down: its name and its arguments, each the rows' range that grows
// (R: R1C1:RC1), the whole range (W: R1C1:RnC1), the row's own cell (X: RC1), the sum column's
// cells (S: whole; B: its first cell), both columns (T), the row's criterion (C) or a number.
struct filled {
    char const* name;
    std::vector<char const*> arguments;
};

filled const functions[] = {
    {"LARGE", {"R", "2"}},
    {"SMALL", {"R", "3"}},
    {"MEDIAN", {"R"}},
    {"MEDIAN", {"W"}},
    {"MODE", {"R"}},
    {"PERCENTILE", {"R", "0.3"}},
    {"QUARTILE", {"R", "3"}},
    {"PERCENTRANK", {"W", "X"}},
    {"RANK", {"X", "R"}},
    {"RANK", {"X", "W"}},
    {"RANK", {"X", "W", "1"}},
    {"COUNTIF", {"R", "X"}},
    {"COUNTIF", {"W", "X"}},
    {"COUNTIF", {"R", "C"}},
    {"COUNTIF", {"W", "C"}},
    {"COUNTBLANK", {"R"}},
    {"SUMIF", {"W", "X", "S"}},
    {"SUMIF", {"R", "X", "B"}},
    {"SUMIF", {"W", "X"}},
    {"VLOOKUP", {"X", "T", "2", "0"}},
    {"MATCH", {"X", "W", "0"}},
    {"MATCH", {"X", "W", "1"}},
    {"LOOKUP", {"X", "W", "S"}},
};

// The sheet: column A the data, column B the sum cells; with `errors`, an error value in each
// three quarters down.
void fill(Sheet& sheet, unsigned rows, bool errors) {
    for (unsigned r = 0; r < rows; ++r) {
        unsigned const kind = r * 7919u % 23u;
        double const x = 0.25 * (r * 31u % 37u) - 3 + (r % 5 == 0 ? 0.1 : 0);
        bool const error_row = errors && r == rows * 3 / 4;
        Cell* const a = kind == 22 && !error_row ? nullptr : &sheet.at(0, r);
        if (!a)
            ; // no cell
        else if (error_row)
            a->set_value(expression_ptr(new error(error::error_na)));
        else if (kind < 12)
            a->set_value(n(x));
        else if (kind < 15)
            a->set_value(s((r % 2 ? "t" : "T") + std::to_string(r % 11)));
        else if (kind == 15)
            a->set_value(s(r % 2 ? "äB" : "ÄB"));
        else if (kind == 16)
            a->set_value(s(std::to_string(r % 7)));
        else if (kind == 17)
            a->set_value(expression_ptr(new booleanx(r % 3 == 0)));
        else if (kind < 20)
            a->set_formula(make("ABS", {n(-x)}));
        else if (kind == 20)
            a->set_value(expression_ptr()); // an existing empty cell
        Cell& b = sheet.at(1, r);
        if (errors && r == rows * 3 / 4 + 7)
            b.set_value(expression_ptr(new error(error::error_divby0)));
        else if (r % 3 == 0)
            b.set_formula(make("ABS", {n(1.0 * (r % 13))}));
        else if (r % 17 == 4)
            b.set_value(s("text"));
        else
            b.set_value(n(0.5 * (r % 29)));
    }
}

// How often the values of the existing cells of a column's first rows were asked for.
long reads_of(Sheet& sheet, unsigned column, unsigned rows) {
    long total = 0;
    for (unsigned r = 0; r < rows; ++r)
        if (Cell* const cell = sheet.find(column, r)) total += cell->reads();
    return total;
}

class KeptReads : public ::testing::TestWithParam<std::size_t> {
protected:
    ~KeptReads() override { kept_reads().set(true); }

    // The function filled down over `rows` rows: every member's value, and how many of the
    // sheet's cells were read. With `plain`, reads are not kept and only every `step`-th
    // member is computed.
    std::vector<std::string> Fill(Sheet& sheet, unsigned rows, char const* const* criteria,
                                  std::size_t criteria_count, bool plain, unsigned step,
                                  long* counted = nullptr) {
        filled const& f = functions[GetParam()];
        auto const running = boost::make_shared<static_range2>(sheet, rectangle{0, 0, 0, 0});
        running->set_unlinked();
        auto const own = boost::make_shared<single_reference2>(sheet, 0, 0);
        std::vector<expression_ptr> given;
        std::size_t criterion_at = std::size_t(-1);
        for (std::string const argument : f.arguments) {
            if (argument == "R")
                given.push_back(running);
            else if (argument == "W")
                given.push_back(
                    boost::make_shared<static_range2>(sheet, rectangle{0, 0, 0, rows - 1}));
            else if (argument == "X")
                given.push_back(own);
            else if (argument == "S")
                given.push_back(
                    boost::make_shared<static_range2>(sheet, rectangle{1, 0, 1, rows - 1}));
            else if (argument == "T")
                given.push_back(
                    boost::make_shared<static_range2>(sheet, rectangle{0, 0, 1, rows - 1}));
            else if (argument == "B")
                given.push_back(boost::make_shared<static_range2>(sheet, rectangle{1, 0, 1, 0}));
            else if (argument == "C")
                criterion_at = given.size(), given.push_back(s(""));
            else
                given.push_back(n(std::stod(argument)));
        }
        expression_ptr const call = make(f.name, given);
        formula::arguments& arguments = dynamic_cast<formula&>(*call).args();
        kept_reads().set(!plain);
        long const before = reads_of(sheet, 0, rows) + reads_of(sheet, 1, rows);
        std::vector<std::string> out;
        Cell& here = sheet.at(5, rows + 1);
        for (unsigned r = 0; r < rows; ++r) {
            if (plain && r % step != 0 && r + 1 != rows) {
                out.emplace_back();
                continue;
            }
            running->reposition(rectangle{0, 0, 0, r});
            own->reposition(0, r);
            if (criterion_at != std::size_t(-1))
                arguments[criterion_at] = s(criteria[r % criteria_count]);
            out.push_back(shown((*call)(here)));
        }
        kept_reads().set(true);
        if (counted) *counted = reads_of(sheet, 0, rows) + reads_of(sheet, 1, rows) - before;
        return out;
    }

    void ExpectSame(std::vector<std::string> const& kept, std::vector<std::string> const& plain,
                    std::string const& what) {
        ASSERT_EQ(kept.size(), plain.size());
        unsigned shown_count = 0;
        for (std::size_t r = 0; r < kept.size() && shown_count < 5; ++r)
            if (!plain[r].empty() && kept[r] != plain[r]) {
                ADD_FAILURE() << functions[GetParam()].name << " #" << GetParam() << ", " << what
                              << ", row " << r + 1 << ": " << kept[r] << ", walking: " << plain[r];
                ++shown_count;
            }
    }
};

TEST_P(KeptReads, ShowWhatWalksShowAndReadLinearly) {
    filled const& f = functions[GetParam()];
    std::string const name = f.name + (" #" + std::to_string(GetParam()));
    long reads[2] = {0, 0};
    for (unsigned size : {0u, 1u}) {
        unsigned const rows = size ? 4000 : 2000;
        // The larger size counts its reads; the smaller one also shows error values, a
        // change and the criteria a walk answers.
        for (bool errors : {false, true}) {
            if (size && errors) continue;
            Book book;
            Sheet& sheet = book.add("Data");
            fill(sheet, rows, errors);
            std::string const what = std::to_string(rows) + " rows" + (errors ? ", errors" : "");
            std::size_t const indexed = std::size(indexed_criteria);
            ExpectSame(Fill(sheet, rows, indexed_criteria, indexed, false, 1,
                            errors ? nullptr : &reads[size]),
                       Fill(sheet, rows, indexed_criteria, indexed, true, 97), what);
            if (size) continue;
            // A value inside the range, and a sum cell, change: every member shows it.
            sheet.at(0, rows / 3).set_value(n(2.75));
            sheet.at(0, rows / 3 + 1).set_value(s("t4"));
            sheet.at(1, rows / 2).set_value(n(1e3));
            ExpectSame(Fill(sheet, rows, indexed_criteria, indexed, false, 1),
                       Fill(sheet, rows, indexed_criteria, indexed, true, 89), what + ", changed");
            if (!errors && std::count(f.arguments.begin(), f.arguments.end(), std::string("C")))
                ExpectSame(Fill(sheet, rows, walked_criteria, std::size(walked_criteria), false, 1),
                           Fill(sheet, rows, walked_criteria, std::size(walked_criteria), true, 83),
                           what + ", wildcards");
        }
    }
    EXPECT_LE(reads[1], reads[0] * 22 / 10 + 2000)
        << name << " read " << reads[0] << " cells at 2,000 rows and " << reads[1] << " at 4,000";
    EXPECT_LE(reads[1], 8 * 4000) << name;
}

INSTANTIATE_TEST_SUITE_P(Functions, KeptReads,
                         ::testing::Range(std::size_t(0), std::size(functions)));

} // namespace
