// A function class whose options are spelt right compiles; with MISSPELT, one
// option is misspelt and it must not.
#include <orvex/expression/function.hpp>

namespace Orvex::Spreadsheet::Expression {

class probe : public number_function<probe, 1> {
public:
    using number_function::number_function;
#ifdef MISSPELT
    static constexpr function_traits traits = function_traits("PROBE").array_whole();
#else
    static constexpr function_traits traits = function_traits("PROBE").arrays_whole();
#endif
    double compute(double x) const {
        return x;
    }
};

expression* make_probe() {
    return new probe(expression_ptr(new number(1)));
}

} // namespace Orvex::Spreadsheet::Expression
