// The attributes of one XML element as the SpreadsheetML reader hands them on.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::XMLReader {

// Namespace name of the SpreadsheetML attributes ("ss:").
inline constexpr char const* SpreadsheetNamespace = "urn:schemas-microsoft-com:office:spreadsheet";

// Qualified name ("namespace|local") and value alternate, in document order.
class AttributeList {
public:
    AttributeList() = default;
    // From a parser's array: name, value, name, value, ..., ended by a null name.
    explicit AttributeList(char const* const* attributes);
    // From (qualified name, value) pairs, in order.
    AttributeList(std::initializer_list<std::pair<std::string, std::string>> attributes);

    void Add(std::string qualifiedName, std::string value);

    std::size_t Count() const { return texts_.size() / 2; }
    bool Empty() const { return texts_.empty(); }
    std::string const& QualifiedName(std::size_t index) const;
    std::string const& Value(std::size_t index) const;
    // The text after the first "|" of the qualified name; empty when it has none.
    std::string LocalName(std::size_t index) const;

private:
    std::vector<std::string> texts_;
};

} // namespace Orvex::Spreadsheet::XMLReader
