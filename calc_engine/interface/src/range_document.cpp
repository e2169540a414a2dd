// The range exchange document: <range width height> holding one typed <cell> per value.
#include <orvex/spreadsheetml/exchange_handler.hpp>

#include <orvex/format/xml_text.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml/sax.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <boost/algorithm/string/case_conv.hpp>

#include <stdexcept>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;
using XMLReader::ExchangeHandler;

namespace {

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
            if (AttributeCount(attributes) != 1) return false;
            char const* const type = Find(attributes, space, "type");
            cells.emplace_back(type ? type : "", std::string());
            return true;
        }
        return false;
    }

    bool Text(std::string_view text) override {
        if (Depth() != 2) return false;
        cells.back().second.append(text);
        return true;
    }
};

expression_ptr MakeValue(std::string const& type, std::string const& text) {
    if (type == "number") return expression_ptr(new number(text));
    if (type == "string" || type.empty()) return expression_ptr(new string(text));
    if (type == "bool" || type == "boolean") return expression_ptr(new booleanx(text));
    if (type == "error") return expression_ptr(new error(text));
    if (type == "datetime") return expression_ptr(new datetime(text));
    if (type == "blank") return expression_ptr(new blank);
    if (type == "array") return expression_ptr(new array(text));
    throw std::runtime_error("Range: syntax error for attribute type");
}

} // namespace

std::string Range::XML() const {
    auto_range const values = Value();
    std::string text = "<range width=\"" + std::to_string(values.width()) + "\" height=\"" +
                       std::to_string(values.height()) + "\">";
    for (unsigned i = 0; i < values.size(); ++i) {
        auto const& v = dynamic_cast<value const&>(SpreadsheetMLWriter::Stored(values.get(i)));
        text += "<cell type=\"" + boost::algorithm::to_lower_copy(v.type()) + "\">" +
                Format::EscapeXML(v.std_string(), Format::Unwritable::dropped) + "</cell>";
    }
    return text + "</range>";
}

void Range::XML(std::string const& document) const {
    ContentHandler handler;
    if (!XMLReader::ParseText(document, handler))
        throw std::runtime_error("Range: parsing XML string failed");
    if (handler.cells.size() != std::uint64_t(handler.width) * handler.height)
        throw std::runtime_error("Range: values in XML string don't match specified dimension");
    if (handler.cells.size() != std::uint64_t(width_) * static_cast<unsigned>(height_))
        throw std::runtime_error("Range: dimension of XML string doesn't match size of range");
    auto_range values(static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    for (std::size_t i = 0; i < handler.cells.size(); ++i)
        values(static_cast<unsigned>(i % width_), static_cast<unsigned>(i / width_)) =
            MakeValue(handler.cells[i].first, handler.cells[i].second);
    Value(values);
}

} // namespace Orvex::Spreadsheet::Interface
