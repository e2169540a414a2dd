#include <orvex/spreadsheetml/sax.hpp>

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <istream>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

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

// Namespace declarations in scope, and the names they give. Expat reads plain qualified
// names (its own namespace processing costs a third of its time); the names resolve here,
// through a cache that holds while no declaration comes or goes.
class Namespaces {
public:
    // Takes the element's declarations and resolves its name and attributes into `name` and
    // `attributes` (name, value, ..., null), which hold until the next call. False for an
    // unbound prefix, a malformed declaration or an attribute named twice.
    bool Start(char const* qualified, char const* const* raw, char const*& name,
               std::vector<char const*>& attributes) {
        unsigned declared = 0;
        for (char const* const* a = raw; *a; a += 2) {
            if (std::strncmp(*a, "xmlns", 5) != 0 || ((*a)[5] != ':' && (*a)[5] != '\0'))
                continue;
            std::string_view const prefix = (*a)[5] ? std::string_view(*a + 6) : "";
            std::string_view const uri = a[1];
            if (!Declarable(prefix, uri)) return false;
            bound_[std::string(prefix)].emplace_back(uri);
            declaredPrefixes_.emplace_back(prefix);
            ++declared;
        }
        declared_.push_back(declared);
        // Handed-out names live in the caches: they may be dropped only here.
        if (declared) Forget();
        spilled_.clear();
        name = Resolve(qualified, true);
        if (!name) return false;
        attributes.clear();
        unsigned prefixed = 0;
        for (char const* const* a = raw; *a; a += 2) {
            if (std::strncmp(*a, "xmlns", 5) == 0 && ((*a)[5] == ':' || (*a)[5] == '\0'))
                continue;
            char const* const resolved = std::strchr(*a, ':') ? Resolve(*a, false) : *a;
            if (!resolved) return false;
            prefixed += resolved != *a;
            attributes.push_back(resolved);
            attributes.push_back(a[1]);
        }
        attributes.push_back(nullptr);
        return prefixed < 2 || Distinct(attributes);
    }

    // The name an element's end carries, resolved in its own scope.
    char const* End(char const* qualified) { return Resolve(qualified, true); }

    // Leaves the element: its declarations go.
    void Leave() {
        unsigned const declared = declared_.back();
        declared_.pop_back();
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

    // "uri|local", or the name alone in no namespace; null for a prefix not bound. An
    // attribute without a prefix is in no namespace; an element takes the default one.
    char const* Resolve(char const* qualified, bool element) {
        auto& cache = element ? elements_ : attributes_;
        std::string_view const key(qualified);
        // A document uses few names: a short list finds them fastest.
        for (Name const& n : cache)
            if (n.qualified == key) return n.resolved.c_str();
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
            if (b != bound_.end()) uri = b->second.back();
            else if (!prefix.empty()) return nullptr;
        }
        std::string resolved = uri.empty() ? std::string(local) : std::string(uri);
        if (!uri.empty()) resolved.append(1, '|').append(local);
        // Beyond a few names, they are kept for the element at hand only.
        auto& kept = cache.size() < max_cached ? cache : spilled_;
        kept.push_back({std::string(key), std::move(resolved)});
        return kept.back().resolved.c_str();
    }

    // No two attributes of one element resolve to the same name.
    static bool Distinct(std::vector<char const*> const& attributes) {
        std::vector<std::string_view> names;
        for (std::size_t i = 0; attributes[i]; i += 2)
            names.emplace_back(attributes[i]);
        std::sort(names.begin(), names.end());
        return std::adjacent_find(names.begin(), names.end()) == names.end();
    }

    // Each prefix's URIs, innermost last ("" for the default namespace).
    std::unordered_map<std::string, std::vector<std::string>> bound_;
    std::vector<std::string> declaredPrefixes_; // in document order
    std::vector<unsigned> declared_;            // how many, per open element
    struct Name {
        std::string qualified, resolved;
    };
    // Names resolved under the bindings in force; std::deque keeps handed-out texts in place.
    std::deque<Name> elements_, attributes_, spilled_;
};

// One parse. Callbacks never let an exception into expat: they keep it, stop the
// parser, and the parse throws it once expat has returned.
class Parse {
public:
    explicit Parse(SAXHandler& handler)
        : handler_(handler), parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) throw std::bad_alloc();
        XML_Parser p = parser_.get();
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &Parse::OnStart, &Parse::OnEnd);
        XML_SetCharacterDataHandler(p, &Parse::OnText);
        XML_SetStartDoctypeDeclHandler(p, &Parse::OnDoctype);
        XML_SetEntityDeclHandler(p, &Parse::OnEntity);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    // Feeds one piece; false once the parse has failed.
    bool Feed(char const* data, std::size_t size, bool last) {
        while (size > INT_MAX / 2) {
            if (!FeedSome(data, INT_MAX / 2, false)) return false;
            data += INT_MAX / 2;
            size -= INT_MAX / 2;
        }
        return FeedSome(data, size, last);
    }

    // Reads the stream through expat's own buffer.
    bool FeedStream(std::istream& in) {
        for (;;) {
            char* const buffer = static_cast<char*>(XML_GetBuffer(parser_.get(), chunk_size));
            if (!buffer) throw std::bad_alloc();
            in.read(buffer, chunk_size);
            if (in.bad()) return false;
            auto const got = static_cast<int>(in.gcount());
            bool const last = got < chunk_size;
            if (XML_ParseBuffer(parser_.get(), got, last) != XML_STATUS_OK) return Failed();
            if (last) return true;
        }
    }

private:
    struct Free {
        void operator()(XML_Parser p) const { XML_ParserFree(p); }
    };

    bool FeedSome(char const* data, std::size_t size, bool last) {
        if (XML_Parse(parser_.get(), data, static_cast<int>(size), last) != XML_STATUS_OK)
            return Failed();
        return true;
    }

    bool Failed() {
        if (failure_) std::rethrow_exception(failure_);
        return false;
    }

    void Stop() {
        if (stopped_) return;
        stopped_ = true;
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    template <class F>
    void Guard(F call) noexcept {
        if (stopped_) return;
        try {
            if (!call()) Stop();
        } catch (...) {
            failure_ = std::current_exception();
            Stop();
        }
    }

    static Parse& Of(void* data) { return *static_cast<Parse*>(data); }

    static void XMLCALL OnStart(void* data, XML_Char const* name, XML_Char const** attributes) {
        Parse& p = Of(data);
        if (++p.depth_ > MaxElementDepth) return p.Stop();
        p.Guard([&] {
            char const* resolved = nullptr;
            return p.namespaces_.Start(name, attributes, resolved, p.attributes_) &&
                   p.handler_.StartElement(resolved, p.attributes_.data());
        });
    }

    static void XMLCALL OnEnd(void* data, XML_Char const* name) {
        Parse& p = Of(data);
        --p.depth_;
        if (p.stopped_) return;
        p.Guard([&] {
            char const* const resolved = p.namespaces_.End(name);
            return resolved && p.handler_.EndElement(resolved);
        });
        p.namespaces_.Leave();
    }

    static void XMLCALL OnText(void* data, XML_Char const* text, int length) {
        Parse& p = Of(data);
        p.Guard([&] {
            return p.handler_.Characters(std::string_view(text, static_cast<std::size_t>(length)));
        });
    }

    static void XMLCALL OnDoctype(void* data, XML_Char const*, XML_Char const*, XML_Char const*,
                                  int) {
        Of(data).Stop();
    }

    static void XMLCALL OnEntity(void* data, XML_Char const*, int, XML_Char const*, int,
                                 XML_Char const*, XML_Char const*, XML_Char const*,
                                 XML_Char const*) {
        Of(data).Stop();
    }

    SAXHandler& handler_;
    std::unique_ptr<XML_ParserStruct, Free> parser_;
    Namespaces namespaces_;
    std::vector<char const*> attributes_;
    std::exception_ptr failure_;
    unsigned depth_ = 0;
    bool stopped_ = false;
};

} // namespace

bool ParseStream(std::istream& in, SAXHandler& handler) {
    Parse parse(handler);
    return parse.FeedStream(in);
}

bool ParseText(std::string_view text, SAXHandler& handler) {
    Parse parse(handler);
    return parse.Feed(text.data(), text.size(), true);
}

} // namespace Orvex::Spreadsheet::XMLReader
