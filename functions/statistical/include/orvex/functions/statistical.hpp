// The statistical worksheet functions, one class each.
#pragma once

#include <orvex/expression/function.hpp>

#include <vector>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& statistical_functions();

namespace Statistical {

// A list function computed from the numbers of its arguments (aggregate_numbers
// by the class's reading): Derived declares `static constexpr aggregate_reading
// reading` and `double of(std::vector<double>&) const`.
template <class Derived>
class list_statistic : public list_function<Derived> {
public:
    using list_function<Derived>::list_function;
    // Gathers the numbers into a vector that belongs to this call, so of() may reorder or change
    // it without affecting the arguments.
    double compute(context& c) const {
        std::vector<double> x = this->numbers_of_arguments(c, Derived::reading);
        // The call is bound at compile time through derived(), so a class that declares no
        // matching of() fails to compile once compute is instantiated.
        return this->derived().of(x);
    }
};

// READING is pasted after aggregate_reading:: and so has to be one of its enumerators. The macro
// ends without a semicolon, which the place of use supplies. These statistics take the whole list
// because their formulas need more than one pass or a check of each number.
#define ORVEX_LIST_STATISTIC(cls, NAME, READING)                                                   \
    class cls : public list_statistic<cls> {                                                       \
    public:                                                                                        \
        using list_statistic::list_statistic;                                                      \
        static constexpr function_traits traits = function_traits(NAME);                           \
        static constexpr aggregate_reading reading = aggregate_reading::READING;                   \
        double of(std::vector<double>& x) const;                                                   \
    }

// A list statistic computed as a fold of its numbers (fold_arguments), so that a long
// cell range goes on from a kept read: a running mean, variance, maximum or minimum filled
// down costs each member its new rows.
#define ORVEX_FOLDED_STATISTIC(cls, NAME)                                                          \
    class cls : public list_function<cls> {                                                        \
    public:                                                                                        \
        using list_function::list_function;                                                        \
        static constexpr function_traits traits = function_traits(NAME);                           \
        double compute(context& c) const;                                                          \
    }

// A list statistic of the numbers in order: one long cell range goes on from a kept read of
// them in order, so that a running MEDIAN or MODE filled down costs each member its new rows
// and a logarithm.
class ordered_numbers;
// compute asks for a kept read and calls the overload of of() that fits what it gets, so both
// overloads must agree on the same numbers. For 1, 3, 5, 9 either median takes the middle pair 3
// and 5 and returns 4. The forward declaration above is enough here because ordered_numbers
// appears only by reference.
#define ORVEX_ORDER_STATISTIC(cls, NAME)                                                           \
    class cls : public list_function<cls> {                                                        \
    public:                                                                                        \
        using list_function::list_function;                                                        \
        static constexpr function_traits traits = function_traits(NAME);                           \
        double compute(context& c) const;                                                          \
        double of(std::vector<double>& x) const;                                                   \
        double of(ordered_numbers const& x) const;                                                 \
    }

// ---- Means and moments -----------------------------------------------------------

ORVEX_FOLDED_STATISTIC(average, "AVERAGE");
// Shares its fold with AVERAGE and differs in the reading alone, a_form in place of numbers. A
// count of zero ends in #DIV/0! before the division.
ORVEX_FOLDED_STATISTIC(averagea, "AVERAGEA");
// Needs the finished mean before it can sum the absolute deviations, hence a list and not a fold.
// For 1, 2, 6 the mean is 3, the deviations 2, 1 and 3, and the result 6 / 3 = 2. An empty list is
// #NUM!.
ORVEX_LIST_STATISTIC(avedev, "AVEDEV", numbers);
// Returns the sum of squares of the same moments fold the variances use, but without their check
// of the count, so no numbers give 0 and not an error. For 2, 4, 6 it is 4 + 0 + 4 = 8.
ORVEX_FOLDED_STATISTIC(devsq, "DEVSQ");
// Multiplies in frexp form and splits the power of two into a whole part per number and a rest.
// For 2 and 8 the product is 0.5 * 2^5, so whole is 2, rest is 1, the root of 0.5 * 2 is 1, and
// the result is 1 * 2^2 = 4. A number not above zero is #NUM!.
ORVEX_LIST_STATISTIC(geomean, "GEOMEAN", numbers);
// Divides the count by the sum of reciprocals: 2 and 6 give 2 / (1/2 + 1/6) = 3. Zero and negative
// numbers are refused before the reciprocal is taken.
ORVEX_LIST_STATISTIC(harmean, "HARMEAN", numbers);
// Needs at least four numbers, since n - 3 is a divisor, and a spread above zero; otherwise
// #DIV/0!. For 1, 2, 3, 4 the squares sum to 5 and the fourth powers to 10.25, so (0.41 * 20 - 9)
// * 3 / 2 = -1.2.
ORVEX_LIST_STATISTIC(kurt, "KURT", numbers);
// Needs at least three numbers, since n - 2 is a divisor, and a sample deviation other than zero.
// For 1, 1, 4 the deviation is the root of 3 and the result about 1.73.
ORVEX_LIST_STATISTIC(skew, "SKEW", numbers);

// ---- MEDIAN and MODE -----------------------------------------------------------------

ORVEX_ORDER_STATISTIC(median, "MEDIAN");
// A value has to occur at least twice, else the result is #N/A. Among equally frequent values the
// one met first wins, so 5, 3, 3, 5 gives 5; the list overload therefore depends on its numbers
// arriving in argument order.
ORVEX_ORDER_STATISTIC(mode, "MODE");

// ---- Variance and standard deviation ---------------------------------------------

ORVEX_FOLDED_STATISTIC(var, "VAR");
// The a_form counterpart of VAR, with the same divisor n - 1 and the same need for two numbers.
ORVEX_FOLDED_STATISTIC(vara, "VARA");
// Divides by n and not by n - 1, so a single number is enough and gives 0. For 2, 4, 6 it is 8 / 3
// where VAR gives 8 / 2 = 4.
ORVEX_FOLDED_STATISTIC(varp, "VARP");
ORVEX_FOLDED_STATISTIC(varpa, "VARPA");
// The square root of what VAR computes, so 2, 4, 6 gives 2. The fold clamps the sum of squares at
// zero, so rounding can't hand the root a negative number.
ORVEX_FOLDED_STATISTIC(stdev, "STDEV");
ORVEX_FOLDED_STATISTIC(stdeva, "STDEVA");
// The root of the population variance; with fewer than one number it ends in #DIV/0! under its own
// error code.
ORVEX_FOLDED_STATISTIC(stdevp, "STDEVP");
ORVEX_FOLDED_STATISTIC(stdevpa, "STDEVPA");

// ---- Maximum and minimum -----------------------------------------------------------

ORVEX_FOLDED_STATISTIC(maxx, "MAX");
// The first number always becomes the start value, so 3 and 5 give 3 and not the initial 0.
// Without numbers that 0 is the result, with no error.
ORVEX_FOLDED_STATISTIC(minx, "MIN");
// The same fold as MAX over the a_form reading. Because the first number replaces the initial 0,
// -3 and -1 give -1.
ORVEX_FOLDED_STATISTIC(maxa, "MAXA");
ORVEX_FOLDED_STATISTIC(mina, "MINA");

#undef ORVEX_LIST_STATISTIC
#undef ORVEX_FOLDED_STATISTIC
#undef ORVEX_ORDER_STATISTIC

// ---- Counting and COUNTIF ------------------------------------------------------------

class count : public list_function<count> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("COUNT");
    // Cells are folded under the counted reading, while other arguments are tested element by
    // element with counts_as_number, which also looks at the argument's form. An omitted argument
    // adds nothing.
    double compute(context& c) const;
};

class counta : public list_function<counta> {
public:
    using list_function::list_function;
    static constexpr function_traits traits = function_traits("COUNTA");
    // Counts what is not blank. A cell holding the empty text is not blank, so it is counted here
    // and by COUNTBLANK as well.
    double compute(context& c) const;
};

class countblank : public value_function<countblank, 1> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("COUNTBLANK").catching_all().taking(whole);
    // Works by subtraction, so positions without a cell need no visit: with 10 positions, 6
    // existing cells and 2 of them showing nothing, the result is 10 - 6 + 2 = 6.
    double compute(context& c, expression const& range) const;
};

class countif : public value_function<countif, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("COUNTIF").catching_all().taking(whole, one_value);
    // The first argument must be a cell range; otherwise its own error or #VALUE! ends the
    // evaluation. If 4 of 30 existing cells in a range of 100 match and the criterion also matches
    // empty cells, the 70 absent ones are added, giving 74.
    double compute(context& c, expression const& range, expression const& criteria) const;
};

// ---- Order statistics ----------------------------------------------------------------

class large : public value_function<large, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("LARGE").taking(whole, one_value);
    double compute(context& c, expression const& data, expression const& k) const;
};

// The worksheet name is the one in traits, SMALL, and differs from the class name.
class smallx : public value_function<smallx, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("SMALL").taking(whole, one_value);
    double compute(context& c, expression const& data, expression const& k) const;
};

class percentile : public value_function<percentile, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("PERCENTILE").taking(whole, one_value);
    double compute(context& c, expression const& data, expression const& k) const;
};

class quartile : public value_function<quartile, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("QUARTILE").taking(whole, one_value);
    double compute(context& c, expression const& data, expression const& quart) const;
};

class percentrank : public value_function<percentrank, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("PERCENTRANK").taking(whole, one_value);
    double compute(context& c, expression const& data, expression const& x,
                   expression const& significance) const;
};

class rank : public value_function<rank, 3> {
public:
    using value_function::value_function;
    // The modes follow the parameter order, so whole stands second here, for ref, where the
    // neighbouring classes have it first.
    static constexpr function_traits traits =
        function_traits("RANK").taking(one_value, whole, one_value);
    double compute(context& c, expression const& value, expression const& ref,
                   expression const& order) const;
};

class trimmean : public value_function<trimmean, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("TRIMMEAN").taking(whole, one_value);
    double compute(context& c, expression const& data, expression const& percent) const;
};

// ---- Correlation and regression ------------------------------------------------------

#define ORVEX_PAIRED(cls, NAME)                                                                    \
    class cls : public value_function<cls, 2> {                                                    \
    public:                                                                                        \
        using value_function::value_function;                                                      \
        static constexpr function_traits traits = function_traits(NAME).taking(whole_array);       \
        double compute(context& c, expression const& first, expression const& second) const;       \
    }

ORVEX_PAIRED(covar, "COVAR");
ORVEX_PAIRED(pearson, "PEARSON");
ORVEX_PAIRED(rsq, "RSQ");
ORVEX_PAIRED(slope, "SLOPE");
ORVEX_PAIRED(intercept, "INTERCEPT");
ORVEX_PAIRED(steyx, "STEYX");

#undef ORVEX_PAIRED

// Declared by hand because its traits add catching_all, which the macro for the other paired
// functions does not set.
class correl : public value_function<correl, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("CORREL").catching_all().taking(whole_array);
    double compute(context& c, expression const& array1, expression const& array2) const;
};

class forecast : public value_function<forecast, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("FORECAST").taking(one_value, whole_array);
    // The known y values come before the known x values; the definition and the modes in taking
    // must keep to that order.
    double compute(context& c, expression const& x, expression const& known_y,
                   expression const& known_x) const;
};

// ---- Distributions -------------------------------------------------------------------

class betadist : public number_function<betadist, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("BETADIST").arrays_whole();
    // Rescales x from the interval [a, b] to [0, 1]; with bounds 1 and 5, x = 3 becomes 0.5. Equal
    // bounds are refused, as they would make the width zero.
    double compute(double x, double alpha, double beta, defaults_to<0> a, defaults_to<1> b) const;
};

class chidist : public number_function<chidist, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("CHIDIST").arrays_whole();
    double compute(double x, double degrees_freedom) const;
};

class chiinv : public number_function<chiinv, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("CHIINV").arrays_whole();
    // Undoes CHIDIST: finds the x whose upper tail is the given probability.
    double compute(double probability, double degrees_freedom) const;
};

class confidence : public number_function<confidence, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("CONFIDENCE").arrays_whole();
    // Returns half the width of the interval: alpha 0.05, deviation 10 and size 25 give about 1.96
    // * 10 / 5 = 3.92.
    double compute(double alpha, double standard_dev, double size) const;
};

class expondist : public number_function<expondist, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("EXPONDIST").arrays_whole();
    double compute(double x, double lambda, bool cumulative) const;
};

class fisher : public number_function<fisher, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("FISHER").arrays_whole();
    double compute(double x) const;
};

class fisherinv : public number_function<fisherinv, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("FISHERINV").arrays_whole();
    double compute(double y) const;
};

class gammadist : public number_function<gammadist, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("GAMMADIST").arrays_whole();
    double compute(double x, double alpha, double beta, bool cumulative) const;
};

class normdist : public value_function<normdist, 4> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("NORMDIST");
    // Takes expressions and not doubles because the body decides itself which argument's error is
    // reported.
    double compute(context& c, expression const& x, expression const& mean,
                   expression const& standard_dev, expression const& cumulative) const;
};

class normsdist : public number_function<normsdist, 1> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("NORMSDIST").arrays_whole();
    double compute(double z) const;
};

class standardize : public number_function<standardize, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("STANDARDIZE").arrays_whole();
    double compute(double x, double mean, double standard_dev) const;
};

class tdist : public number_function<tdist, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TDIST").arrays_whole();
    // tails is a double that the body rounds down, so 2.7 counts as 2; anything other than 1 or 2
    // is then refused.
    double compute(double x, double degrees_freedom, double tails) const;
};

// ---- Tests and counts of arrangements ------------------------------------------------

class chitest : public value_function<chitest, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("CHITEST").taking(whole_array);
    double compute(context& c, expression const& actual, expression const& expected) const;
};

class ttest : public value_function<ttest, 4> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("TTEST")
                                                  .catching_all("unknown error")
                                                  .taking(whole_array, whole_array, one_value);
    double compute(context& c, expression const& array1, expression const& array2,
                   expression const& tails, expression const& type) const;
};

class prob : public value_function<prob, 4> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("PROB").taking(whole_array, whole_array, one_value);
    // As expressions, the limits can show that an argument was omitted, which a plain double could
    // not.
    double compute(context& c, expression const& x_range, expression const& prob_range,
                   expression const& lower_limit, expression const& upper_limit) const;
};

class permut : public number_function<permut, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("PERMUT").arrays_whole();
    double compute(double number, double number_chosen) const;
};

} // namespace Statistical
} // namespace Orvex::Spreadsheet::Expression
