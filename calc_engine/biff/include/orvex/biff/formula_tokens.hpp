// The formula tokens of a binary workbook (cells, shared and array formulas, defined names)
// as formula text in R1C1 notation, the form the formula parser reads. Every length and count
// comes from the file: a token stream that breaks its own lengths fails with "BiffReader:
// malformed formula"; a token or function the engine cannot build leaves only that formula an
// error.
#pragma once

#include <orvex/biff/workbook_globals.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::BiffReader {

struct DecodeContext {
    // Names, EXTERNSHEET and SUPBOOK records.
    WorkbookGlobals const* globals = nullptr;
    // The kernel worksheet name of each BOUNDSHEET index; empty for a chart or macro sheet
    // (a reference to it is #REF!).
    std::vector<std::string> const* sheet_names = nullptr;
    // The zero-based cell the formula belongs to.
    unsigned row = 0, column = 0;
    // The tokens of a SHRFMLA record: tRefN and tAreaN carry signed offsets.
    bool shared = false;
};

struct DecodedFormula {
    // "=..." in R1C1; relative parts as R[n]C[m] from the cell.
    std::string text;
    // A lone tExp or tTbl: the cell belongs to the shared or array formula whose first cell
    // is at the master position.
    bool refers_to_master = false;
    unsigned master_row = 0, master_column = 0;
    // The master is a data table's (tTbl), which the engine does not compute: the text is
    // "=#NAME?" and the problem says so.
    bool table = false;
    // Non-empty when a token cannot be built; it names the token ("unknown token 0x3F",
    // "function number 400") and the text is then "=#NAME?" or "=#N/A".
    std::string problem;
};

// Throws std::runtime_error("BiffReader: malformed formula") for a stream that breaks its own
// lengths or counts.
DecodedFormula DecodeFormula(unsigned char const* tokens, std::size_t size,
                             unsigned char const* extra, std::size_t extra_size,
                             DecodeContext const& context);

// The formula of a defined name (its tokens use 3-D references): text such as
// "=Sheet1!R1C1:R3C2", absolute.
DecodedFormula DecodeNameFormula(NameRecord const& name, DecodeContext const& context);

} // namespace Orvex::Spreadsheet::BiffReader
