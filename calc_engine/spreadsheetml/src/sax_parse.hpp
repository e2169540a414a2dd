// One parse by expat, its events recorded in batches.
#pragma once

#include "sax_events.hpp"
#include "sax_namespaces.hpp"
#include "sax_utf16.hpp"

#include <orvex/spreadsheetml/xml_start.hpp>

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::XMLReader::Sax {

// A parser whose large buffers are mapped (see Text): a reading thread's heap keeps none of
// them. Null when none can be made.
XML_Parser NewParser();

// What of its input a parse records, by byte offset: events from `skip` on (what comes
// before is still read, for its namespaces and nesting). A start tag at `end` ends the parse
// as if the input ended there. With `tags`, the parse keeps where each open element's start
// tag lies.
struct Window {
    std::uint64_t skip = 0;
    std::uint64_t end = UINT64_MAX;
    bool tags = false;
};

// A document's first bytes, up to its first markup: blanks before the XML declaration, where
// XML allows none, go behind it. The bytes keep their count, so every offset past the
// declaration stays, and so do the lines and columns after the blanks. The blanks are counted,
// not kept: any number of them costs no memory.
class Opening {
public:
    // Gives the parser's bytes their way.
    typedef std::function<bool(char const*, std::size_t)> Out;

    // Takes the next bytes of the document and gives out what the parser reads in their place
    // (at the end of the document, all that is held); false where out did.
    bool Take(std::string_view bytes, bool last, Out const& out);
    // Whether the opening is over: from here on the bytes go to the parser as they are.
    bool Done() const { return phase_ == Phase::done; }
    // How the document carries its characters, known once out has had bytes.
    XmlStart const& Start() const { return start_; }

private:
    enum class Phase : unsigned char { mark, blanks, declaration, done };
    // How many bytes of the piece it took before it was done; out had them.
    std::size_t Scan(std::string_view bytes, Out const& out, bool& given);
    void Count(char c);
    // Ends the opening: the mark, the declaration before the blanks where there is one, the
    // blanks, what else is held.
    bool Give(bool declaration, Out const& out);
    bool Repeat(char c, std::uint64_t count, Out const& out) const;

    Phase phase_ = Phase::mark;
    XmlStart start_{{}};
    std::string held_;        // the mark, then what follows the blanks
    std::string unit_;        // a unit that the piece cut
    std::uint64_t units_ = 0; // blanks
    std::uint64_t lines_ = 0; // ends of lines among them
    std::uint64_t since_ = 0; // blanks after the last end of a line
    bool cr_ = false;         // the last blank was a carriage return
};

// One parse: expat's callbacks record events into a batch, and each full batch goes to
// `deliver` (false stops the parse). Callbacks never let an exception into expat: they keep
// it, stop the parser, and the parse throws it once expat has returned.
class Parse {
public:
    typedef std::function<bool(Batch&)> Deliver;
    // An open element's start tag: its offset and its length in bytes.
    typedef std::pair<std::uint64_t, std::uint32_t> Tag;

    // reuse: a parser to reset and parse with (its buffer stays), instead of a new one.
    Parse(std::unordered_set<std::string>& names, Deliver deliver, Window window = {},
          XML_Parser reuse = nullptr);

    // Whether the parse met its window's end, between two tokens.
    bool Ended() const { return ended_; }
    // The open elements' start tags, outermost first (with `tags`).
    std::vector<Tag> const& Tags() const { return tags_; }
    // Whether the document's declaration leaves its encoding UTF-8.
    bool Utf8() const { return utf8_; }
    // Exchanges the batch being filled (an empty one) for another.
    void SwapBatch(Batch& other) { std::swap(batch_, other); }

    // Feeds one piece; false once the parse has failed.
    bool Feed(char const* data, std::size_t size, bool last);

    // Reads the stream through expat's own buffer. Expat reads a token that a piece leaves
    // unfinished again from its start with the next piece: while pieces finish no token, each
    // is four times the one before, so a token of any length is read about 1.3 times (twice
    // the size read it twice), at most four times its length in memory. Short tokens that
    // bring no event (blanks around the root) keep the pieces short: memory follows the
    // longest token, not the stream's length. UTF-16, whose units are checked on their way,
    // is read through a buffer of its own that expat copies from: twice that memory.
    bool FeedStream(std::istream& in);

    // Why the text is not well-formed, with the line and column; empty when it was read.
    std::string const& Reason() const { return reason_; }

    struct Free {
        void operator()(XML_Parser p) const { XML_ParserFree(p); }
    };

private:
    // Once the opening has seen how the document carries its characters: a UTF-16 one goes
    // through the check of its units.
    void Begin();
    bool FeedSome(char const* data, std::size_t size, bool last);
    bool Give(char const* data, std::size_t size, bool last);
    // The same in pieces expat takes.
    bool FeedAll(char const* data, std::size_t size, bool last);
    bool Failed();
    // Whatever was recorded goes out, the events before a failure too, unless the handler
    // stopped the parse.
    bool Flushed(bool parsed);
    // why: what Failed() reports for a stop of the parse's own.
    void Stop(char const* why = nullptr);
    template <class F>
    void Guard(F call) noexcept;
    // Copies a value, ended by its null character, into the batch; where it begins.
    std::uint32_t Keep(char const* text);
    // Whether the event expat is at lies before the window's first byte.
    bool Skipped() const;

    static Parse& Of(void* data) { return *static_cast<Parse*>(data); }
    static void XMLCALL OnStart(void* data, XML_Char const* name, XML_Char const** attributes);
    static void XMLCALL OnEnd(void* data, XML_Char const*);
    static void XMLCALL OnText(void* data, XML_Char const* text, int length);
    // Markup that brings no event: blanks around the root, comments, processing
    // instructions.
    static void XMLCALL OnOther(void* data, XML_Char const*, int);
    static void XMLCALL OnDeclaration(void* data, XML_Char const*, XML_Char const* encoding, int);
    static void XMLCALL OnDoctype(void* data, XML_Char const*, XML_Char const*, XML_Char const*,
                                  int);
    static void XMLCALL OnEntity(void* data, XML_Char const*, int, XML_Char const*, int,
                                 XML_Char const*, XML_Char const*, XML_Char const*,
                                 XML_Char const*);

    Deliver deliver_;
    std::unique_ptr<XML_ParserStruct, Free> owned_;
    XML_Parser parser_;
    Namespaces namespaces_;
    Window const window_;
    bool const positioned_;         // the window asks for each event's offset
    mutable bool inWindow_ = false; // an event at or past the window's first byte was seen
    std::vector<Tag> tags_;
    Batch batch_;
    std::exception_ptr failure_;
    std::string reason_;
    unsigned depth_ = 0;
    std::uint64_t events_ = 0; // starts, ends, texts and other tokens so far
    bool stopped_ = false;
    bool refused_ = false; // the handler took no more, or an exception is under way
    bool ended_ = false;   // at the window's end
    bool utf8_ = true;
    Opening opening_;
    bool begun_ = false;
    std::optional<Utf16Pairs> utf16_; // a UTF-16 document's
};

} // namespace Orvex::Spreadsheet::XMLReader::Sax
