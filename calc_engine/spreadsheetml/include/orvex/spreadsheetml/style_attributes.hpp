// The SpreadsheetML attributes of the style records: for each record one table of its
// attributes' local names with their conversions, in the order they are written. The reader
// reads by it and the writer writes by it, so what is written reads back the same.
#pragma once

#include <orvex/format/style_data.hpp>
#include <orvex/spreadsheetml/attribute_list.hpp>

#include <string>

namespace Orvex::Spreadsheet::SpreadsheetML {

template <class Record>
struct StyleAttribute {
    char const* name; // local name: "Bold"
    // Stores the text's value, set. An enumeration name outside its set leaves the record as
    // it was; a number that does not read as a whole throws boost::bad_lexical_cast.
    void (*read)(Record& record, std::string const& text);
    // The text of the record's own value; false where it is not written (left unset).
    bool (*write)(Record const& record, std::string& text);
};

// A record's element ("Font", also the group that begins its messages) and its attributes.
template <class Record>
struct StyleElement {
    char const* name;
    StyleAttribute<Record> const* begin;
    StyleAttribute<Record> const* end;
};

template <class Record>
StyleElement<Record> const& Element();
template <>
StyleElement<Format::Alignment> const& Element<Format::Alignment>();
template <>
StyleElement<Format::Border> const& Element<Format::Border>();
template <>
StyleElement<Format::Font> const& Element<Format::Font>();
template <>
StyleElement<Format::Interior> const& Element<Format::Interior>();
template <>
StyleElement<Format::NumberFormat> const& Element<Format::NumberFormat>();
template <>
StyleElement<Format::Protection> const& Element<Format::Protection>();

// Applies one attribute by its local name (compared exactly) and marks the record specified.
// A name the record does not know throws std::runtime_error "Font: Setting attribute to the
// specified name (NAME) failed." (the element's name first) and marks nothing.
template <class Record>
void ReadAttribute(Record& record, std::string const& name, std::string const& text);

// The record of an element's attributes (as the reader hands them on): marked specified first,
// then each attribute applied by its local name, the text after the first "|" (the namespace
// is not looked at), up to an entry without a name. A failure leaves what was applied before
// it. A border takes its position from its "Position"; an interior without a "Pattern" has
// none, unset.
template <class Record>
Record ReadElement(XMLReader::AttributeList const& attributes);

} // namespace Orvex::Spreadsheet::SpreadsheetML
