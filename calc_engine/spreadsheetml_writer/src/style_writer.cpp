/*
 * Appends a workbook's styles to a string as a SpreadsheetML Styles block. AppendStyles walks the
 * styles by ID and passes each format record to AppendRecord, which goes through that record
 * type's attribute table and sends the text of each attribute to be written through
 * AppendAttribute for escaping. Output is only ever appended, so calls must follow document order.
 */
#include <orvex/spreadsheetml_writer/style_writer.hpp>

#include <orvex/format/xml_text.hpp>
#include <orvex/spreadsheetml/style_attributes.hpp>

#include <type_traits>

namespace Orvex::Spreadsheet::SpreadsheetML {

namespace {

// ` ss:name="text"`, the text escaped.
void AppendAttribute(std::string& out, char const* name, std::string const& text) {
    out += " ss:";
    out += name;
    out += "=\"";
    Format::AppendEscapedXML(out, text);
    out += '"';
}

} // namespace

// A record that is not specified adds nothing, not even an empty element.
template <class Record>
void AppendRecord(std::string& out, Record const& record) {
    if (!record.Specified()) return;
    StyleElement<Record> const& element = Element<Record>();
    // Border elements sit one level deeper, inside Borders, hence three spaces instead of two.
    out += std::is_same_v<Record, Format::Border> ? "   <" : "  <";
    out += element.name;
    std::string text;
    // An attribute whose write returns false is left out; the text buffer is shared by all
    // attributes of the record.
    for (StyleAttribute<Record> const* a = element.begin; a != element.end; ++a)
        if (a->write(record, text)) AppendAttribute(out, a->name, text);
    out += "/>\n";
}

void AppendStyles(std::string& out, Format::Styles const& styles) {
    if (styles.StylesByID().empty()) return;
    out += "<Styles>\n";
    for (auto const& [id, style] : styles.StylesByID()) {
        out += " <Style";
        AppendAttribute(out, "ID", id);
        if (std::string const name = style->Name(false); !name.empty())
            AppendAttribute(out, "Name", name);
        if (std::string const parent = style->Parent(); !parent.empty())
            AppendAttribute(out, "Parent", parent);
        out += ">\n";
        AppendRecord(out, style->GetAlignment());
        // Written even when no border is specified, leaving an empty Borders element.
        out += "  <Borders>\n";
        for (int position = 0; position < static_cast<int>(Format::PositionValue::count);
             ++position)
            AppendRecord(out, style->GetBorder(static_cast<Format::PositionValue>(position)));
        out += "  </Borders>\n";
        AppendRecord(out, style->GetFont());
        AppendRecord(out, style->GetInterior());
        AppendRecord(out, style->GetNumberFormat());
        AppendRecord(out, style->GetProtection());
        out += " </Style>\n";
    }
    out += "</Styles>\n";
}

// The template body is visible only in this source file, so a new record type needs its own
// instantiation here to link from elsewhere.
template void AppendRecord(std::string&, Format::Alignment const&);
template void AppendRecord(std::string&, Format::Border const&);
template void AppendRecord(std::string&, Format::Font const&);
template void AppendRecord(std::string&, Format::Interior const&);
template void AppendRecord(std::string&, Format::NumberFormat const&);
template void AppendRecord(std::string&, Format::Protection const&);

} // namespace Orvex::Spreadsheet::SpreadsheetML
