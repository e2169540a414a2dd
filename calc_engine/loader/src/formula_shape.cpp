/*
 * Splits R1C1 formula text into its references and the text around them, so that two formulas can
 * be compared position by position. The constructor finds the references with the tokenizer;
 * Follow carries them over to a similar text and falls back on the constructor. Step then tells
 * which fixed positions move, and Relative and Moved use that answer to rewrite a text through
 * Write. A shape holds offsets into its text but not the text itself, so callers must pass the
 * same text back in.
 */
#include "formula_shape.hpp"

#include <orvex/formula/parser.hpp>
#include <orvex/language/tokenizer.hpp>

#include <array>

namespace Orvex::Spreadsheet::Import {

namespace {

using Expression::reference_part;
using Expression::written_reference;

Expression::reference_resolver const r1c1(Expression::reference_grammar::r1c1);

// A reference's parts in the order of its text, each with whether it is a row's.
struct Parts {
    std::array<reference_part*, 4> part{};
    std::array<bool, 4> row{};
    unsigned count = 0;

    // The pointers lead into `w`, which has to outlive this object. A range with both axes gives
    // row, column, last row, last column.
    explicit Parts(written_reference& w) {
        if (w.has_row) Add(w.row, true);
        if (w.has_column) Add(w.column, false);
        if (w.range && w.has_row) Add(w.last_row, true);
        if (w.range && w.has_column) Add(w.last_column, false);
    }
    void Add(reference_part& p, bool is_row) { part[count] = &p, row[count++] = is_row; }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The reference with its fixed positions left out.
written_reference Unfixed(written_reference w) {
    Parts const parts(w);
    for (unsigned k = 0; k < parts.count; ++k)
        if (!parts.part[k]->relative) parts.part[k]->value = 0;
    return w;
}

} // namespace

FormulaShape::FormulaShape(std::string const& text) {
    FormulaParser::StringSeperator tokens(FormulaParser::FormulaParser::InitTokenizer());
    tokens.Reset(text);
    tokens.Split();
    std::vector<std::string> const& all = tokens.Tokens();
    std::uint32_t at = 0; // the tokens cut the text without a gap
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string const& token = all[i];
        Reference r{at, static_cast<std::uint32_t>(token.size()), {}};
        at += r.size;
        // A word before "!" names a sheet, before "(" a function.
        bool const named = i + 1 < all.size() && (all[i + 1] == "!" || all[i + 1] == "(");
        if (!named && r1c1.read(token, r.written)) references_.push_back(r);
    }
    skeleton_ = Skeleton(text);
}

std::string FormulaShape::Skeleton(std::string const& text) const {
    // Fixed positions become 0 on both axes, so "=R4C1+1" and "=R5C2+1" share a skeleton and Step
    // has to compare their values. Relative parts keep theirs. The mark tells a reference from the
    // same characters standing as plain text.
    return Write(text, '\x01', [](reference_part& p, bool) {
        if (!p.relative) p.value = 0;
    });
}

std::shared_ptr<FormulaShape const> FormulaShape::Follow(std::string const& text,
                                                         std::string const& next) const {
    auto const tokenized = [&] { return std::make_shared<FormulaShape const>(next); };
    std::shared_ptr<FormulaShape> out(new FormulaShape);
    out->references_.reserve(references_.size());
    std::size_t i = 0, j = 0; // in `text`, in `next`
    bool sameSkeleton = true; // where only fixed positions differ
    for (Reference const& r : references_) {
        // Outside references the texts are the same, digits too.
        std::size_t const gap = r.at - i;
        // `j` cannot pass the end of `next`, where compare would throw: a gap is added only after
        // it has compared equal.
        if (next.compare(j, gap, text, i, gap) != 0) return tokenized();
        i = r.at, j += gap;
        // Inside one only digits differ; the tokenizer cuts tokens at other characters only.
        std::size_t const end = r.at + r.size, from = j;
        while (i < end) {
            // Digit runs may differ in length, as in "R9C1" and "R10C1", or be missing on one
            // side, as in "RC1" and "R5C1". One side has a digit here, so each pass moves forward.
            if (IsDigit(text[i]) || (j < next.size() && IsDigit(next[j]))) {
                while (i < end && IsDigit(text[i]))
                    ++i;
                while (j < next.size() && IsDigit(next[j]))
                    ++j;
            } else if (j == next.size() || text[i++] != next[j++]) {
                return tokenized();
            }
        }
        Reference f{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(j - from),
                    r.written};
        if (next.compare(from, f.size, text, r.at, r.size) != 0) {
            f.written = {};
            if (!r1c1.read(std::string_view(next).substr(from, f.size), f.written))
                return tokenized();
            // A changed relative distance, or a part that turns from relative to fixed, alters the
            // skeleton, which is then built anew below.
            sameSkeleton = sameSkeleton && Unfixed(f.written) == Unfixed(r.written);
        }
        out->references_.push_back(f);
    }
    // The text after the last reference must match exactly: "+1" against "+2" goes to the
    // tokenizer.
    if (next.compare(j, std::string::npos, text, i, std::string::npos) != 0) return tokenized();
    out->skeleton_ = sameSkeleton ? skeleton_ : out->Skeleton(next);
    return out;
}

bool FormulaShape::Step(FormulaShape const& next, bool down, std::vector<bool>& moves) const {
    if (skeleton_ != next.skeleton_ || references_.size() != next.references_.size()) return false;
    moves.clear();
    for (std::size_t i = 0; i < references_.size(); ++i) {
        written_reference a = references_[i].written, b = next.references_[i].written;
        Parts const pa(a), pb(b);
        if (pa.count != pb.count) return false;
        for (unsigned k = 0; k < pa.count; ++k) {
            reference_part const &p = *pa.part[k], &q = *pb.part[k];
            if (p.relative != q.relative || pa.row[k] != pb.row[k]) return false;
            long long const distance = q.value - p.value;
            if (p.relative || pa.row[k] != down) {
                if (distance != 0) return false;
                continue;
            }
            if (distance != 0 && distance != 1) return false;
            // One entry for each fixed position on the axis, moving or not. Down from "=R4C1+R1C1"
            // to "=R5C1+R1C1" gives true, false; the columns only have to be equal.
            moves.push_back(distance == 1);
        }
    }
    return true;
}

std::string FormulaShape::Relative(std::string const& text, bool down, unsigned here,
                                   std::vector<bool> const& moves) const {
    // Widened before the minus sign, since negating an unsigned value would wrap. Seen from row 5,
    // fixed row 4 becomes distance -1.
    return Rewrite(text, down, moves, true, -static_cast<long long>(here));
}

std::string FormulaShape::Moved(std::string const& text, bool down, unsigned by,
                                std::vector<bool> const& moves) const {
    return Rewrite(text, down, moves, false, by);
}

std::string FormulaShape::Rewrite(std::string const& text, bool down,
                                  std::vector<bool> const& moves, bool relative,
                                  long long shift) const {
    std::size_t k = 0;
    return Write(text, 0, [&](reference_part& p, bool row) {
        // The order of these tests matters: `k` advances only at fixed positions of the axis, the
        // ones Step made entries for, so both count alike. at() throws if `moves` is too short.
        if (p.relative || row != down || !moves.at(k++)) return;
        p.relative = relative;
        p.value += shift;
    });
}

template <class Edit>
std::string FormulaShape::Write(std::string const& text, char mark, Edit edit) const {
    std::string out;
    out.reserve(text.size() + 4 * references_.size());
    std::size_t from = 0;
    for (Reference const& r : references_) {
        out.append(text, from, r.at - from);
        from = r.at + r.size;
        // The edit works on a copy, so the shape's own references stay as read.
        written_reference w = r.written;
        Parts const parts(w);
        for (unsigned j = 0; j < parts.count; ++j)
            edit(*parts.part[j], parts.row[j]);
        if (mark) out += mark;
        r1c1.write(out, w);
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool FormulaShape::MayMatch(std::string const& a, std::string const& b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && IsDigit(a[i]))
            ++i;
        while (j < b.size() && IsDigit(b[j]))
            ++j;
        // Trailing digits are already skipped, so both texts must end together. Digits in
        // constants are ignored too, so a match here still needs Step.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

} // namespace Orvex::Spreadsheet::Import
