// Writes BIFF8 records and streams for the tests.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace biff_testing {

// The text of what the call throws, or "no error".
inline std::string ErrorOf(std::function<void()> const& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

inline std::string U16(std::uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string U32(std::uint32_t v) {
    return U16(v & 0xFFFF) + U16(v >> 16);
}
inline std::string U8(std::uint8_t v) {
    return std::string(1, static_cast<char>(v));
}

// A record with its header; the length is taken modulo 2^16 (a test may lie about it
// with `length`).
inline std::string Rec(std::uint16_t type, std::string const& data, int length = -1) {
    return U16(type) + U16(static_cast<std::uint16_t>(length < 0 ? data.size() : length)) + data;
}

// The characters of a string as the format stores them: 8-bit bytes or UTF-16LE units.
inline std::string Narrow(std::string const& latin1) {
    return latin1;
}
inline std::string Wide(std::u16string const& units) {
    std::string out;
    for (char16_t u : units)
        out += U16(static_cast<std::uint16_t>(u));
    return out;
}

// A string with a 16-bit count: 8-bit characters.
inline std::string Str(std::string const& latin1) {
    return U16(static_cast<std::uint16_t>(latin1.size())) + U8(0) + latin1;
}
inline std::string WideStr(std::u16string const& units) {
    return U16(static_cast<std::uint16_t>(units.size())) + U8(1) + Wide(units);
}
// With an 8-bit count (EXTERNNAME, BOUNDSHEET).
inline std::string ShortStr(std::string const& latin1) {
    return U8(static_cast<std::uint8_t>(latin1.size())) + U8(0) + latin1;
}

// A FORMULA record at the row and column of the tokens, with the cached result's eight bytes
// (a number 0 unless given) and the flags (0x0008: a shared formula's cell).
inline std::string FormulaRec(std::uint16_t row, std::uint16_t column, std::string const& tokens,
                              std::string const& result = std::string(8, '\0'),
                              std::uint16_t flags = 0) {
    return Rec(0x0006, U16(row) + U16(column) + U16(0) + result + U16(flags) + U32(0) +
                           U16(static_cast<std::uint16_t>(tokens.size())) + tokens);
}

inline std::string Bof(std::uint16_t kind, std::uint16_t version = 0x0600) {
    return Rec(0x0809, U16(version) + U16(kind) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6));
}
inline std::string Eof() {
    return Rec(0x000A, "");
}

struct SheetSpec {
    std::string name;
    std::uint8_t kind = 0;
    // The sheet's records between its BOF and EOF.
    std::string records;
    std::uint16_t bof_kind = 0x0010;
};

// A stream of globals (BOF, the records given, the BOUNDSHEET records, EOF) and one
// substream per sheet, with the BOUNDSHEET offsets pointing at them.
inline std::string Workbook(std::string const& globals, std::vector<SheetSpec> const& sheets) {
    auto boundsheets = [&](std::vector<std::uint32_t> const& offsets) {
        std::string out;
        for (std::size_t i = 0; i < sheets.size(); ++i)
            out += Rec(0x0085,
                       U32(offsets[i]) + U8(0) + U8(sheets[i].kind) + ShortStr(sheets[i].name));
        return out;
    };
    std::vector<std::uint32_t> offsets(sheets.size(), 0);
    std::string head = Bof(0x0005) + globals + boundsheets(offsets) + Eof();
    std::uint32_t at = static_cast<std::uint32_t>(head.size());
    std::string body;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = at;
        std::string const sheet = Bof(sheets[i].bof_kind) + sheets[i].records + Eof();
        body += sheet;
        at += static_cast<std::uint32_t>(sheet.size());
    }
    return Bof(0x0005) + globals + boundsheets(offsets) + Eof() + body;
}

inline std::vector<unsigned char> Bytes(std::string const& s) {
    return {s.begin(), s.end()};
}

} // namespace biff_testing
