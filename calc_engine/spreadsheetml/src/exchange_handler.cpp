/*
 * Turns raw element callbacks into calls of the derived class's Start, with the name lower-cased
 * and its namespace split off, and keeps the nesting depth around them. The static helpers walk
 * the null-ended attribute array, which must not itself be null.
 */
#include <orvex/spreadsheetml/exchange_handler.hpp>

#include <boost/algorithm/string/case_conv.hpp>

#include <cstdint>

namespace Orvex::Spreadsheet::XMLReader {

bool ExchangeHandler::StartElement(std::string_view name, char const* const* attributes) {
    std::string const element = boost::algorithm::to_lower_copy(std::string(LocalName(name)));
    // Start runs before the depth grows, so it sees 0 for the root element.
    if (!Start(element, attributes, NamespaceURI(name))) return false;
    ++depth_;
    return true;
}

bool ExchangeHandler::EndElement(std::string_view) {
    --depth_;
    return true;
}

std::size_t ExchangeHandler::AttributeCount(char const* const* attributes) {
    std::size_t count = 0;
    for (; *attributes; attributes += 2)
        ++count;
    return count;
}

char const* ExchangeHandler::Find(char const* const* attributes, std::string_view space,
                                  std::string_view local) {
    for (; *attributes; attributes += 2) {
        std::string_view const name = attributes[0];
        if (LocalName(name) == local && NamespaceURI(name) == space) return attributes[1];
    }
    return nullptr;
}

bool ExchangeHandler::ReadCount(char const* const* attributes, std::string_view space,
                                std::string_view local, unsigned& count) {
    char const* text = Find(attributes, space, local);
    // An absent attribute succeeds and leaves count as the caller set it.
    if (!text) return true;
    if (!*text) return false;
    std::uint64_t v = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        v = v * 10 + static_cast<unsigned>(*text - '0');
        // Checked after each digit, so v cannot wrap: "4294967296" is refused at its last digit.
        if (v > UINT32_MAX) return false;
    }
    count = static_cast<unsigned>(v);
    return true;
}

} // namespace Orvex::Spreadsheet::XMLReader
