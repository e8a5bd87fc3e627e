#include "toolkit/platform/ktProcess.h"

#include <cerrno>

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

}  // namespace

bool ktStartInBackground(const std::vector<std::string>& argv, int* errorNumber) {
    if (argv.empty()) {
        if (errorNumber) *errorNumber = EINVAL;
        return false;
    }
    // Everything the child needs is built before the fork.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The program's grandparent writes nothing; the program itself writes its
    // errno here when exec fails. A successful exec closes the pipe.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (errorNumber) *errorNumber = errno;
        return false;
    }

    const pid_t middle = fork();
    if (middle < 0) {
        const int failure = errno;
        close(report[0]);
        close(report[1]);
        if (errorNumber) *errorNumber = failure;
        return false;
    }
    if (middle == 0) {
        close(report[0]);
        const pid_t program = fork();
        if (program < 0) reportAndExit(report[1], errno);
        if (program == 0) {
            // The program keeps only the standard streams: an inherited pipe
            // end would keep the caller's other programs from seeing their
            // input end.
            syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
            execv(args[0], args.data());
            reportAndExit(report[1], errno);
        }
        _exit(0);
    }

    close(report[1]);
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t got;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        if (errorNumber) *errorNumber = childError;
        return false;
    }
    return true;
}
