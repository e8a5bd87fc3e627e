#include "toolkit/platform/ktCleanup.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <initializer_list>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

// An entry's life: free, claimed while its owner fills it in, listed, then
// free again when its owner takes it out. A cleanup moves a listed entry to
// cleaning and, once the thing is removed, to cleaned (or straight back to
// listed when it is not of the kind being removed); only the owner frees an
// entry, so an entry number never changes hands while its owner holds it.
enum EntryState : int { freeEntry, claimedEntry, listedEntry, cleaningEntry, cleanedEntry };

enum class EntryKind : int { file, directory, process };

struct Entry {
    std::atomic<int> state{freeEntry};
    EntryKind kind = EntryKind::file;
    pid_t pid = 0;
    char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the table is used inside signal handlers");

// Enough for every file and pipe directory that many threads have open at
// once; the table is zero pages until entries are used.
constexpr int entryCount = 256;
Entry entries[entryCount];

int add(EntryKind kind, const char* path, pid_t pid) {
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length >= sizeof Entry::path) return -1;
    for (int number = 0; number < entryCount; ++number) {
        Entry& entry = entries[number];
        int expected = freeEntry;
        if (!entry.state.compare_exchange_strong(expected, claimedEntry, std::memory_order_acquire)) continue;
        entry.kind = kind;
        entry.pid = pid;
        std::memcpy(entry.path, path != nullptr ? path : "", length + 1);
        entry.state.store(listedEntry, std::memory_order_release);
        return number;
    }
    return -1;
}

// Removes the listed things of one kind, each taken by one cleanup only. An
// entry's kind is read only once the entry is taken: before that its owner
// may free it and list it again as another kind. One of another kind is
// handed back as it was.
void cleanKind(EntryKind kind) {
    for (Entry& entry : entries) {
        int expected = listedEntry;
        if (!entry.state.compare_exchange_strong(expected, cleaningEntry, std::memory_order_acquire)) continue;
        if (entry.kind != kind) {
            entry.state.store(listedEntry, std::memory_order_release);
            continue;
        }
        switch (kind) {
        case EntryKind::process:
            if (entry.pid > 0) kill(entry.pid, SIGKILL);
            break;
        case EntryKind::file: unlink(entry.path); break;
        case EntryKind::directory: rmdir(entry.path); break;
        }
        entry.state.store(cleanedEntry, std::memory_order_release);
    }
}

}  // namespace

int ktCleanupAddFile(const char* path) {
    return path != nullptr ? add(EntryKind::file, path, 0) : -1;
}

int ktCleanupAddDirectory(const char* path) {
    return path != nullptr ? add(EntryKind::directory, path, 0) : -1;
}

int ktCleanupAddProcess(pid_t pid) {
    return pid > 0 ? add(EntryKind::process, nullptr, pid) : -1;
}

void ktCleanupRemove(int number) {
    if (number < 0 || number >= entryCount) return;
    Entry& entry = entries[number];
    for (;;) {
        int state = entry.state.load(std::memory_order_acquire);
        // A cleanup on another thread is removing the thing just now.
        if (state == cleaningEntry) {
            sched_yield();
            continue;
        }
        if (state != listedEntry && state != cleanedEntry) return;
        if (entry.state.compare_exchange_weak(state, freeEntry, std::memory_order_acq_rel)) return;
    }
}

void ktCleanupNow() {
    // A compressor still running could write on into a file about to go.
    cleanKind(EntryKind::process);
    cleanKind(EntryKind::file);
    // A pipe's directory is empty only once its pipe is gone.
    cleanKind(EntryKind::directory);
}

sigset_t ktEndingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int ending : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2}) sigaddset(&signals, ending);
    return signals;
}

KtCleanupSignalsHeld::KtCleanupSignalsHeld() {
    const sigset_t signals = ktEndingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, &oldMask_);
}

KtCleanupSignalsHeld::~KtCleanupSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

bool KtCleanupSignalsHeld::endingSignalWaits() const {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    const sigset_t ending = ktEndingSignals();
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (sigismember(&ending, signalNumber) != 1 || sigismember(&pending, signalNumber) != 1 ||
            sigismember(&oldMask_, signalNumber) == 1) {
            continue;
        }
        // A blocked signal stays pending even when its action is to ignore
        // it (nohup, a background job); it is dropped as the mask returns.
        struct sigaction action = {};
        if (sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        return true;
    }
    return false;
}
