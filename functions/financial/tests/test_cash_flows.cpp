// Cash flows at equal periods and on dates. Dates as serial day numbers: 39448
// 1 January 2008, 39508 1 March 2008, 39630 1 July 2008, 39751 30 October 2008,
// 39813 31 December 2008, 39859 15 February 2009, 39904 1 April 2009. Expected
// numbers: gnumeric's long-double results or mpmath at 40 digits, rounded to 17.
#include "cases.hpp"

namespace financial_test {

// A1:A3 1, 2, 3 and B1 3, for the rows that read ranges.
std::vector<cell> const three{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "3"}};

std::vector<formula_case> const cash_flows{
    {"NPV(0.1,-10000,3000,4200,6800)", "1188.4434123352230", {}, t},
    {"NPV(0.08,8000,9200,10000,12000,14500)", "41922.061554932372", {}, t},
    {"NPV(0.1,100,200)", "256.19834710743802", {}, t},
    {"NPV(0.1)", "0"},
    {"NPV(-1,5)", "#DIV/0!"},
    // Ranges, arrays and unions count element by element.
    {"NPV(0.1,A1:A3)", "4.8159278737791134", three, t},
    {"NPV(0.1,{1,2,3})", "4.8159278737791134", {}, t},
    {"NPV(0.1,(A1:A2,B1))", "4.8159278737791134", three, t},
    // Inside a range, text, truth values and blanks are skipped; an error counts.
    {"NPV(0.1,A1:A4)",
     "90.909090909090909",
     {{"A1", "100"}, {"A2", ""}, {"A3", "x"}, {"A4", "TRUE"}},
     t},
    {"NPV(0.1,A1:A2)", "#N/A", {{"A1", "100"}, {"A2", "#N/A"}}},
    // A single value: a truth value or unreadable text is skipped, a blank is 0.
    {"NPV(0.1,TRUE,100)", "90.909090909090909", {}, t},
    {"NPV(0.1,\"x\",100)", "90.909090909090909", {}, t},
    {"NPV(0.1,\"4.5\")", "4.0909090909090909", {}, t},
    {"NPV(0.1,A1,100)", "90.909090909090909", {{"A1", ""}}, t},
    {"NPV(0.1,5,A1)", "#N/A", {{"A1", "#N/A"}}},
    // A cell reference, written or given by a function, is a range of its one cell.
    {"NPV(0.1,A1)", "0", {{"A1", "\"5\""}}},
    {"NPV(0.1,INDIRECT(\"A1\"))", "0", {{"A1", "\"5\""}}},
    {"NPV(0.1,OFFSET(A1,0,0),110)", "100", {{"A1", "TRUE"}}, t},
    {"NPV(0.1,INDIRECT(\"A1\"))", "4.5454545454545454", {{"A1", "5"}}, t},
    {"NPV(\"x\",100)", "#VALUE!"},
    {"NPV(\"x\",#DIV/0!)", "#DIV/0!"},
    {"IRR({-70000,12000,15000,18000,21000,26000})", "0.086630948036531614", {}, ts},
    {"IRR({-70000,12000,15000,18000,21000})", "-0.021244848273410991", {}, ts},
    {"IRR({-70000,12000,15000},-0.1)", "-0.44350694133474054", {}, ts},
    {"IRR({-1,1,1})", "0.61803398874989485", {}, ts},
    {"IRR({-100,110})", "0.1", {}, ts},
    {"IRR({-100,90})", "-0.1", {}, ts},
    {"IRR({-100,100})", "0"},
    // A guess of 0 starts at 0.1.
    {"IRR({-100,110},0)", "0.1", {}, ts},
    // A trial rate whose sum is exactly 0 is the root.
    {"IRR({-1,0,4})", "1"},
    {"IRR({1,2})", "#NUM!"},
    {"IRR({-1,-2})", "#NUM!"},
    {"IRR({-1,0})", "#NUM!"},
    // Doubling without end: no root within 1,000 trials.
    {"IRR({1,-3,3,1})", "#NUM!"},
    // The bracket closes on the pole at -1: no root.
    {"IRR({-3,-3,1,-3},0.9)", "#NUM!"},
    // A blank cell is an absent position.
    {"IRR(A1:A3)", "0.1", {{"A1", "-100"}, {"A2", ""}, {"A3", "110"}}, ts},
    {"IRR(A1:A2)", "#NUM!", {{"A1", "-100"}, {"A2", "x"}}},
    {"IRR({-100,110},#N/A)", "#N/A"},
    {"MIRR({-120000,39000,30000,21000,37000,46000},0.1,0.12)", "0.12609413036590515", {}, t},
    {"MIRR({-120000,39000,30000,21000},0.1,0.12)", "-0.048044655249980817", {}, t},
    {"MIRR({-100,50,60},0.1,0.12)", "0.077032961426900806", {}, t},
    {"MIRR(A1:A4,0.1,0.12)",
     "0.077032961426900806",
     {{"A1", "-100"}, {"A2", ""}, {"A3", "50"}, {"A4", "60"}},
     t},
    {"MIRR({-100},0.1,0.1)", "#DIV/0!"},
    {"MIRR({TRUE,\"x\"},0.1,0.1)", "#DIV/0!"},
    {"MIRR({100,50},0.1,0.1)", "#DIV/0!"},
    {"MIRR({-100,-50},0.1,0.1)", "#DIV/0!"},
    {"MIRR({-100,50},\"x\",0.1)", "#VALUE!"},
    {"FVSCHEDULE(1,{0.09,0.11,0.1})", "1.33089", {}, t},
    {"FVSCHEDULE(1000,{0.1,0.2})", "1320", {}, t},
    {"FVSCHEDULE(1000,0.05)", "1050", {}, t},
    {"FVSCHEDULE(1000,A1:A2)", "1100", {{"A1", "0.1"}, {"A2", ""}}, t},
    {"FVSCHEDULE(1000,)", "1000"}, // written empty: 0
    {"FVSCHEDULE(TRUE,0.1)", "#VALUE!"},
    {"FVSCHEDULE(1000,{0.1,TRUE})", "#VALUE!"},
    {"FVSCHEDULE(#DIV/0!,)", "#DIV/0!"},
    // An error among the rates is the result, in a cell (Gnumeric and LibreOffice) or
    // in a range (Gnumeric).
    {"FVSCHEDULE(1000,A1)", "#N/A", {{"A1", "#N/A"}}},
    {"FVSCHEDULE(1000,A1)", "#DIV/0!", {{"A1", "=1/0"}}},
    {"FVSCHEDULE(1000,A1:A1)", "#N/A", {{"A1", "#N/A"}}},
    {"FVSCHEDULE(1000,A1:A2)", "#DIV/0!", {{"A1", "0.1"}, {"A2", "#DIV/0!"}}},
    {"FVSCHEDULE(1000,{0.1,#N/A})", "#N/A"},
};

std::vector<formula_case> const dated_cash_flows{
    {"XNPV(0.09,{-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904})",
     "2086.6476020315366",
     {},
     1e-13},
    {"XNPV(0.1,{-100,110},{39448,39813})+100", "100", {}, t},
    {"XNPV(0.1,{-100,110},{39448,39448})", "10", {}, t},
    // The later dates in any order.
    {"XNPV(0.1,{-100,50,60},{39448,39813,39630})", "2.6697704495655072", {}, 1e-12},
    {"XNPV(0.1,{-100,110},{39813,39448})", "#NUM!"},
    {"XNPV(-1,{-100,110},{39448,39813})", "#NUM!"},
    {"XNPV(0.1,{-100},{39448})", "#NUM!"},
    {"XNPV(0.1,{-100,1,2},{39448,39813})", "#NUM!"},
    {"XNPV(0.1,{-100,TRUE},{39448,39813})", "#VALUE!"},
    {"XNPV(0.1,{-100,110},{39448,TRUE})", "#VALUE!"},
    // An error among the values or the dates is the result.
    {"XNPV(0.1,A1,39448)", "#N/A", {{"A1", "#N/A"}}},
    {"XNPV(0.1,{-100,110},A1)", "#DIV/0!", {{"A1", "=1/0"}}},
    {"XNPV(0.1,A1:A2,{39448,39813})", "#N/A", {{"A1", "-100"}, {"A2", "#N/A"}}},
    {"XNPV(0.1,A1:A2,B1:B2)",
     "#NUM!",
     {{"A1", "-100"}, {"A2", "110"}, {"B1", "39448"}, {"B2", ""}}},
    {"XIRR({-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904})",
     "0.37336253351883151",
     {},
     ts},
    {"XIRR({-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904},0.5)",
     "0.37336253351883151",
     {},
     ts},
    {"XIRR({-100,110},{39448,39813})", "0.1", {}, ts},
    {"XIRR({-100,110},{39448,39813},0)", "0.1", {}, ts},
    {"XIRR({-100,90},{39448,39813})", "-0.1", {}, ts},
    // The start rate's sign comes from the first listed value.
    {"XIRR({110,-100},{39813,39448})", "#NUM!"},
    {"XIRR({-100,-10},{39448,39813})", "#NUM!"},
    {"XIRR({0,100},{39448,39813})", "#NUM!"},
    {"XIRR({-100,100},{39448,39813})", "0"},
    {"XIRR({-100,1,2},{39448,39813})", "#NUM!"},
    {"XIRR({-100,\"x\"},{39448,39813})", "#VALUE!"},
    {"XIRR({-100,110},{39448,39813},#N/A)", "#N/A"},
    {"XIRR(A1,39448)", "#N/A", {{"A1", "#N/A"}}},
    {"XIRR({-100,110},A1)", "#N/A", {{"A1", "#N/A"}}},
    {"XIRR({-100,110},A1:A2)", "#NUM!", {{"A1", "39448"}, {"A2", "#NUM!"}}},
};

// NPV skips a blank cell given alone; IRR and MIRR take the numbers of their
// ranges and arrays, skip texts and truth values, and pass on an error; MIRR needs
// a positive and a negative flow; IRR and XIRR return a rate only where the flows
// balance.
std::vector<formula_case> const flows_as_established{
    {"NPV(0.1,A1,110)", "100", {{"A1", ""}}, t},
    {"NPV(0.1,A1,110)", "100", {}, t},
    {"NPV(0.1,A1:A2,110)", "100", {{"A1", ""}}, t},
    {"IRR(A1:A3)", "0.1", {{"A1", "-100"}, {"A2", "x"}, {"A3", "110"}}, ts},
    {"IRR(A1:A4)",
     "0.13066238629180749",
     {{"A1", "-100"}, {"A2", "\"50\""}, {"A3", "60"}, {"A4", "60"}},
     ts},
    {"IRR(A1:A3)", "0.1", {{"A1", "-100"}, {"A2", "TRUE"}, {"A3", "110"}}, ts},
    {"IRR({-100,\"x\",110})", "0.1", {}, ts},
    {"IRR(A1:A3)", "#DIV/0!", {{"A1", "-100"}, {"A2", "=1/0"}, {"A3", "110"}}},
    {"IRR({-100,#N/A,110})", "#N/A"},
    {"MIRR(A1:A3,0.1,0.1)", "#N/A", {{"A1", "-100"}, {"A2", "#N/A"}, {"A3", "110"}}},
    {"MIRR({-10,-20,-30},0.1,0.1)", "#DIV/0!"},
    {"MIRR({10,20,30},0.1,0.1)", "#DIV/0!"},
    {"MIRR({-100,\"x\",50,60},0.1,0.12)", "0.077032961426900806", {}, t},
    {"IRR({1,-3,3,1})", "#NUM!"},
};

TEST(financial_formulas, FlowsAsEstablished) {
    function_testing::check_all(flows_as_established);
}

TEST(financial_formulas, CashFlows) {
    function_testing::check_all(cash_flows);
}

TEST(financial_formulas, DatedCashFlows) {
    function_testing::check_all(dated_cash_flows);
}

} // namespace financial_test
