// The binary workbook format's own list of its worksheet functions
// (files/biff8_functions.txt), read once: the built-in ones by number, the add-ins, which
// files call by name, apart.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace format_functions {

// Add-in functions carry this number in binary files, with their name beside it.
constexpr int add_in_call = 255;

struct List {
    std::map<int, std::string> built_in; // number -> name
    std::set<std::string> add_ins;
};

inline List const& list() {
    static List const list = [] {
        List out;
        std::ifstream in(ORVEX_FORMULA_FIXTURES "/biff8_functions.txt");
        EXPECT_TRUE(in) << "no list of the format's functions";
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            int number = -1;
            std::string name, rest;
            fields >> number >> name;
            EXPECT_TRUE(!fields.fail() && !(fields >> rest)) << line;
            EXPECT_TRUE(number >= 0 && number <= 367) << line;
            if (number == add_in_call)
                EXPECT_TRUE(out.add_ins.insert(name).second) << line;
            else
                EXPECT_TRUE(out.built_in.emplace(number, name).second) << line;
        }
        return out;
    }();
    return list;
}

} // namespace format_functions
