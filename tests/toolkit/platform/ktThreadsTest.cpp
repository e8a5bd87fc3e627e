#include "toolkit/platform/ktThreads.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// Every signal that ends a run, as the signal handlers answer them.
const int endingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

sigset_t currentMask() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

std::vector<int> blockedOf(const sigset_t& mask) {
    std::vector<int> blocked;
    for (int signalNumber = 1; signalNumber < SIGRTMIN; ++signalNumber)
        if (sigismember(&mask, signalNumber) == 1) blocked.push_back(signalNumber);
    return blocked;
}

// Runs the test with only SIGWINCH blocked in the test's thread, then gives
// that thread its mask back.
class ThreadMaskTest : public testing::Test {
protected:
    void SetUp() override {
        sigset_t onlyWinch;
        sigemptyset(&onlyWinch);
        sigaddset(&onlyWinch, SIGWINCH);
        pthread_sigmask(SIG_SETMASK, &onlyWinch, &saved_);
    }
    void TearDown() override { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

    // The signals blocked: the caller's own and the ending ones.
    static std::vector<int> withEndingSignals() {
        sigset_t mask = currentMask();
        for (int ending : endingSignals) sigaddset(&mask, ending);
        return blockedOf(mask);
    }

private:
    sigset_t saved_;
};

TEST_F(ThreadMaskTest, StartedThreadBlocksTheEndingSignalsFromItsStartAndTheCallerKeepsItsMask) {
    const std::vector<int> callerBefore = blockedOf(currentMask());
    std::vector<int> inThread;
    std::thread thread = ktStartThread([&inThread](int) { inThread = blockedOf(currentMask()); }, 7);
    EXPECT_EQ(blockedOf(currentMask()), callerBefore);
    thread.join();
    EXPECT_EQ(inThread, withEndingSignals());
    EXPECT_EQ(callerBefore, std::vector<int>{SIGWINCH});
}

TEST_F(ThreadMaskTest, ThreadThatBlocksThemOnEntryKeepsWhatItHadBlocked) {
    std::vector<int> inThread;
    std::thread thread([&inThread] {
        ktBlockEndingSignals();
        inThread = blockedOf(currentMask());
    });
    thread.join();
    EXPECT_EQ(inThread, withEndingSignals());
    EXPECT_EQ(blockedOf(currentMask()), std::vector<int>{SIGWINCH});
}

}  // namespace
