// The text worksheet functions, one class each. A text is UTF-8: lengths and
// positions count characters (code points) from 1; only the ASCII letters change
// case.
#pragma once

#include <orvex/expression/function.hpp>

#include <cstddef>
#include <string>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& textdata_functions();

namespace TextData {

// True unless the value is an error value.
bool is_not_error(expression const& value);

// The number rounded half away from zero to `decimals` places (negative ones
// round to tens, hundreds...) and written with that many decimals, with group
// separators where `grouped`, and as an amount of dollars ($1,234.50, a negative
// one in parentheses) where `currency`; #VALUE! (error_result) beyond 300
// places either way.
std::string round_format(double number, int decimals, bool grouped, bool currency);

// ---- Basic text functions -----------------------------------------------------

class concatenate : public list_function<concatenate> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("CONCATENATE").taking(one_value);
    std::string compute(context& c) const;
};

class exact : public value_function<exact, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("EXACT").catching_all();
    expression* compute(context&, expression const& text1, expression const& text2) const;
};

class left : public value_function<left, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("LEFT").catching_all();
    std::string compute(context&, expression const& text, expression const& num_chars) const;
};

class len : public value_function<len, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("LEN").catching_all();
    double compute(context&, expression const& text) const;
};

class lower : public value_function<lower, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("LOWER").catching_all();
    std::string compute(context&, expression const& text) const;
};

class mid : public value_function<mid, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("MID").catching_all();
    std::string compute(context&, expression const& text, expression const& start_num,
                        expression const& num_chars) const;
};

class right : public value_function<right, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("RIGHT").catching_all();
    std::string compute(context&, expression const& text, expression const& num_chars) const;
};

// White space off both ends; inside, a run of blanks becomes one.
class trim : public value_function<trim, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("TRIM").catching_all();
    std::string compute(context&, expression const& text) const;
};

class upper : public value_function<upper, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("UPPER").catching_all();
    std::string compute(context&, expression const& text) const;
};

// ---- Searching, replacing and repeating --------------------------------------

class find : public value_function<find, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("FIND").catching_all();
    double compute(context&, expression const& find_text, expression const& within_text,
                   expression const& start_num) const;
};

// As FIND, but case folded (ASCII letters) and with the wildcards * ? ~.
class search : public value_function<search, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("SEARCH").catching_all();
    double compute(context&, expression const& find_text, expression const& within_text,
                   expression const& start_num) const;
};

class replace : public value_function<replace, 4> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("REPLACE").catching_all();
    std::string compute(context&, expression const& text, expression const& start_num,
                        expression const& num_chars, expression const& new_text) const;
};

class rept : public value_function<rept, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("REPT").catching_all();
    std::string compute(context&, expression const& text, expression const& number_times) const;
};

class substitute : public value_function<substitute, 4> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("SUBSTITUTE").catching_all();
    std::string compute(context&, expression const& text, expression const& old_text,
                        expression const& new_text, expression const& instance_num) const;
};

// ---- Characters and conversions ----------------------------------------------

class asc : public value_function<asc, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ASC").catching_all();
    std::string compute(context&, expression const& text) const;
};

// CHAR(1..255): the character of that code point (Latin-1 above 127) as UTF-8.
class charx : public value_function<charx, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("CHAR").catching_all();
    std::string compute(context&, expression const& number) const;
};

class clean : public value_function<clean, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("CLEAN").catching_all();
    std::string compute(context&, expression const& text) const;
};

// The code point of the first character (a byte that starts no well-formed
// character: its value).
class code : public value_function<code, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("CODE").catching_all();
    double compute(context&, expression const& text) const;
};

class proper : public value_function<proper, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("PROPER").catching_all();
    std::string compute(context&, expression const& text) const;
};

// A text stays, any other value gives the empty text: never an error value.
class t : public value_function<t, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("T").catching_all();
    std::string compute(context&, expression const& value) const;
};

// A text read as a number, blanks around it allowed, nothing after a percent sign.
class value : public value_function<value, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("VALUE").catching_all();
    double compute(context&, expression const& text) const;
};

// ---- Numbers as text -----------------------------------------------------------

// An array argument gives its first element, also to the search for an error.
class dollar : public number_function<dollar, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("DOLLAR").catching_all();
    std::string compute(double number, defaults_to<2> decimals) const;
};

// Group separators unless no_commas is TRUE; decimals 2 unless given.
class fixed : public value_function<fixed, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("FIXED").catching_all();
    std::string compute(context&, expression const& number, expression const& decimals,
                        expression const& no_commas) const;
};

// The value written through a number format (orvex/conventions/number_format.hpp);
// a truth value (as TRUE or FALSE) and a text that reads as no number go through
// the format's text section.
class text : public value_function<text, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("TEXT").catching_all();
    std::string compute(context&, expression const& value, expression const& format_text) const;
};

} // namespace TextData
} // namespace Orvex::Spreadsheet::Expression
