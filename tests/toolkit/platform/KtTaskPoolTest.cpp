#include "toolkit/platform/KtTaskPool.h"

#include "support/FailingHeap.h"
#include "support/TaskPoolTestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPoolPrivate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

using platform_test::messageTexts;

namespace {

using figmerge_test::PoolSize;

TEST(ktTaskPoolSize, IsTheCoresThisProcessMayUseUnlessSet) {
    const int cores = figmerge_test::coresThisProcessMayUse();
    EXPECT_EQ(ktTaskPoolSize(), cores);
    {
        const PoolSize size(3);
        EXPECT_EQ(ktTaskPoolSize(), 3);
    }
    EXPECT_EQ(ktTaskPoolSize(), cores);
}

TEST(ktParallelFor, RunsEveryIndexOnceAtEverySize) {
    for (int threads : {1, 2, 4, 8}) {
        const PoolSize size(threads);
        std::vector<std::atomic<int>> runs(1000);
        ktParallelFor(runs.size(), [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " threads, " << i;
    }
}

TEST(ktParallelFor, WithOneThreadRunsInOrderOnTheCallingThread) {
    const PoolSize size(1);
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    ktParallelFor(5, [&](std::size_t i) {
        order.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(elsewhere);
}

// A pool of four on any machine. Where the process may use several cores,
// at least two of its threads take part; on one core the pool has no thread
// besides the caller's, and every task must still run.
TEST(ktParallelFor, RunsOnSeveralThreadsWhereTheProcessMayUseSeveralCores) {
    const PoolSize size(4);
    const int available = figmerge_test::threadsOfAPoolOf(4);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> waiting{0};
    std::vector<std::atomic<int>> runs(8);
    // Where there are two threads, each task waits (a while at most) for a
    // second one to start, so that both must take part.
    ktParallelFor(runs.size(), [&](std::size_t i) {
        runs[i].fetch_add(1);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        waiting.fetch_add(1);
        for (int spin = 0; available > 1 && spin < 2000 && waiting.load() < 2; ++spin)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    if (available == 1)
        GTEST_SKIP() << "This process may use one core, so the pool has no thread besides the caller's: "
                        "only that every task ran once is checked, not that several threads took part.";
    EXPECT_GE(threads.size(), 2u);
}

// A pool made while no thread can be started (none is left to the
// process) runs all its work on the calling thread, and the run goes on.
// Its size is one that no other test asks for, so that its pool is made
// here, whatever ran before in this process.
TEST(ktParallelFor, RunsEveryTaskOnTheCallerWhereThePoolCannotStartItsThreads) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    const PoolSize size(1001);
    {
        const figmerge_test::FailingThreadStarts noThreads;
        KtTaskGroup madeThePool;
        madeThePool.wait();
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    const auto onTheCaller = [&] {
        if (std::this_thread::get_id() != caller) elsewhere = true;
    };
    std::vector<std::atomic<int>> runs(64);
    ktParallelFor(runs.size(), [&](std::size_t i) {
        runs[i].fetch_add(1);
        onTheCaller();
    });
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    std::atomic<int> grouped{0};
    KtTaskGroup group;
    for (int i = 0; i < 10; ++i) {
        group.run([&] {
            grouped.fetch_add(1);
            onTheCaller();
        });
    }
    group.wait();
    EXPECT_EQ(grouped.load(), 10);
    EXPECT_FALSE(elsewhere.load()) << "a thread of the pool was started after all";
#endif
}

// In a host, whose allocations throw, starting a task allocates nothing
// once its group is made: with the heap giving nothing, each run lists its
// group for the pool however many groups are listed already (the pool's
// one thread is held in the first), and every task runs once.
TEST(KtTaskGroup, RunListsItsGroupWithoutAllocatingHoweverManyAreListed) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    const PoolSize size(2);
    if (figmerge_test::threadsOfAPoolOf(2) == 1)
        GTEST_SKIP() << "This process may use one core, so the pool has no thread and lists no work.";
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    KtTaskGroup holder;
    holder.run([&] {
        held = true;
        while (!release) std::this_thread::yield();
    });
    for (int spin = 0; !held && spin < 100000; ++spin) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(held.load()) << "the pool's thread did not take the first group's task";
    std::vector<std::unique_ptr<KtTaskGroup>> groups;
    for (int i = 0; i < 300; ++i) groups.push_back(std::make_unique<KtTaskGroup>());
    std::atomic<int> ran{0};
    const std::function<void()> task = [&ran] { ran.fetch_add(1); };
    int thrown = 0;
    {
        const figmerge_test::FailingAllocations noHeap(0, 0);
        for (const auto& group : groups) {
            try {
                group->run(task);
            } catch (const std::bad_alloc&) {
                ++thrown;
            }
        }
    }
    release = true;
    holder.wait();
    for (const auto& group : groups) group->wait();
    EXPECT_EQ(thrown, 0);
    EXPECT_EQ(ran.load(), 300);
#endif
}

// Thrown by the tasks of the next test: an exception that needs no heap.
struct TaskFailed {};

// In a host, whose allocations throw, a task that throws while the heap
// gives nothing: the tasks not begun are dropped without allocating,
// whichever thread meets the exception, and wait throws it.
TEST(KtTaskGroup, ATaskThatThrowsWhileTheHeapGivesNothingDropsTheTasksNotBegunAndWaitThrowsIt) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    for (int threads : {2, 4}) {
        const PoolSize size(threads);
        std::atomic<bool> go{false};
        std::atomic<int> begun{0};
        KtTaskGroup group;
        for (int i = 0; i < 100; ++i) {
            group.run([&] {
                while (!go) std::this_thread::yield();
                begun.fetch_add(1);
                throw TaskFailed{};
            });
        }
        bool caught = false;
        bool otherException = false;
        {
            const figmerge_test::FailingAllocations noHeap(0, 0);
            go = true;
            try {
                group.wait();
            } catch (const TaskFailed&) {
                caught = true;
            } catch (...) {
                otherException = true;
            }
        }
        EXPECT_TRUE(caught) << threads << " threads";
        EXPECT_FALSE(otherException) << threads << " threads";
        EXPECT_LT(begun.load(), 100) << threads << " threads";
    }
#endif
}

// Calls of the pool inside its tasks, at every size: each inner call runs
// every one of its tasks once, and the outer call ends after them.
TEST(ktParallelFor, CallsInsideTasksRunEveryInnerTaskOnce) {
    for (int threads : {1, 2, 4}) {
        const PoolSize size(threads);
        std::vector<std::atomic<int>> runs(40 * 30);
        ktParallelFor(40, [&](std::size_t outer) {
            KtTaskGroup group;
            for (std::size_t half = 0; half < 2; ++half) {
                group.run([&, outer, half] {
                    ktParallelFor(15, [&, outer, half](std::size_t inner) {
                        runs[outer * 30 + half * 15 + inner].fetch_add(1);
                    });
                });
            }
            group.wait();
        });
        for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " threads, " << i;
    }
}

// Threads of the caller's own calling the pool at once, each with loops,
// groups and an exception of its own: each gets its own results and its
// own exception.
TEST(ktParallelFor, CallsFromSeveralOutsideThreadsAtOnceKeepTheirOwnResults) {
    const PoolSize size(4);
    constexpr int kCallers = 8;
    std::vector<std::string> failures(kCallers);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
        callers.emplace_back([&failures, caller] {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::atomic<int>> runs(200);
                ktParallelFor(runs.size(), [&](std::size_t i) { runs[i].fetch_add(1); });
                std::atomic<int> grouped{0};
                KtTaskGroup group;
                for (int i = 0; i < 30; ++i) group.run([&grouped] { grouped.fetch_add(1); });
                group.wait();
                std::string thrown;
                try {
                    ktParallelFor(50, [caller](std::size_t i) {
                        if (i == 7) throw std::runtime_error("caller " + std::to_string(caller));
                    });
                } catch (const std::runtime_error& failure) {
                    thrown = failure.what();
                }
                for (std::size_t i = 0; i < runs.size(); ++i) {
                    if (runs[i].load() != 1) failures[caller] += "index " + std::to_string(i) + " ran twice or not; ";
                }
                if (grouped.load() != 30) failures[caller] += "a group task ran twice or not; ";
                if (thrown != "caller " + std::to_string(caller)) failures[caller] += "caught '" + thrown + "'; ";
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (int caller = 0; caller < kCallers; ++caller) EXPECT_EQ(failures[caller], "") << "caller " << caller;
}

TEST(KtTaskGroup, WaitsForEveryTaskItStarted) {
    for (int threads : {1, 4}) {
        const PoolSize size(threads);
        std::atomic<int> done{0};
        {
            KtTaskGroup group;
            for (int i = 0; i < 50; ++i) group.run([&done] { done.fetch_add(1); });
            group.wait();
            EXPECT_EQ(done.load(), 50);
            group.run([&done] { done.fetch_add(1); });
        }  // the destructor waits for the last one
        EXPECT_EQ(done.load(), 51) << threads << " threads";
    }
}

// A stage's own use of a group: the caller of wait gets what a task threw,
// and the group then goes without ending the process.
TEST(KtTaskGroup, WaitThrowsWhatATaskThrewAndTheGroupThenGoesQuietly) {
    for (int threads : {1, 4}) {
        const PoolSize size(threads);
        std::string caught;
        try {
            KtTaskGroup group;
            group.run([] { throw std::runtime_error("task failed"); });
            group.wait();
        } catch (const std::runtime_error& failure) {
            caught = failure.what();
        }
        EXPECT_EQ(caught, "task failed") << threads << " threads";
    }
}

TEST(ktParallelFor, ThrowsWhatATaskThrew) {
    for (int threads : {1, 4}) {
        const PoolSize size(threads);
        std::string caught;
        try {
            ktParallelFor(100, [](std::size_t i) {
                if (i == 37) throw std::runtime_error("task " + std::to_string(i));
            });
        } catch (const std::runtime_error& failure) {
            caught = failure.what();
        }
        EXPECT_EQ(caught, "task 37") << threads << " threads";
    }
}

// Sets ktAbortOnError for its scope.
class ErrorsAbort {
public:
    ErrorsAbort() { ktAbortOnError = true; }
    ~ErrorsAbort() { ktAbortOnError = false; }
    ErrorsAbort(const ErrorsAbort&) = delete;
    ErrorsAbort& operator=(const ErrorsAbort&) = delete;
};

TEST(ktTaskPoolSize, IsOneWhileErrorsAbortSoThatTasksRunInOrderOnTheCallingThread) {
    const PoolSize size(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::size_t> order;
    bool elsewhere = false;
    auto record = [&](std::size_t i) {
        const std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    };
    std::size_t ranAtOnce = 0;  // tasks of the group that had ended when run returned
    {
        const ErrorsAbort aborting;
        EXPECT_EQ(ktTaskPoolSize(), 1);
        ktParallelFor(6, record);
        KtTaskGroup group;
        for (std::size_t i = 6; i < 9; ++i) {
            group.run([&record, i] { record(i); });
            const std::lock_guard<std::mutex> lock(mutex);
            if (order.size() == i + 1) ++ranAtOnce;
        }
    }
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(ranAtOnce, 3u);
    EXPECT_EQ(ktTaskPoolSize(), 4);
}

TEST(KtMessagesOfTask, GathersATasksMessagesAndLeavesTheThreadsOwn) {
    const PoolSize size(4);
    ktGlobalMessages.clear();
    ktReportWarning("before");
    std::vector<KtMessageList> messages(20);
    ktParallelFor(messages.size(), [&](std::size_t i) {
        const KtMessagesOfTask scope(messages[i]);
        ktReportWarning("task %zu", i);
        if (i % 2 == 0) ktReportError("failed %zu", i);
    });
    EXPECT_EQ(messageTexts(ktGlobalMessages), (std::vector<std::string>{"before"}));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        std::vector<std::string> expected{"task " + std::to_string(i)};
        if (i % 2 == 0) expected.push_back("failed " + std::to_string(i));
        EXPECT_EQ(messageTexts(messages[i]), expected);
    }
    ktAppendMessages(ktGlobalMessages, messages[2]);
    EXPECT_EQ(messageTexts(ktGlobalMessages), (std::vector<std::string>{"before", "task 2", "failed 2"}));
    EXPECT_TRUE(ktGlobalMessages.head()->isError());
    ktGlobalMessages.clear();
}

// A task of the ordered map's tests: its warning, and its error when it is
// one of those that fail.
bool reportTask(std::size_t i, const std::set<std::size_t>& failing) {
    ktReportWarning("task %zu", i);
    if (failing.count(i) == 0) return true;
    ktReportError("failed %zu", i);
    return false;
}

TEST(ktParallelForInTurn, TakesInOrderUpToTheFirstFailureWithTheMessagesOfThoseTaken) {
    struct Case {
        std::size_t count;
        std::set<std::size_t> failing;
    };
    const Case cases[] = {
        {0, {}}, {1, {}}, {1, {0}}, {40, {}}, {40, {0}}, {40, {17}}, {40, {39}}, {40, {30, 9, 25}},
    };
    for (int threads : {1, 4}) {
        for (const Case& c : cases) {
            const PoolSize size(threads);
            ktGlobalMessages.clear();
            ktReportWarning("before");
            std::set<std::size_t> failingSet = c.failing;
            const std::size_t firstFailure = failingSet.empty() ? c.count : *failingSet.begin();
            const std::thread::id caller = std::this_thread::get_id();
            std::vector<std::size_t> takes;
            bool tookElsewhere = false;
            const std::size_t taken = ktParallelForInTurn(
                c.count, [&](std::size_t i) { return reportTask(i, failingSet); },
                [&](std::size_t i) {
                    takes.push_back(i);
                    tookElsewhere = tookElsewhere || std::this_thread::get_id() != caller;
                });
            const std::size_t expectedTaken = firstFailure < c.count ? firstFailure + 1 : c.count;
            std::vector<std::size_t> expectedTakes;
            std::vector<std::string> expectedMessages{"before"};
            for (std::size_t i = 0; i < expectedTaken; ++i) {
                expectedTakes.push_back(i);
                expectedMessages.push_back("task " + std::to_string(i));
                if (i == firstFailure) expectedMessages.push_back("failed " + std::to_string(i));
            }
            const std::string where = std::to_string(threads) + " threads, " + std::to_string(c.count) + " tasks";
            EXPECT_EQ(taken, expectedTaken) << where;
            EXPECT_EQ(takes, expectedTakes) << where;
            EXPECT_FALSE(tookElsewhere) << where;
            EXPECT_EQ(messageTexts(ktGlobalMessages), expectedMessages) << where;
        }
    }
    ktGlobalMessages.clear();
}

// What the ordered map did, one entry per work or take, with whether it ran
// on the calling thread and whether the work saw an error pending.
struct InTurnLog {
    std::vector<std::string> events;
    bool allOnTheCaller = true;
};

InTurnLog runLogged(std::size_t count, const std::set<std::size_t>& failing) {
    InTurnLog log;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    ktParallelForInTurn(
        count,
        [&](std::size_t i) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                log.events.push_back("work " + std::to_string(i) + (ktErrorPending() ? " after an error" : ""));
                log.allOnTheCaller = log.allOnTheCaller && std::this_thread::get_id() == caller;
            }
            return reportTask(i, failing);
        },
        [&](std::size_t i) { log.events.push_back("take " + std::to_string(i)); });
    return log;
}

TEST(ktParallelForInTurn, RunsInTurnOnTheCallingThreadWithAPoolOfOneAndWithAnErrorPending) {
    {
        const PoolSize size(1);
        ktGlobalMessages.clear();
        const InTurnLog log = runLogged(5, {2});
        EXPECT_EQ(log.events, (std::vector<std::string>{"work 0", "take 0", "work 1", "take 1", "work 2", "take 2"}));
        EXPECT_TRUE(log.allOnTheCaller);
        // The messages went straight to the calling thread's list.
        EXPECT_EQ(messageTexts(ktGlobalMessages),
                  (std::vector<std::string>{"task 0", "task 1", "task 2", "failed 2"}));
    }
    {
        // A task sees the pending error, as it would in turn.
        const PoolSize size(4);
        ktGlobalMessages.clear();
        ktReportError("pending");
        EXPECT_TRUE(ktRunsInTurn(5));
        const InTurnLog log = runLogged(5, {});
        std::vector<std::string> expected;
        for (int i = 0; i < 5; ++i) {
            expected.push_back("work " + std::to_string(i) + (i == 0 ? " after an error" : ""));
            expected.push_back("take " + std::to_string(i));
        }
        EXPECT_EQ(log.events, expected);
        EXPECT_TRUE(log.allOnTheCaller);
        // A warning on top leaves no error pending: the pool is used again.
        ktReportWarning("on top");
        EXPECT_FALSE(ktRunsInTurn(5));
    }
    ktGlobalMessages.clear();
}

TEST(ktParallelForInTurn, RunsInTurnWhileErrorsAbortAndOnThePoolOtherwise) {
    const PoolSize size(4);
    ktGlobalMessages.clear();
    ktAbortOnError = true;
    EXPECT_TRUE(ktRunsInTurn(5));
    const InTurnLog inTurn = runLogged(3, {});
    ktAbortOnError = false;
    EXPECT_EQ(inTurn.events, (std::vector<std::string>{"work 0", "take 0", "work 1", "take 1", "work 2", "take 2"}));
    EXPECT_TRUE(inTurn.allOnTheCaller);
    EXPECT_TRUE(ktRunsInTurn(1));
    EXPECT_FALSE(ktRunsInTurn(2));
    // On the pool every work comes before the first take.
    ktGlobalMessages.clear();
    const InTurnLog onThePool = runLogged(40, {});
    ASSERT_EQ(onThePool.events.size(), 80u);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(onThePool.events[i].rfind("work ", 0), 0u) << i;
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(onThePool.events[40 + i], "take " + std::to_string(i));
    ktGlobalMessages.clear();
}

// The signals blocked by a thread of this process, from its status file.
unsigned long long blockedSignals(const std::string& task) {
    std::ifstream status("/proc/self/task/" + task + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 16);
    return 0;
}

// The pool of a run, one thread per core this process may use: every
// thread but the caller's blocks the ending signals.
TEST(ktParallelFor, EveryThreadOfThePoolBlocksTheSignalsThatEndARun) {
    const int cores = figmerge_test::coresThisProcessMayUse();
    ASSERT_EQ(ktTaskPoolSize(), cores);
    ktParallelFor(16, [](std::size_t) {});
    const std::string mainThread = std::to_string(getpid());
    int others = 0;
    DIR* tasks = opendir("/proc/self/task");
    ASSERT_NE(tasks, nullptr);
    while (const dirent* entry = readdir(tasks)) {
        const std::string task = entry->d_name;
        if (task == "." || task == ".." || task == mainThread) continue;
        const unsigned long long blocked = blockedSignals(task);
        for (int ending : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2})
            EXPECT_TRUE(blocked & (1ULL << (ending - 1))) << "thread " << task << ", signal " << ending;
        ++others;
    }
    closedir(tasks);
    // The calling thread keeps its own mask.
    EXPECT_FALSE(blockedSignals(mainThread) & (1ULL << (SIGINT - 1)));
    if (cores == 1)
        GTEST_SKIP() << "This process may use one core, so the pool runs every task on the calling thread "
                        "and has no thread of its own whose signal mask could be checked.";
    EXPECT_GE(others, cores - 1);
}

}  // namespace
