// The financial worksheet functions, one class each: annuities, interest and
// principal portions, periodic and dated cash flows, depreciation, coupon dates,
// securities, Treasury bills, and rate and fractional-price conversions.
#pragma once

#include <orvex/expression/function.hpp>

namespace Orvex::Spreadsheet::Expression {

// The library's table, for the formula language and the binary workbook reader.
function_library const& financial_functions();

namespace Financial {

// A date argument converts by the class's accepted kinds; a number between -1
// and 0 is day 0.
using date_value = date_parameter<below_zero::day_zero>;

// What a class accepts, one setting a class. Every class turns a failure that is
// no error value into "name: unexpected error" (`catching_all`).
// Numbers and dates from any value that converts but a truth value or an array:
// those fail the conversion.
constexpr function_traits strict(char const* name) {
    // The result must be a constant expression because each class stores it in a static constexpr
    // member. The predicate is passed by address and is the part that refuses truth values as well
    // as arrays; moving a class from here to no_arrays makes truth values acceptable to it.
    return function_traits(name).catching_all().arrays_whole().accepting(
        &is_neither_booleanx_nor_array);
}
// Arrays fail the conversion; truth values convert.
constexpr function_traits no_arrays(char const* name) {
    // Same chain as strict except for the predicate, so a truth value passes here and is used as a
    // number. FV, ISPMT, DB and DDB use this one.
    return function_traits(name).catching_all().arrays_whole().accepting(&is_not_array);
}

// ---- Annuities ---------------------------------------------------------------------

class fv : public number_function<fv, 5> {
public:
    using number_function::number_function;
    // The base receives this class as its template argument, and that is how it can reach traits
    // and compute, neither of which is virtual. Both names are therefore fixed for every function
    // class here.
    static constexpr function_traits traits = no_arrays("FV");
    // The 5 given to the base equals the parameter count, optional ones included, so the two must
    // change together. Parameter names such as rate and pv hide the classes of the same name
    // inside the body, where another function class needs a qualified name.
    double compute(double rate, double nper, double pmt, defaults_to<0> pv,
                   defaults_to<0> type) const;
};

class nper : public number_function<nper, 5> {
public:
    using number_function::number_function;
    // No predicate is set here, so the refusal of arrays that no_arrays gives FV does not apply to
    // this class.
    static constexpr function_traits traits = function_traits("NPER").catching_all();
    double compute(double rate, double pmt, double pv, defaults_to<0> fv,
                   defaults_to<0> type) const;
};

class pmt : public number_function<pmt, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("PMT").catching_all();
    // Payments and amounts received carry opposite signs. By the usual definition a rate of 0.01,
    // 12 periods and a pv of 1000 give about -88.85 with fv and type left at 0.
    double compute(double rate, double nper, double pv, defaults_to<0> fv,
                   defaults_to<0> type) const;
};

class pv : public number_function<pv, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("PV").catching_all();
    double compute(double rate, double nper, double pmt, defaults_to<0> fv,
                   defaults_to<0> type) const;
};

class rate : public number_function<rate, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("RATE").catching_all();
    // An omitted guess arrives as 0, the same number as a guess of 0 typed by the user. The rate
    // has no closed form in general, so the guess matters as the start of a search.
    double compute(double nper, double pmt, double pv, defaults_to<0> fv, defaults_to<0> type,
                   defaults_to<0> guess) const;
};

// ---- Interest and principal portions -----------------------------------------------

class cumipmt : public number_function<cumipmt, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("CUMIPMT");
    // Unlike in IPMT, type has no default and must be supplied. All six parameters are doubles, so
    // the compiler cannot notice start_period and end_period being swapped with each other or with
    // pv.
    double compute(double rate, double nper, double pv, double start_period, double end_period,
                   double type) const;
};

class cumprinc : public number_function<cumprinc, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("CUMPRINC");
    // Takes the same arguments in the same order as CUMIPMT; the two split the same run of
    // payments into interest and principal, so a change to how periods or type are read belongs in
    // both.
    double compute(double rate, double nper, double pv, double start_period, double end_period,
                   double type) const;
};

class ipmt : public number_function<ipmt, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("IPMT").catching_all();
    // Here per comes before nper. For the 1000 loan at 0.01 over 12 periods, the interest in
    // period 1 is -10, on the full balance.
    double compute(double rate, double per, double nper, double pv, defaults_to<0> fv,
                   defaults_to<0> type) const;
};

class ispmt : public number_function<ispmt, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = no_arrays("ISPMT");
    // Interest for a loan whose principal is repaid in equal parts, with per counted from 0 at the
    // start: rate 0.1, per 1, nper 4 and pv 1000 give -75, interest on the remaining 750.
    double compute(double rate, double per, double nper, double pv) const;
};

class ppmt : public number_function<ppmt, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("PPMT").catching_all();
    // The principal portion is what remains of PMT after IPMT for the same arguments: in the
    // example of -88.85 with -10 interest, it is -78.85. Both must agree on fv and type for that
    // sum to hold.
    double compute(double rate, double per, double nper, double pv, defaults_to<0> fv,
                   defaults_to<0> type) const;
};

// ---- Periodic and dated cash flows -------------------------------------------------

class fvschedule : public value_function<fvschedule, 2> {
public:
    using value_function::value_function;
    // The principal is taken as one value, while the schedule stays whole because its rates are
    // applied together to a single result.
    static constexpr function_traits traits =
        function_traits("FVSCHEDULE").catching_all().taking(one_value, whole);
    // Arguments arrive as expressions, not numbers, so evaluating them against the context is left
    // to compute. A principal of 1000 with rates 0.1 and 0.2 compounds to 1320.
    double compute(context& c, expression const& principal, expression const& schedule) const;
};

class irr : public value_function<irr, 2> {
public:
    using value_function::value_function;
    // The cash flows must stay together, since the rate depends on all of them and on their order;
    // the guess is a single number.
    static constexpr function_traits traits =
        function_traits("IRR").catching_all().taking(whole, one_value);
    // No defaults_to appears on guess because it is an expression, so handling a missing one
    // cannot be read from the signature as it can for RATE.
    double compute(context& c, expression const& values, expression const& guess) const;
};

class mirr : public value_function<mirr, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("MIRR").catching_all().taking(whole, one_value);
    // Two rates are needed because negative flows are discounted at finance_rate and positive ones
    // compounded at reinvest_rate. Both have the same type, so their order must be kept.
    double compute(context& c, expression const& values, expression const& finance_rate,
                   expression const& reinvest_rate) const;
};

// A rate, then any number of values.
class npv : public list_function<npv, first_and_list_form> {
public:
    using list_function::list_function;
    static constexpr function_traits traits =
        function_traits("NPV").catching_all().taking(one_value, whole);
    // With a variable number of values, compute gets just the context and takes its arguments from
    // the object itself. The first value is discounted by one full period, so a rate of 0.1 and a
    // single value of 110 give 100.
    double compute(context& c) const;
};

class xirr : public value_function<xirr, 3> {
public:
    using value_function::value_function;
    // Three modes are spelled out because values and dates are both taken whole before the single
    // guess. They pair up by position, so neither may be split apart.
    static constexpr function_traits traits =
        function_traits("XIRR").catching_all().taking(whole, whole, one_value);
    double compute(context& c, expression const& values, expression const& dates,
                   expression const& guess) const;
};

class xnpv : public value_function<xnpv, 3> {
public:
    using value_function::value_function;
    static constexpr function_traits traits =
        function_traits("XNPV").catching_all().taking(one_value, whole);
    // The rate comes first here but is absent from XIRR, which solves for it. Discounting runs
    // from the first date, so the first value counts at its full amount, unlike in NPV.
    double compute(context& c, expression const& rate, expression const& values,
                   expression const& dates) const;
};

// ---- Depreciation ------------------------------------------------------------------

class amordegrc : public number_function<amordegrc, 7> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("AMORDEGRC");
    // The basis has no default here, in contrast to the coupon and security functions, so all
    // seven arguments are required.
    double compute(double cost, date_value date_purchased, date_value first_period, double salvage,
                   double period, double rate, double basis) const;
};

class amorlinc : public number_function<amorlinc, 7> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("AMORLINC");
    // Shares its parameter list with AMORDEGRC; keep the two in step when the order or an accepted
    // kind changes.
    double compute(double cost, date_value date_purchased, date_value first_period, double salvage,
                   double period, double rate, double basis) const;
};

class db : public number_function<db, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = no_arrays("DB");
    // The default month of 12 treats the first year as a full one. A smaller number shortens the
    // first year and leaves the rest for one year beyond life.
    double compute(double cost, double salvage, double life, double period,
                   defaults_to<12> month) const;
};

class ddb : public number_function<ddb, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = no_arrays("DDB");
    // The default factor of 2 is the double-declining rate: cost 1000 and life 5 give 400 in
    // period 1 and 240 in period 2, as long as salvage does not limit them.
    double compute(double cost, double salvage, double life, double period,
                   defaults_to<2> factor) const;
};

class sln : public number_function<sln, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SLN").catching_all();
    double compute(double cost, double salvage, double life) const;
};

class syd : public number_function<syd, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("SYD").catching_all();
    // Weights fall by one each period over the sum of the digits: cost 1000, salvage 0 and life 4
    // give 400, 300, 200 and 100, with 10 as the divisor.
    double compute(double cost, double salvage, double life, double per) const;
};

class vdb : public number_function<vdb, 7> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("VDB").catching_all();
    // Leaving no_switch false allows a change to straight-line depreciation once that is larger
    // than the declining balance. The start and end may be fractions of a period, which is why
    // they must stay doubles.
    double compute(double cost, double salvage, double life, double start_period, double end_period,
                   defaults_to<2> factor, defaults_to_false no_switch) const;
};

// ---- Coupon dates ------------------------------------------------------------------

class coupdaybs : public number_function<coupdaybs, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("COUPDAYBS");
    // The six coupon functions share this parameter list. Frequency and basis are codes that
    // arrive as doubles, so the type does not limit them to the permitted values.
    double compute(date_value settlement, date_value maturity, double frequency,
                   defaults_to<0> basis) const;
};

class coupdays : public number_function<coupdays, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("COUPDAYS");
    double compute(date_value settlement, date_value maturity, double frequency,
                   defaults_to<0> basis) const;
};

class coupdaysnc : public number_function<coupdaysnc, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("COUPDAYSNC");
    double compute(date_value settlement, date_value maturity, double frequency,
                   defaults_to<0> basis) const;
};

class coupncd : public number_function<coupncd, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("COUPNCD");
    // The result is a date returned as a day number in a double; nothing in this declaration asks
    // for a date format. COUPPCD does the same.
    double compute(date_value settlement, date_value maturity, double frequency,
                   defaults_to<0> basis) const;
};

class coupnum : public number_function<coupnum, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("COUPNUM");
    double compute(date_value settlement, date_value maturity, double frequency,
                   defaults_to<0> basis) const;
};

class couppcd : public number_function<couppcd, 4> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("COUPPCD");
    double compute(date_value settlement, date_value maturity, double frequency,
                   defaults_to<0> basis) const;
};

// ---- Coupon bonds ------------------------------------------------------------------

class accrint : public number_function<accrint, 7> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("ACCRINT");
    // The par default sits before the required frequency, so it serves a position left blank in
    // the middle; basis can simply be dropped from the end.
    double compute(date_value issue, date_value first_interest, date_value settlement, double rate,
                   defaults_to<1000> par, double frequency, defaults_to<0> basis) const;
};

class duration : public number_function<duration, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("DURATION");
    double compute(date_value settlement, date_value maturity, double coupon, double yld,
                   double frequency, defaults_to<0> basis) const;
};

class mduration : public number_function<mduration, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("MDURATION");
    // Equals DURATION divided by 1 plus yld over frequency: a duration of 5.2 with yld 0.08 and
    // frequency 2 gives 5. Both need the same reading of basis and frequency.
    double compute(date_value settlement, date_value maturity, double rate, double yld,
                   double frequency, defaults_to<0> basis) const;
};

class price : public number_function<price, 7> {
public:
    using number_function::number_function;
    // PRICE and YIELD do not use strict, unlike DURATION and MDURATION, so its refusal of truth
    // values and arrays is not set for them.
    static constexpr function_traits traits = function_traits("PRICE").catching_all();
    double compute(date_value settlement, date_value maturity, double rate, double yld,
                   double redemption, double frequency, defaults_to<0> basis) const;
};

class yield : public number_function<yield, 7> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("YIELD").catching_all();
    // The inverse of PRICE: pr stands where yld stood and the other parameters match. A change to
    // day counting in one must be made in the other or a price will no longer lead back to its
    // yield.
    double compute(date_value settlement, date_value maturity, double rate, double pr,
                   double redemption, double frequency, defaults_to<0> basis) const;
};

// ---- Discounted securities ---------------------------------------------------------

class disc : public number_function<disc, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("DISC");
    // The gain is measured against redemption. A price of 95, redemption of 100 and half a year
    // between the dates give 0.1.
    double compute(date_value settlement, date_value maturity, double pr, double redemption,
                   defaults_to<0> basis) const;
};

class intrate : public number_function<intrate, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("INTRATE");
    // The gain is measured against the amount invested, so 95 growing to 100 in half a year gives
    // about 0.1053, not the 0.1 of DISC.
    double compute(date_value settlement, date_value maturity, double investment, double redemption,
                   defaults_to<0> basis) const;
};

class pricedisc : public number_function<pricedisc, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("PRICEDISC");
    // Reverses DISC: a discount of 0.1 on a redemption of 100 over half a year gives 95.
    double compute(date_value settlement, date_value maturity, double discount, double redemption,
                   defaults_to<0> basis) const;
};

class received : public number_function<received, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("RECEIVED");
    // Here discount is the last required number, whereas PRICEDISC has it first. An investment of
    // 95 at 0.1 for half a year returns 100.
    double compute(date_value settlement, date_value maturity, double investment, double discount,
                   defaults_to<0> basis) const;
};

class yielddisc : public number_function<yielddisc, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("YIELDDISC");
    double compute(date_value settlement, date_value maturity, double pr, double redemption,
                   defaults_to<0> basis) const;
};

// ---- Securities paying interest at maturity ----------------------------------------

class accrintm : public number_function<accrintm, 5> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("ACCRINTM");
    // Both par and basis may be dropped from the end, since no required argument follows them. A
    // par of 1000 at 0.1 for half a year accrues 50.
    double compute(date_value issue, date_value maturity, double rate, defaults_to<1000> par,
                   defaults_to<0> basis) const;
};

class pricemat : public number_function<pricemat, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("PRICEMAT");
    // The issue date comes third, after settlement and maturity, while ACCRINTM puts it first. All
    // three dates share one type, so a mix-up would compile.
    double compute(date_value settlement, date_value maturity, date_value issue, double rate,
                   double yld, defaults_to<0> basis) const;
};

class yieldmat : public number_function<yieldmat, 6> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("YIELDMAT");
    // The counterpart of PRICEMAT, with pr in the place of yld and the same date order.
    double compute(date_value settlement, date_value maturity, date_value issue, double rate,
                   double pr, defaults_to<0> basis) const;
};

// ---- Treasury bills ----------------------------------------------------------------

class tbilleq : public number_function<tbilleq, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TBILLEQ").catching_all();
    double compute(date_value settlement, date_value maturity, double discount) const;
};

class tbillprice : public number_function<tbillprice, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TBILLPRICE").catching_all();
    // Works on a 360-day year and a face value of 100: a discount of 0.09 for 60 days gives 98.5.
    double compute(date_value settlement, date_value maturity, double discount) const;
};

class tbillyield : public number_function<tbillyield, 3> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = function_traits("TBILLYIELD").catching_all();
    // Takes the price per 100 of face value where the other two bill functions take a discount,
    // although the parameter type is the same.
    double compute(date_value settlement, date_value maturity, double pr) const;
};

// ---- Rate conversions and fractional prices ----------------------------------------

class dollarde : public number_function<dollarde, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("DOLLARDE");
    // The digits after the point are a numerator over fraction, not a decimal: 2.3 with a fraction
    // of 4 means 2 and 3/4, which is 2.75.
    double compute(double fractional_dollar, double fraction) const;
};

class dollarfr : public number_function<dollarfr, 2> {
public:
    using number_function::number_function;
    static constexpr function_traits traits = strict("DOLLARFR");
    // Reverses DOLLARDE, so 2.75 with a fraction of 4 becomes 2.3.
    double compute(double decimal_dollar, double fraction) const;
};

class effect : public value_function<effect, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("EFFECT").catching_all();
    // Both arguments arrive unevaluated with the context, unlike the numbers DOLLARDE receives. A
    // nominal rate of 0.1 compounded twice a year gives 0.1025.
    double compute(context& c, expression const& nominal_rate, expression const& npery) const;
};

class nominal : public value_function<nominal, 2> {
public:
    using value_function::value_function;
    static constexpr function_traits traits = function_traits("NOMINAL").catching_all();
    // Reverses EFFECT for the same npery, so 0.1025 with 2 periods leads back to 0.1; the two must
    // treat npery alike.
    double compute(context& c, expression const& effect_rate, expression const& npery) const;
};

} // namespace Financial

} // namespace Orvex::Spreadsheet::Expression
