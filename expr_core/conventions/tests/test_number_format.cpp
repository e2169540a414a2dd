// The number-format reader: numbers, dates, times and texts written through
// format codes. Expected texts are what established spreadsheet programs show.
#include <orvex/conventions/number_format.hpp>
#include <orvex/expression/collectors.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace Orvex::Spreadsheet::Expression;

struct row {
    double x;
    char const* format;
    char const* expected;
};

// The text written, or the error value the call ends with.
std::string written(double x, std::string const& format) {
    try {
        return format_number(x, format);
    } catch (error_result const& e) {
        return error(e.code()).std_string();
    }
}

void check_rows(std::initializer_list<row> rows) {
    for (row const& r : rows)
        EXPECT_EQ(written(r.x, r.format), r.expected) << r.x << " as " << r.format;
}

TEST(number_format, DigitPlaceholders) {
    check_rows({
        {3.14159, "0.00", "3.14"},
        {5, "000", "005"},
        {-5, "000", "-005"},
        {-0.4, "0", "0"},
        {7, "#", "7"},
        {0, "#", ""},
        {0.5, "#.##", ".5"},
        {5, "0.##", "5."},
        {1.5, "0.0#", "1.5"},
        {1.25, "0.??", "1.25"},
        {1.5, "0.??", "1.5 "},
        {5, "??0", "  5"},
        {5, ".00", "5.00"},
        {5551234, "000-0000", "555-1234"},
        {123456, "0", "123456"},
        {1e20, "0", "100000000000000000000"},
        {1234567.891, "0", "1234568"},
        {1, "", ""},
        {-1, "", ""},
    });
}

// A negative number that rounds to nothing but zeros loses its minus; a
// negative section keeps its own signs.
TEST(number_format, NegativesThatRoundToZero) {
    check_rows({
        {-0.04, "0.0", "0.0"},
        {-0.004, "0.00", "0.00"},
        {-0.4, "#,##0", "0"},
        {-0.4, "#", ""},
        {-0.4, "x0", "x0"},
        {-0.00001, "0.00%", "0.00%"},
        {-0.004, "$#,##0.00", "$0.00"},
        {-400, "0,", "0"},
        {-0.4, "[>1]0;0", "0"},
        {-0.0004, "0.00%", "-0.04%"},
        {-0.4, "#.#", "-.4"},
        {-0.0001, "0.00E+00", "-1.00E-04"},
        {-0.4, "General", "-0.4"},
        {-0.4, "0;(0)", "(0)"},
        {-0.01, "0.0;-0.0", "-0.0"},
    });
}

TEST(number_format, RoundingReadsFifteenDigits) {
    check_rows({
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {0.125, "0.00", "0.13"},
        {1.005, "0.00", "1.01"},
        {9.995, "0.00", "10.00"},
        {999.999, "0.00", "1000.00"},
        {0.1, "0.00000000000000000000", "0.10000000000000000000"},
        {5e-324, "0.0", "0.0"},
        {0.00049999999999999, "0.000", "0.000"},
    });
}

TEST(number_format, GroupingScalingAndPercent) {
    check_rows({
        {1234567, "#,##0", "1,234,567"},
        {5, "#,##0", "5"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {1234.5, "$#,##0.00", "$1,234.50"},
        {5, "000,000", "000,005"},
        {1234567, "#,##0,", "1,235"},
        {1234567, "0.0,,", "1.2"},
        {1234567, "#,###,,\"M\"", "1M"},
        {0.25, "0%", "25%"},
        {0.125, "0.0%", "12.5%"},
        {5, "0%", "500%"},
        {5, ",0", ",5"},
        {123456, "###,.00", "123.46"},
        {1234567, "0,.0", "1234.6"},
        {123456, "0,\"k\"", "123k"},
        {1234567, "#,##0.0,,", "1.2"},
        {1234567, "0 ,", "1235 "},
    });
}

TEST(number_format, Fractions) {
    check_rows({
        {3.14159, "# ?/?", "3 1/7"},
        {3.14159265358979, R"(???/???)", "355/113"},
        {3.14159, R"(# ??/??)", "3 14/99"},
        {3.14159, "# ?/8", "3 1/8"},
        {3.14159, "# ?/16", "3 2/16"},
        {3.5, "# ?/10", "3 5/10"},
        {1.8, "# ?/4", "1 3/4"},
        {3.25, "?/?", "13/4"},
        {-3.25, "# ?/?", "-3 1/4"},
        {1234.5, "#,### ?/?", "1,234 1/2"},
        {1.5, "\"a\"# ?/?\"b\"", "a1 1/2b"},
        {12345.6789, R"(# ???????/???????)", "12345    6789/10000  "},
        // A whole part of 0 that shows nothing takes its blank along unless
        // the numerator aligns with blanks.
        {0.5, "# ?/?", " 1/2"},
        {-0.5, "# ?/?", "- 1/2"},
        {0.333, R"(# ??/??)", "  1/3 "},
        {0.5, "0 ?/?", "0 1/2"},
        {1.0 / 7, "# 0/00", "1/07"},
        {1.0 / 7, "# #/##", "1/7"},
        // No fraction: blanks of its width.
        {3, "# ?/?", "3    "},
        {2.999, "# ?/?", "3    "},
        {0, "# ?/?", "0    "},
        {0.01, "# ?/?", "0    "},
        {3, "# ?/8", "3    "},
        {3, R"(# ??/??"x")", "3      x"},
        {3, R"(???/???)", "  3/1  "},
        // A numerator with a 0 placeholder writes a fraction of 0 as 0/1.
        {3, "# 0/0", "3 0/1"},
        {-3, "# 0/0", "-3 0/1"},
        {2.999, "0 0/0", "3 0/1"},
        {0.001, "0 0/0", "0 0/1"},
        {0.001, "# 0/0", "0/1"},
        {3, "# 0/8", "3 0/8"},
        {3, R"(# ?0/??)", "3  0/1 "},
        {3, R"(# 0?/??)", "3 00/1 "},
        {3, R"(# 00/00"x")", "3 00/01x"},
        {0, "?/?", "0/1"},
        {1e20, "?/?", "100000000000000000000/1"},
        {1e300, "?/1000000000", "#VALUE!"},
        {123456789012345678.0, "# ?/?", "123456789012346000    "},
    });
}

TEST(number_format, SectionsConditionsAndText) {
    check_rows({
        {-2.5, "0.00;@", "-2.50"},
        {12, "@xxx", "12"},
        {-5, "\"x\"@", "-5"},
        {3, "@;0", "3"},
        {-1, "0;0;@", "1"},
        {150, "[>100]\"big\";0", "big"},
        {50, "[>100]\"big\";0", "50"},
        {-50, "[>100]\"big\";0", "-50"},
        {-5, "[<=0]\"neg\";0", "neg"},
        {5, "[<=0]\"neg\";0", "5"},
        {-5, "[<0]\"a\"0;\"b\"0", "a5"},
        {5, "[<0]\"a\"0;\"b\"0", "b5"},
        {-500, "[>=-100]0;0", "500"},
        {-5, "[>=-100]0;0", "-5"},
        {-5, "[>100]0;[<-100]0;0", "-5"},
        {-500, "[>100]0;[<-100]0;0", "500"},
        {-500, "[>100]0;[>=-100]0;0", "500"},
        {5, "[>100]0;0;\"z\"", "z"},
        {-5, "[>100]0;0;\"z\"", "5"},
        {5, "[>100]0;[>0]\"p\";\"z\"", "p"},
        {6, "[=5]\"five\";0", "6"},
        {5, "[<>5]\"nf\";0", "5"},
        {7, "[=5]\"five\";[=6]\"six\";\"o\"", "o"},
        {-7, "[=5]\"five\";[=6]\"six\"", "-7"},
        {5, "[>100]0.00", "5"},
        {5, "[> 3]\"y\";0", "y"},
        {5, "[>=5.0]\"y\";0", "y"},
        {5, "[>1e1]\"y\";0", "5"},
        {5, "[Color10][<1]0.0;[RED]0", "5"},
        {5, "[DBNum1]0", "5"},
        {5, "-0+", "-5+"},
        {5, "(0):0", "(0):5"},
        {5, "0_x", "5 "},
        {5, "*x0", "5"},
        {5, "\\a0", "a5"},
        {5, "]0", "]5"},
        {22, "General", "22"},
        {22, "General\" x\"", "22 x"},
        {-22, "General;General", "22"},
        // The negative section writes a date of the number's size.
        {-1, "0;yyyy", "1900"},
    });
    EXPECT_EQ(format_text("abc", "@xxx"), "abcxxx");
    EXPECT_EQ(format_text("abc", "0.00;@"), "abc");
    EXPECT_EQ(format_text("abc", "0@"), "0abc");
    EXPECT_EQ(format_text("abc", "0;0;@"), "abc");
    EXPECT_EQ(format_text("abc", "[>100]@"), "abc");
    EXPECT_EQ(format_text("abc", "0;\"x\""), "abc");
}

// An unclosed quote or bracket, an unknown bracketed part, a condition without a
// number, an escape at the end, date codes or an E that starts no exponent
// beside digit placeholders; conditions past the second section, a second
// colour, colours and conditions after placeholders, text, @ or the era;
// exponents without placeholders on both sides or twice; slashes of no
// fraction or date, two fractions; General beside placeholders or twice; a
// percent or a second elapsed time among date codes; placeholders after a
// fraction of a second: #VALUE! for numbers and texts alike.
TEST(number_format, MalformedFormats) {
    for (char const* format : {"0\"",
                               "\"",
                               "[Red0",
                               "[",
                               "[foo]0",
                               "[~buddhist]0",
                               "[]0",
                               "[<>]0",
                               "[>abc]0",
                               "[<<1]0",
                               "[=>1]0;0",
                               "[Color57]0",
                               "[Color0]0",
                               "0\\",
                               "0_",
                               "0*",
                               "0;0;0;\"x",
                               "0.00 USD",
                               "0 h",
                               "0 kg",
                               "0g",
                               "d 0",
                               "0 AM/PM",
                               "0.0 E",
                               "0Ex",
                               "0;0 m",
                               "[>0]0.0000;0.00;[>0]0.000;@",
                               "0.00;0.000;[>0]0.0000",
                               "0.0;0.00;[=0]0.000",
                               "0.0;0.00;0.000;[>0]@",
                               "[red]0[blue]",
                               "[red][blue]0",
                               "@[red]",
                               "Gen[red]eral",
                               "General[red]General",
                               "[red]General[blue]",
                               "0[red]",
                               "x[red]0",
                               "0[>1];0",
                               "@x[red]",
                               "General@[red]",
                               "Gx[red]",
                               "GeneralGeneral",
                               "General x General",
                               "ss.00x.00#",
                               "ss.00x0",
                               "E+",
                               "E+0",
                               "E+00",
                               "E0",
                               "xE+00",
                               "\"x\"E+0",
                               "E+0 0",
                               "0E+",
                               "0E-",
                               "0E+x",
                               "0.00E+00 0.00E+00",
                               "0E00E00",
                               "0.0E+0;E+0",
                               "0E+0 ?/?",
                               "# ?/?E+0",
                               "0/0E+0",
                               "?/? ?/?",
                               "?//?",
                               "# ?/?/?",
                               R"(??? ???/xxx)",
                               "# ?/x",
                               "# ?/ ",
                               "/",
                               "0/",
                               "?/",
                               "/0",
                               "/8",
                               "x/",
                               "\"a\"/",
                               "0 /",
                               "\\//0",
                               "0;/",
                               "General/",
                               "General0",
                               "General?",
                               "General#",
                               "General.0",
                               "General E+0",
                               "General E",
                               "General ?/?",
                               "%yyyy",
                               "yyyy%",
                               "%h",
                               "s.0%",
                               "[h]%",
                               "AM/PM %",
                               "/yyyy",
                               "x/yyyy",
                               "[red]/yyyy",
                               "x/m",
                               "/AM/PM",
                               "ss.0#",
                               "[mm]:[mm]",
                               "[h]:[h]",
                               "[h]:[mm]",
                               "[h]:mm:[ss]",
                               "[s] [s]"}) {
        EXPECT_EQ(written(5, format), "#VALUE!") << format;
        try {
            format_text("abc", format);
            ADD_FAILURE() << format;
        } catch (error_result const& e) {
            EXPECT_EQ(e.code(), error::error_value) << format;
        }
        EXPECT_FALSE(is_date_format(format)) << format;
    }
}

// A condition reads the longest number after its operator; the second section
// writes without a sign what a first condition that takes no positive number
// leaves to it.
TEST(number_format, ConditionsAndTheirSigns) {
    check_rows({
        {-2.5, "[< 0d1 ]0.00;0.000", "2.50"},
        {-2.5, "[< -1d1 ]0.00;0.000", "2.50"},
        {-2.5, "[< -1XXX ]0.00;0.000", "2.50"},
        {-2.5, "[<=-1x]0.00;0.000", "2.50"},
        {-2.5, "[< -1e1 ]0.00;0.000", "2.500"},
        {-2.5, "[<-1e+1]0.00;0.000", "2.500"},
        {-2.5, "[>0x10]0;0.0", "2.5"},
        {5, "[>0x10]0;0.0", "5"},
        {5, "[>1x]0;0.0", "5"},
        {-2.5, "[< 1 ]0;0.0", "-3"},
        {-0.5, "[<-1]0.0;0.00", "0.50"},
        {-0.5, "[<-1]\"a\"0.0;\"b\"0.00", "b0.50"},
        {-50, "[<-100]0.0;0.00", "50.00"},
        {-500, "[>=-100]0.0;0.00", "500.00"},
        {-50, "[>=-100]0.0;0.00", "-50.0"},
        {-0.5, "[>-1]0.0;0.00", "-0.5"},
        {-500, "[>-1]0.0;0.00", "500.00"},
        {-5, "[>0]0.0;0.00", "5.00"},
        {-5, "[<>5]0.0;0.00", "-5.0"},
        {-0.5, "[<-1]0.0;\"b\"0.00;\"z\"0", "b0.50"},
        {-500, "[>100]0.0;[<-100]0.00", "500.00"},
        {-5, "[>100]0.0;0.00;0.000", "5.00"},
    });
}

// An exponent without its sign, and the exponent's digits across the
// placeholders after it.
TEST(number_format, ExponentDigits) {
    check_rows({
        {123456, "0.00E00", "1.23E05"},
        {2, "0E00", "2E00"},
        {0.000123, "0E00", "1E-04"},
        {-5, "0E00", "-5E00"},
        {123456.33333, "0E0", "1E5"},
        {123456.33333, "0E#", "1E5"},
        {123456.33333, "0 E0", "1 E5"},
        {123456.33333, "0E+0 0", "1E+0 5"},
        {2, "0E+0 0", "2E+0 0"},
        {0.000123, "0E+0\"x\"0", "1E-0x4"},
        {123456.33333, "0E+0 \"x\" 0", "1E+0 x 5"},
        {123456.33333, "0.0E+0 ?", "1.2E+0 5"},
        {123456.33333, "0E+#", "1E+5"},
        {123456.33333, "0E+?", "1E+5"},
        {5, "0E+0?", "5E+00"},
        {1e100, "0E+??", "1E+100"},
        {1e100, "0E+#0", "1E+100"},
        {123456.33333, "##E+#", "12E+4"},
        {-5, "x0E+0", "-x5E+0"},
        {123456.33333, "0.0E-0-", "1.2E5-"},
    });
}

// Fixed denominators written with digits keep their leading zeros; text after
// the slash belongs to the denominator; the placeholders a denominator leaves
// free are its first ones.
TEST(number_format, FractionDenominators) {
    double const pi = 3.141592653589793;
    check_rows({
        {pi, "?/01", "3/01"},
        {pi, "?/0128", "402/0128"},
        {pi, R"(???/0128)", "402/0128"},
        {-2.25, R"(???/0128)", "-288/0128"},
        {0, R"(???/00128)", "  0/00128"},
        {0.5, R"(???/00128)", " 64/00128"},
        {pi, "0/00128", "402/00128"},
        {pi, "# ?/010", "3 1/010"},
        {1000.5, "# ?/010", "1000 5/010"},
        {pi, "# ?/0", "3 1/7"},
        {pi, "# ?/000", "3 16/113"},
        {1000.5, "# ?/000", "1000 1/002"},
        {1000.5, "# ?/00", "1000 1/02"},
        {1000.5, R"(??? ???/0??)", "1000   1/02 "},
        {1000.05, R"(??? ???/0??)", "1000   1/020"},
        {pi, R"(??? ???/0??)", "  3  16/113"},
        {-2.25, R"(??? ???/0??)", "-  2   1/04 "},
        {1000.05, R"(??? ???/00?)", "1000   1/020"},
        {1000.5, R"(??? ???/00?)", "1000   1/002"},
        {1000.5, R"(??? ???/?0)", "1000   1/2 "},
        {1000.5, R"(??? ???/#0)", "1000   1/2"},
        {1000.5, R"(??? ???/0#)", "1000   1/02"},
        {pi, "# ?/?0?", "3 16/113"},
        {1000.05, "# ?/?0?", "1000 1/20 "},
        {1000.5, "0 00/??", "1000 01/2 "},
        {1000.05, R"(??? ???/ 000)", "1000   1/ 020"},
        {1000.05, R"(??? ???/x000)", "1000   1/x020"},
        {1000.05, R"(??? ???/"xy"000)", "1000   1/xy020"},
        {pi, R"(??? ???/ 000)", "  3  16/ 113"},
        {1000.05, R"(??? ???/ ???)", "1000   1/ 20 "},
        {1000.5, R"(??? ???/x???)", "1000   1/x2  "},
        {pi, R"(??? ???/ 16)", "  3   2/ 16"},
        {1000.5, R"(??? ???/x16)", "1000   8/x16"},
        {1000.5, R"(??? ???/x 0)", "1000   1/x 2"},
        {pi, "# ?/ ?", "3 1/ 7"},
        {pi, "# ?/\\x?", "3 1/x7"},
        {pi, "# ?/x?x", "3 1/x7x"},
        {1000.5, "# ?/\"x\"8", "1000 4/x8"},
        {1000.05, R"(# ??/x0?x)", "1000  1/x20x"},
        {pi, "# ?/? 0", "3 1/7 0"},
        {pi, "# ?/ 0 0", "3 1/ 7 0"},
        {-2.25, "0 0/0;0/0", "9/4"},
    });
}

// General with text beside it, slashes after date codes, the era, a percent
// beside no date.
TEST(number_format, LiteralsBesideGeneralAndDates) {
    check_rows({
        {22, "General,", "22,"},
        {22, "General\"0\"", "220"},
        {-1.5, "General\\x", "-1.5x"},
        {22, "General [$USD]", "22 USD"},
        {1.0 / 3, "%0", "%33"},
        {1.0 / 3, "yyyy,", "1899,"},
        {45000.75, ",yyyy", ",2023"},
        {45000.3, "m x/d", "3 x/15"},
        {45000.3, "m /", "3 /"},
        {45000.3, "m\\//d", "3//15"},
        {45000.3, "[h]/m", "1080007/12"},
        {45000.3, "ss.0/m", "00.0/12"},
        {2.5, "AM/PM/", "PM/"},
        {2.5, "h/", "12/"},
        {45000.75, "yyyy//mm", "2023//03"},
        {1e10, "g", "#VALUE!"},
        {1e10, "G", "#VALUE!"},
    });
}

// A negative number in a section that drops its sign is written as a date or
// time of its size; elapsed time alone writes it after a minus.
TEST(number_format, NegativeDatesAndElapsedTimes) {
    check_rows({
        {-2.5, "[>=0]0.00;[h]:mm", "60:00"},
        {-2.5, "[>=0]0.00;yyyy-mm-dd", "1900-01-02"},
        {-2.5, "[<0]yyyy", "1900"},
        {-2.5, "yyyy;yyyy", "1900"},
        {-0.25, "0;h:mm", "6:00"},
        {-2.5, "[>=0]0.00;h:mm", "12:00"},
        {-1, "0.0;[h]:mm", "24:00"},
        {-0.5, "[h]:mm;[h]:mm", "12:00"},
        {-1, "[h]:mm", "-24:00"},
        {-0.25, "[h]:mm:ss", "-6:00:00"},
        {-700.6, "[h]:mm:ss", "-16814:24:00"},
        {-1, "[mm]:ss", "-1440:00"},
        {-0.25, "[s]", "-21600"},
        {-1, "[h]:mm:ss.00", "-24:00:00.00"},
        {-0.0000001, "[h]:mm:ss", "0:00:00"},
        {-1, "[h] \"x\"", "-24 x"},
        {-1, "[h]\\-mm", "-24-00"},
        {-0.5, "[hh]", "-12"},
    });
}

TEST(number_format, Exponents) {
    check_rows({
        {12345.678, "0.00E+00", "1.23E+04"},
        {0.00012345, "0.00E+00", "1.23E-04"},
        {12345.678, "0.00E-00", "1.23E04"},
        {0.00012345, "0.00e-0", "1.23e-4"},
        {12345.678, "##0.0E+0", "12.3E+3"},
        {0.0012345, "##0.0E+0", "1.2E-3"},
        {9.999, "0.00E+00", "1.00E+01"},
        {0, "0.00E+00", "0.00E+00"},
        {-12345, "0E+0", "-1E+4"},
        {0, "#E+0", "0E+0"},
        {123456, "0.00E+00,", "1.23E+05"},
        {123456, "0,.00E+00", "1.23E+02"},
        // The exponent is a multiple of the integer placeholders' count.
        {123456789, "00.00E+00", "01.23E+08"},
        {-123456789, "00.00E+00", "-01.23E+08"},
        {123456789, "000.00E+00", "123.46E+06"},
        {123456789, "#0.00E+00", "1.23E+08"},
        {123456789, "##0.0E+0", "123.5E+6"},
        {123456789, "###0.0E+0", "1.2E+8"},
        {123456789, "0000E+00", "0001E+08"},
        {123456789, "00E-00", "01E08"},
        {123456789, "0 0.0E+0", "0 1.2E+8"},
        {123456789, "00,000.0E+0", "01234.6E+5"},
        {0.012345, "00.00E+00", "01.23E-02"},
        {0.0012345, "00.00E+00", "12.35E-04"},
        {0.00012345, "##0.0E+0", "123.5E-6"},
        {0.5, "##0.0E+0", "500.0E-3"},
        {5, "00.00E+00", "05.00E+00"},
        {12, "00.00E+00", "12.00E+00"},
        {123, "?0.00E+00", " 1.23E+02"},
        {123, "0#.00E+00", "01.23E+02"},
        {1234567, "???.0E+0", "  1.2E+6"},
        {1e-10, "000.0E+00", "100.0E-12"},
        {1.23e100, "000.0E+00", "012.3E+99"},
        {1.23e-100, "00.0E+00", "01.2E-100"},
        {0, "00.00E+00", "00.00E+00"},
        // A mantissa that rounds up to more digits moves to the next exponent.
        {99.99, "00.0E+00", "01.0E+02"},
        {999.99, "00.0E+00", "10.0E+02"},
        {99999, "##0.0E+0", "100.0E+3"},
    });
}

TEST(number_format, SectionsLiteralsAndBrackets) {
    check_rows({
        {-5, "0;(0)", "(5)"},
        {5, "0;(0)", "5"},
        {0, "0;(0)", "0"},
        {0, "0;(0);\"zero\"", "zero"},
        {-0.001, "0;(0);\"zero\"", "(0)"},
        {12, "a0b;c0", "a12b"},
        {-12, "a0b;c0", "c12"},
        {0, "#,##0.00;(#,##0.00);-", "-"},
        {-3, "0;;0", ""},
        {7, "0;0;0;@", "7"},
        {1234, "\"Total: \"0", "Total: 1234"},
        {1234, "\\$0", "$1234"},
        {5, "0_)", "5 "},
        // The character after _, \ or * is a whole UTF-8 character.
        {5, "0_\xE2\x82\xAC\\\xE2\x82\xAC*\xE2\x82\xAC", "5 \xE2\x82\xAC"},
        {5, "*-0", "5"},
        {5, "[Red]0", "5"},
        {-5, "[Red]0;[Blue]-0", "-5"},
        {5, "[$\xE2\x82\xAC-407] 0.00", "\xE2\x82\xAC 5.00"},
        {0.5, "0.00 \"USD\"", "0.50 USD"},
        {5, "0 \"kg\"", "5 kg"},
        {5, "x", "x"},
        {5, "\"a;b\"0;0", "a;b5"},
    });
}

// A literal is joined from quoted texts, escaped and plain characters and blanks, side by side
// or apart; a long code is read and written whole, up to the longest text.
TEST(number_format, LiteralsJoinedFromPieces) {
    check_rows({
        {5, "\"a\"\\b\"c\"0", "abc5"},
        {5, "ab0", "ab5"},
        {5, "0\"x\"_)\"y\"", "5x y"},
        {5, "[$USD-409]\" \"0", "USD 5"},
        {5, "\"(\"0\\)", "(5)"},
    });
    std::string const zeros(30000, '0');
    EXPECT_EQ(written(1.5, zeros), std::string(29999, '0') + "2");
    EXPECT_EQ(written(1.5, "\"" + zeros + "\"0"), zeros + "2");
    EXPECT_EQ(written(1.5, std::string(40000, '0')), "#VALUE!");
}

TEST(number_format, GeneralAndText) {
    check_rows({
        {1234.5, "General", "1234.5"},
        {-1234.5, "general", "-1234.5"},
        {1.0 / 3, "General", "0.333333333333333"},
        {123.456789012345, "General", "123.456789012345"},
        {1e11, "General", "100000000000"},
        {123456789012.0, "General", "123456789012"},
        {99999999999.7, "General", "99999999999.7"},
        {123456789012345.0, "General", "123456789012345"},
        {1e15, "General", "1000000000000000"},
        {1234567890123456.0, "General", "1.23456789012346E+15"},
        {1e16, "General", "1E+16"},
        {0.00012345, "General", "0.00012345"},
        {1.23456789012e-5, "General", "1.23456789012E-05"},
        {-123456789012.0, "0;General", "123456789012"},
        {0.00001, "General", "1E-05"},
        {0.0001, "General", "0.0001"},
        {1e-300, "General", "1E-300"},
        {0, "General", "0"},
        {5, "General\" units\"", "5 units"},
        {1, "@", "1"},
        {-2.5, "@", "-2.5"},
        {-2.5, "\"<\"@\">\"", "-2.5"},
    });
    EXPECT_EQ(format_text("abc", "0.00"), "abc");
    EXPECT_EQ(format_text("abc", "@"), "abc");
    EXPECT_EQ(format_text("abc", "\"x\"@@"), "xabcabc");
    EXPECT_EQ(format_text("abc", "0;0;0;\"[\"@\"]\""), "[abc]");
    EXPECT_EQ(format_text("abc", "0;-0"), "abc");
    EXPECT_EQ(format_text("abc", "yyyy"), "abc");
    EXPECT_EQ(format_text("", "@@"), "");
}

TEST(number_format, Dates) {
    check_rows({
        {39448, "yyyy-mm-dd", "2008-01-01"},
        {39448, "mm/dd/yyyy", "01/01/2008"},
        {39448, "MM/DD/YYYY", "01/01/2008"},
        {39448.75, "mm/dd/yyyy", "01/01/2008"},
        {39448.75, "d mmm yy", "1 Jan 08"},
        {39448.75, "dddd, mmmm d, yyyy", "Tuesday, January 1, 2008"},
        {39448.75, "ddd mmmmm y", "Tue J 08"},
        {39500, "m/d/yy", "2/22/08"},
        {1, "yyyy-mm-dd dddd", "1900-01-01 Sunday"},
        {59, "yyyy-mm-dd", "1900-02-28"},
        {60, "yyyy-mm-dd", "1900-02-29"},
        {61, "yyyy-mm-dd ddd", "1900-03-01 Thu"},
        {0, "mm/dd/yyyy", "12/31/1899"},
        {2958465, "yyyy-mm-dd", "9999-12-31"},
        {45366.395833333336, "yyyy-mm-dd hh:mm:ss", "2024-03-15 09:30:00"},
        {-1, "mm/dd/yyyy", "#VALUE!"},
        {2958466, "yyyy", "#VALUE!"},
        {std::numeric_limits<double>::quiet_NaN(), "yyyy", "#NUM!"},
        {std::numeric_limits<double>::infinity(), "0", "#NUM!"},
    });
}

TEST(number_format, Times) {
    check_rows({
        {0.75, "hh:mm:ss", "18:00:00"},
        {0.75, "HH:MM", "18:00"},
        {0.75, "h:mm AM/PM", "6:00 PM"},
        {0.25, "h:mm am/pm", "6:00 AM"},
        {0.75, "h:mm Am/Pm", "6:00 PM"},
        {0.75, "h A/p", "6 p"},
        {0.5, "h A/P", "12 P"},
        {0, "h a/p", "12 a"},
        {0.5 + 5.0 / 1440 + 7.0 / 86400, "h:m:s", "12:5:7"},
        {0.5 + 5.0 / 1440 + 7.0 / 86400, "mm:ss", "05:07"},
        {39448.5 + 5.0 / 1440, "m", "1"},
        // m after seconds is a minute unless minutes came before; AM/PM
        // between an hour and m leaves it a minute.
        {45000.3, "ss mm", "00 12"},
        {45000.3, "s:m", "0:12"},
        {45000.3, "mm:ss mm", "12:00 03"},
        {45000.3, "h:mm:ss mm", "7:12:00 03"},
        {45000.3, "hh AM/PM mm", "07 AM 12"},
        {45000.3, "h d m", "7 15 3"},
        {61, "ss.00, mm", "00.00, 00"},
        // Beside elapsed time the plain codes of its unit are elapsed too.
        {1.25, "[h] hh", "30 30"},
        {1.25, "[s]:ss", "108000:108000"},
        {1.5, "[h]:mm", "36:00"},
        {1.5, "[hh]:mm:ss", "36:00:00"},
        {0.0625, "[mm]", "90"},
        {0.5 / 1440, "[ss]", "30"},
        {1234.5678, "[ss].00", "106666657.92"},
        {1.5 / 86400, "ss.0", "01.5"},
        {1.25 / 86400, "s.00", "1.25"},
        {0.999999999, "hh:mm:ss", "00:00:00"},
        {0.999999999, "yyyy-mm-dd hh:mm", "1900-01-01 00:00"},
        {10.0 / 24 + 29.0 / 1440 + 59.6 / 86400, "hh:mm", "10:30"},
    });
}

TEST(number_format, ResultsStayWithinTheLongestText) {
    EXPECT_EQ(written(1, "0" + std::string(32766, 'x')).size(), 32767u);
    EXPECT_EQ(written(12, "0" + std::string(32766, 'x')), "#VALUE!");
    std::string months;
    for (int i = 0; i < 5000; ++i)
        months += "mmmm/";
    EXPECT_EQ(written(1, months), "#VALUE!");
    EXPECT_EQ(written(1e300, std::string(20000, '%') + "0"), "#VALUE!");
    EXPECT_EQ(written(1e300, "0" + std::string(40000, ',')), "0");
    EXPECT_EQ(written(1e-300, std::string(3, ',') + "0"), ",,,0");
    EXPECT_THROW(format_text(std::string(200, 'a'), std::string(200, '@')), error_result);
}

// Formats pieced together from every character the reader knows, over numbers of
// every size: each gives a text within the longest text or an error value.
TEST(number_format, AnyFormatGivesATextOrAnError) {
    std::string const alphabet = "0#?.,%Ee+-;\"\\_*[]$hHmMsSdDyYaApP/@Gg: l<>=18";
    double const numbers[] = {0,         -1.5,   1234.5678, 1e300, -1e-300, 39448.75,
                              2958465.9, 5e-324, 0.5,       -0.0,  1e15,    99999999999.5};
    std::mt19937 random(17);
    for (int i = 0; i < 5000; ++i) {
        std::string format;
        std::size_t const length = random() % 24;
        for (std::size_t k = 0; k < length; ++k)
            format += alphabet[random() % alphabet.size()];
        if (random() % 8 == 0) format += "General";
        for (double x : numbers) {
            try {
                EXPECT_LE(format_number(x, format).size(), max_text_length) << format;
            } catch (error_result const&) {
            }
        }
        try {
            EXPECT_LE(format_text("text", format).size(), max_text_length) << format;
        } catch (error_result const& e) {
            EXPECT_EQ(e.code(), error::error_value) << format;
        }
        is_date_format(format);
    }
}

// Rows of files/NAME: kind, value, format, text; at least `least` of them.
void check_table(std::string const& name, std::size_t least) {
    std::ifstream file(ORVEX_CONVENTIONS_FIXTURES "/" + name);
    ASSERT_TRUE(file) << name;
    std::size_t rows = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t const a = line.find('\t'), b = line.find('\t', a + 1),
                          c = line.find('\t', b + 1);
        ASSERT_NE(c, std::string::npos) << line;
        std::string const kind = line.substr(0, a), value = line.substr(a + 1, b - a - 1);
        std::string const format = line.substr(b + 1, c - b - 1), expected = line.substr(c + 1);
        std::string got;
        if (kind == "number") {
            got = written(std::strtod(value.c_str(), nullptr), format);
        } else {
            try {
                got = format_text(value, format);
            } catch (error_result const& e) {
                got = error(e.code()).std_string();
            }
        }
        EXPECT_EQ(got, expected) << value << " as " << format;
        ++rows;
    }
    EXPECT_GE(rows, least) << name;
}

// A sweep of codes and their neighbours, with what Gnumeric and LibreOffice both
// write for each.
TEST(number_format, CodesAsBothProgramsWriteThem) {
    check_table("format_codes.tsv", 1000);
}

// Codes of real workbooks, with the texts their writer cached and Gnumeric writes.
TEST(number_format, CodesAsTheirWriterCachedThem) {
    check_table("cached_codes.tsv", 28);
}

TEST(number_format, DateFormats) {
    struct {
        char const* format;
        bool date;
    } const rows[] = {
        {"yyyy-mm-dd", true}, {"h:mm", true},           {"[h]:mm", true},
        {"m/d/yyyy;@", true}, {"d\"0\"", true},         {"AM/PM", true},
        {"0.00", false},      {"General", false},       {"0.00 USD", false},
        {"@", false},         {"\"d\"0", false},        {"#,##0", false},
        {"", false},          {"0;yyyy", false},        {"\\d", false},
        {"[Red]0", false},    {"[<1]h:mm;d mmm", true}, {"[Red]yyyy;[Blue]0", true},
        {"@;yyyy", false},    {"yyyy;@", true},         {"[$-409]m/d/yyyy", true},
        {"\"x\"@", false},    {"[foo]yyyy", false},     {"yyyy\"", false},
    };
    for (auto const& r : rows)
        EXPECT_EQ(is_date_format(r.format), r.date) << r.format;
}

TEST(number_format, DateTimeParts) {
    struct {
        char const* format;
        bool date, time, elapsed;
    } const rows[] = {
        {"yyyy-mm-dd", true, false, false}, {"m", true, false, false},
        {"h:mm AM/PM", false, true, false}, {"[mm]:ss", false, true, true},
        {"mm:ss.0", false, true, false},    {"d/m/yy h:mm", true, true, false},
        {"0.00 USD", false, false, false},  {"[Red]m/d;0;@", true, false, false},
        {"0;h:mm", false, false, false},    {"@", false, false, false},
        {"\"y\"0", false, false, false},    {"yyyy\"", false, false, false},
        {"[h]:mm", false, true, true},      {"h:mm;[h]:mm", false, true, false},
    };
    for (auto const& r : rows) {
        date_time_parts const parts = date_time_parts_of(r.format);
        EXPECT_EQ(parts.date, r.date) << r.format;
        EXPECT_EQ(parts.time, r.time) << r.format;
        EXPECT_EQ(parts.elapsed, r.elapsed) << r.format;
    }
}

} // namespace
