/*
 * Runs expat over one document and records its callbacks as events in a batch, which goes to
 * deliver_ when full and at the end of each feed. Bytes pass first through the opening, which
 * moves leading blanks behind the XML declaration, then, for UTF-16, through a check of its units,
 * and then into expat. The callbacks share the batch, the namespace state and the stop flags. An
 * exception raised while recording is kept until expat has returned, and Failed() throws it from
 * there. Pieces must come in document order, the final one marked as last.
 */
#include "sax_parse.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <istream>
#include <new>
#include <string>
#include <vector>

#include <iconv.h>

namespace Orvex::Spreadsheet::XMLReader::Sax {

XML_Parser NewParser() {
    static XML_Memory_Handling_Suite const memory{
        &Expression::mapped_malloc, &Expression::mapped_realloc, &Expression::mapped_free};
    // With no namespace separator given, expat hands names on as written, prefix included, and
    // Namespaces resolves them.
    return XML_ParserCreate_MM(nullptr, &memory, nullptr);
}

namespace {

constexpr int chunk_size = 64 * 1024;
// Seven fourfold steps lead here from chunk_size, 2^16 to 2^30, and the result still fits an int.
constexpr int max_chunk_size = 1 << 30;

// A single-byte encoding that expat does not know, by the C library's converter: each byte's
// character, or -1 where the byte means none. False for a name the converter does not know
// and for an encoding in which a byte may begin a longer sequence.
bool SingleByteMap(char const* name, int (&map)[256]) {
    iconv_t const cd = iconv_open("UTF-32LE", name);
    if (cd == iconv_t(-1)) return false;
    bool single = true;
    for (int b = 0; b < 256 && single; ++b) {
        // Puts the converter back in its initial state, so that one byte's outcome does not colour
        // the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(b);
        unsigned char out[16];
        char* from = &in;
        char* to = reinterpret_cast<char*>(out);
        std::size_t left = 1, room = sizeof out;
        if (iconv(cd, &from, &left, &to, &room) == std::size_t(-1)) {
            // Any other error means that the byte stands for nothing: it gets -1 and the loop goes
            // on.
            if (errno == EINVAL) single = false; // the start of a longer sequence
            map[b] = -1;
            continue;
        }
        if (sizeof out - room != 4) { // nothing, or more than one character
            map[b] = -1;
            continue;
        }
        // The lowest byte comes first: AC 20 00 00 gives 0x20AC. The last byte is widened before
        // its shift, since a value from 0x80 up would overflow an int.
        std::uint32_t const c = out[0] | out[1] << 8 | out[2] << 16 | std::uint32_t(out[3]) << 24;
        // Expat's map holds characters up to 0xFFFF, and a surrogate is no character by itself:
        // both become -1.
        map[b] = c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) ? -1 : static_cast<int>(c);
    }
    iconv_close(cd);
    return single;
}

int XMLCALL OnUnknownEncoding(void*, XML_Char const* name, XML_Encoding* info) {
    if (!name || !SingleByteMap(name, info->map)) return XML_STATUS_ERROR;
    // Without multi-byte sequences in the map expat needs no convert function, and there is
    // nothing to release.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

} // namespace

// A reused parser stays the caller's: owned_ is then empty and frees nothing. positioned_ spares a
// parse without a window the offset lookups on every event.
Parse::Parse(std::unordered_set<std::string>& names, Deliver deliver, Window window,
             XML_Parser reuse)
    : deliver_(std::move(deliver)), owned_(reuse ? nullptr : NewParser()),
      parser_(reuse ? reuse : owned_.get()), namespaces_(names), window_(window),
      positioned_(window.skip || window.tags || window.end != UINT64_MAX) {
    if (!parser_ || (reuse && !XML_ParserReset(reuse, nullptr))) throw std::bad_alloc();
    XML_Parser p = parser_;
    // A reset drops the element and text handlers, so they are set here for a reused parser as for
    // a new one.
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Parse::OnStart, &Parse::OnEnd);
    XML_SetCharacterDataHandler(p, &Parse::OnText);
    XML_SetDefaultHandlerExpand(p, &Parse::OnOther);
    XML_SetXmlDeclHandler(p, &Parse::OnDeclaration);
    XML_SetStartDoctypeDeclHandler(p, &Parse::OnDoctype);
    XML_SetEntityDeclHandler(p, &Parse::OnEntity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(p, &OnUnknownEncoding, nullptr);
}

// XmlStart is asked only once three bytes are held, or the document has ended, so a first piece of
// one byte just waits in held_. With a mark of two bytes the third moves to `rest` and is scanned
// before the remaining bytes.
bool Opening::Take(std::string_view bytes, bool last, Out const& out) {
    std::string rest; // what the mark's bytes brought beyond the mark
    if (phase_ == Phase::mark) {
        std::size_t const taken = std::min(3 - held_.size(), bytes.size());
        held_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (held_.size() < 3 && !last) return true;
        start_ = XmlStart(held_);
        rest = held_.substr(start_.Mark());
        held_.resize(start_.Mark());
        phase_ = Phase::blanks;
    }
    for (std::string_view const piece : {std::string_view(rest), bytes}) {
        bool given = true;
        // If `rest` already ended the opening, the second piece goes out whole.
        std::size_t const used = Done() ? 0 : Scan(piece, out, given);
        if (!given) return false;
        if (Done() && used < piece.size() && !out(piece.data() + used, piece.size() - used))
            return false;
    }
    if (!last || Done()) return true;
    // The document ended inside the opening: a cut unit goes out too, and the blanks return to
    // their place in front, so that expat judges the text as it was.
    held_ += unit_;
    return Give(false, out);
}

// Works in units of the encoding's width. A unit cut by the end of a piece waits in unit_ for the
// next one. `given` turns false when out refuses bytes, and the return value counts only what was
// taken from this piece.
std::size_t Opening::Scan(std::string_view bytes, Out const& out, bool& given) {
    std::size_t const width = start_.Width();
    std::size_t i = 0;
    while (i < bytes.size() && phase_ == Phase::blanks) {
        std::size_t const more = std::min(width - unit_.size(), bytes.size() - i);
        unit_.append(bytes.substr(i, more));
        i += more;
        if (unit_.size() < width) return i;
        char const c = start_.Ascii(unit_, 0);
        if (XmlStart::Blank(c)) {
            Count(c);
            unit_.clear();
            continue;
        }
        held_ += unit_;
        unit_.clear();
        // Without blanks, or without a declaration after them, nothing moves.
        if (units_ == 0 || c != '<') {
            given = Give(false, out);
            return i;
        }
        phase_ = Phase::declaration;
    }
    // "<?xml", a blank, then all up to "?>" (a declaration longer than any is left in place).
    std::size_t const mark = start_.Mark();
    while (i < bytes.size() && phase_ == Phase::declaration) {
        held_ += bytes[i++];
        if ((held_.size() - mark) % width != 0) continue;
        // The unit just completed, counted from 0 after the mark. The '<' was held in the blanks
        // phase, so the first one completed here is number 1, the '?'.
        std::size_t const unit = (held_.size() - mark) / width - 1;
        char const c = start_.Ascii(held_, held_.size() - width);
        // The first five units must spell "<?xml" and the sixth be a blank, which keeps out names
        // such as "<?xml-stylesheet". On a mismatch the blanks go back in front.
        if (unit < 5 ? c != "<?xml"[unit]
                     : (unit == 5 && !XmlStart::Blank(c)) || held_.size() > mark + 1024) {
            // Give() sets the phase to done, which ends the loop; the bytes after this one are
            // left to Take().
            given = Give(false, out);
        } else if (unit > 6 && c == '>' && start_.Ascii(held_, held_.size() - 2 * width) == '?') {
            // The shortest match has its '?' at unit 6 and its '>' at unit 7.
            given = Give(true, out);
        }
    }
    return i;
}

// A carriage return and line feed make one end of line but two units. For a blank, CR, LF and two
// blanks, units_ is 5, lines_ 1 and since_ 2.
void Opening::Count(char c) {
    ++units_;
    if (c == '\r' || (c == '\n' && !cr_)) {
        ++lines_;
        since_ = 0;
    } else if (c != '\n') {
        ++since_;
    }
    cr_ = c == '\r';
}

bool Opening::Give(bool declaration, Out const& out) {
    phase_ = Phase::done;
    // With a declaration all of held_ goes before the blanks and the closing call below carries no
    // bytes; without one only the mark goes first. The counts 5, 1 and 2 give two blanks, one line
    // feed and two blanks: five units again.
    std::size_t const before = declaration ? held_.size() : start_.Mark();
    if (units_ == 0) return out(held_.data(), held_.size());
    // The blanks as many units as they were, their ends of lines where the last ones were.
    return out(held_.data(), before) && Repeat(' ', units_ - lines_ - since_, out) &&
           Repeat('\n', lines_, out) && Repeat(' ', since_, out) &&
           out(held_.data() + before, held_.size() - before);
}

// The buffer holds whole units of one or two bytes, so no part cuts one: 1,500 blanks in UTF-16 go
// out as 1024, 1024 and 952 bytes.
bool Opening::Repeat(char c, std::uint64_t count, Out const& out) const {
    if (count == 0) return true;
    char units[1024];
    std::size_t const width = start_.Width();
    for (std::size_t at = 0; at < sizeof units; at += width)
        start_.Unit(c, units + at);
    for (std::uint64_t left = count * width; left > 0;) {
        std::size_t const part =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof units));
        if (!out(units, part)) return false;
        left -= part;
    }
    return true;
}

// The opening may give out several pieces or none at all, so none of them is marked as last; an
// empty final piece tells expat of the end.
bool Parse::Feed(char const* data, std::size_t size, bool last) {
    if (opening_.Done()) return Flushed(FeedAll(data, size, last));
    bool const fed = opening_.Take({data, size}, last, [this](char const* d, std::size_t n) {
        return FeedAll(d, n, false);
    }) && (!last || FeedSome(nullptr, 0, true));
    return Flushed(fed);
}

// XML_Parse takes its length as an int. 2^31 bytes go as two pieces of 1,073,741,823 and one of 2,
// and only that one may carry `last`.
bool Parse::FeedAll(char const* data, std::size_t size, bool last) {
    while (size > INT_MAX / 2) {
        if (!FeedSome(data, INT_MAX / 2, false)) return false;
        data += INT_MAX / 2;
        size -= INT_MAX / 2;
    }
    return FeedSome(data, size, last);
}

bool Parse::FeedStream(std::istream& in) {
    if (!opening_.Done()) {
        // The opening through a buffer of its own: the blanks it counts are read and gone.
        std::vector<char> chunk(chunk_size);
        do {
            in.read(chunk.data(), chunk_size);
            if (in.bad()) return Flushed(false);
            auto const got = static_cast<std::size_t>(in.gcount());
            // A short read means the end. A stream that ends exactly at a full piece takes one
            // more round, with no bytes and `last` set.
            bool const last = got < chunk.size();
            bool const fed = Feed(chunk.data(), got, last);
            if (!fed || last) return fed;
        } while (!opening_.Done());
    }
    Begin();
    int size = chunk_size;
    // UTF-16 goes through the check of its units, from a buffer of its own.
    std::vector<char> own;
    for (;;) {
        if (utf16_) own.resize(static_cast<std::size_t>(size));
        // Asked for anew each round, because expat may move its buffer as it grows.
        char* const buffer = utf16_ ? own.data() : static_cast<char*>(XML_GetBuffer(parser_, size));
        if (!buffer) throw std::bad_alloc();
        in.read(buffer, size);
        if (in.bad()) return Flushed(false);
        auto const got = static_cast<int>(in.gcount());
        bool const last = got < size;
        std::uint64_t const before = events_;
        bool const fed = utf16_ ? FeedSome(buffer, static_cast<std::size_t>(got), last)
                                : XML_ParseBuffer(parser_, got, last) == XML_STATUS_OK || Failed();
        if (!fed) return Flushed(false);
        if (last) return Flushed(true);
        // Any event brings the size back to 64 KiB. Without one it goes to 256 KiB, 1 MiB and so
        // on, and dividing the limit before multiplying keeps it at 2^30 without overflow.
        size = events_ != before ? chunk_size : std::min(size, max_chunk_size / 4) * 4;
    }
}

void Parse::Begin() {
    if (begun_) return;
    begun_ = true;
    if (opening_.Start().Width() == 2) utf16_.emplace(opening_.Start().BigEndian());
}

// Checked pieces go on with `last` unset, since Finish() may still hand on more; the end follows
// as an empty piece. When Pass() fails, expat's error code tells a refusal by the check, where it
// is still unset, from a failure in expat.
bool Parse::FeedSome(char const* data, std::size_t size, bool last) {
    Begin();
    if (!utf16_) return Give(data, size, last);
    Utf16Pairs::Give const give = [this](char const* d, std::size_t n) {
        return Give(d, n, false);
    };
    // Past a lone high surrogate, the end makes expat refuse the text where it has not.
    if (!utf16_->Pass(data, size, give))
        return XML_GetErrorCode(parser_) == XML_ERROR_NONE && Give(nullptr, 0, true);
    return !last || (utf16_->Finish(give) && Give(nullptr, 0, true));
}

bool Parse::Give(char const* data, std::size_t size, bool last) {
    if (XML_Parse(parser_, data, static_cast<int>(size), last) != XML_STATUS_OK) return Failed();
    return true;
}

// Throws what Guard() kept, now that no expat frame is on the stack. A reason given to Stop()
// takes precedence over expat's own text, which would only say that parsing was aborted. Expat
// counts columns from 0, hence the 1 added.
bool Parse::Failed() {
    if (failure_) std::rethrow_exception(failure_);
    XML_Parser const p = parser_;
    if (reason_.empty()) reason_ = XML_ErrorString(XML_GetErrorCode(p));
    reason_ += " at line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(p) + 1);
    return false;
}

// Must run after expat has returned. An exception from deliver_ here goes straight to the caller,
// while one raised during a callback has to pass through Guard(). A refused batch is not offered
// again.
bool Parse::Flushed(bool parsed) {
    if (!refused_ && !batch_.events.empty()) {
        refused_ = !deliver_(batch_);
        batch_.Clear();
    }
    return parsed && !stopped_ && !refused_;
}

void Parse::Stop(char const* why) {
    if (stopped_) return;
    stopped_ = true;
    if (why) reason_ = why;
    // The stop is final, not a pause. Expat may still make a callback after it, such as the end of
    // an empty element whose start stopped the parse, so Guard() and OnEnd() look at stopped_
    // first.
    XML_StopParser(parser_, XML_FALSE);
}

// Runs a callback's work and stops the parse when it returns false or throws. The batch is checked
// after the event is recorded, so it may pass its limits by that one event, and no event is split
// from its attributes.
template <class F>
void Parse::Guard(F call) noexcept {
    if (stopped_) return;
    try {
        if (!call()) Stop();
        if (!stopped_ && batch_.Full()) {
            refused_ = !deliver_(batch_);
            batch_.Clear();
            if (refused_) Stop();
        }
    } catch (...) {
        failure_ = std::current_exception();
        refused_ = true;
        Stop();
    }
}

// Gives an offset, not a pointer, because the text may move as it grows. In an empty batch "a"
// begins at 0 and "bc" at 2, and five bytes are held.
std::uint32_t Parse::Keep(char const* text) {
    auto const at = static_cast<std::uint32_t>(batch_.text.size());
    // With its null character in one append: a long value is copied once.
    batch_.text.append(text, std::strlen(text) + 1);
    return at;
}

// The end of an empty element comes where its tag ends, with no bytes of its own: it lies
// within the tag.
bool Parse::Skipped() const {
    // Events come in the order of their bytes: once one lies in the window, all the rest do.
    if (inWindow_) return false;
    // For "<a/>" at bytes 10 to 13, expat reports the end at 14 with a count of 0. Taken back to
    // 13, it is skipped with its start when the window begins at 14; otherwise an end would be
    // recorded without a start.
    auto at = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_));
    if (at > 0 && XML_GetCurrentByteCount(parser_) == 0) --at;
    inWindow_ = at >= window_.skip;
    return !inWindow_;
}

void XMLCALL Parse::OnStart(void* data, XML_Char const* name, XML_Char const** attributes) {
    Parse& p = Of(data);
    ++p.events_;
    bool recorded = true;
    if (p.positioned_) {
        XML_Parser const parser = p.parser_;
        auto const at = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
        // Stops before the tag touches the depth, the tags or the namespaces, so Tags() lists just
        // the elements open around the window's end. Feeding returns false here as for a failure,
        // and Ended() tells the two apart.
        if (at == p.window_.end) {
            p.ended_ = true;
            return p.Stop();
        }
        recorded = at >= p.window_.skip;
        p.inWindow_ = p.inWindow_ || recorded;
        if (p.window_.tags)
            p.tags_.emplace_back(at, static_cast<std::uint32_t>(XML_GetCurrentByteCount(parser)));
    }
    if (++p.depth_ > MaxElementDepth) return p.Stop("elements nested too deeply");
    p.Guard([&] {
        Batch& b = p.batch_;
        auto const first = static_cast<std::uint32_t>(b.attributes.size());
        std::string const* resolved = nullptr;
        // Runs for skipped elements as well: later names need their declarations, and each end
        // needs the name its start left open.
        bool const started = p.namespaces_.Start(
            name, attributes, resolved, [&](std::string const& n, char const* value) {
                if (recorded) b.attributes.push_back({&n, p.Keep(value)});
            });
        // Attributes already added stay in the batch, but no event refers to them.
        if (!started) return false;
        if (recorded)
            b.events.push_back(
                {resolved, first, static_cast<std::uint32_t>(b.attributes.size() - first)});
        return true;
    });
}

void XMLCALL Parse::OnEnd(void* data, XML_Char const*) {
    Parse& p = Of(data);
    ++p.events_;
    --p.depth_;
    // A start that stopped the parse may have opened nothing in namespaces_, and its end can still
    // arrive; Leave() would then remove another element's entry or find none.
    if (p.stopped_) return;
    bool const recorded = !p.positioned_ || !p.Skipped();
    if (p.window_.tags) p.tags_.pop_back();
    p.Guard([&] {
        if (recorded) p.batch_.events.push_back({p.namespaces_.End(), 0, Batch::no_count});
        return true;
    });
    // Comes after the event is recorded, since End() reads the entry that this removes.
    p.namespaces_.Leave();
}

// Expat may cut a text anywhere: "a&amp;b" comes in three pieces and is recorded as one event of
// size 3. Appending is enough, because when the last event is a text its bytes are the last in the
// batch. Pieces on either side of a delivered batch stay separate events.
void XMLCALL Parse::OnText(void* data, XML_Char const* text, int length) {
    Parse& p = Of(data);
    ++p.events_;
    if (p.positioned_ && p.Skipped()) return;
    p.Guard([&] {
        // Text that goes on is joined to the piece before it.
        auto& events = p.batch_.events;
        auto const size = static_cast<std::size_t>(length);
        if (!events.empty() && !events.back().name) {
            p.batch_.text.append(text, size);
            events.back().size += static_cast<std::uint32_t>(size);
        } else {
            auto const at = static_cast<std::uint32_t>(p.batch_.text.size());
            p.batch_.text.append(text, size);
            events.push_back({nullptr, at, static_cast<std::uint32_t>(size)});
        }
        return true;
    });
}

void XMLCALL Parse::OnOther(void* data, XML_Char const*, int) {
    // The count alone matters: FeedStream() sees that the piece finished a token and keeps its
    // reads short.
    ++Of(data).events_;
}

void XMLCALL Parse::OnDeclaration(void* data, XML_Char const*, XML_Char const* encoding, int) {
    // A declaration that names no encoding leaves utf8_ true.
    if (!encoding) return;
    std::string_view const e(encoding);
    // Setting bit 0x20 folds the case of the letters: "UTF-8" and "utf-8" match, "UTF8" fails on
    // its size.
    Of(data).utf8_ = e.size() == 5 && (e[0] | 0x20) == 'u' && (e[1] | 0x20) == 't' &&
                     (e[2] | 0x20) == 'f' && e.substr(3) == "-8";
}

void XMLCALL Parse::OnDoctype(void* data, XML_Char const*, XML_Char const*, XML_Char const*, int) {
    // Stop() is enough without Guard(), as nothing is recorded; Failed() adds the line and column
    // to these words.
    Of(data).Stop("document type declarations are not read");
}

void XMLCALL Parse::OnEntity(void* data, XML_Char const*, int, XML_Char const*, int,
                             XML_Char const*, XML_Char const*, XML_Char const*, XML_Char const*) {
    Of(data).Stop("entity declarations are not read");
}

} // namespace Orvex::Spreadsheet::XMLReader::Sax
