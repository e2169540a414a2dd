#include <orvex/spreadsheetml/attribute_list.hpp>
#include <orvex/spreadsheetml/sax.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Orvex::Spreadsheet::XMLReader;

namespace {

// Writes what it is told as one line of text; refuses the element named "stop" and throws
// at the element named "throw".
class Recorder : public SAXHandler {
public:
    std::string log;

    bool StartElement(std::string_view name, char const* const* attributes) override {
        if (name == "throw") throw std::out_of_range("handler failed");
        log += "<" + std::string(name);
        AttributeList const list(attributes);
        for (std::size_t i = 0; i < list.Count(); ++i)
            log += " " + list.QualifiedName(i) + "=" + list.Value(i);
        log += ">";
        return name != "stop";
    }
    bool EndElement(std::string_view name) override {
        log += "</" + std::string(LocalName(name)) + ">";
        return true;
    }
    bool Characters(std::string_view text) override {
        log += text;
        return true;
    }
};

TEST(SAX, NamesCarryTheirNamespace) {
    Recorder r;
    ASSERT_TRUE(
        ParseText("<a xmlns='urn:x' xmlns:p='urn:p' p:b='1' c='2'><p:d/>t&amp;&#65;</a>", r));
    EXPECT_EQ(r.log, "<urn:x|a urn:p|b=1 c=2><urn:p|d></d>t&A</a>");

    // Declarations hold for their element's content only; an inner one hides an outer one.
    Recorder s;
    ASSERT_TRUE(ParseText("<a xmlns:p='urn:1'><p:b xmlns:p='urn:2' p:c=''/><p:b/>"
                          "<b xmlns='urn:3'><c xmlns=''/></b><b xml:lang='en'/></a>",
                          s));
    EXPECT_EQ(s.log, "<a><urn:2|b urn:2|c=></b><urn:1|b></b><urn:3|b><c></c></b>"
                     "<b http://www.w3.org/XML/1998/namespace|lang=en></b></a>");

    // Many attributes with prefixes, all distinct; names that take turns at one depth.
    Recorder m;
    ASSERT_TRUE(ParseText("<a xmlns:p='urn:p' xmlns:q='urn:q' p:a='1' p:b='' p:c='' p:d='' "
                          "p:e='' p:f='' p:g='' p:h='' p:i='' q:a='2'><b/><c/><b p:a='3'/></a>",
                          m));
    EXPECT_EQ(m.log, "<a urn:p|a=1 urn:p|b= urn:p|c= urn:p|d= urn:p|e= urn:p|f= urn:p|g= "
                     "urn:p|h= urn:p|i= urn:q|a=2><b></b><c></c><b urn:p|a=3></b></a>");
    EXPECT_EQ(LocalName("urn:x|a"), "a");
    EXPECT_EQ(LocalName("a"), "a");
    EXPECT_EQ(NamespaceURI("urn:x|a"), "urn:x");
    EXPECT_EQ(NamespaceURI("a"), "");
}

// A declared encoding beyond UTF-8 and UTF-16 is read where it is one byte a character; blanks
// may come before the declaration.
TEST(SAX, EncodingsAndBlanksBeforeTheDeclaration) {
    struct Case {
        char const* document;
        char const* log;    // of a parse that succeeds
        char const* reason; // of one that fails
    };
    Case const cases[] = {
        {"<?xml version='1.0' encoding='windows-1252'?><a b='\x80'>caf\xE9 \x9C</a>",
         "<a b=\xE2\x82\xAC>caf\xC3\xA9 \xC5\x93</a>", nullptr},
        {"<?xml version='1.0' encoding='ISO-8859-15'?><a>\xA4 \xBD</a>",
         "<a>\xE2\x82\xAC \xC5\x93</a>", nullptr},
        {"<?xml version='1.0' encoding='koi8-r'?><a>\xC1</a>", "<a>\xD0\xB0</a>", nullptr},
        {"\n \t\r\n<?xml version='1.0' encoding='latin1'?>\n<a>\xE9</a>", "<a>\xC3\xA9</a>",
         nullptr},
        {"\xEF\xBB\xBF \n<?xml version='1.0'?><a/>", "<a></a>", nullptr},
        // A byte the encoding does not define.
        {"<?xml version='1.0' encoding='windows-1252'?><a>\x81</a>", nullptr,
         "not well-formed (invalid token) at line 1, column 49"},
        {"<?xml version='1.0' encoding='x-no-such'?><a/>", nullptr,
         "unknown encoding at line 1, column 31"},
        {"<?xml version='1.0' encoding='Shift_JIS'?><a/>", nullptr,
         "unknown encoding at line 1, column 31"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF<?xml version='1.0'?><a/>", nullptr,
         "not well-formed (invalid token) at line 1, column 2"},
    };
    for (Case const& c : cases) {
        Recorder r;
        std::string reason;
        bool const parsed = ParseText(c.document, r, &reason);
        EXPECT_EQ(parsed, c.log != nullptr) << c.document;
        if (c.log) {
            EXPECT_EQ(r.log, c.log) << c.document;
        } else {
            EXPECT_EQ(reason, c.reason) << c.document;
        }
    }
}

// The text in UTF-16 of that order, led by its byte-order mark where asked.
std::string Utf16(std::string const& text, bool little, bool mark) {
    std::string wide = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : text)
        wide += little ? std::string{c, '\0'} : std::string{'\0', c};
    return wide;
}

// Blanks before the declaration are read in UTF-16 too, of either order, with or without a
// byte-order mark, parsed at once or streamed.
TEST(SAX, BlanksBeforeTheDeclarationInUtf16) {
    for (char const* declaration :
         {"<?xml version='1.0' encoding='UTF-16'?>", "<?xml version='1.0'?>"})
        for (bool little : {true, false})
            for (bool mark : {true, false}) {
                std::string const document =
                    Utf16(std::string(" \r\n\t") + declaration + "\n<a b='1'>t</a>", little, mark);
                std::string const at = std::string(declaration) + (little ? " little" : " big") +
                                       (mark ? " with a mark" : "");
                Recorder r;
                std::string reason;
                EXPECT_TRUE(ParseText(document, r, &reason)) << at << ": " << reason;
                EXPECT_EQ(r.log, "<a b=1>t</a>") << at;
                std::istringstream in(document);
                Recorder s;
                EXPECT_TRUE(ParseStream(in, s)) << at;
                EXPECT_EQ(s.log, r.log) << at;
            }
}

// UTF-16 units, each of its two bytes in that order, led by the byte-order mark.
std::string Units(std::u16string const& units, bool little) {
    std::string wide = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : units) {
        char const high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        wide += little ? std::string{low, high} : std::string{high, low};
    }
    return wide;
}

// A high surrogate that no low one follows is refused where it stands, with its line and
// column, as a lone low one is: the character after it is not taken into a pair. A pair reads
// as its character, also where the stream's pieces part its two units.
TEST(SAX, AHighSurrogateWithoutItsLowOneIsRefused) {
    struct Case {
        char const* what;
        std::u16string inside; // the element's content, or (with `attribute`) its attribute's value
        std::size_t fault;     // where in it the high surrogate stands
        bool attribute;
    };
    Case const cases[] = {
        {"a character after it", {u'x', 0xD800, u'o'}, 1, false},
        {"the first of two", {0xDBFF, 0xDBFF, 0xDC00}, 0, false},
        {"markup after it", {u'x', 0xD83D}, 1, false},
        {"a line after it", {u'\n', 0xD800, u'\n'}, 1, false},
        {"in a value", {u'v', 0xD800, u'o'}, 1, true},
    };
    auto document = [](std::u16string const& inside, bool attribute, std::size_t filler) {
        std::u16string const before(filler, u'f');
        return attribute ? u"<a>" + before + u"<b c='" + inside + u"'/></a>"
                         : u"<a>" + before + inside + u"</a>";
    };
    for (Case const& c : cases)
        for (bool little : {true, false}) {
            // Short, and with the high surrogate last in the stream's first piece of 64 KiB
            // (the mark and 32766 units), or first in the next.
            std::size_t const last = 32766 - 3 - c.fault - (c.attribute ? 6 : 0);
            for (std::size_t filler : {std::size_t(0), last, last + 1}) {
                std::string const at = std::string(c.what) + (little ? " little" : " big") +
                                       " after " + std::to_string(filler);
                std::u16string lone = c.inside;
                lone[c.fault] = 0xDC00;
                std::string refused;
                Recorder l;
                EXPECT_FALSE(
                    ParseText(Units(document(lone, c.attribute, filler), little), l, &refused))
                    << at;
                EXPECT_EQ(refused.rfind("not well-formed (invalid token) at line ", 0), 0u)
                    << at << ": " << refused;
                std::string const text = Units(document(c.inside, c.attribute, filler), little);
                Recorder r;
                std::string reason;
                EXPECT_FALSE(ParseText(text, r, &reason)) << at << ": " << r.log.substr(0, 20);
                EXPECT_EQ(reason, refused) << at;
                std::istringstream in(text);
                Recorder s;
                EXPECT_FALSE(ParseStream(in, s, &reason)) << at;
                EXPECT_EQ(reason, refused) << at;
            }
        }
    // A pair whose two units two pieces of the stream part.
    for (bool little : {true, false}) {
        std::u16string const pair = {0xD83D, 0xDE00};
        std::string const text = Units(document(pair, false, 32763), little);
        ASSERT_EQ(text.substr(65534, 2), little ? "\x3D\xD8" : "\xD8\x3D");
        std::string const expected = "<a>" + std::string(32763, 'f') + "\xF0\x9F\x98\x80</a>";
        Recorder r;
        EXPECT_TRUE(ParseText(text, r));
        EXPECT_EQ(r.log, expected);
        std::istringstream in(text);
        Recorder s;
        std::string reason;
        EXPECT_TRUE(ParseStream(in, s, &reason)) << reason;
        EXPECT_EQ(s.log, expected);
    }
}

// Any number of blanks before the declaration, in each encoding, moves behind it with no
// change to the lines and columns of what follows; a document of blanks alone has no element.
TEST(SAX, AnyNumberOfBlanksBeforeTheDeclaration) {
    std::string const declared = "<?xml version='1.0'?>\n<a>\n<b></a>";
    for (std::size_t count : {4, 600, 100000, 300000}) {
        std::string blanks;
        while (blanks.size() < count)
            blanks += " \t\r\n"; // ends a line
        for (int encoding = 0; encoding < 6; ++encoding) {
            auto const encoded = [&](std::string const& text) {
                return encoding == 0   ? text
                       : encoding == 1 ? "\xEF\xBB\xBF" + text
                                       : Utf16(text, encoding % 2 == 0, encoding < 4);
            };
            std::string const at =
                std::to_string(count) + " blanks, encoding " + std::to_string(encoding);
            // The declaration's line comes after the blanks' lines, as it stood.
            for (bool const declaration : {true, false}) {
                std::string const document =
                    encoded(blanks + (declaration ? declared : "<a>\n<b></a>"));
                std::string const failure =
                    "mismatched tag at line " +
                    std::to_string(blanks.size() / 4 + (declaration ? 3 : 2)) + ", column 6";
                Recorder r;
                std::string reason;
                EXPECT_FALSE(ParseText(document, r, &reason)) << at;
                EXPECT_EQ(reason, failure) << at;
                EXPECT_EQ(r.log, "<a>\n<b>") << at;
                std::istringstream in(document);
                Recorder s;
                EXPECT_FALSE(ParseStream(in, s, &reason)) << at;
                EXPECT_EQ(reason, failure) << at;
                EXPECT_EQ(s.log, r.log) << at;
            }
            Recorder r;
            std::string reason;
            EXPECT_FALSE(ParseText(encoded(blanks), r, &reason)) << at;
            EXPECT_EQ(reason.rfind("no element found at line ", 0), 0u) << at << reason;
        }
    }
}

TEST(SAX, StreamsInChunksAndJoinsText) {
    std::string const text(200000, 'x');
    std::istringstream in("<a>" + text + "</a>");
    Recorder r;
    ASSERT_TRUE(ParseStream(in, r));
    EXPECT_EQ(r.log, "<a>" + text + "</a>");
}

// A stream that cannot go back, of head, `count` fillers and tail, made as it is read; it
// keeps the most bytes asked of it at once.
class Generated : public std::streambuf {
public:
    Generated(std::string head, std::string filler, std::size_t count, std::string tail)
        : head_(std::move(head)), filler_(std::move(filler)), tail_(std::move(tail)),
          length_(head_.size() + filler_.size() * count + tail_.size()) {}
    std::size_t largest = 0;

protected:
    int_type underflow() override {
        std::size_t const got = Make(part_, sizeof part_);
        setg(part_, part_, part_ + got);
        return got ? traits_type::to_int_type(part_[0]) : traits_type::eof();
    }
    std::streamsize xsgetn(char* to, std::streamsize n) override {
        largest = std::max(largest, static_cast<std::size_t>(n));
        std::size_t const buffered = std::min<std::size_t>(
            static_cast<std::size_t>(n), static_cast<std::size_t>(egptr() - gptr()));
        std::copy(gptr(), gptr() + buffered, to);
        gbump(static_cast<int>(buffered));
        return static_cast<std::streamsize>(
            buffered + Make(to + buffered, static_cast<std::size_t>(n) - buffered));
    }

private:
    std::size_t Make(char* to, std::size_t n) {
        std::size_t made = 0;
        for (; made < n && at_ < length_; ++made, ++at_) {
            std::size_t const fill = length_ - tail_.size();
            to[made] = at_ < head_.size() ? head_[at_]
                       : at_ < fill       ? filler_[(at_ - head_.size()) % filler_.size()]
                                          : tail_[at_ - fill];
        }
        return made;
    }

    std::string head_, filler_, tail_;
    std::size_t length_, at_ = 0;
    char part_[4096];
};

// Markup that brings no event, however much of it a stream sends, is read in short reads:
// memory follows the longest token, not the stream's length.
TEST(SAX, MarkupWithoutEventsKeepsReadsShort) {
    std::size_t const sent = 4 << 20;
    struct {
        char const* head;
        char const* filler;
        char const* tail;
    } const cases[] = {
        {"<?xml version='1.0'?>\n", " ", "<a/>"},
        {"<a/>", "\r\n", ""},
        {"", "<!-- note -->", "<a/>"},
        {"<a>", "<?p x?>", "</a>"},
    };
    for (auto const& c : cases) {
        Generated buffer(c.head, c.filler, sent / std::strlen(c.filler), c.tail);
        std::istream in(&buffer);
        Recorder r;
        EXPECT_TRUE(ParseStream(in, r)) << c.filler;
        EXPECT_EQ(r.log, "<a></a>") << c.filler;
        EXPECT_LE(buffer.largest, std::size_t(1) << 20) << c.filler;
    }
}

struct Refused {
    char const* what;
    char const* document;
};

Refused const refused[] = {
    {"empty", ""},
    {"truncated", "<a><b>"},
    {"two roots", "<a/><b/>"},
    {"undeclared prefix", "<p:a/>"},
    {"prefix out of scope", "<a><b xmlns:p='urn:p'/><p:c/></a>"},
    {"undeclared attribute prefix", "<a p:b='1'/>"},
    {"prefix undeclared", "<a xmlns:p=''/>"},
    {"xml prefix rebound", "<a xmlns:xml='urn:x'/>"},
    {"xmlns prefix declared", "<a xmlns:xmlns='urn:x'/>"},
    {"one attribute twice", "<a xmlns:p='urn:x' xmlns:q='urn:x' p:b='1' q:b='2'/>"},
    {"one attribute twice among many",
     "<a xmlns:p='urn:x' xmlns:q='urn:x' p:a='' p:b='' p:c='' p:d='' p:e='' p:f='' p:g='' "
     "p:h='' p:i='' q:i=''/>"},
    {"undefined entity", "<a>&x;</a>"},
    {"document type", "<!DOCTYPE a><a/>"},
    {"internal entity", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>"},
    {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>"},
    {"invalid UTF-8", "<a>\xC3\x28</a>"},
    {"control character", "<a>&#1;</a>"},
    {"handler refuses", "<a><stop/><b/></a>"},
};

TEST(SAX, RefusesWhatIsNotPlainWellFormedXML) {
    for (auto const& c : refused) {
        Recorder r;
        EXPECT_FALSE(ParseText(c.document, r)) << c.what;
        std::istringstream in(c.document);
        Recorder s;
        EXPECT_FALSE(ParseStream(in, s)) << c.what;
    }
}

TEST(SAX, RefusedElementEndsTheCallbacks) {
    Recorder r;
    EXPECT_FALSE(ParseText("<a><stop/><b/></a>", r));
    EXPECT_EQ(r.log, "<a><stop>");
}

TEST(SAX, NestingIsBounded) {
    auto nested = [](unsigned depth) {
        std::string text;
        for (unsigned i = 0; i < depth; ++i)
            text += "<a>";
        for (unsigned i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    Recorder r;
    EXPECT_TRUE(ParseText(nested(MaxElementDepth), r));
    EXPECT_FALSE(ParseText(nested(MaxElementDepth + 1), r));
}

TEST(SAX, HandlerExceptionLeavesTheParseUnchanged) {
    Recorder r;
    EXPECT_THROW(ParseText("<a><throw/></a>", r), std::out_of_range);
    std::istringstream in("<a><throw/></a>");
    try {
        ParseStream(in, r);
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
}

} // namespace

namespace {

// A stream over a text that cannot go back: it is read once, ahead of the handler.
class OneWay : public std::istream {
public:
    explicit OneWay(std::string text) : std::istream(&buffer_), buffer_(std::move(text)) {}

private:
    struct Buffer : std::streambuf {
        explicit Buffer(std::string t) : text(std::move(t)) {
            setg(text.data(), text.data(), text.data() + text.size());
        }
        std::string text;
    } buffer_;
};

// A long document read from a stream is read ahead while the handler works: the handler
// still sees every event in order, a failure after all that came before it, and a refusal
// or an exception in the middle ends the parse at once. So it is for a stream that can go
// back to its start and for one that cannot, read again and again.
TEST(SAX, LongStreamsReadAheadInOrder) {
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "<c n='" + std::to_string(i) + "'>" + std::to_string(i) + "</c>";
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += "<c n=" + std::to_string(i) + ">" + std::to_string(i) + "</c>";
    for (int round = 0; round < 4; ++round) {
        bool const oneWay = round % 2 == 1;
        SCOPED_TRACE(oneWay ? "a stream that cannot go back" : "a string stream");
        auto const stream = [&](std::string text) -> std::unique_ptr<std::istream> {
            if (oneWay) return std::make_unique<OneWay>(std::move(text));
            return std::make_unique<std::istringstream>(std::move(text));
        };
        {
            auto const in = stream("<a>" + body + "</a>");
            Recorder r;
            ASSERT_TRUE(ParseStream(*in, r));
            EXPECT_EQ(r.log, "<a>" + expected + "</a>");
        }
        {
            auto const in = stream("<a>" + body + "<p:b/></a>");
            Recorder r;
            EXPECT_FALSE(ParseStream(*in, r));
            EXPECT_EQ(r.log, "<a>" + expected);
        }
        for (char const* at : {"<stop/>", "<throw/>"}) {
            std::string const half = body.substr(0, body.size() / 2);
            auto const in = stream("<a>" + half + at + body + body + "</a>");
            Recorder r;
            if (at[1] == 's') {
                EXPECT_FALSE(ParseStream(*in, r));
                EXPECT_EQ(r.log.substr(r.log.size() - 6), "<stop>");
            } else {
                EXPECT_THROW(ParseStream(*in, r), std::out_of_range);
            }
            EXPECT_LT(r.log.size(), expected.size());
        }
    }
}

} // namespace

namespace {

// A workbook's worth of rows, sheets after one another: `rows` rows per sheet.
std::string Rows(std::string const& sheets, int rows, std::string const& row = "Row") {
    std::string text;
    for (char sheet : sheets) {
        text += "<Worksheet ss:Name='" + std::string(1, sheet) + "'><Table>\n";
        for (int i = 0; i < rows; ++i)
            text += " <" + row + " ss:Index='" + std::to_string(i + 1) + "'><Cell><Data>" +
                    std::string(1, sheet) + std::to_string(i) + "</Data></Cell></" + row + ">\n";
        text += "</Table></Worksheet>";
    }
    return text;
}

std::string const root = "<Workbook xmlns='urn:s' xmlns:ss='urn:s'>";

struct Pieced {
    char const* what;
    std::string document;
    bool whole; // read in pieces to its end, with no parse from the start
};

// A long stream read in pieces side by side shows the handler what one parse shows it, with
// the same outcome and reason, whatever the piece size: pieces that begin inside a comment, in
// another sheet or another encoding are found out, and the document's faults are reported at
// their place in the document. A well-formed document in rows goes through the pieces alone.
TEST(SAX, PiecesShowWhatOneParseShows) {
    std::string const rows = Rows("ab", 40);
    std::string const half = rows.substr(0, rows.size() / 2);
    std::string const rest = rows.substr(rows.size() / 2);
    std::string deep, empty;
    for (unsigned i = 0; i < MaxElementDepth; ++i)
        deep += "<d>";
    for (int i = 0; i < 60; ++i)
        empty += "<Row/>";
    // A prefix each sheet binds to a namespace of its own.
    auto const sheet = [](std::string const& uri) {
        std::string text = "<Worksheet xmlns:x='" + uri + "'><Table>";
        for (int i = 0; i < 40; ++i)
            text += "<Row x:a='" + std::to_string(i) + "'><Cell/></Row>\n";
        return text + "</Table></Worksheet>";
    };
    Pieced const cases[] = {
        {"sheets after one another", root + Rows("abc", 40) + "</Workbook>", true},
        {"prefixed rows",
         "<ss:Workbook xmlns:ss='urn:s'>" + Rows("a", 60, "ss:Row") + "</ss:Workbook>", true},
        {"declarations on sheets", root + sheet("urn:1") + sheet("urn:2") + "</Workbook>", true},
        {"byte order mark",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>" + root + rows + "</Workbook>", true},
        {"rows in a comment",
         root + half + "<!-- <Row> " + std::string(300, '.') + " -->" + rest + "</Workbook>",
         false},
        {"rows in character data",
         root + half + "<Row><Cell><Data><![CDATA[" + std::string(40, 'y') + "<Row> " +
             std::string(300, 'x') + "]]></Data></Cell></Row>" + rest + "</Workbook>",
         false},
        {"another encoding",
         "<?xml version='1.0' encoding='ISO-8859-1'?>" + root + half + "<Row>\xE9</Row>" + rest +
             "</Workbook>",
         false},
        {"a single-byte encoding expat does not know",
         "<?xml version='1.0' encoding='windows-1252'?>" + root + half +
             "<Row a='\x80'>\xE9\x9C</Row>" + rest + "</Workbook>",
         false},
        {"an encoding no one knows",
         "<?xml version='1.0' encoding='x-no-such'?>" + root + rows + "</Workbook>", false},
        {"a multi-byte encoding expat does not know",
         "<?xml version='1.0' encoding='Shift_JIS'?>" + root + rows + "</Workbook>", false},
        {"blanks before the declaration",
         " \r\n\t\n<?xml version='1.0'?>" + root + rows + "</Workbook>", true},
        {"a byte order mark and blanks before the declaration",
         "\xEF\xBB\xBF\n<?xml version='1.0' encoding='UTF-8'?>" + root + rows + "</Workbook>",
         true},
        {"many blanks before the declaration",
         std::string(5000, ' ') + "<?xml version='1.0'?>" + root + rows + "</Workbook>", true},
        {"UTF-16 with blanks before the declaration",
         Utf16(" \r\n<?xml version='1.0' encoding='UTF-16'?>" + root + rows + "</Workbook>", true,
               false),
         false},
        {"two byte order marks",
         "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version='1.0'?>" + root + rows + "</Workbook>", false},
        {"undeclared prefix late", root + rows + "<Row p:x='1'/>" + rows + "</Workbook>", false},
        {"wrong end tag late", root + rows + "<Row></Cell>" + rows + "</Workbook>", false},
        {"bad UTF-8 late", root + rows + "<Row>\xC3\x28</Row>" + rows + "</Workbook>", false},
        {"truncated", root + rows + rows, false},
        {"empty rows, fault late",
         root + "<Table>" + empty + "<Row p:x='1'/>" + empty + "</Table></Workbook>", false},
        {"rows after the root", root + rows + "</Workbook>\n<Row/>" + rows, false},
        {"too deep late", root + rows + "<Row>" + deep + "</Row>" + rows + "</Workbook>", false},
        {"refused late", root + rows + "<stop xmlns=''/>" + rows + "</Workbook>", false},
        {"document type", "<!DOCTYPE Workbook>" + root + rows + "</Workbook>", false},
    };
    for (auto const& c : cases) {
        std::string const& document = c.document;
        Recorder one;
        std::string oneReason;
        bool const oneParsed = ParseText(document, one, &oneReason);
        for (std::size_t piece : {64, 200, 1000})
            for (unsigned workers : {1u, 3u}) {
                std::istringstream in(document);
                Recorder many;
                std::string reason;
                std::uint64_t pieced = 0;
                StreamOptions options;
                options.piece = piece;
                options.workers = workers;
                options.pieced = &pieced;
                bool const parsed = ParseStream(in, many, &reason, options);
                std::string const at = std::string(c.what) + ", pieces of " +
                                       std::to_string(piece) + " on " + std::to_string(workers);
                EXPECT_EQ(parsed, oneParsed) << at;
                EXPECT_EQ(reason, oneReason) << at;
                EXPECT_EQ(many.log, one.log) << at;
                // Larger pieces may pass a comment's row by.
                if (c.whole) {
                    EXPECT_EQ(pieced, document.size()) << at;
                } else if (piece == 64 || !oneParsed) {
                    EXPECT_LT(pieced, document.size()) << at;
                }
            }
    }
}

TEST(SAX, PiecesPassTheHandlersException) {
    std::string const rows = Rows("ab", 40);
    std::istringstream in(root + rows + "<throw xmlns=''/>" + rows + "</Workbook>");
    Recorder r;
    StreamOptions options;
    options.piece = 100;
    EXPECT_THROW(ParseStream(in, r, nullptr, options), std::out_of_range);
}

} // namespace

namespace {

// The threads kept for pieces are the parent's alone: a child of fork reads in pieces on
// threads of its own (it would otherwise wait for threads it does not have).
TEST(SAX, PiecesInAChildOfFork) {
    std::string const document = root + Rows("ab", 40) + "</Workbook>";
    StreamOptions options;
    options.piece = 100;
    auto const parse = [&] {
        std::istringstream in(document);
        Recorder r;
        return ParseStream(in, r, nullptr, options);
    };
    ASSERT_TRUE(parse());
    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::alarm(20);
        ::_exit(parse() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
