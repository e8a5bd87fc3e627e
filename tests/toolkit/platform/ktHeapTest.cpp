#include "toolkit/platform/ktHeap.h"

#include "support/FailingHeap.h"
#include "support/TestSupport.h"
#include "toolkit/platform/ktCleanup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using figmerge_test::TempDir;
using figmerge_test::writeFile;

namespace {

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
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(ktAllocateOrEndDeathTest, AFailedBlockEndsTheRunWithTheReportForOneElementOfItsSize) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto failOnce = [] {
        const figmerge_test::FailingAllocations failing(0, 1);
        std::free(ktAllocateOrEnd(4096));
        std::free(ktAllocateAlignedOrEnd(4096, 64));
    };
    EXPECT_EXIT(failOnce(), testing::KilledBySignal(SIGABRT),
                "^\nUnable to allocate memory!\nAttempted to allocate 1 elements, total size: 4096\\.\n\n$");
#endif
}

// A step that reports "Insufficient memory." itself gets the failure as an
// exception, and the run goes on.
TEST(ktAllocateOrEnd, ThrowsWhereTheCallerTakesTheFailureItself) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    for (const bool aligned : {false, true}) {
        bool thrown = false;
        try {
            const KtAllocationFailureThrows reported;
            const figmerge_test::FailingAllocations failing(0, 1);
            std::free(aligned ? ktAllocateAlignedOrEnd(100, 64) : ktAllocateOrEnd(100));
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown) << (aligned ? "aligned" : "plain");
        void* block = aligned ? ktAllocateAlignedOrEnd(100, 64) : ktAllocateOrEnd(100);
        EXPECT_NE(block, nullptr);
        std::free(block);
    }
#endif
}

}  // namespace
