// Serves toolkit/platform/ktSignals.h and toolkit/platform/ktSignalsPrivate.h.
#include "toolkit/platform/ktSignals.h"

#include "toolkit/platform/ktCleanup.h"
#include "toolkit/platform/ktSignalsPrivate.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <pthread.h>
#include <unistd.h>

namespace {

// The name of a signal, ending in a line feed; null for a signal without one.
const char* signalText(int signalNumber) {
    switch (signalNumber) {
    case SIGHUP: return "hangup\n";
    case SIGINT: return "interrupt (rubout)\n";
    case SIGQUIT: return "quit (ASCII FS)\n";
    case SIGILL: return "illegal instruction\n";
    case SIGABRT: return "Abort\n";
    case SIGFPE: return "Arithmetic Exception\n";
    case SIGKILL: return "Killed\n";
    case SIGUSR1: return "User Signal 1\n";
    case SIGSEGV: return "Segmentation Fault\n";
    case SIGUSR2: return "User Signal 2\n";
    case SIGPIPE: return "Broken Pipe\n";
    case SIGALRM: return "Alarm Clock\n";
    case SIGTERM: return "Terminated\n";
    case SIGCHLD: return "Child Status Changed\n";
    case SIGCONT: return "Continued\n";
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return "Stopped\n";
    default: return nullptr;
    }
}

// write may take only part of the text, so the loop goes on from where it stopped; an error or a
// zero count ends it silently.
void writeToStandardError(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

void ktSignalHandler(int signalNumber) {
    // An interrupted write would otherwise leave its temporary files behind.
    ktCleanupNow();
    writeToStandardError("signal caught: \n");
    if (const char* text = signalText(signalNumber)) writeToStandardError(text);
    // Without the default action for SIGABRT, abort would enter this handler again.
    std::signal(signalNumber, SIG_DFL);
    std::signal(SIGABRT, SIG_DFL);
    // abort raises SIGABRT, now at its default action, so a parent sees that signal as the cause
    // of the end even when SIGTERM came in.
    std::abort();
}

void ktInstallSignalHandlers(bool fatalOnly) {
    for (int fatal : {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV}) std::signal(fatal, ktSignalHandler);
    if (fatalOnly) return;
    for (int other : {SIGHUP, SIGINT, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2}) std::signal(other, ktSignalHandler);
}

KtWriteSignalsHeld::KtWriteSignalsHeld() {
    sigemptyset(&held_);
    sigaddset(&held_, SIGPIPE);
    struct sigaction sizeAction = {};
    // sa_handler is meaningful only without SA_SIGINFO, so the flag is tested first. An ignored or
    // handled SIGXFSZ is left alone.
    if (sigaction(SIGXFSZ, nullptr, &sizeAction) == 0 && (sizeAction.sa_flags & SA_SIGINFO) == 0 &&
        sizeAction.sa_handler == SIG_DFL) {
        sigaddset(&held_, SIGXFSZ);
    }
    // Blocking comes before the look at pending signals; one arriving in between could otherwise
    // be taken for the write's own.
    pthread_sigmask(SIG_BLOCK, &held_, &oldMask_);
    // Emptied before the early return, so the destructor reads a valid set even when sigpending
    // fails.
    sigemptyset(&waitingBefore_);
    sigset_t pending;
    if (sigpending(&pending) != 0) return;
    for (int signalNumber : {SIGPIPE, SIGXFSZ}) {
        if (sigismember(&held_, signalNumber) == 1 && sigismember(&pending, signalNumber) == 1)
            sigaddset(&waitingBefore_, signalNumber);
    }
}

// Must run in the thread that made the object, since the mask it restores is that thread's; nested
// holders must end in reverse order.
KtWriteSignalsHeld::~KtWriteSignalsHeld() {
    sigset_t pending;
    if (sigpending(&pending) == 0) {
        for (int signalNumber : {SIGPIPE, SIGXFSZ}) {
            // A standard signal is pending at most once, so a new SIGPIPE merges with one that was
            // waiting before; taking it would lose the earlier one.
            if (sigismember(&held_, signalNumber) != 1 || sigismember(&pending, signalNumber) != 1 ||
                sigismember(&waitingBefore_, signalNumber) == 1) {
                continue;
            }
            sigset_t raised;
            sigemptyset(&raised);
            sigaddset(&raised, signalNumber);
            // A zero timeout makes the wait a poll: it takes the signal or fails at once, and only
            // an interruption repeats it.
            const struct timespec noWait = {};
            while (sigtimedwait(&raised, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
    }
    // Comes last, because unblocking with the write's signal still pending would deliver it.
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}
