// The function list against the function table and the libraries' classes: every
// worksheet function is in exactly one place, and the table's rows meet the classes.
#include "parser_fixture.hpp"

#include <orvex/formula/implementations.hpp>
#include <orvex/language/function_table.hpp>

#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

using namespace parser_tests;
using FormulaParser::ArityTable;
using FormulaParser::Implementations;

namespace {

struct Category {
    char const* library;
    std::vector<char const*> callable;
    std::vector<char const*> binary_only;
};

// The worksheet functions, all of which formula text calls; in each category
// first the ones the original design called from formula text, then the 20 it
// reached only from binary workbook files (marked binary-only).
std::vector<Category> const function_list{
    {"math",
     {"ABS",        "ACOS",        "ACOSH",      "ASIN",      "ASINH",    "ATAN",      "ATAN2",
      "ATANH",      "CEILING",     "COMBIN",     "COS",       "COSH",     "DEGREES",   "EVEN",
      "EXP",        "FACT",        "FACTDOUBLE", "FLOOR",     "GCD",      "INT",       "LCM",
      "LN",         "LOG",         "LOG10",      "MDETERM",   "MINVERSE", "MMULT",     "MOD",
      "MROUND",     "MULTINOMIAL", "ODD",        "PI",        "POWER",    "PRODUCT",   "QUOTIENT",
      "RADIANS",    "RAND",        "ROUND",      "ROUNDDOWN", "ROUNDUP",  "SERIESSUM", "SIGN",
      "SIN",        "SINH",        "SQRT",       "SQRTPI",    "SUBTOTAL", "SUM",       "SUMIF",
      "SUMPRODUCT", "SUMSQ",       "SUMX2MY2",   "SUMX2PY2",  "SUMXMY2",  "TAN",       "TANH",
      "TRUNC"},
     {"RANDBETWEEN", "ROMAN"}},
    {"statistical",
     {"AVEDEV",      "AVERAGE", "AVERAGEA",  "BETADIST",   "CHIDIST", "CHIINV",      "CHITEST",
      "CORREL",      "COUNT",   "COUNTA",    "COUNTBLANK", "COUNTIF", "COVAR",       "DEVSQ",
      "EXPONDIST",   "FISHER",  "FISHERINV", "GAMMADIST",  "GEOMEAN", "LARGE",       "MAX",
      "MAXA",        "MEDIAN",  "MIN",       "MINA",       "MODE",    "NORMDIST",    "PERCENTILE",
      "PERCENTRANK", "PERMUT",  "QUARTILE",  "RANK",       "SMALL",   "STANDARDIZE", "STDEV",
      "STDEVA",      "STDEVP",  "STDEVPA",   "TDIST",      "TTEST",   "VAR",         "VARA",
      "VARP",        "VARPA"},
     {"CONFIDENCE", "FORECAST", "HARMEAN", "INTERCEPT", "KURT", "NORMSDIST", "PEARSON", "PROB",
      "RSQ", "SKEW", "SLOPE", "STEYX", "TRIMMEAN"}},
    {"logical", {"AND", "FALSE", "IF", "NOT", "OR", "TRUE"}, {}},
    {"information",
     {"CELL", "ERRORTYPE", "INFO", "ISBLANK", "ISERR", "ISERROR", "ISEVEN", "ISLOGICAL", "ISNA",
      "ISNONTEXT", "ISNUMBER", "ISODD", "ISREF", "ISTEXT", "N", "NA", "TYPE"},
     {}},
    {"database",
     {"DAVERAGE", "DCOUNT", "DGET", "DMAX", "DMIN", "DPRODUCT", "DSTDEV", "DSTDEVP", "DSUM", "DVAR",
      "DVARP"},
     {}},
    {"text",
     {"ASC",   "CHAR",   "CLEAN",      "CODE",  "CONCATENATE", "DOLLAR", "EXACT",   "FIND",
      "FIXED", "LEFT",   "LEN",        "LOWER", "MID",         "PROPER", "REPLACE", "REPT",
      "RIGHT", "SEARCH", "SUBSTITUTE", "T",     "TEXT",        "TRIM",   "UPPER",   "VALUE"},
     {}},
    {"lookup",
     {"ADDRESS", "AREAS", "CHOOSE", "COLUMN", "COLUMNS", "HLOOKUP", "INDEX", "INDIRECT", "LOOKUP",
      "MATCH", "OFFSET", "ROW", "ROWS", "TRANSPOSE", "VLOOKUP"},
     {}},
    {"date and time",
     {"DATE", "DATEVALUE", "DAY", "DAYS360", "EDATE", "EOMONTH", "HOUR", "MINUTE", "MONTH", "NOW",
      "SECOND", "TIME", "TIMEVALUE", "TODAY", "WEEKDAY", "YEAR"},
     {"DATEDIF", "NETWORKDAYS", "WEEKNUM", "WORKDAY", "YEARFRAC"}},
    {"engineering",
     {"BIN2DEC", "BIN2HEX",   "BIN2OCT",    "COMPLEX",     "DEC2BIN",   "DEC2HEX", "DEC2OCT",
      "DELTA",   "ERF",       "ERFC",       "GESTEP",      "HEX2BIN",   "HEX2DEC", "HEX2OCT",
      "IMABS",   "IMAGINARY", "IMARGUMENT", "IMCONJUGATE", "IMCOS",     "IMDIV",   "IMEXP",
      "IMLN",    "IMLOG10",   "IMLOG2",     "IMPOWER",     "IMPRODUCT", "IMREAL",  "IMSIN",
      "IMSQRT",  "IMSUB",     "IMSUM",      "OCT2BIN",     "OCT2DEC",   "OCT2HEX"},
     {}},
    {"financial",
     {"ACCRINT",    "ACCRINTM", "AMORDEGRC", "AMORLINC", "COUPDAYBS", "COUPDAYS",  "COUPDAYSNC",
      "COUPNCD",    "COUPNUM",  "COUPPCD",   "CUMIPMT",  "CUMPRINC",  "DB",        "DDB",
      "DISC",       "DOLLARDE", "DOLLARFR",  "DURATION", "EFFECT",    "FV",        "FVSCHEDULE",
      "INTRATE",    "IPMT",     "IRR",       "ISPMT",    "MDURATION", "MIRR",      "NOMINAL",
      "NPER",       "NPV",      "PMT",       "PPMT",     "PRICE",     "PRICEDISC", "PRICEMAT",
      "PV",         "RATE",     "RECEIVED",  "SLN",      "SYD",       "TBILLEQ",   "TBILLPRICE",
      "TBILLYIELD", "VDB",      "XIRR",      "XNPV",     "YIELD",     "YIELDDISC", "YIELDMAT"},
     {}},
};

// Where a name is declared, and how.
struct Place {
    std::string library;
    bool binary_only;
};

// The table's row of a library's class, found by the row's name or alias.
function_entry const* row_of(function_implementation const& implementation) {
    for (function_entry const& row : FormulaParser::FunctionWords())
        if (std::string(row.name) == implementation.name ||
            (row.alias && std::string(row.alias) == implementation.name))
            return &row;
    return nullptr;
}

// Every function name of the table with the library of its class; a name declared
// twice, or a class without a row, is a failure.
std::map<std::string, Place> declared_names() {
    std::map<std::string, Place> out;
    for (auto const* library : FormulaParser::Libraries())
        for (function_implementation const& implementation : *library) {
            function_entry const* row = row_of(implementation);
            if (!row) {
                ADD_FAILURE() << implementation.name << " of " << library->name << " has no row";
                continue;
            }
            EXPECT_TRUE(out.emplace(row->name, Place{library->name, row->binary_only}).second)
                << row->name << " in " << library->name << " and in " << out[row->name].library;
        }
    return out;
}

TEST(FunctionList, EveryFunctionIsBuilt) {
    std::map<std::string, Place> declared = declared_names();
    std::set<std::string> listed;
    std::size_t callable = 0, binary = 0;
    for (Category const& category : function_list)
        for (bool const binary_only : {false, true})
            for (char const* name : binary_only ? category.binary_only : category.callable) {
                ++(binary_only ? binary : callable);
                EXPECT_TRUE(listed.insert(name).second) << name << " twice in the list";
                auto const it = declared.find(name);
                if (it == declared.end()) {
                    ADD_FAILURE() << name << " is not built";
                    continue;
                }
                EXPECT_EQ(it->second.library, category.library) << name;
                EXPECT_EQ(it->second.binary_only, binary_only) << name;
                declared.erase(it);
            }
    EXPECT_EQ(callable + binary, FormulaParser::FunctionWords().size());
    EXPECT_EQ(binary, 20u);
    for (auto const& [name, place] : declared)
        ADD_FAILURE() << name << " of " << place.library << " is no worksheet function";
}

// The count of worksheet functions, stated here alone: the other tests follow the table.
TEST(FunctionList, TheTableHoldsEveryFunction) {
    EXPECT_EQ(FormulaParser::FunctionWords().size(), 293u);
}

// One name, one entry: the table's names and aliases are unique, and each of the
// table's functions is found under its name, keeping its binary-only mark; the row
// makes an object of the class of that name, which prints it (or its alias): a
// row of the wrong class prints another name.
TEST(FunctionList, TheTableKnowsEveryFunctionName) {
    std::set<std::string> names;
    for (auto const& e : ArityTable::Get().Entries())
        EXPECT_TRUE(names.insert(e.name).second) << e.name << " twice";
    std::map<std::string, Place> const declared = declared_names();
    EXPECT_EQ(declared.size(), FormulaParser::FunctionWords().size());
    Book b;
    Kernel::CellContext at(b.cell());
    for (auto const& [name, place] : declared) {
        auto const* e = ArityTable::Get().Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->binary_only, place.binary_only) << name;
        std::unique_ptr<expression> const f(Implementations::Get().CreatorOf(*e)({}));
        std::string const text = f->std_string(at);
        std::string const shown = e->alias ? e->alias : name; // ERRORTYPE prints ERROR.TYPE
        EXPECT_EQ(text.rfind(shown + "(", 0), 0u) << name << " makes " << text;
    }
}

expression* no_object(std::vector<expression_ptr> const&) {
    return nullptr;
}

expression* other_object(std::vector<expression_ptr> const&) {
    return nullptr;
}

// A row under its name and its alias; a binary-only row.
TEST(FunctionList, TheTableTakesAliasesAndBinaryOnlyRows) {
    ArityTable const t({
        {"ERRORTYPE", 1, false, false, 261, "ERROR.TYPE"},
        {"ROMAN", 2, false, true, 354, nullptr},
        {"NOW", 0, true, false, 74, nullptr},
    });
    EXPECT_EQ(t.Entries().size(), ArityTable::OperatorCount() + 4u);
    for (char const* name : {"errortype", "Error.Type"}) {
        auto const* e = t.Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->slots, 1) << name;
        EXPECT_EQ(e->biff_number, 261) << name;
    }
    EXPECT_TRUE(t.Find("now")->is_volatile);
    auto const* roman = t.Find("roman");
    ASSERT_NE(roman, nullptr);
    EXPECT_EQ(roman->slots, 2);
    EXPECT_TRUE(roman->binary_only);
    EXPECT_FALSE(t.Find("now")->binary_only);
    EXPECT_NE(t.Find("-S"), nullptr);
}

// The libraries' classes meet the table's rows by name or alias: every row gets the
// creator of its class, the alias row too; a row without a class, a class without a
// row or listed twice, and a class that takes other slots or kinds are refused.
TEST(FunctionList, ClassesMeetTheirRows) {
    using Expression::argument_kinds;
    using Expression::function_library;
    argument_kinds const one(Expression::one_value);
    argument_kinds const all(Expression::whole);
    ArityTable const t({
        {"ERRORTYPE", 1, false, false, 261, "ERROR.TYPE"},
        {"SUM", variable_arguments, false, false, 4, nullptr, all},
    });
    function_implementation const good[] = {{"ERROR.TYPE", 1, one, &no_object},
                                            {"SUM", variable_arguments, all, &other_object}};
    function_library const library{"test", good, std::size(good)};
    Implementations const joined(t, {&library});
    EXPECT_EQ(joined.CreatorOf(*t.Find("ERRORTYPE")), &no_object);
    EXPECT_EQ(joined.CreatorOf(*t.Find("ERROR.TYPE")), &no_object);
    EXPECT_EQ(joined.CreatorOf(*t.Find("SUM")), &other_object);
    EXPECT_NE(joined.CreatorOf(*t.Find("+")), nullptr);

    struct Case {
        char const* what;
        std::vector<function_implementation> classes;
        char const* message;
    } const cases[] = {
        {"a row without a class", {good[0]}, "function table: no class computes SUM"},
        {"a class without a row",
         {good[0], good[1], {"NOW", 0, one, &no_object}},
         "function table: NOW of test has no row"},
        {"a class twice", {good[0], good[1], good[1]}, "function table: SUM is listed twice"},
        {"other slots",
         {good[0], {"SUM", 2, all, &other_object}},
         "function table: SUM of test takes other arguments than its row says"},
        {"other kinds",
         {good[0], {"SUM", variable_arguments, one, &other_object}},
         "function table: SUM of test takes other arguments than its row says"},
    };
    for (Case const& c : cases) {
        function_library const wrong{"test", c.classes.data(), c.classes.size()};
        try {
            Implementations const refused(t, {&wrong});
            ADD_FAILURE() << c.what << " is taken";
        } catch (std::logic_error const& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

// Formula text: an unknown name parses without complaint and evaluates to #NAME?.
TEST(FunctionList, UncallableNamesAreName) {
    Book b;
    for (char const* text : {"=NOSUCHFUNCTION(1)", "=DATEDIFF(1,2,\"d\")"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(b.value(text), "#NAME?") << text;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << text;
    }
    EXPECT_FALSE(b.book.IsVolatile(&b.cell()));
}

// Formula text calls the built binary-only functions like any other: ROMAN
// computes, RANDBETWEEN draws within its bounds and puts its cell on the
// volatile list.
TEST(FunctionList, BinaryOnlyFunctionsCompute) {
    Book b;
    EXPECT_EQ(b.value("=roman(499)"), "\"CDXCIX\"");
    EXPECT_EQ(b.value("=1&ROMAN(4)"), "\"1IV\"");
    EXPECT_EQ(b.value("=DATEDIF(1,32,\"m\")"), "1");
    EXPECT_EQ(b.value("=workday(1,5)"), "8");
    EXPECT_FALSE(b.book.IsVolatile(&b.cell()));
    for (int i = 0; i < 20; ++i) {
        std::string const drawn = b.value("=RANDBETWEEN(1,3)");
        EXPECT_TRUE(drawn == "1" || drawn == "2" || drawn == "3") << drawn;
    }
    EXPECT_TRUE(b.book.IsVolatile(&b.cell()));
    EXPECT_EQ(b.value("=RandBetween(5,5)*2"), "10");
}

} // namespace
