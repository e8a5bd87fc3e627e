#include "toolkit/platform/KtTaskPool.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPoolPrivate.h"
#include "toolkit/platform/ktCleanup.h"
#include "toolkit/platform/ktThreads.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

// A thread-sanitizer build cannot see the synchronisation inside the pool's
// library, which is not instrumented, and this file is built without the
// instrumentation (so that the library's inline code here is not checked
// against its own compiled part). Each hand-over of work is marked for the
// sanitizer instead: the caller releases before the tasks start and every
// task acquires that; every task releases on a second mark as it ends and
// the caller acquires that after the wait. The tasks never acquire what
// other tasks release, so a race between two tasks is still seen. The build
// defines KT_TASK_POOL_TSAN for this file in the thread-sanitizer build.
// The marks at the end are set by guards, so that a task that throws still
// hands its exception over to the caller that the wait throws it on.
#ifdef KT_TASK_POOL_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define KT_RELEASE(address) __tsan_release(address)
#define KT_ACQUIRE(address) __tsan_acquire(address)
#else
#define KT_RELEASE(address) ((void)(address))
#define KT_ACQUIRE(address) ((void)(address))
#endif

namespace {

// Sets a hand-over mark when it goes, also when a task or a wait throws: a
// task releases the mark it ends on, the caller acquires it after the wait.
enum class MarkKind { release, acquire };

template <MarkKind kind>
class MarkedAtEnd {
public:
    explicit MarkedAtEnd(char* mark) : mark_(mark) {}
    ~MarkedAtEnd() {
        if constexpr (kind == MarkKind::release) {
            KT_RELEASE(mark_);
        } else {
            KT_ACQUIRE(mark_);
        }
    }
    MarkedAtEnd(const MarkedAtEnd&) = delete;
    MarkedAtEnd& operator=(const MarkedAtEnd&) = delete;

private:
    char* mark_;
};

using ReleasedAtEnd = MarkedAtEnd<MarkKind::release>;
using AcquiredAtEnd = MarkedAtEnd<MarkKind::acquire>;

// A task as a group holds it. Once a task has thrown, the group drops the
// tasks that have not begun, destroying them on whichever thread meets them;
// so the hand-over marks are also set when a task goes, not only around its
// run: the thread that frees what the task captured takes the caller's
// hand-over first, and hands its own back to the wait after.
class GroupTask {
public:
    GroupTask(char* started, char* ended, std::function<void()> task)
        : end_{ended}, task_(std::move(task)), started_(started) {}
    GroupTask(GroupTask&&) noexcept = default;
    GroupTask& operator=(GroupTask&&) = delete;
    // The members go after this: the task, then the end mark.
    ~GroupTask() { KT_ACQUIRE(started_); }

    void operator()() const {
        KT_ACQUIRE(started_);
        const ReleasedAtEnd atTheEnd(end_.mark);
        task_();
    }

private:
    struct EndMark {
        char* mark;
        ~EndMark() { KT_RELEASE(mark); }
    };
    EndMark end_;  // declared first, so destroyed last
    std::function<void()> task_;
    char* started_;
};

std::atomic<int> requestedSize{0};

int coresThisProcessMayUse() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    const int count = CPU_COUNT(&cores);
    return count > 0 ? count : 1;
}

// Every thread that joins the arena blocks the ending signals before it runs
// a task. The threads are also made while the signals are blocked (see
// Pool), so they hold them back from their first instruction; this is the
// guard for a thread the library would make later.
class SignalBlockingObserver final : public tbb::task_scheduler_observer {
public:
    explicit SignalBlockingObserver(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    ~SignalBlockingObserver() override { observe(false); }

    void on_scheduler_entry(bool isWorker) override {
        if (!isWorker) return;  // a caller's thread keeps its own mask
        ktBlockEndingSignals();
        entered.fetch_add(1, std::memory_order_release);
    }

    std::atomic<int> entered{0};
};

// One arena of a given size with its observer. The arena's threads are
// started at once, under blocked signals: a thread inherits the mask of the
// thread that makes it. A pool is never destroyed (see pools()).
class Pool {
public:
    explicit Pool(int threads) : arena_(threads), size_(threads) {
        const KtCleanupSignalsHeld held;
        arena_.initialize();
        observer_ = std::make_unique<SignalBlockingObserver>(arena_);
        startEveryThread();
    }

    [[nodiscard]] int size() const { return size_; }
    tbb::task_arena& arena() { return arena_; }

private:
    // Gives the arena one task per thread, each of which waits (briefly)
    // until every thread has one, so the library starts all of them now.
    void startEveryThread() {
        std::atomic<int> started{0};
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        arena_.execute([&] {
            tbb::parallel_for(
                0, size_,
                [&](int) {
                    started.fetch_add(1, std::memory_order_acq_rel);
                    while (started.load(std::memory_order_acquire) < size_ &&
                           std::chrono::steady_clock::now() < giveUpAt)
                        std::this_thread::yield();
                },
                tbb::static_partitioner());
        });
    }

    tbb::task_arena arena_;
    int size_;
    std::unique_ptr<SignalBlockingObserver> observer_;
};

// The pools made so far, one per size, made on first use and kept for the
// life of the process: the library's threads outlive any one arena and keep
// hold of its observer, so an arena is never taken down under them.
std::mutex poolMutex;
std::map<int, Pool*>& pools() {
    static auto* made = new std::map<int, Pool*>;
    return *made;
}

// The pool of the current size; null for a size of 1, which needs none.
Pool* currentPool() {
    const int size = ktTaskPoolSize();
    if (size <= 1) return nullptr;
    const std::lock_guard<std::mutex> lock(poolMutex);
    Pool*& pool = pools()[size];
    if (!pool) pool = new Pool(size);
    return pool;
}

}  // namespace

int ktTaskPoolSize() {
    if (ktAbortOnError) return 1;
    const int requested = requestedSize.load(std::memory_order_relaxed);
    return requested > 0 ? requested : coresThisProcessMayUse();
}

void ktSetTaskPoolSize(int threads) {
    requestedSize.store(threads > 0 ? threads : 0, std::memory_order_relaxed);
}

void ktParallelFor(std::size_t count, const std::function<void(std::size_t)>& task) {
    Pool* target = count > 1 ? currentPool() : nullptr;
    if (!target) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    char started = 0, ended = 0;  // the hand-over marks
    KT_RELEASE(&started);
    const AcquiredAtEnd afterTheWait(&ended);
    target->arena().execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                KT_ACQUIRE(&started);
                const ReleasedAtEnd atTheEnd(&ended);
                for (std::size_t i = range.begin(); i != range.end(); ++i) task(i);
            },
            tbb::simple_partitioner());
    });
}

struct KtTaskGroup::Tasks {
    Pool* pool = nullptr;
    tbb::task_group group;
    char started = 0, ended = 0;  // the hand-over marks
};

KtTaskGroup::KtTaskGroup() : tasks_(std::make_unique<Tasks>()) {
    tasks_->pool = currentPool();
}

KtTaskGroup::~KtTaskGroup() {
    wait();
}

void KtTaskGroup::run(std::function<void()> task) {
    if (!tasks_->pool) {
        task();
        return;
    }
    Tasks* tasks = tasks_.get();
    KT_RELEASE(&tasks->started);
    tasks->pool->arena().execute([tasks, task = std::move(task)]() mutable {
        tasks->group.run(GroupTask(&tasks->started, &tasks->ended, std::move(task)));
    });
}

void KtTaskGroup::wait() {
    if (!tasks_->pool) return;
    Tasks* tasks = tasks_.get();
    const AcquiredAtEnd afterTheWait(&tasks->ended);
    tasks->pool->arena().execute([tasks] { tasks->group.wait(); });
}

KtMessagesOfTask::KtMessagesOfTask(KtMessageList& list) : list_(list) {
    ktGlobalMessages.swap(list_);
}

KtMessagesOfTask::~KtMessagesOfTask() {
    ktGlobalMessages.swap(list_);
}

bool ktRunsInTurn(std::size_t count) {
    return count < 2 || ktTaskPoolSize() <= 1 || ktErrorPending();
}

std::size_t ktParallelForInTurn(std::size_t count, const std::function<bool(std::size_t)>& work,
                                const std::function<void(std::size_t)>& take) {
    if (ktRunsInTurn(count)) {
        for (std::size_t i = 0; i < count; ++i) {
            const bool worked = work(i);
            take(i);
            if (!worked) return i + 1;
        }
        return count;
    }
    std::vector<KtMessageList> messages(count);
    // The lowest task that failed so far; a task above it is not needed.
    std::atomic<std::size_t> firstFailure{count};
    ktParallelFor(count, [&](std::size_t i) {
        if (i > firstFailure.load(std::memory_order_relaxed)) return;
        bool worked = false;
        {
            const KtMessagesOfTask scope(messages[i]);
            worked = work(i);
        }
        if (worked) return;
        std::size_t known = firstFailure.load(std::memory_order_relaxed);
        while (i < known && !firstFailure.compare_exchange_weak(known, i, std::memory_order_relaxed)) {
        }
    });
    const std::size_t failed = firstFailure.load(std::memory_order_relaxed);
    const std::size_t taken = failed < count ? failed + 1 : count;
    for (std::size_t i = 0; i < taken; ++i) {
        ktAppendMessages(ktGlobalMessages, messages[i]);
        take(i);
    }
    return taken;
}
