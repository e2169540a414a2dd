// The BIFF8 records of a binary workbook's "Workbook" stream: the stream, a checked view of
// one record, a reader that follows a record into the CONTINUE records after it, and the
// string and number decoders of the format. Every length comes from the file: a read beyond
// a record, or a record beyond the stream, fails with "BiffReader: corrupt file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::BiffReader {

// Record types, by the names of the format.
namespace Record {
inline constexpr std::uint16_t Formula = 0x0006;
inline constexpr std::uint16_t Eof = 0x000A;
inline constexpr std::uint16_t ExternSheet = 0x0017;
inline constexpr std::uint16_t Name = 0x0018;
inline constexpr std::uint16_t DateMode = 0x0022;
inline constexpr std::uint16_t ExternName = 0x0023;
inline constexpr std::uint16_t FilePass = 0x002F;
inline constexpr std::uint16_t Continue = 0x003C;
inline constexpr std::uint16_t Rk = 0x027E;
inline constexpr std::uint16_t RkOld = 0x007E;
inline constexpr std::uint16_t BoundSheet = 0x0085;
inline constexpr std::uint16_t MulRk = 0x00BD;
inline constexpr std::uint16_t Xf = 0x00E0;
inline constexpr std::uint16_t Sst = 0x00FC;
inline constexpr std::uint16_t LabelSst = 0x00FD;
inline constexpr std::uint16_t SupBook = 0x01AE;
inline constexpr std::uint16_t Dimensions = 0x0200;
inline constexpr std::uint16_t Number = 0x0203;
inline constexpr std::uint16_t Label = 0x0204;
inline constexpr std::uint16_t BoolErr = 0x0205;
inline constexpr std::uint16_t String = 0x0207;
inline constexpr std::uint16_t Array = 0x0221;
inline constexpr std::uint16_t FormulaOld = 0x0406;
inline constexpr std::uint16_t Format = 0x041E;
inline constexpr std::uint16_t SharedFormula = 0x04BC;
inline constexpr std::uint16_t Bof = 0x0809;
} // namespace Record

// Throws std::runtime_error "BiffReader: corrupt file".
[[noreturn]] void ThrowCorrupt();

// One record: its type and its own data, read through checked accessors (an offset beyond
// the data is corrupt).
class BiffRecord {
public:
    BiffRecord(std::uint16_t type, unsigned char const* data, std::size_t length,
               std::size_t offset)
        : type_(type), data_(data), length_(length), offset_(offset) {}

    std::uint16_t Type() const { return type_; }
    std::size_t Length() const { return length_; }
    // Where the record's header starts in the stream.
    std::size_t Offset() const { return offset_; }
    // Where the record after it starts.
    std::size_t End() const { return offset_ + 4 + length_; }

    // `count` bytes at `at`, all inside the data.
    unsigned char const* Bytes(std::size_t at, std::size_t count) const;
    std::uint8_t U8(std::size_t at) const { return *Bytes(at, 1); }
    std::uint16_t U16(std::size_t at) const;
    std::uint32_t U32(std::size_t at) const;
    double Double(std::size_t at) const;

private:
    std::uint16_t type_;
    unsigned char const* data_;
    std::size_t length_;
    std::size_t offset_;
};

// The records of a "Workbook" stream. The position is the offset of the next record header
// and never passes the end.
class BiffFile {
public:
    // Reads the file whole and takes its "Workbook" stream. Throws "BiffFile: file not
    // found", "BiffFile: reading file failed" and the compound file's failures.
    explicit BiffFile(std::string const& path);
    // The "Workbook" stream of a compound file in memory.
    static BiffFile FromImage(std::string_view image);
    // The records themselves.
    static BiffFile FromStream(std::vector<unsigned char> stream);

    std::size_t Length() const { return data_.size(); }
    std::size_t Position() const { return position_; }
    // Beyond the end is corrupt.
    void Seek(std::size_t position);
    // Whether a whole record header lies at the position.
    bool HasRecord() const { return data_.size() - position_ >= 4; }
    // The record at the position, which then moves past it. A header or data beyond the
    // stream is corrupt.
    BiffRecord NextRecord();
    // The record at an offset, without moving; the same checks.
    BiffRecord RecordAt(std::size_t offset) const;
    // Whether a whole record header lies at the offset.
    bool HasRecordAt(std::size_t offset) const {
        return offset <= data_.size() && data_.size() - offset >= 4;
    }

private:
    explicit BiffFile(std::vector<unsigned char> stream) : data_(std::move(stream)) {}
    static std::vector<unsigned char> WorkbookStream(std::string_view image);

    std::vector<unsigned char> data_;
    std::size_t position_ = 0;
};

// Reads a record's data and then that of the CONTINUE records right after it as one run of
// bytes, the way the format continues a long record. Strings follow the format's own rule:
// where their characters cross into a CONTINUE record, its first byte tells the width of
// the characters that follow.
class RecordReader {
public:
    RecordReader(BiffFile const& file, BiffRecord const& record, std::size_t at = 0);

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    double Double();
    void Skip(std::uint64_t count);
    // A BIFF8 string: a character count (one byte or two), an option byte, the counts of
    // its rich-text runs and phonetic data when present, the characters (8-bit ones are the
    // code points below 256, 16-bit ones UTF-16), then the runs and the phonetic data,
    // which are skipped. Returned as UTF-8.
    std::string UnicodeString(bool eight_bit_count);
    // The option byte and characters of a string whose count the record gives elsewhere
    // (a defined name).
    std::string Characters(std::size_t count);
    // Whether nothing is left of the record and no CONTINUE record follows.
    bool AtEnd();
    // Where the record after the last one read from starts.
    std::size_t End() const { return end_; }

private:
    // Moves into the CONTINUE record that follows; false when none does.
    bool NextPart();
    // Into the next part when this one is used up; corrupt when none follows.
    void Fill();
    // `count` characters, 16-bit ones when `wide`, as UTF-8.
    std::string Text(std::size_t count, bool wide);

    BiffFile const& file_;
    unsigned char const* at_;
    unsigned char const* stop_;
    std::size_t end_;
};

// A string of a count byte and an option byte at `at`, inside the record alone; `size`
// receives the bytes it takes.
std::string ReadShortString(BiffRecord const& record, std::size_t at, std::size_t* size = nullptr);
// The number an RK value encodes.
double DecodeRK(std::uint32_t rk);

} // namespace Orvex::Spreadsheet::BiffReader
