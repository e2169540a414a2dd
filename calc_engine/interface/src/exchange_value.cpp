/*
 * Writes a workbook value as a kind and an escaped text, and makes a value from such a pair. On
 * the way out one switch picks both parts, and the text used to compare two values comes from that
 * same path, so values match when they would be written alike. On the way in the kind picks how
 * the text is read; a refused text leaves a null pointer, which one check at the end turns into an
 * error naming the cell.
 */
#include "exchange_value.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/array.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/spreadsheetml/spreadsheetml_reader.hpp>
#include <orvex/spreadsheetml_writer/spreadsheetml_writer.hpp>

#include <boost/algorithm/string/case_conv.hpp>

#include <new>
#include <stdexcept>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;

void AppendExchangeValue(std::string& out, std::string_view attribute, expression const& value,
                         std::string_view end) {
    expression const& v = SpreadsheetMLWriter::Stored(value);
    // The local string does not hide the kind in the case labels: a name before :: is looked up
    // only among types and namespaces.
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
    // The text stays empty for both, as the blank branch of MakeExchangeValue demands.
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
        // The cast to a reference throws std::bad_cast for an expression that is no value.
        text = dynamic_cast<Expression::value const&>(v).std_string();
    }
    // The caller leaves its start tag open; the "> below closes it.
    out += ' ';
    out += attribute;
    out += "=\"";
    out += kind;
    out += "\">";
    Format::AppendEscapedXML(out, text);
    out += end;
}

// The kind is part of the result, so the number 1 and the string "1" differ.
std::string ExchangeText(expression const& value) {
    std::string text;
    AppendExchangeValue(text, "Type", value, "");
    return text;
}

namespace {

// The value a constructor makes of a text, or null where it refuses the text.
template <class Make>
expression_ptr Made(Make make) {
    try {
        return make();
    } catch (std::bad_alloc const&) {
        // Running out of memory says nothing about the text, so it must not end up as a refusal.
        throw;
    } catch (std::exception const&) {
        return nullptr;
    }
}

expression_ptr DateTime(std::string const& text) {
    expression_ptr made = Made([&] {
        return expression_ptr(
            text.find('T') == std::string::npos
                ? new datetime(text)
                : new datetime(XMLReader::SpreadsheetMLReader::ParseDateTime(text)));
    });
    // A date alone may fall outside the serials (1800-01-01).
    if (made) {
        double const serial = as<datetime>(*made).c_double();
        // The upper bound is one past the last day so that its times pass: last_serial_day + 0.75
        // is 18:00 on that day. Negating the whole test also refuses a NaN.
        if (!(serial >= 0 && serial < datetime::last_serial_day + 1)) made = nullptr;
    }
    return made;
}

} // namespace

expression_ptr MakeExchangeValue(std::string_view kind, std::string const& text,
                                 std::string_view who, std::string const& cell) {
    expression_ptr made;
    char const* expected = nullptr;
    if (kind == "number") {
        expected = "number";
        made = Made([&] { return expression_ptr(new number(text)); });
    } else if (kind == "string") {
        // Any text is a string, so this branch skips the check for null at the end.
        return expression_ptr(new string(text));
    } else if (kind == "bool" || kind == "boolean") {
        expected = "boolean (TRUE or FALSE)";
        // The match is exact: "true" leaves made null and is refused.
        if (text == "TRUE" || text == "1" || text == "FALSE" || text == "0")
            made = expression_ptr(new booleanx(text == "TRUE" || text == "1"));
    } else if (kind == "error") {
        expected = "error value (#NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM! or #N/A)";
        made = Made([&] { return expression_ptr(new error(text)); });
    } else if (kind == "datetime") {
        expected = "date-time from 1899-12-31 to 9999-12-31 (2024-03-15T06:00:00.000 or "
                   "2024-03-15)";
        made = DateTime(text);
    } else if (kind == "blank") {
        expected = "blank (a blank holds no text)";
        if (text.empty()) made = blank::shared();
    } else if (kind == "array") {
        expected = "array constant ({1,2;3,4})";
        made = Made([&] { return expression_ptr(new array(text)); });
    } else {
        throw std::runtime_error(std::string(who) + ": syntax error for attribute type \"" +
                                 excerpt(kind) + "\" of " + cell +
                                 " (number, string, boolean, error, datetime, blank or array)");
    }
    // Each branch that gets here has set expected, since the string branch returned and an unknown
    // kind threw.
    if (!made)
        throw std::runtime_error(std::string(who) + ": " + cell + ": \"" + excerpt(text) +
                                 "\" is no " + expected);
    return made;
}

} // namespace Orvex::Spreadsheet::Interface
