// The formula tokens of a binary workbook (cells, shared and array formulas, defined names)
// as formula text in R1C1 notation, the form the formula parser reads. Every length and count
// comes from the file: a token stream that breaks its own lengths fails with "BiffReader:
// malformed formula"; a token or function the engine cannot build leaves only that formula an
// error. The text is built from an explicit stack, without recursion, bracketed where the
// parser would otherwise group it differently:
// - references to other sheets as "Sheet2!R1C1" or "'My sheet'!R[1]C:R[2]C"; whole rows and
//   columns as "R5", "C2:C4"; one to a deleted sheet, a chart, another workbook (said) or a bad
//   index as "#REF!" in its place ("=#REF!+1"); one over several sheets, which the engine does not
//   have, makes the whole formula "=#REF!", its problem naming the sheets;
// - defined names by their text; a name token whose index names nothing the engine can use as
//   "#NAME?", said in the note;
// - add-in functions (function 255 after a name) by their name in the engine's table (a
//   "_xlfn." prefix left out), the arguments beyond what it takes dropped ("=EDATE(R1C1,1)");
//   one the engine does not have by its own name ("=_xlfn.FOO(1)"), "#NAME?" where it has
//   none that formula text can hold; the built-in functions the engine does not have by their
//   names ("=LINEST(R1C1:R3C1)");
// - the byte-count text functions as their plain twins (FINDB as FIND), said in the note; a
//   name of another workbook as "#REF!", said; an unknown error
//   byte as #NULL!; an empty array element as "".
#pragma once

#include <orvex/biff/record_stream.hpp>
#include <orvex/biff/workbook_globals.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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
    // The one-based BOUNDSHEET index of the sheet whose formula or own name this is (0: the
    // workbook's name, or not known): a name is written as that sheet's formula text reaches
    // the NAME record given.
    unsigned sheet = 0;
    // The worksheets' own names as (one-based sheet index, lower-case text); null: the
    // NAME records are searched.
    std::set<std::pair<unsigned, std::string>> const* own_names = nullptr;
};

// The worksheets' own names of the globals, for DecodeContext::own_names.
std::set<std::pair<unsigned, std::string>> OwnNames(WorkbookGlobals const& globals);

struct DecodedFormula {
    // "=..." in R1C1; relative parts as R[n]C[m] from the cell.
    std::string text;
    // A lone tExp or tTbl: the cell belongs to the shared or array formula whose first cell
    // is at the master position (the text is then empty).
    bool refers_to_master = false;
    unsigned master_row = 0, master_column = 0;
    // The master is a data table's (tTbl), which the engine does not compute: the text is
    // "=#NAME?" and the problem says so.
    bool table = false;
    // Non-empty when the formula cannot be built; it names why: "unknown token 0x3F",
    // "function number 400" (the text is then "=#NAME?"), "a reference over the sheets Data
    // to Other, which the engine does not have" ("=#REF!"), or as the parser says it of a text
    // longer or deeper than formula text may be ("formula text too long (over 8,192
    // characters)"; "=#N/A").
    std::string problem;
    // Set when the formula is built but calls a function as its plain twin: "function LENB,
    // read as LEN: it counts characters, not bytes", or an add-in function that has no name
    // formula text can hold: "unknown function #NAME?"; or uses a name token that names
    // nothing: "the name token of index 0 names nothing the workbook defines: it reads
    // #NAME?". Several apart by "; ". A name's formula also says here what a cell's says
    // elsewhere: a call the engine does not have, kept by its name and computing #NAME?
    // ("function LINEST, which the engine does not have", "function _xlfn.FOO, ..."), which a
    // cell's text leaves to the parser that reads it, and a reference or name into another
    // workbook ("a reference into another workbook (Book2.xls), which the engine does not
    // read: it reads #REF!", "a name of another workbook (...)...").
    std::string note;
    // A cell's formula that reaches into another workbook: the first reference or name that
    // does, as said ("a reference into another workbook (Book2.xls), ...").
    std::string other_workbook;
    // The bytes after the tokens that no token of a formula built whole uses: a record that
    // long holds more than its formula.
    std::size_t extra_left = 0;
};

// Throws std::runtime_error "BiffReader: malformed formula".
[[noreturn]] void ThrowMalformed();

// Throws "BiffReader: malformed formula" for a stream that breaks its own lengths or counts.
DecodedFormula DecodeFormula(unsigned char const* tokens, std::size_t size,
                             unsigned char const* extra, std::size_t extra_size,
                             DecodeContext const& context);

// The formula of a FORMULA record: the token count at 20, the tokens from 22, their extra
// data after them. Throws as DecodeFormula does.
DecodedFormula DecodeCellFormula(BiffRecord const& record, DecodeContext const& context);

// The formula of a defined name (its tokens use 3-D references): text such as
// "=Sheet1!R1C1:R3C2", every reference fixed (relative parts count from A1, as the parser
// reads a name's). The context's cell is not used. A name without tokens (a macro's function)
// gives "=#NAME?" with the problem "name without a formula"; a name that uses itself is left
// to the engine. Throws as DecodeFormula does.
DecodedFormula DecodeNameFormula(NameRecord const& name, DecodeContext const& context);

} // namespace Orvex::Spreadsheet::BiffReader
