#include "exchange_value.hpp"

#include <orvex/expression/array.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <boost/algorithm/string/case_conv.hpp>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;

void AppendExchangeValue(std::string& out, std::string_view attribute, expression const& value,
                         std::string_view end) {
    expression const& v = SpreadsheetMLWriter::Stored(value);
    std::string kind, text;
    switch (v.tag()) {
    case kind::number:
        kind = "number";
        text = SpreadsheetMLWriter::NumberText(as<number>(v).c_double());
        break;
    case kind::string:
        kind = "string";
        text = as<string>(v).text();
        break;
    case kind::booleanx:
        kind = "boolean";
        text = as<booleanx>(v).std_string();
        break;
    case kind::error:
        kind = "error";
        text = as<error>(v).std_string();
        break;
    case kind::datetime:
        kind = "datetime";
        text = SpreadsheetMLWriter::DateTimeText(as<datetime>(v));
        break;
    case kind::blank:
    case kind::missing:
        kind = "blank";
        break;
    case kind::array:
        kind = "array";
        text = as<array>(v).exact_string();
        break;
    default:
        kind = boost::algorithm::to_lower_copy(v.type());
        text = dynamic_cast<Expression::value const&>(v).std_string();
    }
    out += ' ';
    out += attribute;
    out += "=\"";
    out += kind;
    out += "\">";
    Format::AppendEscapedXML(out, text);
    out += end;
}

expression_ptr MakeExchangeValue(std::string_view kind, std::string const& text) {
    if (kind == "number") return expression_ptr(new number(text));
    if (kind == "string") return expression_ptr(new string(text));
    if (kind == "bool" || kind == "boolean") return expression_ptr(new booleanx(text));
    if (kind == "error") return expression_ptr(new error(text));
    if (kind == "datetime")
        return expression_ptr(
            text.find('T') == std::string::npos
                ? new datetime(text)
                : new datetime(XMLReader::SpreadsheetMLReader::ParseDateTime(text)));
    if (kind == "blank") return expression_ptr(new blank);
    if (kind == "array") return expression_ptr(new array(text));
    return nullptr;
}

} // namespace Orvex::Spreadsheet::Interface
