// Plain values: numbers, texts, truth values, errors, date-times, blank, missing.
#pragma once

#include <orvex/expression/expression.hpp>
#include <orvex/expression/utf8.hpp>
#include <orvex/runtime/mem_manager.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/operators.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

class number;
class string;
class booleanx;
class datetime;
class error;
class array;
struct function_traits;

// The longest text a formula computes, in characters (code points, as LEN counts them): an
// operator or function whose result would be longer gives #VALUE!, checked before the text
// is built.
constexpr std::size_t max_text_length = 32767;

// Whether a text of that many bytes holds more characters than the longest text. No more
// bytes than the bound are no more characters, so `characters` (which counts them) runs only
// where the bytes pass it.
template <class Characters>
bool past_longest_text(std::uint64_t bytes, Characters const& characters) {
    return bytes > max_text_length && std::uint64_t(characters()) > max_text_length;
}

// The length of a text built piece by piece, held to the longest text: its characters are
// counted once the bytes pass the bound, and from then on piece by piece.
class longest_text_guard {
public:
    // Whether the piece after the text built so far keeps it within the longest text.
    bool admits(std::string_view built, std::string_view piece) {
        if (!characters_) {
            if (built.size() + piece.size() <= max_text_length) return true;
            characters_ = code_points(built);
        }
        std::size_t const n = *characters_ + code_points(piece);
        if (n > max_text_length) return false;
        characters_ = n;
        return true;
    }

private:
    std::optional<std::size_t> characters_; // of the text built, once counted
};

// A number's 15 significant digits, as the engine reads a number to round or format it: its
// 17 significant digits, which tell every double apart, rounded half away from zero
// (100000000000000.5 is 1.00000000000001E14, 0.1234567890123455 is 0.123456789012346).
// The digits d.dddddddddddddd times ten to the exponent, trailing zeros included; all zeros
// for 0. For a finite number of 0 or more.
struct fifteen_digits {
    char digits[15];
    int exponent;
};
fifteen_digits fifteen_digits_of(double magnitude);

// The number as text: 15 significant digits (a whole number below 10^16 all its
// digits), exponent with sign and three digits;
// #NUM! for infinities and NaN.
std::string number_text(double value);
// The same text written at out, which has room for number_text_size characters; the
// end of what was written.
constexpr std::size_t number_text_size = 32;
char* number_text(char* out, double value);
// The number in a formula's text, which keeps the exact value: its text above where
// that reads back as the same number, else the shortest text that does.
std::string formula_number_text(double value);

// The forms of number a text may show.
enum class number_forms {
    // A decimal number (a sign, digits with a point, an exponent) or a percentage
    // (50% is 0.5).
    plain,
    // Also as number formats write it: digits grouped by commas in threes, a dollar
    // sign before or after, brackets for a negative, a minus after, blanks between
    // the parts (1,234, $1,234.50, (5), 5-, 5 %); a percentage with nothing after;
    // a whole number and a fraction (1 1/2).
    written
};

class number : public value,
               public arrayable,
               public boost::totally_ordered<number>,
               public mem_manager<number, 1024> {
public:
    static constexpr enum kind own_kind = kind::number;
    enum kind tag() const override { return own_kind; }

    number() = default;
    number(double v) : value_(v) {}
    number(int v) : value_(v) {}
    explicit number(std::string const& text);
    explicit number(string const&);
    explicit number(booleanx const&);
    explicit number(datetime const&);
    number(number const&) = default;

    number& operator=(number const&) = default;
    number& operator=(double v) {
        value_ = v;
        return *this;
    }
    number& operator=(int v) {
        value_ = v;
        return *this;
    }
    number& operator=(std::string const& text) override;
    number& operator=(string const&);
    number& operator=(booleanx const&);
    number& operator=(datetime const&);

    double c_double() const { return value_; }
    // Rounded down and saturated to int; NaN fails the conversion.
    int c_int() const;

    // The number a text shows, as formulas convert texts: a number as number
    // formats write it (number_forms::written), or a date or time text
    // (date_text.hpp) as its serial number; blanks around it allowed. Fails with
    // bad_lexical_cast for any other text.
    static double convert(std::string const& text);
    // The same without an exception: whether the text shows a number in the forms.
    static bool read(std::string_view text, double& out, number_forms forms = number_forms::plain);
    // A number as formulas and files write it: a decimal number or a percentage,
    // nothing around it; bad_lexical_cast otherwise.
    static double literal(std::string const& text);
    string xpr_string() const;
    booleanx xpr_booleanx() const;
    datetime xpr_datetime() const;

    expression const& operator()(context&) const override { return *this; }
    number* create() const override;
    number* clone() const override;
    std::string type() const override { return "Number"; }
    using value::std_string;
    std::string std_string() const override { return number_text(value_); }
    // The exact value, as files keep it.
    std::string xml_string(context&) const override;
    expression const& as_expression() const override { return *this; }

    bool operator<(number const& o) const { return value_ < o.value_; }
    bool operator==(number const& o) const { return value_ == o.value_; }

private:
    double value_ = 0;
};

class string : public value,
               public arrayable,
               public boost::totally_ordered<string>,
               public mem_manager<string, 1024> {
public:
    static constexpr enum kind own_kind = kind::string;
    enum kind tag() const override { return own_kind; }

    string() = default;
    string(std::string text) : text_(std::move(text)) {}
    string(char const* text) : text_(text) {}
    explicit string(number const&);
    explicit string(booleanx const&);
    explicit string(datetime const&);
    string(string const&) = default;

    string& operator=(string const&) = default;
    string& operator=(std::string const& text) override {
        text_ = text;
        return *this;
    }
    string& operator=(number const&);
    string& operator=(booleanx const&);
    string& operator=(datetime const&);

    char const* c_str() const { return text_.c_str(); }
    std::string const& text() const { return text_; }

    number xpr_number() const;
    booleanx xpr_booleanx() const;
    datetime xpr_datetime() const;

    expression const& operator()(context&) const override { return *this; }
    string* create() const override;
    string* clone() const override;
    std::string type() const override { return "String"; }
    std::string std_string() const override { return text_; }
    // As a constant in formula text: quoted, inner quotes doubled.
    std::string std_string(context&) const override { return quoted(text_); }
    std::string xml_string(context&) const override { return quoted(text_); }
    void append_xml_string(std::string& out, context&) const override { append_quoted(out, text_); }
    expression const& as_expression() const override { return *this; }

    bool operator<(string const& o) const { return text_ < o.text_; }
    bool operator==(string const& o) const { return text_ == o.text_; }

private:
    std::string text_;
};

class booleanx : public value,
                 public arrayable,
                 public boost::totally_ordered<booleanx>,
                 public mem_manager<booleanx, 1024> {
public:
    static constexpr enum kind own_kind = kind::booleanx;
    enum kind tag() const override { return own_kind; }

    booleanx() = default;
    booleanx(bool v) : value_(v) {}
    // True for "TRUE" and "1".
    explicit booleanx(std::string const& text) : value_(text == "TRUE" || text == "1") {}
    explicit booleanx(number const&);
    explicit booleanx(string const&);
    explicit booleanx(datetime const&);
    booleanx(booleanx const&) = default;

    booleanx& operator=(booleanx const&) = default;
    booleanx& operator=(bool v) {
        value_ = v;
        return *this;
    }
    booleanx& operator=(std::string const& text) override {
        value_ = text == "TRUE";
        return *this;
    }
    booleanx& operator=(number const&);
    booleanx& operator=(string const&);
    booleanx& operator=(datetime const&);

    bool c_bool() const { return value_; }
    operator bool() const { return value_; }

    number xpr_number() const;
    string xpr_string() const;
    datetime xpr_datetime() const;

    expression const& operator()(context&) const override { return *this; }
    booleanx* create() const override;
    booleanx* clone() const override;
    std::string type() const override { return "Boolean"; }
    using value::std_string;
    std::string std_string() const override { return value_ ? "TRUE" : "FALSE"; }
    std::string xml_string(context&) const override { return std_string(); }
    expression const& as_expression() const override { return *this; }

    bool operator<(booleanx const& o) const { return !value_ && o.value_; }
    bool operator==(booleanx const& o) const { return value_ == o.value_; }

private:
    bool value_ = false;
};

// The value of an empty cell.
class blank : public value, public boost::totally_ordered<blank>, public mem_manager<blank, 1024> {
public:
    static constexpr enum kind own_kind = kind::blank;
    enum kind tag() const override { return own_kind; }

    blank() = default;
    blank(blank const&) = default;
    blank& operator=(std::string const&) override { return *this; }

    number xpr_number() const;
    string xpr_string() const;
    booleanx xpr_booleanx() const;
    array xpr_array() const;
    datetime xpr_datetime() const;

    blank* create() const override { return new blank; }
    blank* clone() const override { return new blank; }
    std::string type() const override { return "Blank"; }
    using value::std_string;
    std::string std_string() const override { return std::string(); }

    bool operator<(blank const&) const { return false; }
    bool operator==(blank const&) const { return true; }

    // One blank shared by every read of an absent cell.
    static blank const& instance();
    static expression_ptr const& shared();
};

// The value of an argument left out in formula text: left out at the end of a call, which
// the call's text does not show, or (`written`) written empty, as in "IF(A1,,2)".
class missing : public value,
                public boost::totally_ordered<missing>,
                public mem_manager<missing, 1024> {
public:
    static constexpr enum kind own_kind = kind::missing;
    enum kind tag() const override { return own_kind; }

    explicit missing(bool written = false) : written_(written) {}
    missing(missing const&) = default;
    missing& operator=(std::string const&) override { return *this; }

    missing* create() const override { return new missing; }
    missing* clone() const override { return new missing(*this); }
    std::string type() const override { return "Missing"; }
    using value::std_string;
    std::string std_string() const override { return std::string(); }
    bool written() const { return written_; }

    bool operator<(missing const&) const { return false; }
    bool operator==(missing const&) const { return true; }

private:
    bool written_;
};

// Whether a value is an argument written empty.
inline bool written_empty(expression const& e) {
    return is<missing>(e) && as<missing>(e).written();
}

class error : public value,
              public arrayable,
              public boost::totally_ordered<error>,
              public mem_manager<error, 1024> {
public:
    static constexpr enum kind own_kind = kind::error;
    enum kind tag() const override { return own_kind; }

    enum errors {
        error_null = 0,
        error_divby0 = 1,
        error_value = 2,
        error_reference = 3,
        error_name = 4,
        error_num = 5,
        error_na = 6
    };

    error() = default;
    error(errors code) : code_(code) {}
    explicit error(std::string const& text) : code_(get_error(text)) {}
    error(error const&) = default;

    error& operator=(error const&) = default;
    error& operator=(errors code) {
        code_ = code;
        return *this;
    }
    error& operator=(std::string const& text) override {
        code_ = get_error(text);
        return *this;
    }

    errors get_error_type() const { return code_; }

    expression const& operator()(context&) const override { return *this; }
    error* create() const override;
    error* clone() const override;
    std::string type() const override { return "Error"; }
    using value::std_string;
    std::string std_string() const override;
    std::string xml_string(context&) const override { return std_string(); }
    expression const& as_expression() const override { return *this; }

    bool operator<(error const& o) const { return code_ < o.code_; }
    bool operator==(error const& o) const { return code_ == o.code_; }

    // One immutable error of each code, for results that need no object of their own.
    static error const& instance(errors code);

protected:
    static errors get_error(std::string const& text);

private:
    errors code_ = error_na;
};

// An invalid argument of a worksheet function, with its library's code and the
// error value the function's result becomes (#NUM! unless the throw says otherwise).
// A function names itself by its traits: in its computation
//   throw invalid_arg(9000, error::error_num, traits, "number out of range");
// says "acosh: number out of range".
class invalid_arg : public std::invalid_argument {
public:
    invalid_arg() : std::invalid_argument(std::string()) {}
    explicit invalid_arg(std::string const& message) : std::invalid_argument(message) {}
    explicit invalid_arg(int code) : std::invalid_argument(std::string()), code_(code) {}
    invalid_arg(std::string const& message, int code)
        : std::invalid_argument(message), code_(code) {}
    invalid_arg(int code, error::errors result, std::string const& message)
        : std::invalid_argument(message), code_(code), result_(result) {}
    // The message is the function's name in lower case, ": " and the text.
    invalid_arg(int code, error::errors result, function_traits const& of, std::string_view text);
    invalid_arg(invalid_arg const&) = default;
    invalid_arg& operator=(invalid_arg const&) = default;
    ~invalid_arg() override;

    int code() const { return code_; }
    error::errors result() const { return result_; }

private:
    int code_ = 0;
    error::errors result_ = error::error_num;
};

// A point in time of the 1900 date system: serial 0 is 1899-12-31, serial 60 the
// phantom 1900-02-29 (held as 1900-03-01 with a flag), the fraction the time of day.
class datetime : public value,
                 public boost::totally_ordered<datetime>,
                 public mem_manager<datetime, 1024> {
public:
    static constexpr enum kind own_kind = kind::datetime;
    enum kind tag() const override { return own_kind; }

    static constexpr int last_serial_day = 2958465; // 9999-12-31

    datetime();
    explicit datetime(double serial);
    explicit datetime(number const&);
    explicit datetime(int serial_day);
    explicit datetime(std::string const& text);
    explicit datetime(string const&);
    explicit datetime(booleanx const&);
    explicit datetime(boost::posix_time::ptime const& t) : time_(t) {}
    datetime(datetime const&) = default;

    datetime& operator=(datetime const&) = default;
    datetime& operator=(boost::posix_time::ptime const& t);
    datetime& operator=(boost::gregorian::date const& d);
    datetime& operator=(double serial);
    datetime& operator=(number const&);
    datetime& operator=(int serial_day);
    datetime& operator=(std::string const& text) override;
    datetime& operator=(string const&);
    datetime& operator=(booleanx const&);

    boost::posix_time::ptime const& boost_ptime() const { return time_; }
    boost::gregorian::date boost_date() const { return time_.date(); }
    bool phantom_day() const { return phantom_; }

    double c_double() const;
    int c_int() const;

    number xpr_number() const;
    string xpr_string() const;
    booleanx xpr_booleanx() const;

    datetime* create() const override;
    datetime* clone() const override;
    std::string type() const override { return "DateTime"; }
    using value::std_string;
    std::string std_string() const override;
    std::string std_string(context&) const override { return std_string(); }

    bool operator<(datetime const& o) const { return time_ < o.time_; }
    bool operator==(datetime const& o) const { return time_ == o.time_; }

    // The date of a year-month-day text; bad text fails as "bad cast".
    static boost::gregorian::date parse_date(std::string const& text);

private:
    void set_serial(double serial);
    void set_day(int serial_day);

    boost::posix_time::ptime time_;
    bool phantom_ = false;
};

} // namespace Orvex::Spreadsheet::Expression
