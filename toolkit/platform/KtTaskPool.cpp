#include "toolkit/platform/KtTaskPool.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPoolPrivate.h"
#include "toolkit/platform/ktCleanup.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

std::atomic<int> requestedSize{0};

int coresThisProcessMayUse() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    const int count = CPU_COUNT(&cores);
    return count > 0 ? count : 1;
}

// The first exception that the parts of one piece of work threw, kept for
// the thread that waits for the work. Once one is kept, no further part
// starts.
class Failure {
public:
    void keep(std::exception_ptr exception) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!exception_) exception_ = std::move(exception);
        failed_.store(true, std::memory_order_release);
    }
    [[nodiscard]] bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Throws the kept exception, if there is one, and forgets it.
    void rethrow() {
        std::exception_ptr exception;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            exception = std::exchange(exception_, nullptr);
            failed_.store(false, std::memory_order_relaxed);
        }
        if (exception) std::rethrow_exception(exception);
    }

private:
    std::mutex mutex_;
    std::exception_ptr exception_;
    std::atomic<bool> failed_{false};
};

// Work that the threads of a pool help with: the indices of one
// ktParallelFor, or the tasks queued in one group. Its owner runs parts of
// it too, and then waits until no thread of the pool is inside it.
class Work {
public:
    virtual ~Work() = default;
    // Starts one part of the work and runs it on the calling thread, keeping
    // what it throws; false when no part is left to start.
    virtual bool runPart() = 0;
    // Whether a part is left to start.
    [[nodiscard]] virtual bool hasPartToStart() = 0;

    // The pool's own records, under its mutex: the list of work to help
    // with runs through the works themselves, so that listing one and
    // taking it off allocate nothing and cannot fail.
    int helpers = 0;           // threads of the pool inside runPart loops
    bool offered = false;      // in the pool's list of work to help with
    Work* previous = nullptr;  // its neighbours there, older and newer
    Work* next = nullptr;
};

// The threads of one pool size. They are started at once, while the
// ending signals are held back, so that each blocks them from its first
// instruction on (a thread takes its mask from the thread that makes it).
// A thread that cannot be started (no memory, or no thread left to the
// process) leaves the pool smaller: the work then runs on the threads that
// were started and on the caller's. A pool is never destroyed: its threads
// wait for work to the end of the process.
class Pool {
public:
    explicit Pool(int size) {
        const KtCleanupSignalsHeld held;
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return;
        pthread_attr_setstacksize(&attributes, kThreadStackBytes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        const int wanted = std::min(size, coresThisProcessMayUse()) - 1;
        for (; threads_ < wanted; ++threads_) {
            pthread_t thread;
            if (pthread_create(&thread, &attributes, &Pool::threadMain, this) != 0) break;
        }
        pthread_attr_destroy(&attributes);
    }

    // Lists the work for the pool's threads and wakes as many as could take
    // part (parts: how many parts are ready to start). Listed work stays
    // listed until it has no part left to start or is withdrawn. Allocates
    // nothing, so nothing throws.
    void offer(Work& work, std::size_t parts) {
        if (threads_ == 0) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            list(work);
        }
        if (parts >= static_cast<std::size_t>(threads_)) {
            ready_.notify_all();
        } else {
            for (std::size_t woken = 0; woken < parts; ++woken) ready_.notify_one();
        }
    }

    // Takes the work off the list and returns once no thread of the pool is
    // inside it any more.
    void withdraw(Work& work) {
        std::unique_lock<std::mutex> lock(mutex_);
        unlist(work);
        left_.wait(lock, [&work] { return work.helpers == 0; });
    }

private:
    // The stack of a pool thread: its tasks keep their depth on the heap.
    static constexpr std::size_t kThreadStackBytes = std::size_t(4) << 20;

    static void* threadMain(void* pool) {
        static_cast<Pool*>(pool)->serve();
        return nullptr;
    }

    // A thread's life: it takes the oldest listed work, runs parts of it
    // until none is left to start, and waits for the next.
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return oldest_ != nullptr; });
            Work& work = *oldest_;
            ++work.helpers;
            lock.unlock();
            while (work.runPart()) {
            }
            lock.lock();
            // Its owner may have queued a part since the last one ran out.
            if (!work.hasPartToStart()) unlist(work);
            if (--work.helpers == 0) left_.notify_all();
        }
    }

    // Puts the work at the newest end of the list, unless it is listed;
    // it counts as listed only once it is linked in.
    void list(Work& work) {
        if (work.offered) return;
        work.previous = newest_;
        work.next = nullptr;
        (newest_ ? newest_->next : oldest_) = &work;
        newest_ = &work;
        work.offered = true;
    }

    void unlist(Work& work) {
        if (!work.offered) return;
        (work.previous ? work.previous->next : oldest_) = work.next;
        (work.next ? work.next->previous : newest_) = work.previous;
        work.previous = nullptr;
        work.next = nullptr;
        work.offered = false;
    }

    int threads_ = 0;  // started, besides the caller's; set before any work comes
    std::mutex mutex_;
    std::condition_variable ready_;  // work was listed
    std::condition_variable left_;   // a thread left a piece of work
    Work* oldest_ = nullptr;         // the list of work, oldest first
    Work* newest_ = nullptr;
};

// The pools made so far, one per size, made on first use and kept for the
// life of the process.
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

// The indices of one ktParallelFor, each started once, in ascending order.
class IndexWork final : public Work {
public:
    IndexWork(std::size_t count, const std::function<void(std::size_t)>& task) : count_(count), task_(task) {}

    bool runPart() override {
        if (failure.failed()) return false;
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) return false;
        try {
            task_(i);
        } catch (...) {
            failure.keep(std::current_exception());
        }
        return true;
    }
    bool hasPartToStart() override {
        return !failure.failed() && next_.load(std::memory_order_relaxed) < count_;
    }

    Failure failure;

private:
    const std::size_t count_;
    const std::function<void(std::size_t)>& task_;
    std::atomic<std::size_t> next_{0};
};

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
    Pool* pool = count > 1 ? currentPool() : nullptr;
    if (!pool) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    IndexWork work(count, task);
    pool->offer(work, count - 1);
    while (work.runPart()) {
    }
    pool->withdraw(work);
    work.failure.rethrow();
}

// The tasks of a group, queued until a thread starts them. Once a task has
// thrown, those not begun are dropped, destroyed on the thread that meets
// the exception.
struct KtTaskGroup::Tasks final : Work {
    bool runPart() override {
        std::function<void()> task;
        if (!takeQueued(task)) return false;
        try {
            task();
        } catch (...) {
            failure.keep(std::current_exception());
            dropQueued();
        }
        return true;
    }
    // Moves the oldest queued task into task; false when none is queued.
    bool takeQueued(std::function<void()>& task) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty()) return false;
        task = std::move(queue.front());
        queue.pop_front();
        return true;
    }
    // Destroys the queued tasks one by one, each outside the lock, since a
    // task's destructor may start tasks of its own. It runs in an exception
    // handler, on a thread of the pool as well, so it allocates nothing:
    // taking a task off the queue only frees.
    void dropQueued() {
        for (std::function<void()> dropped; takeQueued(dropped);) dropped = nullptr;
    }
    bool hasPartToStart() override {
        const std::lock_guard<std::mutex> lock(mutex);
        return !queue.empty();
    }

    Pool* pool = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    Failure failure;
};

KtTaskGroup::KtTaskGroup() : tasks_(std::make_unique<Tasks>()) {
    tasks_->pool = currentPool();
}

KtTaskGroup::~KtTaskGroup() {
    wait();
}

void KtTaskGroup::run(std::function<void()> task) {
    Tasks& tasks = *tasks_;
    if (!tasks.pool) {
        task();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(tasks.mutex);
        if (tasks.failure.failed()) return;  // dropped, as the group's tasks not begun are
        tasks.queue.push_back(std::move(task));
    }
    tasks.pool->offer(tasks, 1);
}

void KtTaskGroup::wait() {
    Tasks& tasks = *tasks_;
    if (!tasks.pool) return;
    while (tasks.runPart()) {
    }
    tasks.pool->withdraw(tasks);
    tasks.failure.rethrow();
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
