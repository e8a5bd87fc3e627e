#include "toolkit/platform/ktCleanup.h"

#include "support/TestSupport.h"
#include "toolkit/platform/ktSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using figmerge_test::TempDir;
using figmerge_test::writeFile;

namespace {

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

TEST(ktCleanupNow, RemovesListedFilesAndThenTheirDirectories) {
    TempDir temp;
    const std::string dir = temp.file("pipes");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string inDir = dir + "/pipe";
    const std::string listed = temp.file("listed");
    const std::string takenOut = temp.file("taken-out");
    for (const std::string& file : {inDir, listed, takenOut}) ASSERT_TRUE(writeFile(file, "x"));
    // The directory is listed first, yet goes only once its file has.
    const int entries[] = {ktCleanupAddDirectory(dir.c_str()), ktCleanupAddFile(inDir.c_str()),
                           ktCleanupAddFile(listed.c_str()), ktCleanupAddFile(takenOut.c_str())};
    for (int entry : entries) ASSERT_GE(entry, 0);
    ktCleanupRemove(entries[3]);

    ktCleanupNow();
    EXPECT_FALSE(exists(dir));
    EXPECT_FALSE(exists(listed));
    EXPECT_TRUE(exists(takenOut));
    for (int entry : entries) ktCleanupRemove(entry);
}

TEST(ktCleanupNow, EndsListedProcesses) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) pause();
    }
    const int entry = ktCleanupAddProcess(child);
    ASSERT_GE(entry, 0);
    ktCleanupNow();
    // Out of the table before the wait, as its owner does it.
    ktCleanupRemove(entry);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(ktCleanupAdd, RefusesWhatTheTableCannotHold) {
    EXPECT_EQ(ktCleanupAddFile(std::string(PATH_MAX, 'x').c_str()), -1);
    EXPECT_EQ(ktCleanupAddFile(nullptr), -1);
    EXPECT_EQ(ktCleanupAddProcess(0), -1);
    std::vector<int> entries;
    for (int entry; (entry = ktCleanupAddFile("/nonexistent/full")) >= 0;) entries.push_back(entry);
    EXPECT_GE(entries.size(), 64u);
    // A freed entry is there to be taken again.
    ktCleanupRemove(entries.back());
    const int again = ktCleanupAddFile("/nonexistent/again");
    EXPECT_EQ(again, entries.back());
    entries.back() = again;
    for (int entry : entries) ktCleanupRemove(entry);
}

TEST(ktCleanupAdd, GivesEachEntryToOneThreadAtATime) {
    // Each thread holds a few entries at once; an entry handed out twice
    // shows as a holder already recorded.
    constexpr int entryLimit = 1024;
    std::vector<std::atomic<int>> holders(entryLimit);
    std::atomic<int> doubleHandouts{0};
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        // Cleaning on another thread meanwhile removes nothing that exists.
        while (!stop) ktCleanupNow();
    });
    std::vector<std::thread> threads;
    for (int thread = 1; thread <= 8; ++thread) {
        threads.emplace_back([&, thread] {
            const std::string path = "/nonexistent/thread" + std::to_string(thread);
            for (int round = 0; round < 2000; ++round) {
                int held[3];
                for (int& entry : held) {
                    entry = ktCleanupAddFile(path.c_str());
                    if (entry >= 0 && holders[entry].exchange(thread) != 0) ++doubleHandouts;
                }
                for (int entry : held) {
                    if (entry < 0) continue;
                    holders[entry] = 0;
                    ktCleanupRemove(entry);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    stop = true;
    cleaner.join();
    EXPECT_EQ(doubleHandouts, 0);
}

TEST(ktCleanupNow, ActsOnAnEntryAsTheKindItIsListedAs) {
    // A file listed as a directory and a directory listed as a file: the
    // action of its own kind fails on each, the other kind's would remove
    // it. One entry is listed as each in turn while cleanups run, so that a
    // cleanup meets entries that change kind under it.
    TempDir temp;
    const std::string file = temp.file("file");
    const std::string dir = temp.file("dir");
    ASSERT_TRUE(writeFile(file, "x"));
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        while (!stop) ktCleanupNow();
    });
    for (int round = 0; round < 200000 && exists(file) && exists(dir); ++round) {
        ktCleanupRemove(ktCleanupAddDirectory(file.c_str()));
        ktCleanupRemove(ktCleanupAddFile(dir.c_str()));
    }
    stop = true;
    cleaner.join();
    EXPECT_TRUE(exists(file));
    EXPECT_TRUE(exists(dir));
}

void hostHandler(int) {
    ktCleanupNow();
    _exit(3);
}

TEST(ktCleanupNow, ChainsFromAHostsOwnHandler) {
    TempDir temp;
    const std::string file = temp.file("temporary");
    ASSERT_TRUE(writeFile(file, "x"));
    const int entry = ktCleanupAddFile(file.c_str());
    ASSERT_GE(entry, 0);
    EXPECT_EXIT(
        {
            signal(SIGUSR1, hostHandler);
            raise(SIGUSR1);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_FALSE(exists(file));
    ktCleanupRemove(entry);
}

TEST(ktSignalHandler, RemovesWhatTheCleanupTableHoldsBeforeAborting) {
    TempDir temp;
    const std::string file = temp.file("temporary");
    ASSERT_TRUE(writeFile(file, "x"));
    const int entry = ktCleanupAddFile(file.c_str());
    ASSERT_GE(entry, 0);
    EXPECT_EXIT(ktSignalHandler(SIGTERM), testing::KilledBySignal(SIGABRT), "^signal caught: \nTerminated\n$");
    EXPECT_FALSE(exists(file));
    ktCleanupRemove(entry);
}

void exitWithFour(int) { _exit(4); }

// An ending signal that comes while held is told of only when the mask the
// holder restores lets it through and its action is not to ignore it (as
// under nohup or in a background job): the process then takes it as the
// holder goes. An ignored one is dropped then, and the run goes on.
TEST(KtCleanupSignalsHeld, TellsOfAnEndingSignalTakenAsTheHolderGoes) {
    EXPECT_EXIT(
        {
            signal(SIGUSR1, exitWithFour);
            signal(SIGHUP, SIG_IGN);
            sigset_t usr2;
            sigemptyset(&usr2);
            sigaddset(&usr2, SIGUSR2);
            pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
            bool none = false;
            {
                const KtCleanupSignalsHeld held;
                none = held.endingSignalWaits();
            }
            bool heldBackBefore = false;
            {
                const KtCleanupSignalsHeld held;
                raise(SIGUSR2);
                heldBackBefore = held.endingSignalWaits();
            }
            bool ignored = false;
            {
                const KtCleanupSignalsHeld held;
                raise(SIGHUP);
                ignored = held.endingSignalWaits();
            }
            const KtCleanupSignalsHeld held;
            raise(SIGUSR1);
            std::fprintf(stderr, "none %d, held back before %d, ignored %d, came while held %d\n", none,
                         heldBackBefore, ignored, held.endingSignalWaits());
        },
        testing::ExitedWithCode(4), "^none 0, held back before 0, ignored 0, came while held 1\n$");
}

}  // namespace
