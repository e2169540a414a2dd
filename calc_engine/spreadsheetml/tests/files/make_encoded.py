#!/usr/bin/env python3
"""Writes encoded_windows1252.xml and encoded_iso885915.xml: one SpreadsheetML workbook
in each single-byte encoding, with sheet names, texts and formulas beyond ASCII."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def book(encoding, first, second, text, blanks):
    return f"""{blanks}<?xml version="1.0" encoding="{encoding}"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="{first}">
  <Table>
   <Row><Cell><Data ss:Type="String">{text}</Data></Cell><Cell><Data ss:Type="Number">3</Data></Cell>
    <Cell ss:Formula="=RC[-2]&amp;&quot; {text}&quot;"/></Row>
  </Table>
 </Worksheet>
 <Worksheet ss:Name="{second}">
  <Table>
   <Row><Cell ss:Formula="='{first}'!R1C2*2"/><Cell ss:Formula="=LEN('{first}'!R1C1)"/></Row>
  </Table>
 </Worksheet>
</Workbook>
"""


for name, encoding, first, second, text, blanks in [
    ("encoded_windows1252.xml", "windows-1252", "Größe €", "Übersicht",
     "Café – “quoted” œ", "\n  \n"),
    ("encoded_iso885915.xml", "ISO-8859-15", "Œuvres", "Façade", "à € œ Š ž", ""),
]:
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(book(encoding, first, second, text, blanks).encode(encoding))
