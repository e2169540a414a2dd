// Every worksheet function formula text and binary workbook files call, library by
// library: its name, argument slots and number among the binary workbook format's
// built-in functions (add_in: binary files call it by name), then how it takes its
// arguments where that is not one value each, and its marks. The libraries hand in
// their classes by these names.
#include <orvex/language/function_table.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <iterator>

namespace Orvex::Spreadsheet::FormulaParser {

namespace {

using Expression::add_in;
using Expression::argument_kind;
using Expression::argument_kinds;
using Expression::function_entry;
using Expression::one_column;
using Expression::one_row;
using Expression::one_value;
using Expression::passed_on;
using Expression::whole;
using Expression::whole_array;

// Stands in the slots column for a function without a fixed argument count. taking_at_most can
// still cap such a row, as it does for INDEX.
constexpr int list = Expression::variable_arguments;

// One row, starting from its name, slots and number:
//   row("INDEX", list, 29).taking(whole_array, one_value).taking_at_most(4)
struct row {
    // The finished record. The calls below only fill in its fields, and FunctionWords() copies it
    // out without the row around it.
    function_entry entry;

    // The values are matched to the fields of function_entry by position, so the order here has to
    // follow its declaration. Both flags start off and there is no alias; fields not listed keep
    // the defaults function_entry gives them.
    constexpr row(char const* name, int slots, int number)
        : entry{name, slots, false, false, number, nullptr} {}

    // Its parameters in order, the last standing for the rest.
    template <class... K>
    constexpr row taking(K... k) const {
        // At least one kind is needed, because the last one also answers for all later parameters.
        // The upper limit keeps the loop below inside the fixed array in argument_kinds.
        static_assert(sizeof...(K) > 0 && sizeof...(K) <= argument_kinds::most,
                      "one kind per parameter");
        // Works on a copy, as do all the calls below, so they can be chained in one expression and
        // the row they are called on stays unchanged. RANDBETWEEN, for example, gets two marks
        // this way.
        row r = *this;
        argument_kind const all[] = {k...};
        // The loop appends at count, so the kinds are started afresh first. Without this, a second
        // call would add to the kinds of the first and could run past the array that the assertion
        // guards.
        r.entry.kinds = argument_kinds();
        // For SUMIF this stores whole, one_value, whole, one for each of its three slots. FORECAST
        // stores only one_value and whole_array, and the second kind then covers both its second
        // and third arguments.
        for (argument_kind a : all)
            r.entry.kinds.kinds[r.entry.kinds.count++] = a;
        return r;
    }
    // For results that can change although no argument did: RAND, NOW and TODAY take no arguments
    // at all, while INDIRECT and OFFSET reach cells that their arguments only describe.
    constexpr row recomputed_on_every_read() const {
        row r = *this;
        r.entry.is_volatile = true;
        return r;
    }
    // Sets a mark and nothing else. ArityTable files such a row like any other, so both Find and
    // FindBiffNumber return it, and a caller that has to treat these functions differently must
    // look at the mark itself.
    constexpr row binary_only() const {
        row r = *this;
        r.entry.binary_only = true;
        return r;
    }
    // Gives the function a second name. ArityTable adds a copy of the whole row under the alias,
    // straight after the row itself, so slots, kinds and marks are the same under both names.
    // Marks set later in the chain reach the copy too, since it is made only when the table is
    // built.
    constexpr row also_called(char const* alias) const {
        row r = *this;
        // Only the pointer is kept, so the text must live as long as the tables do; a string
        // literal does.
        r.entry.alias = alias;
        return r;
    }
    // A list of at most `n` arguments.
    constexpr row taking_at_most(int n) const {
        // Used on rows whose slots are list, where the slots column itself sets no limit: INDEX
        // stops at 4 arguments, IMPRODUCT and IMSUM at 255. For a fixed count the slots column
        // already says how many there are.
        row r = *this;
        r.entry.most_in_list = n;
        return r;
    }
    // For functions that ask where a reference lies or how large it is, not what its cells hold:
    // AREAS, COLUMN, COLUMNS, ROW and ROWS. OFFSET also takes a reference whole but goes without
    // this mark.
    constexpr row reading_position_only() const {
        row r = *this;
        r.entry.reads_position_only = true;
        return r;
    }
};

// Names must be in upper case, because ArityTable::Find upper-cases the name it is asked for and
// then compares exactly. A name or number used twice is found at its first row only, so a repeated
// row further down has no effect on lookups. Zero is a real number here, that of COUNT, and must
// not be read as "no number"; functions without one say add_in. A row without taking() gets one
// value per argument, so a function that has to see a whole range needs its kinds spelled out, as
// SUM and VLOOKUP do.
row const rows[] = {
    // Math
    row("ABS", 1, 24),
    row("ACOS", 1, 99),
    row("ACOSH", 1, 233),
    row("ASIN", 1, 98),
    row("ASINH", 1, 232),
    row("ATAN", 1, 18),
    row("ATAN2", 2, 97),
    row("ATANH", 1, 234),
    row("CEILING", 2, 288),
    row("COMBIN", 2, 276),
    row("COS", 1, 16),
    row("COSH", 1, 230),
    row("DEGREES", 1, 343),
    row("EVEN", 1, 279),
    row("EXP", 1, 21),
    row("FACT", 1, 184),
    row("FACTDOUBLE", 1, add_in),
    row("FLOOR", 2, 285),
    row("GCD", list, add_in).taking(whole),
    row("INT", 1, 25),
    row("LCM", list, add_in).taking(whole),
    row("LN", 1, 22),
    row("LOG", 2, 109),
    row("LOG10", 1, 23),
    row("MDETERM", 1, 163).taking(whole_array),
    row("MINVERSE", 1, 164).taking(whole_array),
    row("MMULT", 2, 165).taking(whole_array),
    row("MOD", 2, 39),
    row("MROUND", 2, add_in),
    row("MULTINOMIAL", list, add_in).taking(whole),
    row("ODD", 1, 298),
    row("PI", 0, 19),
    row("POWER", 2, 337),
    row("PRODUCT", list, 183).taking(whole),
    row("QUOTIENT", 2, add_in),
    row("RADIANS", 1, 342),
    row("RAND", 0, 63).recomputed_on_every_read(),
    row("RANDBETWEEN", 2, add_in).recomputed_on_every_read().binary_only(),
    row("ROMAN", 2, 354).binary_only(),
    row("ROUND", 2, 27),
    row("ROUNDDOWN", 2, 213),
    row("ROUNDUP", 2, 212),
    row("SERIESSUM", 4, add_in).taking(one_value, one_value, one_value, whole),
    row("SIGN", 1, 26),
    row("SIN", 1, 15),
    row("SINH", 1, 229),
    row("SQRT", 1, 20),
    row("SQRTPI", 1, add_in),
    row("SUBTOTAL", list, 344).taking(one_value, whole),
    row("SUM", list, 4).taking(whole),
    row("SUMIF", 3, 345).taking(whole, one_value, whole),
    row("SUMPRODUCT", list, 228).taking(whole_array),
    row("SUMSQ", list, 321).taking(whole),
    row("SUMX2MY2", 2, 304).taking(whole_array),
    row("SUMX2PY2", 2, 305).taking(whole_array),
    row("SUMXMY2", 2, 303).taking(whole_array),
    row("TAN", 1, 17),
    row("TANH", 1, 231),
    row("TRUNC", 2, 197),

    // Engineering
    row("BIN2DEC", 1, add_in),
    row("BIN2HEX", 2, add_in),
    row("BIN2OCT", 2, add_in),
    row("COMPLEX", 3, add_in),
    row("DEC2BIN", 2, add_in),
    row("DEC2HEX", 2, add_in),
    row("DEC2OCT", 2, add_in),
    row("DELTA", 2, add_in),
    row("ERF", 2, add_in),
    row("ERFC", 1, add_in),
    row("GESTEP", 2, add_in),
    row("HEX2BIN", 2, add_in),
    row("HEX2DEC", 1, add_in),
    row("HEX2OCT", 2, add_in),
    row("IMABS", 1, add_in),
    row("IMAGINARY", 1, add_in),
    row("IMARGUMENT", 1, add_in),
    row("IMCONJUGATE", 1, add_in),
    row("IMCOS", 1, add_in),
    row("IMDIV", 2, add_in),
    row("IMEXP", 1, add_in),
    row("IMLN", 1, add_in),
    row("IMLOG10", 1, add_in),
    row("IMLOG2", 1, add_in),
    row("IMPOWER", 2, add_in),
    row("IMPRODUCT", list, add_in).taking(whole).taking_at_most(255),
    row("IMREAL", 1, add_in),
    row("IMSIN", 1, add_in),
    row("IMSQRT", 1, add_in),
    row("IMSUB", 2, add_in),
    row("IMSUM", list, add_in).taking(whole).taking_at_most(255),
    row("OCT2BIN", 2, add_in),
    row("OCT2DEC", 1, add_in),
    row("OCT2HEX", 2, add_in),

    // Statistical
    row("AVEDEV", list, 269).taking(whole),
    row("AVERAGE", list, 5).taking(whole),
    row("AVERAGEA", list, 361).taking(whole),
    row("BETADIST", 5, 270),
    row("CHIDIST", 2, 274),
    row("CHIINV", 2, 275),
    row("CHITEST", 2, 306).taking(whole_array),
    row("CONFIDENCE", 3, 277).binary_only(),
    row("CORREL", 2, 307).taking(whole_array),
    row("COUNT", list, 0).taking(whole),
    row("COUNTA", list, 169).taking(whole),
    row("COUNTBLANK", 1, 347).taking(whole),
    row("COUNTIF", 2, 346).taking(whole, one_value),
    row("COVAR", 2, 308).taking(whole_array),
    row("DEVSQ", list, 318).taking(whole),
    row("EXPONDIST", 3, 280),
    row("FISHER", 1, 283),
    row("FISHERINV", 1, 284),
    row("FORECAST", 3, 309).taking(one_value, whole_array).binary_only(),
    row("GAMMADIST", 4, 286),
    row("GEOMEAN", list, 319).taking(whole),
    row("HARMEAN", list, 320).taking(whole).binary_only(),
    row("INTERCEPT", 2, 311).taking(whole_array).binary_only(),
    row("KURT", list, 322).taking(whole).binary_only(),
    row("LARGE", 2, 325).taking(whole, one_value),
    row("MAX", list, 7).taking(whole),
    row("MAXA", list, 362).taking(whole),
    row("MEDIAN", list, 227).taking(whole),
    row("MIN", list, 6).taking(whole),
    row("MINA", list, 363).taking(whole),
    row("MODE", list, 330).taking(whole),
    row("NORMDIST", 4, 293),
    row("NORMSDIST", 1, 294).binary_only(),
    row("PEARSON", 2, 312).taking(whole_array).binary_only(),
    row("PERCENTILE", 2, 328).taking(whole, one_value),
    row("PERCENTRANK", 3, 329).taking(whole, one_value),
    row("PERMUT", 2, 299),
    row("PROB", 4, 317).taking(whole_array, whole_array, one_value).binary_only(),
    row("QUARTILE", 2, 327).taking(whole, one_value),
    row("RANK", 3, 216).taking(one_value, whole, one_value),
    row("RSQ", 2, 313).taking(whole_array).binary_only(),
    row("SKEW", list, 323).taking(whole).binary_only(),
    row("SLOPE", 2, 315).taking(whole_array).binary_only(),
    row("SMALL", 2, 326).taking(whole, one_value),
    row("STANDARDIZE", 3, 297),
    row("STDEV", list, 12).taking(whole),
    row("STDEVA", list, 366).taking(whole),
    row("STDEVP", list, 193).taking(whole),
    row("STDEVPA", list, 364).taking(whole),
    row("STEYX", 2, 314).taking(whole_array).binary_only(),
    row("TDIST", 3, 301),
    row("TRIMMEAN", 2, 331).taking(whole, one_value).binary_only(),
    row("TTEST", 4, 316).taking(whole_array, whole_array, one_value),
    row("VAR", list, 46).taking(whole),
    row("VARA", list, 367).taking(whole),
    row("VARP", list, 194).taking(whole),
    row("VARPA", list, 365).taking(whole),

    // Logical
    row("AND", list, 36).taking(whole),
    row("FALSE", 0, 35).taking(whole),
    row("IF", 3, 1).taking(one_value, passed_on),
    row("NOT", 1, 38),
    row("OR", list, 37).taking(whole),
    row("TRUE", 0, 34).taking(whole),

    // Information
    row("CELL", 2, 125).taking(one_value, whole).recomputed_on_every_read(),
    row("ERRORTYPE", 1, 261).also_called("ERROR.TYPE"),
    row("INFO", 1, 244).recomputed_on_every_read(),
    row("ISBLANK", 1, 129),
    row("ISERR", 1, 126),
    row("ISERROR", 1, 3),
    row("ISEVEN", 1, add_in),
    row("ISLOGICAL", 1, 198),
    row("ISNA", 1, 2),
    row("ISNONTEXT", 1, 190),
    row("ISNUMBER", 1, 128),
    row("ISODD", 1, add_in),
    row("ISREF", 1, 105).taking(whole),
    row("ISTEXT", 1, 127),
    row("N", 1, 131),
    row("NA", 0, 10).taking(whole),
    row("TYPE", 1, 86).taking(whole),

    // Database
    row("DAVERAGE", 3, 42).taking(whole),
    row("DCOUNT", 3, 40).taking(whole),
    row("DGET", 3, 235).taking(whole),
    row("DMAX", 3, 44).taking(whole),
    row("DMIN", 3, 43).taking(whole),
    row("DPRODUCT", 3, 189).taking(whole),
    row("DSTDEV", 3, 45).taking(whole),
    row("DSTDEVP", 3, 195).taking(whole),
    row("DSUM", 3, 41).taking(whole),
    row("DVAR", 3, 47).taking(whole),
    row("DVARP", 3, 196).taking(whole),

    // Lookup
    row("ADDRESS", 5, 219),
    row("AREAS", 1, 75).taking(whole).reading_position_only(),
    row("CHOOSE", list, 100).taking(one_value, passed_on),
    row("COLUMN", 1, 9).taking(one_column).reading_position_only(),
    row("COLUMNS", 1, 77).taking(whole).reading_position_only(),
    row("HLOOKUP", 4, 101).taking(one_value, whole_array, one_value),
    row("INDEX", list, 29).taking(whole_array, one_value).taking_at_most(4),
    row("INDIRECT", 2, 148).recomputed_on_every_read(),
    row("LOOKUP", 3, 28).taking(one_value, whole_array),
    row("MATCH", 3, 64).taking(one_value, whole_array, one_value),
    row("OFFSET", 5, 78).taking(whole).recomputed_on_every_read(),
    row("ROW", 1, 8).taking(one_row).reading_position_only(),
    row("ROWS", 1, 76).taking(whole).reading_position_only(),
    row("TRANSPOSE", 1, 83).taking(whole_array),
    row("VLOOKUP", 4, 102).taking(one_value, whole_array, one_value),

    // Text
    row("ASC", 1, 214),
    row("CHAR", 1, 111),
    row("CLEAN", 1, 162),
    row("CODE", 1, 121),
    row("CONCATENATE", list, 336),
    row("DOLLAR", 2, 13),
    row("EXACT", 2, 117),
    row("FIND", 3, 124),
    row("FIXED", 3, 14),
    row("LEFT", 2, 115),
    row("LEN", 1, 32),
    row("LOWER", 1, 112),
    row("MID", 3, 31),
    row("PROPER", 1, 114),
    row("REPLACE", 4, 119),
    row("REPT", 2, 30),
    row("RIGHT", 2, 116),
    row("SEARCH", 3, 82),
    row("SUBSTITUTE", 4, 120),
    row("T", 1, 130),
    row("TEXT", 2, 48),
    row("TRIM", 1, 118),
    row("UPPER", 1, 113),
    row("VALUE", 1, 33),

    // Financial
    row("ACCRINT", 7, add_in),
    row("ACCRINTM", 5, add_in),
    row("AMORDEGRC", 7, add_in),
    row("AMORLINC", 7, add_in),
    row("COUPDAYBS", 4, add_in),
    row("COUPDAYS", 4, add_in),
    row("COUPDAYSNC", 4, add_in),
    row("COUPNCD", 4, add_in),
    row("COUPNUM", 4, add_in),
    row("COUPPCD", 4, add_in),
    row("CUMIPMT", 6, add_in),
    row("CUMPRINC", 6, add_in),
    row("DB", 5, 247),
    row("DDB", 5, 144),
    row("DISC", 5, add_in),
    row("DOLLARDE", 2, add_in),
    row("DOLLARFR", 2, add_in),
    row("DURATION", 6, add_in),
    row("EFFECT", 2, add_in),
    row("FV", 5, 57),
    row("FVSCHEDULE", 2, add_in).taking(one_value, whole),
    row("INTRATE", 5, add_in),
    row("IPMT", 6, 167),
    row("IRR", 2, 62).taking(whole, one_value),
    row("ISPMT", 4, 350),
    row("MDURATION", 6, add_in),
    row("MIRR", 3, 61).taking(whole, one_value),
    row("NOMINAL", 2, add_in),
    row("NPER", 5, 58),
    row("NPV", list, 11).taking(one_value, whole),
    row("PMT", 5, 59),
    row("PPMT", 6, 168),
    row("PRICE", 7, add_in),
    row("PRICEDISC", 5, add_in),
    row("PRICEMAT", 6, add_in),
    row("PV", 5, 56),
    row("RATE", 6, 60),
    row("RECEIVED", 5, add_in),
    row("SLN", 3, 142),
    row("SYD", 4, 143),
    row("TBILLEQ", 3, add_in),
    row("TBILLPRICE", 3, add_in),
    row("TBILLYIELD", 3, add_in),
    row("VDB", 7, 222),
    row("XIRR", 3, add_in).taking(whole, whole, one_value),
    row("XNPV", 3, add_in).taking(one_value, whole),
    row("YIELD", 7, add_in),
    row("YIELDDISC", 5, add_in),
    row("YIELDMAT", 6, add_in),

    // Date and time
    row("DATE", 3, 65),
    row("DATEDIF", 3, 351).binary_only(),
    row("DATEVALUE", 1, 140),
    row("DAY", 1, 67),
    row("DAYS360", 3, 220),
    row("EDATE", 2, add_in),
    row("EOMONTH", 2, add_in),
    row("HOUR", 1, 71),
    row("MINUTE", 1, 72),
    row("MONTH", 1, 68),
    row("NETWORKDAYS", 3, add_in).taking(one_value, one_value, whole).binary_only(),
    row("NOW", 0, 74).taking(whole).recomputed_on_every_read(),
    row("SECOND", 1, 73),
    row("TIME", 3, 66),
    row("TIMEVALUE", 1, 141),
    row("TODAY", 0, 221).taking(whole).recomputed_on_every_read(),
    row("WEEKDAY", 2, 70),
    row("WEEKNUM", 2, add_in).binary_only(),
    row("WORKDAY", 3, add_in).taking(one_value, one_value, whole).binary_only(),
    row("YEAR", 1, 69),
    row("YEARFRAC", 3, add_in).binary_only(),
};

} // namespace

// Returns the same vector on every call, with the entries in the order of the rows above.
// ArityTable::Get() builds its table from it, so changes to the rows reach formula text lookups
// and binary number lookups alike.
std::vector<function_entry> const& FunctionWords() {
    // The lambda runs once, on the first call; other threads arriving meanwhile wait until the
    // vector is complete. After that it is const, so it can be read without a lock.
    static Expression::never_destroyed<std::vector<function_entry> const> const words([] {
        std::vector<function_entry> out;
        // The final size is known, so the entries are stored without the vector growing in
        // between.
        out.reserve(std::size(rows));
        // Entries are copied as they stand, without checks for repeated names or numbers. Aliases
        // are not unfolded here: ERRORTYPE is one entry in this vector, and ArityTable makes the
        // second one for ERROR.TYPE.
        for (row const& r : rows)
            out.push_back(r.entry);
        return out;
    }());
    // The reference points into the static above, so callers may keep it and need not copy the
    // vector.
    return *words;
}

} // namespace Orvex::Spreadsheet::FormulaParser
