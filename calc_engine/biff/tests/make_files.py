#!/usr/bin/env python3
"""Writes the binary workbooks of the reader's tests: small valid ones, and hostile compound
files and BIFF streams that each break one thing, with the message each must fail with.

    make_files.py [--corpus DIR]

writes tests/files/hostile/*.xls with tests/files/hostile/expected.txt (file, tab, message;
"ok" for a file that opens), tests/files/valid/*.xls, and with --corpus a copy of every file
into DIR as fuzzing seeds, with the files LibreOffice wrote (make_libreoffice_files.py), the
largest ones replaced by smaller ones of their kind. The output is deterministic; run it again after changing it and
commit what it writes."""

import argparse
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

END = 0xFFFFFFFE
FREE = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
SS = 512


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def rnd(n, unit):
    return (n + unit - 1) // unit * unit


class Layout:
    """Where the writer put things, by sector number."""

    def sector(self, n):
        return (n + 1) * SS

    def entry(self, i):
        """Directory slot of stream i (slot 0 is the root)."""
        return self.sector(self.directory) + 128 * (i + 1)

    def fat_entry(self, n):
        return self.sector(0) + 4 * n

    def mini_fat_entry(self, n):
        return self.sector(self.mini_fat) + 4 * n


def compound_file(streams):
    """A version 3 compound file holding the (name, bytes) streams under its root; returns the
    image and its layout. Small streams live in the mini stream."""
    lay = Layout()
    container = b""
    mini_fat = []
    starts = []
    for name, data in streams:
        if len(data) >= 4096:
            starts.append(None)
            continue
        first = len(container) // 64
        count = rnd(len(data), 64) // 64
        mini_fat += [first + i + 1 if i + 1 < count else END for i in range(count)]
        starts.append(first if data else END)
        container += data + b"\0" * (rnd(len(data), 64) - len(data))
    directory = bytearray(rnd((len(streams) + 1) * 128, SS))
    mini_fat_bytes = b"".join(u32(v) for v in mini_fat)
    mini_fat_bytes += b"\xff" * (rnd(len(mini_fat_bytes), SS) - len(mini_fat_bytes))
    blobs = [directory, mini_fat_bytes, container] + [d for (n, d) in streams if len(d) >= 4096]
    data_sectors = sum(rnd(len(b), SS) // SS for b in blobs)
    fat = 1
    while data_sectors + fat > fat * (SS // 4):
        fat += 1
    assert fat <= 109
    table = [FATSECT] * fat + [FREE] * (fat * (SS // 4) - fat)
    nxt = fat
    blob_starts = []
    for b in blobs:
        count = rnd(len(b), SS) // SS
        blob_starts.append(nxt if count else END)
        for i in range(count):
            table[nxt] = nxt + 1 if i + 1 < count else END
            nxt += 1
    lay.directory, lay.mini_fat, lay.container = blob_starts[0], blob_starts[1], blob_starts[2]
    large = iter(blob_starts[3:])
    lay.starts = [s if s is not None else next(large) for s in starts]

    def entry(slot, name, kind, start, size, right, child):
        at = slot * 128
        encoded = name.encode("utf-16-le")
        directory[at:at + len(encoded)] = encoded
        directory[at + 64:at + 66] = u16(len(encoded) + 2)
        directory[at + 66] = kind
        directory[at + 67] = 1
        directory[at + 68:at + 80] = u32(FREE) + u32(right) + u32(child)
        directory[at + 116:at + 128] = u32(start) + struct.pack("<Q", size)

    entry(0, "Root Entry", 5, blob_starts[2] if container else END, len(container), FREE,
          1 if streams else FREE)
    for i, (name, data) in enumerate(streams):
        entry(i + 1, name, 2, lay.starts[i], len(data), i + 2 if i + 1 < len(streams) else FREE,
              FREE)

    header = bytearray(SS)
    header[0:8] = bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1])
    header[24:34] = u16(0x3E) + u16(3) + u16(0xFFFE) + u16(9) + u16(6)
    header[44:76] = (u32(fat) + u32(lay.directory) + u32(0) + u32(4096) +
                     u32(lay.mini_fat if mini_fat else END) + u32(len(mini_fat_bytes) // SS) +
                     u32(END) + u32(0))
    for i in range(109):
        header[76 + 4 * i:80 + 4 * i] = u32(i if i < fat else FREE)
    body = b""
    for b in blobs:
        body += bytes(b) + b"\0" * (rnd(len(b), SS) - len(b))
    image = bytearray(bytes(header) + b"".join(u32(v) for v in table) + body)
    return image, lay


def put32(image, at, value):
    image[at:at + 4] = u32(value)


def put16(image, at, value):
    image[at:at + 2] = u16(value)


# BIFF8 records.

def rec(kind, data, length=None):
    return u16(kind) + u16(len(data) if length is None else length) + data


def string16(text, wide=False):
    if wide:
        return u16(len(text)) + u8(1) + text.encode("utf-16-le")
    return u16(len(text)) + u8(0) + text.encode("latin-1")


def short_string(text):
    return u8(len(text)) + u8(0) + text.encode("latin-1")


def bof(kind, version=0x0600):
    return rec(0x0809, u16(version) + u16(kind) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6))


def eof():
    return rec(0x000A, b"")


def xf(fmt):
    return rec(0x00E0, u16(0) + u16(fmt) + b"\0" * 16)


def number(row, col, xf_index, value):
    return rec(0x0203, u16(row) + u16(col) + u16(xf_index) + struct.pack("<d", value))


def rk(row, col, xf_index, value):
    return rec(0x027E, u16(row) + u16(col) + u16(xf_index) + u32(value))


def mulrk(row, first, values, last=None):
    body = u16(row) + u16(first)
    for xf_index, value in values:
        body += u16(xf_index) + u32(value)
    return rec(0x00BD, body + u16(first + len(values) - 1 if last is None else last))


def labelsst(row, col, index):
    return rec(0x00FD, u16(row) + u16(col) + u16(0) + u32(index))


def formula(row, col, tokens, extra=b"", cached=0, flags=0):
    """A FORMULA record with a cached number and the tokens, then their extra data."""
    return rec(0x0006, u16(row) + u16(col) + u16(0) + struct.pack("<d", cached) + u16(flags) +
               u32(0) + u16(len(tokens)) + tokens + extra)


def block(kind, first_row, last_row, first_col, last_col, tokens):
    """The ARRAY or SHRFMLA record of a block over the rectangle."""
    area = u16(first_row) + u16(last_row) + u8(first_col) + u8(last_col)
    if kind == "shared":
        return rec(0x04BC, area + u8(0) + u8(1) + u16(len(tokens)) + tokens)
    return rec(0x0221, area + u16(0) + u32(0) + u16(len(tokens)) + tokens)


def blocks_overlapping(kind):
    """A block of 7 over C1:D2, and a later one of 8 over D2:E3: the cells of the later one
    cache 5."""
    shared = 0x0008 if kind == "shared" else 0

    def member(row, col, master, cached):
        return formula(row, col, u8(0x01) + u16(master[0]) + u16(master[1]), cached=cached,
                       flags=shared)
    seven, eight = u8(0x1E) + u16(7), u8(0x1E) + u16(8)
    return (member(0, 2, (0, 2), 7) + block(kind, 0, 1, 2, 3, seven) + member(0, 3, (0, 2), 7) +
            member(1, 2, (0, 2), 7) + member(1, 3, (1, 3), 5) + block(kind, 1, 2, 3, 4, eight) +
            member(1, 4, (1, 3), 5) + member(2, 3, (1, 3), 5) + member(2, 4, (1, 3), 5))


def shared_overlapping_ranges():
    """A1:A4 hold 1 to 4. C1:C4 share =A1*2; B3, D3, B4 and D4 share =A3+100 (seen from B3, so
    D3 reads C3) over B3:D4, which covers C3:C4 of the first. Every cached result is 999."""
    def ref_n(rows, columns):
        """tRefN of the value class, both parts relative: offsets from the cell."""
        return u8(0x4C) + u16(rows & 0xFFFF) + u16((columns & 0xFF) | 0xC000)

    def member(row, col, master):
        return formula(row, col, u8(0x01) + u16(master[0]) + u16(master[1]), cached=999,
                       flags=0x0008)
    twice = ref_n(0, -2) + u8(0x1E) + u16(2) + u8(0x05)
    plus = ref_n(0, -1) + u8(0x1E) + u16(100) + u8(0x03)
    out = rec(0x0200, u32(0) + u32(4) + u16(0) + u16(4) + u16(0))
    for row in range(4):
        out += number(row, 0, 0, row + 1)
        if row >= 2:
            out += member(row, 1, (2, 1))
            if row == 2:
                out += block("shared", 2, 3, 1, 3, plus)
        out += member(row, 2, (0, 2))
        if row == 0:
            out += block("shared", 0, 3, 2, 2, twice)
        if row >= 2:
            out += member(row, 3, (2, 1))
    return out


def older_records(version):
    """The records alone of a one-sheet workbook of BIFF2, 3, 4 or 5: a BOF of that version,
    a number, an EOF."""
    if version == 5:
        return (rec(0x0809, u16(0x0500) + u16(0x0010) + u16(0x0DBB) + u16(0x07CC)) +
                rec(0x0203, u16(0) + u16(0) + u16(0) + struct.pack("<d", 1.5)) + eof())
    if version == 2:
        return (rec(0x0009, u16(0x0002) + u16(0x0010)) +
                rec(0x0003, u16(0) + u16(0) + b"\0" * 3 + struct.pack("<d", 1.5)) + eof())
    return (rec(0x0009 | (version - 2) << 9, u16(0) + u16(0x0010) + u16(0)) +
            rec(0x0203, u16(0) + u16(0) + u16(0) + struct.pack("<d", 1.5)) + eof())


def workbook(globals_records, sheets):
    """Globals (BOF, records, BOUNDSHEETs, EOF) and one substream per (name, kind, records)
    sheet, the BOUNDSHEET offsets pointing at them."""
    def boundsheets(offsets):
        return b"".join(rec(0x0085, u32(o) + u8(0) + u8(k) + short_string(n))
                        for o, (n, k, r) in zip(offsets, sheets))
    head = bof(0x0005) + globals_records + boundsheets([0] * len(sheets)) + eof()
    offsets, body, at = [], b"", len(head)
    for name, kind, records in sheets:
        offsets.append(at)
        sheet = bof(0x0020 if kind == 2 else 0x0010) + records + eof()
        body += sheet
        at += len(sheet)
    return bof(0x0005) + globals_records + boundsheets(offsets) + eof() + body


def globals_records():
    sst = rec(0x00FC, u32(4) + u32(3) + string16("alpha") + string16("beta", True) +
              u16(5) + u8(0) + b"gam") + rec(0x003C, u8(1) + "ma".encode("utf-16-le"))
    return (rec(0x0022, u16(0)) + rec(0x041E, u16(164) + string16("dd/mm/yyyy")) +
            xf(0) + xf(14) + xf(164) + sst +
            rec(0x01AE, u16(2) + u16(0x0401)) + rec(0x01AE, u16(1) + u16(0x3A01)) +
            rec(0x0023, u16(0) + u32(0) + short_string("EDATE")) +
            rec(0x0017, u16(2) + u16(0) + u16(0) + u16(1) + u16(1) + u16(0xFFFE) + u16(0xFFFE)))


def cells():
    return (rec(0x0200, u32(0) + u32(3) + u16(0) + u16(4) + u16(0)) +
            number(0, 0, 0, 1.5) + number(0, 1, 1, 40179) + rk(1, 0, 0, 0x00000192) +
            mulrk(1, 1, [(0, 0x3FF00000), (2, 0x00000193), (0, 0xFFFFFFFE)]) +
            labelsst(2, 0, 0) + labelsst(2, 1, 2))


def valid_stream():
    return workbook(globals_records(), [("Data", 0, cells()), ("Chart", 2, b""),
                                        ("Second", 0, cells())])


def valid_files():
    small, _ = compound_file([("Workbook", valid_stream())])
    # A stream of 4096 bytes or more lives in regular sectors; padding after the last EOF, as
    # writers add it, is never read.
    padded = valid_stream()
    large, _ = compound_file([("Workbook", padded + b"\0" * (5000 - len(padded))),
                              ("\x05SummaryInformation", b"\0" * 200)])
    shared, _ = compound_file([("Workbook", workbook(
        globals_records(), [("S", 0, shared_overlapping_ranges())]))])
    return {"small.xls": small, "large.xls": large, "shared_overlapping_ranges.xls": shared}


# Test files that cost the fuzz target far more than they add to its seeds: each stands there
# as a smaller file of the same kind (LibreOffice's values_small.xls holds the values of
# values.xls).
LEFT_OUT_OF_SEEDS = {"values.xls"}


def seed_files():
    return {}


def hostile_files():
    """(file name, image, expected message) for one fault each."""
    corrupt_ole = "CompoundFile: corrupt OLE file"
    corrupt = "BiffReader: corrupt file"
    stream = valid_stream()
    padded = stream + b"\0" * (5000 - len(stream))
    out = []

    def ole(name, message, patch, data=padded, others=()):
        image, lay = compound_file([("Workbook", data)] + list(others))
        patch(image, lay)
        out.append((name, bytes(image), message))

    ole("chain_loop.xls", corrupt_ole,
        lambda im, l: put32(im, l.fat_entry(l.starts[0] + 1), l.starts[0]))
    ole("sector_past_end.xls", corrupt_ole,
        lambda im, l: put32(im, l.fat_entry(l.starts[0]), 70000))
    ole("fat_count_2_31.xls", corrupt_ole, lambda im, l: put32(im, 44, 1 << 31))
    ole("difat_count_beyond_image.xls", corrupt_ole, lambda im, l: put32(im, 72, 0xFFFFFFF0))
    ole("directory_past_end.xls", corrupt_ole, lambda im, l: put32(im, 48, 0x00FFFFFF))
    ole("free_sector_in_chain.xls", corrupt_ole,
        lambda im, l: put32(im, l.fat_entry(l.starts[0] + 2), FREE))
    ole("chain_shorter_than_size.xls", corrupt_ole,
        lambda im, l: put32(im, l.fat_entry(l.starts[0] + 3), END))
    ole("stream_size_minus_1.xls", corrupt_ole, lambda im, l: put32(im, l.entry(0) + 120, FREE))
    ole("stream_size_beyond_image.xls", corrupt_ole,
        lambda im, l: put32(im, l.entry(0) + 120, 1 << 30))
    ole("mini_chain_outside_container.xls", corrupt_ole,
        lambda im, l: put32(im, l.mini_fat_entry(l.starts[0]), 900), data=stream)
    ole("mini_start_outside_container.xls", corrupt_ole,
        lambda im, l: put32(im, l.entry(0) + 116, 5000), data=stream)
    ole("mini_chain_loop.xls", corrupt_ole,
        lambda im, l: put32(im, l.mini_fat_entry(l.starts[0] + 1), l.starts[0]), data=stream)
    ole("mini_fat_loop.xls", corrupt_ole,
        lambda im, l: put32(im, l.fat_entry(l.mini_fat), l.mini_fat), data=stream)
    ole("sector_shift_7.xls", corrupt_ole, lambda im, l: put16(im, 30, 7))
    # Clamped to the 64 bytes of the name area; the file opens.
    ole("name_length_200.xls", "ok", lambda im, l: put16(im, l.entry(0) + 64, 200))
    ole("no_workbook_stream.xls", "CompoundFile: OLE stream not found",
        lambda im, l: im.__setitem__(slice(l.entry(0), l.entry(0) + 4), "Wx".encode("utf-16-le")))

    image, _ = compound_file([("Workbook", padded)])
    out.append(("truncated.xls", bytes(image[:len(image) * 2 // 3]), corrupt_ole))
    out.append(("shorter_than_header.xls", bytes(image[:300]), corrupt_ole))
    out.append(("not_ole.xls", b"PK\x03\x04" + b"\0" * 600, "CompoundFile: invalid OLE file"))

    def biff(name, message, data):
        image, _ = compound_file([("Workbook", data)])
        out.append((name, bytes(image), message))

    biff("record_length_past_end.xls",
         "BiffReader: corrupt file: the record at offset 44 of the Workbook stream is longer than a BIFF8 record may be (8,224 bytes)",
         bof(0x0005) + xf(0) + rec(0x00E0, b"\0" * 20, length=0xFFFF))
    biff("sst_count_2_32.xls",
         "BiffReader: corrupt file: the workbook globals (offset 0 to 44 of the Workbook stream) name no sheet",
         bof(0x0005) + rec(0x00FC, u32(2) + u32(0xFFFFFFFF) + string16("a") + string16("b")) + eof())
    biff("sst_string_past_record.xls",
         "BiffReader: corrupt file: the workbook globals (offset 0 to 42 of the Workbook stream) name no sheet",
         bof(0x0005) + rec(0x00FC, u32(1) + u32(1) + u16(60000) + u8(0) + b"abc") + eof())
    biff("externsheet_count_past_record.xls", corrupt,
         bof(0x0005) + rec(0x0017, u16(9000) + u16(0) * 3) + eof())
    biff("boundsheet_offset_past_end.xls",
         "BiffReader: corrupt file: the BOUNDSHEET record of the sheet S places it at offset 2147483632 of the Workbook stream, where no sheet's BOF record stands",
         bof(0x0005) + rec(0x0085, u32(0x7FFFFFF0) + u8(0) + u8(0) + short_string("S")) + eof())
    biff("boundsheet_offset_not_bof.xls",
         "BiffReader: corrupt file: the BOUNDSHEET record of the sheet S places it at offset 4 of the Workbook stream, where no sheet's BOF record stands",
         bof(0x0005) + rec(0x0085, u32(4) + u8(0) + u8(0) + short_string("S")) + eof() +
         bof(0x0010) + eof())
    biff("globals_without_eof.xls", corrupt, bof(0x0005) + xf(0) + xf(0))
    biff("sheet_without_eof.xls",
         "BiffReader: corrupt file: the record at offset 585 of the Workbook stream runs past the stream's end (585 bytes)", stream[:-4])
    biff("encrypted.xls", "BiffReader: encrypted Excel files not supported",
         bof(0x0005) + rec(0x002F, u16(1) + b"\0" * 52) + eof())
    # Workbooks before BIFF8: in a compound file's "Workbook" or "Book" stream, or their
    # records alone.
    def older(version):
        return ("BiffReader: a binary workbook of an older version (BIFF%d) is not read; binary "
                ".xls files are read from BIFF8 on" % version)
    biff("biff5.xls", older(5), bof(0x0005, 0x0500) + eof())
    image, _ = compound_file([("Book", older_records(5))])
    out.append(("biff5_book_stream.xls", bytes(image), older(5)))
    for version in (2, 3, 4, 5):
        out.append(("biff%d_records.xls" % version, older_records(version), older(version)))
    biff("biff4_in_workbook_stream.xls", older(4), older_records(4))
    biff("version_0x0400.xls", "BiffReader: unsupported Excel file version",
         bof(0x0005, 0x0400) + eof())
    biff("sheet_first.xls", "BiffReader: substream workbook globals not found",
         bof(0x0010) + eof())
    # Cells: a MULRK whose last column is before its first, one whose values run past it, and
    # a shared-string index beyond the table.
    for name, bad in (("mulrk_last_before_first.xls", mulrk(0, 5, [(0, 0x192)], last=3)),
                      ("mulrk_past_record.xls", mulrk(0, 0, [(0, 0x192)], last=40)),
                      ("labelsst_index_past_table.xls", labelsst(0, 0, 3))):
        biff(name, corrupt, workbook(globals_records(), [("S", 0, cells() + bad)]))
    # Formulas: the deepest a record holds, 8,199 tokens, decodes without recursion (the text
    # is then longer than formula text may be, which fails that cell alone); one of 30,000
    # tokens is a record longer than a record may be; an array constant of 256 x 65,536
    # elements whose data is one element is malformed.
    for depth, message in ((8199, "ok"), (30000, "BiffReader: corrupt file: the record at "
                                         "offset 375 of the Workbook stream is longer than a "
                                         "BIFF8 record may be (8,224 bytes)")):
        deep = u8(0x1E) + u16(1) + b"\x13" * depth
        biff("formula_%d_deep.xls" % depth, message,
             workbook(globals_records(), [("S", 0, cells() + formula(5, 0, deep))]))
    array = u8(0x60) + b"\0" * 7
    biff("formula_array_16_million.xls", "BiffReader: malformed formula",
         workbook(globals_records(), [("S", 0, cells() + formula(5, 0, array, u8(255) +
                                                              u16(65535) + u8(1) + b"\0" * 8))]))
    # Cells past the grid of 256 columns are left out, each with a diagnostic; the workbook
    # opens. So are blocks of shared or array formulas over another's cells.
    biff("cells_past_the_grid.xls", "ok",
         workbook(globals_records(), [("S", 0, cells() + number(0, 300, 0, 7) +
                                       rk(1, 0xFFFF, 0, 0x192) +
                                       formula(2, 256, u8(0x1E) + u16(1), cached=1) +
                                       mulrk(3, 254, [(0, 0x192)] * 4))]))
    for kind in ("array", "shared"):
        biff("%s_overlapping.xls" % kind, "ok",
             workbook(globals_records(), [("S", 0, blocks_overlapping(kind))]))
    # Names of the constant 7 whose text is no name: none is kept, and each cell that uses one
    # is #NAME?; "Fine" is kept and computes. Then names of one worksheet (sheet, text, value):
    # N's own "Own" hides the workbook's from N, and Data's own is not N's; N's cells name
    # each by its NAME record.
    texts = ["1+2", "a,b", "X Y", "R1C1", "rc", "C3", "A1", "TRUE", "", "(x)", "a?b", "R",
             "IV65536", "Fine"]
    scoped = [(0, t, 7) for t in texts] + [(0, "Own", 9), (2, "Own", 5), (1, "Other", 3)]
    names = b"".join(rec(0x0018, u16(0) + u8(0) + u8(len(t)) + u16(3) + u16(0) + u16(sheet) +
                             b"\0" * 4 + u8(0) + t.encode("latin-1") + u8(0x1E) + u16(v))
                     for sheet, t, v in scoped)
    uses = b"".join(formula(i, 0, u8(0x23) + u16(i + 1) + u16(0)) for i in range(len(scoped)))
    biff("names_that_are_no_names.xls", "ok",
         workbook(globals_records() + names, [("Data", 0, cells()), ("N", 0, uses)]))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus")
    args = parser.parse_args()
    hostile_dir = os.path.join(HERE, "files", "hostile")
    valid_dir = os.path.join(HERE, "files", "valid")
    for d in (hostile_dir, valid_dir):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    written = []
    lines = []
    for name, image, message in hostile_files():
        path = os.path.join(hostile_dir, name)
        with open(path, "wb") as f:
            f.write(image)
        written.append(path)
        lines.append("%s\t%s\n" % (name, message))
    with open(os.path.join(hostile_dir, "expected.txt"), "w") as f:
        f.writelines(lines)
    for name, image in valid_files().items():
        path = os.path.join(valid_dir, name)
        with open(path, "wb") as f:
            f.write(image)
        written.append(path)
    if args.corpus:
        os.makedirs(args.corpus, exist_ok=True)
        libreoffice = os.path.join(HERE, "files", "libreoffice")
        if os.path.isdir(libreoffice):
            written += [os.path.join(libreoffice, n) for n in sorted(os.listdir(libreoffice))
                        if n.endswith(".xls")]
        for path in written:
            if os.path.basename(path) not in LEFT_OUT_OF_SEEDS:
                shutil.copy(path, args.corpus)
        for name, image in seed_files().items():
            with open(os.path.join(args.corpus, name), "wb") as f:
                f.write(image)


if __name__ == "__main__":
    main()
