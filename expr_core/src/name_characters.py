#!/usr/bin/env python3
# Writes name_characters.cpp, the characters past ASCII that a defined name refuses, from
# Python's Unicode database (python3 name_characters.py | clang-format
# --assume-filename=name_characters.cpp > name_characters.cpp): separators (Zs, Zl, Zp), controls (Cc), format characters (Cf),
# surrogates (Cs), punctuation (P*), symbols (S*) and the noncharacters.
import unicodedata


def refused(c):
    if 0xFDD0 <= c <= 0xFDEF or (c & 0xFFFE) == 0xFFFE:
        return True
    category = unicodedata.category(chr(c))
    return category in ("Zs", "Zl", "Zp", "Cc", "Cf", "Cs") or category[0] in "PS"


ranges, start = [], None
for c in range(0x80, 0x110001):
    r = c <= 0x10FFFF and refused(c)
    if r and start is None:
        start = c
    elif not r and start is not None:
        ranges.append((start, c - 1))
        start = None

rows = []
for i in range(0, len(ranges), 4):
    rows.append("    " + " ".join("{0x%04X, 0x%04X}," % r for r in ranges[i:i + 4]))
print("""// Written by name_characters.py from Unicode %s: do not edit.
#include "name_characters.hpp"

#include <algorithm>
#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

struct span {
    char32_t first, last;
};

// Sorted, apart.
span const refused[] = {
%s
};

} // namespace

bool refused_in_name(char32_t c) {
    auto const after = std::upper_bound(std::begin(refused), std::end(refused), c,
                                        [](char32_t x, span const& s) { return x < s.first; });
    return after != std::begin(refused) && c <= std::prev(after)->last;
}

} // namespace Orvex::Spreadsheet::Expression""" % (unicodedata.unidata_version, "\n".join(rows)))
