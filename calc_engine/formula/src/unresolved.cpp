#include "unresolved.hpp"

#include <orvex/expression/function.hpp>

#include <stdexcept>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

UnknownFunction::UnknownFunction(std::string name, arguments list)
    : formula(list.begin(), list.end()), name_(std::move(name)) {}

expression const& UnknownFunction::operator()(context&) const {
    return error::instance(error::error_name);
}

expression* UnknownFunction::create() const {
    throw std::runtime_error("UnknownFunction: virtual constructor not supported");
}

std::string UnknownFunction::std_string(context& c) const {
    return call_text(name_.c_str(), arguments_, c, false);
}

std::string UnknownFunction::xml_string(context& c) const {
    return call_text(name_.c_str(), arguments_, c, true);
}

expression const& UndefinedName::operator()(context&) const {
    return error::instance(error::error_name);
}

expression* UndefinedName::create() const {
    throw std::runtime_error("UndefinedName: virtual constructor not supported");
}

expression const& UnboundReference::operator()(context&) const {
    return error::instance(error::error_reference);
}

expression* UnboundReference::create() const {
    throw std::runtime_error("UnboundReference: virtual constructor not supported");
}

namespace {

std::string a1(unsigned column, unsigned row) {
    return address2::convert_index(column) + std::to_string(static_cast<unsigned long>(row) + 1);
}

std::string r1c1(unsigned column, unsigned row) {
    return "R" + std::to_string(static_cast<unsigned long>(row) + 1) + "C" +
           std::to_string(static_cast<unsigned long>(column) + 1);
}

} // namespace

std::string UnboundReference::std_string(context&) const {
    std::string out = sheet_prefix_a1(sheet_) + a1(area_.column1, area_.row1);
    if (!single_) out += ":" + a1(area_.column2, area_.row2);
    return out;
}

std::string UnboundReference::xml_string(context&) const {
    std::string out = sheet_prefix_r1c1(sheet_) + r1c1(area_.column1, area_.row1);
    if (!single_) out += ":" + r1c1(area_.column2, area_.row2);
    return out;
}

} // namespace Orvex::Spreadsheet::FormulaParser
