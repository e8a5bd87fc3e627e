// Appending to KtDArray one element at a time: 10 million ints and 10 million
// small records per scale, so that the hidden growth of the block shows as
// linear time.
#include "Bench.h"

#include "toolkit/containers/KtArray.h"

#include <string>

namespace {

struct Sample {
    float position[3];
    int bodyId;
};

const int appendsPerScale = 10 * 1000 * 1000;

bench::Result appendInts(int scale) {
    const int total = appendsPerScale * scale;
    double start = bench::now();
    KtDArray<int> array;
    for (int i = 0; i < total; ++i) array.append(i);
    double seconds = bench::now() - start;
    long long sum = 0;
    for (int i = 0; i < array.count; i += 1000) sum += array.data[i];
    return {seconds, 0, std::to_string(array.count) + " elements, checksum " + std::to_string(sum)};
}

bench::Result appendRecords(int scale) {
    const int total = appendsPerScale * scale;
    double start = bench::now();
    KtDArray<Sample> array;
    for (int i = 0; i < total; ++i) {
        float f = static_cast<float>(i);
        array.append(Sample{{f, f + 1, f + 2}, i % 64});
    }
    double seconds = bench::now() - start;
    long long sum = 0;
    for (int i = 0; i < array.count; i += 1000) sum += array.data[i].bodyId;
    return {seconds, 0, std::to_string(array.count) + " records, checksum " + std::to_string(sum)};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"KtDArray<int> append 10M", {1, 2}, appendInts});
BENCHMARK_REGISTER(bench::Benchmark{"KtDArray<record> append 10M", {1, 2}, appendRecords});
