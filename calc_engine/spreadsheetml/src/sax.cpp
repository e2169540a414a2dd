// The parser's entry points: a parse on the caller's thread, beside it, or in pieces, as the
// engine's threads allow.
#include <orvex/spreadsheetml/sax.hpp>

#include "sax_events.hpp"
#include "sax_parse.hpp"
#include "sax_pieces.hpp"
#include "sax_pipeline.hpp"

#include <orvex/runtime/engine_threads.hpp>

#include <algorithm>
#include <istream>
#include <string>
#include <unordered_set>

namespace Orvex::Spreadsheet::XMLReader {

SAXHandler::~SAXHandler() = default;

std::string_view LocalName(std::string_view name) {
    std::size_t const bar = name.rfind('|');
    return bar == std::string_view::npos ? name : name.substr(bar + 1);
}

std::string_view NamespaceURI(std::string_view name) {
    std::size_t const bar = name.rfind('|');
    return bar == std::string_view::npos ? std::string_view() : name.substr(0, bar);
}

namespace {

using namespace Sax;

// One parse on the caller's thread, the text fed by `feed(parse)`.
template <class Feed>
bool ParseHere(SAXHandler& handler, std::string* reason, Feed feed) {
    Replay replay(handler);
    std::unordered_set<std::string> names;
    Parse parse(names, [&](Batch& batch) { return replay(batch); });
    bool const parsed = feed(parse);
    if (reason) *reason = parse.Reason();
    return parsed;
}

} // namespace

using namespace Sax;

bool ParseStream(std::istream& in, SAXHandler& handler, std::string* reason) {
    return ParseStream(in, handler, reason, StreamOptions());
}

bool ParseStream(std::istream& in, SAXHandler& handler, std::string* reason,
                 StreamOptions const& options) {
    // The engine's threads: none parses on this one, one reads ahead of the handler, more
    // parse pieces side by side (a splitter and the workers).
    unsigned const threads = Expression::engine_threads();
    if (threads == 0)
        return ParseHere(handler, reason, [&](Parse& parse) { return parse.FeedStream(in); });
    std::streampos const start = in.tellg();
    if (start == std::streampos(-1)) return ParsePipelined(in, handler, reason);
    // A document shorter than a piece is parsed here, at once. The first piece is read in
    // growing steps, so that a short document costs what it holds.
    std::string head;
    for (std::size_t want = std::min<std::size_t>(options.piece, 16 * 1024);;
         want = std::min(options.piece, 4 * want)) {
        std::size_t const had = head.size();
        head.resize(want);
        in.read(head.data() + had, static_cast<std::streamsize>(want - had));
        head.resize(had + static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return false;
        if (head.size() < want || want == options.piece) break;
    }
    if (head.size() < options.piece) return ParseText(head, handler, reason);
    std::uint64_t from = 0;
    if (threads > 1) {
        StreamOptions bounded = options;
        bounded.workers = std::min(
            options.workers ? options.workers : std::clamp(Processors(), 2u, 5u) - 1, threads - 1);
        PiecesOutcome const outcome = ParseInPieces(in, handler, std::move(head), bounded, from);
        if (options.pieced) *options.pieced = from;
        switch (outcome) {
        case PiecesOutcome::parsed:
            if (reason) reason->clear();
            return true;
        case PiecesOutcome::refused:
            return false;
        case PiecesOutcome::takeover:
            break;
        }
    }
    in.clear();
    in.seekg(start);
    if (!in) return false;
    return ParsePipelined(in, handler, reason, from);
}

bool ParseText(std::string_view text, SAXHandler& handler, std::string* reason) {
    return ParseHere(handler, reason,
                     [&](Parse& parse) { return parse.Feed(text.data(), text.size(), true); });
}

} // namespace Orvex::Spreadsheet::XMLReader
