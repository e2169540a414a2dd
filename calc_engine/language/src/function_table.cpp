#include <orvex/language/function_table.hpp>
#include <orvex/language/operators.hpp>
#include <orvex/language/tokenizer.hpp>
#include <string_view>

namespace Orvex::Spreadsheet::FormulaParser {

using Expression::expression;
using Expression::expression_ptr;
using Expression::function_entry;

std::uint32_t HashName(std::string const& name) {
    std::uint32_t hash = 0, power = 1;
    for (char ch : name) {
        hash +=
            (static_cast<std::uint32_t>(static_cast<unsigned char>(AsciiUpper(ch))) - 64u) * power;
        power *= 33u;
    }
    return hash;
}

namespace {

namespace ops = Expression::Operators;

template <class Op>
expression* binary(std::vector<expression_ptr> const& a) {
    return new Op(a[0], a[1]);
}

template <class Op>
expression* unary(std::vector<expression_ptr> const& a) {
    return new Op(a[0]);
}

struct operator_row {
    char const* symbol;
    int slots;
    expression* (*create)(std::vector<expression_ptr> const&);
};

operator_row const operator_rows[] = {
    {"+", 2, &binary<ops::add>},      {"-", 2, &binary<ops::subtract>},
    {"*", 2, &binary<ops::multiply>}, {"/", 2, &binary<ops::divide>},
    {"^", 2, &binary<ops::power>},    {"&", 2, &binary<ops::ampersand>},
    {"=", 2, &binary<ops::equal>},    {"<>", 2, &binary<ops::not_equal>},
    {"<", 2, &binary<ops::less>},     {"<=", 2, &binary<ops::less_equal>},
    {">", 2, &binary<ops::greater>},  {">=", 2, &binary<ops::greater_equal>},
    {":", 2, &binary<ops::colon>},    {" ", 2, &binary<ops::space>},
    {"%", 1, &unary<ops::percent>},   {"+S", 1, &unary<ops::plus>},
    {"-S", 1, &unary<ops::minus>},
};

constexpr std::uint32_t bucket_count = 512;

std::string upper(std::string text) {
    for (char& ch : text)
        ch = AsciiUpper(ch);
    return text;
}

} // namespace

ArityTable::ArityTable(std::vector<Expression::function_library const*> const& libraries)
    : buckets_(bucket_count) {
    for (operator_row const& op : operator_rows) {
        // The reference operators take their operands whole: a range stays a range.
        std::string const symbol = op.symbol;
        Expression::argument_kind const kind = symbol == ":" || symbol == " "
                                                   ? Expression::argument_kind::whole
                                                   : Expression::argument_kind::one_value;
        Add(function_entry{op.symbol, op.slots, op.create, false, false, Expression::add_in,
                           nullptr, Expression::argument_kinds(kind), 0});
    }
    for (Expression::function_library const* library : libraries)
        for (function_entry const& row : *library) {
            Add(row);
            if (row.alias) {
                function_entry alias = row;
                alias.name = row.alias;
                Add(alias);
            }
        }
}

void ArityTable::Add(function_entry const& entry) {
    auto const position = static_cast<std::uint32_t>(entries_.size());
    buckets_[HashName(entry.name) % bucket_count].push_back(position);
    // The first row of a number keeps it; an alias row comes after its own.
    if (entry.biff_number >= 0) {
        auto const number = static_cast<std::size_t>(entry.biff_number);
        if (number >= by_number_.size()) by_number_.resize(number + 1, -1);
        if (by_number_[number] < 0) by_number_[number] = static_cast<std::int32_t>(position);
    }
    entries_.push_back(entry);
}

ArityTable const& ArityTable::Get() {
    static ArityTable const table(Libraries());
    return table;
}

function_entry const* ArityTable::Find(std::string const& name) const {
    // Newer functions as files write them ("_xlfn.ERROR.TYPE") are found under their names.
    static constexpr std::string_view prefix = "_XLFN.";
    std::string key = upper(name);
    if (key.size() > prefix.size() && std::string_view(key).substr(0, prefix.size()) == prefix)
        key.erase(0, prefix.size());
    for (std::uint32_t i : buckets_[HashName(key) % bucket_count])
        if (key == entries_[i].name) return &entries_[i];
    return nullptr;
}

function_entry const* ArityTable::FindBiffNumber(int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= by_number_.size()) return nullptr;
    std::int32_t const position = by_number_[static_cast<std::size_t>(number)];
    return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)];
}

} // namespace Orvex::Spreadsheet::FormulaParser
