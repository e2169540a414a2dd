// Formulas that read long ranges, filled down, each at 20,000 and 40,000 rows: running sums,
// means, counts, sums of products and of squares, products, counts of blanks, extremes,
// medians and deviations over a range that grows with the fill; a sum over a column of
// formulas; a sum from each row to the end; ranks in a fixed column; 17 growing ranges in one
// formula; and SUMIF over whole columns, with and without a formula in the sum column. Each is
// opened and every value read: by the engine, and by LibreOffice (`soffice --headless
// --convert-to csv`) and Gnumeric (`ssconvert --recalc`) at 40,000 rows as child processes,
// their start included; a peer that is not installed skips its cases. The cases are named
// LongRanges/<shape>/<rows>/<engine|libreoffice|gnumeric>; bench/long_ranges_table.sh runs
// them into one table. Nothing in CI runs it.
//
// Reports the wall time (wall_s), the processor time (cpu_s) and the peak memory (the
// engine's in peak_MiB, a peer's in peer_peak_MiB), and how many formula values differ from
// the same computation made plainly in double arithmetic by more than a relative 1e-9
// (mismatches; a peer's values as its CSV shows them; an error value matches an error).
#include "process.hpp"
#include "spreadsheetml_head.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvex::Spreadsheet;

namespace {

using bench_process::Scratch;

enum Shape {
    running_sum,
    running_average,
    running_countif,
    sumif_columns,
    running_sumproduct,
    running_large,
    running_median,
    running_stdev,
    running_sumsq,
    running_sum_of_formulas,
    sum_to_end,
    running_countif_texts,
    rank_fixed,
    running_product,
    running_countblank,
    seventeen_ranges,
    sumif_formula_column,
    shape_count
};
enum Peer { engine, libreoffice, gnumeric };

char const* const shape_names[] = {
    "running_sum",         "running_average",         "running_countif",    "sumif_columns",
    "running_sumproduct",  "running_large",           "running_median",     "running_stdev",
    "running_sumsq",       "running_sum_of_formulas", "sum_to_end",         "running_countif_texts",
    "rank_fixed",          "running_product",         "running_countblank", "seventeen_ranges",
    "sumif_formula_column"};
char const* const peer_names[] = {"engine", "libreoffice", "gnumeric"};

// The columns that 17 growing ranges read: A, C and H to V.
std::vector<unsigned> SeventeenColumns() {
    std::vector<unsigned> columns = {1, 3};
    for (unsigned c = 8; columns.size() < 17; ++c)
        columns.push_back(c);
    return columns;
}

// The formula of column B.
std::string Formula(Shape shape, unsigned rows) {
    std::string const last = std::to_string(rows);
    switch (shape) {
    case running_sum:
        return "=SUM(R1C1:RC1)";
    case running_average:
        return "=AVERAGE(R1C1:RC1)";
    case running_countif:
        return "=COUNTIF(R1C1:RC1,RC1)";
    case sumif_columns:
    case sumif_formula_column:
        return "=SUMIF(C1,RC1,C3)";
    case running_sumproduct:
        return "=SUMPRODUCT(R1C1:RC1,R1C3:RC3)";
    case running_large:
        return "=LARGE(R1C1:RC1,2)";
    case running_median:
        return "=MEDIAN(R1C1:RC1)";
    case running_stdev:
        return "=STDEV(R1C1:RC1)";
    case running_sumsq:
        return "=SUMSQ(R1C1:RC1)";
    case running_sum_of_formulas:
        return "=SUM(R1C4:RC4)";
    case sum_to_end:
        return "=SUM(RC1:R" + last + "C1)";
    case running_countif_texts:
        return "=COUNTIF(R1C5:RC5,RC5)";
    case rank_fixed:
        return "=RANK(RC1,R1C1:R" + last + "C1)";
    case running_product:
        return "=PRODUCT(R1C6:RC6)";
    case running_countblank:
        return "=COUNTBLANK(R1C7:RC7)";
    case seventeen_ranges: {
        std::string text;
        for (unsigned c : SeventeenColumns())
            text += (text.empty() ? "=" : "+") + std::string("SUM(R1C") + std::to_string(c) +
                    ":RC" + std::to_string(c) + ")";
        return text;
    }
    case shape_count:
        break;
    }
    return {};
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The computed values of a shape, plainly: NaN for an error value.
std::vector<double> Expected(Shape shape, std::vector<double> const& a,
                             std::vector<double> const& c, std::vector<std::string> const& texts,
                             std::vector<double> const& factors) {
    std::size_t const rows = a.size();
    std::vector<double> out(rows, 0);
    double const nan = std::nan("");
    std::map<double, double> sums;
    for (std::size_t r = 0; r < rows; ++r)
        sums[a[r]] += c[r];
    std::vector<double> sorted_all = a;
    std::sort(sorted_all.begin(), sorted_all.end());
    std::vector<double> sorted; // the rows so far
    std::map<double, double> counted;
    std::map<std::string, double> counted_texts;
    long double total = 0, squares = 0, pairs = 0, formulas = 0, product = 1, seventeen = 0;
    double blanks = 0;
    double const tail_total = [&] {
        long double t = 0;
        for (double v : a)
            t += v;
        return double(t);
    }();
    long double before = 0; // the sum of the rows above
    for (std::size_t r = 0; r < rows; ++r) {
        total += a[r];
        squares += (long double)a[r] * a[r];
        pairs += (long double)a[r] * c[r];
        formulas += a[r] * 2 + c[r];
        product *= factors[r];
        blanks += r % 3 == 2;
        seventeen += a[r] + c[r];
        for (unsigned k = 0; k < 15; ++k)
            seventeen += a[r] + k;
        ++counted[a[r]];
        ++counted_texts[texts[r]];
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), a[r]), a[r]);
        double const n = double(r + 1);
        switch (shape) {
        case running_sum:
            out[r] = double(total);
            break;
        case running_average:
            out[r] = double(total / n);
            break;
        case running_countif:
            out[r] = counted[a[r]];
            break;
        case sumif_columns:
        case sumif_formula_column:
            out[r] = sums[a[r]];
            break;
        case running_sumproduct:
            out[r] = double(pairs);
            break;
        case running_large:
            out[r] = r == 0 ? nan : sorted[r - 1];
            break;
        case running_median:
            out[r] = r % 2 == 0 ? sorted[r / 2] : (sorted[r / 2] + sorted[r / 2 + 1]) / 2;
            break;
        case running_stdev:
            out[r] = r == 0 ? nan : double(std::sqrt((squares - total * total / n) / (n - 1)));
            break;
        case running_sumsq:
            out[r] = double(squares);
            break;
        case running_sum_of_formulas:
            out[r] = double(formulas);
            break;
        case sum_to_end:
            out[r] = double(tail_total - before);
            break;
        case running_countif_texts:
            out[r] = counted_texts[texts[r]];
            break;
        case rank_fixed:
            out[r] = double(sorted_all.end() -
                            std::upper_bound(sorted_all.begin(), sorted_all.end(), a[r])) +
                     1;
            break;
        case running_product:
            out[r] = double(product);
            break;
        case running_countblank:
            out[r] = blanks;
            break;
        case seventeen_ranges:
            out[r] = double(seventeen);
            break;
        case shape_count:
            break;
        }
        before += a[r];
    }
    return out;
}

// Column A: values with repeats (eighths; 500 keys for SUMIF); column B the formula; column C
// numbers. The shapes that need them have column D =RC1*2+RC3, E texts with repeats, F
// factors near 1, G numbers with every third row blank, and H to V numbers. The formulas'
// values as a plain computation gives them go to `expected`.
std::string Generate(Shape shape, unsigned rows, std::vector<double>& expected) {
    std::string const path = (Scratch() / ("long" + std::to_string(shape) + ".xml")).string();
    bool const keys = shape == sumif_columns || shape == sumif_formula_column;
    std::vector<double> a(rows), c(rows), factors(rows);
    std::vector<std::string> texts(rows);
    for (unsigned r = 0; r < rows; ++r) {
        a[r] = keys ? double((r * 7919u) % 500u) : ((r * 7919u) % 1000u) / 8.0;
        c[r] = ((r * 104729u) % 997u) / 4.0;
        texts[r] = "Item " + std::to_string((r * 7919u) % 300u);
        factors[r] = 1 + (double((r * 7919u) % 1000u) - 500) / 1e5;
    }
    if (shape == sumif_formula_column) c[0] = 1; // =0.25*4
    expected = Expected(shape, a, c, texts, factors);
    std::string const formula = Formula(shape, rows);
    std::ofstream out(path, std::ios::binary);
    out << orvex_testing::spreadsheetml_head << "<Worksheet ss:Name=\"Data\">\n<Table>\n";
    // Formulas with a stored result, as writers leave it (and Gnumeric needs it to read them).
    auto const number = [&out](double v) {
        out << "<Cell><Data ss:Type=\"Number\">" << Number(v) << "</Data></Cell>";
    };
    auto const column = [&out](unsigned c) { out << "<Cell ss:Index=\"" << c << "\">"; };
    for (unsigned r = 0; r < rows; ++r) {
        out << "<Row>";
        number(a[r]);
        out << "<Cell ss:Formula=\"" << formula << "\"><Data ss:Type=\"Number\">0</Data></Cell>";
        if (shape == sumif_formula_column && r == 0)
            out << "<Cell ss:Formula=\"=0.25*4\"><Data ss:Type=\"Number\">1</Data></Cell>";
        else
            number(c[r]);
        if (shape == running_sum_of_formulas)
            out << "<Cell ss:Formula=\"=RC1*2+RC3\"><Data ss:Type=\"Number\">0</Data></Cell>";
        if (shape == running_countif_texts) {
            column(5);
            out << "<Data ss:Type=\"String\">" << texts[r] << "</Data></Cell>";
        }
        if (shape == running_product) {
            column(6);
            out << "<Data ss:Type=\"Number\">" << Number(factors[r]) << "</Data></Cell>";
        }
        if (shape == running_countblank && r % 3 != 2) {
            column(7);
            out << "<Data ss:Type=\"Number\">" << r << "</Data></Cell>";
        }
        if (shape == seventeen_ranges)
            for (unsigned k = 0; k < 15; ++k) {
                column(8 + k);
                out << "<Data ss:Type=\"Number\">" << Number(a[r] + k) << "</Data></Cell>";
            }
        out << "</Row>\n";
    }
    out << "</Table>\n</Worksheet>\n</Workbook>\n";
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

// An error value expects an error (NaN both).
bool Differs(double value, double expected) {
    if (std::isnan(expected)) return !std::isnan(value);
    return !(std::fabs(value - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)));
}

double Seconds(timeval const& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs a command line through the shell, waits for it and takes its children's usage.
bool RunPeer(std::string const& command, double& cpu, double& peak_mib) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    int const status = std::system(command.c_str());
    ::getrusage(RUSAGE_CHILDREN, &after);
    cpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
          Seconds(before.ru_stime);
    peak_mib = double(after.ru_maxrss) / 1024;
    return status == 0;
}

// The second column of a CSV file, row by row; NaN where it is no number (an error value).
std::vector<double> SecondColumn(std::string const& path) {
    std::ifstream in(path);
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');
        std::getline(fields, field, ',');
        char* end = nullptr;
        double const v = std::strtod(field.c_str(), &end);
        out.push_back(end != field.c_str() && *end == 0 ? v : std::nan(""));
    }
    return out;
}

void Read(benchmark::State& state, Shape shape, unsigned rows, Peer peer) {
    char const* const program = peer == libreoffice ? "soffice" : "ssconvert";
    if (peer != engine &&
        std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) != 0) {
        state.SkipWithError((std::string(program) + " is not installed").c_str());
        return;
    }
    std::vector<double> expected;
    std::string const path = Generate(shape, rows, expected);
    std::string const csv = (Scratch() / ("long" + std::to_string(shape) + ".csv")).string();
    if (peer == libreoffice) { // its profile made once, outside the measurement
        double cpu = 0, peak = 0;
        RunPeer("soffice --headless -env:UserInstallation=file://" +
                    (Scratch() / "profile").string() + " --terminate_after_init >/dev/null 2>&1",
                cpu, peak);
    }
    double wall = 0, cpu = 0, peer_peak = 0, mismatches = 0;
    for (auto _ : state) {
        std::vector<double> values;
        auto const start = std::chrono::steady_clock::now();
        if (peer == engine) {
            rusage before{}, after{};
            ::getrusage(RUSAGE_SELF, &before);
            Interface::Application app;
            app.Workbooks()->Open(path);
            Expression::auto_range const shown =
                app.Workbooks()->Item(0)->Worksheets()->Item(0)->Cells().Value();
            ::getrusage(RUSAGE_SELF, &after);
            cpu += Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                   Seconds(before.ru_stime);
            for (unsigned r = 0; r < rows; ++r) {
                auto const* const v = dynamic_cast<Expression::number const*>(&shown.get(1, r));
                values.push_back(v ? v->c_double() : std::nan(""));
            }
        } else {
            std::string const command =
                peer == libreoffice
                    ? "soffice --headless -env:UserInstallation=file://" +
                          (Scratch() / "profile").string() + " --convert-to csv --outdir " +
                          Scratch().string() + " " + path + " >/dev/null 2>&1"
                    : "ssconvert --recalc " + path + " " + csv + " >/dev/null 2>&1";
            double used = 0;
            if (!RunPeer(command, used, peer_peak)) {
                state.SkipWithError((std::string(program) + " failed").c_str());
                return;
            }
            cpu += used;
            values = SecondColumn(csv);
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mismatches = values.size() == rows ? 0 : double(rows);
        for (unsigned r = 0; r < rows && r < values.size(); ++r)
            mismatches += Differs(values[r], expected[r]);
    }
    double const runs = double(state.iterations());
    state.counters["wall_s"] = wall / runs;
    state.counters["cpu_s"] = cpu / runs;
    if (peer != engine) state.counters["peer_peak_MiB"] = peer_peak;
    state.counters["mismatches"] = mismatches;
}

int const registered = [] {
    for (int s = 0; s < shape_count; ++s)
        for (unsigned rows : {20000u, 40000u})
            for (Peer peer : {engine, libreoffice, gnumeric}) {
                if (peer != engine && rows != 40000) continue;
                std::string const name = std::string("LongRanges/") + shape_names[s] + "/" +
                                         std::to_string(rows) + "/" + peer_names[peer];
                auto const shape = static_cast<Shape>(s);
                benchmark::RegisterBenchmark(
                    name.c_str(), [=](benchmark::State& state) { Read(state, shape, rows, peer); })
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
    return 0;
}();

} // namespace
