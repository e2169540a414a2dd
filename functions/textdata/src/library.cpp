// The text library's table: every class with its number among the binary
// workbook format's built-in functions.
#include <orvex/functions/textdata.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::Expression {

namespace {

function_entry const entries[] = {
    entry<TextData::asc>(214),         entry<TextData::charx>(111),
    entry<TextData::clean>(162),       entry<TextData::code>(121),
    entry<TextData::concatenate>(336), entry<TextData::dollar>(13),
    entry<TextData::exact>(117),       entry<TextData::find>(124),
    entry<TextData::fixed>(14),        entry<TextData::left>(115),
    entry<TextData::len>(32),          entry<TextData::lower>(112),
    entry<TextData::mid>(31),          entry<TextData::proper>(114),
    entry<TextData::replace>(119),     entry<TextData::rept>(30),
    entry<TextData::right>(116),       entry<TextData::search>(82),
    entry<TextData::substitute>(120),  entry<TextData::t>(130),
    entry<TextData::text>(48),         entry<TextData::trim>(118),
    entry<TextData::upper>(113),       entry<TextData::value>(33),
};

} // namespace

function_library const& textdata_functions() {
    static function_library const library{"text", entries, std::size(entries)};
    return library;
}

} // namespace Orvex::Spreadsheet::Expression
