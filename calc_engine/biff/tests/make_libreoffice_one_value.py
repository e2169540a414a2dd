#!/usr/bin/env python3
"""Writes a workbook of ranges given where one value is taken, ranges built from names and
computed references, and INDIRECT over whole columns, rows and a worksheet's own names, in
flat OpenDocument form, and has LibreOffice save it as BIFF8 (.xls).

    make_libreoffice_one_value.py [SOFFICE]

writes tests/files/libreoffice/one_value.xls and one_value.expected as
make_libreoffice_files.py does (that script's helpers make the cells); each formula's dump is
what LibreOffice computes. CI reads the committed files."""

import re
import sys

from make_libreoffice_files import formula, num, text
from make_libreoffice_names import build_named


def grid(cells):
    """Rows of cells from {"B3": cell}."""
    rows = []
    for where, cell in cells.items():
        letters, digits = re.match(r"([A-Z]+)(\d+)$", where).groups()
        column = 0
        for ch in letters:
            column = column * 26 + ord(ch) - 64
        row, column = int(digits) - 1, column - 1
        while len(rows) <= row:
            rows.append([])
        while len(rows[row]) <= column:
            rows[row].append(None)
        rows[row][column] = cell
    return rows


def data():
    s = {"A%d" % (i + 1): num(i + 1) for i in range(6)}
    s.update({"ABCD"[i] + "9": num(v) for i, v in enumerate([1, 2, 3, 4])})
    s.update({"BCDE"[i] + "10": num(v) for i, v in enumerate([4, 2, 3, 1])})
    s.update({"K8": text("A1:A2"), "K9": text("A3:A4")})
    cases = {
        # The cell of a one-column range in the formula's row, of a one-row range in its column.
        "C4": ('=[.A1:.A6]&"x"', "'4x'"),
        "C5": ('="x"&[.A1:.A6]', "'x5'"),
        "C8": ('=[.A1:.A6]&"x"', "#2"),
        "D2": ("=SUM([.A1:.A6]*2)", "4"),
        "D8": ("=SUM([.A1:.A6]*2)", "#2"),
        "D3": ("=[.A1:.A6]+0", "3"),
        "D4": ("=IF([.A1:.A6]>3;1;0)", "1"),
        "D5": ("=LEN([.A1:.A6])", "1"),
        "E5": ("=-[.A1:.A6]", "-5"),
        "F5": ("=N([.A1:.A6])", "5"),
        "F2": ("=UPPER([.A1:.A6])", "'2'"),
        "F3": ("=[.A1:.A6]=3", "TRUE"),
        "E6": ('=CONCATENATE([.A1:.A6];"x")', "'6x'"),
        "C12": ("=1/[.A9:.D9]", "0.33333333333333331"),
        # LibreOffice reads k otherwise (the engine gives 3).
        "C13": ("=LARGE([.B10:.E10];[.B10:.E10])", "1"),
        "L8": ("=SUM(INDIRECT([.K8:.K9]))", "3"),
        "G2": ("=[.A1:.B2]+1", "#2"),
        "G3": ("=ABS([.A1:.A6])", "3"),
        "G4": ("=[.A1:.A6]", "4"),
        "G7": ("=[.A1:.A1]*5", "5"),
        "H2": ("=IF(TRUE();[.A1:.A6];0)", "2"),
        "H3": ("=SUM(IF(TRUE();[.A1:.A6]))", "21"),
        "H4": ("=SUM(CHOOSE(2;[.A1:.A3];[.A4:.A6]))", "15"),
        "H5": ("=CHOOSE([.A1:.A6];10;20;30;40;50;60)", "50"),
        "I1": ('=SUMIF([.A1:.A6];">"&[.A1:.A6])', "20"),
        "I3": ("=VLOOKUP([.A1:.A6];[.A1:.A6];1;0)", "3"),
        # The range operator over names and computed references.
        "N1": ("=SUM(rectA:rectB)", "45"),
        "N2": ("=SUM(Both)", "45"),
        "N4": ("=SUM(INDEX([$T.A1:.C3];1;1):INDEX([$T.A1:.C3];3;2))", "27"),
        "N5": ("=SUM(IF(TRUE();[$T.A1];[$T.B1]):[$T.C2])", "21"),
        "N6": ("=SUM(CHOOSE(2;[$T.A1];[$T.B2]):[$T.C3])", "28"),
        "N13": ("=SUM(OFFSET([$T.A1];1;1):rectA)", "12"),
    }
    s.update({where: formula(*f) for where, f in cases.items()})
    t = {"ABC"[i % 3] + str(i // 3 + 1): num(i + 1) for i in range(9)}
    t["E1"] = formula("=SUM(OFFSET([.A1];0;0;2;2):[.C3])", "45")
    t["E2"] = formula("=SUM([.A1]:OFFSET([.A1];1;1))", "12")
    other = {"A1": num(1), "B1": num(2), "C1": num(3), "B2": num(20), "B3": num(30)}
    indirect = {
        "E5": ('=SUM(INDIRECT("B:B"))', "52"),
        "E6": ('=SUM(INDIRECT("$B:$C"))', "55"),
        "E7": ('=SUM(INDIRECT("1:1"))', "6"),
        "E9": ('=SUM(INDIRECT("C2";0))', "52"),
        "E10": ('=SUM(INDIRECT("R1:R4";0))', "56"),
        "E11": ('=SUM(INDIRECT("R[-10]";0))', "6"),
        "E17": ('=SUM(INDIRECT("MyRange"))', "52"),
    }
    other.update({where: formula(*f) for where, f in indirect.items()})
    return [("S", grid(s)), ("T", grid(t)), ("Sheet2", grid(other))]


# (name, sheet number or 0, kind, ODF text)
NAMES = [
    ("rectA", 0, "range", "$T.$A$1:.$B$2"),
    ("rectB", 0, "range", "$T.$B$2:.$C$3"),
    ("Both", 0, "expression", "rectA:rectB"),
    ("MyRange", 3, "range", "$Sheet2.$B$1:.$B$3"),
]


def main():
    build_named("one_value", data(), NAMES, sys.argv[1] if len(sys.argv) > 1 else "soffice")


if __name__ == "__main__":
    main()
