#!/usr/bin/env python3
"""Has two independent writers of the binary format save one workbook as BIFF8 (.xls), each
with the values it computed cached beside every formula: formulas filled down and right (which
the writers keep as shared formulas), array formulas, names, two sheets, texts, errors, dates.
LibreOffice computes the workbook from flat OpenDocument and saves it; Gnumeric opens that file,
computes every cell again and saves it with its own writer.

    make_program_written_files.py [SOFFICE [SSCONVERT]]

needs LibreOffice (soffice) and Gnumeric (ssconvert) only when run; it writes
tests/files/valid/libreoffice_filled_blocks.xls and gnumeric_filled_blocks.xls. CI reads the
committed files and never runs this script."""

import os
import subprocess
import sys

import make_libreoffice_files as lo

OUT = os.path.join(lo.HERE, "files", "valid")
NAME = "filled_blocks"


def col(c):
    return chr(ord("A") + c)


def data_sheet():
    rows = []
    for r in range(1, 21):
        a = ".A%d" % r
        row = [lo.num(r * 3 - 7), lo.text("item %d" % (r % 7)),
               lo.date("2024-%02d-%02d" % (1 + r % 12, 1 + r), 0),
               # Filled down: one shared formula.
               lo.formula("=[%s]*2+1" % a, ""),
               lo.num(0.125) if r == 1 else None]
        # Filled down and right: a block over F1:J20.
        row += [lo.formula("=[%s]*Rate+[.%s$1]" % (a, col(c - 1)), "") for c in range(5, 10)]
        row += [
            lo.formula('=[.B%d]&" / "&TEXT([.C%d];"yyyy-mm-dd")' % (r, r), ""),
            lo.formula("=IF(MOD([%s];4)=0;1/0;[%s]/4)" % (a, a), ""),
            lo.formula("=IF(ISERROR([.L%d]);-1;[.L%d])" % (r, r), ""),
            lo.formula("=[.C%d]+30" % r, ""),
            lo.formula("=YEAR([.C%d])*100+MONTH([.C%d])" % (r, r), ""),
            lo.formula("=SUM([.$A$1:.A%d])" % r, ""),
            lo.formula("=[%s]>[.A%d]" % (a, r - 1) if r > 1 else "=ISBLANK([.Q101])", ""),
        ]
        rows.append(row)
    rows.append([None])
    # Array formulas: one over three cells, one over a block, one of one cell.
    rows.append([lo.matrix("=[.A1:.A3]*2", "", 1, 3), None,
                 lo.matrix("=SUM([.A1:.A20]*[.D1:.D20])", "", 1, 1)])
    rows.append([lo.matrix_part(""), None, lo.matrix("=TRANSPOSE([.A1:.B2])", "", 2, 2),
                 lo.matrix_part("")])
    rows.append([lo.matrix_part(""), None, lo.matrix_part(""), lo.matrix_part("")])
    rows.append([None])
    rows.append([lo.formula("=SUM(Amounts)", ""), lo.formula('=COUNTIF(Labels;"item 3")', ""),
                 lo.formula("=NA()", ""), lo.formula("=[$Data.A1]/0", ""),
                 lo.formula('=VALUE("x")', ""), lo.formula("=SQRT(-1)", ""),
                 lo.formula("=INDEX(Amounts;30)", ""), lo.formula("=SUMPRODUCT(Amounts)", "")])
    return rows


def calc_sheet():
    rows = []
    for r in range(1, 16):
        rows.append([
            lo.formula("=[$Data.A%d]*3" % r, ""),
            lo.formula("=VLOOKUP([.A%d]/3;[$Data.A1:.D20];4;0)" % r, ""),
            lo.formula("=INDEX([$Data.B1:.B20];MATCH([.A%d]/3;Amounts;0))" % r, ""),
            lo.formula('=SUMIF([$Data.A1:.A20];">"&[.A%d]/3;[$Data.D1:.D20])' % r, ""),
            lo.formula("=ROUND(AVERAGE([$Data.$A$1:.A%d])*Rate;4)" % r, ""),
            lo.formula("=[.F%d]+[.A%d]" % (r - 1, r) if r > 1 else "=[.A1]", ""),
            lo.formula("=UPPER(LEFT([$Data.B%d];4))&LEN([$Data.B%d])" % (r, r), ""),
            lo.formula("=DATE(2024;[.A%d]/3+12;1)-[$Data.C%d]" % (r, r), ""),
        ])
    rows.append([None])
    rows.append([lo.formula("=SUM([.A1:.A15])", ""), lo.formula("=MAX([$Data.C1:.C20])", ""),
                 lo.formula("=COUNT([$Data.A1:.H26])", ""),
                 lo.formula("=COUNTA([$Data.C1:.C26])", ""),
                 lo.formula("=[$Data.C26]", ""), lo.formula("=ISERROR([$Data.D26])", "")])
    return rows


def main():
    soffice = sys.argv[1] if len(sys.argv) > 1 else "soffice"
    ssconvert = sys.argv[2] if len(sys.argv) > 2 else "ssconvert"
    written = "libreoffice_" + NAME
    lo.OUT = OUT
    lo.build(written, [("Data", data_sheet()), ("Calc", calc_sheet())], soffice=soffice,
             names=[("Amounts", 0, "$Data.$A$1:.$A$20", None),
                    ("Labels", 0, "$Data.$B$1:.$B$20", None),
                    ("Rate", 0, "$Data.$E$1", None)])
    os.remove(os.path.join(OUT, written + ".expected"))
    subprocess.run([ssconvert, "--recalc", "-T", "Gnumeric_Excel:excel_biff8",
                    os.path.join(OUT, written + ".xls"),
                    os.path.join(OUT, "gnumeric_" + NAME + ".xls")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
