/*
 * Cuts formula text into tokens and keeps small sets of texts in a hash table. For the cutting,
 * marks are registered first, then Reset supplies a text, Split fills the token list, and Next and
 * Previous move an index through it. Copies of a separator share their marks until one of them
 * adds another. In the hash table, Insert and Find walk the same probe sequence, which is what
 * lets Find stop at the first free slot.
 */
#include <orvex/language/tokenizer.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <array>
#include <stdexcept>

namespace Orvex::Spreadsheet::FormulaParser {

std::int32_t TextHash(std::string const& key) {
    std::uint32_t h = 0, a = 1;
    for (char ch : key) {
        // Bytes from 128 up count as negative: 0xE9 enters the sum as -23.
        auto const c = static_cast<std::int32_t>(static_cast<signed char>(AsciiUpper(ch)));
        h += static_cast<std::uint32_t>(c) * a;
        // The multipliers run 1, 25, 217, so "ab" gives 65 + 66 * 25 = 1715.
        a = 8 * a + 17;
    }
    return static_cast<std::int32_t>(h);
}

// ---- Hashtable -------------------------------------------------------------------

template <class T>
Hashtable<T>::Hashtable(std::int32_t size, std::int32_t c1, std::int32_t c2)
    : size_(size), c1_(c1), c2_(c2) {
    if (size < 1) throw std::out_of_range("Hashtable size must be positive");
    slots_.resize(static_cast<std::size_t>(size));
}

// Visits the probe sequence of the key until visit answers true; false when the
// sequence ends first. Every slot is in the sequence.
template <class T>
template <class F>
bool Hashtable<T>::Probe(T const& key, F visit) const {
    std::int64_t const h = TextHash(key);
    // The hash may be negative, and so may its remainder. For h = -7 and size 5 the remainder is
    // -2, and adding the size gives slot 3.
    std::int64_t const b = (size_ + h % size_) % size_;
    auto const slot = [&](std::int64_t j) {
        // Multiplied unsigned so that overflow wraps, then read as signed; the step can be
        // negative, hence the second correction below.
        std::int64_t const step = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(j) *
            (static_cast<std::uint32_t>(j) * static_cast<std::uint32_t>(c2_) +
             static_cast<std::uint32_t>(c1_)));
        return static_cast<std::size_t>(((b + step) % size_ + size_) % size_);
    };
    for (std::int64_t j = 0; j < size_; ++j)
        if (visit(slot(j))) return true;
    // The slots the sequence missed, in order.
    std::vector<bool> seen(static_cast<std::size_t>(size_));
    // Reached only when the first size_ probes did not settle it. With size 4, b = 0, c1 = 0 and
    // c2 = 2 they visit only slots 0 and 2, leaving 1 and 3 for the last loop.
    for (std::int64_t j = 0; j < size_; ++j)
        seen[slot(j)] = true;
    for (std::int64_t j = 0; j < size_; ++j) {
        std::size_t const s = static_cast<std::size_t>((b + j) % size_);
        if (!seen[s] && visit(s)) return true;
    }
    return false;
}

template <class T>
void Hashtable<T>::Insert(T const& key) {
    std::unique_ptr<T> copy(new T(key));
    bool const stored = Probe(key, [&](std::size_t slot) {
        // Takes the first free slot without comparing keys, so inserting a text twice uses two
        // slots.
        if (slots_[slot]) return false;
        const_cast<Hashtable*>(this)->slots_[slot] = std::move(copy);
        return true;
    });
    if (!stored)
        throw std::out_of_range("Hashtable: out of range. Iteration:" + std::to_string(size_ + 1) +
                                " Table Size: " + std::to_string(size_) + " value: " + key);
}

template <class T>
bool Hashtable<T>::Find(T const& key) const {
    bool found = false;
    Probe(key, [&](std::size_t slot) {
        // A free slot ends the search, because Insert would have used it for this key. This holds
        // only as long as nothing is ever removed.
        if (!slots_[slot]) return true;
        // "Sum" and "SUM" share a probe sequence but are different keys here.
        found = *slots_[slot] == key;
        return found;
    });
    return found;
}

template class Hashtable<std::string>;

// ---- StringSeperator ---------------------------------------------------------------

struct StringSeperator::Marks {
    std::vector<Delimiter> delimiters;
    std::vector<Delimiter> enclosures; // openers only; each knows its closer
    // For each first byte, whether any mark begins with it.
    std::array<bool, 256> starts{};
};

StringSeperator::StringSeperator(std::string text) : text_(std::move(text)), marks_(new Marks) {}

StringSeperator::Marks& StringSeperator::Own() {
    // Every change to the marks must go through here, or it would show up in other separators
    // sharing them.
    if (marks_.use_count() != 1) marks_.reset(new Marks(*marks_));
    return const_cast<Marks&>(*marks_);
}

void StringSeperator::AddDelimiter(std::string const& text) {
    // An empty mark has no first byte to register and would match without moving Split forward.
    if (text.empty()) return;
    Marks& m = Own();
    m.delimiters.push_back(Delimiter{text, std::string(), true});
    m.starts[static_cast<unsigned char>(text[0])] = true;
}

void StringSeperator::AddEnclosure(std::string const& opener, std::string const& closer,
                                   bool separate) {
    if (opener.empty() || closer.empty()) return;
    Marks& m = Own();
    m.enclosures.push_back(Delimiter{opener, closer, separate});
    m.starts[static_cast<unsigned char>(opener[0])] = true;
}

void StringSeperator::Reset(std::string text) {
    // The marks stay. Split only appends to the tokens, so a new text has to come in through here
    // to start from an empty list.
    text_ = std::move(text);
    tokens_.clear();
    index_ = -1;
}

StringSeperator::Delimiter const* StringSeperator::Longest(std::vector<Delimiter> const& records,
                                                           std::size_t at) const {
    Delimiter const* best = nullptr;
    char const first = text_[at];
    for (Delimiter const& d : records)
        if (d.text[0] == first && (!best || d.text.size() > best->text.size()) &&
            text_.compare(at, d.text.size(), d.text) == 0)
            best = &d;
    return best;
}

void StringSeperator::Split() {
    std::size_t const n = text_.size();
    std::size_t start = std::string::npos;
    bool in_run = false; // ordinary text continues the current token
    // Ends the open token at p and starts the next one there. Empty stretches are dropped, so no
    // token is ever empty.
    auto begin_token = [&](std::size_t p) {
        if (start != std::string::npos && p > start)
            tokens_.push_back(text_.substr(start, p - start));
        start = p;
    };
    std::size_t t = 0;
    while (t < n) {
        bool const may_mark = marks_->starts[static_cast<unsigned char>(text_[t])];
        if (Delimiter const* e = may_mark ? Longest(marks_->enclosures, t) : nullptr) {
            // A glued enclosure extends the running token: with "+" as delimiter, A[1+2]B+C
            // becomes A[1+2]B, + and C.
            if (e->separate || !in_run) begin_token(t);
            std::string const& closer = e->partner;
            bool const symmetric = closer == e->text;
            std::size_t p = t + e->text.size();
            // Stays this way if no closer is found, so an unclosed enclosure takes the rest of the
            // text.
            t = n;
            while (p < n) {
                // Inside braces a quoted text may hold any character.
                if (!symmetric && text_[p] == '"') {
                    ++p;
                    // Stops at a quote not followed by another; doubled quotes are stepped over as
                    // a pair. The brace in {"a}"} therefore closes nothing.
                    while (p < n && !(text_[p] == '"' && (p + 1 >= n || text_[p + 1] != '"')))
                        p += text_[p] == '"' ? 2 : 1;
                    ++p;
                    continue;
                }
                if (text_.compare(p, closer.size(), closer) != 0) {
                    ++p;
                    continue;
                }
                p += closer.size();
                // A doubled closer is part of the inside.
                if (symmetric && text_.compare(p, closer.size(), closer) == 0) {
                    p += closer.size();
                    continue;
                }
                t = p;
                break;
            }
            // After a glued enclosure, ordinary text continues the same token.
            in_run = !e->separate;
            if (e->separate) begin_token(t);
            continue;
        }
        if (Delimiter const* d = may_mark ? Longest(marks_->delimiters, t) : nullptr) {
            begin_token(t);
            t += d->text.size();
            begin_token(t);
            in_run = false;
            continue;
        }
        if (!in_run) {
            begin_token(t);
            in_run = true;
        }
        ++t;
    }
    // Stores the last token, which no later mark has ended.
    begin_token(n);
}

std::string const& StringSeperator::Next() {
    if (!HasNext())
        throw std::out_of_range("StringSeperator: Out of range. Next item doesn't exist");
    return tokens_[static_cast<std::size_t>(++index_)];
}

std::string const& StringSeperator::Previous() {
    // At the first token there is nothing before it, so this throws at index 0 as well as before
    // the first Next.
    if (index_ <= 0)
        throw std::out_of_range("StringSeperator: Out of range. Previous item doesn't exist");
    return tokens_[static_cast<std::size_t>(--index_)];
}

namespace {
Expression::never_destroyed<std::string const> const none;
}

std::string const& StringSeperator::PeekNext() const {
    // Peeking leaves the index alone and, unlike Next, does not throw at the end.
    return HasNext() ? tokens_[static_cast<std::size_t>(index_ + 1)] : *none;
}

std::string const& StringSeperator::PeekPrevious() const {
    return index_ > 0 ? tokens_[static_cast<std::size_t>(index_ - 1)] : *none;
}

} // namespace Orvex::Spreadsheet::FormulaParser
