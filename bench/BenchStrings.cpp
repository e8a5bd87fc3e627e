// Reading and tokenising text through KtStr: a keyword-file-like text of
// about 100 MB per scale read line by line and cut into tokens, and one long
// line read whole and eaten from the front, so that appends and front
// consumption show linear growth.
#include "Bench.h"
#include "BenchSupport.h"

#include "toolkit/streams/KtSStream.h"
#include "toolkit/strings/KtStr.h"

#include <cstdio>
#include <string>

namespace {

// A deterministic text of keyword lines, numbers and comments, with an
// occasional CRLF line end, of at least the given size.
std::string generateText(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 128);
    bench::Numbers random(12345u);
    auto next = [&random] { return random.next() & 0xffff; };
    char line[160];
    for (long index = 0; text.size() < bytes; ++index) {
        int length = 0;
        switch (index % 5) {
        case 0:
            length = std::snprintf(line, sizeof line, "# vertex block %ld\n", index);
            break;
        case 1:
            length = std::snprintf(line, sizeof line, "  POSITION: %u.%03u -%u.%03u %u.%03u\r\n", next() % 100,
                                   next() % 1000, next() % 100, next() % 1000, next() % 100, next() % 1000);
            break;
        default:
            length = std::snprintf(line, sizeof line, "\tFLEX: body%u %u.%02u\tweight %u %u %u\n", next() % 40,
                                   next() % 10, next() % 100, next(), next(), next());
            break;
        }
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

bench::Result readAndTokenise(int scale) {
    const std::string text = generateText(static_cast<std::size_t>(scale) * 100 * 1000 * 1000);
    double start = bench::now();
    KtISStream in(text.c_str());
    KtStr line;
    long lines = 0, tokens = 0, characters = 0;
    for (line.readLine(in); !line.isNull(); line.readLine(in)) {
        ++lines;
        line.trimLeft();
        for (KtStr token = line.popToken(" \t"); !token.isNull(); token = line.popToken(" \t")) {
            ++tokens;
            characters += token.length();
        }
    }
    double seconds = bench::now() - start;
    char note[128];
    std::snprintf(note, sizeof note, "%ld lines, %ld tokens, %ld token characters", lines, tokens, characters);
    return {seconds, static_cast<double>(text.size()) / 1e6, note};
}

bench::Result readOneLongLine(int scale) {
    // One line of 20 MB per scale: readLine appends it piece by piece, then
    // popToken eats it from the front token by token.
    std::string text;
    const std::size_t bytes = static_cast<std::size_t>(scale) * 20 * 1000 * 1000;
    text.reserve(bytes + 16);
    for (long i = 0; text.size() < bytes; ++i) text += std::to_string(i % 100000) + ' ';
    text += '\n';

    double start = bench::now();
    KtISStream in(text.c_str());
    KtStr line;
    line.readLine(in);
    long tokens = 0;
    for (KtStr token = line.popToken(" "); !token.isNull(); token = line.popToken(" ")) ++tokens;
    double seconds = bench::now() - start;
    char note[64];
    std::snprintf(note, sizeof note, "%ld tokens", tokens);
    return {seconds, static_cast<double>(text.size()) / 1e6, note};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"strings/readLine+popToken text", {1, 2}, readAndTokenise});
BENCHMARK_REGISTER(bench::Benchmark{"strings/one long line", {1, 2}, readOneLongLine});
