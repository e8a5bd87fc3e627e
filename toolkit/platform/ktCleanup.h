// The one table of what an interrupted run must not leave behind: temporary
// files, the private directories of named pipes and the compressor programs
// writing into temporary files. Whatever makes such a thing adds it here and
// takes it out again once it is gone or has become a kept file; a signal
// handler calls ktCleanupNow to remove what the table still holds.
//
//     const int entry = ktCleanupAddFile(path);  // right after making the file
//     ...                                         // write it, rename it
//     ktCleanupRemove(entry);                     // after the rename or unlink
//
// The table is a fixed array: adding, removing and cleaning take no lock and
// allocate nothing, so they are safe from any thread and ktCleanupNow is
// safe inside a signal handler.
#pragma once

#include <csignal>

#include <sys/types.h>

// Adds a file (removed with unlink), a directory (removed with rmdir once
// the files are gone) or a process (ended with SIGKILL before any file is
// removed, so that it cannot write on). Returns the entry's number, or -1
// when the table is full or the path is longer than the table holds: the
// thing is then simply not cleaned up after an interruption.
[[nodiscard]] int ktCleanupAddFile(const char* path);
[[nodiscard]] int ktCleanupAddDirectory(const char* path);
[[nodiscard]] int ktCleanupAddProcess(pid_t pid);

// Takes an entry out of the table; -1 is ignored. Take a file out after it
// has been removed or renamed, and a process before it is waited for, so
// that its number cannot be reused by another process while listed.
void ktCleanupRemove(int entry);

// Ends the listed processes, then removes the listed files and directories.
// Async-signal-safe (kill, unlink and rmdir only), so a host that installs
// its own signal handler calls it from there; the entries stay listed until
// their owners take them out.
void ktCleanupNow();

// The signals that end a run and that the cleanup answers: SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGALRM, SIGUSR1 and SIGUSR2, the signals from outside
// that ktSignalHandler and a host's own handler end the process on. Faults
// (SIGSEGV and its kind) are left out: they strike the thread that caused
// them, and blocked they would end the process without any handler.
[[nodiscard]] sigset_t ktEndingSignals();

// Holds back the ending signals (ktEndingSignals) in the calling thread
// while it lives, so that a file made and added under it cannot be left
// behind unlisted by an interruption in between. It also lets a new thread
// start with them blocked (see toolkit/platform/ktThreads.h). The thread's
// mask is restored as it was when the holder goes.
class KtCleanupSignalsHeld {
public:
    KtCleanupSignalsHeld();
    ~KtCleanupSignalsHeld();
    KtCleanupSignalsHeld(const KtCleanupSignalsHeld&) = delete;
    KtCleanupSignalsHeld& operator=(const KtCleanupSignalsHeld&) = delete;

    // Whether an ending signal came while held that the restored mask lets
    // through and whose action is not to ignore it, so that it is taken as
    // soon as the holder goes: whatever the run must still say has to be
    // said before then. An ignored one (nohup, a background job) is dropped
    // as the holder goes and the run goes on.
    [[nodiscard]] bool endingSignalWaits() const;

private:
    sigset_t oldMask_;
};
