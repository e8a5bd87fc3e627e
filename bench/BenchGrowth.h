// The fresh processes of the growth benchmarks: a program run on one core
// under a time bound (BenchGrowth.cpp), and the note its row prints. The
// figmerge shapes run the figmerge program this way, the library calls
// (BenchGrowthCalls.cpp) this program's own child work.
#pragma once

#include <string>
#include <vector>

namespace bench {

// How one run on one core went.
struct GrowthRun {
    double seconds = 0;     // wall time, from the start to the end of the process
    double cpuSeconds = 0;  // its user and system time
    long peakKb = 0;        // its peak resident set
    // "ended ok", "ended with exit status 1", "ended by signal 9 (Killed)",
    // "ended after the time bound of 300 s", or "ended without a report".
    std::string ended = "ended without a report";

    [[nodiscard]] bool ok() const { return ended == "ended ok"; }
};

// Runs args[0] with the arguments after it in a fresh process on the first
// core this process may use, its standard input from /dev/null, its standard
// output dropped and its standard error into the file errorsPath; a run that
// outlasts the time bound is ended.
GrowthRun runOnOneCore(const std::vector<std::string>& args, const std::string& errorsPath);

// "n 8000, cpu 0.051 s, peak 9 MB".
std::string growthNote(int n, double cpuSeconds, long peakKb);

// The first line of an error or a warning that a program printed in the
// message-list form into the file, or empty.
std::string firstMessageLine(const std::string& errorsPath);

}  // namespace bench
