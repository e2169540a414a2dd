#include <orvex/biff/formula_tokens.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::BiffReader {

DecodedFormula DecodeFormula(unsigned char const*, std::size_t size, unsigned char const*,
                             std::size_t, DecodeContext const&) {
    if (size == 0) throw std::runtime_error("BiffReader: malformed formula");
    DecodedFormula result;
    result.text = "=#N/A";
    result.problem = "formula tokens not decoded yet";
    return result;
}

DecodedFormula DecodeNameFormula(NameRecord const& name, DecodeContext const& context) {
    return DecodeFormula(name.tokens.data(), name.tokens.size(), nullptr, 0, context);
}

} // namespace Orvex::Spreadsheet::BiffReader
