#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>

#include <orvex/expression/text_match.hpp>
#include <orvex/format/attribute_list.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/spreadsheetml/sax.hpp>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Orvex::Spreadsheet::XMLReader {

using Expression::expression_ptr;

namespace {

// Counters from the file stay within this bound, so no arithmetic on them overflows.
constexpr std::int64_t counter_limit = std::int64_t(1) << 40;
// The most cells one array formula of a file may cover.
constexpr std::int64_t array_cell_limit = std::int64_t(1) << 20;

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

// A 1-based counter as a 0-based grid index; what lies off the grid stays off it.
unsigned GridIndex(std::int64_t counter) {
    if (counter < 1 || counter - 1 > static_cast<std::int64_t>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<unsigned>(counter - 1);
}

// One position of an R1C1 reference: R, R5 or R[-2] (C alike) against the base index.
bool ReadR1C1Part(std::string_view& text, char letter, unsigned base, std::int64_t& out) {
    if (text.empty() || text.front() != letter) return false;
    text.remove_prefix(1);
    out = base;
    if (text.empty() || text.front() == ':' || text.front() == 'C') return true;
    bool const relative = text.front() == '[';
    if (relative) text.remove_prefix(1);
    bool negative = false;
    if (relative && !text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t v = 0;
    std::size_t digits = 0;
    for (; !text.empty() && std::isdigit(static_cast<unsigned char>(text.front())); ++digits) {
        v = std::min(v * 10 + (text.front() - '0'), counter_limit);
        text.remove_prefix(1);
    }
    if (digits == 0) return false;
    if (relative) {
        if (text.empty() || text.front() != ']') return false;
        text.remove_prefix(1);
        out = static_cast<std::int64_t>(base) + (negative ? -v : v);
    } else {
        out = v - 1;
    }
    return true;
}

// The rectangle of an ss:ArrayRange text ("RC:R[1]C[2]", "R1C1:R2C3", "RC") seen from a cell;
// false when the text is none of these or leaves the grid.
bool ReadArrayRange(std::string_view text, unsigned column, unsigned row,
                    Expression::rectangle& area) {
    std::int64_t r[2], c[2];
    for (int i = 0; i < 2; ++i) {
        if (!ReadR1C1Part(text, 'R', row, r[i]) || !ReadR1C1Part(text, 'C', column, c[i]))
            return false;
        if (i == 0) {
            if (text.empty()) {
                r[1] = r[0], c[1] = c[0];
                break;
            }
            if (text.front() != ':') return false;
            text.remove_prefix(1);
        } else if (!text.empty()) {
            return false;
        }
    }
    for (int i = 0; i < 2; ++i)
        if (r[i] < 0 || r[i] >= Expression::max_rows || c[i] < 0 || c[i] >= Expression::max_columns)
            return false;
    area.column1 = static_cast<unsigned>(std::min(c[0], c[1]));
    area.column2 = static_cast<unsigned>(std::max(c[0], c[1]));
    area.row1 = static_cast<unsigned>(std::min(r[0], r[1]));
    area.row2 = static_cast<unsigned>(std::max(r[0], r[1]));
    return true;
}

// A sequence that grows by blocks of a fixed size: growing never moves what it holds, and
// an element is found with two loads.
template <class T>
class Blocks {
public:
    void push_back(T const& v) {
        if (size_ % block == 0) blocks_.emplace_back(new T[block]);
        blocks_.back()[size_ % block] = v;
        ++size_;
    }
    T& operator[](std::size_t i) { return blocks_[i / block][i % block]; }
    T const& operator[](std::size_t i) const { return blocks_[i / block][i % block]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        std::vector<std::unique_ptr<T[]>>().swap(blocks_);
        size_ = 0;
    }

private:
    static constexpr std::size_t block = 4096;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// Whether a name is that literal: the length first, then the bytes.
template <std::size_t N>
bool Is(std::string_view name, char const (&literal)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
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

// A loaded value and its count in one block of the value's pool.
template <class T, class A>
Expression::expression_ptr Pooled(A&& a) {
    return boost::allocate_shared<T>(Expression::pool_allocator<T>(), std::forward<A>(a));
}

// The value of a Data text of that kind; #N/A for what cannot be read.
Expression::expression_ptr ValueOf(DataKind kind, std::string const& text) {
    using namespace Expression;
    try {
        switch (kind) {
        case DataKind::error:
            return Pooled<error>(text);
        case DataKind::string:
            return Pooled<string>(text);
        case DataKind::boolean:
            return Pooled<booleanx>(text);
        case DataKind::number:
            return text.empty() ? Pooled<number>(0.0) : Pooled<number>(text);
        case DataKind::datetime:
            return Pooled<number>(SpreadsheetMLReader::ParseDateTime(text));
        case DataKind::none:
        case DataKind::other:
            break;
        }
    } catch (std::bad_alloc const&) {
        throw;
    } catch (std::exception const&) {
    }
    return Pooled<error>(error::error_na);
}

} // namespace

// The parse state, the content handler that fills it, and the steps after the parse.
struct SpreadsheetMLReader::State : SAXHandler {
    struct ParsedCell {
        Kernel::Worksheet* sheet = nullptr;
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
    // Texts are kept once each: a filled block repeats one text many times. A filled-down
    // block (the cells of one column, in consecutive rows, with one text, no array
    // formula) is linked as it is read: each member names the next.
    struct PendingFormula {
        Kernel::Cell* cell;
        std::uint32_t text;
        std::uint32_t arrayRange;       // no_text when the cell holds no array formula
        std::uint32_t next = no_text;   // in its filled-down block
        std::uint32_t shared = no_text; // the shared formula it is a member of
    };
    static constexpr std::uint32_t no_text = 0xffffffff;
    // The last pending formula (no array formula) of a column of the sheet being read.
    struct ColumnTail {
        std::uint32_t index = no_text;
        std::uint32_t text = no_text;
        std::uint32_t row = 0;
        std::uint32_t first = no_text; // of its filled-down block
    };
    // A filled-down block of two cells or more: its first pending formula, its last row.
    struct FilledBlock {
        std::uint32_t first, lastRow;
    };
    struct PendingStyle {
        Kernel::Cell* cell;
        std::string id;
    };

    State(Kernel::Workbook* workbook, bool loadFormulas)
        : book(workbook), styles(&workbook->GetStyles()), loadFormulas(loadFormulas) {}

    // ---- content handler ---------------------------------------------------------------

    bool StartElement(std::string_view name, char const* const* attributes) override {
        int const old = depth++;
        if (old == 0 && !Is(Local(name), "Workbook"))
            throw std::runtime_error("XMLReader: the XML file is not a SpreadsheetML workbook");
        if (accepted != old) return true;
        std::string_view const local = Local(name);
        if (local.empty()) return true;
        bool taken = true;
        if (old == 0 && Is(local, "Workbook")) {
        } else if (old == 1 && Is(local, "Worksheet")) {
            OnWorksheet(attributes);
        } else if (old == 1 && (Is(local, "Names") || Is(local, "Styles"))) {
        } else if ((old == 2 || old == 3) && Is(local, "NamedRange")) {
            OnNamedRange(attributes);
        } else if (old == 2 && Is(local, "Names")) {
        } else if (old == 2 && Is(local, "Table")) {
            OnTable(attributes);
        } else if (old == 2 && Is(local, "Style")) {
            OnStyle(attributes);
        } else if (old == 3 && Is(local, "Row")) {
            OnRow(attributes);
        } else if (old == 3 &&
                   (Is(local, "Alignment") || Is(local, "Font") || Is(local, "Interior") ||
                    Is(local, "NumberFormat") || Is(local, "Protection"))) {
            OnStyleGroup(local, attributes);
        } else if (old == 3 && Is(local, "Borders")) {
        } else if (old == 4 && Is(local, "Cell")) {
            OnCell(attributes);
        } else if (old == 4 && Is(local, "Border")) {
            OnStyleGroup(local, attributes);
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
        if (accepted == depth) --accepted;
        --depth;
        return true;
    }

    bool Characters(std::string_view text) override {
        if (capturing) current.dataText.append(text);
        return true;
    }

    // ---- elements ----------------------------------------------------------------------

    void OnWorksheet(char const* const* a) {
        char const* name = nullptr;
        for (; *a; a += 2)
            if (Is(Local(a[0]), "Name")) name = a[1];
        if (!name) return;
        Commit();
        // Two sheets of one name (ignoring case) cannot both be kept: refuse the file rather
        // than lose one of them.
        std::string const key = Expression::fold_case(name);
        if (sheets.count(key))
            throw std::runtime_error("XMLReader: duplicate worksheet name in XML file");
        currentSheet = name;
        currentKernelSheet = &SheetFor(currentSheet, key);
        rowCounter = 0;
    }

    void OnNamedRange(char const* const* a) {
        char const* name = nullptr;
        for (; *a; a += 2) {
            std::string_view const n = Local(a[0]);
            if (!name && Is(n, "Name"))
                name = a[1];
            else if (name && Is(n, "RefersTo")) {
                // Names differing only in case are one: the later definition wins.
                names.erase(name);
                names.emplace(name, a[1]);
            }
        }
    }

    void OnTable(char const* const* a) {
        for (; *a; a += 2) {
            if (!Is(Local(a[0]), "StyleID")) continue;
            std::string const key = Expression::fold_case(currentSheet);
            tableStyles[key] = a[1];
            if (auto const found = sheets.find(key); found != sheets.end())
                found->second->SetStyleID(a[1]);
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
        for (; *a; a += 2) {
            std::string_view const n = Local(a[0]);
            if (Is(n, "Index")) {
                ReadUnsigned(a[1], columnCounter);
            } else if (Is(n, "MergeAcross")) {
                ReadInteger(a[1], columnStep);
                columnStep = Clamp(columnStep + 1);
            } else if (Is(n, "Formula")) {
                current.formula = a[1];
            } else if (Is(n, "ArrayRange")) {
                current.arrayRange = a[1];
            } else if (Is(n, "StyleID")) {
                current.styleID = a[1];
            }
        }
        current.row = rowCounter;
        current.column = columnCounter;
        if (!currentKernelSheet) currentKernelSheet = &SheetFor(currentSheet);
        current.sheet = currentKernelSheet;
        hasCurrent = true;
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
                id = a[1];
            else if (Is(n, "Name"))
                name = a[1];
            else if (Is(n, "Parent"))
                parent = a[1];
        }
        styles->Add(name, id, parent, "");
        styleKnown = false;
        currentStyle = &styles->ItemForID(id);
    }

    void OnStyleGroup(std::string_view group, char const* const* a) {
        if (!currentStyle) return;
        AttributeList const attributes(a);
        Format::Style& s = *currentStyle;
        if (Is(group, "Alignment")) {
            s.GetAlignment() = Format::Alignment(&s, attributes);
        } else if (Is(group, "Font")) {
            s.GetFont() = Format::Font(&s, attributes);
        } else if (Is(group, "Interior")) {
            s.GetInterior() = Format::Interior(&s, attributes);
        } else if (Is(group, "NumberFormat")) {
            s.GetNumberFormat() = Format::NumberFormat(&s, attributes);
        } else if (Is(group, "Protection")) {
            s.GetProtection() = Format::Protection(&s, attributes);
        } else {
            Format::Border const border(&s, attributes);
            s.GetBorder(border.Position()) = border;
        }
    }

    // ---- into the kernel ---------------------------------------------------------------

    // The sheet of that name (ignoring case, as the workbook names sheets), made when missing.
    Kernel::Worksheet& SheetFor(std::string const& name) {
        return SheetFor(name, Expression::fold_case(name));
    }
    Kernel::Worksheet& SheetFor(std::string const& name, std::string const& key) {
        if (auto const found = sheets.find(key); found != sheets.end()) return *found->second;
        auto const sheet = boost::make_shared<Kernel::Worksheet>(book);
        sheet->SetName(name);
        if (auto const style = tableStyles.find(key); style != tableStyles.end())
            sheet->SetStyleID(style->second);
        book->AddWorksheet(sheet);
        sheets.emplace(key, sheet.get());
        return *sheet;
    }

    // The id of a text, kept once. A text seen before is left in `text`, whose storage the
    // next cell reuses.
    std::uint32_t KeepText(std::string& text) {
        if (auto const found = textIds.find(text); found != textIds.end()) return found->second;
        auto const at =
            textIds.emplace(std::move(text), static_cast<std::uint32_t>(texts.size())).first;
        texts.push_back(&at->first);
        return at->second;
    }

    // The current cell into its kernel cell: its value now, its formula after the parse.
    void Commit() {
        if (!hasCurrent) return;
        hasCurrent = false;
        ParsedCell& p = current;
        Kernel::Cell* const cell = p.sheet->GetCell(GridIndex(p.column), GridIndex(p.row));
        if (loadFormulas && !p.formula.empty())
            AddPendingFormula(*cell, p);
        else if (p.dataType != DataKind::none)
            cell->LoadValue(ValueOf(p.dataType, p.dataText));
        if (p.styleID.empty()) return;
        if ((styleKnown && p.styleID == knownStyleID) || styles->ContainsID(p.styleID))
            ApplyStyle(*cell, p.styleID);
        else
            pendingStyles.push_back({cell, std::move(p.styleID)});
    }

    // A formula waits for the sheets and names: it is parsed after the read. Filled-down
    // blocks are linked meanwhile.
    void AddPendingFormula(Kernel::Cell& cell, ParsedCell& p) {
        PendingFormula f;
        f.cell = &cell;
        f.text = KeepText(p.formula);
        f.arrayRange = p.arrayRange.empty() ? no_text : KeepText(p.arrayRange);
        unsigned const row = cell.get_row_index(), column = cell.get_column_index();
        auto const index = static_cast<std::uint32_t>(pendingFormulas.size());
        // A sheet's cells come together in the file: its column tails start empty.
        if (p.sheet != tailSheet) {
            EndFilledBlocks();
            tailSheet = p.sheet;
            lastPlace = -1;
        }
        // While formulas come in row and column order, no cell comes twice.
        std::int64_t const place = std::int64_t(row) << 16 | column;
        if (place <= lastPlace) cellsInOrder = false;
        lastPlace = place;
        if (f.arrayRange == no_text) {
            ColumnTail& tail = tails[column];
            if (tail.index != no_text && tail.text == f.text && tail.row + 1 == row) {
                pendingFormulas[tail.index].next = index;
                tail = {index, f.text, row, tail.first};
                // Members of filled-down blocks load after the read as shared formulas: the
                // room of their adapters comes in now, while the read waits for the file.
                if (++filledMembers % prepare_step == 0) FormulaStep::PrepareMembers(filledMembers);
            } else {
                if (tail.index == no_text) tailColumns.push_back(column);
                EndFilledBlock(tail);
                tail = {index, f.text, row, index};
            }
        }
        pendingFormulas.push_back(f);
    }

    void EndFilledBlock(ColumnTail const& tail) {
        if (tail.first != tail.index) filledBlocks.push_back({tail.first, tail.row});
    }

    void EndFilledBlocks() {
        for (unsigned const column : tailColumns) {
            EndFilledBlock(tails[column]);
            tails[column] = {};
        }
        tailColumns.clear();
    }

    // A named style is kept by its name, an unnamed one by its ID. The last style applied is
    // looked up once for the cells that follow with it.
    void ApplyStyle(Kernel::Cell& cell, std::string const& id) {
        if (!styleKnown || id != knownStyleID) {
            knownStyleName = styles->ItemForID(id).Name(false);
            knownStyleID = id;
            styleKnown = true;
        }
        if (!knownStyleName.empty())
            cell.SetStyleName(knownStyleName);
        else
            cell.SetStyleID(id);
    }

    void Finish() {
        Commit();
        for (PendingStyle const& p : pendingStyles) {
            if (!styles->ContainsID(p.id))
                throw std::runtime_error(
                    "XMLReader: reference to unavailable style ID in XML file");
            ApplyStyle(*p.cell, p.id);
        }
        if (loadFormulas) {
            CreateNames();
            CreateFormulas();
        }
        book->refresh_static_ranges();
    }

    // Only names that stand for one cell, one rectangle, or #REF! (a reference whose cells
    // were deleted, as the writer saves it) are kept; a text that cannot be parsed is not.
    void CreateNames() {
        FormulaStep step(*book);
        for (auto const& [name, text] : names) {
            bool parsed = false;
            expression_ptr const e = step.ParseDefinedName(text, parsed);
            Expression::expression const* const target = e.get();
            if (!parsed || !target) continue;
            std::type_info const& type = typeid(*target);
            if (type == typeid(Expression::single_reference2) ||
                type == typeid(Expression::static_range2) ||
                (type == typeid(Expression::error) &&
                 static_cast<Expression::error const*>(target)->get_error_type() ==
                     Expression::error::error_reference))
                book->AddDefinedName(name, e);
        }
    }

    // Whether pending formula `next` continues the row of `first`'s text right after
    // `last`, none of them loaded yet nor an array formula.
    bool FilledRight(std::uint32_t first, std::uint32_t last, std::uint32_t next) const {
        PendingFormula const& a = pendingFormulas[first];
        Kernel::Cell const& b = *pendingFormulas[last].cell;
        PendingFormula const& c = pendingFormulas[next];
        return a.shared == no_text && c.shared == no_text && a.arrayRange == no_text &&
               c.arrayRange == no_text && c.text == a.text &&
               c.cell->get_row_index() == b.get_row_index() &&
               c.cell->get_column_index() == b.get_column_index() + 1 &&
               &c.cell->GetWorksheet() == &b.GetWorksheet();
    }

    // A shared formula's members: a filled-down chain from `first`, or the pending formulas
    // [first, end) filled right.
    struct SharedBlock {
        std::uint32_t first, end;
        std::uint32_t shared;
    };

    // Tries a block as one shared formula; when it is one, its first member is marked (and
    // the rest of a row filled right).
    void TryShare(FormulaStep& step, std::uint32_t first, std::uint32_t end,
                  Expression::rectangle const& area) {
        PendingFormula const& f = pendingFormulas[first];
        std::size_t const shared = step.PrepareSharedFormula(*f.cell, area, *texts[f.text]);
        if (shared == FormulaStep::no_share) return;
        auto const id = static_cast<std::uint32_t>(shared);
        sharedBlocks.push_back({first, end, id});
        pendingFormulas[first].shared = id;
        if (end != no_text)
            for (std::uint32_t j = first + 1; j < end; ++j)
                pendingFormulas[j].shared = id;
    }

    template <class F>
    void ForEachMember(SharedBlock const& b, F f) {
        if (b.end == no_text)
            for (std::uint32_t j = b.first; j != no_text; j = pendingFormulas[j].next)
                f(pendingFormulas[j]);
        else
            for (std::uint32_t j = b.first; j < b.end; ++j)
                f(pendingFormulas[j]);
    }

    void CreateFormulas() {
        if (pendingFormulas.empty()) return;
        FormulaStep step(*book);
        // Each filled-down block is tried once, in file order; one that cannot be shared
        // loads cell by cell. The mark of a block's first member then passes down the block:
        // a member's next one comes later in the file.
        EndFilledBlocks();
        std::sort(filledBlocks.begin(), filledBlocks.end(),
                  [](FilledBlock const& a, FilledBlock const& b) { return a.first < b.first; });
        for (FilledBlock const& b : filledBlocks) {
            Kernel::Cell const& first = *pendingFormulas[b.first].cell;
            unsigned const column = first.get_column_index();
            TryShare(step, b.first, no_text, {column, first.get_row_index(), column, b.lastRow});
        }
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i)
            if (PendingFormula const& f = pendingFormulas[i];
                f.shared != no_text && f.next != no_text)
                pendingFormulas[f.next].shared = f.shared;
        // Then blocks filled right: neighbours in one row (file order) with one text.
        for (std::uint32_t i = 0; i < pendingFormulas.size();) {
            std::uint32_t end = i + 1;
            while (end < pendingFormulas.size() && FilledRight(i, end - 1, end))
                ++end;
            if (end - i > 1) {
                Kernel::Cell const& first = *pendingFormulas[i].cell;
                unsigned const row = first.get_row_index();
                TryShare(step, i, end,
                         {first.get_column_index(), row,
                          pendingFormulas[end - 1].cell->get_column_index(), row});
            }
            i = end;
        }
        // Members load in file order, which walks the cells as they lie in memory; where a
        // cell came twice, block by block, so that the last block's formula stays.
        if (cellsInOrder) {
            for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
                // A member's cell is asked for ahead: loading would wait on memory.
                if (i + 16 < pendingFormulas.size())
                    __builtin_prefetch(pendingFormulas[i + 16].cell);
                if (PendingFormula const& f = pendingFormulas[i]; f.shared != no_text)
                    step.LoadSharedMember(f.shared, *f.cell);
            }
        } else {
            for (SharedBlock const& b : sharedBlocks)
                ForEachMember(b,
                              [&](PendingFormula& m) { step.LoadSharedMember(b.shared, *m.cell); });
        }
        // Array formulas first: a cell of a rectangle with a formula of its own keeps it.
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.shared == no_text && f.arrayRange != no_text)
                LoadArray(step, *f.cell, *texts[f.arrayRange], *texts[f.text]);
        }
        for (std::uint32_t i = 0; i < pendingFormulas.size(); ++i) {
            PendingFormula const& f = pendingFormulas[i];
            if (f.shared != no_text || f.arrayRange != no_text) continue;
            f.cell->LoadContent(step.ParseCellFormula(*f.cell, *texts[f.text], false));
            FormulaStep::OwnReferences(*f.cell);
        }
        pendingFormulas.clear();
        sharedBlocks.clear();
        filledBlocks.clear();
        texts.clear();
        textIds.clear();
        tailSheet = nullptr;
        cellsInOrder = true;
        filledMembers = 0;
    }

    // An array formula's cell: its ss:ArrayRange gives the formula to the whole rectangle,
    // each cell showing its own element (the others hold their cached values only). A range
    // that leaves the cell out names where the offset of a cell cut from its array formula
    // counts from: a formula of its own at that offset.
    static void LoadArray(FormulaStep& step, Kernel::Cell& cell, std::string const& range,
                          std::string const& text) {
        unsigned const column = cell.get_column_index(), row = cell.get_row_index();
        Expression::rectangle area{column, row, column, row};
        if (!ReadArrayRange(range, column, row, area)) area = {column, row, column, row};
        if (static_cast<std::int64_t>(area.width()) * area.height() > array_cell_limit)
            throw std::runtime_error("XMLReader: array formula range too large");
        Kernel::Worksheet& sheet = cell.GetWorksheet();
        if (area.contains(column, row)) {
            step.LoadArrayFormula(sheet, area, text, 0, 0, cell);
            return;
        }
        // Counted round the sheet's edges, as the writer counts a cell off the sheet.
        unsigned const column_offset =
            (column + Expression::max_columns - area.column1) % Expression::max_columns;
        unsigned const row_offset = (row + Expression::max_rows - area.row1) % Expression::max_rows;
        step.LoadArrayFormula(sheet, {column, row, column, row}, text, column_offset, row_offset,
                              cell);
    }

    Kernel::Workbook* book;
    Format::Styles* styles;
    bool loadFormulas;

    int depth = 0;
    int accepted = 0;
    std::map<std::string, std::string, Kernel::FoldedLess> names;
    std::map<std::string, Kernel::Worksheet*> sheets; // by lower-cased name
    std::map<std::string, std::string> tableStyles;   // by lower-cased name
    std::string currentSheet;
    Kernel::Worksheet* currentKernelSheet = nullptr; // the current sheet's, once known
    std::int64_t rowCounter = 0, columnCounter = 0, columnStep = 1;
    ParsedCell current;
    bool hasCurrent = false;
    Format::Style* currentStyle = nullptr;
    bool styleKnown = false; // knownStyleID is a style's, named knownStyleName
    std::string knownStyleID, knownStyleName;
    bool capturing = false; // the current cell's Data text
    Blocks<PendingFormula> pendingFormulas;
    Kernel::Worksheet* tailSheet = nullptr; // whose columns' tails `tails` holds
    ColumnTail tails[Expression::max_columns];
    std::vector<unsigned> tailColumns; // those of `tails` in use
    std::int64_t lastPlace = -1;       // of the last pending formula of tailSheet
    bool cellsInOrder = true;          // no cell has two pending formulas
    std::size_t filledMembers = 0;     // pending formulas that continue a filled-down block
    static constexpr std::size_t prepare_step = 16384;
    std::vector<FilledBlock> filledBlocks;
    std::vector<SharedBlock> sharedBlocks;
    std::unordered_map<std::string, std::uint32_t> textIds;
    std::vector<std::string const*> texts; // by id
    std::vector<PendingStyle> pendingStyles;
};

SpreadsheetMLReader::SpreadsheetMLReader(std::string path) : path_(std::move(path)) {}

SpreadsheetMLReader::~SpreadsheetMLReader() = default;

void SpreadsheetMLReader::Read(Kernel::Workbook* workbook, bool loadFormulas) {
    state_ = std::make_unique<State>(workbook, loadFormulas);
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw std::runtime_error("XMLReader: XML file not be found");
    std::string reason;
    bool const parsed = ParseStream(in, *state_, &reason);
    Finish(parsed, reason);
}

void SpreadsheetMLReader::ReadText(std::string_view document, Kernel::Workbook* workbook,
                                   bool loadFormulas) {
    state_ = std::make_unique<State>(workbook, loadFormulas);
    std::string reason;
    bool const parsed = ParseText(document, *state_, &reason);
    Finish(parsed, reason);
}

void SpreadsheetMLReader::Finish(bool parsed, std::string const& reason) {
    if (!parsed)
        throw std::runtime_error("XMLReader: parsing XML file failed" +
                                 (reason.empty() ? "" : ": " + reason));
    state_->Finish();
}

Expression::expression_ptr SpreadsheetMLReader::ParseData(std::string const& type,
                                                          std::string const& text) {
    return ValueOf(KindOf(type), text);
}

double SpreadsheetMLReader::ParseDateTime(std::string const& text) {
    std::size_t const t = text.find('T');
    if (t == std::string::npos) throw std::bad_cast();
    std::string date = text.substr(0, t);
    std::string time = text.substr(t + 1);
    date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
    time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
    // The 1900 system's 29 February, the day before 1 March 1900 (serial 61).
    bool const phantom = date == "19000229";
    boost::posix_time::ptime const p =
        boost::posix_time::from_iso_string((phantom ? "19000301" : date) + "T" + time);
    if (p.is_special()) throw std::bad_cast();
    double const serial = Expression::datetime(p).c_double();
    return phantom ? serial - 1 : serial;
}

} // namespace Orvex::Spreadsheet::XMLReader
