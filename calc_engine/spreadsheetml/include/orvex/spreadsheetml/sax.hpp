// A streaming XML parser: namespace-aware SAX callbacks over expat, hardened for
// documents from outside (no document type declaration, so no entity of any kind,
// and a bounded nesting depth).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::XMLReader {

// Receives what a parse reads. Element and attribute names are "namespace|local", or the
// local name alone for a name in no namespace. Returning false stops the parse, which then
// fails; an exception stops it as well and leaves the parse function unchanged.
class SAXHandler {
public:
    virtual ~SAXHandler();
    // attributes: name, value, name, value, ... in document order, ended by a null name (the
    // form AttributeList takes).
    virtual bool StartElement(std::string_view name, char const* const* attributes) = 0;
    virtual bool EndElement(std::string_view name) = 0;
    // Text, in pieces of the parser's choosing.
    virtual bool Characters(std::string_view text) = 0;
};

// Elements nested deeper than this fail the parse.
inline constexpr unsigned MaxElementDepth = 256;

// The text after the last "|" of a name; the whole name when it has none.
std::string_view LocalName(std::string_view name);
// The text before the last "|" of a name; empty when it has none.
std::string_view NamespaceURI(std::string_view name);

// Both return false when the text is not well-formed XML, declares a document type, nests
// too deep, cannot be read, or a handler refused it; a reason, where given, then tells
// what is wrong and where ("not well-formed (invalid token) at line 3, column 7"), or is
// empty.
// Reads the stream in chunks.
bool ParseStream(std::istream& in, SAXHandler& handler, std::string* reason = nullptr);

// How a long stream that can be read again from its start is parsed: in pieces of about
// `piece` bytes, each ending where a row's start tag begins, parsed side by side on `workers`
// threads (0: one fewer than the processors the process may use, at most four). The handler
// sees exactly what one parse from the start would show it, in the same order.
struct StreamOptions {
    std::size_t piece = 256 * 1024;
    unsigned workers = 0;
    // Where given: how many bytes from the start the pieces delivered (the rest, if any, went
    // through one parse from the start).
    std::uint64_t* pieced = nullptr;
};
bool ParseStream(std::istream& in, SAXHandler& handler, std::string* reason,
                 StreamOptions const& options);
// Parses a document held in memory.
bool ParseText(std::string_view text, SAXHandler& handler, std::string* reason = nullptr);

} // namespace Orvex::Spreadsheet::XMLReader
