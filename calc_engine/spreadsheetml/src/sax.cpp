#include <orvex/spreadsheetml/sax.hpp>

#include <expat.h>

#include <climits>
#include <exception>
#include <istream>
#include <memory>
#include <new>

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

// One parse. Callbacks never let an exception into expat: they keep it, stop the
// parser, and the parse throws it once expat has returned.
class Parse {
public:
    explicit Parse(SAXHandler& handler)
        : handler_(handler), parser_(XML_ParserCreateNS(nullptr, '|')) {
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
        p.Guard([&] { return p.handler_.StartElement(name, attributes); });
    }

    static void XMLCALL OnEnd(void* data, XML_Char const* name) {
        Parse& p = Of(data);
        --p.depth_;
        p.Guard([&] { return p.handler_.EndElement(name); });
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
