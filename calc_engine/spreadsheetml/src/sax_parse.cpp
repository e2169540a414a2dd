#include "sax_parse.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <istream>
#include <new>

#include <iconv.h>

namespace Orvex::Spreadsheet::XMLReader::Sax {

XML_Parser NewParser() {
    static XML_Memory_Handling_Suite const memory{
        &Expression::mapped_malloc, &Expression::mapped_realloc, &Expression::mapped_free};
    return XML_ParserCreate_MM(nullptr, &memory, nullptr);
}

namespace {

constexpr int chunk_size = 64 * 1024;
constexpr int max_chunk_size = 1 << 30;

// A single-byte encoding that expat does not know, by the C library's converter: each byte's
// character, or -1 where the byte means none. False for a name the converter does not know
// and for an encoding in which a byte may begin a longer sequence.
bool SingleByteMap(char const* name, int (&map)[256]) {
    iconv_t const cd = iconv_open("UTF-32LE", name);
    if (cd == iconv_t(-1)) return false;
    bool single = true;
    for (int b = 0; b < 256 && single; ++b) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(b);
        unsigned char out[16];
        char* from = &in;
        char* to = reinterpret_cast<char*>(out);
        std::size_t left = 1, room = sizeof out;
        if (iconv(cd, &from, &left, &to, &room) == std::size_t(-1)) {
            if (errno == EINVAL) single = false; // the start of a longer sequence
            map[b] = -1;
            continue;
        }
        if (sizeof out - room != 4) { // nothing, or more than one character
            map[b] = -1;
            continue;
        }
        std::uint32_t const c = out[0] | out[1] << 8 | out[2] << 16 | std::uint32_t(out[3]) << 24;
        map[b] = c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) ? -1 : static_cast<int>(c);
    }
    iconv_close(cd);
    return single;
}

int XMLCALL OnUnknownEncoding(void*, XML_Char const* name, XML_Encoding* info) {
    if (!name || !SingleByteMap(name, info->map)) return XML_STATUS_ERROR;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Where blanks come before the XML declaration in the first bytes of a document (after a
// byte-order mark), they move behind it, where they are allowed: the bytes keep their count,
// so every offset past the declaration stays. UTF-8 and UTF-16 of either order, with or
// without a mark. False where there is nothing to move.
bool DeclarationFirst(char* data, std::size_t size) {
    // The code unit's width, and which of its bytes holds an ASCII character.
    std::size_t start = 0, width = 1, low = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        start = 3;
    else if (size >= 2 &&
             (std::memcmp(data, "\xFF\xFE", 2) == 0 || std::memcmp(data, "\xFE\xFF", 2) == 0))
        start = 2, width = 2, low = data[0] == '\xFF' ? 0 : 1;
    else if (size >= 2 && (data[0] == '\0') != (data[1] == '\0'))
        width = 2, low = data[0] == '\0' ? 1 : 0;
    // The ASCII character of the unit at `at`, or 0 for any other.
    auto const ascii = [&](std::size_t at) -> char {
        if (at + width > size || (width == 2 && data[at + 1 - low] != '\0')) return '\0';
        return data[at + low];
    };
    auto const blank = [&](std::size_t at) {
        char const c = ascii(at);
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    std::size_t at = start;
    while (blank(at))
        at += width;
    if (at == start) return false;
    for (std::size_t i = 0; i < 5; ++i)
        if (ascii(at + i * width) != "<?xml"[i]) return false;
    if (!blank(at + 5 * width)) return false;
    for (std::size_t end = at + 6 * width; end + 2 * width <= size; end += width)
        if (ascii(end) == '?' && ascii(end + width) == '>') {
            std::rotate(data + start, data + at, data + end + 2 * width);
            return true;
        }
    return false;
}

} // namespace

Parse::Parse(std::unordered_set<std::string>& names, Deliver deliver, Window window,
             XML_Parser reuse)
    : deliver_(std::move(deliver)), owned_(reuse ? nullptr : NewParser()),
      parser_(reuse ? reuse : owned_.get()), namespaces_(names), window_(window),
      positioned_(window.skip || window.tags || window.end != UINT64_MAX) {
    if (!parser_ || (reuse && !XML_ParserReset(reuse, nullptr))) throw std::bad_alloc();
    XML_Parser p = parser_;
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

bool Parse::Feed(char const* data, std::size_t size, bool last) {
    if (!fed_) {
        fed_ = true;
        std::string head(data, std::min<std::size_t>(size, first_bytes));
        if (DeclarationFirst(head.data(), head.size())) {
            bool const all = head.size() == size;
            if (!FeedSome(head.data(), head.size(), last && all)) return Flushed(false);
            if (all) return Flushed(true);
            data += head.size();
            size -= head.size();
        }
    }
    while (size > INT_MAX / 2) {
        if (!FeedSome(data, INT_MAX / 2, false)) return Flushed(false);
        data += INT_MAX / 2;
        size -= INT_MAX / 2;
    }
    return Flushed(FeedSome(data, size, last));
}

bool Parse::FeedStream(std::istream& in) {
    int size = chunk_size;
    for (;;) {
        char* const buffer = static_cast<char*>(XML_GetBuffer(parser_, size));
        if (!buffer) throw std::bad_alloc();
        in.read(buffer, size);
        if (in.bad()) return Flushed(false);
        auto const got = static_cast<int>(in.gcount());
        if (!fed_) {
            fed_ = true;
            DeclarationFirst(buffer, static_cast<std::size_t>(got));
        }
        bool const last = got < size;
        std::uint64_t const before = events_;
        if (XML_ParseBuffer(parser_, got, last) != XML_STATUS_OK) return Flushed(Failed());
        if (last) return Flushed(true);
        size = events_ != before ? chunk_size : std::min(size, max_chunk_size / 4) * 4;
    }
}

bool Parse::FeedSome(char const* data, std::size_t size, bool last) {
    if (XML_Parse(parser_, data, static_cast<int>(size), last) != XML_STATUS_OK) return Failed();
    return true;
}

bool Parse::Failed() {
    if (failure_) std::rethrow_exception(failure_);
    XML_Parser const p = parser_;
    if (reason_.empty()) reason_ = XML_ErrorString(XML_GetErrorCode(p));
    reason_ += " at line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(p) + 1);
    return false;
}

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
    XML_StopParser(parser_, XML_FALSE);
}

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

std::uint32_t Parse::Keep(char const* text) {
    auto const at = static_cast<std::uint32_t>(batch_.text.size());
    // With its null character in one append: a long value is copied once.
    batch_.text.append(text, std::strlen(text) + 1);
    return at;
}

// The end of an empty element comes where its tag ends, with no bytes of its own: it lies
// within the tag.
bool Parse::Skipped() const {
    auto at = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_));
    if (at > 0 && XML_GetCurrentByteCount(parser_) == 0) --at;
    return at < window_.skip;
}

void XMLCALL Parse::OnStart(void* data, XML_Char const* name, XML_Char const** attributes) {
    Parse& p = Of(data);
    ++p.events_;
    bool recorded = true;
    if (p.positioned_) {
        XML_Parser const parser = p.parser_;
        auto const at = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
        if (at == p.window_.end) {
            p.ended_ = true;
            return p.Stop();
        }
        recorded = at >= p.window_.skip;
        if (p.window_.tags)
            p.tags_.emplace_back(at, static_cast<std::uint32_t>(XML_GetCurrentByteCount(parser)));
    }
    if (++p.depth_ > MaxElementDepth) return p.Stop("elements nested too deeply");
    p.Guard([&] {
        Batch& b = p.batch_;
        auto const first = static_cast<std::uint32_t>(b.attributes.size());
        std::string const* resolved = nullptr;
        bool const started = p.namespaces_.Start(
            name, attributes, resolved, [&](std::string const& n, char const* value) {
                if (recorded) b.attributes.push_back({&n, p.Keep(value)});
            });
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
    if (p.stopped_) return;
    bool const recorded = !p.positioned_ || !p.Skipped();
    if (p.window_.tags) p.tags_.pop_back();
    p.Guard([&] {
        if (recorded) p.batch_.events.push_back({p.namespaces_.End(), 0, Batch::no_count});
        return true;
    });
    p.namespaces_.Leave();
}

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
    ++Of(data).events_;
}

void XMLCALL Parse::OnDeclaration(void* data, XML_Char const*, XML_Char const* encoding, int) {
    if (!encoding) return;
    std::string_view const e(encoding);
    Of(data).utf8_ = e.size() == 5 && (e[0] | 0x20) == 'u' && (e[1] | 0x20) == 't' &&
                     (e[2] | 0x20) == 'f' && e.substr(3) == "-8";
}

void XMLCALL Parse::OnDoctype(void* data, XML_Char const*, XML_Char const*, XML_Char const*, int) {
    Of(data).Stop("document type declarations are not read");
}

void XMLCALL Parse::OnEntity(void* data, XML_Char const*, int, XML_Char const*, int,
                             XML_Char const*, XML_Char const*, XML_Char const*, XML_Char const*) {
    Of(data).Stop("entity declarations are not read");
}

} // namespace Orvex::Spreadsheet::XMLReader::Sax
