#!/usr/bin/env python3
# Writes the engine's two Unicode tables, both from one version of Unicode's character database
# as Debian's package unicode-data installs it (/usr/share/unicode, or the folder given by
# --data or ORVEX_UNICODE_DATA):
# - case_table.cpp, what the database says of each character's case: UnicodeData.txt gives the
#   general category (a letter is L*) and the simple upper- and lower-case mappings,
#   CaseFolding.txt the simple folding (statuses C and S), DerivedCoreProperties.txt the
#   properties Cased and Case_Ignorable of the final sigma's rule. A span holds characters of
#   one kind; where upper- and lower-case letters alternate, a span of pairs holds them all.
# - name_characters.cpp, the characters past ASCII that a defined name refuses: by their
#   general category in UnicodeData.txt, separators (Zs, Zl, Zp), controls (Cc), format
#   characters (Cf), surrogates (Cs), punctuation (P*) and symbols (S*); and the
#   noncharacters. Characters the database does not list (Cn) pass.
# Each file's first lines name the version and the SHA-256 of the text below them.
#   python3 unicode_tables.py [--data FOLDER] [--tables FOLDER]           (writes both)
#   python3 unicode_tables.py --check [--data FOLDER] [--tables FOLDER]
# --check fails when a file's text does not match its own digest; where the data is the
# version a file names, it also fails when the file differs from what this script writes.
# Without the data it checks the digests alone and says which files of the data are missing.
# --tables is the folder of the files, this script's own by default.
import hashlib
import os
import re
import sys

DATA = ("UnicodeData.txt", "CaseFolding.txt", "DerivedCoreProperties.txt")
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
    letters, refused, upper, lower, fold = set(), set(), {}, {}, {}
    first = None
    for f in (line.split(";") for line in read(folder, "UnicodeData.txt")):
        c = int(f[0], 16)
        if f[1].endswith(", First>"):
            first = c
            continue
        for x in range(first, c + 1) if f[1].endswith(", Last>") else (c,):
            if f[2].startswith("L"):
                letters.add(x)
            if f[2] in ("Zs", "Zl", "Zp", "Cc", "Cf", "Cs") or f[2][0] in "PS":
                refused.add(x)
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
    version = data_version(folder, lines)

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
    return version, shifts, spans, refused


def data_version(folder, lines=None):
    if lines is None:
        with open(os.path.join(folder, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
            lines = [f.readline()]
    found = re.search(r"-(\d+\.\d+\.\d+)\.txt", lines[0])
    if not found:
        sys.exit("%s: DerivedCoreProperties.txt names no version" % folder)
    return found.group(1)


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


def case_body(shifts, spans):
    starts = block_starts(spans)
    start_rows = "\n".join("    " + " ".join("%d," % n for n in starts[i:i + 16])
                           for i in range(0, len(starts), 16))
    shift_rows = "\n".join("    " + " ".join("{%d, %d, %d}," % s for s in shifts[i:i + 6])
                           for i in range(0, len(shifts), 6))
    span_rows = "\n".join("    {0x%04X, 0x%04X, %d, %s}," % (first, last, shift, traits_text(t))
                          for first, last, shift, t in spans)
    return """#include "case_table.hpp"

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
""" % (shift_rows, span_rows, start_rows)


def name_body(refused):
    def refuses(c):
        return c in refused or 0xFDD0 <= c <= 0xFDEF or (c & 0xFFFE) == 0xFFFE

    ranges, start = [], None
    for c in range(0x80, 0x110001):
        r = c <= 0x10FFFF and refuses(c)
        if r and start is None:
            start = c
        elif not r and start is not None:
            ranges.append((start, c - 1))
            start = None
    rows = "\n".join("    " + " ".join("{0x%04X, 0x%04X}," % r for r in ranges[i:i + 4])
                     for i in range(0, len(ranges), 4))
    return """#include "name_characters.hpp"

#include <algorithm>
#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

struct span {
    char32_t first, last;
};

// Sorted, apart.
// clang-format off
span const refused[] = {
%s
};
// clang-format on

} // namespace

bool refused_in_name(char32_t c) {
    auto const after = std::upper_bound(std::begin(refused), std::end(refused), c,
                                        [](char32_t x, span const& s) { return x < s.first; });
    return after != std::begin(refused) && c <= std::prev(after)->last;
}

} // namespace Orvex::Spreadsheet::Expression
""" % rows


HEADER = re.compile(r"// Written by unicode_tables.py from Unicode (\S+): do not edit\.\n"
                    r"// SHA-256 of what follows: ([0-9a-f]{64})\n")


def with_header(version, body):
    return ("// Written by unicode_tables.py from Unicode %s: do not edit.\n"
            "// SHA-256 of what follows: %s\n" %
            (version, hashlib.sha256(body.encode("utf-8")).hexdigest())) + body


def tables(folder):
    version, shifts, spans, refused = table(folder)
    return {"case_table.cpp": with_header(version, case_body(shifts, spans)),
            "name_characters.cpp": with_header(version, name_body(refused))}


def missing_data(folder):
    return [name for name in DATA if not os.path.isfile(os.path.join(folder, name))]


def no_data(folder, missing):
    return ("no Unicode data in %s: %s missing (Debian's package unicode-data installs it; "
            "--data or ORVEX_UNICODE_DATA names another folder)" % (folder, ", ".join(missing)))


def check(data, folder):
    # A file must match its own digest; where the data here is the version it names, it
    # must also be what this script writes from that data. Without data, the digests alone.
    missing = missing_data(data)
    if missing:
        print(no_data(data, missing) + ": the tables are checked by their digests only")
    installed, failed, written = None if missing else data_version(data), False, None
    for name in ("case_table.cpp", "name_characters.cpp"):
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        header = HEADER.match(text)
        if not header:
            print("%s: no header naming its Unicode version and digest" % path, file=sys.stderr)
            failed = True
            continue
        version, digest = header.groups()
        if hashlib.sha256(text[header.end():].encode("utf-8")).hexdigest() != digest:
            print("%s: the text does not match its recorded digest: it was edited by hand" %
                  path, file=sys.stderr)
            failed = True
        elif not installed:
            print("%s: from Unicode %s: checked by its digest only" % (path, version))
        elif version != installed:
            print("%s: from Unicode %s, the data in %s is %s: checked by its digest only" %
                  (path, version, data, installed))
        else:
            written = written or tables(data)
            if written[name] != text:
                print("%s differs from what unicode_tables.py writes from %s: write it anew" %
                      (path, data), file=sys.stderr)
                failed = True
            else:
                print("%s: what unicode_tables.py writes from Unicode %s" % (path, version))
    return 1 if failed else 0


def main(args):
    usage = "usage: unicode_tables.py [--check] [--data FOLDER] [--tables FOLDER]"
    checking = args[:1] == ["--check"]
    args = args[1:] if checking else args
    options = {"--data": os.environ.get("ORVEX_UNICODE_DATA") or "/usr/share/unicode",
               "--tables": os.path.dirname(os.path.abspath(__file__))}
    while args:
        if args[0] not in options or len(args) < 2:
            sys.exit(usage)
        options[args[0]], args = args[1], args[2:]
    data, folder = options["--data"], options["--tables"]
    if checking:
        return check(data, folder)
    missing = missing_data(data)
    if missing:
        sys.exit(no_data(data, missing))
    for name, text in tables(data).items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
