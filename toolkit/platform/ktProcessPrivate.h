// Starting programs without a shell between the caller and the program, so
// every argument reaches it unchanged: ktStartInBackground for a program left
// to run on its own, ktStartProgram for one whose standard streams, signals
// and end the caller looks after (the compressed file streams' programs).
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Starts the program at argv[0] with the arguments argv (argv[0] included, as
// its own name) and does not wait for it. The program runs as a grandchild
// whose parent has already ended, so it is never an unreaped child of the
// caller; it inherits the caller's standard streams and environment but no
// other open descriptor. True once the program is running; false when no
// process could be made or the program could not be executed, with the
// system's error number in errorNumber when given.
[[nodiscard]] bool ktStartInBackground(const std::vector<std::string>& argv, int* errorNumber = nullptr);

// One standard stream of a new program: the path that the new process opens
// with these flags (0666 before the file-creation mask when it creates the
// file), or else a descriptor of the caller's, above 2, that the program
// gets as it is (the same open file, never reopened). With neither the
// stream stays the caller's.
struct KtRedirection {
    const char* path = nullptr;
    int flags = 0;
    // For a named pipe opened without waiting: the program gets a blocking
    // descriptor all the same.
    bool clearNonBlocking = false;
    int fd = -1;
};

// How ktStartProgram sets up the new process before the program runs.
struct KtProgramSetup {
    // Standard input, output and error.
    KtRedirection streams[3] = {};
    // Start the program with no signal blocked and SIGPIPE at its default
    // action, so that a program whose reader has gone ends quietly.
    bool defaultSignals = false;
    // Start the program with SIGXFSZ ignored, so that a write past the file
    // size limit fails (as on a full disk) and the program reports it,
    // instead of the signal ending it.
    bool fileSizeLimitFails = false;
    // Run the program as a grandchild whose parent has already ended, so it
    // is never an unreaped child of the caller.
    bool detached = false;
};

// Starts the program file with the arguments argv (argv[0] its name), set up
// as setup says and with only its three standard streams open. Returns the
// program's process id once it runs (0 for a detached program, whose id is
// not known), or -1 with the system's error number in errorNumber when no
// process could be made, a redirection failed or the program could not be
// executed (the failed process is reaped).
[[nodiscard]] pid_t ktStartProgram(const char* file, const std::vector<std::string>& argv,
                                   const KtProgramSetup& setup, int* errorNumber);

// Makes the descriptor blocking; false when its flags cannot be read or set.
bool ktClearNonBlocking(int fd);
