/*
 * Writes a workbook as SpreadsheetML text, either to a stream or to a file. The file path goes
 * through a temporary file beside the resolved target, which is synced and renamed over it only
 * after the whole text was written, so a failed save leaves the old file as it was. The stream
 * path emits styles, defined names and then each worksheet, row by row and cell by cell. On the
 * way down styles_ and sheetStyle_ are set, and WriteCell reads both, so it has to be reached
 * through WriteWorkbook and WriteWorksheet.
 */
#include <orvex/spreadsheetml/spreadsheetml_writer.hpp>

#include <orvex/format/style.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/kernel/workbook.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <stdexcept>
#include <typeinfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex::Spreadsheet {

using namespace Expression;

namespace {

// A buffered output over a file descriptor that remembers whether every write succeeded.
class FileOutput : public std::streambuf {
public:
    // The put area spans the whole array, so overflow is reached only once all 65536 bytes are
    // taken.
    explicit FileOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    bool Good() const { return good_; }

protected:
    int_type overflow(int_type ch) override {
        // Draining first makes room for ch. An eof argument stores nothing and only asks for the
        // drain, and not_eof then turns it into a value that still means success.
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    // write may take fewer bytes than offered: of 100 bytes it may take 60, then p moves on by 60
    // and the loop offers the other 40. An interrupted call is repeated, while a result of 0
    // counts as failure so that the loop cannot spin.
    bool Drain() {
        char const* p = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        while (good_ && left > 0) {
            ssize_t const written = ::write(fd_, p, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0)
                good_ = false;
            else
                p += written, left -= static_cast<std::size_t>(written);
        }
        // The buffer is emptied after a failure too. As good_ never turns true again, later text
        // is dropped and every later drain reports the failure.
        setp(buffer_, buffer_ + sizeof buffer_);
        return good_;
    }

    int fd_;
    bool good_ = true;
    char buffer_[1 << 16];
};

[[noreturn]] void Unwritable() {
    throw std::runtime_error("SpreadsheetMLWriter: file could not be written");
}

// The file a path names once symbolic links are followed: the link stays, the file it
// points to is replaced. A chain of links too long (a loop) is no place to write.
std::string LinkTarget(std::string path) {
    // A path that lstat cannot find is returned as it is, so a new file, or the missing target of
    // a link, can still be created.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
        // The buffer is one byte longer than the reported link text, so that a completely filled
        // buffer reveals a cut-off result. For a size of 5 it holds 6 bytes, and a length of 6
        // ends the search. A reported size of 0 gives 256 bytes.
        std::string text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
        ssize_t const length = ::readlink(path.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) break;
        text.resize(static_cast<std::size_t>(length));
        std::size_t const slash = path.rfind('/');
        // A relative link counts from the directory holding the link: "a/b" pointing to "c"
        // becomes "a/c". An absolute text replaces the path entirely.
        path =
            text[0] == '/' || slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
    }
    Unwritable();
}

// A new file beside the target, removed again unless it took the target's place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string const& target) {
        std::size_t const slash = target.rfind('/');
        // Sharing the target's directory keeps both names on one file system, which rename needs.
        std::string const directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        std::random_device seed;
        std::mt19937_64 random(seed() ^
                               static_cast<std::uint64_t>(
                                   std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            char name[40];
            std::snprintf(name, sizeof name, ".orvex-save-%016llx.tmp",
                          static_cast<unsigned long long>(random()));
            path_ = directory + name;
            // O_EXCL makes open fail on a name already in use instead of overwriting that file.
            // Only this failure is worth another random name; others, such as a missing directory,
            // end the loop at once.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) Unwritable();
        // A file that is replaced keeps its permissions.
        struct stat old {};
        // fchmod sets the mode exactly, whereas the 0666 given to open is reduced by the umask.
        // The mask 07777 strips the file type bits from st_mode.
        if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd_, old.st_mode & 07777);
    }
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!placed_ && !path_.empty()) ::unlink(path_.c_str());
    }

    int Descriptor() const { return fd_; }

    // Makes the written text durable and puts it in the target's place.
    void Place(std::string const& target) {
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on an incomplete file. All buffered text has to be flushed to the descriptor before this
        // call.
        bool ok = ::fsync(fd_) == 0;
        // close stands first in the condition so that it runs even when fsync failed. Setting fd_
        // to -1 then keeps the destructor from closing the descriptor again.
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (!ok || ::rename(path_.c_str(), target.c_str()) != 0) Unwritable();
        // Set only after a successful rename; until then the destructor deletes the temporary
        // file.
        placed_ = true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// The shortest text that reads back as the same number.
std::string NumberText(double value) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is always a point. It writes no terminating
    // zero, hence the string is built from result.ptr.
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The text of a Data element.
std::string DataText(expression const& v, context& c) {
    // typeid compares the exact class, so an object of a derived class passes these tests and ends
    // in one of the two general cases below. WriteCell has already replaced infinite and NaN
    // numbers through Stored.
    if (typeid(v) == typeid(number)) return NumberText(static_cast<number const&>(v).c_double());
    if (typeid(v) == typeid(string)) return static_cast<string const&>(v).text();
    if (typeid(v) == typeid(booleanx)) return static_cast<booleanx const&>(v).c_bool() ? "1" : "0";
    if (typeid(v) == typeid(datetime))
        return SpreadsheetMLWriter::DateTimeText(static_cast<datetime const&>(v));
    if (auto const* plain = dynamic_cast<value const*>(&v)) return plain->std_string();
    return v.xml_string(c);
}

Extension::matrix_adapter const* ArrayCell(Kernel::Cell const* cell) {
    return cell ? dynamic_cast<Extension::matrix_adapter const*>(cell->c_ptr()->get()) : nullptr;
}

// The ss:ArrayRange of an array formula's top-left cell: as far right and down as the cells
// showing the same formula at the matching offsets reach.
std::string ArrayRangeText(Kernel::Cell& top_left, Extension::matrix_adapter const& array) {
    Kernel::Worksheet const& sheet = top_left.GetWorksheet();
    unsigned const column = top_left.get_column_index(), row = top_left.get_row_index();
    // Tells whether the cell c columns right and r rows down belongs to this array: its formula
    // must be equal and its own offsets must be exactly c and r. The offsets keep a neighbouring
    // array with an equal formula from being joined to this one.
    auto const member = [&](unsigned c, unsigned r) {
        auto const* other = ArrayCell(sheet.FindCell(column + c, row + r));
        return other && other->formula() == array.formula() && other->column_offset() == c &&
               other->row_offset() == r;
    };
    // Only the top row and the left column are probed, and each loop tests the sheet's edge before
    // looking up a cell.
    unsigned width = 1, height = 1;
    while (column + width < Kernel::Worksheet::columns && member(width, 0))
        ++width;
    while (row + height < Kernel::Worksheet::rows && member(0, height))
        ++height;
    // An array 3 wide and 2 high gives "RC:R[1]C[2]", one 1 wide and 3 high gives "RC:R[2]C", and
    // a single cell stays "RC".
    std::string text = "RC";
    if (width > 1 || height > 1) {
        text += ":R";
        if (height > 1) text += "[" + std::to_string(height - 1) + "]";
        text += "C";
        if (width > 1) text += "[" + std::to_string(width - 1) + "]";
    }
    return text;
}

} // namespace

SpreadsheetMLWriter::SpreadsheetMLWriter(std::string path) : path_(std::move(path)) {}

std::string SpreadsheetMLWriter::Escape(std::string const& text) {
    return Format::EscapeXML(text);
}

std::string SpreadsheetMLWriter::DateTimeText(datetime const& value) {
    boost::posix_time::ptime const& t = value.boost_ptime();
    // Special values such as not-a-date-time have no calendar fields to print.
    if (t.is_special()) return std::string();
    boost::gregorian::date const d = t.date();
    boost::posix_time::time_duration const time = t.time_of_day();
    // Ticks become milliseconds, rounded down: at 1000000 ticks per second, 250000 give 250 and
    // 999999 give 999, so the result never needs a fourth digit. Multiplying before dividing keeps
    // the fraction.
    long const milliseconds = static_cast<long>(
        time.fractional_seconds() * 1000 / boost::posix_time::time_duration::ticks_per_second());
    char text[40];
    // 1900 was no leap year, so the Gregorian date d cannot hold this day and its text is written
    // literally. The time of day still comes from t.
    if (value.phantom_day())
        std::snprintf(text, sizeof text, "1900-02-29");
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d.year()),
                      static_cast<int>(d.month()), static_cast<int>(d.day()));
    // Both date forms are exactly 10 characters long, so the "T" lands on their terminating zero.
    std::snprintf(text + 10, sizeof text - 10, "T%02d:%02d:%02d.%03ld",
                  static_cast<int>(time.hours()), static_cast<int>(time.minutes()),
                  static_cast<int>(time.seconds()), milliseconds);
    return text;
}

// Swaps an infinite or NaN number for the #NUM! error, so that WriteCell takes both the type and
// the text from the error. The result may refer to the argument itself, which must therefore
// outlive it.
expression const& SpreadsheetMLWriter::Stored(expression const& value) {
    if (typeid(value) == typeid(number) &&
        !std::isfinite(static_cast<number const&>(value).c_double()))
        return error::instance(error::error_num);
    return value;
}

void SpreadsheetMLWriter::WriteWorkbook(Kernel::Workbook* workbook) {
    std::string const target = LinkTarget(path_);
    TemporaryFile file(target);
    FileOutput buffer(file.Descriptor());
    std::ostream out(&buffer);
    WriteWorkbook(out, workbook);
    // Without this flush the last part of the text, up to a full buffer, would never reach the
    // descriptor. An exception or failure before Place leaves the target untouched, and the
    // destructor of file removes the temporary one.
    out.flush();
    if (!out || !buffer.Good()) Unwritable();
    file.Place(target);
}

void SpreadsheetMLWriter::WriteWorkbook(std::ostream& out, Kernel::Workbook* workbook) {
    styles_ = &workbook->GetStyles();
    out << "<?xml version=\"1.0\"?>\n"
           "<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
           " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
           " xmlns:x=\"urn:schemas-microsoft-com:office:excel\""
           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
           " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n";
    styles_->WriteXML(out);
    Kernel::Workbook::Names const names = workbook->GetDefinedNames();
    if (!names.empty() && workbook->WorksheetCount() > 0) {
        // Seen from a cell of no workbook's sheet, every reference names its sheet.
        Kernel::Workbook nowhere;
        Kernel::Worksheet sheet(&nowhere);
        Kernel::Cell& origin = *sheet.GetCell(0, 0);
        out << " <Names>\n";
        for (auto const& [name, e] : names) {
            out << "  <NamedRange";
            Format::WriteXMLAttribute(out, "ss:Name", name);
            Format::WriteXMLAttribute(out, "ss:RefersTo", "=" + e->xml_string(origin));
            out << "/>\n";
        }
        out << " </Names>\n";
    }
    for (auto const& sheet : workbook->GetWorksheets())
        WriteWorksheet(out, sheet.get());
    out << "</Workbook>\n";
}

void SpreadsheetMLWriter::WriteWorksheet(std::ostream& out, Kernel::Worksheet* sheet) {
    out << " <Worksheet";
    Format::WriteXMLAttribute(out, "ss:Name", sheet->GetName());
    out << ">\n";
    // The loop below relies on the cells coming row by row with rising columns, as it closes a row
    // when the row number changes.
    boost::carray<address2*> const cells =
        sheet->get_cells(0, 0, Kernel::Worksheet::columns - 1, Kernel::Worksheet::rows - 1, true);
    bool used = false;
    for (address2* a : cells)
        used = used || !static_cast<Kernel::Cell*>(a)->IsEmpty();
    // Has to be set before any cell is written, because WriteCell leaves out a named style that
    // equals it.
    sheetStyle_ = sheet->GetStyleID();
    // A sheet's own style needs its Table even without cells.
    if (used || sheetStyle_ != "Default") {
        out << "  <Table x:FullColumns=\"1\" x:FullRows=\"1\"";
        if (sheetStyle_ != "Default") Format::WriteXMLAttribute(out, "ss:StyleID", sheetStyle_);
        out << ">\n";
        // ss:Index whenever a row or cell does not follow the one written before it.
        long lastRow = -1, openRow = -1;
        int lastColumn = -1;
        for (address2* a : cells) {
            auto* const cell = static_cast<Kernel::Cell*>(a);
            // A blank cell with a style of its own is still written. Skipped cells leave gaps that
            // the next ss:Index accounts for.
            if (cell->IsBlank() && cell->GetStyleID().empty()) continue;
            long const row = cell->get_row_index();
            if (openRow >= 0 && row != openRow) {
                out << "   </Row>\n";
                openRow = -1;
            }
            if (openRow < 0) {
                out << "   <Row";
                if (row != lastRow + 1) out << " ss:Index=\"" << row + 1 << '"';
                out << ">\n";
                openRow = lastRow = row;
                lastColumn = -1;
            }
            int const column = static_cast<int>(cell->get_column_index());
            WriteCell(out, cell, column, lastColumn);
            lastColumn = column;
        }
        // The loop closes a row only on meeting the next one, so the last row is closed here.
        if (openRow >= 0) out << "   </Row>\n";
        out << "  </Table>\n";
    }
    out << "</Worksheet>\n";
}

void SpreadsheetMLWriter::WriteCell(std::ostream& out, Kernel::Cell* cell, int column,
                                    int lastColumn) {
    expression const& v = Stored(cell->get_value());
    out << "    <Cell";
    if (column != lastColumn + 1) out << " ss:Index=\"" << column + 1 << '"';
    // The cell's own style wins over its named one. A named style is written only where its ID
    // differs from the style already given on the Table.
    std::string const own = cell->GetStyleID();
    if (!own.empty()) {
        Format::WriteXMLAttribute(out, "ss:StyleID", own);
    } else {
        std::string const named = cell->GetStyleName(false);
        if (styles_ && styles_->Contains(named)) {
            std::string const id = styles_->Item(named).ID();
            if (id != sheetStyle_) Format::WriteXMLAttribute(out, "ss:StyleID", id);
        }
    }
    expression const& content = **cell->c_ptr();
    // The offsets are tested inside this branch, not in its condition, so that the other cells of
    // an array do not fall through to the plain formula case.
    if (auto const* array = dynamic_cast<Extension::matrix_adapter const*>(&content)) {
        // Written once, on its top-left cell; the other cells of the array keep their values.
        if (array->column_offset() == 0 && array->row_offset() == 0) {
            Format::WriteXMLAttribute(out, "ss:ArrayRange", ArrayRangeText(*cell, *array));
            Format::WriteXMLAttribute(out, "ss:Formula", array->xml_string(*cell));
        }
    } else if (auto const* formula = dynamic_cast<Extension::adapter const*>(&content)) {
        Format::WriteXMLAttribute(out, "ss:Formula", formula->xml_string(*cell));
    }
    // The attributes are already out, so a formula with a blank result keeps its ss:Formula and a
    // styled blank its style, just without a Data element.
    if (typeid(v) == typeid(blank) || typeid(v) == typeid(missing)) {
        out << "/>\n";
        return;
    }
    std::string const text = DataText(v, *cell);
    out << ">\n     <Data";
    Format::WriteXMLAttribute(out, "ss:Type", v.type());
    // Marks a value such as the text "=A1" as text, not a formula. The test looks at the raw text,
    // before escaping.
    if (!text.empty() && text[0] == '=') out << " x:Ticked=\"1\"";
    out << '>' << Escape(text) << "</Data>\n    </Cell>\n";
}

} // namespace Orvex::Spreadsheet
