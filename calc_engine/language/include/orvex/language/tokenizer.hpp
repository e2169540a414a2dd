// Cutting formula text into tokens, and the small text sets the parser looks
// names up in.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::FormulaParser {

// a to z as A to Z; every other byte as it is.
inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case-insensitive hash of a text: sum of c_i * a_i, a_0 = 1, a_(i+1) = 8 a_i + 17,
// c_i the signed byte with a-z upper-cased, in wrapping 32-bit arithmetic.
std::int32_t TextHash(std::string const& key);

// A fixed-size open-addressing set of texts: case-insensitive hash, exact equality.
// Probes follow b + j (j c2 + c1); when that sequence meets no free slot, the
// remaining slots are tried in order, so a free slot is always found.
template <class T>
class Hashtable {
public:
    Hashtable(std::int32_t size, std::int32_t c1, std::int32_t c2);
    Hashtable(Hashtable const&) = delete;
    Hashtable& operator=(Hashtable const&) = delete;

    // std::out_of_range when every slot is taken.
    void Insert(T const& key);
    bool Find(T const& key) const;
    std::int32_t Size() const { return size_; }

private:
    template <class F>
    bool Probe(T const& key, F visit) const;

    std::int32_t size_, c1_, c2_;
    std::vector<std::unique_ptr<T>> slots_;
};

extern template class Hashtable<std::string>;

// Cuts a text at its marks: plain delimiters become tokens of their own;
// enclosures (quotes, apostrophes, braces, square brackets) are never cut inside.
// At every position the longest mark wins, enclosures before delimiters.
class StringSeperator {
public:
    explicit StringSeperator(std::string text = std::string());

    void AddDelimiter(std::string const& text);
    // separate: the enclosed text is a token of its own; otherwise it is glued to
    // the token around it (square brackets).
    void AddEnclosure(std::string const& opener, std::string const& closer, bool separate);

    void Reset(std::string text);
    void Split();

    bool HasNext() const { return index_ + 1 < static_cast<std::int32_t>(tokens_.size()); }
    // std::out_of_range past the last or before the first token.
    std::string const& Next();
    std::string const& Previous();
    std::string const& PeekNext() const;
    std::string const& PeekPrevious() const;
    std::vector<std::string> const& Tokens() const { return tokens_; }

private:
    struct Delimiter {
        std::string text;
        std::string partner; // for an enclosure: the other end
        bool separate;
    };
    struct Marks;
    Marks& Own();
    Delimiter const* Longest(std::vector<Delimiter> const& records, std::size_t at) const;

    std::string text_;
    std::vector<std::string> tokens_;
    std::int32_t index_ = -1;
    boost::shared_ptr<Marks const> marks_;
};

} // namespace Orvex::Spreadsheet::FormulaParser
