/*
 * Holds the one table of operators and functions that formula text can name, with slot counts,
 * volatility and the creator of each expression. The constructor lists the built-in names first,
 * indexes them by hash, then lets the function libraries fill in creators and add volatility. Get
 * builds the table on its first call and Find looks names up without regard to ASCII case. Entries
 * are not added after the index is made, so the indices in the buckets and the pointers Find
 * returns stay good.
 */
#include <orvex/formula/function_table.hpp>
#include <orvex/formula/operators.hpp>
#include <orvex/formula/tokenizer.hpp>

#include <algorithm>
#include <cstring>

namespace Orvex::Spreadsheet::FormulaParser {

using Expression::expression;
using Expression::expression_ptr;
using Expression::function_entry;
using Expression::variable_arguments;

// Sums the characters, less 64, times rising powers of 33: PI gives 16 + 9 * 33 = 313. Characters
// below 64, such as + or a digit, wrap around in unsigned arithmetic, which is well defined and
// gives the same hash each time. Case is folded here as well, so the spelling passed in does not
// change the bucket.
std::uint32_t HashName(std::string const& name) {
    std::uint32_t hash = 0, power = 1;
    for (char ch : name) {
        hash += (static_cast<std::uint32_t>(static_cast<unsigned char>(AsciiUpper(ch))) - 64u) * power;
        power *= 33u;
    }
    return hash;
}

namespace {

namespace ops = Expression::Operators;

// Reads two arguments without checking the vector's size, so the caller must have gathered as many
// as the entry's slot count says.
template <class Op>
expression* binary(std::vector<expression_ptr> const& a) {
    return new Op(a[0], a[1]);
}

template <class Op>
expression* unary(std::vector<expression_ptr> const& a) {
    return new Op(a[0]);
}

// The signs +S and -S are names of their own because Find goes by name alone: a plain + or - is
// already the operator with two operands. These entries bring their creators along, while the
// functions below wait for a library.
function_entry const operators[] = {
    {"+", 2, &binary<ops::add>, false},         {"-", 2, &binary<ops::subtract>, false},
    {"*", 2, &binary<ops::multiply>, false},    {"/", 2, &binary<ops::divide>, false},
    {"^", 2, &binary<ops::power>, false},       {"&", 2, &binary<ops::ampersand>, false},
    {"=", 2, &binary<ops::equal>, false},       {"<>", 2, &binary<ops::not_equal>, false},
    {"<", 2, &binary<ops::less>, false},        {"<=", 2, &binary<ops::less_equal>, false},
    {">", 2, &binary<ops::greater>, false},     {">=", 2, &binary<ops::greater_equal>, false},
    {":", 2, &binary<ops::colon>, false},       {" ", 2, &binary<ops::space>, false},
    {"%", 1, &unary<ops::percent>, false},      {"+S", 1, &unary<ops::plus>, false},
    {"-S", 1, &unary<ops::minus>, false},
};

// Only what is known without a library; the constructor adds the volatile mark and an empty
// creator.
struct name_slots {
    char const* name;
    int slots;
};

// Names must be in upper case, since Find raises the wanted name and then compares exactly. The
// count is the number of slots and not the fewest arguments: ROW has 1, yet ROW() is a valid call.
// Were a name listed twice, Find would return the earlier entry.
name_slots const functions[] = {
    // 0
    {"FALSE", 0}, {"NA", 0}, {"NOW", 0}, {"PI", 0}, {"RAND", 0}, {"TODAY", 0}, {"TRUE", 0},
    // 1
    {"ABS", 1}, {"ACOS", 1}, {"ACOSH", 1}, {"AREAS", 1}, {"ASC", 1}, {"ASIN", 1}, {"ASINH", 1},
    {"ATAN", 1}, {"ATANH", 1}, {"BIN2DEC", 1}, {"CHAR", 1}, {"CLEAN", 1}, {"CODE", 1},
    {"COLUMN", 1}, {"COLUMNS", 1}, {"COS", 1}, {"COSH", 1}, {"COUNTBLANK", 1}, {"DATEVALUE", 1},
    {"DAY", 1}, {"DEGREES", 1}, {"ERFC", 1}, {"ERRORTYPE", 1}, {"EVEN", 1}, {"EXP", 1}, {"FACT", 1},
    {"FACTDOUBLE", 1}, {"FISHER", 1}, {"FISHERINV", 1}, {"HEX2DEC", 1}, {"HOUR", 1}, {"IMABS", 1},
    {"IMAGINARY", 1}, {"IMARGUMENT", 1}, {"IMCONJUGATE", 1}, {"IMCOS", 1}, {"IMEXP", 1},
    {"IMLN", 1}, {"IMLOG10", 1}, {"IMLOG2", 1}, {"IMREAL", 1}, {"IMSIN", 1}, {"IMSQRT", 1},
    {"INFO", 1}, {"INT", 1}, {"ISBLANK", 1}, {"ISERR", 1}, {"ISERROR", 1}, {"ISEVEN", 1},
    {"ISLOGICAL", 1}, {"ISNA", 1}, {"ISNONTEXT", 1}, {"ISNUMBER", 1}, {"ISODD", 1}, {"ISREF", 1},
    {"ISTEXT", 1}, {"LEN", 1}, {"LN", 1}, {"LOG10", 1}, {"LOWER", 1}, {"MDETERM", 1}, {"MINUTE", 1},
    {"MINVERSE", 1}, {"MONTH", 1}, {"N", 1}, {"NOT", 1}, {"OCT2DEC", 1}, {"ODD", 1}, {"PROPER", 1},
    {"RADIANS", 1}, {"ROW", 1}, {"ROWS", 1}, {"SECOND", 1}, {"SIGN", 1}, {"SIN", 1}, {"SINH", 1},
    {"SQRT", 1}, {"SQRTPI", 1}, {"T", 1}, {"TAN", 1}, {"TANH", 1}, {"TIMEVALUE", 1},
    {"TRANSPOSE", 1}, {"TRIM", 1}, {"TYPE", 1}, {"UPPER", 1}, {"VALUE", 1}, {"YEAR", 1},
    // 2
    {"ATAN2", 2}, {"BIN2HEX", 2}, {"BIN2OCT", 2}, {"CEILING", 2}, {"CELL", 2}, {"CHIDIST", 2},
    {"CHIINV", 2}, {"CHITEST", 2}, {"COMBIN", 2}, {"CORREL", 2}, {"COUNTIF", 2}, {"COVAR", 2},
    {"DEC2BIN", 2}, {"DEC2HEX", 2}, {"DEC2OCT", 2}, {"DELTA", 2}, {"DOLLAR", 2}, {"DOLLARDE", 2},
    {"DOLLARFR", 2}, {"EDATE", 2}, {"EFFECT", 2}, {"EOMONTH", 2}, {"ERF", 2}, {"EXACT", 2},
    {"FLOOR", 2}, {"FVSCHEDULE", 2}, {"GESTEP", 2}, {"HEX2BIN", 2}, {"HEX2OCT", 2}, {"IMDIV", 2},
    {"IMPOWER", 2}, {"IMPRODUCT", 2}, {"IMSUB", 2}, {"IMSUM", 2}, {"INDIRECT", 2}, {"IRR", 2},
    {"LARGE", 2}, {"LEFT", 2}, {"LOG", 2}, {"LOOKUP", 2}, {"MMULT", 2}, {"MOD", 2}, {"MROUND", 2},
    {"NOMINAL", 2}, {"OCT2BIN", 2}, {"OCT2HEX", 2}, {"PERCENTILE", 2}, {"PERMUT", 2}, {"POWER", 2},
    {"QUARTILE", 2}, {"QUOTIENT", 2}, {"REPT", 2}, {"RIGHT", 2}, {"ROUND", 2}, {"ROUNDDOWN", 2},
    {"ROUNDUP", 2}, {"SMALL", 2}, {"SUMX2MY2", 2}, {"SUMX2PY2", 2}, {"SUMXMY2", 2}, {"TEXT", 2},
    {"TRUNC", 2}, {"WEEKDAY", 2},
    // 3
    {"COMPLEX", 3}, {"DATE", 3}, {"DAVERAGE", 3}, {"DAYS360", 3}, {"DCOUNT", 3}, {"DGET", 3},
    {"DMAX", 3}, {"DMIN", 3}, {"DPRODUCT", 3}, {"DSTDEV", 3}, {"DSTDEVP", 3}, {"DSUM", 3},
    {"DVAR", 3}, {"DVARP", 3}, {"EXPONDIST", 3}, {"FIND", 3}, {"FIXED", 3}, {"IF", 3}, {"INDEX", 3},
    {"MATCH", 3}, {"MID", 3}, {"MIRR", 3}, {"PERCENTRANK", 3}, {"RANK", 3}, {"SEARCH", 3},
    {"SLN", 3}, {"STANDARDIZE", 3}, {"SUMIF", 3}, {"TBILLEQ", 3}, {"TBILLPRICE", 3},
    {"TBILLYIELD", 3}, {"TDIST", 3}, {"TIME", 3}, {"XIRR", 3}, {"XNPV", 3},
    // 4
    {"COUPDAYBS", 4}, {"COUPDAYS", 4}, {"COUPDAYSNC", 4}, {"COUPNCD", 4}, {"COUPNUM", 4},
    {"COUPPCD", 4}, {"GAMMADIST", 4}, {"HLOOKUP", 4}, {"ISPMT", 4}, {"NORMDIST", 4}, {"REPLACE", 4},
    {"SERIESSUM", 4}, {"SUBSTITUTE", 4}, {"SYD", 4}, {"TTEST", 4}, {"VLOOKUP", 4},
    // 5
    {"ACCRINTM", 5}, {"ADDRESS", 5}, {"BETADIST", 5}, {"DB", 5}, {"DDB", 5}, {"DISC", 5}, {"FV", 5},
    {"INTRATE", 5}, {"NPER", 5}, {"OFFSET", 5}, {"PMT", 5}, {"PRICEDISC", 5}, {"PV", 5},
    {"RECEIVED", 5}, {"YIELDDISC", 5},
    // 6
    {"CUMIPMT", 6}, {"CUMPRINC", 6}, {"DURATION", 6}, {"IPMT", 6}, {"MDURATION", 6}, {"PPMT", 6},
    {"PRICEMAT", 6}, {"RATE", 6},
    // 7
    {"ACCRINT", 7}, {"AMORDEGRC", 7}, {"AMORLINC", 7}, {"PRICE", 7}, {"VDB", 7}, {"YIELD", 7},
    {"YIELDMAT", 7},
    // 30 (any number)
    {"AND", variable_arguments}, {"AVEDEV", variable_arguments}, {"AVERAGE", variable_arguments},
    {"AVERAGEA", variable_arguments}, {"CHOOSE", variable_arguments},
    {"CONCATENATE", variable_arguments}, {"COUNT", variable_arguments},
    {"COUNTA", variable_arguments}, {"DEVSQ", variable_arguments}, {"GCD", variable_arguments},
    {"GEOMEAN", variable_arguments}, {"LCM", variable_arguments}, {"MAX", variable_arguments},
    {"MAXA", variable_arguments}, {"MEDIAN", variable_arguments}, {"MIN", variable_arguments},
    {"MINA", variable_arguments}, {"MODE", variable_arguments}, {"MULTINOMIAL", variable_arguments},
    {"NPV", variable_arguments}, {"OR", variable_arguments}, {"PRODUCT", variable_arguments},
    {"STDEV", variable_arguments}, {"STDEVA", variable_arguments}, {"STDEVP", variable_arguments},
    {"STDEVPA", variable_arguments}, {"SUBTOTAL", variable_arguments}, {"SUM", variable_arguments},
    {"SUMPRODUCT", variable_arguments}, {"SUMSQ", variable_arguments}, {"VAR", variable_arguments},
    {"VARA", variable_arguments}, {"VARP", variable_arguments}, {"VARPA", variable_arguments},
    // Binary workbook files bring these; formula text may call them too.
    {"NORMSDIST", 1}, {"INTERCEPT", 2}, {"PEARSON", 2}, {"RSQ", 2}, {"SLOPE", 2}, {"STEYX", 2},
    {"TRIMMEAN", 2}, {"RANDBETWEEN", 2}, {"ROMAN", 2}, {"WEEKNUM", 2}, {"CONFIDENCE", 3},
    {"FORECAST", 3}, {"DATEDIF", 3}, {"NETWORKDAYS", 3}, {"WORKDAY", 3}, {"YEARFRAC", 3},
    {"PROB", 4}, {"HARMEAN", variable_arguments}, {"KURT", variable_arguments},
    {"SKEW", variable_arguments},
    // The error-type function writes itself ERROR.TYPE; both spellings call it.
    {"ERROR.TYPE", 1},
};

// Compared exactly with the names above, so a spelling that differs in case would mark nothing. A
// library can make further functions volatile but cannot clear the mark on these.
char const* const volatile_names[] = {"NOW", "RAND", "CELL", "INFO", "TODAY", "OFFSET", "INDIRECT"};

// The bucket is the hash modulo this count, for building and for finding alike. Being a power of
// two, it keeps the low nine bits of the hash.
constexpr std::uint32_t bucket_count = 512;

std::string upper(std::string text) {
    for (char& ch : text)
        ch = AsciiUpper(ch);
    return text;
}

} // namespace

ArityTable::ArityTable() : buckets_(bucket_count) {
    entries_.assign(std::begin(operators), std::end(operators));
    for (name_slots const& f : functions) {
        bool const is_volatile =
            std::any_of(std::begin(volatile_names), std::end(volatile_names),
                        [&](char const* v) { return std::strcmp(v, f.name) == 0; });
        // The creator stays null until a library supplies one, so a name can be known, with its
        // slots, before anything can build it.
        entries_.push_back(function_entry{f.name, f.slots, nullptr, is_volatile});
    }
    // Buckets store indices, in entry order, and are filled once entries_ has its final size. What
    // follows changes creators and volatile marks but no name, so the index stays right.
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
        buckets_[HashName(entries_[i].name) % bucket_count].push_back(i);
    // Classes come from the libraries; ERRORTYPE serves ERROR.TYPE as well.
    for (Expression::function_library const* library : Libraries())
        for (function_entry const& supplied : *library) {
            // The scan goes on after a match because ERRORTYPE fills two entries. A supplied name
            // that the table lacks matches nothing and is dropped, so a new function needs its
            // line in the list above as well as a library.
            for (function_entry& e : entries_) {
                // The alias works one way: a library's ERRORTYPE also serves the dotted name, but
                // a library entry named ERROR.TYPE would fill only the dotted one.
                bool const alias = std::strcmp(e.name, "ERROR.TYPE") == 0 &&
                                   std::strcmp(supplied.name, "ERRORTYPE") == 0;
                if (std::strcmp(e.name, supplied.name) != 0 && !alias)
                    continue;
                // When several libraries supply the same name, the last one's creator stands,
                // whereas the volatile mark remains once any of them or the list above has set it.
                e.create = supplied.create;
                e.is_volatile = e.is_volatile || supplied.is_volatile;
            }
        }
}

// The local static is constructed once, on the first call, even if several threads arrive
// together. Libraries() is read only then, so what it gives later does not reach the table.
ArityTable const& ArityTable::Get() {
    static ArityTable const table;
    return table;
}

function_entry const* ArityTable::Find(std::string const& name) const {
    std::string const key = upper(name);
    // Different names can share a bucket, so the whole name is compared. For sum the key is SUM,
    // hashed as 19 + 21 * 33 + 13 * 1089 = 14869, which is bucket 21.
    for (std::uint32_t i : buckets_[HashName(key) % bucket_count])
        if (key == entries_[i].name)
            return &entries_[i];
    // Null means the name is unknown. A found entry may still have a null creator, when no library
    // supplied one, so callers need to tell the two cases apart.
    return nullptr;
}

} // namespace Orvex::Spreadsheet::FormulaParser
