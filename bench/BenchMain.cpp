// Runs every registered benchmark, or those whose name contains the first
// argument, at each of its scales.
#include "Bench.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace bench {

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

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double peakMemoryMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // ru_maxrss is in kB on Linux
}

}  // namespace bench

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        for (const bench::ChildWork& work : bench::childWorks())
            if (work.name == argv[2]) return work.run(argc - 3, argv + 3);
        std::fprintf(stderr, "no child work named %s\n", argv[2]);
        return 2;
    }
    const char* filter = argc > 1 ? argv[1] : nullptr;
    for (const bench::Benchmark& benchmark : bench::registry()) {
        if (filter && !std::strstr(benchmark.name.c_str(), filter)) continue;
        double firstSeconds = 0;
        for (std::size_t i = 0; i < benchmark.scales.size(); ++i) {
            int scale = benchmark.scales[i];
            bench::Result result = benchmark.run(scale);
            if (i == 0) firstSeconds = result.seconds;
            std::printf("%-40s x%-2d %9.3f s", benchmark.name.c_str(), scale, result.seconds);
            if (result.megabytes > 0)
                std::printf("  %8.1f MB  %8.1f MB/s", result.megabytes, result.megabytes / result.seconds);
            if (i > 0 && firstSeconds > 0) std::printf("  time ratio %.2f", result.seconds / firstSeconds);
            if (!result.note.empty()) std::printf("  %s", result.note.c_str());
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    std::printf("peak memory %.1f MB\n", bench::peakMemoryMB());
    return 0;
}
