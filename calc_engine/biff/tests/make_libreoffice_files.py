#!/usr/bin/env python3
"""Writes workbooks in flat OpenDocument form and has LibreOffice save them as BIFF8 (.xls),
an independent writer of the format, with the values the reader must find in each.

    make_libreoffice_files.py [SOFFICE [BOOK...]]

needs LibreOffice (soffice, package libreoffice-calc-nogui) only when run; it writes
tests/files/libreoffice/<name>.xls and <name>.expected (a line a sheet: its name, then
row,column=value for each cell in row order); with BOOK names, only those books. CI reads the
committed files and never runs this script."""

import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "files", "libreoffice")

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text>
  <number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>
 </number:date-style>
 <number:time-style style:name="N2"><number:hours number:style="long"/><number:text>:</number:text>
  <number:minutes number:style="long"/></number:time-style>
 <number:number-style style:name="N3"><number:number number:decimal-places="2"
  number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>
 <number:percentage-style style:name="N4"><number:number number:decimal-places="0"
  number:min-decimal-places="0" number:min-integer-digits="1"/><number:text>%</number:text>
 </number:percentage-style>
 <number:date-style style:name="N5"><number:year number:style="long"/><number:text>-</number:text>
  <number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>
  <number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text>
  <number:minutes number:style="long"/></number:date-style>
 <style:style style:name="date" style:family="table-cell" style:data-style-name="N1"/>
 <style:style style:name="time" style:family="table-cell" style:data-style-name="N2"/>
 <style:style style:name="fixed" style:family="table-cell" style:data-style-name="N3"/>
 <style:style style:name="percent" style:family="table-cell" style:data-style-name="N4"/>
 <style:style style:name="stamp" style:family="table-cell" style:data-style-name="N5"/>
</office:automatic-styles>
<office:body><office:spreadsheet>
"""
TAIL = "</office:spreadsheet></office:body></office:document>\n"


def g(v):
    return "%.17g" % v


# A cell: (ODF attributes and text, expected dump). Dump forms: a number as %.17g, a date-time
# as d<serial>, a string in single quotes, TRUE/FALSE, an error as #<code>.
def num(v):
    return ('office:value-type="float" office:value="%s"' % g(v), g(v), g(v))


def text(s):
    return ('office:value-type="string"', s, "'%s'" % s)


def date(iso, serial):
    return ('table:style-name="date" office:value-type="date" office:date-value="%s"' % iso, iso,
            "d" + g(serial))


def time(iso, serial):
    return ('table:style-name="time" office:value-type="time" office:time-value="%s"' % iso, iso,
            "d" + g(serial))


def boolean(b):
    # LibreOffice keeps a boolean as the number 1 or 0 with a boolean format.
    return ('office:value-type="boolean" office:boolean-value="%s"' % ("true" if b else "false"),
            "TRUE" if b else "FALSE", "1" if b else "0")


def formula(f, dump, style=None):
    # Without a stored result LibreOffice computes the formula and saves what it computed.
    styled = ' table:style-name="%s"' % style if style else ""
    return ("table:formula=%s%s" % (quoteattr("of:" + f), styled), "", dump)


def styled(style, v):
    return ('table:style-name="%s" office:value-type="float" office:value="%s"' % (style, g(v)),
            g(v), "d" + g(v) if style in ("date", "time", "stamp") else g(v))


def sheet_xml(name, rows, print_range=None):
    attrs = " table:print-ranges=%s" % quoteattr(print_range) if print_range else ""
    out = ["<table:table table:name=%s%s>\n" % (quoteattr(name), attrs)]
    for row in rows:
        out.append("<table:table-row>")
        for cell in row:
            if cell is None:
                out.append("<table:table-cell/>")
            else:
                attrs, shown, _ = cell
                out.append("<table:table-cell %s><text:p>%s</text:p></table:table-cell>" %
                           (attrs, escape(shown)))
        out.append("</table:table-row>\n")
    out.append("</table:table>\n")
    return "".join(out)


def expected(name, rows):
    parts = [name + ":"]
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell is not None:
                parts.append(" %d,%d=%s" % (r, c, cell[2]))
    return "".join(parts) + "\n"


def values_book(rows=400, long_text=9000, long_wide=5000):
    numbers = [
        [num(1.5), num(-2), num(1e300), num(0.1), num(123456789)],
        [num(i) for i in range(1, 11)],
        [num(i / 100) for i in range(1, 6)],
        [date("2010-01-01", 40179), date("1900-03-01", 61), time("PT12H00M00S", 0.5)],
        [boolean(True), boolean(False), None, num(7)],
    ]
    many = [[text("string %d" % i) for i in range(5)] for i in range(rows)]
    strings = [
        [text("plain"), text("caf\u00e9"), text("\u20acuro"), text("\u65e5\u672c"),
         text("smile \U0001F600")],
        [text("x" * long_text), text("\u00e9" * long_wide + "\u4e16" * 10)],
    ] + many
    formulas = [
        [num(2), formula("=1+2", "3"), formula("=[.A1]*10", "20")],
        [formula('="a"&"b"', "'ab'"), formula('=REPT("yz";3)', "'yzyzyz'"),
         formula('=""', "''"), formula('="caf\u00e9 \u20ac"', "'caf\u00e9 \u20ac'")],
        [formula("=1/0", "#1"), formula("=NA()", "#6"), formula("=[.A1]>1", "TRUE"),
         formula("=[.A1]<1", "FALSE"), formula("=DATE(2010;1;1)", "d40179")],
    ]
    return [("Numbers", numbers), ("Strings", strings), ("Formulas", formulas)]


def formats_book():
    """Number formats of cells, dates among them, computed dates that show as dates, a date in
    text, and the functions of newer files that LibreOffice writes by name."""
    formats = [
        [date("2024-03-15", 45366), formula("=[.A1]", "d45366", "date"),
         formula('="Ordered "&[.A1]', "'Ordered 45366'"),
         formula("=[.A1]+30", "d45396", "date"),
         # LibreOffice gives a sum with a date the date's format.
         formula("=[.A1]+30", "d45396")],
        [styled("percent", 0.125), styled("fixed", 3.14159), time("PT09H30M00S", 9.5 / 24),
         styled("stamp", 45366.5), num(42)],
        [formula("=ERROR.TYPE(1/0)", "2"), formula("=ERROR.TYPE([.A1])", "#6"),
         formula("=IFERROR(1/0;7)", "7"), formula('=COUNTIFS([.A2:.E2];">1")', "3"),
         formula("=SUMIFS([.A2:.E2];[.A2:.E2];\"<1\")", g(0.125 + 9.5 / 24))],
    ]
    return [("Formats", formats)]


def dates_1904_book():
    return [("Dates", [[date("2010-01-01", 40179), num(5), date("1904-01-01", 1462)]])]


def matrix(f, dump, columns, rows):
    """The first cell of an array formula over columns x rows cells."""
    return ('table:number-matrix-columns-spanned="%d" table:number-matrix-rows-spanned="%d" '
            "table:formula=%s" % (columns, rows, quoteattr("of:" + f)), "", dump)


def matrix_part(dump):
    """A cell of an array formula after its first."""
    return ('office:value-type="float" office:value="0"', "", dump)


def tokens_book():
    """Formulas of every kind of token, for the formula decoder: references within a sheet,
    to other sheets and ranges of them, shared formulas (a column of one formula) and an array
    formula, add-in functions, names, operators of every precedence, constants of every kind."""
    data = [[num(i), formula("=[.A%d]*2" % i, g(2 * i)), None] for i in range(1, 6)]
    data[0][2] = matrix("=[.A1:.A3]*10", "10", 1, 3)
    data[1][2] = matrix_part("20")
    data[2][2] = matrix_part("30")
    spaced = [[num(7)]]
    calc = [
        [formula("=SUM([$Data.A1:.A5])", "15"), formula("=[$'My sheet'.A1]+1", "8"),
         formula("=EDATE(DATE(2010;1;31);1)", "40237"), formula("=GCD(12;18)", "6")],
        [formula('=IF([$Data.A1]>0;"yes";"no")', "'yes'"),
         formula('=CHOOSE(2;"a";"b";"c")', "'b'"), formula("=-[$Data.A2]^2", "4"),
         formula("=([$Data.A1]+[$Data.A2])*3", "9")],
        [formula("=SUM({1;2|3;4})", "10"), formula('="say ""hi"""', "'say \"hi\"'"),
         formula("=50%", "0.5"), formula("=ROUND(PI();2)", "3.1400000000000001")],
        # A name of a column in one cell: the row of the formula's own (A4).
        [formula("=Total*2", "8"), formula("=ISERROR(1/0)", "TRUE"),
         formula('=FIND("b";"abc")', "2"), formula("=SUM([$Data.$A$1:.$A$1048576])", "15")],
        [formula("=SUM([$Data.A1:.A2]~[$Data.A4])", "7"),
         formula("=SUM([$Data.A1:.B3]![$Data.B2:.C4])", "10"), formula("=1-2-3", "-4"),
         formula("=2^3^2", "64")],
    ]
    return [("Data", data), ("My sheet", spaced), ("Calc", calc)]


def blocks_book():
    """Shared formulas over a rectangle and along a row, an array formula of two by two, a
    cached error and text, a name used by a formula, add-in calls, and a second sheet that
    reads the block."""
    grid = []
    for i in range(1, 11):
        row = [num(i), formula("=[.A%d]+1" % i, g(i + 1)), formula("=[.B%d]+1" % i, g(i + 2)),
               formula("=[.C%d]+1" % i, g(i + 3))]
        grid.append(row)
    grid[0] += [matrix("=[.A1:.B2]*[.A1:.B2]", "1", 2, 2), matrix_part("4"),
                formula("=1/0", "#1"), formula("=SUM(Rates)", "55")]
    grid[1] += [matrix_part("4"), matrix_part("9"), formula('=[.A1]&"x"', "'1x'"),
                formula("=EOMONTH(DATE(2010;1;15);0)", "40209")]
    grid.append([None])
    grid.append([formula("=[.A1]*10", "10"), formula("=[.B1]*10", "20"),
                 formula("=[.C1]*10", "30"), formula("=[.D1]*10", "40"),
                 formula("=[.E1]*10", "10")])
    other = [[formula("=SUM([$Grid.B1:.D10])", "225")],
             [formula("=NETWORKDAYS(DATE(2010;1;1);DATE(2010;1;31))", "21")]]
    return [("Grid", grid), ("Other", other)]


def rules_book():
    """Formulas whose reading rests on the grouping of operators, comparisons of texts and of
    errors, and complex sums and products of many arguments: column A holds what they read,
    column B the formulas (the engine's tests hold the same cases in formula text)."""
    data = [num(1), num(2), formula("=NA()", "#6"), text("a"), text("B"), text("abc")]
    rules = [
        formula("=1+2&3", "'33'"),
        formula('=2*3&"x"', "'6x'"),
        formula('=[.A1]+[.A2]&" units"', "'3 units'"),
        formula("=1&2+3", "'15'"),
        formula('=2+3*4&""', "'14'"),
        formula("=1=1=TRUE()", "TRUE"),
        formula("=5>3=TRUE()", "TRUE"),
        formula("=10-2-3", "5"),
        formula("=2^3^2", "64"),
        formula("=-2^2", "4"),
        formula("=1+(2&3)", "24"),
        formula("=(1+2)&3", "'33'"),
        formula("=[.A2]^-[.A1]", "0.5"),
        formula('="a"<"B"', "TRUE"),
        formula('="b">"A"', "TRUE"),
        formula("=[.A4]<[.A5]", "TRUE"),
        formula('=[.A6]<="ABC"', "TRUE"),
        formula("=[.A3]>[.A3]", "#6"),
        formula("=[.A3]=[.A3]", "#6"),
        formula("=1/0<[.A3]", "#1"),
        matrix('=SUM(IF([.A4:.A6]<"b";1;0))', "2", 1, 1),
        matrix('=SUM(IF([.A3:.A4]<"b";1;0))', "#6", 1, 1),
        formula('=IMSUM("1+i";"2";"3")', "'6+i'"),
        formula('=IMPRODUCT("1+i";"1-i";"2")', "'4'"),
        formula('=IMSUM([.A1:.A2];"i")', "'3+i'"),
        formula('=IMPRODUCT([.A1:.A2];"i";"3")', "'6i'"),
    ]
    rows = [[data[i] if i < len(data) else None, rules[i]] for i in range(len(rules))]
    return [("Rules", rows)]


def array_context_book():
    """Whole-array arguments computed element by element in ordinary formulas (the conditions
    of SUMPRODUCT, MMULT, LOOKUP, MATCH, INDEX, the paired arrays), every operator element by
    element in array formulas, and the functions that read where a reference stands from the
    cells they name."""
    letters = ["abc", "ABC", "Abc", "abcd", "a*", "apple"]
    powers = [1, 2, 4, 8, 16, 32]
    errors = [num(2), formula("=NA()", "#6"), num(3), num(4), formula("=1/0", "#1")]
    ordinary = [
        ("=SUMPRODUCT(([.A1:.A6]>3)*[.B1:.B6])", "150"),
        ("=SUMPRODUCT(--([.A1:.A6]>3))", "3"),
        ("=SUMPRODUCT([.A1:.A6]*[.B1:.B6])", "910"),
        ("=SUMPRODUCT(([.A1:.A6]>2)*([.A1:.A6]<5))", "2"),
        ("=SUMPRODUCT([.A1:.A6]^2)", "91"),
        ("=SUMPRODUCT(-[.A1:.A6])", "-21"),
        ("=SUMPRODUCT([.F1:.F6]/[.A1:.A6])", g(13.866666666666667)),
        ("=SUMPRODUCT([.A1:.A6]*{1|0|1|0|1|0})", "9"),
        ("=SUMPRODUCT(ABS([.A1:.A6]-4))", "9"),
        ("=SUMPRODUCT(IF([.A1:.A6]>3;1;0))", "3"),
        ("=SUMPRODUCT(LEN([.E1:.E6]))", "20"),
        # LibreOffice compares the texts with their case here: 10 (the engine gives 60).
        ('=SUMPRODUCT(([.E1:.E6]="abc")*[.B1:.B6])', "10"),
        ("=MMULT([.A10:.B11]*2;[.A10:.B11])", "14"),
        ("=LOOKUP(2;1/([.A1:.A6]>3);[.B1:.B6])", "60"),
        ("=MATCH(TRUE();[.A1:.A6]>3;0)", "4"),
        # LibreOffice gives #VALUE! (the engine 30).
        ("=INDEX([.A1:.A6]*10;3)", "#2"),
        ("=CORREL([.A1:.A6]*2;[.B1:.B6])", "1"),
        ("=SUMPRODUCT(([.D1:.D5]>2)*1)", "#6"),
        ("=VLOOKUP(2;[.A1:.B6]*1;2)", "20"),
        ("=SUMX2MY2([.A1:.A6]*2;[.B1:.B6])", "-8736"),
        ("=SUM([.A1:.A6]*2)", "#2"),
        ("=SUMPRODUCT(ROW([.A1:.A3]))", "6"),
    ]
    rows = []
    for i in range(22):
        row = [None] * 12
        if i < 6:
            row[0], row[1], row[4], row[5] = num(i + 1), num(10 * (i + 1)), text(letters[i]), \
                num(powers[i])
        if i < 5:
            row[3] = errors[i]
        row[7] = formula(*ordinary[i])
        rows.append(row)
    rows[9][0], rows[9][1], rows[10][0], rows[10][1] = num(1), num(2), num(3), num(4)
    rows[12][0], rows[12][1], rows[12][2] = num(4), num(5), num(6)
    # Array formulas: J1:J3, K1:K3, J5:L5, J7, J9:J11, J13:J15.
    rows[0][9] = matrix("=-[.A1:.A3]", "-1", 1, 3)
    rows[1][9], rows[2][9] = matrix_part("-2"), matrix_part("-3")
    rows[0][10] = matrix("=[.A1:.A3]^[.A1:.A3]", "1", 1, 3)
    rows[1][10], rows[2][10] = matrix_part("4"), matrix_part("27")
    rows[4][9] = matrix("=-[.A13:.C13]%", "-0.040000000000000001", 3, 1)
    rows[4][10], rows[4][11] = matrix_part("-0.050000000000000003"), \
        matrix_part("-0.059999999999999998")
    rows[6][9] = matrix("=SUM(-[.A1:.A3])", "-6", 1, 1)
    # LibreOffice stores 0 as the first cell's result (the engine computes "1x").
    rows[8][9] = matrix('=[.A1:.A3]&"x"', "0", 1, 3)
    rows[9][9], rows[10][9] = matrix_part("'2x'"), matrix_part("'3x'")
    rows[12][9] = matrix("=+[.A1:.A3]", "1", 1, 3)
    rows[13][9], rows[14][9] = matrix_part("2"), matrix_part("3")
    place = [[formula("=ROW([.A1])", "1"), formula("=COLUMN([.B1])", "2"),
              formula("=ROWS([.$C$1:.C1])", "1"), matrix("=ROW([.D1:.D3])", "1", 1, 3),
              formula("=COLUMNS([.A1:.E1])", "5"), formula("=AREAS(([.A1]~[.F1]))", "2")]]
    for i in range(2, 11):
        row = [None, None, formula("=ROWS([.$C$1:.C%d])" % i, g(i))]
        if i <= 3:
            row.append(matrix_part(g(i)))
        place.append(row)
    return [("Data", rows), ("Place", place)]


def lacking_book():
    """Functions of the format's table that the engine does not have, as LibreOffice writes
    them: JIS in a fixed-count token, GETPIVOTDATA in a token of its count."""
    return [("S", [[text("abc"), formula("=JIS([.A1])", "'\uff41\uff42\uff43'"),
                    formula('=GETPIVOTDATA("x";[.A1])', "#3")]])]


def convert(name, body, soffice):
    """Has LibreOffice save the flat OpenDocument text as <name>.xls in OUT."""
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, name + ".fods")
        with open(source, "w", encoding="utf-8") as f:
            f.write(body)
        profile = "file://" + os.path.join(tmp, "profile")
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, source],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, name + ".xls"), os.path.join(OUT, name + ".xls"))


def build(name, sheets, null_date=None, soffice="soffice", names=()):
    """names: (name, sheet number or 0, ODF range, print range of that sheet or None)."""
    body = HEAD
    if null_date:
        body += ('<table:calculation-settings><table:null-date table:date-value="%s"/>'
                 "</table:calculation-settings>\n" % null_date)
    print_ranges = {sheet: area for (_, sheet, _, area) in names if area}
    body += "".join(sheet_xml(n, rows, print_ranges.get(i + 1)) for i, (n, rows) in
                    enumerate(sheets))
    named = [(n, r) for (n, sheet, r, _) in names if r]
    if named:
        body += "<table:named-expressions>"
        body += "".join('<table:named-range table:name=%s table:base-cell-address=%s '
                        'table:cell-range-address=%s/>' %
                        (quoteattr(n), quoteattr(r.split(":")[0]), quoteattr(r))
                        for n, r in named)
        body += "</table:named-expressions>\n"
    body += TAIL
    convert(name, body, soffice)
    with open(os.path.join(OUT, name + ".expected"), "w", encoding="utf-8") as f:
        f.write("".join(expected(n, rows) for n, rows in sheets))
        if names:
            # The dump lists names sorted, each with the sheet it belongs to (0: the workbook).
            f.write("Names:%s\n" % "".join(" %s@%d" % (n, sheet) for n, sheet, _, _ in
                                            sorted(names)))


def main():
    soffice = sys.argv[1] if len(sys.argv) > 1 else "soffice"
    only = set(sys.argv[2:])
    os.makedirs(OUT, exist_ok=True)

    def make(name, sheets, **options):
        if not only or name in only:
            build(name, sheets, soffice=soffice, **options)

    make("values", values_book(),
         names=[("Total", 0, "$Numbers.$A$1:.$E$1", None),
                ("Print_Area", 1, None, "Numbers.A1:Numbers.E5")])
    # The same kinds of value in a file a quarter of the size, for the fuzz target's seeds: its
    # shared strings still run on into CONTINUE records, the last within 16-bit characters.
    make("values_small", values_book(rows=20, long_text=4500, long_wide=2200),
         names=[("Total", 0, "$Numbers.$A$1:.$E$1", None),
                ("Print_Area", 1, None, "Numbers.A1:Numbers.E5")])
    make("dates1904", dates_1904_book(), null_date="1904-01-01")
    # LibreOffice writes the functions that the format's table lacks as hidden names that
    # "_xlfn." leads.
    make("formats", formats_book(),
         names=[("_xlfn." + f, 0, None, None)
                for f in ("COUNTIFS", "ERROR.TYPE", "IFERROR", "SUMIFS")])
    make("tokens", tokens_book(), names=[("Total", 0, "$Data.$A$1:.$A$5", None)])
    make("blocks", blocks_book(), names=[("Rates", 0, "$Grid.$A$1:.$A$10", None)])
    make("rules", rules_book())
    make("array_context", array_context_book())
    make("lacking", lacking_book())


if __name__ == "__main__":
    main()
