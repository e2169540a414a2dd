// Discounted securities (DISC, INTRATE, PRICEDISC, RECEIVED, YIELDDISC), securities
// paying interest at maturity (ACCRINTM, PRICEMAT, YIELDMAT), Treasury bills
// (TBILLEQ, TBILLPRICE, TBILLYIELD) and fractional prices (DOLLARDE, DOLLARFR).
#include "calendar.hpp"

namespace Orvex::Spreadsheet::Expression::Financial {

namespace {

// The days from settlement to maturity and the length of their year under a basis.
struct day_count {
    // Kept apart from the year, not as a ratio, because some formulas multiply by days / year and
    // others by year / days.
    double days;
    double year;
};

// How a discounted security counts its days: as YEARFRAC does, or by months.
enum class counting { year_fraction, monthly };

// The four checks of a discounted security, in order, with codes from `code` on.
day_count discounted(date_value settlement, date_value maturity, double third, double fourth,
                     double basis, int code, function_traits const& of, char const* third_name,
                     char const* fourth_name, counting how) {
    // The order decides which error is given when several arguments are wrong. The function's
    // codes must run on without a gap: dates, third, fourth, basis, as 5064 to 5067 for DISC.
    if (!(settlement.value < maturity.value))
        throw invalid_arg(code, error::error_num, of,
                          "settlement date must be earlier than maturity date");
    if (third <= 0)
        throw invalid_arg(code + 1, error::error_num, of,
                          std::string(third_name) + " must not be 0 or negative");
    if (fourth <= 0)
        throw invalid_arg(code + 2, error::error_num, of,
                          std::string(fourth_name) + " must not be 0 or negative");
    int const b = checked_basis(basis, code + 3, of);
    date const s = settlement.value.boost_date(), m = maturity.value.boost_date();
    // The year's length here depends on the settlement date and the basis alone, while the actual
    // year under year_fraction looks at both dates.
    if (how == counting::monthly)
        return {static_cast<double>(monthly_basis_days(s, m, b)),
                static_cast<double>(annual_basis_days(s, b))};
    // The basis picks the day count and the year together: 90 actual days are 90/360 under basis 2
    // and 90/365 under basis 3.
    switch (b) {
    case 0:
        return {static_cast<double>(us_30_count(s, m)), 360};
    case 1:
        return {static_cast<double>(days_between(s, m)), actual_year_length(s, m)};
    case 2:
        return {static_cast<double>(days_between(s, m)), 360};
    case 3:
        return {static_cast<double>(days_between(s, m)), 365};
    default:
        return {static_cast<double>(european_30_count(s, m)), 360};
    }
}

// The years of a security paying at maturity, each as YEARFRAC counts it:
// settlement to maturity, issue to maturity, issue to settlement.
struct maturity_years {
    double sm;
    double im;
    double is;
};

// The three spans are counted separately and not derived from each other, since under a day-count
// basis the two parts need not add up to the whole.
maturity_years years_at_maturity(date s, date m, date i, int basis) {
    return {year_fraction(s, m, basis), year_fraction(i, m, basis), year_fraction(i, s, basis)};
}

// The checks of PRICEMAT and YIELDMAT but the one of their fifth argument.
void check_dates_and_rate(date_value settlement, date_value maturity, date_value issue, double rate,
                          int code, function_traits const& of) {
    if (!(settlement.value < maturity.value))
        throw invalid_arg(code, error::error_num, of,
                          "settlement date must be earlier than maturity date");
    // Together with the check before it this puts the issue before the maturity too, so that pair
    // needs no check of its own. The codes used are code to code + 2.
    if (!(issue.value < settlement.value))
        throw invalid_arg(code + 1, error::error_num, of,
                          "issue date must be earlier than settlement date");
    if (rate < 0) throw invalid_arg(code + 2, error::error_num, of, "rate must not be negative");
}

// The days of a Treasury bill after the checks of its dates: the maturity lies
// after the settlement and before the date a year after it.
double bill_days(date_value settlement, date_value maturity, int code, function_traits const& of) {
    if (!(settlement.value < maturity.value))
        throw invalid_arg(code, error::error_num, of,
                          "settlement date must be earlier than maturity date");
    date const s = settlement.value.boost_date(), m = maturity.value.boost_date();
    // The limit is a calendar date and not a number of days, so leap years need no case: settled
    // on 15 March, a bill may mature up to 14 March of the next year. The two checks use code and
    // code + 1, and the callers go on at code + 2.
    if (m >= shift_months(s, 12))
        throw invalid_arg(code + 1, error::error_num, of,
                          "maturity date must not be equal to or more than one year after "
                          "settlement date");
    return days_between(s, m);
}

} // namespace

// ---- Discounted securities ---------------------------------------------------------

double disc::compute(date_value settlement, date_value maturity, double pr, double redemption,
                     defaults_to<0> basis) const {
    day_count const d = discounted(settlement, maturity, pr, redemption, basis, 5064, traits, "pr",
                                   "redemption", counting::year_fraction);
    // The discount as a share of the redemption, scaled up to a year: 97.5 against 100 over 90 of
    // 360 days gives 0.025 * 4 = 0.1. A price above the redemption gives a negative rate.
    return ((redemption - pr) / redemption) * d.year / d.days;
}

double intrate::compute(date_value settlement, date_value maturity, double investment,
                        double redemption, defaults_to<0> basis) const {
    day_count const d = discounted(settlement, maturity, investment, redemption, basis, 5078,
                                   traits, "investment", "redemption", counting::monthly);
    // The gain as a share of the investment, scaled to a year: 1000 growing to 1020 over 90 of 360
    // days gives 0.02 * 4 = 0.08.
    return ((redemption - investment) / investment) * d.year / d.days;
}

double pricedisc::compute(date_value settlement, date_value maturity, double discount,
                          double redemption, defaults_to<0> basis) const {
    day_count const d = discounted(settlement, maturity, discount, redemption, basis, 5110, traits,
                                   "discount", "redemption", counting::monthly);
    // The discount is taken off the redemption for the part of the year that remains: 0.1 on 100
    // over 90 of 360 days leaves 97.5.
    return redemption - discount * redemption * d.days / d.year;
}

double received::compute(date_value settlement, date_value maturity, double investment,
                         double discount, defaults_to<0> basis) const {
    day_count const d = discounted(settlement, maturity, investment, discount, basis, 5122, traits,
                                   "investment", "discount", counting::monthly);
    // The investment is the redemption less its discount, solved here for the redemption: 1000 at
    // 0.08 over 90 of 360 days gives 1000 / 0.98, about 1020.41.
    return investment / (1 - discount * d.days / d.year);
}

double yielddisc::compute(date_value settlement, date_value maturity, double pr, double redemption,
                          defaults_to<0> basis) const {
    day_count const d = discounted(settlement, maturity, pr, redemption, basis, 5163, traits, "pr",
                                   "redemption", counting::year_fraction);
    // Unlike in DISC, the gain is measured against the price paid: 2.5 on 97.5 over a quarter of a
    // year gives about 0.1026 where the discount rate is 0.1.
    return (redemption - pr) / (pr * d.days / d.year);
}

// ---- Securities paying interest at maturity ----------------------------------------

double accrintm::compute(date_value issue, date_value maturity, double rate, defaults_to<1000> par,
                         defaults_to<0> basis) const {
    if (!(issue.value < maturity.value))
        throw invalid_arg(5005, error::error_num, traits,
                          "issue date must be earlier than maturity date");
    if (rate <= 0)
        throw invalid_arg(5006, error::error_num, traits, "rate must not be 0 or negative");
    if (par <= 0)
        throw invalid_arg(5007, error::error_num, traits, "par must not be 0 or negative");
    int const b = checked_basis(basis, 5008, traits);
    date const i = issue.value.boost_date(), m = maturity.value.boost_date();
    // par * rate is a double before the day count enters, so the division is never one of whole
    // numbers. 1000 at 0.06 for 90 of 360 days gives 15.
    return par * rate * monthly_basis_days(i, m, b) / annual_basis_days(i, b);
}

double pricemat::compute(date_value settlement, date_value maturity, date_value issue, double rate,
                         double yld, defaults_to<0> basis) const {
    check_dates_and_rate(settlement, maturity, issue, rate, 5114, traits);
    if (yld < 0) throw invalid_arg(5117, error::error_num, traits, "yld must not be negative");
    int const b = checked_basis(basis, 5118, traits);
    maturity_years const y = years_at_maturity(
        settlement.value.boost_date(), maturity.value.boost_date(), issue.value.boost_date(), b);
    // The value at maturity with all its interest is discounted at yld from settlement, then the
    // interest accrued up to settlement is taken off. With rate 0.06, yld 0.05 and settlement
    // halfway through one year, 106 / 1.025 - 3 is about 100.41.
    return (y.im * rate * 100 + 100) / (y.sm * yld + 1) - 100 * (rate * y.is);
}

double yieldmat::compute(date_value settlement, date_value maturity, date_value issue, double rate,
                         double pr, defaults_to<0> basis) const {
    check_dates_and_rate(settlement, maturity, issue, rate, 5167, traits);
    if (pr <= 0) throw invalid_arg(5170, error::error_num, traits, "pr must not be 0 or negative");
    // This code does not follow on from the one for pr, so it is not to be derived by counting up.
    int const b = checked_basis(basis, 5180, traits);
    maturity_years const y = years_at_maturity(
        settlement.value.boost_date(), maturity.value.boost_date(), issue.value.boost_date(), b);
    // The formula of PRICEMAT solved for the yield: the gain from settlement to maturity over the
    // price plus accrued interest, times the years left. A price of 100.4146 with the same terms,
    // rate 0.06 and half of one year gone, gives back 0.05.
    return (y.im * rate * 100 + 100 - pr - y.is * rate * 100) /
           (pr * y.sm + 100 * (rate * y.is * y.sm));
}

// ---- Treasury bills ----------------------------------------------------------------

double tbilleq::compute(date_value settlement, date_value maturity, double discount) const {
    double const days = bill_days(settlement, maturity, 5130, traits);
    if (discount <= 0)
        throw invalid_arg(5132, error::error_num, traits, "discount must not be 0 or negative");
    // Turns a discount on the face value over 360 days into a simple yield on the price over 365:
    // 0.09 for 90 days gives 32.85 / 351.9, about 0.0933.
    return 365 * discount / (360 - discount * days);
}

double tbillprice::compute(date_value settlement, date_value maturity, double discount) const {
    double const days = bill_days(settlement, maturity, 5133, traits);
    if (discount <= 0)
        throw invalid_arg(5135, error::error_num, traits, "discount must not be 0 or negative");
    // The price for 100 of face value: 90 days at 0.09 take off 2.25 and leave 97.75.
    return (1 - days * discount / 360) * 100;
}

double tbillyield::compute(date_value settlement, date_value maturity, double pr) const {
    double const days = bill_days(settlement, maturity, 5136, traits);
    if (pr <= 0) throw invalid_arg(5138, error::error_num, traits, "pr must not be 0 or negative");
    // The gain is set against the price paid and scaled to 360 days: 97.75 with 90 days left gives
    // about 0.0921.
    return (100 - pr) / pr * 360 / days;
}

// ---- Fractional prices -------------------------------------------------------------

namespace {

// The power of ten that holds the numerators of a fraction f: the numerator of
// sixteenths takes two digits, of eighths one.
double numerator_scale(int f) {
    double scale = 1;
    // Stops at the first power of ten not below f, so 8 and 10 give 10, 16 gives 100 and 1 gives
    // 1.
    while (scale < f)
        scale *= 10;
    return scale;
}

// The dollar's fractional part times `times` over `over`; a negative price
// mirrors the positive one.
double rescaled(double dollar, double times, double over) {
    // Cutting toward zero leaves a remainder with the sign of the price, so -1.02 in sixteenths
    // becomes -1 - 0.125 = -1.125.
    double const whole = std::trunc(dollar);
    return whole + (dollar - whole) * times / over;
}

} // namespace

// The digits after the point are read as a numerator: 1.02 in sixteenths is 1 + 0.02 * 100 / 16 =
// 1.125. Both checks look at the fraction after whole_number, so one that converts to 0 gives
// #DIV/0!.
double dollarde::compute(double fractional_dollar, double fraction) const {
    int const f = whole_number(fraction);
    if (f < 0) throw invalid_arg(5068, error::error_num, traits, "fraction must not be negative");
    if (f == 0) throw invalid_arg(5069, error::error_divby0, traits, "fraction must not be 0");
    return rescaled(fractional_dollar, numerator_scale(f), f);
}

// The inverse of dollarde, with the factor and divisor of rescaled swapped: 1.125 in sixteenths is
// 1 + 0.125 * 16 / 100 = 1.02. A change to numerator_scale therefore affects both directions
// alike.
double dollarfr::compute(double decimal_dollar, double fraction) const {
    int const f = whole_number(fraction);
    if (f < 0) throw invalid_arg(5070, error::error_num, traits, "fraction must not be negative");
    if (f == 0) throw invalid_arg(5071, error::error_divby0, traits, "fraction must not be 0");
    return rescaled(decimal_dollar, f, numerator_scale(f));
}

} // namespace Orvex::Spreadsheet::Expression::Financial
