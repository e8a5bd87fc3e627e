// Runs every registered benchmark, or those whose name contains the argument,
// at each of its scales; --list prints the names and --help the usage.
#include "Bench.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace bench {

// The vector is built on the first call, so a registration made while another file's globals are
// being initialised, such as callsRegistered, finds it ready whatever order the files are
// initialised in.
static std::vector<Benchmark>& registry() {
    static std::vector<Benchmark> benchmarks;
    return benchmarks;
}

bool registerBenchmark(Benchmark benchmark) {
    registry().push_back(std::move(benchmark));
    return true;
}

static std::vector<ChildWork>& childWorks() {
    static std::vector<ChildWork> works;
    return works;
}

bool registerBenchmark(ChildWork work) {
    childWorks().push_back(std::move(work));
    return true;
}

// A steady clock does not jump when the system time is set, but its zero point is arbitrary, so
// only the difference of two calls means anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// This is the high-water mark of this process alone: it never falls between benchmarks, and the
// growth calls' fresh processes are not in it, which is why their rows carry a peak of their own.
double peakMemoryMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // ru_maxrss is in kB on Linux
}

}  // namespace bench

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: figmerge_bench [name]\n"
                 "       figmerge_bench --list\n"
                 "       figmerge_bench --help\n"
                 "Runs every benchmark, or those whose name contains the given text, each at\n"
                 "its scales, and prints one line per scale: the time, the input size and\n"
                 "speed where it has one, the time against the first scale's, then the peak\n"
                 "memory of the whole run. --list prints the benchmarks' names, one a line.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before the argc > 2 test, which would turn a child run away. For "--child
    // growth-call FIGURES NAME N" argc is 6, so the work gets argc 3 and its argv[0] is FIGURES,
    // not a program name.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        for (const bench::ChildWork& work : bench::childWorks())
            if (work.name == argv[2]) return work.run(argc - 3, argv + 3);
        std::fprintf(stderr, "no child work named %s\n", argv[2]);
        return 2;
    }
    if (argc > 2) {
        printUsage(stderr);
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const bench::Benchmark& benchmark : bench::registry()) std::printf("%s\n", benchmark.name.c_str());
        return 0;
    }
    const char* filter = argc > 1 ? argv[1] : nullptr;
    bool anyRun = false;
    for (const bench::Benchmark& benchmark : bench::registry()) {
        if (filter && !std::strstr(benchmark.name.c_str(), filter)) continue;
        anyRun = true;
        double firstSeconds = 0;
        for (std::size_t i = 0; i < benchmark.scales.size(); ++i) {
            int scale = benchmark.scales[i];
            bench::Result result = benchmark.run(scale);
            // A failed first scale leaves 0 here, which keeps the later scales from printing a
            // ratio against it. With 0.050 s at scale 1 and 0.400 s at scale 8, the second row
            // shows 8.00.
            if (i == 0) firstSeconds = result.failed ? 0 : result.seconds;
            std::printf("%-40s x%-2d %9.3f s", benchmark.name.c_str(), scale, result.seconds);
            if (result.megabytes > 0)
                std::printf("  %8.1f MB  %8.1f MB/s", result.megabytes, result.megabytes / result.seconds);
            if (i > 0 && firstSeconds > 0 && !result.failed)
                std::printf("  time ratio %.2f", result.seconds / firstSeconds);
            if (!result.note.empty()) std::printf("  %s", result.note.c_str());
            std::printf("\n");
            // Output to a pipe or file is buffered, so without the flush finished rows would stay
            // unseen during a long run.
            std::fflush(stdout);
        }
    }
    if (filter && !anyRun) {
        std::fprintf(stderr, "No benchmark name contains \"%s\"; figmerge_bench --list prints the names.\n", filter);
        return 2;
    }
    std::printf("peak memory %.1f MB\n", bench::peakMemoryMB());
    return 0;
}
