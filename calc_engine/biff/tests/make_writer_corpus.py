#!/usr/bin/env python3
"""Has LibreOffice and Gnumeric each write a set of workbooks as BIFF8 (.xls), and keeps beside
each file the writer's own reading of every cell: the writer opens the .xls it wrote again and
prints each sheet as CSV of raw values. The books hold embedded charts, pictures, comments,
page setups, long texts in many scripts, 48 sheets, rows of one and two cells, names, array
formulas, formulas of many kinds, numbers, booleans and errors.

    make_writer_corpus.py OUTDIR [BOOK...]      (the tests read tests/files/writers)

needs LibreOffice (soffice) and Gnumeric (ssconvert) only when run; for each BOOK (default all)
it writes OUTDIR/libreoffice_<book>.xls, and OUTDIR/gnumeric_<book>.xls where Gnumeric opened
LibreOffice's file and saved it with its own writer, each with its <file>.cells: a line a cell,
sheet TAB address TAB value, the value as the writer printed it with backslash, tab and newline
escaped. CI reads the committed files and never runs this script."""

import base64
import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from xml.sax.saxutils import escape, quoteattr

import make_libreoffice_files as lo

# make_libreoffice_files.py's document head, with the namespaces of drawings, charts and
# comments, and a page setup that the sheets take by their style "ta1".
HEAD = lo.HEAD.replace(' xmlns:of=', """
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:of=""").replace("<office:automatic-styles>", """<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm"
   style:print-orientation="landscape" style:scale-to="85%" fo:margin-top="1.2cm"
   fo:margin-bottom="1.4cm" fo:margin-left="1.6cm" fo:margin-right="1.8cm"
   style:print="grid headers" style:print-page-order="ltr"/>
 </style:page-layout>
 <style:style style:name="ta1" style:family="table" style:master-page-name="Wide">
  <style:table-properties table:display="true"/></style:style>""").replace(
    "</office:automatic-styles>", """</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Default" style:page-layout-name="pm1"/>
 <style:master-page style:name="Wide" style:page-layout-name="pm1">
  <style:header><text:p>Head of the page</text:p></style:header>
  <style:footer><text:p>Foot of the page</text:p></style:footer>
 </style:master-page>
</office:master-styles>""")
TAIL = lo.TAIL


# Cells as make_libreoffice_files.py makes them: (ODF attributes, shown text, its dump), with
# a comment's text after them where there is one.
num, text, boolean = lo.num, lo.text, lo.boolean


def formula(f):
    return lo.formula(f, "")


def matrix(f, columns, rows):
    return lo.matrix(f, "", columns, rows)


def noted(cell, note):
    return cell + (note,)


def png(width, height):
    raw = b"".join(b"\0" + b"".join(bytes((x * 40 % 256, y * 50 % 256, 128))
                                     for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                             0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def image_xml(x, y):
    return ('<draw:frame draw:z-index="1" svg:width="2cm" svg:height="1.5cm" svg:x="%s" '
            'svg:y="%s"><draw:image><office:binary-data>%s</office:binary-data></draw:image>'
            '</draw:frame>' % (x, y, base64.b64encode(png(8, 6)).decode()))


def chart_xml(sheet, values, x, y, kind="bar"):
    return ('<draw:frame draw:z-index="0" svg:width="8cm" svg:height="5cm" svg:x="%s" svg:y="%s">'
            '<draw:object><office:document office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.chart"><office:body>'
            '<office:chart><chart:chart chart:class="chart:%s" svg:width="8cm" svg:height="5cm">'
            '<chart:title><text:p>Values</text:p></chart:title>'
            '<chart:plot-area table:cell-range-address="%s">'
            '<chart:axis chart:dimension="x" chart:name="primary-x"/>'
            '<chart:axis chart:dimension="y" chart:name="primary-y"/>'
            '<chart:series chart:values-cell-range-address="%s" chart:class="chart:%s"/>'
            '</chart:plot-area></chart:chart></office:chart></office:body></office:document>'
            '</draw:object></draw:frame>' % (x, y, kind, values, values, kind))


def sheet_xml(name, rows, shapes="", paged=False):
    style = ' table:style-name="ta1"' if paged else ""
    out = ["<table:table table:name=%s%s>\n" % (quoteattr(name), style)]
    if shapes:
        out.append("<table:shapes>%s</table:shapes>\n" % shapes)
    for row in rows:
        out.append("<table:table-row>")
        for cell in row:
            if cell is None:
                out.append("<table:table-cell/>")
                continue
            note = ""
            if len(cell) > 3:
                note = ("<office:annotation><dc:creator>Tester</dc:creator><text:p>%s</text:p>"
                        "</office:annotation>" % escape(cell[3]))
            out.append("<table:table-cell %s>%s<text:p>%s</text:p></table:table-cell>" %
                       (cell[0], note, escape(cell[1])))
        out.append("</table:table-row>\n")
    out.append("</table:table>\n")
    return "".join(out)


def names_xml(names):
    if not names:
        return ""
    out = ["<table:named-expressions>"]
    for name, where in names:
        out.append('<table:named-range table:name=%s table:base-cell-address="$Data.$A$1" '
                   'table:cell-range-address=%s/>' % (quoteattr(name), quoteattr(where)))
    out.append("</table:named-expressions>\n")
    return "".join(out)


# Texts of many scripts.
CYRILLIC = "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432\u0438\u0447 "
GREEK = "\u0391\u03b8\u03ae\u03bd\u03b1 \u03b1\u03b2\u03b3\u03b4\u03b5 "
CJK = "\u6771\u4eac\u90fd\u65e5\u672c\u8a9e\u4e2d\u6587\ud55c\uad6d\uc5b4 "
EMOJI = "\U0001F600\U0001F680\U0001F44D "
ODD = "\u0293<abcdefghijklmnopqrstuvwxyz1234"


def repeat(piece, length):
    # A text of the given UTF-16 length that never cuts a surrogate pair.
    out = []
    units = 0
    while True:
        for ch in piece:
            w = 2 if ord(ch) > 0xFFFF else 1
            if units + w > length:
                return "".join(out) + "." * (length - units)
            out.append(ch)
            units += w


def texts_book():
    short = [
        [text(ODD), num(2.5)],
        [text("\u0418"), num(1)],
        [text(CYRILLIC), text(GREEK), text(CJK), text(EMOJI)],
        [text("caf\u00e9 \u20ac \u00fc\u00df"),
         text("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"),
         text("\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35 \u0928\u092e\u0938\u094d\u0924\u0947")],
        [text("tab\there"), text("two\nlines"), text(" spaced "), text("'quoted' \"double\"")],
        [formula('="\u0418"&"\u03a9"&"\u6771"'), formula('=LEN([.A1])'),
         formula('=UPPER("\u0438\u03c9")')],
    ]
    long_rows = [
        [text(repeat("Latin text that is long. ", 32767))],
        [text(repeat(CYRILLIC + GREEK, 9000))],
        [text(repeat(CJK, 8300))],
        [text(repeat(ODD + "\u0418", 12000))],
        [formula("=LEN([.A1])"), formula("=LEN([.A2])"), formula("=LEN([.A3])")],
    ]
    return [("Short", short, "", False), ("Long", long_rows, "", False)], []


def pair_book():
    # A shared text whose UTF-16 characters look like record headers, alone beside a number.
    return [("Sheet1", [[text(ODD), num(2.5)]], "", False)], []


def labels_book():
    # "label, value" sheets: blocks of rows of two small cells each.
    sheets = [("Whole", [[text("label %d" % r), num(r)] for r in range(1, 101)], "", False),
              ("Halves", [[text("k%d" % r), num(r + 0.5)] for r in range(1, 101)], "", False),
              ("Cyrillic", [[text("\u0418%d" % r), num(r * 3)] for r in range(1, 41)], "", False)]
    return sheets, []


def emoji_book():
    # Gnumeric 1.12 writes a text with characters past U+FFFF over CONTINUE records wrongly
    # (it and LibreOffice read it back cut and the texts after it garbled): LibreOffice only.
    rows = [[text(repeat("abc" + EMOJI, 8500))], [text(repeat(EMOJI + CJK, 12000))],
            [text(EMOJI), num(2.5)]]
    return [("Emoji", rows, "", False)], []


def sheets_book():
    sheets = []
    for s in range(48):
        rows = [[text("label %d.%d" % (s, r)), num(s * 100 + r + (0.5 if r % 3 else 0))]
                for r in range(20)]
        # Rows of one cell after the pairs.
        rows += [[text("alone %d" % r)] for r in range(3)]
        rows += [[None, num(r * 7)] for r in range(3)]
        sheets.append(("S%02d" % (s + 1), rows, "", False))
    sheets[0][1].append([formula("=SUM([$S48.B1:.B20])"), formula("=[$S02.B2]+[$S47.B3]")])
    return sheets, []


def formulas_book():
    data = [[num(r * 3 - 5), num(r / 4), text("item %d" % (r % 4)), boolean(r % 2 == 0)]
            for r in range(1, 21)]
    data.append([None])
    data.append([formula("=SUM([.A1:.A20])"), formula("=AVERAGE([.B1:.B20])"),
                 formula('=COUNTIF([.C1:.C20];"item 1")'), formula("=AND([.D2];[.D4])")])
    data.append([formula("=1/0"), formula("=NA()"), formula('=VALUE("x")'),
                 formula("=SQRT(-1)"), formula("=INDEX([.A1:.A3];5)")])
    data.append([formula("=IF([.A1]>0;\"pos\";\"neg\")"), formula("=ROUND(PI();6)"),
                 formula("=VLOOKUP(7;[.A1:.B20];2;0)"), formula("=MATCH(10;[.A1:.A20];0)")])
    data.append([formula("=SUM(Amounts)"), formula("=Rate*2"),
                 formula("=SUMPRODUCT(Amounts;Parts)"),
                 formula("=MAX([$Other.A1:.A5])")])
    data.append([formula('=CONCATENATE("a";"b";1)'), formula('=MID("abcdef";2;3)'),
                 formula('=REPT("\u0418";5)'), formula("=TRUE()"), formula("=FALSE()")])
    data.append([formula("=DATE(2024;2;29)"), formula("=MOD(17;5)"), formula("=POWER(2;0.5)"),
                 formula("=ISERROR([.A22])"), formula("=ISBLANK([.A21])")])
    data.append([matrix("=[.A1:.A3]*2", 1, 3), matrix("=SUM([.A1:.A20]*[.B1:.B20])", 1, 1),
                 matrix("=TRANSPOSE([.A1:.B2])", 2, 2), None])
    data.append([None, None, None, None])
    data.append([None, None, None, None])
    data.append([num(1e300), num(-1e-300), num(0.1), num(123456789.123), num(-0.0), num(2 ** 53)])
    data.append([boolean(True), boolean(False), text("TRUE"), text("#N/A"), text("1.5")])
    other = [[num(v)] for v in (4, 8, 15, 16, 23)]
    other.append([formula("=SUM([.A1:.A5])"), formula("=[$Data.A22]/[.A1]")])
    # Names and a sheet name in other scripts: NAME and BOUNDSHEET records of free text.
    greek = [[text("\u0394\u03b5\u03bb\u03c4\u03b1"), formula("=\u0418\u0442\u043e\u0433\u043e*2")],
             [formula("=SUM([$'\u03a3\u03cd\u03bd\u03bf\u03bb\u03bf \u0418'.B1])"),
              formula("=[$Other.A1]&\"\u0418\"")]]
    names = [("Amounts", "$Data.$A$1:.$A$20"), ("Parts", "$Data.$B$1:.$B$20"),
             ("Rate", "$Data.$B$3"), ("\u0418\u0442\u043e\u0433\u043e", "$Data.$A$22")]
    return [("Data", data, "", False), ("Other", other, "", False),
            ("\u03a3\u03cd\u03bd\u03bf\u03bb\u03bf \u0418", greek, "", False)], names


def objects_book():
    data = [[text("label %d" % r), num(r * 1.5)] for r in range(1, 13)]
    data[0][0] = noted(data[0][0], "A comment on the first label")
    data[3][1] = noted(data[3][1], "\u0418 comment in Cyrillic \u03a9 \u6771")
    data.append([formula("=SUM([.B1:.B12])"), text(ODD), num(2.5)])
    shapes = (chart_xml("Data", "Data.B1:Data.B12", "5cm", "1cm") + image_xml("14cm", "1cm"))
    second = [[text("x"), text("y")]] + [[num(r), num(r * r)] for r in range(1, 9)]
    second[2][1] = noted(second[2][1], "note on a square")
    shapes2 = chart_xml("Plot", "Plot.B2:Plot.B9", "4cm", "0.5cm", "line")
    third = [[text("only text, a page setup and a picture")], [num(42)]]
    return [("Data", data, shapes, True), ("Plot", second, shapes2, True),
            ("Paged", third, image_xml("3cm", "3cm"), True)], []


BOOKS = {
    "texts": texts_book,
    "emoji": emoji_book,
    "pair": pair_book,
    "labels": labels_book,
    "sheets48": sheets_book,
    "formulas": formulas_book,
    "objects": objects_book,
}

LIBREOFFICE_ONLY = ("emoji",)


def fods(sheets, names):
    body = "".join(sheet_xml(name, rows, shapes, paged) for name, rows, shapes, paged in sheets)
    return HEAD + body + names_xml(names) + TAIL


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600)


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(ord("A") + r) + s
    return s


def esc(v):
    return v.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def cells_from_csv(sheet_files):
    lines = []
    for sheet, path in sheet_files:
        with open(path, newline="", encoding="utf-8") as f:
            for r, row in enumerate(csv.reader(f)):
                for c, v in enumerate(row):
                    if v != "":
                        lines.append("%s\t%s%d\t%s\n" % (sheet, col_name(c), r + 1, esc(v)))
    return "".join(lines)


def sheet_names(sheets):
    return [name for name, _, _, _ in sheets]


def libreoffice(soffice, profile, tmp, name, source, names):
    run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
         "xls:MS Excel 97", "--outdir", tmp, source])
    xls = os.path.join(tmp, name + ".xls")
    # Raw values (not as shown), UTF-8, every sheet to <name>-<sheet>.csv.
    out = os.path.join(tmp, "lo_csv")
    os.makedirs(out, exist_ok=True)
    run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
         "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
         "--outdir", out, xls])
    files = [(n, os.path.join(out, "%s-%s.csv" % (name, n))) for n in names]
    return xls, cells_from_csv(files)


def gnumeric(ssconvert, tmp, name, source, names):
    xls = os.path.join(tmp, "g_" + name + ".xls")
    run([ssconvert, "-T", "Gnumeric_Excel:excel_biff8", source, xls])
    out = os.path.join(tmp, "g_csv")
    os.makedirs(out, exist_ok=True)
    run([ssconvert, "-S", "-T", "Gnumeric_stf:stf_assistant", "-O",
         "format=raw separator=, quoting-mode=auto eol=unix charset=UTF-8",
         xls, os.path.join(out, name + ".%n.csv")])
    files = [(n, os.path.join(out, "%s.%d.csv" % (name, i))) for i, n in enumerate(names)]
    return xls, cells_from_csv(files)


def main():
    outdir = sys.argv[1]
    books = sys.argv[2:] or list(BOOKS)
    soffice = shutil.which("soffice") or "soffice"
    ssconvert = shutil.which("ssconvert") or "ssconvert"
    os.makedirs(outdir, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="writer_corpus_")
    profile = "file://" + os.path.join(tmp, "profile")
    try:
        for name in books:
            sheets, names = BOOKS[name]()
            source = os.path.join(tmp, name + ".fods")
            with open(source, "w", encoding="utf-8") as f:
                f.write(fods(sheets, names))
            xls, cells = libreoffice(soffice, profile, tmp, name, source, sheet_names(sheets))
            shutil.copy(xls, os.path.join(outdir, "libreoffice_%s.xls" % name))
            with open(os.path.join(outdir, "libreoffice_%s.xls.cells" % name), "w",
                      encoding="utf-8") as f:
                f.write(cells)
            if name in LIBREOFFICE_ONLY:
                print(name)
                continue
            # Gnumeric reads what LibreOffice wrote and writes it again with its own writer.
            xls, cells = gnumeric(ssconvert, tmp, name, xls, sheet_names(sheets))
            shutil.copy(xls, os.path.join(outdir, "gnumeric_%s.xls" % name))
            with open(os.path.join(outdir, "gnumeric_%s.xls.cells" % name), "w",
                      encoding="utf-8") as f:
                f.write(cells)
            print(name)
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
