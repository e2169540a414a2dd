// Formulas written at their places in a workbook, each with the values it shows: checked as
// written, then in the workbook saved as SpreadsheetML and opened again.
#pragma once

#include "fresh_workbook.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace parser_tests {

struct BookCase {
    char const* where; // a cell, or the rectangle of an array formula
    char const* formula;
    char const* expected; // columns joined by "," and rows by ";"
};

// A file in the temporary folder, named for its test and this process.
inline std::string Scratch(std::string const& prefix, std::string const& name) {
    return (std::filesystem::temp_directory_path() /
            (prefix + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The values of a place, columns joined by "," and rows by ";".
inline std::string Values(Interface::Workbook& book, std::string const& where) {
    return Joined(book.Range(where));
}

// Writes each formula or constant at its place, in order.
inline void Enter(Interface::Workbook& book,
                  std::initializer_list<std::pair<char const*, char const*>> places) {
    for (auto const& p : places)
        book.Range(p.first).Formula(p.second);
}

// The first cell of a place.
inline std::string FirstCell(std::string const& where) {
    return where.substr(0, where.find(':'));
}

// Writes every case's formula, then checks each one's values and keeps its formula text as
// read back; saves the workbook as `path` and opens it in `again`, where the texts and values
// are the same. The workbook opened again.
template <class Cases>
Interface::Workbook& CheckCasesSavedAndReopened(Interface::Workbook& book, Cases const& cases,
                                                std::string const& path,
                                                Interface::Application& again) {
    std::vector<std::string> texts;
    for (BookCase const& c : cases)
        book.Range(c.where).Formula(c.formula);
    for (BookCase const& c : cases) {
        EXPECT_EQ(Values(book, c.where), c.expected) << c.where << " " << c.formula;
        texts.push_back(book.Range(FirstCell(c.where)).Formula());
    }
    book.SaveAs(path);
    again.Workbooks()->Open(path);
    Interface::Workbook& reopened = *again.Workbooks()->Item(0);
    std::size_t i = 0;
    for (BookCase const& c : cases) {
        EXPECT_EQ(reopened.Range(FirstCell(c.where)).Formula(), texts[i++]) << c.where;
        EXPECT_EQ(Values(reopened, c.where), c.expected)
            << c.where << " " << c.formula << " reopened";
    }
    return reopened;
}

} // namespace parser_tests
