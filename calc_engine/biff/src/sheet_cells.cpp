#include <orvex/biff/sheet_cells.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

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
            Text(record, globals_.shared_strings[index]);
            break;
        }
        case Record::Label:
            Text(record, RecordReader(file_, record, 6).UnicodeString(false));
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

    void MulRk(BiffRecord const& record) const {
        CellValue value = At(record);
        if (record.Length() < 6) ThrowCorrupt();
        std::uint16_t const first = value.column;
        std::uint16_t const last = record.U16(record.Length() - 2);
        if (last < first) ThrowCorrupt();
        std::size_t const count = std::size_t(last) - first + 1;
        if ((record.Length() - 6) / 6 < count) ThrowCorrupt();
        for (std::size_t i = 0; i < count; ++i) {
            value.column = static_cast<std::uint16_t>(first + i);
            Number(value, record.U16(4 + 6 * i), DecodeRK(record.U32(6 + 6 * i)));
            cell_(value);
        }
    }

    void Text(BiffRecord const& record, std::string text) const {
        CellValue value = At(record);
        value.kind = CellValue::Kind::String;
        value.text = std::move(text);
        cell_(value);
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
            if (std::optional<std::string> text = CachedString(record, value.text_two_ways)) {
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
    std::optional<std::string> CachedString(BiffRecord const& formula, bool& two_ways) const {
        std::size_t at = formula.End();
        while (file_.HasRecordAt(at)) {
            BiffRecord const next = file_.RecordAt(at);
            switch (next.Type()) {
            case Record::String:
                return RecordReader(file_, next).WholeString(&two_ways);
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

    BiffFile& file_;
    WorkbookGlobals const& globals_;
    std::function<void(CellValue const&)> const& cell_;
    std::function<void(unsigned, unsigned)> const& merged_;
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

void ReadSheetCells(BiffFile& file, BoundsheetRecord const& sheet, WorkbookGlobals const& globals,
                    std::function<void(CellValue const&)> const& cell,
                    std::function<void(unsigned, unsigned)> const& merged) {
    file.Seek(sheet.stream_offset);
    if (!file.HasRecord() || file.NextRecord().Type() != Record::Bof) ThrowCorrupt();
    SheetReader reader(file, globals, cell, merged);
    ForEachRecord(file, [&](BiffRecord const& record) { reader.Record(record); });
}

} // namespace Orvex::Spreadsheet::BiffReader
