// What the content handlers of the two exchange documents share.
#pragma once

#include <orvex/spreadsheetml/sax.hpp>

#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::XMLReader {

// Element names are compared by their lower-cased local names; every element that Start
// accepts goes one level deeper, and everything it does not accept fails the parse.
class ExchangeHandler : public SAXHandler {
public:
    bool StartElement(std::string_view name, char const* const* attributes) final;
    bool EndElement(std::string_view name) final;
    bool Characters(std::string_view text) final { return Text(text); }

protected:
    int Depth() const { return depth_; }
    // space: the element's namespace, in which its attributes are looked up.
    virtual bool Start(std::string_view element, char const* const* attributes,
                       std::string_view space) = 0;
    virtual bool Text(std::string_view text) = 0;

    static std::size_t AttributeCount(char const* const* attributes);
    // The value of the attribute of that local name in the namespace, or null.
    static char const* Find(char const* const* attributes, std::string_view space,
                            std::string_view local);
    // Reads the attribute, when present, as an unsigned integer; false for a value that is
    // none.
    static bool ReadCount(char const* const* attributes, std::string_view space,
                          std::string_view local, unsigned& count);

private:
    int depth_ = 0;
};

} // namespace Orvex::Spreadsheet::XMLReader
