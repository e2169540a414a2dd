// Readable, stable names for the cases of parameterised tests, so that a failing case can be
// run again by name (--gtest_filter, ctest -R).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace Orvex::Spreadsheet::Testing {

// A test name from a case's text: letters and digits stay, a blank becomes "_", the usual
// formula characters words between "_", other bytes "x" and two hex digits; at most 64
// characters.
inline std::string case_name(std::string const& text) {
    static std::map<char, char const*> const words = {
        {'+', "plus"},   {'-', "minus"}, {'*', "times"}, {'/', "over"}, {'^', "pow"},
        {'&', "amp"},    {'=', "eq"},    {'<', "lt"},    {'>', "gt"},   {'%', "pct"},
        {':', "to"},     {',', "comma"}, {';', "semi"},  {'!', "bang"}, {'$', "abs"},
        {'"', "q"},      {'\'', "apos"}, {'.', "dot"},   {'#', "hash"}, {'{', "lbrace"},
        {'}', "rbrace"}, {'(', "lp"},    {')', "rp"},    {'?', "qm"},   {'@', "at"},
        {'[', "lb"},     {']', "rb"},    {'_', "us"}};
    std::string name;
    bool after_word = false;
    auto word = [&](std::string const& w) {
        if (!name.empty() && !after_word) name += '_';
        name += w;
        name += '_';
        after_word = true;
    };
    for (char ch : text) {
        unsigned char const byte = static_cast<unsigned char>(ch);
        if (byte < 128 && std::isalnum(byte)) {
            name += ch;
            after_word = false;
        } else if (ch == ' ') {
            name += '_'; // beside a word's own "_", a blank shows as "__"
            after_word = false;
        } else if (auto const w = words.find(ch); w != words.end()) {
            word(w->second);
        } else {
            static char const hex[] = "0123456789ABCDEF";
            word(std::string("x") + hex[byte >> 4] + hex[byte & 15]);
        }
    }
    if (name.size() > 64) name.resize(64);
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: the case's text (a member or a function of
// the case) made a name. Two cases of one suite with the same text fail the listing.
template <class Describe>
auto named_by(Describe describe) {
    return [describe](auto const& info) { return case_name(std::invoke(describe, info.param)); };
}

} // namespace Orvex::Spreadsheet::Testing
