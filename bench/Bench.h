// A minimal benchmark registry. Each benchmark is a function that runs one
// workload at a given scale; the program runs it at scale 1 and 2 (or 1 and 4
// where the benchmark says so) and prints the times, so linear growth shows as
// a ratio close to the scale ratio.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Result {
    double seconds = 0;      // wall time of the measured work
    double megabytes = 0;    // input size in MB, 0 when not meaningful
    std::string note;        // one line of extra detail
    bool failed = false;     // the work did not succeed (the note says why): no time ratio is shown
};

struct Benchmark {
    std::string name;
    std::vector<int> scales;                  // e.g. {1, 2}
    std::function<Result(int scale)> run;
};

// Adds a benchmark to the program's list; used through BENCHMARK_REGISTER.
bool registerBenchmark(Benchmark benchmark);

// Work that a benchmark runs in a fresh process of its own, so that the
// process's figures (its peak memory above all) are the work's alone: the
// program started as "figmerge_bench --child <name> <arguments>" runs the
// work of that name and exits with its result.
struct ChildWork {
    std::string name;
    std::function<int(int argc, char** argv)> run;  // the arguments after the name
};

// Adds child work to the program's list; used through BENCHMARK_REGISTER.
bool registerBenchmark(ChildWork work);

// Seconds since an arbitrary start, from the monotonic clock.
double now();

// Peak resident set size of the process in MB.
double peakMemoryMB();

}  // namespace bench

#define BENCH_CONCAT_(a, b) a##b
#define BENCH_CONCAT(a, b) BENCH_CONCAT_(a, b)
#define BENCHMARK_REGISTER(...) \
    static const bool BENCH_CONCAT(benchRegistered_, __LINE__) = ::bench::registerBenchmark(__VA_ARGS__)
