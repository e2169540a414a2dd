// The engineering worksheet functions: base conversions, the error function and
// step tests, and complex numbers written as text ("3+4i").
#pragma once

#include <orvex/expression/function.hpp>

#include <complex>
#include <string>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& engineering_functions();

namespace Engineering {

// ---- Base conversions ------------------------------------------------------------
//
// Binary, octal and hexadecimal numbers have at most ten digits; ten digits whose
// first has its highest bit set are negative (two's complement).

// The classes that refuse an argument of the wrong kind with #NUM! (unless it is
// an error or missing) rather than #VALUE!.
#define ORVEX_BASE_CONVERSION(cls, NAME, N)                                                        \
    class cls : public value_function<cls, N> {                                                    \
    public:                                                                                        \
        using value_function::value_function;                                                      \
        static constexpr function_traits traits = function_traits(NAME).catching_all();            \
        std::string compute(context& c, expression const& value, expression const& places) const;  \
    };

class bin2dec : public value_function<bin2dec, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("BIN2DEC").catching_all();
    double compute(context& c, expression const& value) const;
};

class hex2dec : public value_function<hex2dec, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("HEX2DEC").catching_all();
    double compute(context& c, expression const& value) const;
};

class oct2dec : public value_function<oct2dec, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("OCT2DEC").catching_all();
    double compute(context& c, expression const& value) const;
};

ORVEX_BASE_CONVERSION(bin2hex, "BIN2HEX", 2)
ORVEX_BASE_CONVERSION(bin2oct, "BIN2OCT", 2)
ORVEX_BASE_CONVERSION(dec2bin, "DEC2BIN", 2)
ORVEX_BASE_CONVERSION(dec2hex, "DEC2HEX", 2)
ORVEX_BASE_CONVERSION(dec2oct, "DEC2OCT", 2)
ORVEX_BASE_CONVERSION(hex2bin, "HEX2BIN", 2)
ORVEX_BASE_CONVERSION(hex2oct, "HEX2OCT", 2)
ORVEX_BASE_CONVERSION(oct2bin, "OCT2BIN", 2)
ORVEX_BASE_CONVERSION(oct2hex, "OCT2HEX", 2)

#undef ORVEX_BASE_CONVERSION

// ---- ERF, ERFC, DELTA, GESTEP ----------------------------------------------------

class erf : public value_function<erf, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ERF").catching_all();
    double compute(context& c, expression const& lower, expression const& upper) const;
};

class erfc : public value_function<erfc, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("ERFC").catching_all();
    double compute(context& c, expression const& x) const;
};

class delta : public value_function<delta, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("DELTA").catching_all();
    double compute(context& c, expression const& number1, expression const& number2) const;
};

class gestep : public value_function<gestep, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("GESTEP").catching_all();
    double compute(context& c, expression const& number, expression const& step) const;
};

// ---- Complex numbers as text -------------------------------------------------------

// A complex number read from text, with its suffix: 'i', 'j', or 0 for a text
// without imaginary part.
struct complex_text {
    std::complex<double> z;
    char suffix = 0;
};

// Reads "3+4i", "-2.5j", "i", "3-j", "5" or "" (0); anything else throws
// invalid_arg (#NUM!). Decimal syntax only, whatever the locale.
complex_text get_complex(std::string const& text);
// The text of a complex result with the suffix: up to 15 significant digits, in
// the shortest form that reads back to the same parts; #NUM! (invalid_arg) for a
// part that is not finite.
std::string put_complex(char suffix, std::complex<double> z);

class complex : public value_function<complex, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("COMPLEX").catching_all();
    std::string compute(context& c, expression const& real, expression const& imaginary,
                        expression const& suffix) const;
};

#define ORVEX_COMPLEX_NUMBER(cls, NAME)                                                            \
    class cls : public value_function<cls, 1> {                                                    \
    public:                                                                                        \
        using value_function::value_function;                                                      \
        static constexpr function_traits traits = function_traits(NAME).catching_all();            \
        double compute(context& c, expression const& z) const;                                     \
    };
#define ORVEX_COMPLEX_TEXT(cls, NAME)                                                              \
    class cls : public value_function<cls, 1> {                                                    \
    public:                                                                                        \
        using value_function::value_function;                                                      \
        static constexpr function_traits traits = function_traits(NAME).catching_all();            \
        std::string compute(context& c, expression const& z) const;                                \
    };
#define ORVEX_COMPLEX_PAIR(cls, NAME)                                                              \
    class cls : public value_function<cls, 2> {                                                    \
    public:                                                                                        \
        using value_function::value_function;                                                      \
        static constexpr function_traits traits = function_traits(NAME).catching_all();            \
        std::string compute(context& c, expression const& z1, expression const& z2) const;         \
    };

ORVEX_COMPLEX_NUMBER(imabs, "IMABS")
ORVEX_COMPLEX_NUMBER(imaginary, "IMAGINARY")
ORVEX_COMPLEX_NUMBER(imargument, "IMARGUMENT")
ORVEX_COMPLEX_NUMBER(imreal, "IMREAL")
ORVEX_COMPLEX_TEXT(imconjugate, "IMCONJUGATE")
ORVEX_COMPLEX_TEXT(imcos, "IMCOS")
ORVEX_COMPLEX_TEXT(imexp, "IMEXP")
ORVEX_COMPLEX_TEXT(imln, "IMLN")
ORVEX_COMPLEX_TEXT(imlog10, "IMLOG10")
ORVEX_COMPLEX_TEXT(imlog2, "IMLOG2")
ORVEX_COMPLEX_TEXT(imsin, "IMSIN")
ORVEX_COMPLEX_TEXT(imsqrt, "IMSQRT")
ORVEX_COMPLEX_PAIR(imdiv, "IMDIV")
ORVEX_COMPLEX_PAIR(imsub, "IMSUB")

// The sum or product of 1 to 255 complex numbers: texts, numbers, and those in
// ranges and arrays (empty cells pass); the first error value among them is the
// result, and a value of any other kind #VALUE!. Only empty cells give 0; no argument
// at all #VALUE!.
#define ORVEX_COMPLEX_LIST(cls, NAME)                                                              \
    class cls : public list_function<cls> {                                                        \
    public:                                                                                        \
        using list_function::list_function;                                                        \
        static constexpr function_traits traits = function_traits(NAME).catching_all();            \
        std::string compute(context& c) const;                                                     \
    };

ORVEX_COMPLEX_LIST(improduct, "IMPRODUCT")
ORVEX_COMPLEX_LIST(imsum, "IMSUM")

#undef ORVEX_COMPLEX_NUMBER
#undef ORVEX_COMPLEX_TEXT
#undef ORVEX_COMPLEX_PAIR
#undef ORVEX_COMPLEX_LIST

class impower : public value_function<impower, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("IMPOWER").catching_all();
    std::string compute(context& c, expression const& z, expression const& exponent) const;
};

} // namespace Engineering
} // namespace Orvex::Spreadsheet::Expression
