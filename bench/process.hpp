// What a benchmark process holds in memory, and a scratch directory of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace bench_process {

// What the process holds in memory now, in bytes.
inline std::size_t Resident() {
    long pages = 0, resident = 0;
    if (std::FILE* const statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The most the process has held in memory, in bytes.
inline std::size_t PeakResident() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// A directory of the run's own, removed at exit.
struct ScratchDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvex-bench-" + std::to_string(::getpid()));
    ScratchDir() { std::filesystem::create_directories(path); }
    ~ScratchDir() { std::filesystem::remove_all(path); }
};

inline std::filesystem::path const& Scratch() {
    static ScratchDir const dir;
    return dir.path;
}

} // namespace bench_process
