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

} // namespace

void ThrowCorrupt() {
    throw std::runtime_error("BiffReader: corrupt file");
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

BiffRecord BiffFile::RecordAt(std::size_t offset) const {
    if (!HasRecordAt(offset)) ThrowCorrupt();
    unsigned char const* header = data_.data() + offset;
    std::size_t const length = Le16(header + 2);
    if (data_.size() - offset - 4 < length) ThrowCorrupt();
    return BiffRecord(Le16(header), header + 4, length, offset);
}

BiffRecord BiffFile::NextRecord() {
    BiffRecord const record = RecordAt(position_);
    position_ = record.End();
    return record;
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

std::optional<std::string> RecordReader::WholeString() {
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
    bool option_bytes = true;
    if (!formatted || *formatted != after) {
        if (left == std::uint64_t(count) * (wide ? 2 : 1) + after)
            option_bytes = false;
        else if (!formatted || *formatted < after)
            return std::nullopt;
    }
    std::string text = Text(count, wide, option_bytes);
    Skip(after);
    return text;
}

template <class Take>
bool RecordReader::Walk(std::size_t count, bool wide, bool option_bytes, Take&& take) {
    while (count > 0) {
        if (at_ == stop_) {
            if (!NextPart()) return false;
            if (!option_bytes) continue;
            // Characters that go on in a CONTINUE record: its first byte gives their width.
            if (at_ == stop_) return false;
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
    bool const read =
        Walk(count, wide, option_bytes, [&](unsigned char const* bytes, std::size_t n, bool w) {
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
    if (!probe.Walk(count, wide, true, [](unsigned char const*, std::size_t, bool) {}))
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
