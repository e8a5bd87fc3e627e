#include "toolkit/platform/ktHeap.h"

#include "support/TestSupport.h"
#include "toolkit/platform/ktCleanup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using figmerge_test::TempDir;
using figmerge_test::writeFile;

namespace {

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// One report, whole and last, after whatever the other threads wrote before.
const char* const oneReportLast =
    "^(noise\n)*"
    "\nUnable to allocate memory!\nAttempted to allocate [0-9]+ elements, total size: [0-9]+\\.\n\n$";

// Several threads fail at once while another writes to standard error: one
// text appears, nothing after it, and the run's temporary file is gone.
TEST(ktEndWithAllocationReportDeathTest, ThreadsFailingAtOnceGiveOneReportLastAndRemoveTheRunsFiles) {
    // The child is a fork of this process (which has no thread of its own
    // yet), so that it lists the file made here.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir temp;
    const std::string temporary = temp.file(".out.mdl.XXXXXX");
    ASSERT_TRUE(writeFile(temporary, "partial model"));
    const auto failTogether = [&temporary] {
        const int entry = ktCleanupAddFile(temporary.c_str());
        if (entry < 0) _exit(2);
        std::atomic<bool> go{false};
        std::thread noise([&go] {
            while (!go.load()) std::this_thread::yield();
            for (;;) (void)!write(STDERR_FILENO, "noise\n", 6);
        });
        std::vector<std::thread> failing;
        for (int i = 1; i <= 8; ++i) {
            failing.emplace_back([&go, i] {
                while (!go.load()) std::this_thread::yield();
                ktEndWithAllocationReport(i, 40u * static_cast<unsigned>(i));
            });
        }
        go.store(true);
        for (;;) pause();
    };
    EXPECT_EXIT(failTogether(), testing::KilledBySignal(SIGABRT), oneReportLast);
    EXPECT_FALSE(exists(temporary));
}

}  // namespace
