// The OLE compound file (structured storage) that holds a binary workbook: a reader over an
// image in memory that hands out the bytes of a named stream. Everything it follows comes
// from the file, so every sector, chain and size is checked against the image; a file that
// breaks them fails with "CompoundFile: corrupt OLE file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex::Spreadsheet::BiffReader {

class CompoundFile {
public:
    // One 128-byte slot of the directory, unused slots included.
    struct DirectoryEntry {
        // UTF-8; at most the 32 UTF-16 units that the slot's name area holds.
        std::string name;
        // 0 unused, 1 storage, 2 stream, 5 root.
        std::uint8_t type = 0;
        std::uint32_t start_sector = 0;
        std::uint64_t stream_size = 0;
    };

    // The image is borrowed and must outlive the object. Throws "CompoundFile: invalid OLE
    // file" when the image does not begin with the signature, "CompoundFile: corrupt OLE
    // file" when its header, sector allocation tables or directory are broken.
    CompoundFile(unsigned char const* image, std::size_t size);
    explicit CompoundFile(std::string_view image);

    // The stream's bytes at its declared size. The name is matched without regard to
    // ASCII case; "Root Entry" gives the container of the small streams. Throws
    // "CompoundFile: OLE stream not found" or "CompoundFile: corrupt OLE file".
    std::vector<unsigned char> GetStream(std::string_view name) const;

    // Whether an entry has the name, matched as GetStream matches it.
    bool Contains(std::string_view name) const { return Entry(name) != nullptr; }

    std::vector<DirectoryEntry> const& Directory() const { return directory_; }
    std::size_t SectorSize() const { return sector_size_; }

private:
    DirectoryEntry const* Entry(std::string_view name) const;
    DirectoryEntry const& Find(std::string_view name) const;
    DirectoryEntry const& Root() const;
    // The bytes of a regular sector, `needed` of them present in the image.
    unsigned char const* Sector(std::uint32_t sector, std::size_t needed) const;
    // The next sector of a chain through the table; a special value or an index beyond the
    // table is corrupt, the end of the chain gives the end marker.
    static std::uint32_t Next(std::vector<std::uint32_t> const& table, std::uint32_t sector);
    // The sectors of a chain that runs to its end marker, each seen once.
    std::vector<std::uint32_t> Chain(std::uint32_t start) const;
    // `size` bytes from the regular chain that starts at `start`.
    std::vector<unsigned char> ReadRegular(std::uint32_t start, std::uint64_t size) const;
    std::vector<unsigned char> ReadMini(std::uint32_t start, std::uint64_t size) const;

    unsigned char const* image_;
    std::size_t size_;
    std::size_t sector_size_ = 512;
    // Whole sectors after the header that the image holds (a last partial one counts).
    std::uint64_t sector_count_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<DirectoryEntry> directory_;
};

} // namespace Orvex::Spreadsheet::BiffReader
