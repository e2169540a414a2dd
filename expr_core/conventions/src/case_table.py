#!/usr/bin/env python3
# Writes case_table.cpp, what Unicode's character database says of each character's case, from
# the files of Debian's package unicode-data (/usr/share/unicode, or the folder given):
#   python3 case_table.py [FOLDER] > case_table.cpp
#   python3 case_table.py --check case_table.cpp [FOLDER]   (fails when the file differs)
# UnicodeData.txt gives the general category (a letter is L*) and the simple upper- and
# lower-case mappings, CaseFolding.txt the simple folding (statuses C and S),
# DerivedCoreProperties.txt the properties Cased and Case_Ignorable of the final sigma's rule.
# A span holds characters of one kind; where upper- and lower-case letters alternate, a span
# of pairs holds them all.
import os
import re
import sys

LETTER, CASED, IGNORABLE, PAIRS = 1, 2, 4, 8
UPPER_OF_PAIR, LOWER_OF_PAIR = (0, 1, 1), (-1, 0, 0)


def read(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return f.read().splitlines()


def fields(lines):
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if line:
            yield [f.strip() for f in line.split(";")]


def code_points(text):
    first, _, last = text.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def table(folder):
    letters, upper, lower, fold = set(), {}, {}, {}
    first = None
    for f in (line.split(";") for line in read(folder, "UnicodeData.txt")):
        c = int(f[0], 16)
        if f[1].endswith(", First>"):
            first = c
            continue
        for x in range(first, c + 1) if f[1].endswith(", Last>") else (c,):
            if f[2].startswith("L"):
                letters.add(x)
        if f[12]:
            upper[c] = int(f[12], 16)
        if f[13]:
            lower[c] = int(f[13], 16)
    for c, status, mapping in (f[:3] for f in fields(read(folder, "CaseFolding.txt"))):
        if status in ("C", "S"):
            fold[int(c, 16)] = int(mapping, 16)
    cased, ignorable = set(), set()
    lines = read(folder, "DerivedCoreProperties.txt")
    for r, name in (f[:2] for f in fields(lines)):
        if name in ("Cased", "Case_Ignorable"):
            (cased if name == "Cased" else ignorable).update(code_points(r))
    version = re.search(r"-(\d+\.\d+\.\d+)\.txt", lines[0]).group(1)

    def kind(c):
        shift = (upper.get(c, c) - c, lower.get(c, c) - c, fold.get(c, c) - c)
        traits = (LETTER * (c in letters) | CASED * (c in cased) | IGNORABLE * (c in ignorable))
        return shift, traits

    def pair_at(c):
        (s0, t0), (s1, t1) = kind(c), kind(c + 1)
        return s0 == UPPER_OF_PAIR and s1 == LOWER_OF_PAIR and t0 == t1

    shifts, spans, c = [(0, 0, 0)], [], 0
    while c <= 0x10FFFF:
        shift, traits = kind(c)
        if pair_at(c):
            last = c + 1
            while pair_at(last + 1) and kind(last + 1)[1] == traits:
                last += 2
            spans.append((c, last, 0, traits | PAIRS))
        elif shift == (0, 0, 0) and traits == 0:
            c += 1
            continue
        else:
            last = c
            while last < 0x10FFFF and kind(last + 1) == (shift, traits) and not pair_at(last + 1):
                last += 1
            if shift not in shifts:
                shifts.append(shift)
            spans.append((c, last, shifts.index(shift), traits))
        c = last + 1
    return version, shifts, spans


def traits_text(traits):
    names = [n for bit, n in ((LETTER, "letter"), (CASED, "cased"), (IGNORABLE, "ignorable"),
                              (PAIRS, "pairs")) if traits & bit]
    return " | ".join(names) or "0"


def block_starts(spans):
    # For each block of 128 code points below U+10000, and the end, the first span that
    # reaches into it or past it.
    starts, i = [], 0
    for block in range(0, 0x10000 + 1, 128):
        while i < len(spans) and spans[i][1] < block:
            i += 1
        starts.append(i)
    return starts


def source(folder):
    version, shifts, spans = table(folder)
    starts = block_starts(spans)
    start_rows = "\n".join("    " + " ".join("%d," % n for n in starts[i:i + 16])
                           for i in range(0, len(starts), 16))
    shift_rows = "\n".join("    " + " ".join("{%d, %d, %d}," % s for s in shifts[i:i + 6])
                           for i in range(0, len(shifts), 6))
    span_rows = "\n".join("    {0x%04X, 0x%04X, %d, %s}," % (first, last, shift, traits_text(t))
                          for first, last, shift, t in spans)
    return """// Written by case_table.py from Unicode %s: do not edit.
#include "case_table.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

// What a character's upper-case, lower-case and folded forms add to it.
struct shift {
    std::int32_t upper, lower, fold;
};

// clang-format off
shift const shifts[] = {
%s
};

// Characters of one kind: the same shift and traits. In a span of pairs, a character at an
// even offset from the first is an upper-case letter, the next its lower-case form.
struct span {
    char32_t first, last;
    std::uint16_t shift;
    std::uint8_t traits;
};

constexpr std::uint8_t letter = case_letter, cased = case_cased, ignorable = case_ignorable,
                       pairs = 8;

// Sorted, apart.
span const spans[] = {
%s
};

// Where the spans of each block of 128 characters below U+10000 begin: a character's span is
// among those from its block's start to the next block's, both included.
std::uint16_t const block_start[] = {
%s
};
// clang-format on

char32_t shifted(char32_t c, std::int32_t by) {
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + by);
}

} // namespace

letter_case case_of(char32_t c) {
    span const* first = std::begin(spans);
    span const* last = std::end(spans);
    if (c < 0x10000) {
        first += block_start[c >> 7];
        last = std::min(last, std::begin(spans) + block_start[(c >> 7) + 1] + 1);
    }
    auto const after =
        std::upper_bound(first, last, c, [](char32_t x, span const& s) { return x < s.first; });
    if (after == first || c > std::prev(after)->last) return {c, c, c, 0};
    span const& s = *std::prev(after);
    if (s.traits & pairs) {
        char32_t const upper = c - ((c - s.first) & 1);
        return {upper, upper + 1, upper + 1, static_cast<unsigned>(s.traits & ~pairs)};
    }
    shift const& d = shifts[s.shift];
    return {shifted(c, d.upper), shifted(c, d.lower), shifted(c, d.fold), s.traits};
}

} // namespace Orvex::Spreadsheet::Expression
""" % (version, shift_rows, span_rows, start_rows)


def main(args):
    check = None
    if args[:1] == ["--check"]:
        if len(args) < 2:
            sys.exit("usage: case_table.py [--check FILE] [FOLDER]")
        check, args = args[1], args[2:]
    text = source(args[0] if args else "/usr/share/unicode")
    if check is None:
        sys.stdout.write(text)
        return 0
    with open(check, encoding="utf-8") as f:
        if f.read() != text:
            print("%s differs from what case_table.py writes: write it anew" % check,
                  file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
