/*
 * Passes UTF-16 bytes on in chunks of whatever size, checking unit by unit that each high
 * surrogate has its low one. Trailing bytes that cannot be judged yet stay in the object, and the
 * next Pass reads them ahead of its own, so one text needs one object and its chunks in order,
 * then Finish.
 */
#include "sax_utf16.hpp"

#include <orvex/expression/utf8.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Orvex::Spreadsheet::XMLReader::Sax {

char16_t Utf16Pairs::Unit(unsigned char first, unsigned char second) const {
    return big_endian_ ? static_cast<char16_t>(first << 8 | second)
                       : static_cast<char16_t>(second << 8 | first);
}

bool Utf16Pairs::Pass(char const* bytes, std::size_t size, Give const& give) {
    // The bytes held back and the new ones, as one run.
    std::size_t const held = held_size_, total = held + size;
    auto const byte = [&](std::size_t i) {
        return i < held ? held_[i] : static_cast<unsigned char>(bytes[i - held]);
    };
    std::size_t ready = 0; // what goes on as it is
    bool lone = false;
    for (; ready + 2 <= total; ready += 2) {
        if (!Expression::is_high_surrogate(Unit(byte(ready), byte(ready + 1)))) continue;
        // Two or three bytes wait here, so held_ never needs more than three. Little-endian 3D D8
        // 00 is held whole; a next chunk of DE completes the pair, giving three held bytes, then
        // one new one.
        if (ready + 4 > total) break;
        if (!Expression::is_low_surrogate(Unit(byte(ready + 2), byte(ready + 3)))) {
            lone = true;
            break;
        }
        ready += 2;
    }
    std::size_t const from_held = std::min(ready, held), from_bytes = ready - from_held;
    // What stays held back is copied before the held bytes go.
    unsigned char kept[sizeof held_];
    std::size_t const keep = lone ? 0 : total - ready;
    for (std::size_t i = 0; i < keep; ++i)
        kept[i] = byte(ready + i);
    unsigned char gone[sizeof held_];
    std::memcpy(gone, held_, from_held);
    std::memcpy(held_, kept, keep);
    // The state is settled before give runs, so bytes given are not held any more even if it
    // fails.
    held_size_ = keep;
    if (from_held > 0 && !give(reinterpret_cast<char const*>(gone), from_held)) return false;
    if (from_bytes > 0 && !give(bytes, from_bytes)) return false;
    if (!lone) return true;
    char const refused[2] = {big_endian_ ? '\xDC' : '\0', big_endian_ ? '\0' : '\xDC'};
    give(refused, sizeof refused);
    return false;
}

bool Utf16Pairs::Finish(Give const& give) {
    std::size_t const size = std::exchange(held_size_, 0);
    return size == 0 || give(reinterpret_cast<char const*>(held_), size);
}

} // namespace Orvex::Spreadsheet::XMLReader::Sax
