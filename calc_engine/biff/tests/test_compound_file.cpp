/*
 * Checks the compound file reader against images that the builder makes in memory. Intact images
 * are read back and compared byte for byte with the streams they were built from. Other tests use
 * the builder's layout to find single fields and overwrite them, then check either that the reader
 * copes with the change or that it throws the expected message, which ErrorOf turns into a string.
 */
#include "biff_builder.hpp"
#include "cfb_builder.hpp"

#include <orvex/biff/compound_file.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using Orvex::Spreadsheet::BiffReader::CompoundFile;
using namespace biff_testing;

namespace {

// The i / 251 term breaks the 256-byte period of i * 7, so bytes 512 apart differ by 2 or 3 and a
// repeated or swapped sector shows up in a comparison.
std::string Pattern(std::size_t size, int seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return s;
}

std::string AsString(std::vector<unsigned char> const& v) {
    return {v.begin(), v.end()};
}

// The message expected for structural damage behind a valid signature; a wrong signature and an
// unknown stream name have messages of their own.
std::string const Corrupt = "CompoundFile: corrupt OLE file";

TEST(CompoundFile, StreamsAtTheirDeclaredSize) {
    // Either side of the mini-stream cutoff, empty, and several sectors long.
    std::vector<CfbStream> const streams = {{"Workbook", Pattern(5000, 1)},
                                            {"Small", Pattern(100, 2)},
                                            {"Edge", Pattern(4096, 3)},
                                            {"Below", Pattern(4095, 4)},
                                            {"Empty", ""},
                                            {"Exact", Pattern(1024, 5)}};
    // The same streams take different paths through the FAT: 5000 bytes need ten sectors of 512
    // but two of 4096. The padding after the last byte must not be returned in either case.
    for (std::size_t sector : {512, 4096}) {
        CfbOptions options;
        options.sector_size = sector;
        std::string const image = BuildCompoundFile(streams, nullptr, options);
        CompoundFile const file(image);
        EXPECT_EQ(file.SectorSize(), sector);
        for (CfbStream const& s : streams)
            EXPECT_EQ(AsString(file.GetStream(s.name)), s.bytes) << s.name << " " << sector;
    }
}

TEST(CompoundFile, NamesMatchWithoutCase) {
    std::string const image = BuildCompoundFile({{"Workbook", Pattern(300, 1)}});
    CompoundFile const file(image);
    EXPECT_EQ(AsString(file.GetStream("WORKBOOK")), Pattern(300, 1));
    EXPECT_EQ(AsString(file.GetStream("workbook")), Pattern(300, 1));
    EXPECT_EQ(ErrorOf([&] { file.GetStream("Book"); }), "CompoundFile: OLE stream not found");
    // The root entry gives the container of the small streams, 64-byte mini sectors.
    EXPECT_EQ(file.GetStream("root entry").size(), 320u);
    // The root and one stream use 256 bytes, padded to a 512-byte sector, which makes four slots
    // of 128. The unused slots are listed too, with empty names.
    ASSERT_EQ(file.Directory().size(), 4u);
    EXPECT_EQ(file.Directory()[0].name, "Root Entry");
    EXPECT_EQ(file.Directory()[1].name, "Workbook");
    EXPECT_EQ(file.Directory()[2].name, "");
}

TEST(CompoundFile, FatSectorsBeyondTheHeaderComeFromTheDifatChain) {
    CfbOptions options;
    options.min_fat_sectors = 300; // 109 in the header, 191 in two DIFAT sectors
    CfbLayout layout;
    std::string const image = BuildCompoundFile(
        {{"Workbook", Pattern(9000, 1)}, {"s", Pattern(10, 2)}}, &layout, options);
    ASSERT_EQ(layout.difat_sectors, 2u);
    CompoundFile const file(image);
    EXPECT_EQ(AsString(file.GetStream("Workbook")), Pattern(9000, 1));
    EXPECT_EQ(AsString(file.GetStream("s")), Pattern(10, 2));

    // The DIFAT chain ends before the list is full.
    std::string broken = image;
    // Offset 508 is the last entry of a 512-byte DIFAT sector, the link to the next one. Ending
    // the chain here leaves FAT sectors 236 to 299 unlisted.
    PutU32(broken, layout.SectorOffset(layout.first_difat) + 508, 0xFFFFFFFE);
    EXPECT_EQ(ErrorOf([&] { CompoundFile{broken}; }), Corrupt);
    // It loops back on itself.
    broken = image;
    PutU32(broken, layout.SectorOffset(layout.first_difat) + 508, layout.first_difat);
    EXPECT_EQ(ErrorOf([&] { CompoundFile{broken}; }), Corrupt);
}

TEST(CompoundFile, NotACompoundFile) {
    EXPECT_EQ(ErrorOf([] { CompoundFile{std::string("PK\3\4 a zip file, not OLE")}; }),
              "CompoundFile: invalid OLE file");
    std::string image = BuildCompoundFile({{"Workbook", "x"}});
    // Only the last of the eight signature bytes changes, so a check of the first few would let
    // this image through.
    image[7] = 0;
    EXPECT_EQ(ErrorOf([&] { CompoundFile{image}; }), "CompoundFile: invalid OLE file");
}

TEST(CompoundFile, LongNameLengthsAreClamped) {
    CfbLayout layout;
    std::string image = BuildCompoundFile({{"Workbook", Pattern(200, 1)}}, &layout);
    // Offset 64 of a directory entry holds the name's length in bytes, and 200 is far more than
    // the 64-byte name area. The terminator is still in place, so the stream is found by its usual
    // name.
    PutU16(image, layout.EntryOffset(0) + 64, 200);
    CompoundFile const file(image);
    EXPECT_EQ(AsString(file.GetStream("Workbook")), Pattern(200, 1));
    // A name that fills the whole area without a terminator keeps 31 characters.
    for (std::size_t i = 0; i < 32; ++i)
        PutU16(image, layout.EntryOffset(0) + 2 * i, 'a');
    CompoundFile const full(image);
    EXPECT_EQ(full.Directory()[1].name, std::string(31, 'a'));
}

// 4600 bytes take nine sectors, so start + 8 is the last one and its FAT entry held the end mark.
// The reader has to stop at the declared size rather than follow the chain to its end.
TEST(CompoundFile, ChainsLongerThanTheirStreamAreReadToTheSize) {
    CfbLayout layout;
    std::string image =
        BuildCompoundFile({{"Workbook", Pattern(4600, 1)}, {"Next", Pattern(5000, 2)}}, &layout);
    // The first stream's last sector leads on into the second stream's sectors.
    PutU32(image, layout.FatEntry(layout.stream_start[0] + 8), layout.stream_start[1]);
    CompoundFile const file(image);
    EXPECT_EQ(AsString(file.GetStream("Workbook")), Pattern(4600, 1));
}

// One broken field each; every one is the same corruption to the reader.
struct Damage {
    char const* what;
    // Gets a fresh copy of the intact image, with the layout to find the field in it.
    std::function<void(std::string&, CfbLayout const&)> apply;
    // The stream read after the damage. Cases aimed at mini sectors name "Small", because
    // "Workbook" is large enough to live in regular sectors. The mini FAT chain loop keeps the
    // default, so it must be caught even when no small stream is asked for.
    char const* stream = "Workbook";
};

TEST(CompoundFile, BrokenStructuresAreCorrupt) {
    Damage const cases[] = {
        {"image shorter than its header", [](std::string& s, CfbLayout const&) { s.resize(300); }},
        {"truncated image", [](std::string& s, CfbLayout const&) { s.resize(s.size() / 2); }},
        {"unknown sector size", [](std::string& s, CfbLayout const&) { PutU16(s, 30, 7); }},
        {"FAT count 2^31", [](std::string& s, CfbLayout const&) { PutU32(s, 44, 0x80000000); }},
        {"FAT sector beyond the image",
         [](std::string& s, CfbLayout const&) { PutU32(s, 76, 100000); }},
        {"DIFAT count beyond the image",
         [](std::string& s, CfbLayout const&) { PutU32(s, 72, 0x7FFFFFFF); }},
        {"directory beyond the image",
         [](std::string& s, CfbLayout const&) { PutU32(s, 48, 5000); }},
        {"directory chain loop",
         [](std::string& s, CfbLayout const& l) {
             PutU32(s, l.FatEntry(l.directory), l.directory);
         }},
        {"stream chain loop",
         [](std::string& s, CfbLayout const& l) {
             PutU32(s, l.FatEntry(l.stream_start[0]), l.stream_start[0]);
         }},
        {"free sector inside a chain",
         [](std::string& s, CfbLayout const& l) {
             PutU32(s, l.FatEntry(l.stream_start[0]), 0xFFFFFFFF);
         }},
        {"chain ends before the stream",
         [](std::string& s, CfbLayout const& l) {
             // Three sectors are left, 1536 bytes of the 5000 declared.
             PutU32(s, l.FatEntry(l.stream_start[0] + 2), 0xFFFFFFFE);
         }},
        {"chain into a sector beyond the image",
         [](std::string& s, CfbLayout const& l) {
             PutU32(s, l.FatEntry(l.stream_start[0]), 90000);
         }},
        {"chain into an index beyond the FAT",
         [](std::string& s, CfbLayout const& l) { PutU32(s, l.EntryOffset(0) + 116, 0xFFFFFF00); }},
        {"stream size -1",
         [](std::string& s, CfbLayout const& l) { PutU32(s, l.EntryOffset(0) + 120, 0xFFFFFFFF); }},
        {"stream size beyond the image",
         [](std::string& s, CfbLayout const& l) { PutU32(s, l.EntryOffset(0) + 120, 1u << 20); }},
        {"mini chain outside its container",
         [](std::string& s, CfbLayout const& l) { PutU32(s, l.EntryOffset(1) + 116, 4000); },
         "Small"},
        {"mini chain loop",
         [](std::string& s, CfbLayout const& l) {
             // "Small" is the only small stream, so it starts at mini sector 0, which now leads to
             // itself.
             PutU32(s, l.MiniFatEntry(l.stream_start[1]), l.stream_start[1]);
         },
         "Small"},
        {"mini FAT index beyond the mini FAT",
         [](std::string& s, CfbLayout const& l) {
             PutU32(s, l.MiniFatEntry(l.stream_start[1]), 100000);
         },
         "Small"},
        {"small stream larger than the container",
         [](std::string& s, CfbLayout const& l) { PutU32(s, l.EntryOffset(1) + 120, 4000); },
         "Small"},
        {"mini stream container beyond the image",
         [](std::string& s, CfbLayout const& l) { PutU32(s, l.RootOffset() + 120, 1u << 24); },
         "Small"},
        {"mini FAT chain loop",
         [](std::string& s, CfbLayout const& l) { PutU32(s, l.FatEntry(l.mini_fat), l.mini_fat); }},
    };
    CfbLayout layout;
    // "Small" takes four mini sectors, a container of 256 bytes. A declared size of 4000 therefore
    // overruns the container while staying under the 4096 cutoff, so the stream still counts as
    // small.
    std::string const image =
        BuildCompoundFile({{"Workbook", Pattern(5000, 1)}, {"Small", Pattern(200, 2)}}, &layout);
    // The intact image must read correctly first; otherwise an error below might not come from the
    // damage.
    ASSERT_EQ(AsString(CompoundFile(image).GetStream("Small")), Pattern(200, 2));
    for (Damage const& d : cases) {
        std::string broken = image;
        d.apply(broken, layout);
        // Construction and reading share one call, so a case passes whichever of the two throws.
        EXPECT_EQ(ErrorOf([&] { CompoundFile(broken).GetStream(d.stream); }), Corrupt) << d.what;
    }
}

} // namespace
