// A formula's R1C1 text up to where its references point: what two formulas of one filled
// block share although a file writes their references as fixed positions ("=R5C1+1" below
// "=R4C1+1", saved from "=R[-1]C+1").
#pragma once

#include <orvex/expression/reference_grammar.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::Import {

class FormulaShape {
public:
    // The shape of formula text, its references found by the formula tokenizer.
    explicit FormulaShape(std::string const& text);

    // The shape of `next`, a text that MayMatch `text` (this shape's): read from this one where
    // the digits that differ all lie in its references, by the tokenizer otherwise. A column
    // of one formula filled down costs one tokenization.
    std::shared_ptr<FormulaShape const> Follow(std::string const& text,
                                               std::string const& next) const;

    // Which fixed positions of the axis a formula one step further along the axis (the next
    // row down, or the next column right) moves with it, in the order of the text: true where
    // its position is one more, false where it is the same. False, leaving `moves` unspecified,
    // where the formulas differ otherwise: in any other token, a relative part, a position of
    // the other axis, or a fixed position by any other distance.
    bool Step(FormulaShape const& next, bool down, std::vector<bool>& moves) const;

    // The text, seen from the cell at `here` on the axis, with the positions that `moves`
    // marks written as distances from that cell ("R[-1]C1").
    std::string Relative(std::string const& text, bool down, unsigned here,
                         std::vector<bool> const& moves) const;

    // The text of the formula `by` steps further along the axis: the positions that `moves`
    // marks moved by `by`.
    std::string Moved(std::string const& text, bool down, unsigned by,
                      std::vector<bool> const& moves) const;

    // Whether two texts may have one shape: they are the same but in their digits. A cheap
    // test before reading shapes.
    static bool MayMatch(std::string const& a, std::string const& b);

private:
    FormulaShape() = default;

    // The text with its references written anew: `mark` before each, unless 0, and `edit`
    // applied to each part of each, with whether the part is a row's.
    template <class Edit>
    std::string Write(std::string const& text, char mark, Edit edit) const;
    // The text with each reference's fixed positions left out.
    std::string Skeleton(std::string const& text) const;
    // The text with the positions that `moves` marks shifted by `shift`, relative or not.
    std::string Rewrite(std::string const& text, bool down, std::vector<bool> const& moves,
                        bool relative, long long shift) const;

    struct Reference {
        std::uint32_t at, size; // in the text
        Expression::written_reference written;
    };
    // The text with each reference's fixed positions left out.
    std::string skeleton_;
    std::vector<Reference> references_;
};

} // namespace Orvex::Spreadsheet::Import
