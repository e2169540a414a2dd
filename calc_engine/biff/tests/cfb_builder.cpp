/*
 * Builds a compound file image as a string from a list of named streams. Streams under 4096 bytes
 * are packed into one container of 64-byte mini sectors, and the rest get regular sectors of their
 * own. The FAT is sized next, and sectors are then numbered in the order FAT, DIFAT, directory,
 * mini FAT, container, large streams. The directory slots and the header are filled in last
 * because they record those numbers. The same numbers go out through the layout, so that a caller
 * can patch chosen fields with the Put functions.
 */
#include "cfb_builder.hpp"

#include <stdexcept>

namespace biff_testing {

namespace {

constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
constexpr std::uint32_t FatSector = 0xFFFFFFFD;
constexpr std::uint32_t DifatSector = 0xFFFFFFFC;

// Rounds up to a multiple of unit: 100 with unit 64 gives 128, while 0 stays 0.
std::size_t Round(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

void PutU64(std::string& image, std::size_t at, std::uint64_t value) {
    PutU32(image, at, static_cast<std::uint32_t>(value));
    PutU32(image, at + 4, static_cast<std::uint32_t>(value >> 32));
}

} // namespace

// Writes the low byte first. The checked at() makes a write past the end throw instead of growing
// the image.
void PutU16(std::string& image, std::size_t at, std::uint16_t value) {
    image.at(at) = static_cast<char>(value & 0xFF);
    image.at(at + 1) = static_cast<char>(value >> 8);
}

void PutU32(std::string& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string BuildCompoundFile(std::vector<CfbStream> const& streams, CfbLayout* layout_out,
                              CfbOptions const& options) {
    std::size_t const ss = options.sector_size;
    std::size_t const per_sector = ss / 4;
    CfbLayout layout;
    layout.sector_size = ss;

    // Small streams go into the mini stream, each from a fresh 64-byte mini sector.
    std::string container;
    std::vector<std::uint32_t> mini_fat;
    std::vector<bool> small;
    for (CfbStream const& s : streams) {
        small.push_back(s.bytes.size() < 4096);
        if (!small.back()) continue;
        // The container is a multiple of 64 bytes long here, so this is exactly the number of the
        // stream's first mini sector.
        std::uint32_t const first = static_cast<std::uint32_t>(container.size() / 64);
        std::size_t const count = Round(s.bytes.size(), 64) / 64;
        for (std::size_t i = 0; i < count; ++i)
            mini_fat.push_back(i + 1 < count ? first + std::uint32_t(i) + 1 : EndOfChain);
        container += s.bytes;
        container.resize(Round(container.size(), 64), '\0');
    }

    // The blobs in regular sectors, in this order: directory, mini FAT, mini stream, large
    // streams.
    std::string directory((streams.size() + 1) * 128, '\0');
    directory.resize(Round(directory.size(), ss), '\0');
    std::string mini_fat_bytes(mini_fat.size() * 4, '\0');
    for (std::size_t i = 0; i < mini_fat.size(); ++i)
        PutU32(mini_fat_bytes, 4 * i, mini_fat[i]);
    // Filling with 0xFF makes the unused entries of the last sector read as free.
    mini_fat_bytes.resize(Round(mini_fat_bytes.size(), ss), char(0xFF));
    std::vector<std::string const*> blobs = {&directory, &mini_fat_bytes, &container};
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (!small[i]) blobs.push_back(&streams[i].bytes);
    std::size_t data_sectors = 0;
    for (std::string const* blob : blobs)
        data_sectors += Round(blob->size(), ss) / ss;

    std::size_t fat = std::max<std::size_t>(1, options.min_fat_sectors);
    std::size_t difat = 0;
    // The FAT needs entries for its own sectors and the DIFAT's too, so it grows until everything
    // fits. The header lists 109 FAT sectors, and each DIFAT sector lists per_sector - 1 more,
    // keeping its last entry for the link. With 512-byte sectors and 300 FAT sectors, (191 + 126)
    // / 127 gives 2.
    for (;;) {
        difat = fat > 109 ? (fat - 109 + per_sector - 2) / (per_sector - 1) : 0;
        if (data_sectors + fat + difat <= fat * per_sector) break;
        ++fat;
    }
    layout.first_fat = 0;
    layout.fat_sectors = static_cast<std::uint32_t>(fat);
    // With no DIFAT sectors this equals the directory's first sector, so look at difat_sectors
    // before using it.
    layout.first_difat = static_cast<std::uint32_t>(fat);
    layout.difat_sectors = static_cast<std::uint32_t>(difat);

    std::vector<std::uint32_t> table(fat * per_sector, FreeSector);
    for (std::size_t i = 0; i < fat; ++i)
        table[i] = FatSector;
    for (std::size_t i = 0; i < difat; ++i)
        table[fat + i] = DifatSector;
    std::string body;
    std::uint32_t next = static_cast<std::uint32_t>(fat + difat);
    std::vector<std::uint32_t> starts;
    for (std::string const* blob : blobs) {
        std::size_t const count = Round(blob->size(), ss) / ss;
        // An empty blob takes no sectors, and its start is the end mark.
        starts.push_back(count ? next : EndOfChain);
        for (std::size_t i = 0; i < count; ++i, ++next)
            table[next] = i + 1 < count ? next + 1 : EndOfChain;
        std::string padded = *blob;
        padded.resize(count * ss, '\0');
        body += padded;
    }
    layout.directory = starts[0];
    layout.mini_fat = starts[1];
    layout.container = starts[2];

    // Directory: the root, then one stream a slot, each the right sibling of the one before.
    auto entry = [&](std::size_t slot, std::string const& name, std::uint8_t type,
                     std::uint32_t start, std::uint64_t size, std::uint32_t right,
                     std::uint32_t child) {
        std::size_t const at = slot * 128;
        // 31 characters and the terminator fill the 64-byte name area.
        if (name.size() > 31) throw std::invalid_argument("name too long");
        for (std::size_t i = 0; i < name.size(); ++i)
            PutU16(directory, at + 2 * i, static_cast<unsigned char>(name[i]));
        // The length is in bytes and counts the terminator: 8 characters give 18.
        PutU16(directory, at + 64, static_cast<std::uint16_t>(2 * name.size() + 2));
        directory[at + 66] = static_cast<char>(type);
        directory[at + 67] = 1; // black
        PutU32(directory, at + 68, FreeSector);
        PutU32(directory, at + 72, right);
        PutU32(directory, at + 76, child);
        PutU32(directory, at + 116, start);
        PutU64(directory, at + 120, size);
    };
    // The root's start and size describe the mini stream container, and its child is slot 1, the
    // head of the sibling chain.
    entry(0, "Root Entry", 5, container.empty() ? EndOfChain : starts[2], container.size(),
          FreeSector, streams.empty() ? FreeSector : 1);
    // The first three starts belong to the directory, the mini FAT and the container.
    std::size_t large = 3;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::uint32_t start;
        if (small[i]) {
            start = EndOfChain;
            // The mini sector where it starts: count those of the small streams before it.
            std::uint32_t before = 0;
            for (std::size_t j = 0; j < i; ++j)
                if (small[j])
                    before += static_cast<std::uint32_t>(Round(streams[j].bytes.size(), 64) / 64);
            // An empty stream owns no mini sector, so it keeps the end mark.
            if (!streams[i].bytes.empty()) start = before;
        } else {
            start = starts[large++];
        }
        layout.stream_start.push_back(start);
        entry(i + 1, streams[i].name, 2, start, streams[i].bytes.size(),
              i + 1 < streams.size() ? std::uint32_t(i + 2) : FreeSector, FreeSector);
    }
    // The directory was copied into the body before its slots were written.
    body.replace(0, directory.size(), directory);

    // The header fills one whole sector, even at 4096 bytes, so sector n begins at (n + 1) * ss.
    std::string header(ss, '\0');
    static unsigned char const signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        header[i] = static_cast<char>(signature[i]);
    PutU16(header, 24, 0x3E);
    PutU16(header, 26, ss == 512 ? 3 : 4);
    PutU16(header, 28, 0xFFFE);
    // The sector size as a power of two: 2^9 is 512 and 2^12 is 4096.
    PutU16(header, 30, ss == 512 ? 9 : 12);
    PutU16(header, 32, 6);
    PutU32(header, 44, static_cast<std::uint32_t>(fat));
    PutU32(header, 48, layout.directory);
    PutU32(header, 56, 4096);
    PutU32(header, 60, mini_fat.empty() ? EndOfChain : layout.mini_fat);
    PutU32(header, 64, static_cast<std::uint32_t>(mini_fat_bytes.size() / ss));
    PutU32(header, 68, difat ? layout.first_difat : EndOfChain);
    PutU32(header, 72, static_cast<std::uint32_t>(difat));
    for (std::size_t i = 0; i < 109; ++i)
        PutU32(header, 76 + 4 * i, i < fat ? std::uint32_t(i) : FreeSector);

    std::string fat_bytes(fat * ss, '\0');
    for (std::size_t i = 0; i < table.size(); ++i)
        PutU32(fat_bytes, 4 * i, table[i]);
    std::string difat_bytes(difat * ss, char(0xFF));
    // k runs on from one sector to the next: with 300 FAT sectors and 512-byte sectors, the first
    // lists 109 to 235 and the second 236 to 299.
    for (std::size_t d = 0, k = 109; d < difat; ++d) {
        for (std::size_t i = 0; i + 1 < per_sector && k < fat; ++i, ++k)
            PutU32(difat_bytes, d * ss + 4 * i, static_cast<std::uint32_t>(k));
        PutU32(difat_bytes, d * ss + 4 * (per_sector - 1),
               d + 1 < difat ? std::uint32_t(fat + d + 1) : EndOfChain);
    }
    if (layout_out) *layout_out = layout;
    return header + fat_bytes + difat_bytes + body;
}

} // namespace biff_testing
