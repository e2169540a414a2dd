#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/format/style.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/formula/unresolved.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/runtime/replacing_file.hpp>
#include <orvex/spreadsheetml_writer/style_writer.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <queue>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvex::Spreadsheet {

using namespace Expression;

namespace {

// A buffered output into a replacing file that remembers whether every write succeeded.
// A large piece goes to the file as it is.
class FileOutput : public std::streambuf {
public:
    explicit FileOutput(replacing_file& file) : file_(file) {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    FileOutput(FileOutput const&) = delete;
    FileOutput& operator=(FileOutput const&) = delete;

    // The error number of the first failed write; 0 while every write succeeded.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type ch) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(char const* text, std::streamsize n) override {
        if (n < static_cast<std::streamsize>(sizeof buffer_))
            return std::streambuf::xsputn(text, n);
        return Drain() && Write(text, static_cast<std::size_t>(n)) ? n : 0;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }
    bool Write(char const* p, std::size_t size) {
        if (error_ == 0) error_ = file_.put(p, size);
        return error_ == 0;
    }

    replacing_file& file_;
    int error_ = 0;
    char buffer_[1 << 16];
};

// The shortest text that reads back as the number, as std::to_chars writes it, into at
// least 32 characters. A number of at most fifteen digits from 0.001 up is found without
// to_chars' search: the first count of decimals k at which the number scaled by 10^k and
// rounded divides back to the number is the shortest (two such decimals of at most
// fifteen digits are further apart than the doubles), and to_chars writes it in full,
// save a whole number ending in zero beyond five digits, which may take an exponent.
char* ShortestNumber(char* text, char* end, double v) {
    static constexpr double power[] = {1,   1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
    double const size = std::fabs(v);
    if (size >= 1e-3 && size < 1e15) {
        for (int k = 0; k < static_cast<int>(std::size(power)); ++k) {
            double const scaled = size * power[k];
            if (scaled >= 1e15) break;
            // Exact: below 2^50 a half is added without rounding.
            double const m = static_cast<double>(static_cast<long long>(scaled + 0.5));
            // m / 10^k is the number only where the rounded product lies that near m: the
            // division is made for those alone.
            if (std::fabs(scaled - m) > scaled * 0x1p-51 || m / power[k] != size) continue;
            long long const n = static_cast<long long>(m);
            if (k == 0 && n % 10 == 0 && n >= 100000) break;
            char digits[24];
            int const count =
                static_cast<int>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
            char* p = text;
            if (v < 0) *p++ = '-';
            if (count > k) { // the whole part, then the decimals
                p = std::copy(digits, digits + count - k, p);
                if (k > 0) *p++ = '.';
                return std::copy(digits + count - k, digits + count, p);
            }
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, k - count, '0');
            return std::copy(digits, digits + count, p);
        }
    }
    return std::to_chars(text, end, v).ptr;
}

// What a cell's value is written as.
enum class DataKind { blank, number, string, boolean, datetime, other };

DataKind KindOf(expression const& v) {
    switch (v.tag()) {
    case kind::number:
        return DataKind::number;
    case kind::string:
        return DataKind::string;
    case kind::blank:
    case kind::missing:
        return DataKind::blank;
    case kind::booleanx:
        return DataKind::boolean;
    case kind::datetime:
        return DataKind::datetime;
    default:
        return DataKind::other;
    }
}

// Whether a cell's content is a blank.
bool BlankContent(Kernel::Cell const& cell) {
    return !cell.GetAdapter() && cell.IsBlank();
}

// The array formula's adapter of a cell, or null for a plain formula.
Extension::array_adapter const* ArrayAdapter(Extension::adapter const& formula) {
    return is<Extension::array_adapter>(formula) ? &as<Extension::array_adapter>(formula) : nullptr;
}

// The ss:ArrayRange of a rectangle seen from its top-left cell: "RC:R[2]C[1]".
std::string RectangleText(unsigned width, unsigned height) {
    Expression::written_reference r;
    r.row = r.column = {true, 0};
    r.range = width > 1 || height > 1;
    r.last_row = {true, static_cast<long long>(height) - 1};
    r.last_column = {true, static_cast<long long>(width) - 1};
    std::string text;
    Expression::reference_resolver(Expression::reference_grammar::r1c1).write(text, r);
    return text;
}

// The ss:ArrayRange of a cell cut from its array formula: the cell its offset counts from,
// which a range that leaves the cell out names.
std::string CutArrayRangeText(Kernel::Cell const& cell, Extension::array_adapter const& array) {
    std::string text;
    Expression::reference_resolver(Expression::reference_grammar::r1c1)
        .write(text, Expression::array_origin(cell.get_column_index(), cell.get_row_index(),
                                              array.column_offset(), array.row_offset()));
    return text;
}

} // namespace

// The document's text, gathered in large pieces, each handed to the stream once full. What
// was gathered goes out when the output ends, after a failure too: the stream keeps what was
// written before it. The pieces are copied straight into a buffer of our own: most are short
// texts of a known length.
class SpreadsheetMLWriter::Output {
public:
    explicit Output(std::ostream& out)
        : out_(out), size_(first_size), buffer_(new char[size_]), at_(buffer_.get()) {}
    Output(Output const&) = delete;
    Output& operator=(Output const&) = delete;
    ~Output() {
        try {
            Flush();
        } catch (...) { // a stream that throws on failure: the failure is under way already
        }
    }

    // The stream itself, everything gathered written first.
    std::ostream& Stream() {
        Flush();
        return out_;
    }
    void Flush() {
        char* const first = buffer_.get();
        if (at_ == first) return;
        out_.write(first, static_cast<std::streamsize>(at_ - first));
        at_ = first;
    }
    // Hands a full piece to the stream.
    void Spill() {
        if (static_cast<std::size_t>(at_ - buffer_.get()) >= piece) Flush();
    }

    Output& operator<<(std::string_view text) {
        Put(text.data(), text.size());
        return *this;
    }
    Output& operator<<(char c) {
        Room(1);
        *at_++ = c;
        return *this;
    }
    void Decimal(long long n) {
        Room(24);
        at_ = std::to_chars(at_, at_ + 24, n).ptr;
    }
    // The shortest text that reads back as the same number.
    void Number(double v) {
        Room(64);
        at_ = ShortestNumber(at_, at_ + 64, v);
    }
    // The text as XML carries it: the run of printable ASCII that needs no reference (nor
    // an underscore, which may read as an escape) goes as it is, the rest through the
    // escaping.
    void Escaped(std::string_view text) {
        std::size_t plain = 0;
        while (plain < text.size() && Verbatim(static_cast<unsigned char>(text[plain])))
            ++plain;
        Put(text.data(), plain);
        if (plain == text.size()) return;
        escaped_.clear();
        Format::AppendEscapedXML(escaped_, text.substr(plain));
        Put(escaped_.data(), escaped_.size());
    }
    // ` name="text"`, the text escaped.
    template <std::size_t N>
    void Attribute(char const (&name)[N], std::string_view text) {
        Room(N + 2);
        *at_ = ' ';
        std::memcpy(at_ + 1, name, N - 1); // the name's N - 1 characters between ' ' and '="'
        at_[N] = '=';
        at_[N + 1] = '"';
        at_ += N + 2;
        Escaped(text);
        *this << '"';
    }

private:
    static bool Verbatim(unsigned char c) { return verbatim[c]; }
    static constexpr auto verbatim = [] {
        std::array<bool, 256> table{};
        for (int c = 0x20; c < 0x7F; ++c)
            table[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != '_';
        return table;
    }();

    void Put(char const* text, std::size_t n) {
        if (n == 0) return; // an empty text may have no address
        Room(n);
        std::memcpy(at_, text, n);
        at_ += n;
    }
    // Room for n more characters: the buffer grows to a piece and some more, so that a short
    // document costs little; then what was gathered goes first, and a text longer than the
    // buffer gets a buffer of its size.
    void Room(std::size_t n) {
        auto const used = static_cast<std::size_t>(at_ - buffer_.get());
        if (size_ - used >= n) return;
        if (size_ < full_size && used + n <= full_size) {
            std::size_t const size = std::min(full_size, std::max(2 * size_, used + n));
            std::unique_ptr<char[]> grown(new char[size]);
            std::memcpy(grown.get(), buffer_.get(), used);
            buffer_ = std::move(grown);
            size_ = size;
            at_ = buffer_.get() + used;
            return;
        }
        Flush();
        if (n > size_) {
            buffer_.reset(new char[n]);
            size_ = n;
            at_ = buffer_.get();
        }
    }

    static constexpr std::size_t piece = std::size_t(1) << 18;
    static constexpr std::size_t first_size = 16 * 1024, full_size = piece + piece / 8;
    std::ostream& out_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    char* at_;
    std::string escaped_;
};

SpreadsheetMLWriter::SpreadsheetMLWriter(std::string path) : path_(std::move(path)) {}

std::string SpreadsheetMLWriter::Escape(std::string const& text) {
    return Format::EscapeXML(text);
}

std::string SpreadsheetMLWriter::NumberText(double value) {
    char text[64];
    return std::string(text, ShortestNumber(text, text + sizeof text, value));
}

std::string SpreadsheetMLWriter::DateTimeText(datetime const& value) {
    boost::posix_time::ptime const& t = value.boost_ptime();
    if (t.is_special()) return std::string();
    boost::gregorian::date const d = t.date();
    boost::posix_time::time_duration const time = t.time_of_day();
    long const milliseconds = static_cast<long>(
        time.fractional_seconds() * 1000 / boost::posix_time::time_duration::ticks_per_second());
    char text[40];
    if (value.phantom_day())
        std::snprintf(text, sizeof text, "1900-02-29");
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d.year()),
                      static_cast<int>(d.month()), static_cast<int>(d.day()));
    std::snprintf(text + 10, sizeof text - 10, "T%02d:%02d:%02d.%03ld",
                  static_cast<int>(time.hours()), static_cast<int>(time.minutes()),
                  static_cast<int>(time.seconds()), milliseconds);
    return text;
}

expression const& SpreadsheetMLWriter::Stored(expression const& value) {
    if (KindOf(value) == DataKind::number &&
        !std::isfinite(static_cast<number const&>(value).c_double()))
        return error::instance(error::error_num);
    return value;
}

std::optional<SpreadsheetMLWriter::FileIdentity>
SpreadsheetMLWriter::WriteWorkbook(Kernel::Workbook* workbook,
                                   std::optional<FileIdentity> const& only,
                                   std::optional<FileIdentity> const& earlier) {
    // A binary workbook would be replaced by another format under its own name.
    if (path_.size() >= 4 &&
        Expression::equal_folded(std::string_view(path_).substr(path_.size() - 4), ".xls"))
        throw std::runtime_error(
            "SpreadsheetMLWriter: a SpreadsheetML workbook is not saved under a .xls name");
    replacing_file file(path_, "SpreadsheetMLWriter", only, earlier);
    FileOutput buffer(file);
    std::ostream out(&buffer);
    WriteDocument(out, workbook);
    out.flush();
    if (!out || buffer.Error()) file.fail(buffer.Error() ? buffer.Error() : EIO);
    file.place();
    return file.descriptor_file();
}

namespace {

// The positions of the names a definition uses, among those listed: the targets of the names
// its formula names, a name's own definition not walked into.
void UsedNames(expression const& definition,
               std::unordered_map<expression const*, std::size_t> const& listed,
               std::vector<std::size_t>& out) {
    std::vector<expression const*> work{&definition};
    while (!work.empty()) {
        expression const* const e = work.back();
        work.pop_back();
        if (!e) continue;
        if (e->tag() == kind::name) {
            auto const found = listed.find(static_cast<Expression::name const*>(e)->target().get());
            if (found != listed.end()) out.push_back(found->second);
        } else if (e->tag() == kind::defined_formula) {
            work.push_back(static_cast<FormulaParser::DefinedFormula const*>(e)->Tree().get());
        } else if (auto const* const f = dynamic_cast<formula const*>(e)) {
            for (expression_ptr const& argument : f->args())
                work.push_back(argument.get());
        }
    }
}

// The order names are written in: each after the names it uses, which other programs read
// only when they know them already; otherwise in the list's (sorted) order. Names on a circle
// go in the list's order, the first of them left first.
std::vector<Kernel::Workbook::Names::const_iterator>
WritingOrder(Kernel::Workbook::Names const& names) {
    std::vector<Kernel::Workbook::Names::const_iterator> listed;
    listed.reserve(names.size());
    std::unordered_map<expression const*, std::size_t> position;
    for (auto at = names.begin(); at != names.end(); ++at) {
        position.emplace(at->second.get(), listed.size());
        listed.push_back(at);
    }
    std::size_t const count = listed.size();
    std::vector<std::size_t> waiting(count); // the uses not yet written
    std::vector<std::vector<std::size_t>> users(count);
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < count; ++i) {
        used.clear();
        if (listed[i]->second) UsedNames(*listed[i]->second, position, used);
        waiting[i] = used.size();
        for (std::size_t const u : used)
            users[u].push_back(i);
    }
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < count; ++i)
        if (waiting[i] == 0) ready.push(i);
    std::vector<bool> written(count);
    std::vector<Kernel::Workbook::Names::const_iterator> order;
    order.reserve(count);
    std::size_t first_left = 0;
    while (order.size() < count) {
        std::size_t i = 0;
        if (!ready.empty()) {
            i = ready.top();
            ready.pop();
            if (written[i]) continue;
        } else { // only names on a circle, or waiting for one, are left
            while (written[first_left])
                ++first_left;
            i = first_left;
        }
        written[i] = true;
        order.push_back(listed[i]);
        for (std::size_t const user : users[i])
            if (--waiting[user] == 0 && !written[user]) ready.push(user);
    }
    return order;
}

// A Names element, each name's formula in R1C1 text with its sheets named.
template <class Output>
void WriteNames(Output& out, Kernel::Workbook::Names const& names, char const* indent) {
    if (names.empty()) return;
    Kernel::DetachedOrigin origin;
    out << indent << "<Names>\n";
    for (auto const& at : WritingOrder(names)) {
        out << indent << " <NamedRange";
        out.Attribute("ss:Name", at->first);
        std::string text = "=" + at->second->xml_string(origin.Context());
        Extension::unparsed_formula::set_apart(text, 0);
        out.Attribute("ss:RefersTo", text);
        out << "/>\n";
    }
    out << indent << "</Names>\n";
}

} // namespace

void SpreadsheetMLWriter::WriteWorkbook(std::ostream& out, Kernel::Workbook* workbook) {
    WriteDocument(out, workbook);
}

void SpreadsheetMLWriter::WriteDocument(std::ostream& stream, Kernel::Workbook* workbook) {
    styles_ = &workbook->GetStyles();
    namedStyleKnown_ = false;
    Output out(stream);
    out << "<?xml version=\"1.0\"?>\n"
           "<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
           " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
           " xmlns:x=\"urn:schemas-microsoft-com:office:excel\""
           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
           " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n";
    std::string styles;
    SpreadsheetML::AppendStyles(styles, *styles_);
    out << styles;
    if (workbook->WorksheetCount() > 0) WriteNames(out, workbook->DefinedNames(), " ");
    for (auto const& sheet : workbook->GetWorksheets())
        WriteSheet(out, *sheet);
    out << "</Workbook>\n";
    out.Flush();
}

void SpreadsheetMLWriter::WriteWorksheet(std::ostream& stream, Kernel::Worksheet* sheet) {
    Output out(stream);
    WriteSheet(out, *sheet);
    out.Flush();
}

void SpreadsheetMLWriter::WriteSheet(Output& out, Kernel::Worksheet& sheet) {
    // A group's text for its members holds while the sheet is written.
    struct sharing {
        SpreadsheetMLWriter& writer;
        explicit sharing(SpreadsheetMLWriter& w) : writer(w) {
            writer.memberTexts_.clear();
            writer.shareTexts_ = true;
        }
        ~sharing() {
            writer.memberTexts_.clear();
            writer.shareTexts_ = false;
        }
    } const shared(*this);
    out << " <Worksheet";
    out.Attribute("ss:Name", sheet.GetName());
    out << ">\n";
    if (Kernel::Workbook const* const book = sheet.Owner())
        if (Kernel::Workbook::Names const* const own = book->LocalNames(sheet))
            WriteNames(out, *own, "  ");
    sheetStyle_ = sheet.GetStyleID();
    namedStyleKnown_ = false; // what a named style writes depends on the sheet's own
    bool table = false;
    auto const openTable = [&] {
        out << "  <Table x:FullColumns=\"1\" x:FullRows=\"1\"";
        if (sheetStyle_ != "Default") out.Attribute("ss:StyleID", sheetStyle_);
        out << ">\n";
        table = true;
    };
    // A sheet's own style needs its Table even without cells; otherwise the first cell
    // with content or a style opens it.
    if (sheetStyle_ != "Default") openTable();
    // ss:Index whenever a row or cell does not follow the one written before it.
    long lastRow = -1, openRow = -1;
    int lastColumn = -1;
    // The cells in row order, a band of rows at a time: few are at hand at once, in one
    // list that every band reuses.
    constexpr unsigned band = Kernel::Worksheet::block_rows;
    std::vector<address2*> cells;
    for (unsigned first = 0; first < Kernel::Worksheet::rows; first += band) {
        cells.clear();
        sheet.append_cells(0, first, Kernel::Worksheet::columns - 1, first + band - 1, true, cells);
        for (address2* a : cells) {
            auto& cell = static_cast<Kernel::Cell&>(*a);
            bool const blank = BlankContent(cell);
            if (!table) {
                if (blank && cell.IsEmpty()) continue;
                openTable();
            }
            if (blank && !cell.StyleID()) continue;
            long const row = cell.get_row_index();
            if (openRow >= 0 && row != openRow) {
                out << "   </Row>\n";
                openRow = -1;
            }
            if (openRow < 0) {
                out << "   <Row";
                if (row != lastRow + 1) {
                    out << " ss:Index=\"";
                    out.Decimal(row + 1);
                    out << '"';
                }
                out << ">\n";
                openRow = lastRow = row;
                lastColumn = -1;
            }
            int const column = static_cast<int>(cell.get_column_index());
            WriteOneCell(out, cell, column, lastColumn);
            lastColumn = column;
            out.Spill();
        }
    }
    if (openRow >= 0) out << "   </Row>\n";
    if (table) out << "  </Table>\n";
    out << "</Worksheet>\n";
}

std::string const* SpreadsheetMLWriter::CellStyle(Kernel::Cell const& cell) {
    std::string const* const id = cell.StyleID();
    if (id) return id;
    if (!styles_) return nullptr;
    // Neighbouring cells mostly carry the same named style: one lookup serves them.
    std::string const& named = cell.StyleName();
    if (!namedStyleKnown_ || named != namedStyle_) {
        namedStyle_ = named;
        bool const found = styles_->Contains(named);
        namedStyleID_ = found ? styles_->Item(named).ID() : std::string();
        namedStyleWritten_ = found && namedStyleID_ != sheetStyle_ ? &namedStyleID_ : nullptr;
        namedStyleKnown_ = true;
    }
    return namedStyleWritten_;
}

void SpreadsheetMLWriter::WriteCell(std::ostream& stream, Kernel::Cell* cell, int column,
                                    int lastColumn) {
    Output out(stream);
    WriteOneCell(out, *cell, column, lastColumn);
    out.Flush();
}

void SpreadsheetMLWriter::FormulaText(Kernel::Cell& cell, Extension::adapter const& formula) {
    formulaText_.clear();
    Kernel::CellContext here(cell);
    Extension::formula_group* const group = formula.group();
    if (!group || !shareTexts_ || ArrayAdapter(formula)) {
        formula.append_xml_string(formulaText_, here);
        return;
    }
    auto const [at, first] = memberTexts_.try_emplace(group);
    if (!first) {
        if (at->second)
            at->second->append(formulaText_, cell.get_column_index(), cell.get_row_index());
        else
            formula.append_xml_string(formulaText_, here);
        return;
    }
    // The first member writes from the tree; the group's text serves the others where it
    // writes the same there.
    formula.append_xml_string(formulaText_, here);
    std::shared_ptr<Extension::member_text const> text = group->text(cell);
    if (text) {
        std::string same;
        text->append(same, cell.get_column_index(), cell.get_row_index());
        if (same != formulaText_) text.reset();
    }
    at->second = std::move(text);
}

void SpreadsheetMLWriter::WriteOneCell(Output& out, Kernel::Cell& cell, int column,
                                       int lastColumn) {
    expression const* v = &cell.get_value();
    DataKind kind = KindOf(*v);
    if (kind == DataKind::number && !std::isfinite(static_cast<number const&>(*v).c_double())) {
        v = &error::instance(error::error_num);
        kind = DataKind::other;
    }
    out << "    <Cell";
    if (column != lastColumn + 1) {
        out << " ss:Index=\"";
        out.Decimal(column + 1);
        out << '"';
    }
    if (std::string const* const style = CellStyle(cell)) out.Attribute("ss:StyleID", *style);
    if (Extension::adapter const* const formula = cell.GetAdapter()) {
        Extension::array_adapter const* const array = ArrayAdapter(*formula);
        // An array formula is written once, on its top-left cell, over the rectangle its
        // block holds; the other cells of the array keep their values. A cell cut from its
        // array formula (or one of an array formula with holes, or one without a block) is
        // written alone, its rectangle reaching up and left to where its offset counts from.
        std::string range;
        bool written = true;
        if (array) {
            Extension::array_block const* const block = array->block();
            bool const alone = !block || !block->intact();
            written = alone || (array->column_offset() == 0 && array->row_offset() == 0);
            if (written)
                range = alone ? CutArrayRangeText(cell, *array)
                              : RectangleText(block->width(), block->height());
        }
        if (written) {
            if (!range.empty()) out.Attribute("ss:ArrayRange", range);
            FormulaText(cell, *formula);
            out.Attribute("ss:Formula", formulaText_);
        }
    }
    if (kind == DataKind::blank) {
        out << "/>\n";
        return;
    }
    // The common classes' ss:Type is their type() text, known here without asking.
    switch (kind) {
    case DataKind::number:
        out << ">\n     <Data ss:Type=\"Number\">";
        out.Number(static_cast<number const&>(*v).c_double());
        break;
    case DataKind::string: {
        std::string const& text = static_cast<string const&>(*v).text();
        out << (!text.empty() && text[0] == '=' ? ">\n     <Data ss:Type=\"String\" x:Ticked=\"1\">"
                                                : ">\n     <Data ss:Type=\"String\">");
        out.Escaped(text);
        break;
    }
    case DataKind::boolean:
        out << ">\n     <Data ss:Type=\"Boolean\">"
            << (static_cast<booleanx const&>(*v).c_bool() ? '1' : '0');
        break;
    case DataKind::datetime:
        out << ">\n     <Data ss:Type=\"DateTime\">"
            << DateTimeText(static_cast<datetime const&>(*v));
        break;
    default: {
        out << ">\n     <Data ss:Type=\"";
        out.Escaped(v->type());
        out << '"';
        auto const* const plain = dynamic_cast<value const*>(v);
        Kernel::CellContext at(cell);
        std::string const text = plain ? plain->std_string() : v->xml_string(at);
        if (!text.empty() && text[0] == '=') out << " x:Ticked=\"1\"";
        out << '>';
        out.Escaped(text);
    }
    }
    out << "</Data>\n    </Cell>\n";
}

} // namespace Orvex::Spreadsheet
