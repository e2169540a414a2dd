// A SAX handler that writes every event it is shown as text: two parses that show the same
// events give the same text.
#pragma once

#include <orvex/spreadsheetml/sax.hpp>

#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::XMLReader {

class EventLog : public SAXHandler {
public:
    std::string text;

    bool StartElement(std::string_view name, char const* const* attributes) override {
        text.append("<").append(name);
        for (; *attributes; attributes += 2)
            text.append(" ").append(attributes[0]).append("=").append(attributes[1]);
        text.append(">");
        return true;
    }
    bool EndElement(std::string_view name) override {
        text.append("</").append(name).append(">");
        return true;
    }
    bool Characters(std::string_view chars) override {
        text.append(chars);
        return true;
    }
};

} // namespace Orvex::Spreadsheet::XMLReader
