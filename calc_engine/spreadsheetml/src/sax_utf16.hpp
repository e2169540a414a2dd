// UTF-16 on its way to expat, which reads a high surrogate and whatever unit follows it as
// one character: a high surrogate that no low one follows would swallow the next character.
// Such a one goes to expat as a lone low surrogate, which expat refuses where the high one
// stands, with the line and column, as it refuses every lone low one.
#pragma once

#include <cstddef>
#include <functional>

namespace Orvex::Spreadsheet::XMLReader::Sax {

class Utf16Pairs {
public:
    // Gives bytes their way; false where they could not go.
    typedef std::function<bool(char const*, std::size_t)> Give;

    explicit Utf16Pairs(bool big_endian) : big_endian_(big_endian) {}

    // Gives on the bytes held back before, then the new ones, in order, up to what must wait
    // for the bytes after them (a unit cut off, a high surrogate at the end), which is held
    // back. At a high surrogate that no low one follows it gives the units before it and a
    // lone low surrogate in its place, and answers false; false too where give did.
    bool Pass(char const* bytes, std::size_t size, Give const& give);
    // At the end of the text: what is held back goes on as it is, for expat to refuse.
    bool Finish(Give const& give);

private:
    char16_t Unit(unsigned char first, unsigned char second) const;

    bool big_endian_;
    // A unit cut off, or a high surrogate and what came of the unit after it.
    unsigned char held_[3] = {};
    std::size_t held_size_ = 0;
};

} // namespace Orvex::Spreadsheet::XMLReader::Sax
