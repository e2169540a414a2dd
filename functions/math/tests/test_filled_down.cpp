// The aggregates of the math and statistical libraries over a range filled down, as a formula
// group places its one tree at every row in turn: each member shows what a plain walk shows,
// and reads about the rows it adds, not every row again.
#include "harness.hpp"

#include <orvex/functions/statistical.hpp>

#include <cctype>
#include <cmath>
#include <string>

namespace math_test {
namespace {

// A function of either library, by name.
expression_ptr make_any(std::string const& name, args const& arguments) {
    for (auto const* library : {&math_functions(), &statistical_functions()})
        for (function_implementation const& entry : *library)
            if (name == entry.name) return expression_ptr(entry.create(arguments));
    ADD_FAILURE() << "no function " << name;
    return expression_ptr(new error(error::error_name));
}

// Column A holds numbers near 1 with fractions, texts, truth values, empty cells and
// cells without a value, formulas over column B (computed when first read) and, where asked,
// an error value near the end; column C numbers.
void Fill(Book& book, Sheet& sheet, unsigned rows, bool errors) {
    for (unsigned r = 0; r < rows; ++r) {
        sheet.at(1, r).set_value(n(0.5 + 0.001 * (r % 17)));
        sheet.at(2, r).set_value(n(0.25 * (r % 5) + 0.01));
        switch (r % 23) {
        case 3:
            sheet.at(0, r).set_value(s(r % 2 ? "" : "text"));
            break;
        case 7:
            sheet.at(0, r).set_value(b(r % 2 == 0));
            break;
        case 11:
            break; // no cell
        case 13:
            sheet.at(0, r).set_value(nothing());
            break;
        case 17:
        case 19: {
            auto const beside = book.reg(sheet, 1, r);
            sheet.at(0, r).set_formula(make_any("PRODUCT", {beside, n(1.5)}), {beside.get()});
            break;
        }
        default:
            sheet.at(0, r).set_value(n(0.9 + 0.0137 * (r % 29)));
        }
    }
    if (errors) sheet.at(0, rows - rows / 5).set_value(e("#N/A"));
}

long Reads(Sheet& sheet, unsigned columns, unsigned rows) {
    long total = 0;
    for (unsigned column = 0; column < columns; ++column)
        for (unsigned r = 0; r < rows; ++r)
            if (Cell* const cell = sheet.find(column, r)) total += cell->reads();
    return total;
}

// A call filled down: its ranges' rows at a member's row.
struct filled_call {
    filled_call(char const* function, unsigned count, bool from_each_row = false)
        : name(function), ranges(count), to_end(from_each_row) {}
    std::string name;
    unsigned ranges; // over columns A, C, ... (A and C for two)
    bool to_end;     // from the member's row to the last, else from the first
};

struct run {
    std::vector<std::string> values; // at every member
    long reads = 0;
};

// Every member in turn from the first row down with kept reads, then the plain walk's values
// at some members.
run FillDown(filled_call const& call, unsigned rows, bool errors) {
    Book book;
    Sheet& sheet = book.add("Filled");
    Fill(book, sheet, rows, errors);
    std::vector<boost::shared_ptr<static_range2>> ranges;
    args arguments;
    for (unsigned i = 0; i < call.ranges; ++i) {
        ranges.push_back(boost::make_shared<static_range2>(sheet, rectangle{2 * i, 0, 2 * i, 0}));
        ranges.back()->set_unlinked();
        arguments.push_back(ranges.back());
    }
    expression_ptr const f = make_any(call.name, arguments);
    auto const at = [&](unsigned r) {
        for (unsigned i = 0; i < call.ranges; ++i)
            ranges[i]->reposition(call.to_end ? rectangle{2 * i, r, 2 * i, rows - 1}
                                              : rectangle{2 * i, 0, 2 * i, r});
        return show((*f)(here()));
    };
    run out;
    for (unsigned r = 0; r < rows; ++r)
        out.values.push_back(at(r));
    out.reads = Reads(sheet, 2 * call.ranges, rows);
    switch_scope const plain(kept_reads(), false);
    for (unsigned r = 0; r < rows; r += r < long_read_rows + 2 || r + 3 > rows ? 1 : 331) {
        std::string const walked = at(r);
        // Read from the last row up, a sum adds in another order.
        double const tolerance = call.to_end ? 1e-13 : 0;
        EXPECT_TRUE(out.values[r] == walked ||
                    (tolerance > 0 && std::isdigit(static_cast<unsigned char>(walked.back())) &&
                     std::fabs(std::stod(out.values[r]) - std::stod(walked)) <=
                         tolerance * std::fabs(std::stod(walked))))
            << call.name << (call.to_end ? " to the end" : "") << " at row " << r + 1 << " of "
            << rows << (errors ? " with an error value" : "") << ": " << out.values[r]
            << ", walking every cell " << walked;
    }
    return out;
}

TEST(FilledDown, EachMemberReadsItsNewRows) {
    std::vector<filled_call> const calls = {
        {"SUM", 1},         {"PRODUCT", 1},    {"SUMSQ", 1},       {"COUNT", 1},
        {"COUNTA", 1},      {"COUNTBLANK", 1}, {"AVERAGE", 1},     {"AVERAGEA", 1},
        {"MIN", 1},         {"MAXA", 1},       {"VAR", 1},         {"VARA", 1},
        {"VARP", 1},        {"VARPA", 1},      {"STDEV", 1},       {"STDEVA", 1},
        {"STDEVP", 1},      {"STDEVPA", 1},    {"DEVSQ", 1},       {"SUMPRODUCT", 2},
        {"SUMPRODUCT", 1},  {"SUM", 1, true},  {"COUNT", 1, true}, {"MAX", 1, true},
        {"STDEV", 1, true},
    };
    for (filled_call const& call : calls)
        for (bool errors : {false, true}) {
            run const small = FillDown(call, 2000, errors);
            run const large = FillDown(call, 4000, errors);
            EXPECT_LE(large.reads, 2 * small.reads + 200)
                << call.name << " over " << call.ranges << " ranges"
                << (errors ? " with an error value" : "") << " read " << small.reads
                << " cells at 2,000 rows, " << large.reads << " at 4,000";
        }
}

// A kept read stays through a change of a cell it did not take, and one of a cell it took
// gives the values of a plain walk.
TEST(FilledDown, ChangesDropOnlyTheReadsOfTheirCells) {
    Book book;
    Sheet& sheet = book.add("Changed");
    constexpr unsigned rows = 300;
    Fill(book, sheet, rows, false);
    auto const range = boost::make_shared<static_range2>(sheet, rectangle{0, 0, 0, 0});
    range->set_unlinked();
    expression_ptr const f = make_any("STDEV", {range});
    auto const values = [&](bool kept) {
        switch_scope const reads(kept_reads(), kept);
        std::vector<std::string> out;
        for (unsigned r = 0; r < rows; ++r) {
            range->reposition(rectangle{0, 0, 0, r});
            out.push_back(show((*f)(here())));
        }
        return out;
    };
    std::vector<std::string> const before = values(true);
    long const read = Reads(sheet, 1, rows);
    // Outside the range: column B, and column A below its last row.
    sheet.at(1, 10).set_value(n(42));
    sheet.at(0, rows + 5).set_value(n(42));
    EXPECT_EQ(values(true), before);
    EXPECT_LE(Reads(sheet, 1, rows) - read, long(long_read_rows) * long_read_rows);
    // Inside: column A's cell 150, and B's cell 19 that its formula at A20 reads.
    sheet.at(0, 150).set_value(n(1e6 + 0.3));
    std::vector<std::string> const changed = values(true);
    EXPECT_EQ(changed, values(false));
    EXPECT_EQ(changed[149], before[149]);
    EXPECT_NE(changed[150], before[150]);
    sheet.at(1, 19).set_value(n(-7));
    std::vector<std::string> const recomputed = values(true);
    EXPECT_EQ(recomputed, values(false));
    EXPECT_NE(recomputed[19], changed[19]);
}

} // namespace
} // namespace math_test
