// Formulas that read long ranges, filled down: a running =SUM(R1C1:RC1), a running
// =AVERAGE(R1C1:RC1) and a running =COUNTIF(R1C1:RC1,RC1) at 40,000 rows, and
// =SUMIF(C1,RC1,C3) over whole columns at 20,000 rows. Each is opened and every value read:
// by the engine (peer 0), and by LibreOffice (peer 1, `soffice --headless --convert-to csv`)
// and Gnumeric (peer 2, `ssconvert --recalc`) as child processes, their start included;
// a peer that is not installed skips its cases. Nothing in CI runs it.
//
// Reports the wall time (wall_s), the processor time (cpu_s) and the peak memory (the
// engine's in peak_MiB, a peer's in peer_peak_MiB), and how many formula values differ from
// the same computation made plainly in double arithmetic by more than a relative 1e-9
// (mismatches; a peer's values as its CSV shows them).
#include "process.hpp"

#include <orvex/interface/interface.hpp>

#include <benchmark/benchmark.h>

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

enum Shape { running_sum, running_average, running_countif, sumif_columns };
enum Peer { engine, libreoffice, gnumeric };

char const* const formulas[] = {"=SUM(R1C1:RC1)", "=AVERAGE(R1C1:RC1)", "=COUNTIF(R1C1:RC1,RC1)",
                                "=SUMIF(C1,RC1,C3)"};

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Column A: values with repeats (eighths, for the running shapes; 500 keys for SUMIF);
// column B the formula; column C numbers that SUMIF adds. The formulas' values as a plain
// computation gives them go to `expected`.
std::string Generate(Shape shape, unsigned rows, std::vector<double>& expected) {
    std::string const path = (Scratch() / ("long" + std::to_string(shape) + ".xml")).string();
    std::vector<double> a(rows), c(rows);
    for (unsigned r = 0; r < rows; ++r) {
        a[r] = shape == sumif_columns ? double((r * 7919u) % 500u) : ((r * 7919u) % 1000u) / 8.0;
        c[r] = ((r * 104729u) % 997u) / 4.0;
    }
    expected.assign(rows, 0);
    std::map<double, double> sums;
    for (unsigned r = 0; r < rows; ++r)
        sums[a[r]] += c[r];
    double total = 0;
    std::map<double, double> counted;
    for (unsigned r = 0; r < rows; ++r) {
        total += a[r];
        ++counted[a[r]];
        switch (shape) {
        case running_sum:
            expected[r] = total;
            break;
        case running_average:
            expected[r] = total / (r + 1);
            break;
        case running_countif:
            expected[r] = counted[a[r]];
            break;
        case sumif_columns:
            expected[r] = sums[a[r]];
            break;
        }
    }
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
           "<Worksheet ss:Name=\"Data\">\n<Table>\n";
    // With a stored result, as writers leave it (and Gnumeric needs it to read the formula).
    for (unsigned r = 0; r < rows; ++r)
        out << "<Row><Cell><Data ss:Type=\"Number\">" << Number(a[r])
            << "</Data></Cell><Cell ss:Formula=\"" << formulas[shape]
            << "\"><Data ss:Type=\"Number\">0</Data></Cell><Cell><Data ss:Type=\"Number\">"
            << Number(c[r]) << "</Data></Cell></Row>\n";
    out << "</Table>\n</Worksheet>\n</Workbook>\n";
    if (!out.flush()) throw std::runtime_error("bench: cannot write " + path);
    return path;
}

bool Differs(double value, double expected) {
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

// The second column of a CSV file, row by row.
std::vector<double> SecondColumn(std::string const& path) {
    std::ifstream in(path);
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');
        std::getline(fields, field, ',');
        out.push_back(std::strtod(field.c_str(), nullptr));
    }
    return out;
}

void Read(benchmark::State& state) {
    auto const shape = static_cast<Shape>(state.range(0));
    unsigned const rows = static_cast<unsigned>(state.range(1));
    auto const peer = static_cast<Peer>(state.range(2));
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

BENCHMARK(Read)
    ->ArgNames({"shape", "rows", "peer"})
    ->ArgsProduct({{running_sum, running_average, running_countif}, {40000}, {0, 1, 2}})
    ->ArgsProduct({{sumif_columns}, {20000}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
