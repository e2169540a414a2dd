// A long stream parsed in pieces side by side, shown to the handler as one parse shows it.
#pragma once

#include <orvex/spreadsheetml/sax.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Orvex::Spreadsheet::XMLReader::Sax {

// The processors this process may run on.
unsigned Processors();

enum class PiecesOutcome { parsed, refused, takeover };

// The document through the handler in pieces of `options.piece` bytes on `options.workers`
// threads; head: the stream's first bytes, already read. On a takeover `from` is the first
// byte of the stream the handler has not seen from the pieces: one parse from the start shows
// it the rest. The handler's exception goes through.
PiecesOutcome ParseInPieces(std::istream& in, SAXHandler& handler, std::string head,
                            StreamOptions const& options, std::uint64_t& from);

} // namespace Orvex::Spreadsheet::XMLReader::Sax
