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

namespace {

// Each id and each name once, so that a look-up by either finds the one row.
constexpr bool RecordTypesAreUnique() {
    for (std::size_t i = 0; i < std::size(RecordTypes); ++i)
        for (std::size_t j = i + 1; j < std::size(RecordTypes); ++j)
            if (RecordTypes[i].id == RecordTypes[j].id ||
                RecordTypes[i].name == RecordTypes[j].name)
                return false;
    return true;
}
static_assert(RecordTypesAreUnique());

// The ids of the BIFF8 records that workbook and sheet substreams hold, beside those the
// reader names, as the format's documentation lists them; the records of charts and those
// that later versions added lie in two blocks of ids of their own.
constexpr std::uint16_t OtherRecordIds[] = {
    0x000C, 0x000D, 0x000E, 0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0019, 0x001A,
    0x001B, 0x001C, 0x001D, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x0031, 0x003D, 0x0040,
    0x0041, 0x0042, 0x004D, 0x0050, 0x0051, 0x0052, 0x0055, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D,
    0x005E, 0x005F, 0x0060, 0x0063, 0x007D, 0x007F, 0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0086,
    0x0087, 0x0088, 0x0089, 0x008C, 0x008D, 0x0090, 0x0091, 0x0092, 0x0094, 0x0095, 0x0096, 0x0098,
    0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x00A0, 0x00A1, 0x00A9, 0x00AB, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B4, 0x00B5, 0x00B6, 0x00B8, 0x00B9, 0x00C1, 0x00C2, 0x00C3, 0x00C5,
    0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1,
    0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DC, 0x00DD, 0x00DE,
    0x00DF, 0x00E1, 0x00E2, 0x00E3, 0x00E5, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EF, 0x00F0,
    0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FB, 0x00FF, 0x0100,
    0x0103, 0x0105, 0x0122, 0x013D, 0x0160, 0x0161, 0x0162, 0x01A5, 0x01A9, 0x01AA, 0x01AB, 0x01AD,
    0x01AF, 0x01B0, 0x01B1, 0x01B2, 0x01B5, 0x01B6, 0x01B7, 0x01B8, 0x01BA, 0x01BB, 0x01BC, 0x01BD,
    0x01BE, 0x01C0, 0x01C1, 0x01C2, 0x0208, 0x020B, 0x0225, 0x023E, 0x0293, 0x0418,
};
constexpr std::uint16_t LaterRecords = 0x0800, ChartRecords = 0x1000, BlockSize = 0x100;

// How many headers in a row show that records run from a place.
constexpr std::size_t RunOfHeaders = 3;

// A set of record ids, a bit each.
struct RecordIdSet {
    std::uint64_t bits[1024] = {};

    constexpr RecordIdSet() {
        for (RecordType const& type : RecordTypes)
            Add(type.id);
        for (std::uint16_t id : OtherRecordIds)
            Add(id);
        for (unsigned i = 0; i < BlockSize; ++i) {
            Add(static_cast<std::uint16_t>(LaterRecords + i));
            Add(static_cast<std::uint16_t>(ChartRecords + i));
        }
    }
    constexpr void Add(std::uint16_t id) { bits[id >> 6] |= std::uint64_t(1) << (id & 63); }
    constexpr bool Has(std::uint16_t id) const { return (bits[id >> 6] >> (id & 63)) & 1; }
};
constexpr RecordIdSet KnownRecordIds;

// The fewest data bytes a record of the type holds, for the types of a fixed part that
// cells and sheets have many of; 0 for the others.
constexpr std::size_t LeastData(std::uint16_t type) {
    switch (type) {
    case Record::Number:
    case Record::Dimensions:
        return 14;
    case Record::Rk:
    case Record::RkOld:
    case Record::LabelSst:
        return 10;
    case Record::BoolErr:
        return 8;
    case Record::Blank:
        return 6;
    case Record::Label:
        return 9;
    case Record::MulRk:
        return 12;
    case Record::MulBlank:
        return 8;
    case Record::Formula:
    case Record::FormulaOld:
        return 22;
    case Record::Bof:
        return 8;
    case Record::Xf:
        return 20;
    case 0x0208: // ROW
    case 0x020B: // INDEX
        return 16;
    default:
        return 0;
    }
}

// Whether a record of the type may hold no data: the other kinds that a run of empty headers
// would be read as are seldom in the bytes of a formula or a picture.
constexpr bool MayBeEmpty(std::uint16_t type) {
    return type == Record::Eof || type == 0x00E2 /* INTERFACEEND */ || type == 0x1033 /* BEGIN */ ||
           type == 0x1034 /* END */;
}

// Where the data of a record may hold what follows its fixed fields: after the tokens of a
// formula or a name, the fields of a fixed-size record.
inline std::size_t FixedPart(BiffRecord const& record) {
    std::size_t tokens_at = 0;
    switch (record.Type()) {
    case Record::Name: {
        if (record.Length() < 15) return record.Length();
        std::size_t const name = std::size_t(record.U8(3)) * ((record.U8(14) & 0x01) ? 2 : 1);
        return std::min(record.Length(), 15 + name + record.U16(4));
    }
    case Record::Formula:
    case Record::FormulaOld:
        tokens_at = 22;
        break;
    case Record::SharedFormula:
        tokens_at = 10;
        break;
    case Record::Array:
        tokens_at = 14;
        break;
    default:
        return LeastData(record.Type());
    }
    if (record.Length() < tokens_at) return record.Length();
    return tokens_at + record.U16(tokens_at - 2);
}

} // namespace

void ThrowCorrupt() {
    throw std::runtime_error("BiffReader: corrupt file");
}

void ThrowDamaged(std::size_t offset, std::string const& what) {
    throw std::runtime_error("BiffReader: corrupt file: the record at offset " +
                             std::to_string(offset) + " of the Workbook stream " + what);
}

std::optional<int> OlderVersion(BiffRecord const& first) {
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
    default:
        return std::nullopt;
    }
}

std::optional<int> OlderVersion(std::string_view records) {
    if (records.size() < 4) return std::nullopt;
    auto const* bytes = reinterpret_cast<unsigned char const*>(records.data());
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
    if (image.empty()) throw std::runtime_error("BiffFile: reading file failed");
    data_ = WorkbookStream(image);
}

BiffFile BiffFile::FromImage(std::string_view image) {
    return BiffFile(WorkbookStream(image));
}

BiffFile BiffFile::FromStream(std::vector<unsigned char> stream) {
    return BiffFile(std::move(stream));
}

std::vector<unsigned char> BiffFile::WorkbookStream(std::string_view image) {
    // Workbooks up to BIFF4 are their records alone, outside a compound file.
    if (std::optional<int> const version = OlderVersion(image)) ThrowOlderVersion(*version);
    CompoundFile const file(image);
    if (file.Contains("Workbook") || !file.Contains("Book")) return file.GetStream("Workbook");
    // Binary workbooks before BIFF8 keep their records in a stream named "Book"; its first
    // record tells the version.
    std::vector<unsigned char> const book = file.GetStream("Book");
    if (std::optional<int> const version =
            OlderVersion({reinterpret_cast<char const*>(book.data()), book.size()}))
        ThrowOlderVersion(*version);
    throw std::runtime_error("BiffReader: unsupported Excel file version");
}

void BiffFile::Seek(std::size_t position) {
    if (position > data_.size()) ThrowCorrupt();
    position_ = position;
}

void BiffFile::ThrowTooLong(std::size_t offset) {
    ThrowDamaged(offset, "is longer than a BIFF8 record may be (8,224 bytes)");
}

// Where the record whose header stands at `at` ends, when the header is one of the format's
// record types with a length within the stream (and `of_kind`, one that holds the fields of
// its kind); 0 when it is not.
inline std::size_t HeaderEnd(std::vector<unsigned char> const& data, std::size_t at, bool of_kind) {
    if (data.size() - at < 4) return 0;
    unsigned char const* header = data.data() + at;
    std::uint16_t const type = Le16(header);
    std::size_t const size = Le16(header + 2);
    if (!KnownRecordIds.Has(type) || size > BiffFile::max_record_data ||
        data.size() - at - 4 < size ||
        (of_kind && (size < LeastData(type) || (size == 0) != MayBeEmpty(type))))
        return 0;
    return at + 4 + size;
}

std::size_t BiffFile::Headers(std::size_t& at, std::size_t until, std::size_t most,
                              bool of_kind) const {
    std::size_t count = 0;
    for (; count < most && at < until; ++count) {
        std::size_t const next = HeaderEnd(data_, at, of_kind);
        if (next == 0) break;
        at = next;
    }
    return count;
}

// Whether `count` headers read up to `at` make a run: enough of them, or more than one up to
// the stream's end.
inline bool IsRun(std::size_t count, std::size_t at, std::size_t size) {
    return count == RunOfHeaders || (count > 1 && at == size);
}

bool BiffFile::RecordsRunFrom(std::size_t at, bool of_kind) const {
    std::size_t const count = Headers(at, data_.size(), RunOfHeaders, of_kind);
    return IsRun(count, at, data_.size());
}

// A record too short for its kind counts here: it fails as it is read. A walk asks this of
// each record in turn: the headers already read after the last one are read once.
inline bool BiffFile::RunsAfter(BiffRecord const& record) const {
    std::size_t const end = record.End();
    if (end == data_.size()) return true;
    if (record.Offset() == run_at_ && run_count_ > 0) {
        --run_count_;
    } else {
        run_next_ = end;
        run_count_ = 0;
    }
    run_at_ = end;
    run_count_ += Headers(run_next_, data_.size(), RunOfHeaders - run_count_, false);
    return IsRun(run_count_, run_next_, data_.size());
}

// A bit of a length that damage set ends the record that many bytes past its true end, over
// the headers of the records after it; one that damage cleared ends it inside its own data,
// whose bytes then read as headers. Either way records run from the true end: from where the
// length with one bit changed ends the record (past its fixed fields), headers of the
// format's record types with lengths of their kinds run exactly to the stated end, or, where
// none run from the stated end, they run on from there. Texts and pictures seldom read so.
bool BiffFile::OtherLengthFits(BiffRecord const& record, bool runs_after) const {
    std::size_t const length = record.Length();
    std::size_t const end = record.End();
    std::size_t const fixed = FixedPart(record);
    // Bits that damage may have set: a header's size or more, within what follows the fixed
    // fields.
    for (std::size_t bits = length & ~std::size_t(3); bits != 0 && length > fixed;
         bits &= bits - 1) {
        std::size_t const bit = bits & (~bits + 1);
        if (bit > length - fixed) break;
        std::size_t at = end - bit;
        Headers(at, end, std::size_t(-1), true);
        if (at == end || (at > end && !runs_after && RecordsRunFrom(at, true))) return true;
    }
    if (runs_after) return false;
    // Bits that damage may have cleared.
    std::size_t const start = record.Offset() + 4;
    for (std::size_t bit = 1; length + bit <= max_record_data; bit <<= 1)
        if (!(length & bit) && data_.size() - start >= length + bit &&
            RecordsRunFrom(start + length + bit, true))
            return true;
    return false;
}

void BiffFile::Check(std::size_t offset) const {
    BiffRecord const record = RecordAt(offset);
    std::size_t const fixed = FixedPart(record);
    bool const runs_after = RunsAfter(record);
    // Most other records are their fields alone too, with records after them.
    if (runs_after && record.Length() < fixed + 4) return;
    if (LengthDamaged(record, runs_after))
        ThrowDamaged(record.Offset(), "runs over the records after it");
}

bool BiffFile::LengthDamaged(BiffRecord const& record, bool runs_after) const {
    if (!OtherLengthFits(record, runs_after)) return false;
    if (runs_after) return true;
    // Where the header after it names a record type, that record may be the damaged one: one
    // shorter than its kind's fields fails as it is read.
    std::size_t at = record.End();
    if (Headers(at, data_.size(), 1, false) == 0) return true;
    BiffRecord const next = RecordAt(record.End());
    return !OtherLengthFits(next, RunsAfter(next));
}

RecordReader::RecordReader(BiffFile const& file, BiffRecord const& record, std::size_t at)
    : file_(file), at_(record.Bytes(at, 0)), stop_(record.Bytes(0, 0) + record.Length()),
      end_(record.End()) {}

bool RecordReader::NextPart() {
    if (!file_.HasRecordAt(end_)) return false;
    BiffRecord const next = file_.RecordAt(end_);
    if (next.Type() != Record::Continue) return false;
    at_ = next.Bytes(0, 0);
    stop_ = at_ + next.Length();
    end_ = next.End();
    return true;
}

void RecordReader::Fill() {
    while (at_ == stop_)
        if (!NextPart()) ThrowCorrupt();
}

std::uint8_t RecordReader::U8() {
    Fill();
    return *at_++;
}

std::uint16_t RecordReader::U16() {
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

void RecordReader::Skip(std::uint64_t count) {
    while (count > 0) {
        Fill();
        std::size_t const step = std::min<std::uint64_t>(count, std::size_t(stop_ - at_));
        at_ += step;
        count -= step;
    }
}

bool RecordReader::AtEnd() {
    while (at_ == stop_)
        if (!NextPart()) return true;
    return false;
}

std::string RecordReader::UnicodeString(bool eight_bit_count) {
    std::size_t const count = eight_bit_count ? U8() : U16();
    std::uint8_t const options = U8();
    std::uint64_t const runs = (options & 0x08) ? U16() : 0;
    std::uint64_t const phonetic = (options & 0x04) ? U32() : 0;
    std::string text = Text(count, (options & 0x01) != 0);
    Skip(4 * runs + phonetic);
    return text;
}

std::string RecordReader::Characters(std::size_t count) {
    std::uint8_t const options = U8();
    return Text(count, (options & 0x01) != 0);
}

std::optional<std::string> RecordReader::WholeString(bool* two_ways) {
    std::uint64_t left = Left();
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
    std::optional<std::uint64_t> const formatted = LeftAfter(count, wide);
    bool const format_fits = formatted && *formatted == after;
    bool const plain_fits = left == std::uint64_t(count) * (wide ? 2 : 1) + after;
    std::optional<std::string> text;
    if (format_fits && plain_fits) {
        // Both shapes end where the bytes do: the format's is read, and said where the two
        // read differently.
        std::string const plain = RecordReader(*this).Text(count, wide, false);
        text = Text(count, wide, true);
        if (two_ways && plain != *text) *two_ways = true;
    } else if (plain_fits) {
        text = Text(count, wide, false);
    } else if (formatted && *formatted >= after) {
        text = Text(count, wide, true);
    } else {
        return std::nullopt;
    }
    Skip(after);
    return text;
}

template <class Take>
bool RecordReader::Walk(std::size_t count, bool wide, bool option_bytes, bool strict, Take&& take) {
    while (count > 0) {
        if (at_ == stop_) {
            if (!NextPart()) return false;
            if (!option_bytes) continue;
            // Characters that go on in a CONTINUE record: its first byte gives their width,
            // the one flag the format defines there.
            if (at_ == stop_ || (strict && *at_ > 0x01)) return false;
            wide = (*at_++ & 0x01) != 0;
            continue;
        }
        std::size_t const width = wide ? 2 : 1;
        std::size_t const step = std::min(std::size_t(stop_ - at_) / width, count);
        if (step == 0) {
            // Half a 16-bit character at the end of a record: its other half opens the next
            // one where no option byte comes between.
            if (option_bytes) return false;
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
    if (!read) ThrowCorrupt();
    units.Finish();
    return text;
}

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
    if (!probe.Walk(count, wide, true, true, [](unsigned char const*, std::size_t, bool) {}))
        return std::nullopt;
    return probe.Left();
}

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
    record.Bytes(end, 4 * runs);
    if (size) *size = end + 4 * runs + phonetic - at;
    return text;
}

double DecodeRK(std::uint32_t rk) {
    double value;
    if (rk & 0x02) {
        value = static_cast<std::int32_t>(rk) >> 2;
    } else {
        std::uint64_t const bits = std::uint64_t(rk & 0xFFFFFFFC) << 32;
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
        value = LeDouble(bytes);
    }
    return (rk & 0x01) ? value / 100 : value;
}

} // namespace Orvex::Spreadsheet::BiffReader
