// Every bit of every length and count field of a few valid workbooks, flipped one at a time:
// record lengths, sheet offsets, shared-string counts, text lengths and the option bytes where
// texts go on, the columns of rows, the offsets of row blocks, token counts. The read fails, or
// says something (a diagnostic the whole file does not give), or reports everything as the
// whole file does. A flip that changes a cell in silence fails.
#include "biff_builder.hpp"
#include "recording_sink.hpp"

#include <orvex/biff/compound_file.hpp>
#include <orvex/biff/workbook_reader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;

namespace {

using Lines = std::vector<std::string>;
using Stream = std::vector<unsigned char>;

Stream StreamOf(std::string const& name) {
    std::ifstream in(ORVEX_BIFF_FIXTURES "/" + name, std::ios::binary);
    std::string const image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return BiffReader::CompoundFile(image).GetStream("Workbook");
}

// What the reader reports, or the text of its failure.
Lines Read(Stream const& stream, bool formulas) {
    loader_testing::RecordingSink sink(formulas);
    try {
        BiffReader::WorkbookReader(BiffReader::BiffFile::FromStream(stream)).Read(sink);
    } catch (std::exception const& e) {
        return {std::string("failed: ") + e.what()};
    }
    return sink.log;
}

bool IsDiagnostic(std::string const& line) {
    return line.rfind("BiffReader: ", 0) == 0 || line.find(": BiffReader: ") != std::string::npos;
}

// Whether the read says something that the whole file's does not.
bool SaysMore(Lines const& read, Lines const& whole) {
    std::multiset<std::string> said;
    for (std::string const& line : whole)
        if (IsDiagnostic(line)) said.insert(line);
    for (std::string const& line : read) {
        if (!IsDiagnostic(line)) continue;
        auto const found = said.find(line);
        if (found == said.end()) return true;
        said.erase(found);
    }
    return false;
}

// The first line where the read differs from the whole file's.
std::string FirstDifference(Lines const& read, Lines const& whole) {
    for (std::size_t i = 0; i < read.size() || i < whole.size(); ++i) {
        std::string const a = i < read.size() ? read[i] : "(none)";
        std::string const b = i < whole.size() ? whole[i] : "(none)";
        if (a != b) return "'" + a + "' where the whole file gives '" + b + "'";
    }
    return {};
}

// A field of `bits` bits at a stream offset.
struct Field {
    std::size_t at;
    unsigned bits;
    std::string what;
    // The length of a FORMULA, SHRFMLA or ARRAY record.
    bool formula_length = false;
};

std::uint16_t U16At(Stream const& s, std::size_t at) {
    return static_cast<std::uint16_t>(s[at] | s[at + 1] << 8);
}

// The data bytes of a record and of the CONTINUE records after it, each by its offset in the
// stream and the record it lies in.
struct Chain {
    Chain(Stream const& s, std::size_t record) : s(s) {
        for (std::size_t at = record, part = 0;
             at + 4 <= s.size() && (part == 0 || U16At(s, at) == 0x003C); ++part) {
            std::size_t const end = std::min(s.size(), at + 4 + U16At(s, at + 2));
            for (std::size_t i = at + 4; i < end; ++i) {
                offsets.push_back(i);
                parts.push_back(part);
            }
            at = end;
        }
    }
    std::size_t Size() const { return offsets.size(); }
    unsigned Byte(std::size_t i) const { return s[offsets[i]]; }
    std::size_t Number(std::size_t i, std::size_t count) const {
        std::size_t v = 0;
        for (std::size_t k = 0; k < count && i + k < Size(); ++k)
            v |= std::size_t(Byte(i + k)) << (8 * k);
        return v;
    }
    bool PartStart(std::size_t i) const { return i > 0 && parts[i] != parts[i - 1]; }

    Stream const& s;
    std::vector<std::size_t> offsets, parts;
};

// The string with a 16-bit count at `i` of the chain: its count (where `count`) and the option
// bytes of the parts its characters go on in are fields. Returns where the string ends.
std::size_t StringFields(Chain const& in, std::size_t i, bool count, std::string const& what,
                         std::vector<Field>& out) {
    if (i + 3 > in.Size()) return in.Size();
    std::size_t remaining = in.Number(i, 2);
    if (count && in.offsets[i + 1] == in.offsets[i] + 1)
        out.push_back({in.offsets[i], 16, what + " text count"});
    unsigned const options = in.Byte(i + 2);
    i += 3;
    std::size_t const runs = (options & 0x08) ? in.Number(i, 2) : 0;
    i += (options & 0x08) ? 2 : 0;
    std::size_t const phonetic = (options & 0x04) ? in.Number(i, 4) : 0;
    i += (options & 0x04) ? 4 : 0;
    bool wide = (options & 0x01) != 0;
    while (remaining > 0 && i < in.Size()) {
        if (in.PartStart(i)) {
            out.push_back({in.offsets[i], 8, what + " option byte"});
            wide = (in.Byte(i) & 0x01) != 0;
            ++i;
            continue;
        }
        i += wide ? 2 : 1;
        --remaining;
    }
    return i + 4 * runs + phonetic;
}

// The texts of an SST or LABEL record.
void TextFields(Stream const& s, std::size_t record, std::uint16_t type, std::string const& kind,
                std::vector<Field>& out) {
    Chain const in(s, record);
    if (type == 0x0204) {
        StringFields(in, 6, false, kind, out);
        return;
    }
    std::size_t const unique = in.Number(4, 4);
    std::size_t i = 8;
    for (std::size_t n = 0; n < unique && i < in.Size(); ++n)
        i = StringFields(in, i, true, kind + " string " + std::to_string(n), out);
}

std::vector<Field> Fields(Stream const& s) {
    std::vector<Field> out;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        std::uint16_t const type = U16At(s, at);
        std::size_t const length = U16At(s, at + 2);
        std::size_t const data = at + 4;
        if (length > s.size() - data) break;
        std::string const kind = "record 0x" + [&] {
            std::ostringstream hex;
            hex << std::hex << type << " at " << std::dec << at;
            return hex.str();
        }();
        out.push_back(
            {at + 2, 16, "length of " + kind, type == 0x0006 || type == 0x04BC || type == 0x0221});
        auto field = [&](std::size_t offset, unsigned bits, char const* what) {
            if (offset + bits / 8 <= length)
                out.push_back({data + offset, bits, kind + " " + what});
        };
        switch (type) {
        case 0x0085: // BOUNDSHEET
            field(0, 32, "sheet offset");
            field(6, 8, "name count");
            break;
        case 0x00FC: // SST
            field(0, 32, "total count");
            field(4, 32, "unique count");
            break;
        case 0x0204: // LABEL
            field(6, 16, "text count");
            break;
        case 0x0207: // STRING
            field(0, 16, "text count");
            break;
        case 0x0208: // ROW
            field(2, 16, "first column");
            field(4, 16, "last column");
            break;
        case 0x00D7: // DBCELL
            field(0, 32, "first row offset");
            for (std::size_t i = 4; i + 2 <= length; i += 2)
                field(i, 16, "row offset");
            break;
        case 0x020B: // INDEX
            field(4, 32, "first row");
            field(8, 32, "last row");
            for (std::size_t i = 16; i + 4 <= length; i += 4)
                field(i, 32, "DBCELL offset");
            break;
        case 0x0006: // FORMULA
            field(20, 16, "token count");
            break;
        case 0x04BC: // SHRFMLA
            field(8, 16, "token count");
            break;
        case 0x0221: // ARRAY
            field(12, 16, "token count");
            break;
        case 0x00BD: // MULRK
            if (length >= 2) field(length - 2, 16, "last column");
            break;
        default:
            break;
        }
        if (type == 0x00FC || type == 0x0204) TextFields(s, at, type, kind, out);
        at = data + length;
    }
    return out;
}

} // namespace

namespace {

// Written by LibreOffice and Gnumeric: formulas with shared and array blocks, texts in many
// scripts and one longer than a record, rows of one and two cells, embedded charts, pictures,
// comments and page setups; Gnumeric's with INDEX and DBCELL records; and a chart sheet.
TEST(FlippedFields, NoFlipChangesACellInSilence) {
    struct {
        char const* name;
        // Whether it is read with its cached results too, not only with its formulas: the
        // files of formulas, where the two differ.
        bool cached;
    } const files[] = {
        {"valid/small.xls", false},
        {"libreoffice/blocks.xls", true},
        {"valid/gnumeric_blocks.xls", true},
        {"valid/libreoffice_texts.xls", false},
        {"valid/gnumeric_texts.xls", false},
        {"valid/libreoffice_objects.xls", false},
        {"valid/gnumeric_objects.xls", false},
    };
    for (auto const& [name, cached] : files) {
        Stream const stream = StreamOf(name);
        std::vector<Field> const fields = Fields(stream);
        EXPECT_GT(fields.size(), 40u) << name;
        for (bool formulas : {true, false}) {
            if (!formulas && !cached) continue;
            Lines const whole = Read(stream, formulas);
            ASSERT_GT(whole.size(), 3u) << name;
            ASSERT_EQ(whole.front().rfind("failed", 0), std::string::npos) << whole.front();
            for (std::string const& line : whole)
                EXPECT_FALSE(IsDiagnostic(line)) << name << ": " << line;
            int failed = 0, said = 0, same = 0;
            for (Field const& field : fields) {
                // Without formulas their tokens are not read, so what a formula record holds
                // after them is not known: a longer one may hold cells after it unsaid.
                if (!formulas && field.formula_length) continue;
                for (unsigned bit = 0; bit < field.bits; ++bit) {
                    Stream damaged = stream;
                    damaged[field.at + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
                    Lines const read = Read(damaged, formulas);
                    if (read.size() == 1 && read.front().rfind("failed: ", 0) == 0) {
                        ++failed;
                    } else if (SaysMore(read, whole)) {
                        ++said;
                    } else {
                        ++same;
                        EXPECT_TRUE(read == whole)
                            << name << ": " << field.what << ", bit " << bit << ", formulas "
                            << formulas << ": " << FirstDifference(read, whole);
                    }
                }
            }
            // Each way shows in each file.
            EXPECT_GT(failed, 0) << name;
            EXPECT_GT(said, 0) << name;
            EXPECT_GT(same, 0) << name;
        }
    }
}

} // namespace
