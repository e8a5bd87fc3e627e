// Starting programs without a shell (toolkit/platform/ktProcessPrivate.h).
#include "toolkit/platform/ktProcessPrivate.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tells the caller why the program did not start and ends this process. Only
// async-signal-safe calls are allowed between fork and exec.
[[noreturn]] void reportAndExit(int reportFd, int errorNumber) {
    ssize_t ignored = write(reportFd, &errorNumber, sizeof errorNumber);
    (void)ignored;
    _exit(127);
}

// In the new process: sets up the standard streams and the signals, then
// runs the program. Returns only by ending the process.
[[noreturn]] void runProgram(const char* file, char* const* args, const KtProgramSetup& setup, int reportFd) {
    for (int target = 0; target < 3; ++target) {
        const KtRedirection& redirection = setup.streams[target];
        if (redirection.fd >= 0) {
            if (dup2(redirection.fd, target) < 0) reportAndExit(reportFd, errno);
            continue;
        }
        if (redirection.path == nullptr) continue;
        const int fd = open(redirection.path, redirection.flags | O_CLOEXEC, 0666);
        if (fd < 0) reportAndExit(reportFd, errno);
        if (redirection.clearNonBlocking && !ktClearNonBlocking(fd)) reportAndExit(reportFd, errno);
        if (fd == target) {
            if (fcntl(fd, F_SETFD, 0) != 0) reportAndExit(reportFd, errno);
        } else {
            if (dup2(fd, target) < 0) reportAndExit(reportFd, errno);
            close(fd);
        }
    }
    if (setup.defaultSignals) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &defaultAction, nullptr);
    }
    if (setup.fileSizeLimitFails) {
        // An ignored signal stays ignored across exec.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
    }
    // The program keeps only the standard streams: an inherited pipe end
    // would keep the caller's other programs from seeing the end of their
    // input.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    execv(file, args);
    reportAndExit(reportFd, errno);
}

void waitForExit(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

pid_t ktStartProgram(const char* file, const std::vector<std::string>& argv, const KtProgramSetup& setup,
                     int* errorNumber) {
    // Everything the new process needs is built before the fork.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The new process writes its errno here when it cannot run the program;
    // a successful exec closes the pipe. A detached program's parent writes
    // nothing.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *errorNumber = errno;
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *errorNumber = errno;
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        if (setup.detached) {
            const pid_t program = fork();
            if (program < 0) reportAndExit(report[1], errno);
            if (program > 0) _exit(0);
        }
        runProgram(file, args.data(), setup, report[1]);
    }

    close(report[1]);
    if (setup.detached) waitForExit(pid);
    int childError = 0;
    ssize_t got;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        if (!setup.detached) waitForExit(pid);
        *errorNumber = childError;
        return -1;
    }
    return setup.detached ? 0 : pid;
}

bool ktStartInBackground(const std::vector<std::string>& argv, int* errorNumber) {
    if (argv.empty()) {
        if (errorNumber) *errorNumber = EINVAL;
        return false;
    }
    KtProgramSetup setup;
    setup.detached = true;
    int failure = 0;
    if (ktStartProgram(argv[0].c_str(), argv, setup, &failure) < 0) {
        if (errorNumber) *errorNumber = failure;
        return false;
    }
    return true;
}

bool ktClearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
