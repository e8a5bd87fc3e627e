// figmerge on the failing heap (tests/support/FailingHeap.h), a build of the
// program in which the k-th allocation of the run fails, on whichever thread
// it comes. A whole merge, of the README's example and of a small generated
// pair (the second one gzipped, the output gzipped, so that a decompressor,
// a compressor and their pipes are about), runs once for every k up to the
// run's number of allocations, or for a spread sample of them, on one
// thread and on four. Each run must end in one of three ways:
// - exit status 1 with an error message at the end;
// - killed by SIGABRT right after the allocation report (or a string
//   stream's out-of-memory text), which stands on standard error once, whole
//   and last;
// - the run's own success, where the failure had a way round (a reading
//   thread that could not start, say), with the output and the messages of
//   a run that failed nothing.
// Never a crash, an escaping exception or a sanitizer's report (a leak
// included, for a run that exits); and nothing left behind: no temporary
// file beside the output, no pipe of the run in /var/tmp. An output is
// either not there or whole: a run may fail after it has put the whole
// model in place.
//
// The sample has FIGMERGE_TEST_ALLOCATION_FAILURES runs per case (default
// 100); "all" runs every k, as the CI's allocation-failure step does.
#include "FigmergeRun.h"
#include "GeneratedModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Built where the failing heap is (not in the thread sanitizer's build).
#ifdef FIGMERGE_FAILING_HEAP_PROGRAM
const char* const failingHeapProgram = FIGMERGE_FAILING_HEAP_PROGRAM;
#else
const char* const failingHeapProgram = nullptr;
#endif

using figmerge_test::FigmergeSandbox;
using figmerge_test::GeneratedModelShape;
using figmerge_test::generatedModelText;
using figmerge_test::readFile;
using figmerge_test::writeFile;

// The files of a merge, its command line and its output.
struct Merge {
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::vector<std::string> args;
    std::string output;
};

Merge exampleMerge() {
    Merge merge;
    for (const char* name : {"torso.mdl", "left_arm.mdl", "right_arm.mdl", "hat.mdl"})
        merge.files.emplace_back(name, readFile(std::string(FIGMERGE_EXAMPLES_DIR "/") + name));
    merge.args = {"./torso.mdl", "./left_arm.mdl", "100", "_L", "./right_arm.mdl", "200", "_R",
                  "./hat.mdl",   "300",            "_hat", "./merged.mdl"};
    merge.output = "merged.mdl";
    return merge;
}

// The text gzipped, as the gzip program writes it without a name or time.
std::string gzipped(const std::string& text) {
    const figmerge_test::TempDir temp;
    const std::string plain = temp.file("model.mdl");
    if (!writeFile(plain, text) || std::system(("gzip -n -q " + plain).c_str()) != 0)
        throw std::runtime_error("gzip failed");
    return readFile(plain + ".gz");
}

Merge generatedPair() {
    GeneratedModelShape shape;
    shape.bodies = 5;
    shape.largeBodies = 1;
    shape.smallBodyTriangles = 20;
    shape.largeBodyTriangles = 300;
    shape.seed = 41;
    Merge merge;
    merge.files.emplace_back("first.mdl", generatedModelText(shape));
    shape.seed = 42;
    merge.files.emplace_back("second.mdl.gz", gzipped(generatedModelText(shape)));
    merge.args = {"./first.mdl", "./second.mdl.gz", "100", "_B", "./out.mdl.gz"};
    merge.output = "out.mdl.gz";
    return merge;
}

struct Case {
    const char* name;
    Merge (*merge)();
    int cores;  // that each run may use; its pool has as many threads
};

// What one run left: how it ended, what it printed, its files.
struct RunOutcome {
    long failing = 0;  // the allocation that failed; 0 for none
    pid_t pid = 0;
    int waitStatus = 0;
    bool hung = false;
    std::string err;
    std::set<std::string> files;  // in the working directory, the inputs and the run's own streams aside
    bool outputThere = false;
    std::string output;
    std::vector<std::string> pipes;  // of this run, still in /var/tmp
};

// The pipes that the process made in /var/tmp since it started, named
// "<prefix><instance>.<pid>" in directories of their own
// (toolkit/streams/KtCompFStream.h); an older one is another process's of
// the same number.
std::vector<std::string> pipesOf(pid_t pid, const timespec& started) {
    std::vector<std::string> found;
    std::error_code error;
    const std::string ending = "." + std::to_string(pid);
    for (const auto& dir : std::filesystem::directory_iterator("/var/tmp", error)) {
        if (dir.path().filename().string().rfind("compstream.", 0) != 0) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path(), error)) {
            const std::string name = entry.path().filename().string();
            struct stat info;
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
                lstat(entry.path().c_str(), &info) == 0 &&
                (info.st_ctim.tv_sec > started.tv_sec ||
                 (info.st_ctim.tv_sec == started.tv_sec && info.st_ctim.tv_nsec >= started.tv_nsec)))
                found.push_back(entry.path().string());
        }
    }
    return found;
}

// Runs the merge in a working directory of its own, the given allocation
// failing; a run still going after two minutes is killed and called hung.
RunOutcome runMerge(const Merge& merge, long failing, const std::string& countFile = "") {
    FigmergeSandbox sandbox;
    sandbox.setProgram(failingHeapProgram);
    for (const auto& [name, contents] : merge.files)
        if (!writeFile(sandbox.file(name), contents)) throw std::runtime_error("cannot write " + name);
    std::vector<std::string> env{"FIGMERGE_TEST_FAILING_ALLOCATION=" + std::to_string(failing)};
    if (!countFile.empty()) env.push_back("FIGMERGE_TEST_ALLOCATION_COUNT=" + countFile);
    RunOutcome run;
    run.failing = failing;
    timespec started;
    clock_gettime(CLOCK_REALTIME, &started);
    run.pid = sandbox.start(merge.args, "", env);
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        const pid_t ended = waitpid(run.pid, &run.waitStatus, WNOHANG);
        if (ended == run.pid) break;
        if (ended < 0 || std::chrono::steady_clock::now() > giveUpAt) {
            run.hung = true;
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &run.waitStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.err = readFile(sandbox.file(".stderr"));
    std::set<std::string> ignored{".stdin", ".stdout", ".stderr", "data"};
    for (const auto& [name, contents] : merge.files) ignored.insert(name);
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.path())) {
        const std::string name = entry.path().filename().string();
        if (ignored.count(name) == 0) run.files.insert(name);
    }
    run.outputThere = run.files.erase(merge.output) > 0;
    if (run.outputThere) run.output = readFile(sandbox.file(merge.output));
    run.pipes = pipesOf(run.pid, started);
    return run;
}

// The tail of a text, for a failure message.
std::string tail(const std::string& text) {
    return text.size() > 600 ? "..." + text.substr(text.size() - 600) : text;
}

// Why the run did not end as a run out of memory must, or "" when it did.
std::string misfit(const RunOutcome& run, const RunOutcome& clean) {
    if (run.hung) return "still running after two minutes";
    for (const char* sign : {"Sanitizer", "runtime error", "terminate called", "Fatal glibc error"})
        if (run.err.find(sign) != std::string::npos) return std::string("standard error shows \"") + sign + "\"";
    if (!run.files.empty()) return "left " + *run.files.begin() + " beside the output";
    if (!run.pipes.empty()) return "left the pipe " + run.pipes.front();
    if (run.outputThere && run.output != clean.output) return "left an output that is not the whole model";
    if (WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 0) {
        if (!run.outputThere) return "succeeded without an output";
        if (run.err != clean.err) return "succeeded with other messages than a run that failed nothing";
        return "";
    }
    if (WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 1) {
        // The messages at the end, the newest first: an error on top.
        if (run.err.find("\nERROR: ") == std::string::npos) return "exit status 1 without an error message";
        return "";
    }
    if (WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == SIGABRT) {
        static const char* const texts[] = {
            "\nUnable to allocate memory!\nAttempted to allocate ",
            "\nUnable to increase stream buffer size, aborting.\n",
            "\nUnable to allocate stream buffer, aborting.\n",
        };
        std::size_t reports = 0;
        for (const char* text : texts)
            for (std::size_t at = 0; (at = run.err.find(text, at)) != std::string::npos; ++at) ++reports;
        static const std::regex endsWithAReport(
            "(\nUnable to allocate memory!\nAttempted to allocate [0-9]+ elements, total size: [0-9]+\\.\n\n|"
            "\nUnable to increase stream buffer size, aborting\\.\n|"
            "\nUnable to allocate stream buffer, aborting\\.\n)$");
        if (reports != 1 || !std::regex_search(run.err, endsWithAReport))
            return "aborted without the report standing once and last";
        return "";
    }
    if (WIFSIGNALED(run.waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(run.waitStatus));
    return "exit status " + std::to_string(WEXITSTATUS(run.waitStatus));
}

// The allocations whose failure the runs try: every one, or a sample spread
// evenly from the first to the last.
std::vector<long> failingAllocations(long count) {
    const char* setting = std::getenv("FIGMERGE_TEST_ALLOCATION_FAILURES");
    const std::string wanted = setting ? setting : "100";
    std::vector<long> chosen;
    if (wanted == "all") {
        for (long k = 1; k <= count; ++k) chosen.push_back(k);
        return chosen;
    }
    const long samples = std::max(2L, std::atol(wanted.c_str()));
    for (long i = 0; i < samples; ++i) chosen.push_back(1 + i * (count - 1) / (samples - 1));
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

int coresThisProcessMayUse() {
    cpu_set_t cores;
    sched_getaffinity(0, sizeof cores, &cores);
    return std::max(CPU_COUNT(&cores), 1);
}

// Limits the calling thread, and the runs it starts, to count cores from
// the first'th of those the process may use on (wrapping round).
void useCoresFrom(int first, int count, const cpu_set_t& processCores) {
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &processCores)) cores.push_back(cpu);
    cpu_set_t mine;
    CPU_ZERO(&mine);
    for (int i = 0; i < count; ++i) CPU_SET(cores[static_cast<std::size_t>(first + i) % cores.size()], &mine);
    sched_setaffinity(0, sizeof mine, &mine);
}

class FigmergeAllocationFailure : public testing::TestWithParam<Case> {};

TEST_P(FigmergeAllocationFailure, EndsEveryRunAsARunOutOfMemoryMustEnd) {
    if (!failingHeapProgram) GTEST_SKIP() << "The thread sanitizer's build has no failing heap to run figmerge on.";
    const Case& param = GetParam();
    const int available = coresThisProcessMayUse();
    if (param.cores > 1 && available == 1)
        GTEST_SKIP() << "This process may use one core, so no run of figmerge gets a pool of several threads.";
    const int cores = std::min(param.cores, available);
    cpu_set_t processCores;
    sched_getaffinity(0, sizeof processCores, &processCores);
    const Merge merge = param.merge();

    // A run that fails nothing: its output, its messages and its count.
    const figmerge_test::TempDir counts;
    RunOutcome clean;
    {
        useCoresFrom(0, cores, processCores);
        clean = runMerge(merge, 0, counts.file("count"));
        sched_setaffinity(0, sizeof processCores, &processCores);
    }
    ASSERT_TRUE(WIFEXITED(clean.waitStatus) && WEXITSTATUS(clean.waitStatus) == 0) << clean.err;
    ASSERT_TRUE(clean.outputThere);
    ASSERT_TRUE(clean.files.empty());
    const long count = std::atol(readFile(counts.file("count")).c_str());
    ASSERT_GT(count, 100) << "the failing heap counted too few allocations";

    // The runs go side by side, each worker's on cores of their own.
    const std::vector<long> failing = failingAllocations(count);
    const int workers = std::max(1, std::min(8, available / 2));
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> misfits;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            useCoresFrom(w * cores, cores, processCores);
            for (std::size_t i; (i = next.fetch_add(1)) < failing.size();) {
                const RunOutcome run = runMerge(merge, failing[i]);
                const std::string why = misfit(run, clean);
                if (why.empty()) continue;
                const std::lock_guard<std::mutex> lock(mutex);
                misfits.push_back("allocation " + std::to_string(run.failing) + ": " + why + "\n" + tail(run.err));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::sort(misfits.begin(), misfits.end());
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " of " << failing.size() << " runs (of " << count
                                 << " allocations) ended otherwise; the first:\n"
                                 << (misfits.empty() ? "" : misfits.front());
}

const Case cases[] = {
    {"ExamplesOnOneThread", exampleMerge, 1},
    {"ExamplesOnFourThreads", exampleMerge, 4},
    {"GeneratedPairOnOneThread", generatedPair, 1},
    {"GeneratedPairOnFourThreads", generatedPair, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, FigmergeAllocationFailure, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
