/*
 * Takes the records out of a binary workbook and decodes the values they hold. A file or image
 * passes through WorkbookStream, which refuses older versions and gets the "Workbook" stream from
 * the compound file; BiffFile then keeps those bytes and a position in them. BiffRecord reads
 * fields at given offsets inside one record, while RecordReader is a cursor that runs on into the
 * CONTINUE records behind it. Reads past the data throw, but a lenient reader notes a text cut
 * short and keeps what it got.
 */
#include <orvex/biff/record_stream.hpp>

#include "bytes.hpp"

#include <orvex/biff/compound_file.hpp>
#include <orvex/biff/text.hpp>
#include <orvex/runtime/input_file.hpp>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace Orvex::Spreadsheet::BiffReader {

std::optional<std::size_t> SizeOfKind(std::uint16_t type) {
    // The BIFF8 kinds of one size that workbooks and sheets hold, by their data length: a
    // switch, as every record of a sheet is looked up.
    switch (type) {
    case 0x000A: // EOF
    case 0x00E2: // INTERFACEEND
    case 0x01C0: // EXCEL9FILE
        return 0;
    case 0x000C: // CALCCOUNT
    case 0x000D: // CALCMODE
    case 0x000E: // PRECISION
    case 0x000F: // REFMODE
    case 0x0011: // ITERATION
    case 0x0012: // PROTECT
    case 0x0013: // PASSWORD
    case 0x0019: // WINDOWPROTECT
    case 0x0022: // DATEMODE
    case 0x002A: // PRINTHEADERS
    case 0x002B: // PRINTGRIDLINES
    case 0x0040: // BACKUP
    case 0x0042: // CODEPAGE
    case 0x0055: // DEFCOLWIDTH
    case 0x005F: // SAVERECALC
    case 0x0081: // WSBOOL
    case 0x0082: // GRIDSET
    case 0x0083: // HCENTER
    case 0x0084: // VCENTER
    case 0x008D: // HIDEOBJ
    case 0x009C: // FNGROUPCOUNT
    case 0x00DA: // BOOKBOOL
    case 0x00E1: // INTERFACEHDR
    case 0x0160: // USESELFS
    case 0x0161: // DSF
    case 0x01AF: // PROT4REV
    case 0x01B7: // REFRESHALL
    case 0x01BC: // PROT4REVPASS
        return 2;
    case 0x008C: // COUNTRY
    case 0x0225: // DEFAULTROWHEIGHT
        return 4;
    case 0x0201: // BLANK
        return 6;
    case 0x0010: // DELTA
    case 0x0026: // LEFTMARGIN
    case 0x0027: // RIGHTMARGIN
    case 0x0028: // TOPMARGIN
    case 0x0029: // BOTTOMMARGIN
    case 0x0080: // GUTS
    case 0x0205: // BOOLERR
        return 8;
    case 0x007E: // RK_OLD
    case 0x00FD: // LABELSST
    case 0x027E: // RK
        return 10;
    case 0x007D: // COLINFO
        return 12;
    case 0x0200: // DIMENSIONS
    case 0x0203: // NUMBER
        return 14;
    case 0x0208: // ROW
    case 0x0809: // BOF
        return 16;
    case 0x003D: // WINDOW1
        return 18;
    case 0x00E0: // XF
        return 20;
    case 0x00A1: // SETUP
        return 34;
    // No single size is listed for the kind, so its length cannot be judged here; MULRK, which
    // grows with its columns, ends up here.
    default:
        return std::nullopt;
    }
}

std::string Hex(std::uint16_t type) {
    static char const digits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    // Fills from the right: the lowest four bits go into the last place, so 0x00E2 gives "00E2"
    // with its leading zeros kept.
    for (int i = 0; i < 4; ++i)
        text[3 - i] = digits[(type >> (4 * i)) & 0xF];
    return text;
}

void ThrowCorrupt() {
    throw std::runtime_error("BiffReader: corrupt file");
}

// `what` completes the sentence, so callers pass a phrase that starts with its verb.
void ThrowDamaged(std::size_t offset, std::string const& what) {
    throw std::runtime_error("BiffReader: corrupt file: the record at offset " +
                             std::to_string(offset) + " of the Workbook stream " + what);
}

// None means only that no older BOF was recognised: a BIFF8 BOF and bytes that are no BOF at all
// both give it.
std::optional<int> OlderVersion(BiffRecord const& first) {
    // The two fields read below, version and kind of substream, take four bytes.
    if (first.Length() < 4) return std::nullopt;
    // Each version before BIFF5 has a BOF record of its own id; BIFF5 and BIFF8 share one
    // and tell themselves apart by its first field.
    int version = 0;
    switch (first.Type()) {
    case 0x0009:
        version = 2;
        break;
    case 0x0209:
        version = 3;
        break;
    case 0x0409:
        version = 4;
        break;
    case Record::Bof:
        if (first.U16(0) != 0x0500) return std::nullopt;
        version = 5;
        break;
    default:
        return std::nullopt;
    }
    // The kind of substream the BOF opens: globals, a module, a sheet, a chart, a macro
    // sheet or a workspace.
    switch (first.U16(2)) {
    case 0x0005:
    case 0x0006:
    case 0x0010:
    case 0x0020:
    case 0x0040:
    case 0x0100:
        return version;
    // A matching id alone is too weak a sign, as other data may begin with the same two bytes.
    default:
        return std::nullopt;
    }
}

// Reads the first record straight from raw bytes: its id, its length, then its data. A compound
// file begins with the bytes D0 CF, which read as type 0xCFD0 and match no BOF, so it gives none.
std::optional<int> OlderVersion(std::string_view records) {
    if (records.size() < 4) return std::nullopt;
    auto const* bytes = reinterpret_cast<unsigned char const*>(records.data());
    // The stated length is cut to the bytes present, so the record stays inside the view even when
    // the data is truncated.
    std::size_t const length = std::min<std::size_t>(Le16(bytes + 2), records.size() - 4);
    return OlderVersion(BiffRecord(Le16(bytes), bytes + 4, length, 0));
}

std::string OlderVersionMessage(int version) {
    return "BiffReader: a binary workbook of an older version (BIFF" + std::to_string(version) +
           ") is not read; binary .xls files are read from BIFF8 on";
}

void ThrowOlderVersion(int version) {
    throw std::runtime_error(OlderVersionMessage(version));
}

unsigned char const* BiffRecord::Bytes(std::size_t at, std::size_t count) const {
    // Compared in two steps so that nothing wraps: `length_ - at` is taken only once `at` is known
    // to be within the length. With 10 bytes, 4 at offset 8 fail, as 2 < 4; zero bytes at offset
    // 10 pass, which RecordReader needs to start at a record's end.
    if (at > length_ || length_ - at < count) ThrowCorrupt();
    return data_ + at;
}

std::uint16_t BiffRecord::U16(std::size_t at) const {
    return Le16(Bytes(at, 2));
}
std::uint32_t BiffRecord::U32(std::size_t at) const {
    return Le32(Bytes(at, 4));
}
double BiffRecord::Double(std::size_t at) const {
    return LeDouble(Bytes(at, 8));
}

BiffFile::BiffFile(std::string const& path) {
    *this = BiffFile(*Expression::open_input(path, "BiffFile"));
}

BiffFile::BiffFile(Expression::input_file& file) {
    std::string image;
    try {
        image = file.read_all(max_file);
    } catch (std::length_error const&) {
        throw std::runtime_error("BiffFile: file too large (over 2 GiB)");
    } catch (std::system_error const&) {
        throw std::runtime_error("BiffFile: reading file failed");
    }
    // An empty file counts as a failed read, before any parsing.
    if (image.empty()) throw std::runtime_error("BiffFile: reading file failed");
    data_ = WorkbookStream(image);
}

BiffFile BiffFile::FromImage(std::string_view image) {
    return BiffFile(WorkbookStream(image));
}

// For bytes already taken out of their compound file: WorkbookStream, with its check for older
// versions, is not run on them.
BiffFile BiffFile::FromStream(std::vector<unsigned char> stream) {
    return BiffFile(std::move(stream));
}

std::vector<unsigned char> BiffFile::WorkbookStream(std::string_view image) {
    // Workbooks up to BIFF4 are their records alone, outside a compound file.
    if (std::optional<int> const version = OlderVersion(image)) ThrowOlderVersion(*version);
    CompoundFile const file(image);
    // "Workbook" wins where both streams exist. With neither, it is still the one asked for, so
    // GetStream decides how a missing stream is told.
    if (file.Contains("Workbook") || !file.Contains("Book")) return file.GetStream("Workbook");
    // Binary workbooks before BIFF8 keep their records in a stream named "Book"; its first
    // record tells the version.
    std::vector<unsigned char> const book = file.GetStream("Book");
    if (std::optional<int> const version =
            OlderVersion({reinterpret_cast<char const*>(book.data()), book.size()}))
        ThrowOlderVersion(*version);
    // A "Book" stream is refused even when its first record names no known older version; its
    // bytes are not returned.
    throw std::runtime_error("BiffReader: unsupported Excel file version");
}

void BiffFile::Seek(std::size_t position) {
    // The stream's very end is a valid position: it is where a reading stands after the last
    // record.
    if (position > data_.size()) ThrowCorrupt();
    position_ = position;
}

// An offset at or past the end counts as padding too, since nothing follows it.
bool BiffFile::Padding(std::size_t offset) const {
    return offset >= data_.size() ||
           std::all_of(data_.begin() + static_cast<std::ptrdiff_t>(offset), data_.end(),
                       [](unsigned char b) { return b == 0; });
}

void BiffFile::ThrowTooLong(std::size_t offset) {
    ThrowDamaged(offset, "is longer than a BIFF8 record may be (8,224 bytes)");
}

void BiffFile::ThrowPastEnd(std::size_t offset) const {
    ThrowDamaged(offset, "runs past the stream's end (" + std::to_string(data_.size()) + " bytes)");
}

// `at_` and `stop_` bound the unread bytes of the current part, and `end_` is the stream offset
// where the next record would start. An `at` equal to the record's length is allowed: the first
// read then moves on to a CONTINUE record.
RecordReader::RecordReader(BiffFile const& file, BiffRecord const& record, std::size_t at)
    : file_(file), at_(record.Bytes(at, 0)), stop_(record.Bytes(0, 0) + record.Length()),
      end_(record.End()) {}

// The cursor changes only when a CONTINUE record follows; after false it stands where it was, so
// asking again is harmless.
bool RecordReader::NextPart() {
    if (!file_.HasRecordAt(end_)) return false;
    BiffRecord const next = file_.RecordAt(end_);
    if (next.Type() != Record::Continue) return false;
    at_ = next.Bytes(0, 0);
    stop_ = at_ + next.Length();
    end_ = next.End();
    return true;
}

// Loops because a CONTINUE record may be empty; after it returns, at least one byte can be read.
void RecordReader::Fill() {
    while (at_ == stop_)
        if (!NextPart()) ThrowCorrupt();
}

std::uint8_t RecordReader::U8() {
    Fill();
    return *at_++;
}

std::uint16_t RecordReader::U16() {
    // The low byte is read in a statement of its own: both calls move the cursor, and C++ does not
    // fix the order of operands within one expression. The bytes 34 12 give 0x1234, even when a
    // record ends between them.
    std::uint16_t const low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
}

std::uint32_t RecordReader::U32() {
    std::uint32_t const low = U16();
    return low | (std::uint32_t(U16()) << 16);
}

double RecordReader::Double() {
    unsigned char bytes[8];
    for (unsigned char& b : bytes)
        b = U8();
    return LeDouble(bytes);
}

// The count has 64 bits because a string's formatting can exceed 32: 4 * 65,535 plus a phonetic
// size near 4 GiB. Skipping past the last part throws through Fill.
void RecordReader::Skip(std::uint64_t count) {
    while (count > 0) {
        Fill();
        std::size_t const step = std::min<std::uint64_t>(count, std::size_t(stop_ - at_));
        at_ += step;
        count -= step;
    }
}

// Steps over empty parts, so the cursor may move into the next CONTINUE record; empty ones at the
// end still count as the end.
bool RecordReader::AtEnd() {
    while (at_ == stop_)
        if (!NextPart()) return true;
    return false;
}

std::string RecordReader::UnicodeString(bool eight_bit_count) {
    std::size_t const count = eight_bit_count ? U8() : U16();
    std::uint8_t const options = U8();
    // The number of formatting runs and the phonetic size stand before the characters, but their
    // data comes after, so both are kept until the text is read. Two runs and 10 phonetic bytes
    // leave 18 bytes to skip.
    std::uint64_t const runs = (options & 0x08) ? U16() : 0;
    std::uint64_t const phonetic = (options & 0x04) ? U32() : 0;
    std::string text = Text(count, (options & 0x01) != 0);
    // A text cut short leaves nothing of its formatting to pass over.
    if (!faults_.short_count) Skip(4 * runs + phonetic);
    return text;
}

// For a string whose count stands elsewhere; of its option byte only the width flag is used.
std::string RecordReader::Characters(std::size_t count) {
    std::uint8_t const options = U8();
    return Text(count, (options & 0x01) != 0);
}

// Reads a string that should fill its record and the CONTINUE records, finding out from the byte
// counts how it was split: with an option byte at the start of each continued part, as the format
// has it, or plainly running on. Ten 8-bit characters over two records take 11 bytes the first way
// and 10 the second. What fits neither gives none.
std::optional<std::string> RecordReader::WholeString(bool* two_ways) {
    std::uint64_t left = Left();
    // Three bytes are the count and the options; checking first gives none where the reads below
    // would throw.
    if (left < 3) return std::nullopt;
    std::size_t const count = U16();
    std::uint8_t const options = U8();
    std::uint64_t const counts = ((options & 0x08) ? 2 : 0) + ((options & 0x04) ? 4 : 0);
    if (left - 3 < counts) return std::nullopt;
    left -= 3 + counts;
    std::uint64_t const runs = (options & 0x08) ? U16() : 0;
    std::uint64_t const phonetic = (options & 0x04) ? U32() : 0;
    std::uint64_t const after = 4 * runs + phonetic;
    bool const wide = (options & 0x01) != 0;
    // Measured on a copy, so this reader still stands at the first character.
    std::optional<std::uint64_t> const formatted = LeftAfter(count, wide);
    bool const format_fits = formatted && *formatted == after;
    bool const plain_fits = left == std::uint64_t(count) * (wide ? 2 : 1) + after;
    std::optional<std::string> text;
    if (format_fits && plain_fits) {
        // Both shapes end where the bytes do: the format's is read, and said where the two
        // read differently.
        std::string const plain = RecordReader(*this).Text(count, wide, false);
        // The two can differ when a 16-bit text's last character stands alone in a CONTINUE
        // record: the bytes 00 41 are an option byte and "A" one way, and the single unit 0x4100
        // the other.
        text = Text(count, wide, true);
        if (two_ways && plain != *text) *two_ways = true;
    } else if (plain_fits) {
        text = Text(count, wide, false);
    } else if (formatted && *formatted >= after) {
        // The format's way ends at the last byte or leaves some over; a surplus is noted as a
        // fault and the text kept.
        text = Text(count, wide, true);
        if (*formatted > after) faults_.bytes_after = true;
    } else {
        return std::nullopt;
    }
    // Cannot run out: whichever way was read, at least `after` bytes stand behind the characters.
    Skip(after);
    return text;
}

// Passes runs of characters to `take` with their number, in characters rather than bytes, and
// their width. False means that the characters could not all be read; runs already passed on stay
// with the caller. `strict` refuses an odd option byte, which is otherwise noted and obeyed in its
// lowest bit.
template <class Take>
bool RecordReader::Walk(std::size_t count, bool wide, bool option_bytes, bool strict, Take&& take) {
    while (count > 0) {
        if (at_ == stop_) {
            if (!NextPart()) return false;
            if (!option_bytes) continue;
            // Characters that go on in a CONTINUE record: its first byte gives their width,
            // the one flag the format defines there.
            if (at_ == stop_ || (strict && *at_ > 0x01)) return false;
            if (*at_ > 0x01) faults_.odd_option = true;
            // The width may change at each CONTINUE record; `count` is in characters, so it holds
            // across the change.
            wide = (*at_++ & 0x01) != 0;
            continue;
        }
        std::size_t const width = wide ? 2 : 1;
        // Whole characters only: 7 bytes left of a 16-bit text give 3, and the odd byte is met on
        // the next turn.
        std::size_t const step = std::min(std::size_t(stop_ - at_) / width, count);
        if (step == 0) {
            // Half a 16-bit character at the end of a record: its other half opens the next
            // one where no option byte comes between.
            if (option_bytes) return false;
            // Only 16-bit text gets here, as a single byte is enough for an 8-bit character. The
            // low half comes first, and empty parts are passed over to find the high one.
            unsigned char unit[2] = {*at_++, 0};
            do
                if (!NextPart()) return false;
            while (at_ == stop_);
            unit[1] = *at_++;
            take(unit, 1, true);
            --count;
            continue;
        }
        take(at_, step, wide);
        at_ += step * width;
        count -= step;
    }
    return true;
}

std::string RecordReader::Text(std::size_t count, bool wide, bool option_bytes) {
    std::string text;
    // One appender serves all runs, so a surrogate pair may be split between two of them.
    Utf16Appender units(text);
    bool const read = Walk(count, wide, option_bytes, false,
                           [&](unsigned char const* bytes, std::size_t n, bool w) {
                               if (w) {
                                   units.Append(bytes, n);
                               } else {
                                   units.Finish(); // a high surrogate that 8-bit characters follow
                                   AppendLatin1(text, bytes, n);
                               }
                           });
    if (!read) {
        if (!lenient_) ThrowCorrupt();
        faults_.short_count = true;
    }
    // Needed after a short read as well, since the text may stop on a high surrogate.
    units.Finish();
    return text;
}

// Counts on a copy, leaving the cursor alone. The sum takes in the option bytes of CONTINUE
// records, but not record headers.
std::uint64_t RecordReader::Left() const {
    RecordReader probe = *this;
    std::uint64_t left = 0;
    do
        left += std::size_t(probe.stop_ - probe.at_);
    while (probe.NextPart());
    return left;
}

std::optional<std::uint64_t> RecordReader::LeftAfter(std::size_t count, bool wide) const {
    RecordReader probe = *this;
    // Nothing is kept of the characters; the walk only moves the copy past them.
    if (!probe.Walk(count, wide, true, true, [](unsigned char const*, std::size_t, bool) {}))
        return std::nullopt;
    return probe.Left();
}

// The string must lie within this one record, as no CONTINUE record is followed. `size`, if given,
// gets all its bytes from `at` on: five 8-bit characters with one formatting run take 2 + 2 + 5 +
// 4 = 13.
std::string ReadShortString(BiffRecord const& record, std::size_t at, std::size_t* size) {
    std::size_t const count = record.U8(at);
    std::uint8_t const options = record.U8(at + 1);
    bool const wide = (options & 0x01) != 0;
    std::size_t begin = at + 2;
    std::size_t runs = 0;
    std::size_t phonetic = 0;
    if (options & 0x08) {
        runs = record.U16(begin);
        begin += 2;
    }
    if (options & 0x04) {
        phonetic = record.U32(begin);
        begin += 4;
    }
    std::size_t const width = wide ? 2 : 1;
    unsigned char const* p = record.Bytes(begin, count * width);
    std::string text;
    AppendCharacters(text, p, count, wide);
    std::size_t const end = begin + count * width;
    // Called for its bounds check alone: the formatting runs must end inside the record.
    record.Bytes(end, 4 * runs);
    if (size) *size = end + 4 * runs + phonetic - at;
    return text;
}

// The two lowest bits are flags: 0x02 marks an integer, 0x01 a value stored times 100. 0xC0E7 has
// both: shifted right by two it is 12345, which gives 123.45.
double DecodeRK(std::uint32_t rk) {
    double value;
    if (rk & 0x02) {
        // Made signed before the shift, so that negative numbers keep their sign.
        value = static_cast<std::int32_t>(rk) >> 2;
    } else {
        // The other 30 bits are the top of a double whose low 34 bits are zero: 0x3FF00000 gives
        // 1.0.
        std::uint64_t const bits = std::uint64_t(rk & 0xFFFFFFFC) << 32;
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
        value = LeDouble(bytes);
    }
    return (rk & 0x01) ? value / 100 : value;
}

} // namespace Orvex::Spreadsheet::BiffReader
