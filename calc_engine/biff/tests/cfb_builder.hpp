// Writes compound files in memory for the tests: a root storage with streams, small ones in
// the mini stream, with the sectors laid out in a known order so that a test can break one
// field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace biff_testing {

struct CfbStream {
    std::string name;
    std::string bytes;
};

struct CfbOptions {
    // 512 (version 3) or 4096 (version 4).
    std::size_t sector_size = 512;
    // At least this many FAT sectors, so that a test can make the DIFAT chain needed.
    std::size_t min_fat_sectors = 0;
};

// Where the builder put things, by sector number.
struct CfbLayout {
    std::size_t sector_size = 512;
    std::uint32_t first_fat = 0;
    std::uint32_t fat_sectors = 0;
    std::uint32_t first_difat = 0;
    std::uint32_t difat_sectors = 0;
    std::uint32_t directory = 0;
    std::uint32_t mini_fat = 0;
    std::uint32_t container = 0;
    // The first sector (or mini sector) of each stream, in the order given.
    std::vector<std::uint32_t> stream_start;

    // Byte offsets in the image.
    std::size_t SectorOffset(std::uint32_t sector) const { return (sector + 1) * sector_size; }
    // The directory slot of stream i (slot 0 is the root).
    std::size_t EntryOffset(std::size_t i) const { return SectorOffset(directory) + 128 * (i + 1); }
    std::size_t RootOffset() const { return SectorOffset(directory); }
    // The FAT entry of a sector (the FAT sectors lie together from the first one).
    std::size_t FatEntry(std::uint32_t sector) const {
        return SectorOffset(first_fat) + 4 * std::size_t(sector);
    }
    std::size_t MiniFatEntry(std::uint32_t mini) const {
        return SectorOffset(mini_fat) + 4 * std::size_t(mini);
    }
};

std::string BuildCompoundFile(std::vector<CfbStream> const& streams, CfbLayout* layout = nullptr,
                              CfbOptions const& options = {});

void PutU16(std::string& image, std::size_t at, std::uint16_t value);
void PutU32(std::string& image, std::size_t at, std::uint32_t value);

} // namespace biff_testing
