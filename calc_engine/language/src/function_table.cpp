/*
 * Looks up operators and worksheet functions by name or by binary workbook number. The constructor
 * files the operators first, then the rows from FunctionWords(), all in one vector. Name buckets
 * and the number index hold positions in that vector, so a lookup hands out a pointer into it.
 * Get() builds the shared table on its first call.
 */
#include <iterator>
#include <orvex/language/function_table.hpp>
#include <orvex/language/tokenizer.hpp>
#include <orvex/runtime/never_destroyed.hpp>
#include <string_view>

namespace Orvex::Spreadsheet::FormulaParser {

using Expression::function_entry;

// Wraps modulo 2^32, so characters below 64, such as digits, still give a repeatable value. "LN"
// gives 12 + 14 * 33 = 474, and so does "ln".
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

// The operators by their symbols; prefix plus and minus as "+S" and "-S".
struct operator_row {
    char const* symbol;
    int slots;
};

operator_row const operator_rows[] = {
    {"+", 2},  {"-", 2}, {"*", 2},  {"/", 2}, {"^", 2}, {"&", 2}, {"=", 2},  {"<>", 2}, {"<", 2},
    {"<=", 2}, {">", 2}, {">=", 2}, {":", 2}, {" ", 2}, {"%", 1}, {"+S", 1}, {"-S", 1},
};

constexpr std::uint32_t bucket_count = 512;

std::string upper(std::string text) {
    for (char& ch : text)
        ch = AsciiUpper(ch);
    return text;
}

} // namespace

std::size_t ArityTable::OperatorCount() {
    return std::size(operator_rows);
}

ArityTable::ArityTable(std::vector<function_entry> const& functions) : buckets_(bucket_count) {
    for (operator_row const& op : operator_rows) {
        // The reference operators take their operands whole: a range stays a range.
        std::string const symbol = op.symbol;
        Expression::argument_kind const kind = symbol == ":" || symbol == " "
                                                   ? Expression::argument_kind::whole
                                                   : Expression::argument_kind::one_value;
        Add(function_entry{op.symbol, op.slots, false, false, Expression::add_in, nullptr,
                           Expression::argument_kinds(kind)});
    }
    // Room for every row plus one alias each, so the vector does not regrow while the functions
    // are added.
    entries_.reserve(entries_.size() + 2 * functions.size());
    for (function_entry const& row : functions) {
        Add(row);
        if (row.alias) {
            function_entry alias = row;
            alias.name = row.alias;
            Add(alias);
        }
    }
}

// Names are filed as given, but Find compares with an upper-cased key, so a row name with
// lower-case letters would never match.
void ArityTable::Add(function_entry const& entry) {
    auto const position = static_cast<std::uint32_t>(entries_.size());
    buckets_[HashName(entry.name) % bucket_count].push_back(position);
    // The first row of a number keeps it; an alias row comes after its own.
    if (entry.biff_number >= 0) {
        auto const number = static_cast<std::size_t>(entry.biff_number);
        // Numbers that no row uses stay -1, which FindBiffNumber answers with null.
        if (number >= by_number_.size()) by_number_.resize(number + 1, -1);
        if (by_number_[number] < 0) by_number_[number] = static_cast<std::int32_t>(position);
    }
    entries_.push_back(entry);
}

ArityTable const& ArityTable::Get() {
    static Expression::never_destroyed<ArityTable const> const table(FunctionWords());
    return *table;
}

function_entry const* ArityTable::Find(std::string const& name) const {
    // Newer functions as files write them ("_xlfn.ERROR.TYPE") are found under their names.
    static constexpr std::string_view prefix = "_XLFN.";
    std::string key = upper(name);
    // The strict size test leaves a bare prefix as it is, instead of cutting it down to nothing.
    if (key.size() > prefix.size() && std::string_view(key).substr(0, prefix.size()) == prefix)
        key.erase(0, prefix.size());
    // Positions in a bucket rise, so of two rows with one name the earlier is returned.
    for (std::uint32_t i : buckets_[HashName(key) % bucket_count])
        if (key == entries_[i].name) return &entries_[i];
    return nullptr;
}

function_entry const* ArityTable::FindBiffNumber(int number) const {
    // Negative numbers must be turned away before the cast, which would make them huge indexes.
    if (number < 0 || static_cast<std::size_t>(number) >= by_number_.size()) return nullptr;
    std::int32_t const position = by_number_[static_cast<std::size_t>(number)];
    return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)];
}

} // namespace Orvex::Spreadsheet::FormulaParser
