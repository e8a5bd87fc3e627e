/*
 * Checks which signals the toolkit's handler takes over and what it prints before the process
 * aborts. Cases that end the process run as death tests, in a child whose ending signal and
 * standard error are matched, so the test program itself lives on. Cases that install handlers in
 * the test program use a fixture that saves the signal actions before each test and restores them
 * after it.
 */
#include "toolkit/platform/ktSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <string>

namespace {

TEST(ktSignalHandler, NamesTheSignalAndAborts) {
    struct Case {
        int signalNumber;
        // Goes into a regular expression, hence the escaped parentheses. An empty name means that
        // nothing may follow the heading line.
        const char* name;
    };
    const Case cases[] = {
        {SIGHUP, "hangup\n"},
        {SIGINT, "interrupt \\(rubout\\)\n"},
        {SIGSEGV, "Segmentation Fault\n"},
        {SIGUSR2, "User Signal 2\n"},
        {SIGCHLD, "Child Status Changed\n"},
        {SIGTTOU, "Stopped\n"},
        {SIGBUS, ""},  // no name
        {40, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(ktSignalHandler(c.signalNumber), testing::KilledBySignal(SIGABRT),
                    std::string("^signal caught: \n") + c.name + "$")
            << c.signalNumber;
    }
}

// Keeps the signal actions of the test program and puts them back.
class SignalActions : public testing::Test {
protected:
    void SetUp() override {
        for (int n = 1; n < NSIG; ++n) sigaction(n, nullptr, &saved_[n]);
    }
    void TearDown() override {
        for (int n = 1; n < NSIG; ++n) {
            // The system lets no process change the actions of these two signals.
            if (n != SIGKILL && n != SIGSTOP) sigaction(n, &saved_[n], nullptr);
        }
    }
    static bool handled(int signalNumber) {
        struct sigaction action;
        sigaction(signalNumber, nullptr, &action);
        return action.sa_handler == ktSignalHandler;
    }
    static bool atDefault(int signalNumber) {
        struct sigaction action;
        sigaction(signalNumber, nullptr, &action);
        return action.sa_handler == SIG_DFL;
    }
    struct sigaction saved_[NSIG];
};

TEST_F(SignalActions, FullSetLeavesChildStopAndPipeSignalsAtTheirDefaults) {
    // Set first, so that an action inherited from the test runner, such as an ignored SIGPIPE,
    // cannot fail the check below.
    for (int n : {SIGCHLD, SIGCONT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) signal(n, SIG_DFL);
    ktInstallSignalHandlers(false);
    for (int n : {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGHUP, SIGINT, SIGALRM, SIGTERM, SIGUSR1,
                  SIGUSR2}) {
        EXPECT_TRUE(handled(n)) << n;
    }
    for (int n : {SIGCHLD, SIGCONT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) EXPECT_TRUE(atDefault(n)) << n;
}

TEST_F(SignalActions, FatalSetLeavesTheOthersAlone) {
    for (int n : {SIGHUP, SIGINT, SIGTERM, SIGUSR1}) signal(n, SIG_DFL);
    ktInstallSignalHandlers(true);
    for (int n : {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV}) EXPECT_TRUE(handled(n)) << n;
    for (int n : {SIGHUP, SIGINT, SIGTERM, SIGUSR1}) EXPECT_TRUE(atDefault(n)) << n;
}

TEST(ktInstallSignalHandlers, ARaisedSignalIsNamedOnceBeforeTheProcessEnds) {
    // The handler's own abort must not enter the handler again.
    EXPECT_EXIT(
        {
            ktInstallSignalHandlers(false);
            raise(SIGABRT);
        },
        testing::KilledBySignal(SIGABRT), "^signal caught: \nAbort\n$");
    // The process ends by SIGABRT although SIGTERM was raised, as the handler aborts once it has
    // printed the name.
    EXPECT_EXIT(
        {
            ktInstallSignalHandlers(false);
            raise(SIGTERM);
        },
        testing::KilledBySignal(SIGABRT), "^signal caught: \nTerminated\n$");
}

}  // namespace
