// Little-endian numbers read from bytes that the caller has checked are there.
#pragma once

#include <cstdint>
#include <cstring>

namespace Orvex::Spreadsheet::BiffReader {

inline std::uint16_t Le16(unsigned char const* p) {
    // The bytes widen to int before the shift, so 0x34 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(unsigned char const* p) {
    // Each byte is made unsigned before its shift; as an int, a top byte of 0x80 or more would
    // reach the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t Le64(unsigned char const* p) {
    return std::uint64_t(Le32(p)) | (std::uint64_t(Le32(p + 4)) << 32);
}
inline double LeDouble(unsigned char const* p) {
    std::uint64_t const bits = Le64(p);
    double value;
    // Copying the bits needs no alignment of p.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace Orvex::Spreadsheet::BiffReader
