// FIND, SEARCH, REPLACE, SUBSTITUTE and REPT.
#include "arguments.hpp"
#include "characters.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Orvex::Spreadsheet::Expression::TextData {

namespace {

// Where the text to find first occurs in the text to search in from start_num
// on, counting characters from 1; FIND compares bytes as they are, SEARCH folds
// case and reads wildcards.
struct search_failures {
    // FIND passes 11002 and 11003, SEARCH 11011 and 11012. Both causes show as #VALUE!, so this
    // number is what tells the two functions apart.
    int start_code;
    int missing_code;
};

// Shared by find and search. Positions come in and go out as characters, while the search itself
// runs on byte offsets, so start_num is converted before it and the hit after it.
double position_of(expression const& find_text, expression const& within_text,
                   expression const& start_num, bool wildcards, function_traits const& of,
                   search_failures const& fail) {
    xpr_text const what = text_of(find_text);
    xpr_text const within = text_of(within_text);
    int const start = whole_or(start_num, 1);
    // A start on the last character is the furthest allowed, so an empty text has no valid start
    // and FIND("","") fails. Ruling out values below 1 also keeps the unsigned subtraction below
    // from wrapping.
    if (start < 1 || static_cast<std::size_t>(start) > code_points(within))
        throw invalid_arg(fail.start_code, error::error_value, of, "start_num out of range");
    std::size_t const from = code_point_offset(within, static_cast<std::size_t>(start) - 1);
    // An empty text to find matches at once where the search starts: FIND("","abc",3) gives 3.
    std::size_t const at =
        wildcards ? wildcard_find(what, within, from) : within.view().find(what, from);
    if (at == std::string::npos)
        throw invalid_arg(fail.missing_code, error::error_value, of, "text was not found");
    // Turns the byte offset back into a position: in "Größe" the ß lies at byte 4 because ö takes
    // two bytes; three characters precede it, so the result is 4.
    return static_cast<double>(code_points(within.view().substr(0, at)) + 1);
}

} // namespace

double find::compute(context&, expression const& find_text, expression const& within_text,
                     expression const& start_num) const {
    return position_of(find_text, within_text, start_num, false, traits, {11002, 11003});
}

double search::compute(context&, expression const& find_text, expression const& within_text,
                       expression const& start_num) const {
    return position_of(find_text, within_text, start_num, true, traits, {11011, 11012});
}

std::string replace::compute(context&, expression const& text, expression const& start_num,
                             expression const& num_chars, expression const& new_text) const {
    xpr_text const text_read = text_of(text);
    std::string_view const s = text_read;
    int const start = whole_of(start_num);
    int const n = whole_of(num_chars);
    xpr_text const inserted = text_of(new_text);
    // All four arguments are converted before these range checks, so a failed conversion is
    // reported ahead of a bad start_num or num_chars.
    if (start < 1) throw invalid_arg(11007, error::error_value, traits, "start_num out of range");
    if (n < 0) throw invalid_arg(11008, error::error_value, traits, "num_chars out of range");
    // A start beyond the end appends the new text.
    std::size_t const from = code_point_offset(s, static_cast<std::size_t>(start) - 1);
    // The cut stops at the end of the text, so the subtractions below cannot wrap:
    // REPLACE("abc",2,5,"x") has from 1 and removed 2, giving "ax".
    std::size_t const removed = chars_on(s, from, static_cast<std::size_t>(n)) - from;
    check_length(s.size() - removed + inserted.size(), [&] {
        return code_points(s.substr(0, from)) + code_points(inserted) +
               code_points(s.substr(from + removed));
    });
    std::string out;
    out.reserve(s.size() - removed + inserted.size());
    out.append(s.substr(0, from)).append(inserted.view()).append(s.substr(from + removed));
    return out;
}

std::string rept::compute(context&, expression const& text, expression const& number_times) const {
    xpr_text const s = text_of(text);
    int const times = whole_of(number_times);
    if (times < 0)
        throw invalid_arg(11009, error::error_value, traits, "number_times out of range");
    // The empty text must leave here too: REPT("",1E12) passes any length check and would then
    // append nothing 2147483647 times.
    if (times == 0 || s.empty()) return std::string();
    std::size_t const count = static_cast<std::size_t>(times);
    // Multiplied in 64 bits and checked before the reserve, so a huge count fails without
    // allocating.
    check_length(std::uint64_t(s.size()) * count,
                 [&] { return std::uint64_t(code_points(s)) * count; });
    std::string out;
    out.reserve(s.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += s.view();
    return out;
}

std::string substitute::compute(context&, expression const& text, expression const& old_text,
                                expression const& new_text, expression const& instance_num) const {
    xpr_text const text_read = text_of(text);
    std::string_view const s = text_read;
    xpr_text const old_read = text_of(old_text), new_read = text_of(new_text);
    std::string_view const old_part = old_read, new_part = new_read;
    // The predicate turns truth values away, so TRUE fails instead of counting as 1.
    int const instance =
        is<missing>(instance_num) ? 0 : xpr_if<number>(instance_num, &is_not_booleanx).c_int();
    // A given instance counts from 1; without one every occurrence goes (0 below).
    if (!is<missing>(instance_num) && instance < 1)
        throw invalid_arg(11013, error::error_value, traits, "instance_num out of range");
    // An empty old text would be found again at the same offset forever, as the search advances by
    // its size.
    if (s.empty() || old_part.empty()) return std::string(s);

    // The occurrences from the left, without overlap: the search goes on behind
    // each one found. Instance 0 replaces them all, instance k the k-th alone.
    std::vector<std::size_t> places;
    std::size_t seen = 0;
    // SUBSTITUTE("aaa","aa","b") finds offset 0, resumes at 2, finds no more and gives "ba".
    for (std::size_t at = s.find(old_part); at != std::string::npos;
         at = s.find(old_part, at + old_part.size())) {
        ++seen;
        if (instance == 0) {
            places.push_back(at);
        } else if (seen == static_cast<std::size_t>(instance)) {
            places.push_back(at);
            break;
        }
    }
    // Also reached when instance exceeds the number of occurrences.
    if (places.empty()) return std::string(s);
    // The occurrences do not overlap, so their total size never exceeds the text's and the
    // subtraction cannot wrap.
    std::uint64_t const length =
        s.size() - places.size() * old_part.size() + std::uint64_t(places.size()) * new_part.size();
    check_length(length, [&] {
        std::uint64_t const n = places.size();
        return code_points(s) - n * code_points(old_part) + n * code_points(new_part);
    });
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    std::size_t from = 0;
    // `from` is the end of the last part replaced. For "a-b-c" with "+" the places 1 and 3 add
    // "a+" and "b+", and the tail from 4 adds "c".
    for (std::size_t at : places) {
        out.append(s.substr(from, at - from)).append(new_part);
        from = at + old_part.size();
    }
    out.append(s.substr(from));
    return out;
}

} // namespace Orvex::Spreadsheet::Expression::TextData
