// Reads back, line by line, the style XML that the writers produce; stands in for the
// SpreadsheetML reader in round trips.
#pragma once

#include <orvex/format/style.hpp>
#include <orvex/spreadsheetml/attribute_list.hpp>
#include <orvex/spreadsheetml/style_attributes.hpp>
#include <orvex/spreadsheetml_writer/style_writer.hpp>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <sstream>
#include <string>

namespace StyleXML {

using namespace Orvex::Spreadsheet;

inline std::string Unescape(std::string text) {
    boost::replace_all(text, "&quot;", "\"");
    boost::replace_all(text, "&lt;", "<");
    boost::replace_all(text, "&gt;", ">");
    boost::replace_all(text, "&#10;", "\n");
    boost::replace_all(text, "&#13;", "\r");
    boost::replace_all(text, "&amp;", "&");
    return text;
}

// The ss: attributes of one element line, as the reader hands them on. Values hold no raw
// quotation mark, since the writers escape them.
inline XMLReader::AttributeList Attributes(std::string const& line) {
    XMLReader::AttributeList list;
    std::string const prefix = " ss:";
    for (auto at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at)) {
        auto const equals = line.find("=\"", at);
        auto const close = line.find('"', equals + 2);
        if (equals == std::string::npos || close == std::string::npos) break;
        std::string const name = line.substr(at + prefix.size(), equals - at - prefix.size());
        list.Add(std::string(XMLReader::SpreadsheetNamespace) + "|" + name,
                 Unescape(line.substr(equals + 2, close - equals - 2)));
        at = close;
    }
    return list;
}

inline std::string Find(XMLReader::AttributeList const& list, std::string const& local) {
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (list.LocalName(i) == local) return list.Value(i);
    return "";
}

// The Styles element of the collection, as the writer writes it.
inline std::string Xml(Format::Styles const& styles) {
    std::string out;
    SpreadsheetML::AppendStyles(out, styles);
    return out;
}

// Adds the styles of a written Styles element to the collection.
inline void ReadStyles(std::string const& xml, Format::Styles& styles) {
    std::istringstream in(xml);
    Format::Style* style = nullptr;
    for (std::string line; std::getline(in, line);) {
        boost::trim(line);
        auto const list = Attributes(line);
        auto starts = [&](char const* tag) { return boost::starts_with(line, tag); };
        if (starts("<Style ")) {
            std::string const id = Find(list, "ID");
            styles.Add(Find(list, "Name"), id, Find(list, "Parent"), "");
            style = &styles.ItemForID(id);
        } else if (starts("<Alignment")) {
            style->GetAlignment() = SpreadsheetML::ReadElement<Format::Alignment>(list);
        } else if (starts("<Border ")) {
            Format::Border const border = SpreadsheetML::ReadElement<Format::Border>(list);
            style->GetBorder(border.Position()) = border;
        } else if (starts("<Font")) {
            style->GetFont() = SpreadsheetML::ReadElement<Format::Font>(list);
        } else if (starts("<Interior")) {
            style->GetInterior() = SpreadsheetML::ReadElement<Format::Interior>(list);
        } else if (starts("<NumberFormat")) {
            style->GetNumberFormat() = SpreadsheetML::ReadElement<Format::NumberFormat>(list);
        } else if (starts("<Protection")) {
            style->GetProtection() = SpreadsheetML::ReadElement<Format::Protection>(list);
        }
    }
}

} // namespace StyleXML
