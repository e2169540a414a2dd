// The main of every benchmark program: each case runs in a process of its own, so the peak
// memory it reports (peak_MiB, the process's maximum resident set) is that case's alone,
// pools and caches of earlier cases not counted.
//
// The program lists its cases (honouring --benchmark_filter), then starts itself once per
// case with the filter narrowed to that case; the first case prints the context and the
// header, the others only their rows. Other arguments pass on to every case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

char const case_flag[] = "--orvex_case="; // --orvex_case=<index>,<name field width>
char const filter_flag[] = "--benchmark_filter=";

// The console report of one case, with its peak memory.
class CaseReporter : public benchmark::ConsoleReporter {
public:
    CaseReporter(bool first, std::size_t width)
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None), first_(first),
          width_(width) {}

    bool ReportContext(Context const& context) override {
        if (first_) ConsoleReporter::ReportContext(context);
        name_field_width_ = std::max(width_, context.name_field_width);
        printed_header_ = !first_;
        return true;
    }

    void ReportRuns(std::vector<Run> const& reports) override {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::vector<Run> runs = reports;
        for (Run& run : runs)
            run.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool first_;
    std::size_t width_;
};

// Runs the program with these arguments; its exit status. Standard output goes to `out`
// when given.
int Spawn(std::vector<std::string> const& arguments, std::string* out) {
    std::vector<char*> argv;
    for (std::string const& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        if (::pipe(pipe_fds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    }
    std::cout.flush();
    pid_t pid = 0;
    int const failed =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(pipe_fds[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            out->append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
    }
    if (failed) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The name as a filter that matches it alone.
std::string Exactly(std::string const& name) {
    std::string pattern = "^";
    for (char ch : name) {
        if (std::strchr(".[]{}()*+?^$|\\", ch)) pattern += '\\';
        pattern += ch;
    }
    return pattern + "$";
}

bool Starts(std::string const& text, char const* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

int RunCase(int argc, char** argv, std::string const& which) {
    std::size_t const comma = which.find(',');
    bool const first = which.substr(0, comma) == "0";
    std::size_t const width = comma == std::string::npos ? 0 : std::stoul(which.substr(comma + 1));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CaseReporter reporter(first, width);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> passed;
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (Starts(arg, case_flag)) {
            // The case's own process: the flag goes, the rest is Google Benchmark's.
            std::vector<char*> rest{argv[0]};
            for (int j = 1; j < argc; ++j)
                if (j != i) rest.push_back(argv[j]);
            rest.push_back(nullptr);
            return RunCase(argc - 1, rest.data(), arg.substr(std::strlen(case_flag)));
        }
        if (Starts(arg, filter_flag))
            filter = arg;
        else
            passed.push_back(arg);
    }
    for (std::string const& arg : passed)
        if (arg == "--help" || Starts(arg, "--benchmark_list_tests")) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            return 0;
        }

    std::string listing;
    std::vector<std::string> list{argv[0], "--benchmark_list_tests=true"};
    if (!filter.empty()) list.push_back(filter);
    if (Spawn(list, &listing) != 0) {
        std::cerr << argv[0] << ": cannot list the benchmarks\n";
        return 1;
    }
    std::vector<std::string> names;
    std::size_t width = 0;
    for (std::size_t from = 0, to; from < listing.size(); from = to + 1) {
        to = listing.find('\n', from);
        if (to == std::string::npos) to = listing.size();
        if (to > from) {
            names.push_back(listing.substr(from, to - from));
            width = std::max(width, names.back().size());
        }
    }
    int failures = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<std::string> run{argv[0],
                                     case_flag + std::to_string(i) + "," + std::to_string(width),
                                     filter_flag + Exactly(names[i])};
        run.insert(run.end(), passed.begin(), passed.end());
        if (Spawn(run, nullptr) != 0) {
            std::cerr << argv[0] << ": " << names[i] << " failed\n";
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
