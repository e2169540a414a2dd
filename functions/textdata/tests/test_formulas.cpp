// The text functions as formula text through the parser and the kernel: per
// function its main paths, its errors and its edge cases, format codes, UTF-8
// text counted by character, the bound on the length of a text, and the same
// results under a global locale of other habits. Expected values are worked out
// by hand from the functions' rules or are what established programs give.
#include "formula_cases.hpp"

#include <orvex/functions/textdata.hpp>

#include <gtest/gtest.h>

#include <locale>

namespace {

using function_testing::cell;
using function_testing::formula_case;

std::string const longest_minus_one = "REPT(\"x\",32766)";

std::vector<formula_case> const basic{
    {R"(CONCATENATE())", R"("")"},
    {R"(CONCATENATE(A1,A2))", R"("")", {{"A1", ""}, {"A2", ""}}},
    {R"(CONCATENATE(1,TRUE))", R"("1TRUE")"},
    {R"(CONCATENATE("a",1.5,"b"))", R"("a1.5b")"},
    {R"(CONCATENATE({"a","b";"c","d"}))", R"("abcd")"},
    {R"(CONCATENATE({1,TRUE}))", R"("1TRUE")"},
    {R"(CONCATENATE({"a",#N/A,#REF!}))", "#N/A"},
    // A range gives the cell the formula's row crosses (Z100's: A100), else #VALUE!.
    {R"(CONCATENATE("x",A99:A102,"y"))", R"("xay")", {{"A99", "b"}, {"A100", "a"}}},
    {R"(CONCATENATE("x",A1:A4,"y"))", "#VALUE!", {{"A1", "a"}}},
    {R"(CONCATENATE("x",A99:A101))", "#DIV/0!", {{"A99", "a"}, {"A100", "=1/0"}, {"A101", "#N/A"}}},
    {R"(CONCATENATE((A1,A2)))", "#VALUE!", {{"A1", "a"}, {"A2", "b"}}},
    {R"(CONCATENATE("a",#N/A,#DIV/0!))", "#N/A"},
    {R"(CONCATENATE(A1,"b"))", R"("12.5b")", {{"A1", "12.5"}}},
    {R"(LEN(12.5))", "4"},
    {R"(LEN(TRUE))", "4"},
    {R"(LEN(A1))", "0", {{"A1", ""}}},
    {R"(LEN(""))", "0"},
    {R"(LEN(1/3))", "17"},
    {R"(LEN(#N/A))", "#N/A"},
    {R"(LEN(A1:A3))", "#VALUE!", {{"A1", "a"}, {"A2", "b"}, {"A3", "c"}}},
    {R"(LOWER("AbC1"))", R"("abc1")"},
    {R"(LOWER(TRUE))", R"("true")"},
    {"LOWER(CHAR(201)&\"A\")", "\"\xC3\xA9"
                               "a\""},
    {R"(UPPER("aBc1"))", R"("ABC1")"},
    {"UPPER(CHAR(233)&\"t\"&CHAR(201))", "\"\xC3\x89T\xC3\x89\""},
    {R"(UPPER(#DIV/0!))", "#DIV/0!"},
    {R"(TRIM("  two  words  "))", R"("two words")"},
    // Spaces only: other blanks stay.
    {R"(TRIM(CHAR(9)&CHAR(11)&"a"&CHAR(10)&CHAR(13)&CHAR(12)))", "\"\t\va\n\r\f\""},
    {R"(LEN(TRIM(CHAR(9)&"a"&CHAR(9))))", "3"},
    {R"(TRIM(" "&CHAR(9)&" a "&CHAR(9)&" "))", "\"\t a \t\""},
    {"TRIM(CHAR(160)&\"a \")", "\"\xC2\xA0"
                               "a\""},
    {R"(TRIM(" "))", R"("")"},
    {R"(EXACT("abc","ABC"))", "FALSE"},
    {R"(EXACT("abc","abc"))", "TRUE"},
    {R"(EXACT(1,"1"))", "TRUE"},
    {R"(EXACT("a",#N/A))", "#N/A"},
    {R"(LEFT("abc"))", R"("a")"},
    {R"(LEFT("abc",0))", R"("")"},
    {R"(LEFT("abc",1.9))", R"("a")"},
    {R"(LEFT("abc","2"))", R"("ab")"},
    {R"(LEFT("abc",10))", R"("abc")"},
    {R"(LEFT("a",1E10))", R"("a")"},
    {R"(LEFT("abc",-1))", "#VALUE!"},
    {R"(LEFT("abc",-0.5))", "#VALUE!"},
    {R"(LEFT("abc",-1E10))", "#VALUE!"},
    {R"(LEFT(1234.5,3))", R"("123")"},
    {R"(LEFT(#N/A,-1))", "#N/A"},
    {R"(LEFT("abc",#DIV/0!))", "#DIV/0!"},
    {R"(LEFT("abc","x"))", "#VALUE!"},
    {R"(RIGHT("abc"))", R"("c")"},
    {R"(RIGHT("abc",2))", R"("bc")"},
    {R"(RIGHT("abc",0))", R"("")"},
    {R"(RIGHT("abc",10))", R"("abc")"},
    {R"(RIGHT("abc",1E10))", R"("abc")"},
    {R"(RIGHT("abc",-1))", "#VALUE!"},
    {R"(RIGHT(TRUE,1.5))", R"("E")"},
    {R"(MID("abcdef",2,3))", R"("bcd")"},
    {R"(MID("abc",2.9,1))", R"("b")"},
    {R"(MID("abc",4,-1))", R"("")"},
    {R"(MID("abc",1E10,1))", R"("")"},
    {R"(MID("abc",2,1E10))", R"("bc")"},
    {R"(MID("abc",0,1))", "#VALUE!"},
    {R"(MID("abc",-1E10,1))", "#VALUE!"},
    {R"(MID("abc",2,-1))", "#VALUE!"},
    {R"(MID("abc",TRUE,1))", "#VALUE!"},
    {R"(MID("abc",A1,1))", "#VALUE!", {{"A1", ""}}},
    {R"(MID("abc","2",1))", R"("b")"},
    {R"(MID("abc",2))", "#VALUE!"},
    {R"(MID("abc",#N/A,"x"))", "#N/A"},
};

std::vector<formula_case> const searching{
    {R"(FIND("","abc"))", "1"},
    {R"(FIND("","abc",3))", "3"},
    {R"(FIND("",""))", "#VALUE!"},
    {R"(FIND("b","abcb",3))", "4"},
    {R"(FIND("bc","abcbc"))", "2"},
    {R"(FIND("B","abc"))", "#VALUE!"},
    {R"(FIND("","abc",4))", "#VALUE!"},
    {R"(FIND("c","abc",2.7))", "3"},
    {R"(FIND("a","abc",0))", "#VALUE!"},
    {R"(FIND("a","abc",1E10))", "#VALUE!"},
    {R"(FIND(1,12.1))", "1"},
    {R"(FIND(#N/A,"x"))", "#N/A"},
    {R"(FIND("a",A1:A2))", "#VALUE!", {{"A1", "a"}, {"A2", "b"}}},
    {R"(SEARCH("B","abc"))", "2"},
    {R"(SEARCH("?","a?c"))", "1"},
    {R"(SEARCH("*","abc"))", "1"},
    {R"(SEARCH("","abc",2))", "2"},
    {R"(SEARCH("",""))", "#VALUE!"},
    {R"(SEARCH("c","abcabc",4))", "6"},
    {R"(SEARCH("a","abc",-1))", "#VALUE!"},
    {R"(REPLACE("abc",4,0,"x"))", R"("abcx")"},
    {R"(REPLACE("abc",2,5,"x"))", R"("ax")"},
    {R"(REPLACE("abc",1,0,"x"))", R"("xabc")"},
    {R"(REPLACE("abcdef",3,2,"XYZ"))", R"("abXYZef")"},
    {R"(REPLACE("abc",5,1,"x"))", R"("abcx")"},
    {R"(REPLACE("abc",1E10,1E10,"x"))", R"("abcx")"},
    {R"(REPLACE("abc",2,1E10,"x"))", R"("ax")"},
    {R"(REPLACE("abc",0,1,"x"))", "#VALUE!"},
    {R"(REPLACE("abc",1,-1,"x"))", "#VALUE!"},
    {R"(REPLACE("abc",1,1))", "#VALUE!"},
    {R"(REPLACE("abc",#NUM!,1,#N/A))", "#NUM!"},
    {R"(SUBSTITUTE("aaa","aa","b"))", R"("ba")"},
    {R"(SUBSTITUTE("aaaa","a","aa"))", R"("aaaaaaaa")"},
    {R"(SUBSTITUTE("a-b-c","-","+",2))", R"("a-b+c")"},
    {R"(SUBSTITUTE("a-b-c","-","+",1.9))", R"("a+b-c")"},
    {R"(SUBSTITUTE("a-b-c","-","+",5))", R"("a-b-c")"},
    {R"(SUBSTITUTE("a-b-c","-","+",1E10))", R"("a-b-c")"},
    {R"(SUBSTITUTE("a-b-c","-","+",0))", "#VALUE!"},
    {R"(SUBSTITUTE("a-b-c","-","+",0.5))", "#VALUE!"},
    {R"(SUBSTITUTE("a-b-c","-","+"))", R"("a+b+c")"},
    {R"(SUBSTITUTE("a-b-c","-","+","2"))", R"("a-b+c")"},
    {R"(SUBSTITUTE("a-b-c","-","+",TRUE))", "#VALUE!"},
    {R"(SUBSTITUTE("a-b-c","-","+",-1))", "#VALUE!"},
    {R"(SUBSTITUTE("abc","","x"))", R"("abc")"},
    {R"(SUBSTITUTE("","a","x"))", R"("")"},
    {R"(SUBSTITUTE("abc","b",#N/A))", "#N/A"},
    {R"(REPT("ab",3))", R"("ababab")"},
    {R"(REPT("ab",0))", R"("")"},
    {R"(REPT("ab",2.9))", R"("abab")"},
    {R"(REPT("ab",-1))", "#VALUE!"},
    {R"(REPT("",5))", R"("")"},
    {R"(REPT("",1E12))", R"("")"},
    {R"(REPT(1,3))", R"("111")"},
    {R"(REPT("x"))", "#VALUE!"},
    {R"(REPT("x",#N/A))", "#N/A"},
};

std::vector<formula_case> const characters{
    {R"(CHAR(65))", R"("A")"},
    {R"(CHAR(65.9))", R"("A")"},
    {R"(CHAR("66"))", R"("B")"},
    {R"(CHAR(TRUE))", "\"\x01\""},
    {R"(CHAR(233))", "\"\xC3\xA9\""},
    {R"(CHAR(0))", "#VALUE!"},
    {R"(CHAR(0.5))", "#VALUE!"},
    {R"(CHAR(256))", "#VALUE!"},
    {R"(CHAR(-1))", "#VALUE!"},
    {R"(CHAR(1E10))", "#VALUE!"},
    {R"(CHAR("x"))", "#VALUE!"},
    {R"(CHAR(#N/A))", "#N/A"},
    {R"(CODE("A"))", "65"},
    {R"(CODE(CHAR(233)&"t"))", "233"},
    {R"(CODE(CHAR(200)))", "200"},
    {R"(CODE(CHAR(255)))", "255"},
    {R"(CODE(12))", "49"},
    {R"(CODE(""))", "#VALUE!"},
    {R"(CODE(A1))", "#VALUE!", {{"A1", ""}}},
    {R"(CODE(#REF!))", "#REF!"},
    {R"(CLEAN(CHAR(9)&"a"&CHAR(10)&"b"&CHAR(13)&CHAR(1)))", R"("ab")"},
    {R"(CLEAN(CHAR(129)&CHAR(141)&CHAR(143)&CHAR(144)&CHAR(157)&"x"))", R"("x")"},
    {R"(CLEAN(CHAR(127)&CHAR(128)&CHAR(130)&CHAR(255)))", "\"\x7F\xC2\x80\xC2\x82\xC3\xBF\""},
    {R"(CLEAN(#N/A))", "#N/A"},
    {R"(ASC(1.5))", R"("1.5")"},
    {R"(ASC(TRUE))", R"("TRUE")"},
    {R"(ASC("abc"))", R"("abc")"},
    {R"(ASC(#NUM!))", "#NUM!"},
    {R"(PROPER("hello wORLD"))", R"("Hello World")"},
    {R"(PROPER("o'neil"))", R"("O'Neil")"},
    {R"(PROPER("2nd place"))", R"("2Nd Place")"},
    {"PROPER(\"x\"&CHAR(233)&\"a\")", "\"X\xC3\xA9"
                                      "a\""},
    {"PROPER(CHAR(201)&\"COLE\")", "\"\xC3\x89"
                                   "cole\""},
    {R"(PROPER(1.5))", R"("1.5")"},
    {R"(PROPER(#N/A))", "#N/A"},
    {R"(T("abc"))", R"("abc")"},
    {R"(T(1))", R"("")"},
    {R"(T(TRUE))", R"("")"},
    {R"(T(#N/A))", "#N/A"},
    {R"(T(#DIV/0!))", "#DIV/0!"},
    {R"(T(A1))", "#DIV/0!", {{"A1", "=1/0"}}},
    {R"(T({"a"}))", R"("")"},
    {R"(T(A1))", R"("x")", {{"A1", "x"}}},
    {R"(T(A99:A101))", R"("x")", {{"A100", "x"}, {"A101", "y"}}},
    {R"(VALUE("12.5"))", "12.5"},
    {R"(VALUE("50%"))", "0.5"},
    {R"(VALUE("5%x"))", "#VALUE!"},
    {R"(VALUE("1e3"))", "1000"},
    {R"(VALUE("-1.5E-2"))", "-0.015"},
    {R"(VALUE(" 5"))", "5"},
    {R"(VALUE("5 "))", "5"},
    {R"(VALUE("1,000"))", "1000"},
    {R"(VALUE("$5"))", "5"},
    {R"(VALUE("1,234"))", "1234"},
    {R"(VALUE("$1,234.50"))", "1234.5"},
    {R"~(VALUE("(5)"))~", "-5"},
    {R"(VALUE(" (1,234.50) "))", "-1234.5"},
    {R"(VALUE("5-"))", "-5"},
    {R"(VALUE("12,34"))", "#VALUE!"},
    {R"(VALUE("$5%"))", "#VALUE!"},
    {R"(VALUE(FIXED(1234.5,2)))", "1234.5"},
    {R"(VALUE(DOLLAR(-1234.5,2)))", "-1234.5"},
    {R"(VALUE(DOLLAR(1234.5,2)))", "1234.5"},
    {R"~(VALUE(TEXT(-1234.5,"#,##0.00_);(#,##0.00)")))~", "-1234.5"},
    {R"(VALUE(TEXT(0.25,"0%")))", "0.25"},
    {R"(REPT("a","1,0"))", "#VALUE!"},
    {R"(LEN(REPT("a","1,000")))", "1000"},
    {R"(VALUE(""))", "#VALUE!"},
    {R"(VALUE(TRUE))", "1"},
    {R"(VALUE(A1))", "0", {{"A1", ""}}},
    {R"(VALUE(#N/A))", "#N/A"},
};

std::vector<formula_case> const numbers_as_text{
    {R"(FIXED(1234.567))", R"("1,234.57")"},
    {R"(FIXED(1234.5))", R"("1,234.50")"},
    {R"(FIXED(2))", R"("2.00")"},
    {R"(FIXED(1234.5,-2))", R"("1,200")"},
    {R"(FIXED(1234.5,1.9))", R"("1,234.5")"},
    {R"(FIXED(0.5,0))", R"("1")"},
    {R"(FIXED(2.5,0))", R"("3")"},
    {R"(FIXED(-0.5,0))", R"("-1")"},
    {R"(FIXED(-0.4,0))", R"("0")"},
    {R"(FIXED(1.005,2))", R"("1.01")"},
    {R"(FIXED(-1.005,2))", R"("-1.01")"},
    {R"(FIXED(100.4999999,0))", R"("100")"},
    {R"(FIXED(1000.4999995,0))", R"("1,000")"},
    {R"(FIXED(1234.567,2,TRUE))", R"("1234.57")"},
    {R"(FIXED(1234.567,2,FALSE))", R"("1,234.57")"},
    {R"(FIXED(-1234567.5,1,1))", R"("-1234567.5")"},
    {R"(FIXED(1,2,#N/A))", "#N/A"},
    {R"(FIXED(1234.5,2,"true"))", R"("1234.50")"},
    {R"(FIXED(1234.5,2,"False"))", R"("1,234.50")"},
    {R"(FIXED(1234.5,2,{TRUE}))", R"("1234.50")"},
    {R"(FIXED(1234.5,2,"x"))", "#VALUE!"},
    {R"(FIXED(1234.5,2,""))", "#VALUE!"},
    {R"(FIXED(1234.5,2,{"x"}))", "#VALUE!"},
    {R"(FIXED(1,2,A1:A2))", "#VALUE!", {{"A1", "1"}, {"A2", "2"}}},
    {R"(FIXED({#N/A,1},2))", "#VALUE!"},
    {R"(FIXED("x"))", "#VALUE!"},
    {R"(FIXED("2.25",1))", R"("2.3")"},
    {R"(FIXED(1.5,300)="1.5"&REPT("0",299))", "TRUE"},
    {R"(FIXED(1.5,-300))", R"("0")"},
    {R"(LEN(FIXED(1E300,300)))", "702"},
    {R"(FIXED(1E-300,300)="0."&REPT("0",299)&"1")", "TRUE"},
    {R"(LEN(FIXED(1E308,-300)))", "411"},
    {R"(FIXED(1.5,301))", "#VALUE!"},
    {R"(FIXED(1.5,-301))", "#VALUE!"},
    {R"(FIXED(1.5,1E10))", "#VALUE!"},
    {R"(FIXED(1.7976931348623157E308,-299))", "#NUM!"},
    {R"(DOLLAR(1234.567))", R"("$1,234.57")"},
    {R"(DOLLAR(1234.5))", R"("$1,234.50")"},
    {R"(DOLLAR(1234.567,-1))", R"("$1,230")"},
    {R"~(DOLLAR(-2.5,0))~", R"~("($3)")~"},
    {R"(DOLLAR(1.005,2))", R"("$1.01")"},
    {R"(DOLLAR({#N/A,1}))", "#N/A"},
    {R"(DOLLAR({1.25,#N/A},{1,#N/A}))", R"("$1.3")"},
    {R"(DOLLAR("x"))", "#VALUE!"},
    {R"(DOLLAR(1,#DIV/0!))", "#DIV/0!"},
    {R"(DOLLAR(1,-301))", "#VALUE!"},
    {R"(TEXT(1,""))", R"("")"},
    {R"(TEXT(39448,"mm/dd/yyyy"))", R"("01/01/2008")"},
    {R"(TEXT(39448.75,"mm/dd/yyyy"))", R"("01/01/2008")"},
    {R"(TEXT(1,"mm/dd/yyyy"))", R"("01/01/1900")"},
    {R"(TEXT(59,"mm/dd/yyyy"))", R"("02/28/1900")"},
    {R"(TEXT(60,"mm/dd/yyyy"))", R"("02/29/1900")"},
    {R"(TEXT(61,"mm/dd/yyyy"))", R"("03/01/1900")"},
    {R"(TEXT(2958465,"mm/dd/yyyy"))", R"("12/31/9999")"},
    {R"(TEXT(-1,"mm/dd/yyyy"))", "#VALUE!"},
    {R"(TEXT(2958466,"mm/dd/yyyy"))", "#VALUE!"},
    {R"(TEXT(39448,"MM/DD/YYYY"))", R"("01/01/2008")"},
    {R"(TEXT(39448,"yyyy-mm-dd"))", R"("2008-01-01")"},
    {R"(TEXT(1,"General"))", R"("1")"},
    {R"(TEXT(1,"@"))", R"("1")"},
    {R"(TEXT(5,".00"))", R"("5.00")"},
    {R"(TEXT(5,",0"))", R"(",5")"},
    {R"(TEXT(3.14159,"0.00"))", R"("3.14")"},
    {R"(TEXT(5,"000"))", R"("005")"},
    {R"(TEXT(1234.5,"$#,##0.00"))", R"("$1,234.50")"},
    {R"(TEXT(5,"0%"))", R"("500%")"},
    {R"(TEXT(0.5,"0.00 ""USD"""))", R"("0.50 USD")"},
    {R"(TEXT(0.5,"0.00 USD"))", "#VALUE!"},
    {R"(TEXT(0.5,"0.0 E"))", "#VALUE!"},
    {R"(TEXT(5,"#,##0"))", R"("5")"},
    {R"(TEXT(0.4,"#"))", R"("")"},
    {R"(TEXT(-1.5,"000.0"))", R"("-001.5")"},
    {R"(TEXT(-1.5,"###.0"))", R"("-1.5")"},
    {R"(TEXT(12,"a0b;c0"))", R"("a12b")"},
    {R"(TEXT(2.5,"0"))", R"("3")"},
    {R"(TEXT(3.5,"0"))", R"("4")"},
    {R"(TEXT(0.5,"0"))", R"("1")"},
    {R"(TEXT(-2.5,"0"))", R"("-3")"},
    {R"(TEXT(0.125,"0.00"))", R"("0.13")"},
    {R"(TEXT(-0.125,"0.00"))", R"("-0.13")"},
    {R"(TEXT(9.995,"0.00"))", R"("10.00")"},
    {R"(TEXT(99.5,"0"))", R"("100")"},
    {R"(TEXT(1234567.891,"0"))", R"("1234568")"},
    {R"(TEXT(1E20,"0"))", R"("100000000000000000000")"},
    {R"(TEXT(0.1,"0.00000000000000000000"))", R"("0.10000000000000000000")"},
    {R"(TEXT(TRUE,"0"))", R"("TRUE")"},
    {R"(TEXT("2","0.0"))", R"("2.0")"},
    {R"(TEXT("abc","0"))", R"("abc")"},
    {R"(TEXT(#N/A,"0"))", "#N/A"},
    {R"(TEXT(1,#DIV/0!))", "#DIV/0!"},
};

// Format codes as established spreadsheet programs read them; one reader serves
// TEXT, FIXED and DOLLAR.
std::vector<formula_case> const format_codes{
    {R"(TEXT(1234567,"#,##0"))", R"("1,234,567")"},
    {R"(TEXT(0.25,"0%"))", R"("25%")"},
    {R"(TEXT(7,"#"))", R"("7")"},
    {R"~(TEXT(-5,"0;(0)"))~", R"~("(5)")~"},
    {R"(TEXT("abc","0.00"))", R"("abc")"},
    {R"(FIXED(9876.5))", R"("9,876.50")"},
    {R"~(DOLLAR(-1234.5))~", R"~("($1,234.50)")~"},
    {R"(TEXT(39448,"yyyy-mm-dd"))", R"("2008-01-01")"},
    {R"(TEXT(0.75,"hh:mm:ss"))", R"("18:00:00")"},
    {R"(TEXT(0,"0;(0);""zero"""))", R"("zero")"},
    {R"(TEXT(1234567,"0.0,,""M"""))", R"("1.2M")"},
    {R"(TEXT(1234567,"#,##0,"))", R"("1,235")"},
    {R"(TEXT(12345.678,"0.00E+00"))", R"("1.23E+04")"},
    {R"(TEXT(0.000123,"0.0E-0"))", R"("1.2E-4")"},
    {R"(TEXT(A1,"dddd d mmmm yyyy"))", R"("Tuesday 1 January 2008")", {{"A1", "39448"}}},
    {R"(TEXT(39448.75,"DD.MM.YY h:mm AM/PM"))", R"("01.01.08 6:00 PM")"},
    {R"(TEXT(1.5,"[h]:mm"))", R"("36:00")"},
    {R"(TEXT(0.5+7/1440,"mm:ss"))", R"("07:00")"},
    {R"(TEXT(1/3,"General"))", R"("0.333333333333333")"},
    {R"(TEXT(123456789012,"General"))", R"("123456789012")"},
    {R"(TEXT(12345.6789012345,"@"))", R"("12345.6789012345")"},
    {R"(TEXT(-1234.5,"General"))", R"("-1234.5")"},
    {R"(TEXT("abc","0;0;0;""<""@"">"""))", R"("<abc>")"},
    {R"(TEXT("abc","@@"))", R"("abcabc")"},
    {R"(TEXT(A1,"0.0"))", R"("x y")", {{"A1", "x y"}}},
    {R"(TEXT("12","0.0"))", R"("12.0")"},
    {R"~(TEXT(5,"\$0_)"))~", R"~("$5 ")~"},
    {R"(TEXT(0.5,"0.0??"))", R"("0.5  ")"},
    {R"~(TEXT(-0.5,"[Red]0.0;[Blue](0.0)"))~", R"~("(0.5)")~"},
    {R"(TEXT(5,"0;-0;0;@"))", R"("5")"},
    {R"(TEXT(2958466,"yyyy"))", "#VALUE!"},
    {R"(FIXED(-1234.567,1))", R"("-1,234.6")"},
    {R"(FIXED(1234.567,0,TRUE))", R"("1235")"},
    {R"(DOLLAR(0.125,2))", R"("$0.13")"},
    {R"(DOLLAR(1234567))", R"("$1,234,567.00")"},
};

// The rest of what established programs accept in format codes: fractions,
// scaling commas, conditions, text sections, literals, the letters of dates and
// times; truth values keep their text; a malformed code is #VALUE!.
std::vector<formula_case> const complete_format_codes{
    {R"(TEXT(3.14159,"# ?/?"))", R"("3 1/7")"},
    {R"(TEXT(PI(),"???/???"))", R"("355/113")"},
    {R"(TEXT(3.14159,"# ??/??"))", R"("3 14/99")"},
    {R"(TEXT(3.14159,"# ?/8"))", R"("3 1/8")"},
    {R"(TEXT(-1.75,"# ?/4"))", R"("-1 3/4")"},
    {R"(TEXT(3,"# ?/?"))", R"("3    ")"},
    {R"(TEXT(0.5,"# ?/?"))", R"(" 1/2")"},
    {R"(TEXT(3,"0 0/0"))", R"("3 0/1")"},
    {R"(TEXT(3,"# 0/8"))", R"("3 0/8")"},
    {R"(TEXT(123456,"###,.00"))", R"("123.46")"},
    {R"(TEXT(1234567,"0.0,,"))", R"("1.2")"},
    {R"(TEXT(1234567,"#,##0,,""M"""))", R"("1M")"},
    {R"(TEXT(-2.5,"0.00;@"))", R"("-2.50")"},
    {R"(TEXT(12,"@xxx"))", R"("12")"},
    {R"(TEXT("ab","@xxx"))", R"("abxxx")"},
    {R"(TEXT(150,"[>100]""big"";0"))", R"("big")"},
    {R"(TEXT(50,"[>100]""big"";0"))", R"("50")"},
    {R"(TEXT(-5,"[<=0]""neg"";0"))", R"("neg")"},
    {R"(TEXT(-5,"[<0]""a""0;""b""0"))", R"("a5")"},
    {R"(TEXT(-500,"[>100]0;[<-100]0;0"))", R"("500")"},
    {R"(TEXT(5,"[>100]0;[<-100]0;""z"""))", R"("z")"},
    {R"(TEXT(5,"[Red][<=0]0.0;[Blue]0"))", R"("5")"},
    {R"~(TEXT(-5,"$ -+():0"))~", R"~("-$ -+():5")~"},
    // A slash of no fraction and no date.
    {R"~(TEXT(-5,"$ -+/():0"))~", "#VALUE!"},
    {R"(TEXT(5,"\a_x0*-"))", R"("a 5")"},
    {R"(TEXT(5,"""n"" 0"))", R"("n 5")"},
    {R"(TEXT(22,"General"))", R"("22")"},
    {R"(TEXT(22,"General"" units"""))", R"("22 units")"},
    {R"(TEXT(0.604166666666667,"h:mm AM/PM"))", R"("2:30 PM")"},
    {R"(TEXT(0.25,"h A/P"))", R"("6 A")"},
    {R"(TEXT(0.75,"h:mm am/pm"))", R"("6:00 PM")"},
    {R"(TEXT(45000.3,"ss:mm"))", R"("00:12")"},
    {R"(TEXT(45000.3,"hh AM/PM mm"))", R"("07 AM 12")"},
    {R"(TEXT(1.5,"[h]:mm"))", R"("36:00")"},
    {R"(TEXT(1.5,"[m]"))", R"("2160")"},
    {R"(TEXT(0.0625,"[s]"))", R"("5400")"},
    {R"(TEXT(39448.75,"yyyy mm hh:mm"))", R"("2008 01 18:00")"},
    {R"(TEXT(0.5+7/1440+15/86400,"mm:ss"))", R"("07:15")"},
    {R"(TEXT(39448,"mmmmm"))", R"("J")"},
    {R"(TEXT(1.25/86400,"ss.00"))", R"("01.25")"},
    {R"(TEXT(TRUE,"0.0"))", R"("TRUE")"},
    {R"(TEXT(FALSE,"0;0;0;<@>"))", R"("<FALSE>")"},
    {R"(TEXT(-1,"yyyy"))", "#VALUE!"},
    {R"(TEXT(-0.5,"h:mm"))", "#VALUE!"},
    {R"(TEXT(5,"0"""))", "#VALUE!"},
    {R"(TEXT("abc","""x"))", "#VALUE!"},
    {R"(TEXT(5,"[foo]0"))", "#VALUE!"},
    {R"(TEXT(5,"[Red0"))", "#VALUE!"},
    {R"(FIXED(1000.4999995,0))", R"("1,000")"},
    {R"(FIXED(0.285,2))", R"("0.29")"},
    {R"(DOLLAR(1000.4999995,0))", R"("$1,000")"},
    {R"~(DOLLAR(-0.285))~", R"~("($0.29)")~"},
    {R"(TEXT(-0.4,"0"))", R"("0")"},
    {R"(TEXT(-0.04,"0.0"))", R"("0.0")"},
    {R"(TEXT(-0.004,"$#,##0.00"))", R"("$0.00")"},
    {R"(FIXED(-0.004,2))", R"("0.00")"},
    {R"(DOLLAR(-0.4,0))", R"("$0")"},
    {R"(TEXT(123456789,"00.00E+00"))", R"("01.23E+08")"},
    {R"(TEXT(123456789,"000.00E+00"))", R"("123.46E+06")"},
    {R"(TEXT(123456789,"##0.0E+0"))", R"("123.5E+6")"},
    {R"(TEXT(0.012345,"00.00E+00"))", R"("01.23E-02")"},
    {R"(TEXT(123,"?0.00E+00"))", R"(" 1.23E+02")"},
    {R"(TEXT(99.99,"00.0E+00"))", R"("01.0E+02")"},
    {R"(TEXT({TRUE},"0.0"))", R"("TRUE")"},
    {R"(TEXT({FALSE,1},"0"))", R"("FALSE")"},
    {R"(TEXT({"abc"},"0.0"))", R"("abc")"},
    {R"(TEXT({"2",3},"0.0"))", R"("2.0")"},
};

// TRIM, SEARCH and VALUE as established programs read them.
std::vector<formula_case> const text_rules{
    {R"(TRIM("  a   b "))", R"("a b")"},
    {R"(TRIM("a"&CHAR(9)&" "&CHAR(9)&"b"))", "\"a\t \tb\""},
    {R"(TRIM("x  "&"  y"))", R"("x y")"},
    {R"(SEARCH("C?","abcd"))", "3"},
    {R"(SEARCH("b*d","ABCD"))", "2"},
    {R"(SEARCH("~?","a?c"))", "2"},
    {R"(SEARCH("~*","a*c"))", "2"},
    {R"(SEARCH("a","xAyA",3))", "4"},
    {R"(SEARCH("?","ab",3))", "#VALUE!"},
    {R"(SEARCH("x*","abc"))", "#VALUE!"},
    {R"(SEARCH("*x",REPT("a",32767)))", "#VALUE!"},
    {R"(SEARCH("a*b",REPT("a",32766)&"b"))", "1"},
    {R"(FIND("?","a?c"))", "2"},
    {R"(FIND("A","abc"))", "#VALUE!"},
    {R"(VALUE(" 12 "))", "12"},
    {R"(VALUE("  -1.5e2  "))", "-150"},
    {R"(VALUE("50%"))", "0.5"},
    {R"(VALUE(" 50% "))", "0.5"},
    {R"(VALUE("50%%"))", "#VALUE!"},
    {R"(VALUE("5%1"))", "#VALUE!"},
    {R"(VALUE("   "))", "#VALUE!"},
    {R"(VALUE("1 2"))", "#VALUE!"},
};

// A number becomes text with at most fifteen significant digits; texts that show a
// number, a date or a time convert to that number.
std::vector<formula_case> const number_texts{
    {R"("x"&0.07)", R"("x0.07")"},
    {R"(LEN(0.07))", "4"},
    {R"("x"&1/3)", R"("x0.333333333333333")"},
    {R"("x"&ROUND(74.9,1))", R"("x74.9")"},
    {R"(""&(0.1+0.2))", R"("0.3")"},
    {R"(CONCATENATE(0.07,"|",2/3))", R"("0.07|0.666666666666667")"},
    {R"(CONCATENATE(A1))", R"("0.3")", {{"A1", "=0.1+0.2"}}},
    {R"(LEFT(1/3,20))", R"("0.333333333333333")"},
    {R"(VALUE(""&1/3))", "0.333333333333333"},
    {R"(VALUE(""&0.07))", "0.07"},
    {R"(""&123456789012345678)", R"("1.23456789012346e+017")"},
    {R"(""&1234567890123456)", R"("1234567890123456")"},
    {R"(VALUE("1/25/2007"))", "39107"},
    {R"(VALUE(" 2:30 PM "))", "0.60416666666666663"},
    {R"(VALUE("25-Jan-2007 14:30"))", "39107.604166666664"},
    {R"(VALUE("13/25"))", "#VALUE!"},
    {R"(VALUE("TRUE"))", "1"},
    {R"(VALUE(" false "))", "0"},
    {R"(VALUE("1 1/2"))", "1.5"},
    {R"(TEXT("4/15/1999","mmmm, dd, yy"))", R"("April, 15, 99")"},
    {R"(TEXT(" 24 ","0.0"))", R"("24.0")"},
    {R"(TEXT("1/25","mm-dd"))", R"("01-25")"},
    {R"(TEXT("1 1/2","0.00"))", R"("1.50")"},
    {R"(TEXT("$1,234.5","0.0"))", R"("1234.5")"},
    {R"(TEXT("1/2/3","0"))", R"("37623")"},
    {R"(FIXED(" 1234.5 ",1))", R"("1,234.5")"},
};

// A number is read as its 15 significant digits from its 17, an exact half away from zero,
// wherever it is formatted or rounded (Gnumeric and
// LibreOffice agree on the whole numbers and the cuts within 15 digits; past them the
// engine writes LibreOffice's digits, Gnumeric more of them).
std::vector<formula_case> const fifteen_digit_halves{
    {R"(TEXT(100000000000000.5,"0"))", R"("100000000000001")"},
    {R"(TEXT(-100000000000000.5,"0"))", R"("-100000000000001")"},
    {R"(TEXT(100000000000002.5,"#,##0"))", R"("100,000,000,000,003")"},
    {R"(TEXT(100000000000000.5,"0.0"))", R"("100000000000001.0")"},
    {R"(TEXT(1234567890123.125,"0.00"))", R"("1234567890123.13")"},
    {R"(TEXT(1234567890123.625,"0.00"))", R"("1234567890123.63")"},
    {R"(TEXT(12345678901234.25,"0.0"))", R"("12345678901234.3")"},
    {R"(TEXT(0.1234567890123455,"0.000000000000000"))", R"("0.123456789012346")"},
    {R"(TEXT(99999999999999.95,"0.0"))", R"("100000000000000.0")"},
    {R"(TEXT(100000000000000.5,"General"))", R"("100000000000001")"},
    {R"(FIXED(100000000000000.5,1))", R"("100,000,000,000,001.0")"},
    {R"(FIXED(1234567890123.125,2))", R"("1,234,567,890,123.13")"},
    {R"(DOLLAR(100000000000000.5,0))", R"("$100,000,000,000,001")"},
    {R"(ROUND(1234567890123.125,2)*1000-1234567890123130)", "0"},
};

// Text is UTF-8: lengths, positions and cuts count characters, never bytes.
std::vector<formula_case> const code_points_rows{
    {R"(LEN("Größe"))", "5"},
    {R"(LEFT("Größe",3))", R"("Grö")"},
    {R"(LEFT("€uro"))", R"("€")"},
    {R"(RIGHT("Größe",2))", R"("ße")"},
    {R"(RIGHT("Größe",9))", R"("Größe")"},
    {R"(MID("Größe",3,2))", R"("öß")"},
    {R"(MID("Größe",5,9))", R"("e")"},
    {R"(MID("Größe",6,1))", R"("")"},
    {R"(FIND("ß","Größe"))", "4"},
    {R"(FIND("e","Größe",5))", "5"},
    {R"(FIND("ö","Größe",4))", "#VALUE!"},
    {R"(FIND("e","Größe",6))", "#VALUE!"},
    {R"(SEARCH("E","Größe"))", "5"},
    {R"(SEARCH("?e","Größe"))", "4"},
    {R"(REPLACE("Größe",3,2,"oss"))", R"("Grosse")"},
    {R"(REPLACE("Größe",6,0,"n"))", R"("Größen")"},
    {R"(SUBSTITUTE("Größe","ö","oe"))", R"("Groeße")"},
    {R"(REPT("ö",3))", R"("ööö")"},
    {R"(LEN(REPT("€",10)))", "10"},
    {R"(CODE("é"))", "233"},
    {R"(CODE("€uro"))", "8364"},
    {R"(CODE("A"))", "65"},
    {R"(CHAR(233))", R"("é")"},
    {R"(LEN(CHAR(255)))", "1"},
    {R"(CODE(CHAR(128)))", "128"},
    {R"(CLEAN("Á"&CHAR(10)&"é"))", R"("Áé")"},
    {R"(UPPER("größe"))", R"("GRÖßE")"},
    {R"(LOWER("ÄB"))", R"("äb")"},
    {R"(PROPER("élan vital"))", R"("Élan Vital")"},
};

// Letters of every script: UPPER, LOWER and PROPER by Unicode's simple case mappings, PROPER's
// words running through letters of any script, SEARCH folding case as the lookups do. The
// values are what both established programs give, except where the simple mappings decide
// between them or against both: LOWER of İ (kept, or two characters there), UPPER of ß (SS or
// ẞ there) and SEARCH of ß in STRASSE (one of them folds ß as ss).
std::vector<formula_case> const letters_of_every_script{
    {R"(PROPER("Müller"))", R"("Müller")"},
    {R"(PROPER("straße"))", R"("Straße")"},
    {R"(PROPER("josé garcía"))", R"("José García")"},
    {R"(PROPER("ÉCOLE"))", R"("École")"},
    {R"(PROPER("müller-lüdenscheidt"))", R"("Müller-Lüdenscheidt")"},
    {R"(PROPER("ñandú ñu"))", R"("Ñandú Ñu")"},
    {R"(PROPER("δέλτα x"))", R"("Δέλτα X")"},
    {R"(UPPER("ñandú ñu"))", R"("ÑANDÚ ÑU")"},
    {R"(LOWER("ÑANDÚ ÑU"))", R"("ñandú ñu")"},
    {R"(UPPER("δέλτα x"))", R"("ΔΈΛΤΑ X")"},
    {R"(LOWER("ΟΔΟΣ ΣΟΦΟΣ Σ"))", R"("οδος σοφος σ")"},
    {R"(PROPER("ΟΔΟΣ ΣΟΦΟΣ"))", R"("Οδος Σοφος")"},
    {R"(UPPER("οδος σοφός"))", R"("ΟΔΟΣ ΣΟΦΌΣ")"},
    {R"(PROPER("москва кремль"))", R"("Москва Кремль")"},
    {R"(UPPER("москва"))", R"("МОСКВА")"},
    {R"(LOWER("İSTANBUL"))", R"("istanbul")"},
    {R"(UPPER("ıi"))", R"("II")"},
    {R"(UPPER("straße"))", R"("STRAßE")"},
    {R"(LOWER("ẞ"))", R"("ß")"},
    {R"(PROPER("ßa"))", R"("ßa")"},
    {R"(PROPER("ǆemal ǅ ǄA"))", R"("Ǆemal Ǆ Ǆa")"},
    {R"(LOWER("ǄEMAL ǅ"))", R"("ǆemal ǆ")"},
    {R"(PROPER("日本語abc dEF"))", R"("日本語abc Def")"},
    {R"(PROPER("xºy ªb"))", R"("Xºy ªb")"},
    {R"(LEN(LOWER("İ")))", "1"},
    {R"(SEARCH("Ü","müller"))", "2"},
    {R"(SEARCH("ς","ΟΔΟΣ"))", "4"},
    {R"(SEARCH("ẞ","straße"))", "5"},
    {R"(SEARCH("?ü*","MÜLLER"))", "1"},
    {R"(SEARCH("ı","I"))", "#VALUE!"},
    {R"(SEARCH("ß","STRASSE"))", "#VALUE!"},
    {R"(EXACT("Ä","ä"))", "FALSE"},
};

// One longest text is 32,767 characters: a result of that length computes, a longer
// one is #VALUE!, decided before it is built. Characters of two bytes count one, as in
// Gnumeric and LibreOffice.
std::vector<formula_case> const longest_text{
    {"LEN(" + longest_minus_one + "&\"y\")", "32767"},
    {"REPT(\"x\",32767)&\"y\"", "#VALUE!"},
    {"\"y\"&REPT(\"x\",32767)", "#VALUE!"},
    {"LEN(CONCATENATE(" + longest_minus_one + ",\"y\"))", "32767"},
    {"CONCATENATE(" + longest_minus_one + ",\"yz\")", "#VALUE!"},
    {"CONCATENATE(REPT(\"x\",20000),REPT(\"y\",20000))", "#VALUE!"},
    {"CONCATENATE({\"ab\",\"c\"}," + longest_minus_one + ")", "#VALUE!"},
    {"CONCATENATE(A1:A2)", "#VALUE!", {{"A1", "=REPT(\"x\",32767)"}, {"A2", "y"}}},
    {"LEN(REPT(\"x\",32767))", "32767"},
    {"LEN(REPT(\"ab\",16383))", "32766"},
    {"REPT(\"x\",32768)", "#VALUE!"},
    {"REPT(\"ab\",16384)", "#VALUE!"},
    {"REPT(\"x\",1E12)", "#VALUE!"},
    {"REPT(\"x\",2147483647)", "#VALUE!"},
    {"LEN(REPLACE(REPT(\"x\",32767),1,1,\"y\"))", "32767"},
    {"REPLACE(REPT(\"x\",32767),1,0,\"y\")", "#VALUE!"},
    {"REPLACE(REPT(\"x\",32767),40000,0,\"y\")", "#VALUE!"},
    {"LEN(SUBSTITUTE(REPT(\"x\",16000),\"x\",\"yy\"))", "32000"},
    {"SUBSTITUTE(REPT(\"x\",20000),\"x\",\"yy\")", "#VALUE!"},
    {"LEN(SUBSTITUTE(REPT(\"x\",32767),\"x\",\"y\",32767))", "32767"},
    {"SUBSTITUTE(REPT(\"x\",32767),\"x\",\"yy\",5)", "#VALUE!"},
    {"LEN(TEXT(1,\"0\"&" + longest_minus_one + "))", "32767"},
    {"TEXT(12,\"0\"&" + longest_minus_one + ")", "#VALUE!"},
    {"TEXT(1E300,\"0\"&REPT(\"x\",32700))", "#VALUE!"},
    {"TEXT(10,\"0.\"&REPT(\"0\",32765))", "#VALUE!"},
    {"LEN(TEXT(1,\"0.\"&REPT(\"0\",32765)))", "32767"},
    {"LEN(REPT(\"é\",16384))", "16384"},
    {"LEN(REPT(\"é\",32767))", "32767"},
    {"REPT(\"é\",32768)", "#VALUE!"},
    {"LEN(REPT(\"é\",32766)&\"y\")", "32767"},
    {"REPT(\"é\",32767)&\"y\"", "#VALUE!"},
    {"LEN(CONCATENATE(REPT(\"é\",20000),REPT(\"ü\",12767)))", "32767"},
    {"CONCATENATE(REPT(\"é\",20000),REPT(\"ü\",12767),\"y\")", "#VALUE!"},
    {"LEN(REPLACE(REPT(\"é\",32767),1,1,\"y\"))", "32767"},
    {"REPLACE(REPT(\"é\",32767),1,0,\"y\")", "#VALUE!"},
    {"LEN(SUBSTITUTE(REPT(\"x\",32767),\"x\",\"é\"))", "32767"},
    {"SUBSTITUTE(REPT(\"é\",20000),\"é\",\"éé\")", "#VALUE!"},
    {"LEN(TEXT(1,\"0\"&REPT(\"é\",32766)))", "32767"},
    {"TEXT(12,\"0\"&REPT(\"é\",32766))", "#VALUE!"},
};

std::vector<std::vector<formula_case> const*> const tables{
    &basic,      &searching,        &characters,   &numbers_as_text,         &format_codes,
    &text_rules, &code_points_rows, &longest_text, &letters_of_every_script,
};

// An argument written empty is the empty text or 0 where the parameter has no
// default of its own; with one (LEFT's count, FIND's start), the default.
std::vector<formula_case> const written_empty{
    {R"(SUBSTITUTE("a b c"," ",))", R"("abc")"},
    {R"(SUBSTITUTE(,"a","b"))", R"("")"},
    {R"(SUBSTITUTE("a-b-c","-","+",))", R"("a+b+c")"},
    {R"(TEXT(1.5,))", R"("")"},
    {R"(TEXT(,"0.0"))", R"("0.0")"},
    {R"(REPT("a",))", R"("")"},
    {R"(REPT(,3))", R"("")"},
    {R"(MID("abc",2,))", R"("")"},
    {R"(MID("abc",,1))", "#VALUE!"},
    {R"(MID(,1,1))", R"("")"},
    {R"(LEFT("abc",))", R"("a")"},
    {R"(RIGHT("abc",))", R"("c")"},
    {R"(LEFT(,1))", R"("")"},
    {R"(FIND("b","abc",))", "2"},
    {R"(SEARCH("b","abc",))", "2"},
    {R"(FIND("a",))", "#VALUE!"},
    {R"(REPLACE("abc",2,,"x"))", R"("axbc")"},
    {R"(REPLACE("abc",2,1,))", R"("ac")"},
    {R"(REPLACE("abc",,1,"x"))", "#VALUE!"},
    {R"(CONCATENATE("a",,"b"))", R"("ab")"},
    {R"(EXACT(,""))", "TRUE"},
    {R"(FIXED(1.234,))", R"("1.23")"},
};

TEST(textdata_formulas, WrittenEmpty) {
    function_testing::check_all(written_empty);
}
TEST(textdata_formulas, Basic) {
    function_testing::check_all(basic);
}
TEST(textdata_formulas, SearchReplaceRepeat) {
    function_testing::check_all(searching);
}
TEST(textdata_formulas, CharactersAndConversions) {
    function_testing::check_all(characters);
}
TEST(textdata_formulas, NumbersAsText) {
    function_testing::check_all(numbers_as_text);
}
TEST(textdata_formulas, FormatCodes) {
    function_testing::check_all(format_codes);
}

TEST(textdata_formulas, CompleteFormatCodes) {
    function_testing::check_all(complete_format_codes);
}
TEST(textdata_formulas, TrimSearchValue) {
    function_testing::check_all(text_rules);
}
TEST(textdata_formulas, FifteenDigitHalvesAwayFromZero) {
    function_testing::check_all(fifteen_digit_halves);
}

TEST(textdata_formulas, NumberTexts) {
    function_testing::check_all(number_texts);
}
TEST(textdata_formulas, CharactersNotBytes) {
    function_testing::check_all(code_points_rows);
}
TEST(textdata_formulas, LettersOfEveryScript) {
    function_testing::check_all(letters_of_every_script);
}
TEST(textdata_formulas, LongestText) {
    function_testing::check_all(longest_text);
}

TEST(textdata_formulas, EveryFunctionHasARow) {
    function_testing::expect_a_row_for_every_function(
        Orvex::Spreadsheet::Expression::textdata_functions(), tables);
}

// A locale whose letters include the bytes 0xC9 and 0xE9 (as upper and lower
// case of each other) and whose white space includes 0xA0, and whose numbers
// use a decimal comma and group digits by three.
class accented_ctype : public std::ctype<char> {
public:
    accented_ctype() : std::ctype<char>(table()) {}

protected:
    char do_toupper(char ch) const override {
        return ch == '\xE9' ? '\xC9' : std::ctype<char>::do_toupper(ch);
    }
    char const* do_toupper(char* first, char const* last) const override {
        for (; first != last; ++first)
            *first = do_toupper(*first);
        return last;
    }
    char do_tolower(char ch) const override {
        return ch == '\xC9' ? '\xE9' : std::ctype<char>::do_tolower(ch);
    }
    char const* do_tolower(char* first, char const* last) const override {
        for (; first != last; ++first)
            *first = do_tolower(*first);
        return last;
    }

private:
    static mask const* table() {
        static mask const* const masks = [] {
            static mask m[table_size];
            std::copy(classic_table(), classic_table() + table_size, m);
            m[0xE9] = alpha | lower | print | graph;
            m[0xC9] = alpha | upper | print | graph;
            m[0xA0] = space | print;
            return m;
        }();
        return masks;
    }
};

class comma_decimal : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class other_global_locale : public ::testing::Test {
protected:
    other_global_locale()
        : previous_(std::locale::global(std::locale(
              std::locale(std::locale::classic(), new accented_ctype), new comma_decimal))) {}
    ~other_global_locale() override { std::locale::global(previous_); }

private:
    std::locale previous_;
};

TEST_F(other_global_locale, CaseWhiteSpaceAndNumbersStayTheSame) {
    function_testing::check_all({
        {"UPPER(CHAR(233)&\"a\")", "\"\xC3\x89"
                                   "A\""},
        {"LOWER(CHAR(201)&\"A\")", "\"\xC3\xA9"
                                   "a\""},
        {"PROPER(\"x\"&CHAR(233)&\"a\")", "\"X\xC3\xA9"
                                          "a\""},
        {"TRIM(CHAR(160)&\"a\")", "\"\xC2\xA0"
                                  "a\""},
        {R"(LEN(1234.5))", "6"},
        {R"(FIXED(1234.567))", R"("1,234.57")"},
        {R"~(DOLLAR(-0.125,2))~", R"~("($0.13)")~"},
        {R"(TEXT(1234.5,"#,##0.00"))", R"("1,234.50")"},
        {R"(TEXT(39448,"dddd"))", R"("Tuesday")"},
        {R"(TEXT(2.5,"0"))", R"("3")"},
        {R"(VALUE("1.5"))", "1.5"},
        {R"(VALUE("1,5"))", "#VALUE!"},
    });
}

} // namespace
