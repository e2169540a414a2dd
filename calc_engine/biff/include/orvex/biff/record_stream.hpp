// The BIFF8 records of a binary workbook's "Workbook" stream: the stream, a checked view of
// one record, a reader that follows a record into the CONTINUE records after it, and the
// string and number decoders of the format. Every length comes from the file: a read beyond
// a record, or a record beyond the stream, fails with "BiffReader: corrupt file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Expression {
class input_file;
} // namespace Orvex::Spreadsheet::Expression

namespace Orvex::Spreadsheet::BiffReader {

// What a record is to the cells of a sheet: a formula's search for its SHRFMLA or ARRAY
// record among the records after it stops at a cell and at a substream's BOF or EOF.
enum class RecordRole : std::uint8_t { Cell, Bound, Other };

struct RecordType {
    std::uint16_t id;
    std::string_view name; // the format's
    RecordRole role;
};

// Every record type the reader names; a new one goes here, with its role. RK_OLD and
// FORMULA_OLD are the ids of earlier versions, which some writers still use.
inline constexpr RecordType RecordTypes[] = {
    {0x0006, "FORMULA", RecordRole::Cell},      {0x000A, "EOF", RecordRole::Bound},
    {0x0017, "EXTERNSHEET", RecordRole::Other}, {0x0018, "NAME", RecordRole::Other},
    {0x0022, "DATEMODE", RecordRole::Other},    {0x0023, "EXTERNNAME", RecordRole::Other},
    {0x002F, "FILEPASS", RecordRole::Other},    {0x003C, "CONTINUE", RecordRole::Other},
    {0x007E, "RK_OLD", RecordRole::Cell},       {0x0085, "BOUNDSHEET", RecordRole::Other},
    {0x00BD, "MULRK", RecordRole::Cell},        {0x00BE, "MULBLANK", RecordRole::Cell},
    {0x00D7, "DBCELL", RecordRole::Other},      {0x0208, "ROW", RecordRole::Other},
    {0x020B, "INDEX", RecordRole::Other},       {0x00E0, "XF", RecordRole::Other},
    {0x00E5, "MERGEDCELLS", RecordRole::Other}, {0x00FC, "SST", RecordRole::Other},
    {0x00FD, "LABELSST", RecordRole::Cell},     {0x01AE, "SUPBOOK", RecordRole::Other},
    {0x0200, "DIMENSIONS", RecordRole::Other},  {0x0201, "BLANK", RecordRole::Cell},
    {0x0203, "NUMBER", RecordRole::Cell},       {0x0204, "LABEL", RecordRole::Cell},
    {0x0205, "BOOLERR", RecordRole::Cell},      {0x0207, "STRING", RecordRole::Other},
    {0x0221, "ARRAY", RecordRole::Other},       {0x0236, "TABLE", RecordRole::Other},
    {0x027E, "RK", RecordRole::Cell},           {0x0406, "FORMULA_OLD", RecordRole::Cell},
    {0x041E, "FORMAT", RecordRole::Other},      {0x04BC, "SHRFMLA", RecordRole::Other},
    {0x0809, "BOF", RecordRole::Bound},
};

// The id of a record type by its name in the table; a name not there does not compile.
constexpr std::uint16_t RecordId(std::string_view name) {
    for (RecordType const& type : RecordTypes)
        if (type.name == name) return type.id;
    throw std::logic_error("record type not in the table");
}

// A record type's name in the table; empty for a type not there.
constexpr std::string_view RecordName(std::uint16_t id) {
    for (RecordType const& type : RecordTypes)
        if (type.id == id) return type.name;
    return {};
}

// A record type's role; a type not in the table is Other.
constexpr RecordRole RoleOf(std::uint16_t id) {
    for (RecordType const& type : RecordTypes)
        if (type.id == id) return type.role;
    return RecordRole::Other;
}

// Record types by the names of the format.
namespace Record {
inline constexpr std::uint16_t Formula = RecordId("FORMULA");
inline constexpr std::uint16_t Eof = RecordId("EOF");
inline constexpr std::uint16_t ExternSheet = RecordId("EXTERNSHEET");
inline constexpr std::uint16_t Name = RecordId("NAME");
inline constexpr std::uint16_t DateMode = RecordId("DATEMODE");
inline constexpr std::uint16_t ExternName = RecordId("EXTERNNAME");
inline constexpr std::uint16_t FilePass = RecordId("FILEPASS");
inline constexpr std::uint16_t Continue = RecordId("CONTINUE");
inline constexpr std::uint16_t RkOld = RecordId("RK_OLD");
inline constexpr std::uint16_t BoundSheet = RecordId("BOUNDSHEET");
inline constexpr std::uint16_t MulRk = RecordId("MULRK");
inline constexpr std::uint16_t MulBlank = RecordId("MULBLANK");
inline constexpr std::uint16_t Xf = RecordId("XF");
inline constexpr std::uint16_t MergedCells = RecordId("MERGEDCELLS");
inline constexpr std::uint16_t Sst = RecordId("SST");
inline constexpr std::uint16_t LabelSst = RecordId("LABELSST");
inline constexpr std::uint16_t SupBook = RecordId("SUPBOOK");
inline constexpr std::uint16_t Dimensions = RecordId("DIMENSIONS");
inline constexpr std::uint16_t Blank = RecordId("BLANK");
inline constexpr std::uint16_t Number = RecordId("NUMBER");
inline constexpr std::uint16_t Label = RecordId("LABEL");
inline constexpr std::uint16_t BoolErr = RecordId("BOOLERR");
inline constexpr std::uint16_t String = RecordId("STRING");
inline constexpr std::uint16_t Array = RecordId("ARRAY");
inline constexpr std::uint16_t Table = RecordId("TABLE");
inline constexpr std::uint16_t Rk = RecordId("RK");
inline constexpr std::uint16_t FormulaOld = RecordId("FORMULA_OLD");
inline constexpr std::uint16_t Format = RecordId("FORMAT");
inline constexpr std::uint16_t SharedFormula = RecordId("SHRFMLA");
inline constexpr std::uint16_t Bof = RecordId("BOF");
inline constexpr std::uint16_t DbCell = RecordId("DBCELL");
inline constexpr std::uint16_t Row = RecordId("ROW");
inline constexpr std::uint16_t Index = RecordId("INDEX");
} // namespace Record

// The data length that every BIFF8 record of the kind holds, for the kinds of one size (cells,
// rows, sheet and workbook settings); none for the others.
std::optional<std::size_t> SizeOfKind(std::uint16_t type);

// A record type as four upper-case hex digits ("00E0").
std::string Hex(std::uint16_t type);

// Throws std::runtime_error "BiffReader: corrupt file".
[[noreturn]] void ThrowCorrupt();
// Throws std::runtime_error "BiffReader: corrupt file: the record at offset <offset> of the
// Workbook stream <what>".
[[noreturn]] void ThrowDamaged(std::size_t offset, std::string const& what);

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
    // The data's first byte; Length() bytes follow it.
    unsigned char const* Data() const { return data_; }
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
    // The most bytes a binary workbook's file holds: the compound files of 512-byte sectors
    // that binary workbooks are written in end at 2 GiB.
    static constexpr std::size_t max_file = std::size_t(2) << 30;
    // The most data a BIFF8 record holds; longer contents go on in CONTINUE records.
    static constexpr std::size_t max_record_data = 8224;

    // Reads the file whole and takes its "Workbook" stream. Throws "BiffFile: file not
    // found", "BiffFile: file could not be read: <the system's reason>" (a directory, no
    // permission), "BiffFile: reading file failed", "BiffFile: file too large (over 2 GiB)", the
    // compound file's failures, and the older version's for a workbook before BIFF8, in a
    // compound file or its records alone.
    explicit BiffFile(std::string const& path);
    // The same from a file already opened, read once from where it stands.
    explicit BiffFile(Expression::input_file& file);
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
    // stream fails with the record's offset, and so does a record longer than a record may be.
    BiffRecord NextRecord() {
        BiffRecord const record = RecordAt(position_);
        position_ = record.End();
        return record;
    }
    // The record at an offset, without moving; the same checks.
    BiffRecord RecordAt(std::size_t offset) const {
        if (!HasRecordAt(offset)) ThrowPastEnd(offset);
        unsigned char const* header = data_.data() + offset;
        std::size_t const length = std::size_t(header[2]) | std::size_t(header[3]) << 8;
        if (length > max_record_data) ThrowTooLong(offset);
        if (data_.size() - offset - 4 < length) ThrowPastEnd(offset);
        return BiffRecord(static_cast<std::uint16_t>(header[0] | header[1] << 8), header + 4,
                          length, offset);
    }
    // Whether a whole record header lies at the offset.
    bool HasRecordAt(std::size_t offset) const {
        return offset <= data_.size() && data_.size() - offset >= 4;
    }
    // The type of the record whose header lies at the offset; none where no whole header does.
    std::optional<std::uint16_t> TypeAt(std::size_t offset) const {
        if (!HasRecordAt(offset)) return std::nullopt;
        return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    // Whether the bytes from the offset to the stream's end are all zero: padding after the
    // last record.
    bool Padding(std::size_t offset) const;

private:
    explicit BiffFile(std::vector<unsigned char> stream) : data_(std::move(stream)) {}
    static std::vector<unsigned char> WorkbookStream(std::string_view image);
    [[noreturn]] static void ThrowTooLong(std::size_t offset);
    [[noreturn]] void ThrowPastEnd(std::size_t offset) const;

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
    // A string with a 16-bit count that fills the rest of the record and of the CONTINUE
    // records after it (STRING); none where the bytes hold no such string. The format starts
    // each CONTINUE record the characters go on in with their width; Gnumeric goes on without
    // that byte, at any byte, inside a 16-bit character too. The bytes tell the two apart:
    // the characters end exactly where the bytes do in one shape only (8-bit ones without the
    // bytes take as many bytes as characters, with them one more a CONTINUE record), and
    // where neither fits exactly the format's shape is read if it can be. An option byte
    // there holds only the width flag, the one the format defines: any other byte is a
    // character. Where both shapes fit, the format's is read, and `two_ways` (when given) is
    // set if the other reads another text.
    std::optional<std::string> WholeString(bool* two_ways = nullptr);
    // Whether nothing is left of the record and no CONTINUE record follows.
    bool AtEnd();
    // From here on a text whose characters run out before its count ends where they do,
    // instead of failing, and Faults() says so.
    void Lenient() { lenient_ = true; }
    // What the texts read so far broke of their own headers: an option byte at the start of
    // a CONTINUE record that is neither 0 nor 1 (its bit 0 gives the width), fewer
    // characters than the count (read leniently).
    // And (WholeString) bytes left after the text that should fill the records.
    struct TextFaults {
        bool odd_option = false;
        bool short_count = false;
        bool bytes_after = false;
    };
    TextFaults const& Faults() const { return faults_; }
    // Where the record after the last one read from starts.
    std::size_t End() const { return end_; }

private:
    // Moves into the CONTINUE record that follows; false when none does.
    bool NextPart();
    // Into the next part when this one is used up; corrupt when none follows.
    void Fill();
    // `count` characters, 16-bit ones when `wide`, as UTF-8; with `option_bytes` in the
    // format's shape, else going on into CONTINUE records as the bytes come.
    std::string Text(std::size_t count, bool wide, bool option_bytes = true);
    // Passes `count` characters to `take` (bytes, characters, 16-bit) run by run; false where
    // they run out (or, with `option_bytes`, a 16-bit character is cut, or with `strict` an
    // option byte holds more than the width flag).
    template <class Take>
    bool Walk(std::size_t count, bool wide, bool option_bytes, bool strict, Take&& take);
    // The bytes left here and in the CONTINUE records after.
    std::uint64_t Left() const;
    // The bytes left after `count` characters in the format's shape, each option byte the
    // width flag alone; none where they run out or a byte is no option byte.
    std::optional<std::uint64_t> LeftAfter(std::size_t count, bool wide) const;

    BiffFile const& file_;
    unsigned char const* at_;
    unsigned char const* stop_;
    std::size_t end_;
    bool lenient_ = false;
    TextFaults faults_;
};

// The version, 2 to 5, of a binary workbook older than BIFF8 whose first record is this, a BOF
// record of that version; none for BIFF8 and for any other record.
std::optional<int> OlderVersion(BiffRecord const& first);
// The same for the bytes a record stream begins with (records alone, or a compound file's
// stream).
std::optional<int> OlderVersion(std::string_view records);
// Throws std::runtime_error "BiffReader: a binary workbook of an older version (BIFF5) is not
// read; binary .xls files are read from BIFF8 on", with the version given.
[[noreturn]] void ThrowOlderVersion(int version);
std::string OlderVersionMessage(int version);

// A string of a count byte and an option byte at `at`, inside the record alone; `size`
// receives the bytes it takes.
std::string ReadShortString(BiffRecord const& record, std::size_t at, std::size_t* size = nullptr);
// The number an RK value encodes.
double DecodeRK(std::uint32_t rk);

} // namespace Orvex::Spreadsheet::BiffReader
