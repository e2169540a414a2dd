// Chains down a column whose every cell reads the cells above it through a reference only
// evaluation sees (INDIRECT), through one function or operator each: read from the far end,
// the walks that compute them nest past their bound and are cut, and the cut passes every
// handler between, whatever failures the function makes its own. A chain of 300 shows what
// a chain of 30 shows, read from its far end first, then after a change at its start from
// its middle and again from its far end, written cell by cell or as one filled block.
#include "fresh_workbook.hpp"

#include <orvex/interface/interface.hpp>
#include <orvex/language/function_table.hpp>

#include <algorithm>
#include <exception>
#include <string>

using namespace parser_tests;
using Interface::Application;

namespace {

// Formula texts with these marks for what they read, seen from the cell:
//   @P  the cell above, as a cell reference
//   @Q  the cell above and the empty cell right of it
//   @Q2 @Q3 @Q4  the two, three or four cells above, one column
// The chain starts with 1, 2, 3, 4 in rows 1 to 4; from row 5 on each cell shows the one
// above plus `step`.
struct ChainRow {
    char const* name; // the function or operator it goes through
    char const* text;
    int step = 1;
};

ChainRow const chain_rows[] = {
    // Math
    {"GCD", "=GCD(@Q)+1"},
    {"LCM", "=LCM(@P)+1"},
    {"MDETERM", "=MDETERM(@P)+1"},
    {"MINVERSE", "=1/MINVERSE(@P)+1"},
    {"MMULT", "=MMULT(@P,1)+1"},
    {"MULTINOMIAL", "=MULTINOMIAL(@P-@P)*@P+1"},
    {"PRODUCT", "=PRODUCT(@Q)+1"},
    {"SERIESSUM", "=SERIESSUM(1,0,1,@Q)+1"},
    {"SUBTOTAL", "=SUBTOTAL(9,@Q)+1"},
    {"SUM", "=SUM(@Q)+1"},
    {"SUMIF", "=SUMIF(@Q,\">0\")+1"},
    {"SUMPRODUCT", "=SUMPRODUCT(@Q)+1"},
    {"SUMSQ", "=SQRT(SUMSQ(@Q))+1"},
    {"SUMX2MY2", "=SQRT(SUMX2MY2(@Q,{0,0}))+1"},
    {"SUMX2PY2", "=SQRT(SUMX2PY2(@Q,{0,0}))+1"},
    {"SUMXMY2", "=SQRT(SUMXMY2(@Q,{0,0}))+1"},
    // Engineering
    {"IMPRODUCT", "=IMREAL(IMPRODUCT(@Q))+1"},
    {"IMSUM", "=IMREAL(IMSUM(@Q))+1"},
    // Statistical
    {"AVEDEV", "=AVEDEV(@Q)+@P+1"},
    {"AVERAGE", "=AVERAGE(@Q)+1"},
    {"AVERAGEA", "=AVERAGEA(@Q)+1"},
    {"CHITEST", "=CHITEST(@Q2,@Q2)+@P"},
    {"CORREL", "=CORREL(@Q2,{1;2})+@P"},
    {"COUNT", "=COUNT(@Q)+@P"},
    {"COUNTA", "=COUNTA(@Q)+@P"},
    {"COUNTBLANK", "=COUNTBLANK(@Q)+@P"},
    {"COUNTIF", "=COUNTIF(@Q,\">0\")+@P"},
    {"COVAR", "=COVAR(@Q2,{1;2})*4+@P"},
    {"DEVSQ", "=DEVSQ(@Q)+@P+1"},
    {"FORECAST", "=FORECAST(3,@Q2,{1;2})"},
    {"GEOMEAN", "=GEOMEAN(@Q)+1"},
    {"HARMEAN", "=HARMEAN(@Q)+1"},
    {"INTERCEPT", "=INTERCEPT(@Q2,{1;2})+3"},
    {"KURT", "=ROUND(KURT(@Q4),6)+2.2+@P"},
    {"LARGE", "=LARGE(@Q,1)+1"},
    {"MAX", "=MAX(@Q)+1"},
    {"MAXA", "=MAXA(@Q)+1"},
    {"MEDIAN", "=MEDIAN(@Q)+1"},
    {"MIN", "=MIN(@Q)+1"},
    {"MINA", "=MINA(@Q)+1"},
    {"MODE", "=MODE(@Q2,@P)+1"},
    {"PEARSON", "=PEARSON(@Q2,{1;2})+@P"},
    {"PERCENTILE", "=PERCENTILE(@Q,0)+1"},
    {"PERCENTRANK", "=PERCENTRANK(@Q2,@P)+@P"},
    {"PROB", "=PROB(@Q2,{0;1},@P)+@P"},
    {"QUARTILE", "=QUARTILE(@Q,0)+1"},
    {"RANK", "=RANK(@P,@Q)+@P"},
    {"RSQ", "=RSQ(@Q2,{1;2})+@P"},
    {"SKEW", "=ROUND(SKEW(@Q3),6)+@P+1"},
    {"SLOPE", "=SLOPE(@Q2,{1;2})+@P"},
    {"SMALL", "=SMALL(@Q,1)+1"},
    {"STDEV", "=ROUND(STDEV(@Q2)^2*2,9)+@P"},
    {"STDEVA", "=ROUND(STDEVA(@Q2)^2*2,9)+@P"},
    {"STDEVP", "=ROUND(STDEVP(@Q2)^2*4,9)+@P"},
    {"STDEVPA", "=ROUND(STDEVPA(@Q2)^2*4,9)+@P"},
    {"STEYX", "=ROUND(STEYX(@Q3,{1;2;3}),6)+@P+1"},
    {"TRIMMEAN", "=TRIMMEAN(@Q,0)+1"},
    {"TTEST", "=ISNUMBER(TTEST(@Q2,{1;3},2,2))+@P"},
    {"VAR", "=ROUND(VAR(@Q2)*2,9)+@P"},
    {"VARA", "=ROUND(VARA(@Q2)*2,9)+@P"},
    {"VARP", "=ROUND(VARP(@Q2)*4,9)+@P"},
    {"VARPA", "=ROUND(VARPA(@Q2)*4,9)+@P"},
    // Logical and information
    {"AND", "=AND(@Q)+@P"},
    {"OR", "=OR(@Q)+@P"},
    {"IF", "=IF(@P>0,@Q)+1"},
    {"CELL", "=CELL(\"contents\",@Q)+1"},
    {"ISREF", "=ISREF(@Q)+@P"},
    {"TYPE", "=TYPE(@P)+@P"},
    // Database: the two cells above are a header and one record, and their own criteria.
    {"DAVERAGE", "=DAVERAGE(@Q2,1,@Q2)+1"},
    {"DCOUNT", "=DCOUNT(@Q2,1,@Q2)+@P"},
    {"DGET", "=DGET(@Q2,1,@Q2)+1"},
    {"DMAX", "=DMAX(@Q2,1,@Q2)+1"},
    {"DMIN", "=DMIN(@Q2,1,@Q2)+1"},
    {"DPRODUCT", "=DPRODUCT(@Q2,1,@Q2)+1"},
    {"DSTDEV", "=ISERROR(DSTDEV(@Q2,1,@Q2))+@P"},
    {"DSTDEVP", "=DSTDEVP(@Q2,1,@Q2)+@P+1"},
    {"DSUM", "=DSUM(@Q2,1,@Q2)+1"},
    {"DVAR", "=ISERROR(DVAR(@Q2,1,@Q2))+@P"},
    {"DVARP", "=DVARP(@Q2,1,@Q2)+@P+1"},
    // Lookup
    {"AREAS", "=AREAS(@Q)+@P"},
    {"CHOOSE", "=CHOOSE(1,SUM(@Q))+1"},
    {"COLUMN", "=COLUMN(@Q)-COLUMN()+@P+1"},
    {"COLUMNS", "=COLUMNS(@Q)+@P-1"},
    {"HLOOKUP", "=HLOOKUP(9E+99,@Q,1,TRUE)+1"},
    {"INDEX", "=INDEX(@Q,1,1)+1"},
    {"LOOKUP", "=LOOKUP(9E+99,@Q)+1"},
    {"MATCH", "=MATCH(9E+99,@Q)+@P"},
    {"OFFSET", "=OFFSET(@Q,0,0,1,1)+1"},
    {"ROW", "=ROW(@Q)-ROW()+@P+2"},
    {"ROWS", "=ROWS(@Q)+@P"},
    {"TRANSPOSE", "=TRANSPOSE(@Q)+1"},
    {"VLOOKUP", "=VLOOKUP(9E+99,@Q,1,TRUE)+1"},
    // Financial: IRR, MIRR and XIRR find no rate for values of one sign.
    {"FVSCHEDULE", "=FVSCHEDULE(1,@Q)"},
    {"IRR", "=ISERROR(IRR(@Q2))+@P"},
    {"MIRR", "=ISERROR(MIRR(@Q2,0.1,0.1))+@P"},
    {"NPV", "=NPV(0,@Q)+1"},
    {"XIRR", "=ISERROR(XIRR(@Q2,{1;2}))+@P"},
    {"XNPV", "=XNPV(0,@Q2,{1;2})-@P+2"},
    // Date and time: day 1 is a Monday, no holiday.
    {"NETWORKDAYS", "=NETWORKDAYS(1,1,@Q)+@P"},
    {"WORKDAY", "=WORKDAY(1,0,@Q)+@P"},
    // Operators
    {"+", "=@P+1"},
    {"-", "=@P-(-1)"},
    {"*", "=@P*1+1"},
    {"/", "=@P/1+1"},
    {"^", "=@P^1+1"},
    {"&", "=(@P&\"\")+1"},
    {"=", "=(@P=@P)+@P"},
    {"<>", "=(@P<>0)+@P"},
    {"<", "=(0<@P)+@P"},
    {"<=", "=(0<=@P)+@P"},
    {">", "=(@P>0)+@P"},
    {">=", "=(@P>=0)+@P"},
    {":", "=INDIRECT(\"R[-1]C\",FALSE):INDIRECT(\"R[-1]C[1]\",FALSE)+1"},
    {" ", "=(@Q @P)+1"},
    {"%", "=@P%*100+1"},
    {"+S", "=+@P+1"},
    {"-S", "=--@P+1"},
    {",", "=MAX((@P,@Q))+1"},
    // A range as the formula's result: the cell shows the cell of it its column crosses.
    {"a range result", "=@Q", 0},
};

// The text with its marks replaced.
std::string Expanded(std::string text) {
    static char const* const marks[][2] = {
        {"@Q2", "INDIRECT(\"R[-2]C:R[-1]C\",FALSE)"},
        {"@Q3", "INDIRECT(\"R[-3]C:R[-1]C\",FALSE)"},
        {"@Q4", "INDIRECT(\"R[-4]C:R[-1]C\",FALSE)"},
        {"@Q", "INDIRECT(\"R[-1]C:R[-1]C[1]\",FALSE)"},
        {"@P", "INDIRECT(\"R[-1]C\",FALSE)"},
    };
    for (auto const& m : marks)
        for (std::size_t at; (at = text.find(m[0])) != std::string::npos;)
            text.replace(at, std::string(m[0]).size(), m[1]);
    return text;
}

// A row's chain of `length` cells down one column of a sheet: rows 1 to 4 hold the start,
// the formulas written cell by cell or as one block. The column right of it stays empty.
class Chain {
public:
    Chain(Application& app, Interface::Worksheet* sheet, int column, ChainRow const& row,
          int length, bool block)
        : app_(app), sheet_(sheet), column_(column), row_(row) {
        Start(1);
        std::string const text = Expanded(row.text);
        if (block)
            Range(&app_, sheet_, column_, 4, 1, length - 4).Formula(text);
        else
            for (int r = 4; r < length; ++r)
                Range(&app_, sheet_, column_, r).Formula(text);
    }
    // Rows 1 to 4 hold first to first + 3.
    void Start(int first) {
        first_ = first;
        for (int r = 0; r < 4; ++r)
            Range(&app_, sheet_, column_, r).Formula(std::to_string(first + r));
    }
    // What row r (from 1) shows, or the failure of its read; and what it must show.
    std::string Shows(int r) {
        try {
            return Shown(Range(&app_, sheet_, column_, r - 1));
        } catch (std::exception const& e) {
            return std::string("failure: ") + e.what();
        }
    }
    std::string Expected(int r) const {
        int const start = first_ + std::min(r, 4) - 1;
        return "Number " + std::to_string(start + (r > 4 ? (r - 4) * row_.step : 0));
    }

private:
    Application& app_;
    Interface::Worksheet* sheet_;
    int column_;
    ChainRow const& row_;
    int first_ = 1;
};

// Whether formula text may hand the function a range: one of its parameters takes one.
bool TakesARange(Expression::function_entry const& e) {
    if (e.slots == 0) return false;
    for (int i = 0; i < e.kinds.count; ++i)
        if (e.kinds.kinds[i] != Expression::argument_kind::one_value) return true;
    return false;
}

TEST(LongChains, EveryOperatorAndFunctionTakingARangeHasARow) {
    auto const has_row = [](char const* name) {
        return std::any_of(std::begin(chain_rows), std::end(chain_rows),
                           [&](ChainRow const& row) { return std::string(row.name) == name; });
    };
    auto const& entries = FormulaParser::ArityTable::Get().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Expression::function_entry const& e = entries[i];
        if (i >= FormulaParser::ArityTable::OperatorCount() && !TakesARange(e)) continue;
        EXPECT_TRUE(has_row(e.name)) << "add a row for \"" << e.name << "\" to chain_rows";
    }
}

// Every row's chains of 30 and 300 cells, written cell by cell or as one block.
void ComputeEveryRow(bool block) {
    Application app(0);
    for (ChainRow const& row : chain_rows) {
        // Each chain in a column of its own, every other column of one sheet.
        Interface::Workbook& book = *app.Workbooks()->Add();
        Interface::Worksheet* const sheet = book.Worksheets()->Item(0);
        int column = 0;
        for (int const length : {30, 300}) {
            SCOPED_TRACE(std::string(row.name) + " " + row.text + ", " + std::to_string(length) +
                         " cells");
            Chain chain(app, sheet, column, row, length, block);
            column += 2;
            int const middle = length / 2;
            // The far end first; after a change at the start, the middle, then the far end
            // again.
            EXPECT_EQ(chain.Shows(length), chain.Expected(length)) << "far end first";
            chain.Start(11);
            for (int const r : {middle, length})
                EXPECT_EQ(chain.Shows(r), chain.Expected(r)) << "row " << r << ", from 11";
        }
        book.Close();
    }
}

TEST(LongChains, WrittenCellByCellComputeThroughEveryHandler) {
    ComputeEveryRow(false);
}

TEST(LongChains, WrittenAsOneBlockComputeThroughEveryHandler) {
    ComputeEveryRow(true);
}

} // namespace
