// A record whose length is damaged is never read as other records: a length past the format's
// bound, or one that runs over what reads as the records after it, fails the read with a
// message that names the stream and the offset; a damage that changes nothing the reader uses
// reads as the whole file. Never a read that ends well with cells gone.
#include "biff_builder.hpp"
#include "recording_sink.hpp"

#include <orvex/biff/workbook_reader.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;
using namespace biff_testing;

namespace {

using Lines = std::vector<std::string>;

// What the reader reports of the stream, or the text of its failure.
Lines Read(std::string const& stream, bool formulas) {
    loader_testing::RecordingSink sink(formulas);
    try {
        BiffReader::WorkbookReader(BiffReader::BiffFile::FromStream(Bytes(stream))).Read(sink);
    } catch (std::exception const& e) {
        return {std::string("failed: ") + e.what()};
    }
    return sink.log;
}

std::string Number(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(static_cast<std::uint32_t>(bits)) + U32(static_cast<std::uint32_t>(bits >> 32));
}

// A small workbook with a record of every kind the reader uses: the globals' formats, shared
// strings that go on in a CONTINUE record, external references, a name and the sheets; a
// sheet's row, numbers, texts, booleans, errors, formulas with their cached texts (one that goes on
// in a CONTINUE record), a shared and an array formula; a second sheet after it.
std::string SmallWorkbook() {
    std::string const text = std::string(6, '\0') + U16(0xFFFF);
    std::string const globals =
        Rec(0x0042, U16(1200)) + Rec(0x0022, U16(0)) + Rec(0x041E, U16(164) + Str("0.000")) +
        Rec(0x00E0, U16(0) + U16(0) + std::string(16, '\0')) +
        Rec(0x00E0, U16(0) + U16(14) + std::string(16, '\0')) +
        Rec(0x00E0, U16(0) + U16(164) + std::string(16, '\0')) +
        Rec(0x00FC, U32(3) + U32(3) + Str("alpha") + U16(5) + U8(0) + "bet") +
        Rec(0x003C, U8(0) + "a!" + Str("gamma")) + Rec(0x01AE, U16(2) + U16(0x0401)) +
        Rec(0x01AE, U16(0x0001) + U16(0x3A01)) + Rec(0x0023, U16(0) + U32(0) + ShortStr("FOO")) +
        Rec(0x0017, U16(2) + U16(0) + U16(1) + U16(1) + U16(0) + U16(0) + U16(0)) +
        Rec(0x0018, U16(0) + U8(0) + U8(5) + U16(11) + U16(0) + U16(0) + U32(0) + U8(0) + "Total" +
                        U8(0x3B) + U16(0) + U16(0) + U16(2) + U16(0) + U16(0));
    std::string const ab = U8(0x17) + U8(2) + U8(0) + "ab";
    std::string const cells =
        Rec(0x0200, U32(0) + U32(9) + U16(0) + U16(4) + U16(0)) +
        Rec(0x0208,
            U16(0) + U16(0) + U16(2) + U16(255) + U16(0) + U16(0) + U16(0x0100) + U16(0x000F)) +
        Rec(0x0203, U16(0) + U16(0) + U16(0) + Number(1.5)) +
        Rec(0x027E, U16(0) + U16(1) + U16(1) + U32(0x00000192)) +
        Rec(0x00BD,
            U16(1) + U16(0) + U16(2) + U32(0x00000196) + U16(0) + U32(0x00000192) + U16(1)) +
        Rec(0x00FD, U16(2) + U16(0) + U16(0) + U32(1)) +
        Rec(0x0204, U16(2) + U16(1) + U16(0) + U16(6) + U8(0) + "lab") +
        Rec(0x003C, U8(0) + "elx") + Rec(0x0205, U16(2) + U16(2) + U16(0) + U8(1) + U8(0)) +
        Rec(0x0205, U16(2) + U16(3) + U16(0) + U8(0x07) + U8(1)) + FormulaRec(3, 0, ab, text) +
        Rec(0x0207, U16(4) + U8(0) + "ab") + Rec(0x003C, U8(0) + "cd") +
        FormulaRec(3, 1, U8(0x1E) + U16(4) + U8(0x42) + U8(1) + U16(20), Number(2)) +
        FormulaRec(4, 0, U8(0x01) + U16(4) + U16(0), Number(1), 0x0008) +
        Rec(0x04BC, U16(4) + U16(5) + U8(0) + U8(0) + U16(0) + U16(5) + U8(0x4C) + U16(0xFFFF) +
                        U16(0xC001)) +
        FormulaRec(5, 0, U8(0x01) + U16(4) + U16(0), Number(1.5), 0x0008) +
        FormulaRec(6, 0, U8(0x01) + U16(6) + U16(0), Number(3)) +
        Rec(0x0221,
            U16(6) + U16(6) + U8(0) + U8(1) + U16(0) + U32(0) + U16(3) + U8(0x1E) + U16(3)) +
        FormulaRec(6, 1, U8(0x01) + U16(6) + U16(0), Number(3)) +
        Rec(0x0201, U16(7) + U16(0) + U16(2)) +
        Rec(0x0203, U16(8) + U16(0) + U16(1) + Number(40179)) +
        Rec(0x0203, U16(8) + U16(1) + U16(2) + Number(2.25)) + FormulaRec(8, 2, ab, text) +
        Rec(0x0207, Str("ab"));
    std::string const second = Rec(0x0200, U32(0) + U32(2) + U16(0) + U16(1) + U16(0)) +
                               Rec(0x0203, U16(0) + U16(0) + U16(0) + Number(7)) +
                               Rec(0x00FD, U16(1) + U16(0) + U16(0) + U32(2));
    return Workbook(globals, {{"S", 0, cells}, {"T", 0, second}});
}

// The offset and type of every record of a stream.
std::vector<std::pair<std::size_t, std::uint16_t>> Records(std::string const& stream) {
    std::vector<std::pair<std::size_t, std::uint16_t>> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(stream[i]); };
        out.emplace_back(at, static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8));
        at += 4 + (byte(at + 2) | byte(at + 3) << 8);
    }
    return out;
}

// Every bit of the length of every record, one at a time, in every kind of record the small
// workbook holds: the read fails, or it reports what the whole file does.
TEST(DamagedRecords, AFlippedLengthBitNeverLosesCellsInSilence) {
    std::string const stream = SmallWorkbook();
    std::map<std::uint16_t, int> kinds;
    for (bool formulas : {true, false}) {
        Lines const whole = Read(stream, formulas);
        ASSERT_GT(whole.size(), 20u);
        ASSERT_EQ(whole.front(), "sheet S") << whole.front();
        for (auto const& [at, type] : Records(stream)) {
            ++kinds[type];
            for (int bit = 0; bit < 16; ++bit) {
                std::string damaged = stream;
                damaged[at + 2 + bit / 8] ^= static_cast<char>(1 << (bit % 8));
                Lines const read = Read(damaged, formulas);
                if (read.size() == 1 && read.front().rfind("failed: ", 0) == 0) continue;
                EXPECT_EQ(read, whole) << "record 0x" << std::hex << type << " at " << std::dec
                                       << at << ", bit " << bit << ", formulas " << formulas;
            }
        }
    }
    // The kinds of record the reader reads.
    for (std::uint16_t type :
         {0x0809, 0x000A, 0x0042, 0x0022, 0x041E, 0x00E0, 0x00FC, 0x003C, 0x01AE,
          0x0023, 0x0017, 0x0018, 0x0085, 0x0200, 0x0208, 0x0203, 0x027E, 0x00BD,
          0x00FD, 0x0204, 0x0205, 0x0006, 0x0207, 0x04BC, 0x0221, 0x0201})
        EXPECT_GT(kinds[type], 0) << std::hex << type;
}

// The failures name the stream and the record's offset: a length past the 8,224 bytes a BIFF8
// record holds, and a CONTINUE record 128 bytes too long, which would swallow the cells after
// it.
TEST(DamagedRecords, FailuresNameTheStreamAndTheOffset) {
    std::string const stream = SmallWorkbook();
    auto records = Records(stream);
    std::size_t label_continue = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].second == 0x003C && records[i - 1].second == 0x0204)
            label_continue = records[i].first;
    ASSERT_GT(label_continue, 0u);
    std::string swallowing = stream;
    swallowing[label_continue + 2] ^= static_cast<char>(0x80);
    EXPECT_EQ(Read(swallowing, true),
              Lines{"failed: BiffReader: corrupt file: the record at offset " +
                    std::to_string(label_continue) +
                    " of the Workbook stream runs over the records after it"});
    std::string const big = Bof(0x0005) + Rec(0x00E0, std::string(8225, '\0')) + Eof();
    EXPECT_EQ(Read(big, true), Lines{"failed: BiffReader: corrupt file: the record at offset 20 "
                                     "of the Workbook stream is longer than a BIFF8 record may "
                                     "be (8,224 bytes)"});
    std::string const bound = Bof(0x0005) + Rec(0x00E0, std::string(8224, '\0')) + Eof();
    EXPECT_EQ(Read(bound, true).front().rfind("failed: BiffReader: corrupt file: the", 0),
              std::string::npos);
}

} // namespace
