// The pool of threads that a model's per-body work runs on: sections parsed,
// bodies converted and sections formatted side by side. Callers see the work
// as if it ran on their own thread: each call returns only once every task it
// started has ended, and a task hands its results (and its messages) back to
// the caller, which puts them in order.
//
//     std::vector<Records> converted(bodies.size());
//     ktParallelForInTurn(
//         bodies.size(),
//         [&](std::size_t i) { return convert(*bodies[i], converted[i]); },  // on the pool
//         [&](std::size_t i) { add(converted[i]); });  // on the calling thread, in order
//     // the messages and the records up to the first body that failed, as in turn
//
// Threads: the pool is one process-wide set of threads, made on first use:
// one per core the process may use, up to the pool's size, less the
// caller's, which runs tasks too. A thread that cannot be started (no
// memory, or no thread left to the process) leaves the pool smaller, and
// its work runs on the threads there are, the caller's at least; the run
// goes on, with the same results. Its threads block the signals that end a
// run for their whole life (see ktCleanup.h), so those signals are handled
// on the main thread only. A task reads what the caller hands it, which
// nobody changes while the call runs, and writes only what is its own. It
// must not copy, assign or drop a KtStr that shares its representation with
// a string that another thread copies, assigns or drops meanwhile
// (KtStr.h), nor walk a list that another thread walks, even to read it
// (KtList.h). Calls may come from any thread; the pool's size must not
// change while a call runs.
//
// While ktAbortOnError is set the pool is of one thread, whatever size was
// set: the first error pushed ends the process, and it must be the error
// that a run on one thread meets first, not one of a later task that
// happened to run sooner. ktAbortOnError, like the size, must not change
// while a call runs.
//
// Exceptions: an exception that a task throws reaches the caller, as it
// would on one thread. ktParallelFor throws it once the tasks that had
// begun have ended, and KtTaskGroup::wait likewise; the tasks that had not
// begun are then dropped, and of several exceptions one goes on. With a
// pool of one, a task's exception leaves ktParallelFor or KtTaskGroup::run
// at once. The destructor of a KtTaskGroup waits too, but it cannot pass an
// exception on: one that only it meets ends the process through
// std::terminate. So every user of a group calls wait before the group
// goes, on every way out, also when its own code throws (the stages of the
// libraries do). The wait lets a host that catches have it; in the figmerge
// program an allocation throws only inside a KtAllocationFailureThrows
// scope, none throws out of its scope (toolkit/platform/ktHeap.h), and its
// main catches nothing. In a host, whose allocations throw, a call whose
// own allocation fails throws std::bad_alloc as a task's exception goes, and
// leaves the pool in order: listing work for the pool's threads and
// dropping a group's tasks after an exception allocate nothing.
//
// Threads of a run. Besides the main thread, a figmerge run has three kinds
// of thread, each of which blocks the signals that end a run:
// - The pool's threads run the tasks of ktParallelFor and KtTaskGroup: text
//   model sections parsed and formatted, bodies converted, the elements of
//   a merge joined. A task puts its messages on a list of its own
//   (KtMessagesOfTask), which the caller takes in order.
// - One reading thread per input model (tools/figmerge/kaInputModelsPrivate.h)
//   reads that model, the next one while the one before is merged on the
//   main thread; the first two are read together. It makes the model, its
//   messages (ktGlobalMessages is the thread's own) and its notices
//   (ktNotices.h) on its own, and the thread that takes the model joins it
//   first. It calls the pool itself, and the cancel check
//   (ktCancel.h); the model-data cache is not used there
//   (textmodel/KaModelDataCache.h). An exception that leaves the read ends
//   the process through std::terminate.
// - The block writer of a file descriptor's stream buffer (KtFdStreamBuf,
//   toolkit/streams/KtCompFStream.h) writes one block into the descriptor
//   while the stream fills the other. It touches that block, the descriptor
//   and its own error number, which the stream reads only after joining it;
//   it pushes no message and throws nothing.
// Read on these threads, so not to be changed while a run goes on: the
// pool's size, ktAbortOnError (KtMessageList.h), which every push of an
// error reads, and the cancel check.
#pragma once

#include "toolkit/messages/KtMessageList.h"

#include <cstddef>
#include <functional>
#include <memory>

// The number of threads the pool runs tasks on: 1 while ktAbortOnError is
// set; else the size set by ktSetTaskPoolSize, else the number of cores this
// process may run on (its affinity mask, which taskset and cgroups narrow).
// With 1, every task runs on the calling thread, one after the other in the
// order started.
[[nodiscard]] int ktTaskPoolSize();

// Sets the pool's size for later calls; 0 returns to the cores the process
// may use. For tests and for hosts that want the work on fewer threads. Not
// while a call of the pool runs.
void ktSetTaskPoolSize(int threads);

// Runs task(i) for each i from 0 to count - 1 and returns when all have
// ended. The tasks run in any order, side by side; with a pool of one they
// run in order on the calling thread. Throws what a task threw.
void ktParallelFor(std::size_t count, const std::function<void(std::size_t)>& task);

// Tasks started one at a time and waited for together; the destructor
// waits for those still running. With a pool of one, run() runs the task at
// once on the calling thread. Call wait before the group goes (see
// Exceptions above).
class KtTaskGroup {
public:
    KtTaskGroup();
    ~KtTaskGroup();
    KtTaskGroup(const KtTaskGroup&) = delete;
    KtTaskGroup& operator=(const KtTaskGroup&) = delete;

    void run(std::function<void()> task);
    // Returns when every task started so far has ended; then throws what a
    // task threw, if one did.
    void wait();

private:
    struct Tasks;
    std::unique_ptr<Tasks> tasks_;
};

// Makes a list the running thread's ktGlobalMessages while it lives: what a
// task pushes lands on the list, which the caller then hands on in order.
// The thread's own list is put back, unchanged, at the end.
class KtMessagesOfTask {
public:
    explicit KtMessagesOfTask(KtMessageList& list);
    ~KtMessagesOfTask();
    KtMessagesOfTask(const KtMessagesOfTask&) = delete;
    KtMessagesOfTask& operator=(const KtMessagesOfTask&) = delete;

private:
    KtMessageList& list_;
};

// Runs work(i) for each i from 0 to count - 1 and takes the results in
// order on the calling thread, take(0), take(1), ..., up to and including
// the first task whose work returned false (failed); returns the number of
// tasks taken. The messages that a task pushes reach ktGlobalMessages just
// before its take, oldest first, and those of a task after the failed one
// never do, so the messages and the takes are those of a run in turn.
//
// On the pool, each task pushes onto a list of its own, the tasks run side
// by side, a task after one that failed may be passed over, and every take
// comes once all tasks have ended. The tasks run in turn instead for fewer
// than two tasks, with a pool of one (so also while ktAbortOnError is set),
// and while an error is pending on the calling thread, which a task in turn
// would see as the newest message and a task on the pool would not: task i
// runs, its messages going straight to ktGlobalMessages, then take(i), then
// task i + 1, and no task after the failed one runs. An exception that a
// work or a take throws reaches the caller as ktParallelFor's does, and
// nothing after it is taken.
std::size_t ktParallelForInTurn(std::size_t count, const std::function<bool(std::size_t)>& work,
                                const std::function<void(std::size_t)>& take);
