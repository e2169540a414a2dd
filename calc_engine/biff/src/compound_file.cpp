/*
 * Reads an OLE compound file held in memory and hands out its streams by name as byte vectors. The
 * constructor checks the header, gathers the FAT, then follows the mini FAT and directory chains
 * through it; that order is needed because Chain looks up each next sector in the FAT. GetStream
 * finds a directory entry and copies its bytes from regular sectors or, for short streams, from
 * 64-byte mini sectors inside the root entry's stream. The object keeps a pointer into the image,
 * not a copy, so the image must outlive it.
 */
#include <orvex/biff/compound_file.hpp>

#include "bytes.hpp"

#include <orvex/biff/text.hpp>
#include <orvex/conventions/text_match.hpp>

#include <algorithm>
#include <stdexcept>

namespace Orvex::Spreadsheet::BiffReader {

namespace {

constexpr unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t HeaderSize = 512;
constexpr std::size_t MiniSectorSize = 64;
constexpr std::uint64_t MiniStreamCutoff = 4096;
constexpr std::size_t EntrySize = 128;
constexpr std::size_t NameArea = 64;
constexpr std::size_t HeaderDifatEntries = 109;
// Sector numbers above this are markers, not sectors.
constexpr std::uint32_t MaxSector = 0xFFFFFFFA;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FreeSector = 0xFFFFFFFF;

[[noreturn]] void Corrupt() {
    throw std::runtime_error("CompoundFile: corrupt OLE file");
}

// Marks the sectors of one chain as it is walked, so that a chain that comes back to a
// sector it passed is found at once.
class Visited {
public:
    explicit Visited(std::uint64_t count) : seen_(count, false) {}
    void Mark(std::uint32_t sector) {
        // A number past the count fails like a repeated one, so a walk takes at most as many steps
        // as there are sectors.
        if (sector >= seen_.size() || seen_[sector]) Corrupt();
        seen_[sector] = true;
    }

private:
    std::vector<bool> seen_;
};

} // namespace

CompoundFile::CompoundFile(std::string_view image)
    : CompoundFile(reinterpret_cast<unsigned char const*>(image.data()), image.size()) {}

CompoundFile::CompoundFile(unsigned char const* image, std::size_t size)
    : image_(image), size_(size) {
    // Compares no more bytes than there are: a short image that matches so far, even an empty one,
    // passes here and fails the header size check as corrupt.
    if (!std::equal(image, image + std::min(size, sizeof Signature), Signature))
        throw std::runtime_error("CompoundFile: invalid OLE file");
    if (size < HeaderSize) Corrupt();

    // Version 3 files have 512-byte sectors, version 4 files 4096-byte ones.
    std::uint16_t const shift = Le16(image + 30);
    if (shift != 9 && shift != 12) Corrupt();
    sector_size_ = std::size_t(1) << shift;
    if (size <= sector_size_) Corrupt();
    // The header fills a whole sector and is not counted; a partial last sector is. With 512-byte
    // sectors, 1300 bytes leave 788 after the header, which makes 2 sectors.
    sector_count_ = (std::uint64_t(size) - sector_size_ + sector_size_ - 1) / sector_size_;
    std::size_t const per_sector = sector_size_ / 4;

    std::uint32_t const fat_count = Le32(image + 44);
    std::uint32_t const first_directory = Le32(image + 48);
    std::uint32_t const first_mini_fat = Le32(image + 60);
    std::uint32_t const first_difat = Le32(image + 68);
    std::uint32_t const difat_count = Le32(image + 72);
    // Checked before the reserves below, so that a count in the header cannot ask for more memory
    // than the image's size warrants.
    if (fat_count > sector_count_ || difat_count > sector_count_) Corrupt();

    // The FAT's own sectors: the first 109 listed in the header, the rest in the DIFAT
    // chain, whose sectors each end with the number of the next one.
    std::vector<std::uint32_t> fat_sectors;
    fat_sectors.reserve(fat_count);
    for (std::size_t i = 0; i < std::min<std::size_t>(fat_count, HeaderDifatEntries); ++i)
        fat_sectors.push_back(Le32(image + 76 + 4 * i));
    Visited difat(sector_count_);
    std::uint32_t next = first_difat;
    // Runs only for more than 109 FAT sectors. A chain that ends before the promised count is
    // corrupt.
    while (fat_sectors.size() < fat_count) {
        if (next >= MaxSector) Corrupt();
        difat.Mark(next);
        unsigned char const* p = Sector(next, sector_size_);
        // The last slot is the link to the next DIFAT sector, so a 512-byte one lists 127 FAT
        // sectors.
        for (std::size_t i = 0; i + 1 < per_sector && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(Le32(p + 4 * i));
        next = Le32(p + 4 * (per_sector - 1));
    }

    fat_.reserve(std::size_t(fat_count) * per_sector);
    // The order of the list matters: joined in it, entry n of the table is the sector that follows
    // sector n.
    for (std::uint32_t sector : fat_sectors) {
        unsigned char const* p = Sector(sector, sector_size_);
        for (std::size_t i = 0; i < per_sector; ++i)
            fat_.push_back(Le32(p + 4 * i));
    }

    // Either marker means no mini FAT. The table then stays empty, and a mini stream that needs a
    // second mini sector is corrupt.
    if (first_mini_fat != EndOfChain && first_mini_fat != FreeSector) {
        for (std::uint32_t sector : Chain(first_mini_fat)) {
            unsigned char const* p = Sector(sector, sector_size_);
            for (std::size_t i = 0; i < per_sector; ++i)
                mini_fat_.push_back(Le32(p + 4 * i));
        }
    }

    for (std::uint32_t sector : Chain(first_directory)) {
        unsigned char const* p = Sector(sector, sector_size_);
        for (std::size_t at = 0; at < sector_size_; at += EntrySize) {
            unsigned char const* slot = p + at;
            DirectoryEntry entry;
            // The length counts bytes with the terminating zero; the name area holds 64.
            std::size_t const length = std::min<std::size_t>(Le16(slot + 64), NameArea);
            Utf16Appender name(entry.name);
            // Stops before the terminating zero: a length of 10 gives the units 0 to 3, and the
            // full 64 gives 31.
            for (std::size_t i = 0; 2 * i + 3 <= length; ++i) {
                std::uint16_t const unit = Le16(slot + 2 * i);
                if (unit == 0) break;
                name.Append(unit);
            }
            name.Finish();
            entry.type = slot[66];
            entry.start_sector = Le32(slot + 116);
            // Version 3 leaves the high half of the size undefined.
            entry.stream_size = sector_size_ == 512 ? Le32(slot + 120) : Le64(slot + 120);
            directory_.push_back(std::move(entry));
        }
    }
}

// The returned pointer is into the image, with at least `needed` bytes behind it. Sector 0 starts
// one sector in, after the header. A caller that needs less than a whole sector can still read a
// last one that the image cuts short.
unsigned char const* CompoundFile::Sector(std::uint32_t sector, std::size_t needed) const {
    if (sector >= sector_count_) Corrupt();
    std::uint64_t const begin = (std::uint64_t(sector) + 1) * sector_size_;
    if (begin + needed > size_) Corrupt();
    return image_ + begin;
}

std::uint32_t CompoundFile::Next(std::vector<std::uint32_t> const& table, std::uint32_t sector) {
    if (sector >= table.size()) Corrupt();
    std::uint32_t const next = table[sector];
    // The end of the chain is the one marker let through, and the caller has to deal with it:
    // Chain stops there, while the stream readers, still short of bytes, fail when they mark it.
    if (next >= MaxSector && next != EndOfChain) Corrupt();
    return next;
}

// Needs the FAT loaded. A start that is already the end marker gives an empty list.
std::vector<std::uint32_t> CompoundFile::Chain(std::uint32_t start) const {
    std::vector<std::uint32_t> sectors;
    Visited visited(sector_count_);
    for (std::uint32_t sector = start; sector != EndOfChain; sector = Next(fat_, sector)) {
        visited.Mark(sector);
        sectors.push_back(sector);
    }
    return sectors;
}

std::vector<unsigned char> CompoundFile::ReadRegular(std::uint32_t start,
                                                     std::uint64_t size) const {
    // No stream can be larger than the image; this also bounds the reserve.
    if (size > size_) Corrupt();
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    Visited visited(sector_count_);
    std::uint32_t sector = start;
    while (bytes.size() < size) {
        visited.Mark(sector);
        // The last sector gives just what is left: 1000 bytes are read as 512 and 488.
        std::size_t const needed = std::min<std::uint64_t>(sector_size_, size - bytes.size());
        unsigned char const* p = Sector(sector, needed);
        bytes.insert(bytes.end(), p, p + needed);
        // A chain longer than the stream is read no further.
        if (bytes.size() < size) sector = Next(fat_, sector);
    }
    return bytes;
}

std::vector<unsigned char> CompoundFile::ReadMini(std::uint32_t start, std::uint64_t size) const {
    DirectoryEntry const& root = Root();
    // Mini sector numbers count within the root entry's stream, which is read anew on each call.
    std::vector<unsigned char> const container = ReadRegular(root.start_sector, root.stream_size);
    if (size > container.size()) Corrupt();
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // The extra one leaves room for a partial last mini sector; the range check below decides
    // whether its bytes are there.
    Visited visited(container.size() / MiniSectorSize + 1);
    std::uint32_t sector = start;
    while (bytes.size() < size) {
        visited.Mark(sector);
        std::size_t const needed = std::min<std::uint64_t>(MiniSectorSize, size - bytes.size());
        std::uint64_t const begin = std::uint64_t(sector) * MiniSectorSize;
        if (begin + needed > container.size()) Corrupt();
        bytes.insert(bytes.end(), container.begin() + begin, container.begin() + begin + needed);
        if (bytes.size() < size) sector = Next(mini_fat_, sector);
    }
    return bytes;
}

// The first used entry of the name in directory order, whatever the case of its letters. Storages
// are not told apart, so a stream nested in one is found by its bare name too.
CompoundFile::DirectoryEntry const* CompoundFile::Entry(std::string_view name) const {
    for (DirectoryEntry const& entry : directory_)
        if (entry.type != 0 && Expression::equal_folded(entry.name, name)) return &entry;
    return nullptr;
}

CompoundFile::DirectoryEntry const& CompoundFile::Find(std::string_view name) const {
    if (DirectoryEntry const* const entry = Entry(name)) return *entry;
    throw std::runtime_error("CompoundFile: OLE stream not found");
}

CompoundFile::DirectoryEntry const& CompoundFile::Root() const {
    for (DirectoryEntry const& entry : directory_)
        if (entry.type != 0 && Expression::equal_folded(entry.name, "root entry")) return entry;
    // Without an entry of that name the first one serves as the root.
    if (directory_.empty()) Corrupt();
    return directory_.front();
}

std::vector<unsigned char> CompoundFile::GetStream(std::string_view name) const {
    // The root's stream lies in regular sectors whatever its size, so it must not reach the cutoff
    // test below.
    if (Expression::equal_folded(name, "root entry")) {
        DirectoryEntry const& root = Root();
        return ReadRegular(root.start_sector, root.stream_size);
    }
    DirectoryEntry const& entry = Find(name);
    // An empty stream has no sectors, so its start sector is not looked at.
    if (entry.stream_size == 0) return {};
    // 4095 bytes are still a mini stream, 4096 a regular one.
    if (entry.stream_size < MiniStreamCutoff)
        return ReadMini(entry.start_sector, entry.stream_size);
    return ReadRegular(entry.start_sector, entry.stream_size);
}

} // namespace Orvex::Spreadsheet::BiffReader
