#include <orvex/spreadsheetml/sax.hpp>

#include <orvex/expression/engine_threads.hpp>
#include <orvex/expression/per_process.hpp>

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <iconv.h>
#include <sched.h>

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

constexpr int chunk_size = 64 * 1024;
constexpr int max_chunk_size = 1 << 30;

// Namespace declarations in scope, and the names they give. Expat reads plain qualified
// names (its own namespace processing costs a third of its time); the names resolve here,
// through a cache that holds while no declaration comes or goes.
class Namespaces {
public:
    // Resolved names are kept in `names`: they stay while it does.
    explicit Namespaces(std::unordered_set<std::string>& names) : names_(names) {
        elements_.reserve(max_cached);
        attributes_.reserve(max_cached);
    }

    // Takes the element's declarations and resolves its name into `name` and its attributes'
    // names, handing each attribute to `attribute(name, value)` in document order: names stay
    // as long as the kept names, values until expat goes on. False for an unbound prefix, a
    // malformed declaration or an attribute named twice.
    template <class Attribute>
    bool Start(char const* qualified, char const* const* raw, std::string const*& name,
               Attribute&& attribute) {
        unsigned declared = 0;
        for (char const* const* a = raw; *a; a += 2) {
            if (!IsDeclaration(*a)) continue;
            std::string_view const prefix = (*a)[5] ? std::string_view(*a + 6) : "";
            std::string_view const uri = a[1];
            if (!Declarable(prefix, uri)) return false;
            bound_[std::string(prefix)].emplace_back(uri);
            declaredPrefixes_.emplace_back(prefix);
            ++declared;
        }
        if (declared) Forget();
        std::size_t const depth = std::min<std::size_t>(open_.size(), max_hinted);
        Name const* const element = Find(qualified, elements_, true, elementHints_[depth]);
        if (!element) return false;
        name = element->resolved;
        declared_.push_back(declared);
        open_.push_back(name);
        // Only names with a prefix can meet under two spellings.
        std::string const* prefixed[8];
        unsigned count = 0;
        bool many = false;
        std::uint8_t* const hints = attributeHints_[depth].data();
        std::uint8_t spare = 0;
        for (char const* const* a = raw; *a; a += 2) {
            if (declared && IsDeclaration(*a)) continue;
            std::size_t const at = static_cast<std::size_t>(a - raw) / 2;
            Name const* const n =
                Find(*a, attributes_, false, at < hinted_attributes ? hints[at] : spare);
            if (!n) return false;
            if (n->prefixed) {
                for (unsigned i = 0; i < count; ++i)
                    if (prefixed[i] == n->resolved) return false;
                if (count < std::size(prefixed))
                    prefixed[count++] = n->resolved;
                else
                    many = true;
            }
            attribute(*n->resolved, a[1]);
        }
        return !many || Distinct(raw);
    }

    // The name of the element that ends: the one its start resolved.
    std::string const* End() const { return open_.back(); }

    // Leaves the element: its declarations go.
    void Leave() {
        unsigned const declared = declared_.back();
        declared_.pop_back();
        open_.pop_back();
        if (!declared) return;
        for (unsigned i = 0; i < declared; ++i) {
            auto const b = bound_.find(declaredPrefixes_.back());
            b->second.pop_back();
            if (b->second.empty()) bound_.erase(b);
            declaredPrefixes_.pop_back();
        }
        Forget();
    }

private:
    static constexpr std::size_t max_cached = 32;
    static constexpr std::size_t max_hinted = 16, hinted_attributes = 4;
    static constexpr char const* xml_uri = "http://www.w3.org/XML/1998/namespace";

    static bool Declarable(std::string_view prefix, std::string_view uri) {
        if (prefix == "xmlns" || uri == "http://www.w3.org/2000/xmlns/") return false;
        if ((prefix == "xml") != (uri == xml_uri)) return false;
        return prefix.empty() || !uri.empty();
    }

    void Forget() {
        elements_.clear();
        attributes_.clear();
    }

    static bool IsDeclaration(char const* name) {
        return name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 &&
               (name[5] == ':' || name[5] == '\0');
    }

    // Names are short, and most differ early: no call for each.
    static bool Same(char const* a, char const* b) {
        for (; *a == *b; ++a, ++b)
            if (!*a) return true;
        return false;
    }

    struct Name {
        std::string qualified;
        std::string const* resolved;
        bool prefixed;
    };

    // The name resolved: "uri|local", or the name alone in no namespace; null for a prefix not
    // bound. An attribute without a prefix is in no namespace; an element takes the default one.
    // `hint` is where the name last found in the same place was: mostly the one again.
    Name const* Find(char const* qualified, std::vector<Name>& cache, bool element,
                     std::uint8_t& hint) {
        if (hint < cache.size() && Same(cache[hint].qualified.c_str(), qualified))
            return &cache[hint];
        // A document uses few names: a short list finds them fastest.
        for (std::size_t i = 0; i < cache.size(); ++i)
            if (Same(cache[i].qualified.c_str(), qualified)) {
                hint = static_cast<std::uint8_t>(i);
                return &cache[i];
            }
        std::string_view const key(qualified);
        std::string_view prefix, local = key;
        if (std::size_t const colon = key.find(':'); colon != std::string::npos) {
            prefix = local.substr(0, colon);
            local = local.substr(colon + 1);
            if (prefix.empty() || local.empty() || local.find(':') != std::string_view::npos)
                return nullptr;
        }
        std::string_view uri;
        if (prefix == "xml") {
            uri = xml_uri;
        } else if (element || !prefix.empty()) {
            auto const b = bound_.find(std::string(prefix));
            if (b != bound_.end())
                uri = b->second.back();
            else if (!prefix.empty())
                return nullptr;
        }
        std::string resolved = uri.empty() ? std::string(local) : std::string(uri);
        if (!uri.empty()) resolved.append(1, '|').append(local);
        std::string const* const kept = &*names_.insert(std::move(resolved)).first;
        // Past the list's bound a name is found again each time, in a slot of its own.
        if (cache.size() == max_cached) cache.pop_back();
        cache.push_back({std::string(key), kept, !prefix.empty()});
        hint = static_cast<std::uint8_t>(cache.size() - 1);
        return &cache.back();
    }

    // No two attributes of one element resolve to the same name (a kept name is one text).
    bool Distinct(char const* const* raw) {
        std::vector<std::string const*> names;
        std::uint8_t hint = 0;
        for (char const* const* a = raw; *a; a += 2)
            if (!IsDeclaration(*a)) names.push_back(Find(*a, attributes_, false, hint)->resolved);
        std::sort(names.begin(), names.end());
        return std::adjacent_find(names.begin(), names.end()) == names.end();
    }

    // Each prefix's URIs, innermost last ("" for the default namespace).
    std::unordered_map<std::string, std::vector<std::string>> bound_;
    std::vector<std::string> declaredPrefixes_; // in document order
    std::vector<unsigned> declared_;            // how many, per open element
    std::vector<std::string const*> open_;      // the open elements' names
    // The names last resolved under the bindings in force.
    std::vector<Name> elements_, attributes_;
    // By depth (the deepest share one): where the last element's name was found, and its
    // first attributes'.
    std::array<std::uint8_t, max_hinted + 1> elementHints_{};
    std::array<std::array<std::uint8_t, hinted_attributes>, max_hinted + 1> attributeHints_{};
    std::unordered_set<std::string>& names_;
};

// What expat reads, recorded as it comes: a batch of events for the handler. Names point
// at resolved texts that stay for the whole parse; values and text are copied.
struct Batch {
    // A start has a name and its attributes; an end a name and no count; a text no name.
    static constexpr std::uint32_t no_count = UINT32_MAX;
    struct Event {
        std::string const* name;
        std::uint32_t offset; // start: first attribute; text: where in `text`
        std::uint32_t size;   // start: attribute count; text: length; end: no_count
    };
    struct Attribute {
        std::string const* name;
        std::uint32_t value; // where in `text`, ended by a null character
    };

    static constexpr std::size_t most_events = 16384, most_text = 512 * 1024;

    // A batch grows as it fills: a short document costs little. The pipeline's batches
    // are used again, so a long one grows them once.
    Batch() = default;
    bool Full() const { return events.size() >= most_events || text.size() >= most_text; }
    void Clear() {
        events.clear();
        attributes.clear();
        text.clear();
    }

    std::vector<Event> events;
    std::vector<Attribute> attributes;
    std::string text;
};

// Hands the recorded events to the handler. False once it refused one; its exception
// goes through.
class Replay {
public:
    explicit Replay(SAXHandler& handler) : handler_(handler) {}

    bool operator()(Batch const& batch) {
        for (Batch::Event const& e : batch.events) {
            if (!e.name) {
                if (!handler_.Characters(std::string_view(batch.text.data() + e.offset, e.size)))
                    return false;
            } else if (e.size == Batch::no_count) {
                if (!handler_.EndElement(*e.name)) return false;
            } else {
                attributes_.clear();
                for (std::uint32_t i = 0; i < e.size; ++i) {
                    Batch::Attribute const& a = batch.attributes[e.offset + i];
                    attributes_.push_back(a.name->c_str());
                    attributes_.push_back(batch.text.data() + a.value);
                }
                attributes_.push_back(nullptr);
                if (!handler_.StartElement(*e.name, attributes_.data())) return false;
            }
        }
        return true;
    }

private:
    SAXHandler& handler_;
    std::vector<char const*> attributes_;
};

// What of its input a parse records, by byte offset: events from `skip` on (what comes
// before is still read, for its namespaces and nesting). A start tag at `end` ends the parse
// as if the input ended there. With `tags`, the parse keeps where each open element's start
// tag lies.
struct Window {
    std::uint64_t skip = 0;
    std::uint64_t end = UINT64_MAX;
    bool tags = false;
};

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
// so every offset past the declaration stays. False where there is nothing to move.
bool DeclarationFirst(char* data, std::size_t size) {
    std::size_t start = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    std::size_t at = start;
    while (at < size &&
           (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n'))
        ++at;
    if (at == start || size - at < 6 || std::memcmp(data + at, "<?xml", 5) != 0 ||
        !(data[at + 5] == ' ' || data[at + 5] == '\t' || data[at + 5] == '\r' ||
          data[at + 5] == '\n'))
        return false;
    char const* const end = static_cast<char const*>(memmem(data + at, size - at, "?>", 2));
    if (!end) return false;
    std::rotate(data + start, data + at, data + (end - data) + 2);
    return true;
}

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
          XML_Parser reuse = nullptr)
        : deliver_(std::move(deliver)), owned_(reuse ? nullptr : XML_ParserCreate(nullptr)),
          parser_(reuse ? reuse : owned_.get()), namespaces_(names), window_(window),
          positioned_(window.skip || window.tags || window.end != UINT64_MAX) {
        if (!parser_ || (reuse && !XML_ParserReset(reuse, nullptr))) throw std::bad_alloc();
        XML_Parser p = parser_;
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &Parse::OnStart, &Parse::OnEnd);
        XML_SetCharacterDataHandler(p, &Parse::OnText);
        XML_SetXmlDeclHandler(p, &Parse::OnDeclaration);
        XML_SetStartDoctypeDeclHandler(p, &Parse::OnDoctype);
        XML_SetEntityDeclHandler(p, &Parse::OnEntity);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetUnknownEncodingHandler(p, &OnUnknownEncoding, nullptr);
    }

    // Whether the parse met its window's end, between two tokens.
    bool Ended() const { return ended_; }
    // The open elements' start tags, outermost first (with `tags`).
    std::vector<Tag> const& Tags() const { return tags_; }
    // Whether the document's declaration leaves its encoding UTF-8.
    bool Utf8() const { return utf8_; }
    // Exchanges the batch being filled (an empty one) for another.
    void SwapBatch(Batch& other) { std::swap(batch_, other); }

    // Feeds one piece; false once the parse has failed.
    bool Feed(char const* data, std::size_t size, bool last) {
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

    // Reads the stream through expat's own buffer. Expat reads a token that a piece leaves
    // unfinished again from its start with the next piece: while pieces bring no event, each
    // is twice the one before, so a token of any length costs in proportion to it.
    bool FeedStream(std::istream& in) {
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
            size = events_ != before ? chunk_size : std::min(2 * size, max_chunk_size);
        }
    }

    // Why the text is not well-formed, with the line and column; empty when it was read.
    std::string const& Reason() const { return reason_; }

    struct Free {
        void operator()(XML_Parser p) const { XML_ParserFree(p); }
    };

private:
    bool FeedSome(char const* data, std::size_t size, bool last) {
        if (XML_Parse(parser_, data, static_cast<int>(size), last) != XML_STATUS_OK)
            return Failed();
        return true;
    }

    bool Failed() {
        if (failure_) std::rethrow_exception(failure_);
        XML_Parser const p = parser_;
        if (reason_.empty()) reason_ = XML_ErrorString(XML_GetErrorCode(p));
        reason_ += " at line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                   std::to_string(XML_GetCurrentColumnNumber(p) + 1);
        return false;
    }

    // Whatever was recorded goes out, the events before a failure too, unless the handler
    // stopped the parse.
    bool Flushed(bool parsed) {
        if (!refused_ && !batch_.events.empty()) {
            refused_ = !deliver_(batch_);
            batch_.Clear();
        }
        return parsed && !stopped_ && !refused_;
    }

    // why: what Failed() reports for a stop of the parse's own.
    void Stop(char const* why = nullptr) {
        if (stopped_) return;
        stopped_ = true;
        if (why) reason_ = why;
        XML_StopParser(parser_, XML_FALSE);
    }

    template <class F>
    void Guard(F call) noexcept {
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

    std::uint32_t Keep(std::string_view text) {
        auto const at = static_cast<std::uint32_t>(batch_.text.size());
        batch_.text.append(text).push_back('\0');
        return at;
    }

    static Parse& Of(void* data) { return *static_cast<Parse*>(data); }

    // Whether the event expat is at lies before the window's first byte. The end of an empty
    // element comes where its tag ends, with no bytes of its own: it lies within the tag.
    bool Skipped() const {
        auto at = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_));
        if (at > 0 && XML_GetCurrentByteCount(parser_) == 0) --at;
        return at < window_.skip;
    }

    static void XMLCALL OnStart(void* data, XML_Char const* name, XML_Char const** attributes) {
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
                p.tags_.emplace_back(at,
                                     static_cast<std::uint32_t>(XML_GetCurrentByteCount(parser)));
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

    static void XMLCALL OnEnd(void* data, XML_Char const*) {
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

    static void XMLCALL OnText(void* data, XML_Char const* text, int length) {
        Parse& p = Of(data);
        ++p.events_;
        if (p.positioned_ && p.Skipped()) return;
        p.Guard([&] {
            // Text that goes on is joined to the piece before it.
            std::vector<Batch::Event>& events = p.batch_.events;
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

    static void XMLCALL OnDeclaration(void* data, XML_Char const*, XML_Char const* encoding, int) {
        if (!encoding) return;
        std::string_view const e(encoding);
        Of(data).utf8_ = e.size() == 5 && (e[0] | 0x20) == 'u' && (e[1] | 0x20) == 't' &&
                         (e[2] | 0x20) == 'f' && e.substr(3) == "-8";
    }

    static void XMLCALL OnDoctype(void* data, XML_Char const*, XML_Char const*, XML_Char const*,
                                  int) {
        Of(data).Stop("document type declarations are not read");
    }

    static void XMLCALL OnEntity(void* data, XML_Char const*, int, XML_Char const*, int,
                                 XML_Char const*, XML_Char const*, XML_Char const*,
                                 XML_Char const*) {
        Of(data).Stop("entity declarations are not read");
    }

    Deliver deliver_;
    std::unique_ptr<XML_ParserStruct, Free> owned_;
    XML_Parser parser_;
    Namespaces namespaces_;
    Window const window_;
    bool const positioned_; // the window asks for each event's offset
    std::vector<Tag> tags_;
    Batch batch_;
    std::exception_ptr failure_;
    std::string reason_;
    unsigned depth_ = 0;
    std::uint64_t events_ = 0; // starts, ends and texts so far
    bool stopped_ = false;
    bool refused_ = false; // the handler took no more, or an exception is under way
    bool ended_ = false;   // at the window's end
    bool utf8_ = true;
    bool fed_ = false; // the document's first bytes have come
    // Where the document's first bytes are looked at for blanks before the declaration.
    static constexpr std::size_t first_bytes = 4096;
};

// Threads kept for the parses to come: starting threads costs more than parsing a short
// document. A task runs on an idle thread, or on a new one. The threads stay, idle, until
// the process ends (the object is never destroyed: its threads may outlive static objects).
class Threads {
public:
    static Threads& Shared() { return Expression::per_process<Threads>(); }

    // `ended` runs after the task and what it holds are gone: a caller that waits for it
    // finds every allocation the task made in its name given back.
    void Run(std::function<void()> task, std::function<void()> ended) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back({std::move(task), std::move(ended)});
        if (tasks_.size() <= idle_) {
            waiting_.notify_one();
            return;
        }
        try {
            std::thread([this] { Serve(); }).detach();
        } catch (...) {
            tasks_.pop_back();
            throw;
        }
    }

private:
    [[noreturn]] void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (tasks_.empty()) {
                ++idle_;
                waiting_.wait(lock);
                --idle_;
            }
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task.work();
            task.work = nullptr;
            task.ended();
            lock.lock();
        }
    }

    struct Task {
        std::function<void()> work, ended;
    };

    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<Task> tasks_;
    std::size_t idle_ = 0;
};

// A stream parsed on a kept thread while the handler takes what it read: batches
// pass through a short queue, so the two run side by side in bounded memory. The handler
// sees the events from byte `skip` of the stream on.
class Pipeline {
public:
    Pipeline(std::istream& in, SAXHandler& handler, std::uint64_t skip = 0) : replay_(handler) {
        Threads::Shared().Run([this, &in, skip] { Read(in, skip); },
                              [this] {
                                  std::lock_guard<std::mutex> lock(mutex_);
                                  ended_ = true;
                                  changed_.notify_all();
                              });
    }
    Pipeline(Pipeline const&) = delete;
    Pipeline& operator=(Pipeline const&) = delete;
    ~Pipeline() { Cancel(); }

    // reason: as ParseStream's.
    bool Run(std::string* reason) {
        for (;;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
                if (ready_.empty()) break;
                batch = std::move(ready_.front());
                ready_.pop_front();
            }
            changed_.notify_all();
            bool accepted = false;
            try {
                accepted = replay_(*batch);
            } catch (...) {
                Cancel();
                throw;
            }
            if (!accepted) {
                Cancel();
                return false;
            }
            batch->Clear();
            std::lock_guard<std::mutex> lock(mutex_);
            spare_.push_back(std::move(batch));
        }
        if (failure_) std::rethrow_exception(failure_);
        if (reason) *reason = reason_;
        return parsed_;
    }

private:
    static constexpr std::size_t max_ready = 4;

    void Read(std::istream& in, std::uint64_t skip) {
        bool parsed = false;
        std::string reason;
        std::exception_ptr failure;
        try {
            Window window;
            window.skip = skip;
            Parse parse(
                names_, [this](Batch& batch) { return Hand(batch); }, window);
            parsed = parse.FeedStream(in);
            reason = parse.Reason();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        parsed_ = parsed;
        reason_ = std::move(reason);
        failure_ = failure;
    }

    // The parse's full batch goes to the queue, swapped for an empty one; false once the
    // handler stopped.
    bool Hand(Batch& batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ready_.size() < max_ready || cancelled_; });
        if (cancelled_) return false;
        std::unique_ptr<Batch> next;
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        } else {
            next = std::make_unique<Batch>();
        }
        std::swap(*next, batch);
        ready_.push_back(std::move(next));
        changed_.notify_all();
        return true;
    }

    void Cancel() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return ended_; });
    }

    Replay replay_;
    std::unordered_set<std::string> names_; // filled by the reading thread; read by both
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> ready_;
    std::vector<std::unique_ptr<Batch>> spare_;
    std::exception_ptr failure_;
    std::string reason_;
    bool parsed_ = false, cancelled_ = false;
    bool ended_ = false; // the reading task is gone, its outcome kept
};

// Where a row's start tag ("<Row" or "<p:Row") begins at or after `from` (which is past the
// text's start); npos for none. A guess only: a comment or a CDATA section may hold the same
// text, as the parse finds out.
std::size_t RowStart(std::string_view text, std::size_t from) {
    auto const name_byte = [](char c) {
        auto const u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '-' || c == '.' || u >= 0x80;
    };
    for (std::size_t at = from; (at = text.find("Row", at)) != std::string_view::npos; at += 3) {
        if (at == 0) continue;
        if (at + 3 >= text.size()) break;
        char const after = text[at + 3];
        if (after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != '>' &&
            after != '/')
            continue;
        if (text[at - 1] == '<') return at - 1;
        if (text[at - 1] != ':') continue;
        std::size_t b = at - 1;
        std::size_t const limit = b > 64 ? b - 64 : 0;
        while (b > limit && name_byte(text[b - 1]))
            --b;
        if (b > from && b < at - 1 && text[b - 1] == '<') return b - 1;
    }
    return std::string_view::npos;
}

// The processors this process may run on.
unsigned Processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// A long stream read in pieces parsed side by side. Every piece after the first begins where
// a row's start tag seems to, and is parsed inside copies of the start tags of the elements
// open there, as the pieces parsed before it suggest. The handler takes the pieces in order,
// each once the piece before it has confirmed its start: that one ended between two tokens,
// inside exactly the start tags the next was parsed in, and the document's root still open.
// A piece parsed inside the wrong tags is parsed again. A piece that cannot be confirmed (a
// comment that holds a row's start tag, a document that is not well-formed or not in UTF-8, a
// stretch too long without a row) hands the rest to one parse from the start of the document,
// which shows the handler only what the pieces had not.
class Pieces {
public:
    enum class Outcome { parsed, refused, takeover };

    // head: the stream's first bytes, already read.
    Pieces(std::istream& in, SAXHandler& handler, std::string head, StreamOptions const& options)
        : in_(in), replay_(handler), size_(std::max<std::size_t>(options.piece, 64)),
          workers_(options.workers), pending_(std::move(head)), own_(workers_ + 1) {}
    Pieces(Pieces const&) = delete;
    Pieces& operator=(Pieces const&) = delete;
    ~Pieces() { Cancel(); }

    // The document through the handler; `from` is the first byte of the stream the handler
    // has not seen from the pieces. The handler's exception goes through.
    Outcome Run(std::uint64_t& from) {
        from = 0;
        Start([this] { Split(); });
        for (unsigned i = 0; i < workers_; ++i)
            Start([this, i] { Work(own_[i]); });
        std::vector<std::string> open; // the start tags open where the next piece begins
        for (bool first = true;; first = false) {
            Piece* piece = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                forHandler_.wait(lock, [&] {
                    return (!pieces_.empty() && pieces_.front()->parsed) ||
                           (pieces_.empty() && split_);
                });
                if (pieces_.empty()) {
                    if (splitFailure_) std::rethrow_exception(splitFailure_);
                    return Outcome::takeover;
                }
                piece = pieces_.front().get();
            }
            if (piece->failure) std::rethrow_exception(piece->failure);
            if (!first && piece->open != open) {
                ParsePiece(*piece, open, own_.back());
                // The workers guessed wrong (a new sheet began): the pieces to come are
                // guessed from this one's end.
                std::lock_guard<std::mutex> lock(mutex_);
                if (piece->clean && !piece->last) {
                    guess_ = piece->end;
                    guessedAt_ = std::max(guessedAt_, piece->at);
                }
            }
            if (piece->failure) std::rethrow_exception(piece->failure);
            if (!piece->clean) return Outcome::takeover;
            for (auto const& batch : piece->batches)
                if (!replay_(*batch)) return Outcome::refused;
            from = piece->at + piece->raw.size();
            if (piece->last) return Outcome::parsed;
            open = std::move(piece->end);
            for (auto& batch : piece->batches)
                Recycle(std::move(batch));
            std::lock_guard<std::mutex> lock(mutex_);
            spareText_.push_back(std::move(piece->raw));
            pieces_.pop_front();
            forSplitter_.notify_one();
        }
    }

private:
    // What a thread parses with: its names stay while its batches do; its parser's buffer
    // serves each piece.
    struct Worker {
        std::unordered_set<std::string> names;
        std::unique_ptr<XML_ParserStruct, Parse::Free> parser;
    };

    struct Piece {
        std::uint64_t at = 0; // its first byte's offset in the stream
        std::string raw;
        bool first = false, last = false;
        bool parsed = false;                // once, by a worker
        bool clean = false;                 // confirms where the next piece begins
        std::vector<std::string> open, end; // the start tags open where it begins, ends
        std::vector<std::unique_ptr<Batch>> batches;
        std::exception_ptr failure;
    };

    static constexpr char const marker[] = "<_/>";

    // Parses a piece inside the given start tags: a start tag just past it (the marker) shows
    // it ended between two tokens.
    void ParsePiece(Piece& piece, std::vector<std::string> open, Worker& worker) {
        piece.open = std::move(open);
        piece.end.clear();
        piece.clean = false;
        piece.failure = nullptr;
        for (auto& batch : piece.batches)
            Recycle(std::move(batch));
        piece.batches.clear();
        try {
            std::size_t wrapper = 0;
            for (auto const& tag : piece.open)
                wrapper += tag.size();
            Window window;
            window.skip = wrapper;
            window.tags = !piece.last;
            if (!piece.last) window.end = wrapper + piece.raw.size();
            if (!worker.parser) worker.parser.reset(XML_ParserCreate(nullptr));
            if (!worker.parser) throw std::bad_alloc();
            Parse parse(
                worker.names,
                [&](Batch& batch) {
                    piece.batches.push_back(SpareBatch());
                    std::swap(*piece.batches.back(), batch);
                    return true;
                },
                window, worker.parser.get());
            // The parse fills batches from the spares, and gives its own back (one that throws
            // lets it go).
            std::unique_ptr<Batch> own = SpareBatch();
            parse.SwapBatch(*own);
            bool fed = true;
            for (auto const& tag : piece.open)
                fed = fed && parse.Feed(tag.data(), tag.size(), false);
            fed = fed && parse.Feed(piece.raw.data(), piece.raw.size(), piece.last);
            if (piece.last) {
                piece.clean = fed;
            } else {
                if (fed) parse.Feed(marker, sizeof marker - 1, false);
                piece.clean = parse.Ended() && !parse.Tags().empty();
            }
            parse.SwapBatch(*own);
            Recycle(std::move(own));
            if (piece.first && (!parse.Utf8() || Wide(piece.raw))) piece.clean = false;
            if (!piece.clean || piece.last) return;
            for (auto const& [at, size] : parse.Tags()) {
                if (at < wrapper)
                    piece.end.push_back(piece.open[piece.end.size()]);
                else
                    piece.end.emplace_back(piece.raw, at - wrapper, size);
            }
        } catch (...) {
            piece.failure = std::current_exception();
        }
    }

    // A document that starts as UTF-16 does.
    static bool Wide(std::string const& raw) {
        return raw.size() < 2 || raw[0] == '\0' || raw[1] == '\0' ||
               (raw[0] == '\xFE' && raw[1] == '\xFF') || (raw[0] == '\xFF' && raw[1] == '\xFE');
    }

    // A new batch comes at the size a piece fills (its memory untouched until used): grown
    // by doubling, it would free on one thread what another allocated, and the freed memory
    // would be given back to the system and asked for again.
    std::unique_ptr<Batch> SpareBatch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (spareBatches_.empty()) {
            lock.unlock();
            auto batch = std::make_unique<Batch>();
            batch->events.reserve(std::min(Batch::most_events + 1, size_ / 8));
            batch->attributes.reserve(std::min(Batch::most_events, size_ / 16));
            batch->text.reserve(std::min(Batch::most_text, size_) + 4096);
            return batch;
        }
        auto batch = std::move(spareBatches_.back());
        spareBatches_.pop_back();
        return batch;
    }

    void Recycle(std::unique_ptr<Batch> batch) {
        if (!batch) return;
        batch->Clear();
        std::lock_guard<std::mutex> lock(mutex_);
        spareBatches_.push_back(std::move(batch));
    }

    // Cuts the stream into pieces. Until the first piece is parsed no other goes to the
    // workers: its end is every later piece's first guess.
    void Split() {
        std::uint64_t at = 0;
        bool first = true;
        try {
            std::size_t searched = 0; // of pending_, for a row's start
            bool eof = false;
            for (;;) {
                std::size_t cut = std::string::npos;
                for (;;) {
                    if (pending_.size() >= size_) {
                        cut = RowStart(pending_, std::max(searched, size_ / 2));
                        if (cut != std::string::npos) break;
                        searched = pending_.size() > 8 ? pending_.size() - 8 : 0;
                    }
                    if (eof) break;
                    if (pending_.size() > 16 * size_ + (4 << 20)) {
                        Stop();
                        return;
                    }
                    std::size_t const old = pending_.size();
                    pending_.resize(old + read_);
                    in_.read(&pending_[old], static_cast<std::streamsize>(read_));
                    pending_.resize(old + static_cast<std::size_t>(in_.gcount()));
                    if (in_.bad()) {
                        Stop();
                        return;
                    }
                    eof = pending_.size() < old + read_;
                }
                bool const last = cut == std::string::npos;
                auto piece = std::make_unique<Piece>();
                piece->at = at;
                piece->first = first;
                piece->last = last;
                std::string next = SpareText();
                if (!last) next.assign(pending_, cut, std::string::npos), pending_.resize(cut);
                piece->raw = std::move(pending_);
                pending_ = std::move(next);
                at += piece->raw.size();
                searched = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    forSplitter_.wait(
                        lock, [&] { return cancelled_ || pieces_.size() < 2 * workers_ + 2; });
                    if (!first)
                        forSplitter_.wait(
                            lock, [&] { return cancelled_ || !guess_.empty() || refused_; });
                    if (cancelled_ || refused_) {
                        split_ = true;
                        forHandler_.notify_one();
                        return;
                    }
                    queue_.push_back(piece.get());
                    pieces_.push_back(std::move(piece));
                    forWorkers_.notify_one();
                }
                if (last) return Stop();
                first = false;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            splitFailure_ = std::current_exception();
            split_ = true;
            forHandler_.notify_one();
        }
    }

    std::string SpareText() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spareText_.empty()) return {};
        std::string text = std::move(spareText_.back());
        spareText_.pop_back();
        text.clear();
        return text;
    }

    // No more pieces.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        split_ = true;
        forHandler_.notify_one();
    }

    void Work(Worker& worker) {
        for (;;) {
            Piece* piece = nullptr;
            std::vector<std::string> guess;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                forWorkers_.wait(lock, [&] { return cancelled_ || !queue_.empty(); });
                if (cancelled_) return;
                piece = queue_.front();
                queue_.pop_front();
                if (!piece->first) guess = guess_;
            }
            ParsePiece(*piece, std::move(guess), worker);
            std::lock_guard<std::mutex> lock(mutex_);
            piece->parsed = true;
            // Only a piece parsed inside the current guess may change it: one parsed inside a
            // guess found wrong would bring that guess back.
            if (piece->clean && !piece->last && piece->at >= guessedAt_ && piece->open == guess_) {
                guess_ = piece->end;
                guessedAt_ = piece->at;
            }
            if (piece->first && !piece->clean) refused_ = true;
            forHandler_.notify_one();
            forSplitter_.notify_one();
        }
    }

    void Cancel() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        forHandler_.notify_all();
        forWorkers_.notify_all();
        forSplitter_.notify_all();
        std::unique_lock<std::mutex> lock(mutex_);
        forHandler_.wait(lock, [&] { return running_ == 0; });
    }

    // Runs the task on a kept thread; Cancel waits for it.
    void Start(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++running_;
        }
        try {
            Threads::Shared().Run(std::move(task), [this] {
                std::lock_guard<std::mutex> lock(mutex_);
                --running_;
                forHandler_.notify_all();
            });
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            throw;
        }
    }

    std::istream& in_;
    Replay replay_;
    std::size_t const size_;
    std::size_t const read_ = std::clamp<std::size_t>(size_ / 4, 4096, 65536); // at once
    unsigned const workers_;
    std::string pending_; // read, not yet cut (the splitter's)
    // Each worker's, and the handler's thread's last.
    std::vector<Worker> own_;
    unsigned running_ = 0; // tasks started, not yet ended

    std::mutex mutex_;
    // What the handler's thread, the workers and the splitter wait for.
    std::condition_variable forHandler_, forWorkers_, forSplitter_;
    std::deque<std::unique_ptr<Piece>> pieces_; // cut, not yet taken by the handler
    std::deque<Piece*> queue_;                  // cut, not yet parsed
    std::vector<std::unique_ptr<Batch>> spareBatches_;
    std::vector<std::string> spareText_;
    std::vector<std::string> guess_; // the end of the latest piece parsed cleanly, or none yet
    std::uint64_t guessedAt_ = 0;
    bool refused_ = false; // the first piece did not parse cleanly
    bool split_ = false;   // the splitter has stopped
    std::exception_ptr splitFailure_;
    bool cancelled_ = false;
};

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
    if (start == std::streampos(-1)) return Pipeline(in, handler).Run(reason);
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
        Pieces pieces(in, handler, std::move(head), bounded);
        Pieces::Outcome const outcome = pieces.Run(from);
        if (options.pieced) *options.pieced = from;
        switch (outcome) {
        case Pieces::Outcome::parsed:
            if (reason) reason->clear();
            return true;
        case Pieces::Outcome::refused:
            return false;
        case Pieces::Outcome::takeover:
            break;
        }
    }
    in.clear();
    in.seekg(start);
    if (!in) return false;
    return Pipeline(in, handler, from).Run(reason);
}

bool ParseText(std::string_view text, SAXHandler& handler, std::string* reason) {
    return ParseHere(handler, reason,
                     [&](Parse& parse) { return parse.Feed(text.data(), text.size(), true); });
}

} // namespace Orvex::Spreadsheet::XMLReader
