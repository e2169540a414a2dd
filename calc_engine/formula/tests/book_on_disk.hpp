// A workbook of an application, with a folder of its own for saving and reopening it and
// the readings the scenario tests compare: shown value, A1 text and SpreadsheetML text.
#pragma once

#include "fresh_workbook.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include <unistd.h>

namespace parser_tests {

class BookOnDisk : public ::testing::Test {
protected:
    explicit BookOnDisk(std::string const& prefix)
        : directory_(std::filesystem::temp_directory_path() /
                     (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(directory_);
        book_ = app_.Workbooks()->Add();
    }
    ~BookOnDisk() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    Interface::Worksheet* Sheet(std::string const& name) { return book_->Worksheets()->Item(name); }
    // "Sheet1!B2" or "Sheet1!B1:B2".
    Range At(std::string const& where) {
        std::size_t const bang = where.find('!');
        return Sheet(where.substr(0, bang))->Range(where.substr(bang + 1));
    }
    std::string Value(std::string const& where) { return Shown(At(where)); }
    // Writes each formula or constant at its cells, in order.
    void Enter(std::initializer_list<std::pair<char const*, char const*>> cells) {
        for (auto const& c : cells)
            At(c.first).Formula(c.second);
    }
    // Each cell shows its value ("Number 2").
    void ExpectValues(std::initializer_list<std::pair<char const*, std::string>> cells) {
        for (auto const& c : cells)
            EXPECT_EQ(Value(c.first), c.second) << c.first;
    }
    std::string A1(std::string const& where) { return At(where).Formula(); }
    // The formula as SpreadsheetML writes it.
    std::string R1C1(Range const& r) {
        Kernel::Cell& cell = *r.Worksheet()->GetKernel().GetCell(static_cast<unsigned>(r.Column()),
                                                                 static_cast<unsigned>(r.Row()));
        Kernel::CellContext at(cell);
        return (*cell.c_ptr())->xml_string(at);
    }
    std::string R1C1(std::string const& where) { return R1C1(At(where)); }
    // Value, A1 and R1C1 text of the cell.
    std::string All(std::string const& where) {
        Range const r = At(where);
        return Shown(r) + " | " + r.Formula() + " | " + R1C1(r);
    }
    void Open(std::string const& path) {
        app_.Workbooks()->Open(path);
        book_ = app_.Workbooks()->Item(app_.Workbooks()->Count() - 1);
    }
    void SaveAndReopen() {
        std::string const path =
            (directory_ / ("book" + std::to_string(++saves_) + ".xml")).string();
        book_->SaveAs(path);
        book_->Close();
        Open(path);
    }
    // A file of the folder with the text.
    std::string Write(std::string const& name, std::string const& text) {
        std::string const path = (directory_ / name).string();
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path directory_;
    int saves_ = 0;
    Interface::Application app_;
    Interface::Workbook* book_ = nullptr;
};

} // namespace parser_tests
