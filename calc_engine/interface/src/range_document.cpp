// The range exchange document: <range width height> holding one typed <cell> per value.
#include "exchange_value.hpp"

#include <orvex/format/xml_text.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml/exchange_handler.hpp>
#include <orvex/spreadsheetml/sax.hpp>

#include <stdexcept>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;
using XMLReader::ExchangeHandler;

namespace {

// Gathers the document into width, height and a list of cells in document order; a false from
// Start or Text refuses what was met. Start sees the depth before its own element counts, so range
// opens at 0 and cell at 1, while text inside a cell arrives at 2.
class ContentHandler : public ExchangeHandler {
public:
    unsigned width = 0, height = 0;
    std::vector<std::pair<std::string, std::string>> cells; // (type, content)

private:
    bool Start(std::string_view element, char const* const* attributes,
               std::string_view space) override {
        if (Depth() == 0 && element == "range") {
            return AttributeCount(attributes) == 2 &&
                   ReadCount(attributes, space, "width", width) &&
                   ReadCount(attributes, space, "height", height);
        }
        if (Depth() == 1 && element == "cell") {
            // One attribute is required. Where Find doesn't give it as the type, the type stays
            // empty, and XML takes such a cell for a text.
            if (AttributeCount(attributes) != 1) return false;
            char const* const type = Find(attributes, space, "type");
            cells.emplace_back(type ? type : "", std::string());
            return true;
        }
        return false;
    }

    bool Text(std::string_view text) override {
        if (Depth() != 2) return false;
        // Appended, since a SAX parser may hand over one text in several pieces.
        cells.back().second.append(text);
        return true;
    }
};

} // namespace

std::string Range::XML() const {
    auto_range const values = Value();
    std::string text = "<range width=\"" + std::to_string(values.width()) + "\" height=\"" +
                       std::to_string(values.height()) + "\">";
    for (unsigned i = 0; i < values.size(); ++i) {
        text += "<cell";
        AppendExchangeValue(text, "type", values.get(i), "</cell>");
    }
    return text + "</range>";
}

void Range::XML(std::string const& document) const {
    ContentHandler handler;
    if (!XMLReader::ParseText(document, handler))
        throw std::runtime_error("Range: parsing XML string failed");
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and match a document
    // without cells.
    if (handler.cells.size() != std::uint64_t(handler.width) * handler.height)
        throw std::runtime_error("Range: values in XML string don't match specified dimension");
    if (handler.cells.size() != std::uint64_t(width_) * static_cast<unsigned>(height_))
        throw std::runtime_error("Range: dimension of XML string doesn't match size of range");
    auto_range values(static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    // For an empty range the list is empty too, so i is never divided by a width of zero.
    for (std::size_t i = 0; i < handler.cells.size(); ++i) {
        auto& [type, text] = handler.cells[i];
        Format::UnescapeOffice(text);
        // An untyped value is a text.
        values(static_cast<unsigned>(i % width_), static_cast<unsigned>(i / width_)) =
            MakeExchangeValue(type.empty() ? "string" : type, text, "Range",
                              "cell " + std::to_string(i));
    }
    // All cells are converted by now, so one that fails to convert does so before the sheet is
    // touched. Value makes the checks of worksheet, grid and texts.
    Value(values);
}

} // namespace Orvex::Spreadsheet::Interface
