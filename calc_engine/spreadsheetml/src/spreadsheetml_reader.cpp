#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>

#include <orvex/calendar/day_count.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/address.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/format/style_data.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/import/left_out.hpp>
#include <orvex/import/workbook_sink.hpp>
#include <orvex/runtime/input_file.hpp>
#include <orvex/runtime/pooled.hpp>
#include <orvex/spreadsheetml/attribute_list.hpp>
#include <orvex/spreadsheetml/sax.hpp>
#include <orvex/spreadsheetml/style_attributes.hpp>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::XMLReader {

using Expression::expression_ptr;

namespace {

// The reader's name, which leads what it says.
constexpr char const* reader_name = "SpreadsheetMLReader";

// Counters from the file stay within this bound, so no arithmetic on them overflows.
constexpr std::int64_t counter_limit = std::int64_t(1) << 40;

std::int64_t Clamp(std::int64_t v) {
    return std::clamp(v, -counter_limit, counter_limit);
}

// The numeric prefix of a text, as stream extraction reads it: leading blanks skipped, a
// sign, digits; saturated. False when there is no such prefix.
bool ReadInteger(char const* text, std::int64_t& out) {
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool const negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    std::int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        v = std::min(v * 10 + (*text - '0'), counter_limit);
    out = negative ? -v : v;
    return true;
}

// An unsigned field: a negative text wraps far past the grid, as unsigned extraction does.
void ReadUnsigned(char const* text, std::int64_t& out) {
    std::int64_t v = 0;
    if (ReadInteger(text, v)) out = v < 0 ? counter_limit : v;
}

// A 1-based counter on the grid as a 0-based index.
unsigned GridIndex(std::int64_t counter) {
    return static_cast<unsigned>(counter - 1);
}

// Whether a name is that literal: the length first, then the bytes.
template <std::size_t N>
bool Is(std::string_view name, char const (&literal)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// The groups of a style's properties, each an element inside a Style (but a Border, which
// stands inside Borders).
enum class StyleGroup : std::uint8_t { alignment, font, interior, number_format, protection };

std::optional<StyleGroup> StyleGroupOf(std::string_view element) {
    static constexpr std::pair<std::string_view, StyleGroup> groups[] = {
        {"Alignment", StyleGroup::alignment},   {"Font", StyleGroup::font},
        {"Interior", StyleGroup::interior},     {"NumberFormat", StyleGroup::number_format},
        {"Protection", StyleGroup::protection},
    };
    for (auto const& [name, group] : groups)
        if (element == name) return group;
    return std::nullopt;
}

constexpr std::size_t namespace_size = std::char_traits<char>::length(SpreadsheetNamespace);

// The local part of a name in the workbook's namespace ("namespace|local"); empty for a name
// in any other.
std::string_view Local(std::string_view name) {
    if (name.size() <= namespace_size + 1 || name[namespace_size] != '|' ||
        std::memcmp(name.data(), SpreadsheetNamespace, namespace_size) != 0)
        return {};
    return name.substr(namespace_size + 1);
}

// The same of an attribute's name: only its local part is measured.
std::string_view Local(char const* name) {
    if (std::strncmp(name, SpreadsheetNamespace, namespace_size) != 0 ||
        name[namespace_size] != '|')
        return {};
    return name + namespace_size + 1;
}

// An attribute's value as the writer meant it: its Office escapes read back.
std::string Text(char const* value) {
    std::string text(value);
    Format::UnescapeOffice(text);
    return text;
}

// The ss:Type of a Data element; none where it has none (or an empty one).
enum class DataKind : unsigned char { none, error, string, boolean, number, datetime, other };

DataKind KindOf(std::string_view type) {
    if (type.empty()) return DataKind::none;
    if (Is(type, "Number")) return DataKind::number;
    if (Is(type, "String")) return DataKind::string;
    if (Is(type, "Boolean")) return DataKind::boolean;
    if (Is(type, "DateTime")) return DataKind::datetime;
    if (Is(type, "Error")) return DataKind::error;
    return DataKind::other;
}

// The value of a Data text of that kind; #N/A for what cannot be read.
Expression::expression_ptr ValueOf(DataKind kind, std::string const& text) {
    using namespace Expression;
    try {
        switch (kind) {
        case DataKind::error:
            return make_pooled<error>(text);
        case DataKind::string:
            return make_pooled<string>(text);
        case DataKind::boolean:
            return make_pooled<booleanx>(text);
        case DataKind::number:
            return shared_number(text.empty() ? 0.0 : number::literal(text));
        case DataKind::datetime:
            return shared_number(SpreadsheetMLReader::ParseDateTime(text));
        case DataKind::none:
        case DataKind::other:
            break;
        }
    } catch (std::bad_alloc const&) {
        throw;
    } catch (std::exception const&) {
    }
    return make_pooled<error>(error::error_na);
}

} // namespace

// The parse state, the content handler that fills it, and the steps after the parse.
struct SpreadsheetMLReader::State : SAXHandler {
    struct ParsedCell {
        Import::SheetId sheet = 0;
        std::int64_t row = 0, column = 0; // 1-based, as the counters stood
        std::string arrayRange, formula, dataText, styleID;
        DataKind dataType = DataKind::none;

        // Empty again, the texts keeping their storage for the next cell.
        void Reset() {
            arrayRange.clear();
            formula.clear();
            dataType = DataKind::none;
            dataText.clear();
            styleID.clear();
        }
    };
    explicit State(Import::WorkbookSink& sink) : sink(sink), loadFormulas(sink.LoadsFormulas()) {
        sink.Reading(reader_name, true);
    }

    // ---- content handler ---------------------------------------------------------------

    bool StartElement(std::string_view name, char const* const* attributes) override {
        int const old = depth++;
        if (old == 0 && !Is(Local(name), "Workbook"))
            throw std::runtime_error("XMLReader: the XML file is not a SpreadsheetML workbook");
        // A table directly inside an element the workbook does not know stands outside every
        // worksheet.
        if (accepted == 1 && old == 2 && Is(Local(name), "Table")) ThrowOutsideWorksheets();
        if (accepted != old) return true;
        std::string_view const local = Local(name);
        if (local.empty()) return true;
        bool taken = true;
        if (old == 0 && Is(local, "Workbook")) {
        } else if (old == 1 && Is(local, "Worksheet")) {
            OnWorksheet(attributes);
            inWorksheet = true;
        } else if (old == 1 && Is(local, "Table")) {
            ThrowOutsideWorksheets();
        } else if (old == 1 && (Is(local, "Names") || Is(local, "Styles"))) {
        } else if ((old == 2 || old == 3) && Is(local, "NamedRange")) {
            // Inside a worksheet's Names: that worksheet's own.
            OnNamedRange(attributes, old == 3 ? currentSheet : std::nullopt);
        } else if (old == 2 && Is(local, "Names")) {
        } else if (old == 2 && Is(local, "Table")) {
            if (!inWorksheet) ThrowOutsideWorksheets();
            OnTable(attributes);
        } else if (old == 2 && Is(local, "Style")) {
            OnStyle(attributes);
        } else if (old == 3 && Is(local, "Row")) {
            OnRow(attributes);
        } else if (std::optional<StyleGroup> const group =
                       old == 3 ? StyleGroupOf(local) : std::nullopt) {
            OnStyleProperties(*group, attributes);
        } else if (old == 3 && Is(local, "Borders")) {
        } else if (old == 4 && Is(local, "Cell")) {
            OnCell(attributes);
        } else if (old == 4 && Is(local, "Border")) {
            OnBorder(attributes);
        } else if (old == 5 && Is(local, "Data")) {
            OnData(attributes);
        } else {
            taken = false;
        }
        if (taken) accepted = depth;
        return true;
    }

    bool EndElement(std::string_view name) override {
        if (capturing && Is(Local(name), "Data")) capturing = false;
        if (accepted == depth && depth == 2 && Is(Local(name), "Worksheet")) {
            Import::ReportMergesAndLinks(sink, reader_name, merged, linked);
            inWorksheet = false;
        }
        if (accepted == depth) --accepted;
        --depth;
        return true;
    }

    bool Characters(std::string_view text) override {
        if (capturing) current.dataText.append(text);
        return true;
    }

    // ---- elements ----------------------------------------------------------------------

    // Cells in a table outside every worksheet have no sheet to go to: refused, as is a
    // worksheet without a name, rather than dropped or joined to another sheet.
    [[noreturn]] static void ThrowOutsideWorksheets() {
        throw std::runtime_error("XMLReader: worksheet without a name in XML file");
    }

    void OnWorksheet(char const* const* a) {
        char const* name = nullptr;
        for (; *a; a += 2)
            if (Is(Local(a[0]), "Name")) name = a[1];
        // A sheet without a name is none that formulas or a save could name: refused, as are
        // two sheets of one name (ignoring case), which cannot both be kept, rather than lose
        // or merge one of them.
        if (!name || !*name)
            throw std::runtime_error("XMLReader: worksheet without a name in XML file");
        Commit();
        pastTheGrid.Report(sink, reader_name);
        currentSheetName = Text(name);
        currentSheet = sink.NewSheet(currentSheetName);
        if (!currentSheet)
            throw std::runtime_error("XMLReader: duplicate worksheet name in XML file");
        rowCounter = 0;
    }

    void OnNamedRange(char const* const* a, std::optional<Import::SheetId> sheet) {
        // The attributes in any order; the first of each counts.
        char const* name = nullptr;
        char const* refersTo = nullptr;
        for (; *a; a += 2) {
            std::string_view const n = Local(a[0]);
            if (!name && Is(n, "Name"))
                name = a[1];
            else if (!refersTo && Is(n, "RefersTo"))
                refersTo = a[1];
        }
        if (!name || !refersTo) return;
        // Formula text would read such a name as a reference or a value: not kept, said.
        if (!Expression::is_valid_defined_name(Text(name))) {
            sink.Report("SpreadsheetMLReader: " + Expression::invalid_name_message(Text(name)));
            return;
        }
        sink.Name(Text(name), Text(refersTo), sheet);
    }

    void OnTable(char const* const* a) {
        for (; *a; a += 2)
            if (Is(Local(a[0]), "StyleID")) {
                sink.SheetStyle(currentSheetName, sink.FileStyle(Text(a[1])));
            }
    }

    void OnRow(char const* const* a) {
        rowCounter = Clamp(rowCounter + 1);
        columnStep = 1;
        columnCounter = 0;
        for (; *a; a += 2)
            if (Is(Local(a[0]), "Index")) ReadUnsigned(a[1], rowCounter);
    }

    void OnCell(char const* const* a) {
        Commit();
        columnCounter = Clamp(columnCounter + columnStep);
        columnStep = 1;
        current.Reset();
        bool links = false;
        std::int64_t down = 0;
        for (; *a; a += 2) {
            std::string_view const n = Local(a[0]);
            if (Is(n, "Index")) {
                ReadUnsigned(a[1], columnCounter);
            } else if (Is(n, "MergeAcross")) {
                ReadInteger(a[1], columnStep);
                columnStep = Clamp(columnStep + 1);
            } else if (Is(n, "MergeDown")) {
                ReadInteger(a[1], down);
            } else if (Is(n, "HRef")) {
                links = *a[1] != '\0';
            } else if (Is(n, "Formula")) {
                current.formula = a[1];
                Format::UnescapeOffice(current.formula);
            } else if (Is(n, "ArrayRange")) {
                current.arrayRange = a[1];
            } else if (Is(n, "StyleID")) {
                current.styleID = a[1];
                Format::UnescapeOffice(current.styleID);
            }
        }
        current.row = rowCounter;
        current.column = columnCounter;
        // A cell outside every worksheet (in a table the depth alone admits) has no sheet to go to.
        if (!currentSheet) ThrowOutsideWorksheets();
        current.sheet = *currentSheet;
        hasCurrent = true;
        // Only a cell on the grid is kept; its merge is left out however far it runs (an
        // absurd extent also puts the next cell off the grid, which is said as such).
        bool const onGrid = Import::OnGrid(columnCounter, rowCounter);
        if (onGrid && (columnStep > 1 || down > 0))
            merged.Add(currentSheetName, columnCounter, rowCounter);
        if (onGrid && links) linked.Add(currentSheetName, columnCounter, rowCounter);
    }

    void OnData(char const* const* a) {
        if (!hasCurrent) return;
        // A formula's stored result is not read when the formula is.
        capturing = !(loadFormulas && !current.formula.empty());
        current.dataText.clear();
        for (; *a; a += 2)
            if (Is(Local(a[0]), "Type")) current.dataType = KindOf(a[1]);
    }

    void OnStyle(char const* const* a) {
        std::string id, name, parent;
        for (; *a; a += 2) {
            std::string_view const n = Local(a[0]);
            if (Is(n, "ID"))
                id = Text(a[1]);
            else if (Is(n, "Name"))
                name = Text(a[1]);
            else if (Is(n, "Parent"))
                parent = Text(a[1]);
        }
        sink.DefineStyle(id, name, parent);
        definedStyles.insert(std::move(id));
        styleDefined = true;
    }

    // A group's attributes read by their local names into the group's record; properties
    // before the first style are passed over.
    void OnStyleProperties(StyleGroup group, char const* const* a) {
        if (!styleDefined) return;
        AttributeList const list = Attributes(a);
        using SpreadsheetML::ReadElement;
        switch (group) {
        case StyleGroup::alignment:
            return sink.StyleAlignment(ReadElement<Format::Alignment>(list));
        case StyleGroup::font:
            return sink.StyleFont(ReadElement<Format::Font>(list));
        case StyleGroup::interior:
            return sink.StyleInterior(ReadElement<Format::Interior>(list));
        case StyleGroup::number_format:
            return sink.StyleNumberFormat(ReadElement<Format::NumberFormat>(list));
        case StyleGroup::protection:
            return sink.StyleProtection(ReadElement<Format::Protection>(list));
        }
    }

    void OnBorder(char const* const* a) {
        if (styleDefined)
            sink.StyleBorder(SpreadsheetML::ReadElement<Format::Border>(Attributes(a)));
    }

    static AttributeList Attributes(char const* const* a) {
        AttributeList list;
        for (; *a; a += 2)
            list.Add(a[0], Text(a[1]));
        return list;
    }

    // ---- into the sink ------------------------------------------------------------------

    // The current cell into the sink: its value, or its formula.
    void Commit() {
        if (!hasCurrent) return;
        hasCurrent = false;
        ParsedCell& p = current;
        if (pastTheGrid.LeftOut(currentSheetName, p.column, p.row)) return;
        Import::CellId const cell = sink.Cell(p.sheet, GridIndex(p.column), GridIndex(p.row));
        if (loadFormulas && !p.formula.empty()) {
            if (p.arrayRange.empty())
                sink.Formula(cell, p.formula);
            else if (!sink.ArrayFormula(cell, p.formula, p.arrayRange))
                throw std::runtime_error("XMLReader: array formula range too large");
        } else if (p.dataType != DataKind::none) {
            Format::UnescapeOffice(p.dataText);
            sink.Value(cell, ValueOf(p.dataType, p.dataText));
        }
        if (!p.styleID.empty()) {
            // A run of cells of one style is noted once.
            if (p.styleID != lastCellStyle) {
                lastCellStyle = p.styleID;
                if (cellStyles.insert(lastCellStyle).second) {
                    std::string place = Expression::sheet_prefix_a1(currentSheetName);
                    Expression::append_a1(place, GridIndex(p.column), GridIndex(p.row));
                    firstStyleUses.emplace_back(lastCellStyle, std::move(place));
                }
            }
            sink.CellStyle(cell, sink.FileStyle(p.styleID));
        }
    }

    void Finish() {
        Commit();
        pastTheGrid.Report(sink, reader_name);
        for (auto const& [id, place] : firstStyleUses)
            if (!definedStyles.count(id))
                throw std::runtime_error(
                    "XMLReader: reference to unavailable style ID in XML file: the cell " + place +
                    " names \"" + Expression::excerpt(id) + "\"");
        sink.Finish();
    }

    Import::WorkbookSink& sink;
    bool loadFormulas;

    int depth = 0;
    int accepted = 0;
    std::optional<Import::SheetId> currentSheet; // once known
    std::string currentSheetName;                // of the last named Worksheet
    std::int64_t rowCounter = 0, columnCounter = 0, columnStep = 1;
    ParsedCell current;
    Import::SheetTally merged, linked; // of the current worksheet, left out
    bool inWorksheet = false;          // a Worksheet element is open
    bool hasCurrent = false;
    bool capturing = false; // the current cell's Data text
    bool styleDefined = false;
    // The styles the file defines and those its cells name, which it must define.
    std::unordered_set<std::string> definedStyles, cellStyles;
    // Each style ID the cells name, with the first cell that names it, in document order.
    std::vector<std::pair<std::string, std::string>> firstStyleUses;
    std::string lastCellStyle;
    // The current worksheet's cells off the grid, left out.
    Import::CellsPastTheGrid pastTheGrid;
};

SpreadsheetMLReader::SpreadsheetMLReader(std::string path) : path_(std::move(path)) {}

SpreadsheetMLReader::~SpreadsheetMLReader() = default;

void SpreadsheetMLReader::Read(Import::WorkbookSink& sink) {
    ReadStream(Expression::open_input(path_, "XMLReader")->stream(), sink);
}

void SpreadsheetMLReader::ReadStream(std::istream& in, Import::WorkbookSink& sink) {
    State state(sink);
    std::string reason;
    bool const parsed = ParseStream(in, state, &reason);
    Finish(state, parsed, reason);
}

void SpreadsheetMLReader::ReadText(std::string_view document, Import::WorkbookSink& sink) {
    State state(sink);
    std::string reason;
    bool const parsed = ParseText(document, state, &reason);
    Finish(state, parsed, reason);
}

void SpreadsheetMLReader::Finish(State& state, bool parsed, std::string const& reason) {
    if (!parsed)
        throw std::runtime_error("XMLReader: parsing XML file failed" +
                                 (reason.empty() ? "" : ": " + reason));
    state.Finish();
}

double SpreadsheetMLReader::ParseDateTime(std::string const& text) {
    std::size_t const t = text.find('T');
    if (t == std::string::npos) throw std::bad_cast();
    std::string date = text.substr(0, t);
    std::string time = text.substr(t + 1);
    date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
    time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
    // The calendar has no 29 February 1900: the 1900 system's phantom day parses
    // as 1 March and counts as itself.
    bool const phantom = date == "19000229";
    boost::posix_time::ptime const p =
        boost::posix_time::from_iso_string((phantom ? "19000301" : date) + "T" + time);
    if (p.is_special()) throw std::bad_cast();
    boost::gregorian::date const d = p.date();
    Expression::calendar_date const day =
        phantom && d == boost::gregorian::date(1900, 3, 1)
            ? Expression::calendar_date{1900, 2, 29}
            : Expression::calendar_date{d.year(), d.month(), d.day()};
    return static_cast<double>(Expression::serial_of_date(day)) +
           p.time_of_day().total_seconds() / 86400.0;
}

} // namespace Orvex::Spreadsheet::XMLReader
