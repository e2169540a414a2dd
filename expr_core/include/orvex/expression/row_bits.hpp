// Marked positions of a block of cells as a bit per row of each column, with a word
// per column telling which of its 64-row words hold any: a walk down a column costs
// the words that hold marks, never the empty rows. The worksheet's cells, its formula
// cells and the registry's references are indexed so.
#pragma once

#include <array>
#include <cstdint>

namespace Orvex::Spreadsheet::Expression {

template <unsigned Columns, unsigned Rows>
struct row_bits {
    static_assert(Rows % 64 == 0 && Rows / 64 <= 32, "a column's words fit one summary word");
    static constexpr unsigned column_words = Rows / 64;

    std::array<std::uint64_t, Columns * column_words> by_column{};
    std::array<std::uint32_t, Columns> column_used{};

    // Marks or clears the position (column and row within the block); false when it
    // already was so.
    bool set(unsigned column, unsigned row, bool on) {
        std::uint64_t& word = by_column[column * column_words + row / 64];
        std::uint64_t const bit = std::uint64_t(1) << (row % 64);
        if (((word & bit) != 0) == on) return false;
        if (on) {
            word |= bit;
            column_used[column] |= 1u << (row / 64);
        } else {
            word &= ~bit;
            if (!word) column_used[column] &= ~(1u << (row / 64));
        }
        return true;
    }

    // Calls f(row) for the marked rows of a column from `from` to `to` (within the
    // block), top to bottom; with `except`, those not marked there.
    template <class F>
    void each(unsigned column, unsigned from, unsigned to, F f,
              row_bits const* except = nullptr) const {
        std::uint32_t words = column_used[column];
        words &= ~0u << (from / 64);
        if (to / 64 < 31) words &= ~(~0u << (to / 64 + 1));
        while (words) {
            unsigned const w = static_cast<unsigned>(__builtin_ctz(words));
            words &= words - 1;
            std::uint64_t bits = by_column[column * column_words + w];
            if (except) bits &= ~except->by_column[column * column_words + w];
            if (w == from / 64) bits &= ~std::uint64_t(0) << (from % 64);
            if (w == to / 64 && to % 64 < 63) bits &= ~(~std::uint64_t(0) << (to % 64 + 1));
            while (bits) {
                unsigned const r = w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
                bits &= bits - 1;
                f(r);
            }
        }
    }
};

} // namespace Orvex::Spreadsheet::Expression
