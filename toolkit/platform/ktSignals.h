// Naming a fatal signal before the process ends: a handler that removes what
// the cleanup table holds, writes the signal's name on standard error and
// aborts, and its installation.
#pragma once

// Removes what the cleanup table holds (ktCleanupNow), writes "signal
// caught: " and the signal's name on standard error, then restores the
// default actions and aborts the process. Safe inside a signal: besides the
// cleanup it uses nothing but write on descriptor 2.
void ktSignalHandler(int signalNumber);

// Installs ktSignalHandler for SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS and
// SIGSEGV, and unless fatalOnly also for SIGHUP, SIGINT, SIGALRM, SIGTERM,
// SIGUSR1 and SIGUSR2. SIGCHLD, SIGCONT, SIGPIPE and the job-control signals
// keep their default actions, so a child's end, a stop or a closed pipe does
// not end the process.
void ktInstallSignalHandlers(bool fatalOnly);
