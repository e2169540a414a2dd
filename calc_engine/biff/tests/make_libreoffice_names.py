#!/usr/bin/env python3
"""Writes a workbook with defined names of every kind in flat OpenDocument form and has
LibreOffice save it as BIFF8 (.xls): names of a constant, a formula, a formula that uses
another name, and a range, of the workbook and of one worksheet (the same text on both); the
other worksheet names that worksheet's own by its sheet.

    make_libreoffice_names.py [SOFFICE]

writes tests/files/libreoffice/names.xls and names.expected as make_libreoffice_files.py
does (that script's helpers make the cells). CI reads the committed files."""

import os
import sys
from xml.sax.saxutils import quoteattr

from make_libreoffice_files import HEAD, OUT, TAIL, convert, expected, formula, g, num, sheet_xml


def named(entries):
    """(name, "range" or "expression", ODF text) into a named-expressions element."""
    out = ["<table:named-expressions>"]
    for name, kind, value in entries:
        if kind == "range":
            out.append("<table:named-range table:name=%s table:base-cell-address=%s "
                       "table:cell-range-address=%s/>" %
                       (quoteattr(name), quoteattr(value.split(":")[0]), quoteattr(value)))
        else:
            out.append("<table:named-expression table:name=%s "
                       'table:base-cell-address="$S.$A$1" table:expression=%s/>' %
                       (quoteattr(name), quoteattr("of:=" + value)))
    out.append("</table:named-expressions>\n")
    return "".join(out)


SHEETS = [
    ("S", [
        [num(10), formula("=[.A1]*Tax", g(10 * 0.19))],
        [num(7), formula("=Double", "20")],
        [None, formula("=Quad", "40")],
        [None, formula("=SUM(MyRange)", "17")],
        [None, formula("=Greeting", "'Hi'")],
    ]),
    ("T", [
        [num(30), formula("=SUM(MyRange)", "74")],
        [num(44), formula("=Tax*100", "19")],
        [None, formula("=SUM($S.MyRange)", "17")],
        [None, formula("=SUM(S.MyRange)", "17")],
    ]),
]
# (name, sheet number or 0, kind, ODF text)
NAMES = [
    ("Tax", 0, "expression", "0.19"),
    ("Double", 0, "expression", "[$S.$A$1]*2"),
    ("Quad", 0, "expression", "Double*2"),
    ("Greeting", 0, "expression", '"Hi"'),
    ("MyRange", 0, "range", "$T.$A$1:.$A$2"),
    ("MyRange", 1, "range", "$S.$A$1:.$A$2"),
]


def build_named(book, sheets, names, soffice):
    """Has LibreOffice save the sheets with the names (each a worksheet's own where its sheet
    number is given) as <book>.xls, and writes <book>.expected."""
    body = HEAD
    for i, (name, rows) in enumerate(sheets):
        sheet = sheet_xml(name, rows)
        own = [(n, k, v) for (n, s, k, v) in names if s == i + 1]
        if own:
            sheet = sheet.replace("</table:table>", named(own) + "</table:table>")
        body += sheet
    body += named([(n, k, v) for (n, s, k, v) in names if s == 0]) + TAIL
    convert(book, body, soffice)
    with open(os.path.join(OUT, book + ".expected"), "w", encoding="utf-8") as f:
        f.write("".join(expected(n, rows) for n, rows in sheets))
        f.write("Names:%s\n" % "".join(" %s@%d" % (n, s) for n, s, _, _ in sorted(names)))


def main():
    build_named("names", SHEETS, NAMES, sys.argv[1] if len(sys.argv) > 1 else "soffice")


if __name__ == "__main__":
    main()
