/*
 * Keeps the attributes as one flat run of strings, each name followed by its value, so entry i
 * sits at 2*i and 2*i+1; names and values go in through Add, and reads by index are
 * bounds-checked.
 */
#include <orvex/spreadsheetml/attribute_list.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::XMLReader {

AttributeList::AttributeList(char const* const* attributes) {
    if (!attributes) return;
    // A null value is stored as empty text, since a std::string must not be built from a null
    // pointer.
    for (; attributes[0]; attributes += 2)
        Add(attributes[0], attributes[1] ? attributes[1] : "");
}

AttributeList::AttributeList(
    std::initializer_list<std::pair<std::string, std::string>> attributes) {
    texts_.reserve(attributes.size() * 2);
    for (auto const& attribute : attributes)
        Add(attribute.first, attribute.second);
}

void AttributeList::Add(std::string qualifiedName, std::string value) {
    texts_.push_back(std::move(qualifiedName));
    texts_.push_back(std::move(value));
}

std::string const& AttributeList::QualifiedName(std::size_t index) const {
    if (index >= Count()) throw std::out_of_range("AttributeList: index out of range");
    return texts_[2 * index];
}

std::string const& AttributeList::Value(std::size_t index) const {
    if (index >= Count()) throw std::out_of_range("AttributeList: index out of range");
    return texts_[2 * index + 1];
}

std::string AttributeList::LocalName(std::size_t index) const {
    std::string const& name = QualifiedName(index);
    // Splits at the first bar: "a|b|c" gives "b|c" here, while the free LocalName gives "c".
    std::string::size_type bar = name.find('|');
    return bar == std::string::npos ? std::string() : name.substr(bar + 1);
}

} // namespace Orvex::Spreadsheet::XMLReader
