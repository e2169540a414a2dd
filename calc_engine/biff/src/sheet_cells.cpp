#include <orvex/biff/sheet_cells.hpp>

#include <orvex/expression/address.hpp>
#include <orvex/expression/reference_grammar.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::BiffReader {

namespace {

// The serial of 9999-12-31 plus one.
constexpr double EndOfDates = 2958466;

class SheetReader {
public:
    SheetReader(BiffFile& file, WorkbookGlobals const& globals,
                std::function<void(CellValue const&)> const& cell,
                std::function<void(unsigned, unsigned)> const& merged)
        : file_(file), globals_(globals), cell_(cell), merged_(merged) {}

    void Record(BiffRecord const& record) {
        switch (record.Type()) {
        case Record::Number:
            Number(record, record.U16(4), record.Double(6));
            break;
        case Record::Rk:
        case Record::RkOld:
            Number(record, record.U16(4), DecodeRK(record.U32(6)));
            break;
        case Record::MulRk:
            MulRk(record);
            break;
        case Record::LabelSst: {
            std::uint32_t const index = record.U32(6);
            if (index >= globals_.shared_strings.size()) ThrowCorrupt();
            std::string fault;
            if (!globals_.string_faults.empty()) {
                auto const found = globals_.string_faults.find(index);
                if (found != globals_.string_faults.end())
                    fault = "the shared string " + std::to_string(index + 1) +
                            " is damaged: " + found->second + "; the cell shows what it holds";
            }
            Text(record, globals_.shared_strings[index], std::move(fault));
            break;
        }
        case Record::Label:
            Label(record);
            break;
        case Record::BoolErr:
            BoolErr(record);
            break;
        case Record::Formula:
        case Record::FormulaOld:
            Formula(record);
            break;
        case Record::MergedCells:
            Merged(record);
            break;
        default:
            break;
        }
    }

private:
    CellValue At(BiffRecord const& record) const {
        CellValue value;
        value.row = record.U16(0);
        value.column = record.U16(2);
        value.xf = record.U16(4);
        return value;
    }

    // A number; a date of a workbook of the 1904 date system moves into the 1900 system.
    void Number(CellValue& value, std::uint16_t xf, double number) const {
        value.kind = CellValue::Kind::Number;
        value.xf = xf;
        value.number = number;
        if (globals_.date1904 && globals_.IsDateXf(xf)) {
            double const serial = number + Days1904;
            if (serial >= 0 && serial < EndOfDates) value.number = serial;
        }
    }

    void Number(BiffRecord const& record, std::uint16_t xf, double number) const {
        CellValue value = At(record);
        Number(value, xf, number);
        cell_(value);
    }

    void MulRk(BiffRecord const& record) {
        CellValue value = At(record);
        if (record.Length() < 6) ThrowCorrupt();
        std::uint16_t const first = value.column;
        std::uint16_t const last = record.U16(record.Length() - 2);
        if (last < first) ThrowCorrupt();
        std::size_t const count = std::size_t(last) - first + 1;
        std::size_t const held = (record.Length() - 6) / 6;
        if (held < count) ThrowCorrupt();
        if (held > count)
            Damaged(record.Offset(), "the MULRK record there holds " + std::to_string(held) +
                                         " values, where its columns give " +
                                         std::to_string(count));
        for (std::size_t i = 0; i < count; ++i) {
            value.column = static_cast<std::uint16_t>(first + i);
            Number(value, record.U16(4 + 6 * i), DecodeRK(record.U32(6 + 6 * i)));
            cell_(value);
        }
    }

    void Text(BiffRecord const& record, std::string text, std::string fault) const {
        CellValue value = At(record);
        value.kind = CellValue::Kind::String;
        value.text = std::move(text);
        value.text_fault = std::move(fault);
        cell_(value);
    }

    // A LABEL's text fills the record and its CONTINUE records; where it breaks its header,
    // what it holds is kept and said at its cell.
    void Label(BiffRecord const& record) const {
        RecordReader in(file_, record, 6);
        in.Lenient();
        std::string text = in.UnicodeString(false);
        std::string fault = TextFault(in.Faults());
        if (fault.empty() && !in.AtEnd()) fault = "the text ends before its records do";
        if (!fault.empty())
            fault = "the cell's LABEL record at offset " + std::to_string(record.Offset()) +
                    " of the Workbook stream is damaged: " + fault +
                    "; the cell shows what it holds";
        Text(record, std::move(text), std::move(fault));
    }

    void BoolErr(BiffRecord const& record) const {
        CellValue value = At(record);
        std::uint8_t const byte = record.U8(6);
        if (record.U8(7) == 1) {
            // An error byte the format does not know leaves the cell without a value.
            std::optional<Expression::error::errors> const error = ErrorOfByte(byte);
            if (!error) return;
            value.error = *error;
            value.kind = CellValue::Kind::Error;
        } else {
            value.kind = CellValue::Kind::Boolean;
            value.boolean = byte == 1;
        }
        cell_(value);
    }

    void Formula(BiffRecord const& record) {
        // The tokens must lie inside the record, whether they are read or not; those of a cell
        // of a shared or array formula (or a data table) alone fill it.
        std::size_t const tokens = record.U16(20);
        record.Bytes(22, tokens);
        if (tokens == 5 && (record.U8(22) == 0x01 || record.U8(22) == 0x02) &&
            record.Length() != 22 + tokens)
            Damaged(record.Offset(), "the FORMULA record there is " +
                                         std::to_string(record.Length()) +
                                         " bytes long, where its token of a block's cell "
                                         "ends it at " +
                                         std::to_string(22 + tokens));
        CellValue value = At(record);
        value.formula = true;
        value.formula_record = record.Offset();
        unsigned char const* result = record.Bytes(6, 8);
        if (result[6] != 0xFF || result[7] != 0xFF) {
            Number(value, record.U16(4), record.Double(6));
            cell_(value);
            return;
        }
        switch (result[0]) {
        case 0:
            if (std::optional<std::string> text =
                    CachedString(record, value.text_two_ways, value.text_fault)) {
                value.kind = CellValue::Kind::String;
                value.text = std::move(*text);
            } else {
                value.kind = CellValue::Kind::Error;
                value.error = Expression::error::error_na;
                value.unread_text = true;
            }
            break;
        case 1:
            value.kind = CellValue::Kind::Boolean;
            value.boolean = result[2] == 1;
            break;
        case 2:
            value.kind = CellValue::Kind::Error;
            value.error = ErrorOfByte(result[2]).value_or(Expression::error::error_null);
            break;
        case 3:
            value.kind = CellValue::Kind::String;
            break;
        default: // a result of a kind the format does not know
            value.kind = CellValue::Kind::Error;
            value.error = Expression::error::error_name;
            break;
        }
        cell_(value);
    }

    // The STRING record that holds a formula's text result follows the formula, after its
    // shared or array formula when it has one; the search stops at any other record (the
    // text is then empty). None for a STRING record that holds no string: a result the
    // engine computes again fails no file. `two_ways` is set where it reads as two texts.
    std::optional<std::string> CachedString(BiffRecord const& formula, bool& two_ways,
                                            std::string& fault) const {
        std::size_t at = formula.End();
        while (file_.HasRecordAt(at)) {
            BiffRecord const next = file_.RecordAt(at);
            switch (next.Type()) {
            case Record::String: {
                RecordReader in(file_, next);
                std::optional<std::string> text = in.WholeString(&two_ways);
                fault = TextFault(in.Faults());
                if (!fault.empty())
                    fault =
                        "the STRING record at offset " + std::to_string(next.Offset()) +
                        " of the Workbook stream, the formula's cached text, is damaged: " + fault +
                        "; the cell shows what it holds";
                return text;
            }
            case Record::SharedFormula:
            case Record::Array:
            case Record::Table:
            case Record::Continue:
                at = next.End();
                break;
            default:
                return std::string();
            }
        }
        return std::string();
    }

    // The merged areas, each first row, last row, first column, last column; only their
    // first cells are told. A count past the record's data reads what the data holds: merges
    // are left out, so they fail nothing.
    void Merged(BiffRecord const& record) {
        if (!merged_ || record.Length() < 2) return;
        std::size_t const count = std::min<std::size_t>(record.U16(0), (record.Length() - 2) / 8);
        for (std::size_t i = 0; i < count; ++i)
            merged_(record.U16(2 + 8 * i + 4), record.U16(2 + 8 * i));
    }

public:
    // The first damage its records' own fields show, as said; empty for none.
    std::string const& Damage() const { return damage_; }
    std::size_t DamageAt() const { return damage_at_; }

private:
    void Damaged(std::size_t at, std::string what) {
        if (damage_.empty()) {
            damage_ = std::move(what);
            damage_at_ = at;
        }
    }

    BiffFile& file_;
    WorkbookGlobals const& globals_;
    std::function<void(CellValue const&)> const& cell_;
    std::function<void(unsigned, unsigned)> const& merged_;
    std::string damage_;
    std::size_t damage_at_ = 0;
};

// Whether the record is a cell's: a switch, as every record of a sheet is asked.
constexpr bool IsCell(std::uint16_t type) {
    switch (type) {
    case Record::Formula:
    case Record::FormulaOld:
    case Record::RkOld:
    case Record::Rk:
    case Record::MulRk:
    case Record::MulBlank:
    case Record::LabelSst:
    case Record::Label:
    case Record::Blank:
    case Record::Number:
    case Record::BoolErr:
        return true;
    default:
        return false;
    }
}
// The table's roles and the switch agree.
static_assert([] {
    for (RecordType const& type : RecordTypes)
        if ((type.role == RecordRole::Cell) != IsCell(type.id)) return false;
    return true;
}());

// The page header and footer texts.
constexpr std::uint16_t Header = 0x0014, Footer = 0x0015;

// Whether a record's length is one its kind holds: the size of a kind of one size; for a run
// of numbers or blanks, its own fields and whole entries (six bytes or two each).
bool LengthOfItsKind(BiffRecord const& record) {
    std::size_t const length = record.Length();
    switch (record.Type()) {
    case Record::MulRk:
        return length >= 6 && (length - 6) % 6 == 0;
    case Record::MulBlank:
        return length >= 6 && length % 2 == 0;
    default: {
        std::optional<std::size_t> const size = SizeOfKind(record.Type());
        return !size || length == *size;
    }
    }
}

// The records of one sheet from its BOF to its EOF, read against what the file records of
// where they stand (see ReadSheetCells).
class SheetWalk {
public:
    SheetWalk(BiffFile& file, BoundsheetRecord const& sheet)
        : file_(file), sheet_(sheet), end_(sheet.stream_end) {}

    // Calls `take` with each record of the sheet's own, nested substreams passed over.
    template <class Take>
    void Run(Take&& take) {
        file_.Seek(sheet_.stream_offset);
        if (!file_.HasRecord()) ThrowCorrupt();
        BiffRecord const bof = file_.NextRecord();
        if (bof.Type() != Record::Bof) ThrowCorrupt();
        if (!LengthOfItsKind(bof))
            Damaged(bof.Offset(), "its BOF record is " + std::to_string(bof.Length()) +
                                      " bytes long, which no BOF record is");
        std::size_t depth = 1;
        while (depth > 0 && !stopped_) {
            BiffRecord const next = file_.RecordAt(file_.Position());
            if (next.End() > end_) {
                Damaged(next.Offset(),
                        (next.Offset() == end_
                             ? "its records reach the next sheet's BOF without an EOF"
                             : "the record there runs over the next sheet's BOF at offset " +
                                   std::to_string(end_)));
                return;
            }
            file_.Seek(next.End());
            if (!Landed(next)) continue;
            if (next.Type() == Record::Bof) {
                ++depth;
            } else if (next.Type() == Record::Eof) {
                if (--depth == 0) Ended(next);
            } else if (depth == 1 && Fits(next)) {
                take(next);
            }
        }
    }

    std::string const& Damage() const { return damage_; }

private:
    // Whether the record lies where the DBCELL records that the INDEX record names let it;
    // where it runs over one, the reading goes on from that one.
    bool Landed(BiffRecord const& record) {
        for (; block_ < blocks_.size() && blocks_[block_] < record.End(); ++block_) {
            std::size_t const at = blocks_[block_];
            if (at == record.Offset()) {
                ++block_;
                return true;
            }
            if (at > record.Offset()) {
                Damaged(record.Offset(), "the record there runs over the DBCELL record at offset " +
                                             std::to_string(at) + " that the INDEX record names");
                file_.Seek(at);
                return false;
            }
        }
        return true;
    }

    // Whether the record is read as it stands: one of a length its kind does not hold is
    // passed over with what follows it up to the next place the file names.
    bool Fits(BiffRecord const& record) {
        if (!LengthOfItsKind(record)) {
            Damaged(record.Offset(), "the record there, of type 0x" + Hex(record.Type()) + ", is " +
                                         std::to_string(record.Length()) +
                                         " bytes long, which no record of its kind is");
            // A cell's fields cannot be trusted: the reading goes on from the next place the
            // file names. Other records are passed over.
            if (!IsCell(record.Type()) && record.Type() != Record::Row) return false;
            if (block_ < blocks_.size())
                file_.Seek(blocks_[block_]);
            else
                stopped_ = true;
            return false;
        }
        switch (record.Type()) {
        case Record::Row:
            Row(record);
            break;
        case Header:
        case Footer:
            // Empty, or a text that fills the record.
            if (record.Length() > 0) {
                RecordReader in(file_, record);
                in.Lenient();
                in.UnicodeString(false);
                if (in.Faults().short_count || !in.AtEnd())
                    Damaged(record.Offset(), "the record there, of type 0x" + Hex(record.Type()) +
                                                 ", is " + std::to_string(record.Length()) +
                                                 " bytes long, where its text does not end");
            }
            break;
        case Record::Index:
            Index(record);
            break;
        case Record::DbCell:
            // Its first field leads back to its block's first ROW record.
            if (first_row_ != None && record.Offset() - first_row_ != record.U32(0))
                Damaged(record.Offset(), "the DBCELL record there does not lead back to its "
                                         "block's first ROW record at offset " +
                                             std::to_string(first_row_));
            first_row_ = None;
            break;
        default:
            if (IsCell(record.Type())) InRow(record);
            break;
        }
        return true;
    }

    void Row(BiffRecord const& record) {
        std::uint16_t const row = record.U16(0);
        if (rows_.size() <= row) rows_.resize(std::size_t(row) + 1);
        rows_[row].first = record.U16(2);
        rows_[row].end = record.U16(4);
        has_rows_ = true;
        if (first_row_ == None) first_row_ = record.Offset();
    }

    // A cell lies inside the columns that its row's ROW record gives, where the sheet has
    // ROW records.
    void InRow(BiffRecord const& record) {
        if (!has_rows_) return;
        std::uint16_t const row = record.U16(0);
        std::uint16_t const first = record.U16(2);
        std::uint16_t const last =
            record.Type() == Record::MulRk || record.Type() == Record::MulBlank
                ? record.U16(record.Length() - 2)
                : first;
        if (row < rows_.size() && first >= rows_[row].first && last < rows_[row].end) return;
        Damaged(record.Offset(), "the cell " + Place(first, row) +
                                     " lies outside the columns that the ROW records give its row");
    }

    static std::string Place(unsigned column, unsigned row) {
        return column < Expression::max_columns
                   ? Expression::a1_text(column, row)
                   : "R" + std::to_string(row + 1) + "C" + std::to_string(column + 1);
    }

    // The DBCELL records of the sheet's row blocks, each after the INDEX record and before
    // the sheet's end, in order; where one is not there, none is used.
    void Index(BiffRecord const& record) {
        if (indexed_) return;
        indexed_ = true;
        std::size_t const count = record.Length() < 16 ? 0 : (record.Length() - 16) / 4;
        std::size_t after = record.End();
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t const at = record.U32(16 + 4 * i);
            if (at < after || at >= end_ || file_.TypeAt(at) != Record::DbCell) {
                Damaged(record.Offset(), "the INDEX record there names offset " +
                                             std::to_string(at) +
                                             ", where no DBCELL record of the sheet stands");
                blocks_.clear();
                return;
            }
            blocks_.push_back(at);
            after = at + 1;
        }
    }

    // The sheet's EOF ends its records where the next sheet's BOF stands; after the last
    // sheet's, only padding.
    void Ended(BiffRecord const& eof) {
        if (eof.End() == end_) return;
        if (end_ < file_.Length())
            Damaged(eof.End(), "the sheet's EOF ends its records there, before the next sheet's "
                               "BOF at offset " +
                                   std::to_string(end_) + ": what lies between is not read");
        else if (!file_.Padding(eof.End()))
            Damaged(eof.End(), "the sheet's EOF ends its records there, and records follow it up "
                               "to the stream's end at offset " +
                                   std::to_string(end_) + ", which are not read");
    }

public:
    // The first damage is said.
    void Damaged(std::size_t at, std::string const& what) {
        if (damage_.empty())
            damage_ = "the sheet " + sheet_.name + " is damaged at offset " + std::to_string(at) +
                      " of the Workbook stream: " + what + "; cells may be missing";
    }

private:
    static constexpr std::size_t None = std::size_t(-1);

    BiffFile& file_;
    BoundsheetRecord const& sheet_;
    std::size_t end_;
    bool stopped_ = false;
    // The DBCELL records, and the next one the records have not reached.
    std::vector<std::size_t> blocks_;
    std::size_t block_ = 0;
    bool indexed_ = false;
    // Each row's first column and the column after its last, as its ROW record gives them
    // (Gnumeric gives some rows more than their cells take).
    struct RowColumns {
        std::uint16_t first = 0, end = 0;
    };
    std::vector<RowColumns> rows_;
    bool has_rows_ = false;
    // The first ROW record after the last DBCELL record.
    std::size_t first_row_ = None;
    std::string damage_;
};

} // namespace

std::optional<Expression::error::errors> ErrorOfByte(std::uint8_t byte) {
    using Expression::error;
    static constexpr struct {
        std::uint8_t byte;
        error::errors code;
    } codes[] = {
        {0x00, error::error_null},      {0x07, error::error_divby0}, {0x0F, error::error_value},
        {0x17, error::error_reference}, {0x1D, error::error_name},   {0x24, error::error_num},
        {0x2A, error::error_na},
    };
    for (auto const& c : codes)
        if (c.byte == byte) return c.code;
    return std::nullopt;
}

std::string ReadSheetCells(BiffFile& file, BoundsheetRecord const& sheet,
                           WorkbookGlobals const& globals,
                           std::function<void(CellValue const&)> const& cell,
                           std::function<void(unsigned, unsigned)> const& merged) {
    SheetReader reader(file, globals, cell, merged);
    SheetWalk walk(file, sheet);
    walk.Run([&](BiffRecord const& record) { reader.Record(record); });
    // What the walk found first, else what a record's fields showed.
    if (walk.Damage().empty() && !reader.Damage().empty())
        walk.Damaged(reader.DamageAt(), reader.Damage());
    return walk.Damage();
}

std::string CheckSheetRecords(BiffFile& file, BoundsheetRecord const& sheet) {
    SheetWalk walk(file, sheet);
    walk.Run([](BiffRecord const&) {});
    return walk.Damage();
}

} // namespace Orvex::Spreadsheet::BiffReader
