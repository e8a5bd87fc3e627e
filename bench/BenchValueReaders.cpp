// Reading numbers off one long keyword value: a value of about 20 MB per
// scale of point coordinates read with ktReadPointList, and of integers read
// with ktReadInt, so that taking items off the front shows linear growth.
#include "Bench.h"
#include "BenchSupport.h"

#include "math/ktPointReaders.h"
#include "toolkit/syntax/ktValueReaders.h"

#include <cstdio>
#include <string>

namespace {

// Numbers separated by blanks, at least the given size; with fractions
// three at a time, so that they make whole points.
std::string generateNumbers(std::size_t bytes, bool fractions) {
    std::string text;
    text.reserve(bytes + 64);
    bench::Numbers random(12345u);
    auto next = [&random] { return random.next(); };
    char numbers[64];
    while (text.size() < bytes) {
        const int length =
            fractions ? std::snprintf(numbers, sizeof numbers, "%u.%03u -%u.%03u %u.%03u ", next() % 1000,
                                      next() % 1000, next() % 1000, next() % 1000, next() % 1000, next() % 1000)
                      : std::snprintf(numbers, sizeof numbers, "%d ", static_cast<int>(next()) - 8000000);
        text.append(numbers, static_cast<std::size_t>(length));
    }
    return text;
}

bench::Result readPoints(int scale) {
    const std::string text = generateNumbers(static_cast<std::size_t>(scale) * 20 * 1000 * 1000, true);
    KtStr value(text.c_str());
    KtList<KtPoint> points;
    const double start = bench::now();
    const bool ok = ktReadPointList(value, points);
    const double seconds = bench::now() - start;
    char note[64];
    std::snprintf(note, sizeof note, "%d points%s", points.count, ok ? "" : ", failed");
    return {seconds, static_cast<double>(text.size()) / 1e6, note};
}

bench::Result readInts(int scale) {
    const std::string text = generateNumbers(static_cast<std::size_t>(scale) * 20 * 1000 * 1000, false);
    KtStr value(text.c_str());
    long count = 0;
    long long sum = 0;
    const double start = bench::now();
    int number = 0;
    while (ktReadInt(value, &number)) {
        ++count;
        sum += number;
    }
    const double seconds = bench::now() - start;
    ktGlobalMessages.clear();  // the end of the value reports "Invalid integer value."
    char note[64];
    std::snprintf(note, sizeof note, "%ld integers, sum %lld", count, sum);
    return {seconds, static_cast<double>(text.size()) / 1e6, note};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"syntax/ktReadPointList one value", {1, 2}, readPoints});
BENCHMARK_REGISTER(bench::Benchmark{"syntax/ktReadInt one value", {1, 2}, readInts});
