#!/usr/bin/env python3
"""Has Gnumeric compute text formulas whose results are longer than one record holds and save
them as BIFF8 (.xls). Gnumeric goes on with such a cached text in CONTINUE records without the
option byte that the format puts at the start of each: a record of 8-bit characters goes on
with the next character (0x01 in one case), one of 16-bit characters inside a character or
with its high byte 0x00. Beside each long text, a formula that reads it.

    make_gnumeric_long_texts.py [SSCONVERT]

needs Gnumeric (ssconvert) only when run; it writes tests/files/valid/gnumeric_long_texts.xls.
CI reads the committed file and never runs this script."""

import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "files", "valid", "gnumeric_long_texts.xls")

# (the text, a formula of it), in R1C1; RC[-1] is the text beside it.
ROWS = [
    ('=REPT("a",9000)', "=LEN(RC[-1])"),
    ('=REPT("ab",4111)', "=RIGHT(RC[-1],3)"),
    ('=REPT("a",8221)&CHAR(1)&"z"', "=CODE(MID(RC[-1],8222,1))"),
    ('=UPPER(REPT("xyz",5500))', "=LEN(SUBSTITUTE(RC[-1],\"Y\",\"\"))"),
    ('=REPT("\u0436",4200)', "=LEN(RC[-1])"),
    ('=REPT("\u00e9",4200)&"!"', "=FIND(\"!\",RC[-1])"),
    ('=LOWER(REPT("Q",20))', '=TRIM("  x  y ")'),
]


def cell(f):
    # Gnumeric's SpreadsheetML import loses a formula cell without a value: a stale 0.
    return '<Cell ss:Formula=%s><Data ss:Type="Number">0</Data></Cell>' % quoteattr(f)


def main():
    ssconvert = sys.argv[1] if len(sys.argv) > 1 else "ssconvert"
    rows = "".join("<Row>%s%s</Row>\n" % (cell(a), cell(b)) for a, b in ROWS)
    book = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"'
            ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">\n'
            '<Worksheet ss:Name="Texts"><Table>\n%s</Table></Worksheet>\n</Workbook>\n' % rows)
    with tempfile.TemporaryDirectory() as work:
        xml = os.path.join(work, "long_texts.xml")
        with open(xml, "w", encoding="utf-8") as f:
            f.write(book)
        subprocess.run([ssconvert, "--recalc", "-T", "Gnumeric_Excel:excel_biff8", xml, OUT],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
