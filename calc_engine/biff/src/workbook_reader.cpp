#include <orvex/biff/workbook_reader.hpp>

#include <orvex/biff/formula_tokens.hpp>
#include <orvex/biff/sheet_cells.hpp>
#include <orvex/biff/text.hpp>
#include <orvex/biff/workbook_globals.hpp>
#include <orvex/expression/address.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/import/left_out.hpp>
#include <orvex/import/workbook_sink.hpp>
#include <orvex/runtime/pooled.hpp>

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::BiffReader {

using Expression::expression_ptr;

namespace {

// The reader's name, which leads what it says.
constexpr char const* reader_name = "BiffReader";

// A diagnostic: the text after the reader's name.
std::string Said(std::string const& text) {
    return std::string(reader_name) + ": " + text;
}

expression_ptr ValueOf(CellValue const& v) {
    using namespace Expression;
    switch (v.kind) {
    case CellValue::Kind::Number:
        return shared_number(v.number);
    case CellValue::Kind::String:
        return make_pooled<string>(v.text);
    case CellValue::Kind::Boolean:
        return make_pooled<booleanx>(v.boolean);
    case CellValue::Kind::Error:
        break;
    }
    return make_pooled<error>(v.error);
}

// The rectangle at the start of a SHRFMLA or ARRAY record; false when it is upside down.
bool RangeOf(BiffRecord const& record, Expression::rectangle& area) {
    area.row1 = record.U16(0);
    area.row2 = record.U16(2);
    area.column1 = record.U8(4);
    area.column2 = record.U8(5);
    return area.row1 <= area.row2 && area.column1 <= area.column2;
}

// The number formats of the XF records as the sink's styles, each made when a cell first
// shows with it.
class XfStyles {
public:
    XfStyles(WorkbookGlobals const& globals, Import::WorkbookSink& sink)
        : globals_(globals), sink_(sink), styles_(globals.xf_formats.size(), Unknown) {}

    void Give(Import::CellId cell, std::uint16_t xf) {
        if (xf >= styles_.size()) return;
        std::int64_t& style = styles_[xf];
        if (style == Unknown) {
            std::string const code = globals_.FormatCode(xf);
            style = code.empty() ? General : sink_.NumberFormatStyle(code);
        }
        if (style != General) sink_.CellStyle(cell, static_cast<Import::StyleId>(style));
    }

private:
    static constexpr std::int64_t Unknown = -2, General = -1;
    WorkbookGlobals const& globals_;
    Import::WorkbookSink& sink_;
    std::vector<std::int64_t> styles_;
};

// The rectangles of the array formulas kept so far on a sheet, which never overlap: for each
// column its rows' runs, first row to last. Shared formulas are not among them: each cell
// names its own by its first cell, so their ranges may overlap, nest or touch.
class TakenAreas {
public:
    // Whether the area meets none of them; if so it is taken.
    bool Take(Expression::rectangle const& area) {
        for (unsigned c = area.column1; c <= area.column2; ++c) {
            auto const& runs = columns_[c];
            auto after = runs.upper_bound(area.row2);
            if (after != runs.begin() && std::prev(after)->second >= area.row1) return false;
        }
        for (unsigned c = area.column1; c <= area.column2; ++c)
            columns_[c].emplace(area.row1, area.row2);
        return true;
    }

private:
    std::map<unsigned, unsigned> columns_[Expression::max_columns];
};

class SheetLoader {
public:
    SheetLoader(BiffFile& file, WorkbookGlobals const& globals,
                std::vector<std::string> const& sheetNames, Import::WorkbookSink& sink,
                Import::SheetId sheet, XfStyles& styles, unsigned index,
                std::set<std::pair<unsigned, std::string>> const& own_names)
        : file_(file), globals_(globals), names_(sheetNames), sink_(sink), sheet_(sheet),
          styles_(styles), index_(index), own_names_(own_names) {}

    void Cell(CellValue const& v) {
        // A 16-bit row always lies on the grid's 65,536 rows; a column may lie past its 256.
        static_assert(Expression::max_rows > 0xFFFF);
        if (past_.LeftOut(names_[index_ - 1], std::int64_t(v.column) + 1, std::int64_t(v.row) + 1))
            return;
        Import::CellId const cell = sink_.Cell(sheet_, v.column, v.row);
        bool const computes = v.formula && sink_.LoadsFormulas() && Formula(cell, v);
        if (!computes) sink_.Value(cell, ValueOf(v));
        if (v.unread_text)
            sink_.Report(cell,
                         Said(std::string("the formula's cached text result cannot be read; ") +
                              (computes ? "the formula computes it" : "the cell is #N/A")));
        if (v.text_two_ways)
            sink_.Report(
                cell,
                Said(std::string("the formula's cached text result reads two ways, its CONTINUE "
                                 "records with or without their option bytes; ") +
                     (computes ? "the formula computes it" : "the cell shows it with them")));
        if (!v.text_fault.empty()) sink_.Report(cell, Said(v.text_fault));
        styles_.Give(cell, v.xf);
    }

    // A merged area by its first cell: merges are left out.
    void Merged(unsigned column, unsigned row) {
        if (Import::OnGrid(std::int64_t(column) + 1, std::int64_t(row) + 1))
            merged_.Add(names_[index_ - 1], std::int64_t(column) + 1, std::int64_t(row) + 1);
    }

    // After the sheet's cells: what was left out.
    void Finish() {
        past_.Report(sink_, reader_name);
        other_books_.Report(sink_, reader_name);
        Import::SheetTally none;
        Import::ReportMergesAndLinks(sink_, reader_name, merged_, none);
    }

private:
    // A master's shared or array formula, by its position.
    struct Master {
        bool shared;
        Expression::rectangle area;
        std::uint32_t block = 0; // a shared one's
        std::string problem;     // set: every member is this error
        std::string text;
        std::string other_workbook; // as DecodedFormula has it
        bool overlaps = false;      // an array formula left out: its cells keep their cached values
    };

    DecodeContext Context(unsigned row, unsigned column, bool shared) const {
        DecodeContext c;
        c.globals = &globals_;
        c.sheet_names = &names_;
        c.row = row;
        c.column = column;
        c.shared = shared;
        c.sheet = index_;
        c.own_names = &own_names_;
        return c;
    }

    // The formula of a FORMULA record into its cell; false where the cell keeps its cached
    // value (a shared or array formula whose master is missing, a data table).
    bool Formula(Import::CellId cell, CellValue const& v) {
        BiffRecord const record = file_.RecordAt(v.formula_record);
        DecodedFormula d = DecodeCellFormula(record, Context(v.row, v.column, false));
        if (!d.refers_to_master) {
            if (!d.note.empty()) sink_.Report(cell, Said(d.note));
            Longer(cell, record, d.extra_left);
            IntoOtherWorkbook(v, d.other_workbook);
            Give(cell, d.text, d.problem);
            return true;
        }
        if (d.table) {
            sink_.Report(cell, Said(d.problem + "; the cached value is kept"));
            return false;
        }
        std::pair<unsigned, unsigned> const at{d.master_column, d.master_row};
        auto found = masters_.find(at);
        bool const master = at == std::pair<unsigned, unsigned>{v.column, v.row};
        if (found == masters_.end() && master)
            found = MasterAt(record, v, (record.U16(14) & 0x0008) != 0, cell);
        if (found == masters_.end()) {
            // The block's record follows its first cell, which comes before the others.
            sink_.Report(cell,
                         Said(master ? "the SHRFMLA or ARRAY record of the formula "
                                       "whose first cell this is does not follow it; the "
                                       "cached value is kept"
                                     : "the first cell " +
                                           Expression::a1_text(d.master_column, d.master_row) +
                                           " of the formula this cell belongs to was not "
                                           "read before it; the cached value is kept"));
            return false;
        }
        Master& m = found->second;
        if (m.overlaps || !m.area.contains(v.column, v.row)) return false;
        if (m.shared || at == std::pair<unsigned, unsigned>{v.column, v.row})
            IntoOtherWorkbook(v, m.other_workbook);
        if (!m.problem.empty()) {
            std::string text = m.text;
            Give(cell, text, m.problem);
        } else if (m.shared) {
            sink_.GroupMember(cell, m.block);
        } else if (at == std::pair<unsigned, unsigned>{v.column, v.row} &&
                   !sink_.ArrayFormula(cell, m.area, m.text)) {
            ThrowCorrupt(); // past the array limits
        }
        // The other cells of an array formula are its members once it is placed.
        return true;
    }

    // A record of a formula longer than its tokens and their data: records after it may be
    // in it.
    void Longer(Import::CellId cell, BiffRecord const& record, std::size_t extra_left) {
        if (extra_left > 0)
            sink_.Report(cell, Said("the " + std::string(RecordName(record.Type())) +
                                    " record at offset " + std::to_string(record.Offset()) +
                                    " of the Workbook stream holds " + std::to_string(extra_left) +
                                    " bytes more than its formula; cells after it may be "
                                    "missing"));
    }

    // A cell whose formula reaches into another workbook (`said` set) is counted for its
    // sheet, which says it once.
    void IntoOtherWorkbook(CellValue const& v, std::string const& said) {
        if (!said.empty())
            other_books_.Add(names_[index_ - 1], std::int64_t(v.column) + 1,
                             std::int64_t(v.row) + 1, said);
    }

    void Give(Import::CellId cell, std::string& text, std::string const& problem) {
        if (!problem.empty()) sink_.Report(cell, Said(problem));
        sink_.Formula(cell, text);
    }

    // The SHRFMLA or ARRAY record of the master whose FORMULA record this is: among the
    // records right after it, up to the next cell.
    std::map<std::pair<unsigned, unsigned>, Master>::iterator
    MasterAt(BiffRecord const& formula, CellValue const& v, bool shared, Import::CellId cell) {
        std::uint16_t const sought = shared ? Record::SharedFormula : Record::Array;
        for (std::size_t at = formula.End(); file_.HasRecordAt(at);) {
            BiffRecord const next = file_.RecordAt(at);
            if (RoleOf(next.Type()) != RecordRole::Other) break;
            if (next.Type() == sought) return AddMaster(next, v, shared, cell);
            at = next.End();
        }
        return masters_.end();
    }

    std::map<std::pair<unsigned, unsigned>, Master>::iterator
    AddMaster(BiffRecord const& record, CellValue const& v, bool shared, Import::CellId cell) {
        Master m;
        m.shared = shared;
        if (!RangeOf(record, m.area) || !m.area.contains(v.column, v.row)) ThrowCorrupt();
        std::pair<unsigned, unsigned> const place{v.column, v.row};
        if (!shared && !taken_.Take(m.area)) {
            sink_.Report(cell, Said("the array formula over " + Expression::a1_text(m.area) +
                                    " overlaps another and is left out; its cells keep their "
                                    "cached values"));
            m.overlaps = true;
            return masters_.emplace(place, std::move(m)).first;
        }
        std::size_t const at = shared ? 10 : 14;
        std::size_t const size = record.U16(at - 2);
        unsigned char const* tokens = record.Bytes(at, size);
        std::size_t const extra = record.Length() - at - size;
        // A shared formula is one text for all its members, seen from its first cell; an
        // array formula's is its master's.
        DecodedFormula d = shared ? DecodeFormula(tokens, size, record.Bytes(at + size, extra),
                                                  extra, Context(m.area.row1, m.area.column1, true))
                                  : DecodeFormula(tokens, size, record.Bytes(at + size, extra),
                                                  extra, Context(v.row, v.column, false));
        if (d.refers_to_master) ThrowMalformed();
        if (!d.note.empty()) sink_.Report(cell, Said(d.note));
        Longer(cell, record, d.extra_left);
        m.text = std::move(d.text);
        m.problem = std::move(d.problem);
        m.other_workbook = std::move(d.other_workbook);
        if (shared && m.problem.empty()) m.block = sink_.AddGroup(sheet_, m.area, m.text);
        return masters_.emplace(place, std::move(m)).first;
    }

    BiffFile& file_;
    WorkbookGlobals const& globals_;
    std::vector<std::string> const& names_;
    Import::WorkbookSink& sink_;
    Import::SheetId sheet_;
    XfStyles& styles_;
    unsigned index_; // one-based, of the BOUNDSHEET
    std::set<std::pair<unsigned, std::string>> const& own_names_;
    std::map<std::pair<unsigned, unsigned>, Master> masters_;
    TakenAreas taken_;
    Import::CellsPastTheGrid past_;
    Import::SheetTally merged_;
    Import::OtherWorkbookCells other_books_;
};

// Every workbook has a sheet: globals that name none lost them.
void RequireSheets(WorkbookGlobals const& globals) {
    if (globals.sheets.empty())
        throw std::runtime_error("BiffReader: corrupt file: the workbook globals (offset 0 to " +
                                 std::to_string(globals.end) +
                                 " of the Workbook stream) name no sheet");
}

} // namespace

WorkbookReader::WorkbookReader(std::string const& path) : file_(path) {}

WorkbookReader WorkbookReader::FromImage(std::string_view image) {
    return WorkbookReader(BiffFile::FromImage(image));
}

void WorkbookReader::Read(Import::WorkbookSink& sink) {
    // Cells' formulas keep the calls the engine does not have by their names, which the sink
    // says as it parses them; their references into other workbooks read #REF!, which each
    // sheet says.
    sink.Reading(reader_name, true);
    std::uint64_t const lone_surrogates = LoneSurrogatesRead();
    file_.Seek(0);
    WorkbookGlobals const globals = ReadWorkbookGlobals(file_);
    RequireSheets(globals);
    for (std::string const& damage : globals.damage)
        sink.Report(Said(damage));
    // One worksheet per worksheet of the file: a chart or macro sheet has no name here, and
    // references to it are #REF!.
    std::vector<std::string> names(globals.sheets.size());
    std::vector<std::optional<Import::SheetId>> sheets(globals.sheets.size());
    for (std::size_t i = 0; i < globals.sheets.size(); ++i) {
        BoundsheetRecord const& s = globals.sheets[i];
        if (!s.IsWorksheet()) continue;
        if (s.name.empty() || sink.HasSheet(s.name)) ThrowCorrupt();
        names[i] = s.name;
        sheets[i] = sink.Sheet(s.name);
    }
    // The style every cell shows with when it has none of its own, as in a new workbook.
    sink.DefaultStyle();
    XfStyles styles(globals, sink);
    std::set<std::pair<unsigned, std::string>> const own = OwnNames(globals);
    for (std::size_t i = 0; i < globals.sheets.size(); ++i) {
        if (!sheets[i]) {
            // Its records are not read, but they end where the next sheet's begin.
            if (globals.sheets[i].HasRecords()) {
                std::string const damage = CheckSheetRecords(file_, globals.sheets[i]);
                if (!damage.empty()) sink.Report(Said(damage));
            }
            continue;
        }
        SheetLoader sheet(file_, globals, names, sink, *sheets[i], styles,
                          static_cast<unsigned>(i + 1), own);
        std::string const damage = ReadSheetCells(
            file_, globals.sheets[i], globals, [&](CellValue const& v) { sheet.Cell(v); },
            [&](unsigned column, unsigned row) { sheet.Merged(column, row); });
        if (!damage.empty()) sink.Report(Said(damage));
        sheet.Finish();
    }
    if (sink.LoadsFormulas()) {
        DecodeContext context;
        context.globals = &globals;
        context.sheet_names = &names;
        context.own_names = &own;
        // Names of every kind: the workbook's, and a worksheet's own for it. A name without a
        // formula (a macro's function), whose text formula text would read as something
        // else (said), or of a sheet that is no worksheet is not kept; one whose formula
        // cannot be built reads its error.
        for (NameRecord const& name : globals.names) {
            if (name.tokens.empty()) continue;
            if (!Expression::is_valid_defined_name(name.name)) {
                sink.Report(Said(Expression::invalid_name_message(name.name)));
                continue;
            }
            std::optional<Import::SheetId> sheet;
            if (name.sheet != 0) {
                if (name.sheet > sheets.size() || !sheets[name.sheet - 1]) continue;
                sheet = sheets[name.sheet - 1];
            }
            context.sheet = name.sheet;
            DecodedFormula const d = DecodeNameFormula(name, context);
            if (d.extra_left > 0 && !name.texts)
                sink.Report(Said("the NAME record of " + name.name + " at offset " +
                                 std::to_string(name.record_offset) +
                                 " of the Workbook stream holds " + std::to_string(d.extra_left) +
                                 " bytes more than its formula; records after it may be "
                                 "missing"));
            for (std::string const* said : {&d.problem, &d.note})
                if (!said->empty())
                    sink.Report(
                        Said("the defined name " +
                             (sheet ? Expression::sheet_prefix_a1(names[name.sheet - 1]) : "") +
                             name.name + ": " + *said));
            sink.Name(name.name, d.text, sheet);
        }
    }
    if (LoneSurrogatesRead() != lone_surrogates)
        sink.Report(Said("a text of the file holds half of a UTF-16 surrogate pair without its "
                         "other half, which reads as U+FFFD"));
    sink.Finish();
}

WorkbookGlobals DecodeWholeFile(BiffFile& file,
                                std::function<void(BoundsheetRecord const&)> const& sheet,
                                std::function<void(CellValue const&)> const& cell) {
    file.Seek(0);
    WorkbookGlobals globals = ReadWorkbookGlobals(file);
    RequireSheets(globals);
    std::vector<std::string> names;
    for (BoundsheetRecord const& s : globals.sheets)
        names.push_back(s.IsWorksheet() ? s.name : std::string());
    std::set<std::pair<unsigned, std::string>> const own = OwnNames(globals);
    DecodeContext context;
    context.globals = &globals;
    context.sheet_names = &names;
    context.own_names = &own;
    for (NameRecord const& name : globals.names) {
        context.sheet = name.sheet;
        DecodeNameFormula(name, context);
    }
    context.sheet = 0;
    for (BoundsheetRecord const& s : globals.sheets) {
        ++context.sheet;
        sheet(s);
        if (!s.IsWorksheet()) continue;
        ReadSheetCells(file, s, globals, [&](CellValue const& v) {
            if (v.formula) {
                context.row = v.row;
                context.column = v.column;
                DecodeCellFormula(file.RecordAt(v.formula_record), context);
            }
            cell(v);
        });
    }
    return globals;
}

} // namespace Orvex::Spreadsheet::BiffReader
