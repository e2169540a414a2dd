/*
 * Checks the byte-level layer of the binary workbook reader on records built by hand, from opening
 * a file or image down to single characters. Most tests put record bytes into a BiffFile through
 * Stream, take a BiffRecord with NextRecord, and read its fields directly or through a
 * RecordReader, which carries on into the CONTINUE records that follow. Text is read by two routes
 * with different failure rules: UnicodeString throws on bytes that do not hold the string, while
 * WholeString returns no value. The last tests cover files on disk, compound file images and the
 * recognition of older workbooks. Failures are compared as whole messages, so added or lost detail
 * in a message fails a test.
 */
#include "biff_builder.hpp"
#include "cfb_builder.hpp"

#include <orvex/biff/record_stream.hpp>
#include <orvex/biff/text.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Orvex::Spreadsheet::BiffReader;
using namespace biff_testing;

namespace {

// The bare message, with nothing after it, is what reads outside a record's data give; only
// NextRecord's failure adds the offset and the stream's length.
std::string const Corrupt = "BiffReader: corrupt file";

// Wraps raw records as a Workbook stream without a compound file around them, so offsets in the
// tests count from the first record's header.
BiffFile Stream(std::string const& records) {
    return BiffFile::FromStream(Bytes(records));
}

// Each record is a four-byte header and its data, so the two records here end at 4 + 14 + 4 = 22,
// and the three loose bytes make the stream 25 long.
TEST(RecordStream, WalksRecordsAndChecksTheirLengths) {
    BiffFile file = Stream(Rec(0x0203, std::string(14, 'x')) + Rec(0x000A, "") + "abc");
    ASSERT_TRUE(file.HasRecord());
    BiffRecord const number = file.NextRecord();
    EXPECT_EQ(number.Type(), 0x0203);
    EXPECT_EQ(number.Length(), 14u);
    EXPECT_EQ(number.Offset(), 0u);
    // Index 13 is the last of the 14 data bytes. The reads below each start inside the data or at
    // its end and run one byte over: U16 at 13 and Double at 7 would both end at 15.
    EXPECT_EQ(number.U8(13), 'x');
    EXPECT_EQ(ErrorOf([&] { number.U8(14); }), Corrupt);
    EXPECT_EQ(ErrorOf([&] { number.U16(13); }), Corrupt);
    EXPECT_EQ(ErrorOf([&] { number.Double(7); }), Corrupt);
    // The largest offset plus 2 wraps round to 1, so a bounds check that adds offset and size
    // before comparing would let this read through.
    EXPECT_EQ(ErrorOf([&] { number.Bytes(static_cast<std::size_t>(-1), 2); }), Corrupt);
    EXPECT_EQ(file.NextRecord().Type(), 0x000A);
    EXPECT_EQ(file.Position(), 22u);
    // Three bytes left: no header.
    EXPECT_FALSE(file.HasRecord());
    EXPECT_EQ(ErrorOf([&] { file.NextRecord(); }),
              Corrupt + ": the record at offset 22 of the Workbook stream runs past the stream's "
                        "end (25 bytes)");
    // The stream is 25 bytes long, so 26 is the first position beyond its end.
    EXPECT_EQ(ErrorOf([&] { file.Seek(26); }), Corrupt);

    // A length that runs past the end.
    BiffFile past = Stream(Rec(0x0204, "abcd", 5));
    EXPECT_EQ(ErrorOf([&] { past.NextRecord(); }),
              Corrupt + ": the record at offset 0 of the Workbook stream runs past the stream's "
                        "end (8 bytes)");
    // A NextRecord that fails leaves the position at the header of the record it could not read.
    EXPECT_EQ(past.Position(), 0u);
    BiffFile empty = Stream("");
    EXPECT_FALSE(empty.HasRecord());
}

TEST(RecordStream, NumbersAndRkValues) {
    // The double's low half comes first: the zero word and then 0x3FF00000 make 1.0, and the
    // 16-bit value follows it at offset 8.
    BiffFile file = Stream(Rec(0x0203, U32(0) + U32(0x3FF00000) + U16(0xABCD)));
    BiffRecord const r = file.NextRecord();
    EXPECT_EQ(r.Double(0), 1.0);
    EXPECT_EQ(r.U16(8), 0xABCD);

    // The two low bits of an RK value are flags: bit 1 marks a signed 30-bit integer, otherwise
    // the upper 30 bits are the top of a double, and bit 0 divides the result by 100. So 0x192 is
    // 402, whose upper bits give 402 >> 2 = 100, and 0x193 is the same integer divided by 100,
    // which is 1. 0x80000002 is the smallest integer, -2^29, and fails if the shift loses the
    // sign.
    struct {
        std::uint32_t rk;
        double value;
    } const cases[] = {{0x00000192, 100},
                       {0x00000193, 1},
                       {0xFFFFFFFE, -1},
                       {0x3FF00000, 1.0},
                       {0x3FF00001, 0.01},
                       {0x80000002, -536870912},
                       {0x405EDD2C, 123.455810546875},
                       {0x405EDD2D, 1.23455810546875},
                       {0xC0000000, -2}};
    // The comparison allows a small difference because values divided by 100, such as 0.01, have
    // no exact binary form.
    for (auto const& c : cases)
        EXPECT_NEAR(DecodeRK(c.rk), c.value, 1e-9) << std::hex << c.rk;
}

TEST(RecordStream, ContinueRecordsJoinOneRun) {
    // A record whose fields go on in two CONTINUE records, then an unrelated record.
    BiffFile file = Stream(Rec(0x0017, U16(2) + "\x01") + Rec(0x003C, "\x02") + Rec(0x003C, "") +
                           Rec(0x003C, U32(0x04030201)) + Rec(0x0203, "zz"));
    BiffRecord const first = file.NextRecord();
    // The run is eight data bytes over four records: three in the first, one, none, then four.
    RecordReader in(file, first);
    EXPECT_EQ(in.U16(), 2);
    // The low byte 0x01 is the last of the first record and the high byte 0x02 the only one of the
    // next, so a number may straddle a record boundary.
    EXPECT_EQ(in.U16(), 0x0201);
    // To reach these four bytes the reader has to pass over a CONTINUE record that holds no data.
    EXPECT_EQ(in.U32(), 0x04030201u);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(ErrorOf([&] { in.U8(); }), Corrupt);
    // End is the stream offset just after the last CONTINUE record; the unrelated record behind it
    // takes 4 + 2 = 6 bytes.
    EXPECT_EQ(in.End(), file.Length() - 6);
    // The record loop still meets the CONTINUE records one by one.
    EXPECT_EQ(file.NextRecord().Type(), 0x003C);

    // The file has already moved on by a record here, yet the reader starts inside the first
    // record, since it goes by the record it is given and not by the file's position. From offset
    // 1 there are seven bytes left in the run, so skipping six across the boundaries leaves only
    // the last, 0x04.
    RecordReader skip(file, first, 1);
    skip.Skip(6);
    EXPECT_FALSE(skip.AtEnd());
    EXPECT_EQ(skip.U8(), 0x04);
    // The start offset has to lie within the first record's own three bytes; it does not count on
    // into the CONTINUE records.
    EXPECT_EQ(ErrorOf([&] { RecordReader(file, first, 4); }), Corrupt);
}

// Reads one string from the start of the first record. With eight_bit_count the character count
// takes one byte instead of two, as in the external name record tested below.
std::string ReadString(std::string const& records, bool eight_bit_count = false) {
    BiffFile file = Stream(records);
    RecordReader in(file, file.NextRecord());
    return in.UnicodeString(eight_bit_count);
}

// A string is a count of characters, an option byte, optional counts for formatting runs and
// phonetic data, the characters, then the runs and the phonetic bytes. Option bit 0x01 means
// 16-bit characters, 0x04 phonetic data and 0x08 runs of four bytes each. When characters go on in
// a CONTINUE record, a new option byte there sets their width afresh; a header or runs that go on
// there have no such byte. A surrogate without its partner becomes U+FFFD, but a pair split
// between two records is still joined.
TEST(RecordStream, StringsBecomeUtf8) {
    struct {
        char const* what;
        std::string records;
        std::string text;
    } const cases[] = {
        {"8-bit", Rec(0x0204, Str("Abc")), "Abc"},
        {"8-bit above 127 is Latin-1", Rec(0x0204, Str("caf\xE9 \x80")), "caf\xC3\xA9 \xC2\x80"},
        {"8-bit runs longer than eight characters",
         Rec(0x0204, Str("abcdefghijk\xE9lmnopqrstuvwxyz0123456789\xFF")),
         "abcdefghijk\xC3\xA9lmnopqrstuvwxyz0123456789\xC3\xBF"},
        {"16-bit", Rec(0x0204, WideStr(u"\u20AC\u00E9z")), "\xE2\x82\xAC\xC3\xA9z"},
        {"surrogate pair", Rec(0x0204, WideStr(u"\U0001F600!")), "\xF0\x9F\x98\x80!"},
        {"lone high surrogate", Rec(0x0204, WideStr({0xD83D, 'a'})),
         "\xEF\xBF\xBD"
         "a"},
        {"lone low surrogate", Rec(0x0204, WideStr({0xDE00})), "\xEF\xBF\xBD"},
        {"high surrogate at the end", Rec(0x0204, WideStr({'a', 0xD83D})), "a\xEF\xBF\xBD"},
        {"empty", Rec(0x0204, Str("")), ""},
        {"rich text and phonetic data skipped",
         Rec(0x0204, U16(2) + U8(0x0C) + U16(1) + U32(3) + "hi" + U32(0) + "pho"), "hi"},
        {"8-bit going on in 16-bit characters",
         Rec(0x00FC, U16(4) + U8(0) + "ab") + Rec(0x003C, U8(1) + Wide(u"\u0100d")),
         "ab\xC4\x80"
         "d"},
        {"16-bit going on in 8-bit characters",
         Rec(0x00FC, U16(3) + U8(1) + Wide(u"\u0100")) + Rec(0x003C, U8(0) + "\xFF"
                                                                             "b"),
         "\xC4\x80\xC3\xBF"
         "b"},
        {"high surrogate before 8-bit characters of a CONTINUE",
         Rec(0x00FC, U16(2) + U8(1) + Wide({0xD83D})) + Rec(0x003C, U8(0) + "b"),
         "\xEF\xBF\xBD"
         "b"},
        {"surrogate pair split by a CONTINUE",
         Rec(0x00FC, U16(2) + U8(1) + Wide({0xD83D})) + Rec(0x003C, U8(1) + Wide({0xDE00})),
         "\xF0\x9F\x98\x80"},
        {"header split by a CONTINUE", Rec(0x00FC, U8(2)) + Rec(0x003C, U8(0) + U8(0) + "xy"),
         "xy"},
        {"runs in the next CONTINUE",
         Rec(0x00FC, U16(1) + U8(0x08) + U16(2) + "q") + Rec(0x003C, std::string(8, '\0')), "q"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ReadString(c.records), c.text) << c.what;
    EXPECT_EQ(ReadString(Rec(0x0023, U8(2) + U8(0) + "fn"), true), "fn");
}

// In the second case the two characters still lacking could be filled by the "dd" of the next
// record, but that is no CONTINUE record, so its bytes do not count. The largest phonetic size
// checks that skipping past the end is refused even when the size nearly fills 32 bits.
TEST(RecordStream, StringsBeyondTheirRecordsAreCorrupt) {
    struct {
        char const* what;
        std::string records;
    } const cases[] = {
        {"more characters than bytes", Rec(0x0204, U16(5) + U8(0) + "ab")},
        {"more characters than bytes and CONTINUE records",
         Rec(0x00FC, U16(5) + U8(0) + "ab") + Rec(0x003C, U8(0) + "c") + Rec(0x0203, "dd")},
        {"half a 16-bit character", Rec(0x0204, U16(2) + U8(1) + std::string("a\0b", 3))},
        {"CONTINUE without its option byte", Rec(0x00FC, U16(2) + U8(0) + "a") + Rec(0x003C, "")},
        {"no option byte", Rec(0x0204, U16(0))},
        {"runs beyond the record", Rec(0x0204, U16(1) + U8(0x08) + U16(9) + "a" + U32(0))},
        {"phonetic size 2^32-1", Rec(0x0204, U16(1) + U8(0x04) + U32(0xFFFFFFFF) + "a")},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ErrorOf([&] { ReadString(c.records); }), Corrupt) << c.what;
}

// The record of another type added at the end shows that the run stops at the last CONTINUE
// record: its bytes must neither complete a short string nor count as left over.
std::optional<std::string> ReadWholeString(std::string const& records) {
    BiffFile file = Stream(records + Rec(0x0203, "next"));
    RecordReader in(file, file.NextRecord());
    return in.WholeString();
}

// A STRING record's text goes on in CONTINUE records in the format's shape, each with the
// width of its characters first, or as Gnumeric writes it, the bytes going on without that
// byte (inside a 16-bit character too). The shape whose characters end where the bytes do is
// read; bytes 0x00 and 0x01 where an option byte would stand are characters when the bytes
// say so.
TEST(RecordStream, StringsGoingOnWithOrWithoutTheirOptionByte) {
    // Two examples of the choice: with two characters still to come, the bytes 0x00 "de" fit only
    // when 0x00 is an option byte, as otherwise three characters would be there. With two to come,
    // 0x01 "z" fits only as plain characters, as an option byte 0x01 would leave half a 16-bit
    // character.
    auto string = [](std::string const& data) { return Rec(0x0207, data); };
    auto more = [](std::string const& data) { return Rec(0x003C, data); };
    struct {
        char const* what;
        std::string records;
        std::string text;
    } const cases[] = {
        {"one record", string(Str("xyz")), "xyz"},
        {"bytes after the characters", string(Str("ab") + "zz"), "ab"},
        {"8-bit, with the option byte", string(U16(5) + U8(0) + "abc") + more(U8(0) + "de"),
         "abcde"},
        {"8-bit, without it", string(U16(5) + U8(0) + "abc") + more("de"), "abcde"},
        {"8-bit, one character without it", string(U16(3) + U8(0) + "ab") + more("b"), "abb"},
        {"8-bit, 0x01 going on without it", string(U16(4) + U8(0) + "ab") + more("\x01z"),
         "ab\x01z"},
        {"8-bit, 0x00 going on without it", string(U16(3) + U8(0) + "ab") + more(U8(0)),
         std::string("ab\0", 3)},
        {"8-bit, 0x01 as the option byte",
         string(U16(3) + U8(0) + "ab") + more(U8(1) + Wide(u"\u0436")), "ab\xD0\xB6"},
        {"8-bit over three records, without it",
         string(U16(6) + U8(0) + "ab") + more("cd") + more("ef"), "abcdef"},
        {"16-bit, with the option byte",
         string(U16(2) + U8(1) + Wide(u"\u00E9")) + more(U8(1) + Wide(u"\u00E9")),
         "\xC3\xA9\xC3\xA9"},
        {"16-bit, without it", string(U16(2) + U8(1) + Wide(u"\u00E9")) + more(Wide(u"\u00E9")),
         "\xC3\xA9\xC3\xA9"},
        {"16-bit, cut inside a character",
         string(U16(3) + U8(1) + Wide(u"\u0436\u0436") + "\x36") + more("\x04"),
         "\xD0\xB6\xD0\xB6\xD0\xB6"},
        {"16-bit, cut before a high byte 0x00",
         string(U16(2) + U8(1) + "\xE9") + more(std::string("\0!\0", 3)), "\xC3\xA9!"},
        {"16-bit, a surrogate pair cut inside its low half",
         string(U16(2) + U8(1) + Wide({0xD83D}) + U8(0)) + more("\xDE"), "\xF0\x9F\x98\x80"},
    };
    for (auto const& c : cases) {
        std::optional<std::string> const text = ReadWholeString(c.records);
        // The check has to stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(*text, c.text) << c.what;
    }
}

// Hand-made STRING records of texts cut into a CONTINUE record at every place, in the
// format's shape (an option byte leads the CONTINUE record) and in Gnumeric's (none does;
// a cut may fall inside a 16-bit character): each reads as its text, or where both shapes fit
// the bytes and read differently, as the format's shape, with `two_ways` set. An option byte
// holds only the width flag: "a\U0001F600b" cut before "b" in Gnumeric's shape has 0x62 where
// that byte would stand, so it reads one way.
TEST(RecordStream, StringsCutAnywhereReadAsWrittenOrAreSaid) {
    std::u16string const texts[] = {u"a\U0001F600b",  u"\u0436\u0436x", u"a\u0100b",
                                    u"abc",           u"\u0100\u0101",  u"x\u0001y\u0000",
                                    u"\u00E9t\u00E9", u"a\u0100",       u"\u0436\u0400"};
    // `records` counts the streams tried and also labels failures; `said` counts those that were
    // reported as reading two ways.
    std::size_t records = 0, said = 0;
    for (std::u16string const& units : texts) {
        std::string expected;
        std::string const wide = Wide(units);
        // The expected text is converted from the uncut 16-bit units, so the 8-bit and 16-bit
        // forms of a text are both held to the same UTF-8.
        AppendCharacters(expected, reinterpret_cast<unsigned char const*>(wide.data()),
                         units.size(), true);
        bool const narrow_fits =
            std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
        for (bool const w : {true, false}) {
            // The 8-bit form exists only for texts whose units all lie below 0x100; for the others
            // just the 16-bit form is tried.
            if (!w && !narrow_fits) continue;
            std::string chars;
            for (char16_t u : units)
                chars += w ? U16(static_cast<std::uint16_t>(u)) : U8(static_cast<std::uint8_t>(u));
            std::size_t const width = w ? 2 : 1;
            std::string const head = U16(static_cast<std::uint16_t>(units.size())) + U8(w);
            // Cuts run from 1 to one less than the size, so both records hold at least one byte of
            // the characters.
            for (std::size_t cut = 1; cut < chars.size(); ++cut) {
                std::vector<std::string> shapes = {Rec(0x0207, head + chars.substr(0, cut)) +
                                                   Rec(0x003C, chars.substr(cut))};
                // The format's shape can only be cut between characters, since its option byte
                // starts a new stretch of whole characters. It is added second, so index 0 is
                // always Gnumeric's shape, which the check on `shape` below relies on.
                if (cut % width == 0)
                    shapes.push_back(Rec(0x0207, head + chars.substr(0, cut)) +
                                     Rec(0x003C, U8(w) + chars.substr(cut)));
                for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
                    ++records;
                    BiffFile file = Stream(shapes[shape] + Rec(0x0203, "next"));
                    bool two_ways = false;
                    std::optional<std::string> const text =
                        RecordReader(file, file.NextRecord()).WholeString(&two_ways);
                    SCOPED_TRACE(::testing::Message() << records << " cut " << cut);
                    ASSERT_TRUE(text);
                    if (two_ways) {
                        ++said;
                        EXPECT_EQ(shape, 0u); // only Gnumeric's shape reads two ways here
                        continue;
                    }
                    EXPECT_EQ(*text, expected);
                }
            }
        }
    }
    // This lower bound keeps the test from passing when the loops try few or no cuts.
    EXPECT_GT(records, 60u);
    // Both shapes fit only where Gnumeric's CONTINUE record holds one 16-bit character whose
    // low byte is 0x00, the format's 8-bit width: "a\u0100" and "\u0436\u0400" cut before
    // their last character ("x\u0001y\u0000" reads alike both ways).
    EXPECT_EQ(said, 2u);
}

// A STRING record whose bytes hold no string in either shape gives none; nothing throws.
TEST(RecordStream, WholeStringsThatCannotBeReadGiveNone) {
    // The cases fail at different places: before the count, at the option byte, in the characters,
    // and in the runs. Nine runs would need 36 bytes where four are left, and in the last case one
    // byte stands where the two-byte run count belongs.
    struct {
        char const* what;
        std::string records;
    } const cases[] = {
        {"empty", Rec(0x0207, "")},
        {"no option byte", Rec(0x0207, U16(0))},
        {"more characters than bytes", Rec(0x0207, U16(5) + U8(0) + "ab")},
        {"half a 16-bit character", Rec(0x0207, U16(2) + U8(1) + std::string("a\0b", 3))},
        {"a byte short in either shape", Rec(0x0207, U16(4) + U8(0) + "ab") + Rec(0x003C, "c")},
        {"runs beyond the bytes", Rec(0x0207, U16(1) + U8(0x08) + U16(9) + "a" + U32(0))},
        {"the counts of runs cut", Rec(0x0207, U16(1) + U8(0x08) + "a")},
    };
    for (auto const& c : cases)
        EXPECT_FALSE(ReadWholeString(c.records).has_value()) << c.what;
}

// The CONTINUE record here starts with the next string's count, not with an option byte. A reader
// that took an option byte as soon as it entered the record, without characters still owed, would
// lose the first byte of "cd"'s count and misread the rest.
TEST(RecordStream, StringEndingAtARecordEndLeavesTheNextStringInTheContinue) {
    BiffFile file = Stream(Rec(0x00FC, Str("ab")) + Rec(0x003C, Str("cd") + Str("e")));
    RecordReader in(file, file.NextRecord());
    EXPECT_EQ(in.UnicodeString(false), "ab");
    EXPECT_EQ(in.UnicodeString(false), "cd");
    EXPECT_EQ(in.UnicodeString(false), "e");
    EXPECT_TRUE(in.AtEnd());
}

TEST(RecordStream, ShortStrings) {
    BiffFile file = Stream(
        Rec(0x0085, U32(0) + U16(0) + ShortStr("Sheet1") + U8(3) + U8(1) + Wide(u"\u00C4b\u00DF")));
    BiffRecord const r = file.NextRecord();
    // The size covers the count byte, the option byte and the characters: 1 + 1 + 6 = 8 for
    // "Sheet1", which puts the second string at 6 + 8 = 14.
    std::size_t size = 0;
    EXPECT_EQ(ReadShortString(r, 6, &size), "Sheet1");
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(ReadShortString(r, 14), "\xC3\x84"
                                      "b\xC3\x9F");
    // Offset 21 is the record's last byte, the zero high byte of the final character. It reads as
    // a count of 0, but no option byte follows, so even an empty string is refused.
    EXPECT_EQ(ErrorOf([&] { ReadShortString(r, 21); }), Corrupt);
}

TEST(RecordStream, UnreadableFileGivesTheSystemsReason) {
    // Root ignores permission bits, so the open would succeed and the expected message would not
    // come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
    std::string const path = ::testing::TempDir() + "biff_record_stream_locked.xls";
    { std::ofstream out(path, std::ios::binary); }
    ::chmod(path.c_str(), 0);
    EXPECT_EQ(ErrorOf([&] { BiffFile{path}; }),
              "BiffFile: file could not be read: Permission denied");
    // Removing the file needs rights on its directory, not on the file, so it works although the
    // mode is 0.
    std::remove(path.c_str());
}

TEST(RecordStream, FilesAndImages) {
    std::string const records = Bof(0x0005) + Eof();
    // The length equals that of the Workbook records alone, so the other stream in the compound
    // file adds nothing to it.
    BiffFile const from_image =
        BiffFile::FromImage(BuildCompoundFile({{"Workbook", records}, {"Other", "x"}}));
    EXPECT_EQ(from_image.Length(), records.size());

    // One path goes through three states in order: a good workbook, an empty file, and no file at
    // all. Each expected message depends on the step before it.
    std::string const path = ::testing::TempDir() + "biff_record_stream.xls";
    {
        // The inner block closes the stream, which flushes the bytes to disk before BiffFile opens
        // the path.
        std::ofstream out(path, std::ios::binary);
        out << BuildCompoundFile({{"Workbook", records}});
    }
    EXPECT_EQ(BiffFile(path).Length(), records.size());
    { std::ofstream out(path, std::ios::binary | std::ios::trunc); }
    EXPECT_EQ(ErrorOf([&] { BiffFile{path}; }), "BiffFile: reading file failed");
    std::remove(path.c_str());
    EXPECT_EQ(ErrorOf([&] { BiffFile{path}; }), "BiffFile: file not found");
    EXPECT_EQ(ErrorOf([] { BiffFile{::testing::TempDir()}; }),
              "BiffFile: file could not be read: Is a directory");

    // A "Book" stream whose bytes are not recognised as an older version gets the general message;
    // one that starts with a proper older BOF gets the message naming its version.
    EXPECT_EQ(ErrorOf([] {
                  BiffFile::FromImage(BuildCompoundFile({{"Book", "x"}}));
              }),
              "BiffReader: unsupported Excel file version");
    // An older workbook, in the "Book" stream of its time or as its records alone.
    std::string const biff5 = Bof(0x0005, 0x0500) + Eof();
    EXPECT_EQ(ErrorOf([&] {
                  BiffFile::FromImage(BuildCompoundFile({{"Book", biff5}}));
              }),
              OlderVersionMessage(5));
    // Older workbooks may be bare records without a compound file, so they have to be recognised
    // before the image is refused as invalid OLE, as the plain text below is.
    EXPECT_EQ(ErrorOf([&] { BiffFile::FromImage(biff5); }), OlderVersionMessage(5));
    EXPECT_EQ(ErrorOf([] { BiffFile::FromImage(Rec(0x0209, U16(0) + U16(0x0010) + U16(0))); }),
              OlderVersionMessage(3));
    EXPECT_EQ(ErrorOf([] {
                  BiffFile::FromImage(BuildCompoundFile({{"Other", "x"}}));
              }),
              "CompoundFile: OLE stream not found");
    EXPECT_EQ(ErrorOf([] { BiffFile::FromImage("not OLE at all"); }),
              "CompoundFile: invalid OLE file");
}

// The version of an older workbook comes from its first record, a BOF of that version that
// opens a substream of a kind the format has; anything else is no older workbook.
TEST(RecordStream, OlderVersions) {
    // For BIFF2 to BIFF4 the record type alone gives the version; BIFF5 and BIFF8 share a type and
    // are told apart by the version field at the start of the data. The BOF cut to ten bytes keeps
    // its header and six data bytes, enough for the version and the substream kind, so it is
    // recognised although its stated length runs past the end.
    struct {
        char const* what;
        std::string bytes;
        std::optional<int> version;
    } const cases[] = {
        {"BIFF2", Rec(0x0009, U16(2) + U16(0x0010)), 2},
        {"BIFF3", Rec(0x0209, U16(0) + U16(0x0010) + U16(0)), 3},
        {"BIFF4 workbook", Rec(0x0409, U16(0) + U16(0x0100) + U16(0)), 4},
        {"BIFF4 chart", Rec(0x0409, U16(0) + U16(0x0020) + U16(0)), 4},
        {"BIFF5 globals", Bof(0x0005, 0x0500), 5},
        {"BIFF5 macro sheet", Bof(0x0040, 0x0500), 5},
        {"BIFF5, its BOF cut short", Bof(0x0005, 0x0500).substr(0, 10), 5},
        {"BIFF8", Bof(0x0005), std::nullopt},
        {"BIFF5 version of no substream kind", Bof(0x0007, 0x0500), std::nullopt},
        {"BIFF2 of no substream kind", Rec(0x0009, U16(2) + U16(0x0011)), std::nullopt},
        {"BOF too short for its kind", Rec(0x0009, U16(2)) + Eof(), std::nullopt},
        {"another record first", Rec(0x0022, U16(0)) + Bof(0x0005, 0x0500), std::nullopt},
        {"compound file", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", std::nullopt},
        {"text", "\t\0 a tab and a zero", std::nullopt},
        {"three bytes", "\x09\x00\x04", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(OlderVersion(c.bytes), c.version) << c.what;
    EXPECT_EQ(OlderVersionMessage(2), "BiffReader: a binary workbook of an older version (BIFF2) "
                                      "is not read; binary .xls files are read from BIFF8 on");
}

} // namespace
