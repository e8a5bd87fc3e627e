#include "toolkit/platform/ktProcessPrivate.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using figmerge_test::readFile;
using figmerge_test::TempDir;

namespace {

// Waits up to ten seconds for a file that a background program writes.
std::string awaitFile(const std::string& path) {
    for (int i = 0; i < 1000 && access(path.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return readFile(path);
}

bool hasUnreapedChild() {
    return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

TEST(ktStartInBackground, PassesEveryArgumentUnchanged) {
    TempDir temp;
    const std::string out = temp.file("args");
    // The program writes its arguments separated by line feeds, then renames
    // the file into place, so the test never sees it half written.
    const std::vector<std::string> argv = {
        "/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out,
        "two words", "quote \" and ' ", "a;b", "$(echo no)", "*",
    };
    ASSERT_TRUE(ktStartInBackground(argv));
    EXPECT_FALSE(hasUnreapedChild());
    EXPECT_EQ(awaitFile(out), "two words\nquote \" and ' \na;b\n$(echo no)\n*\n");
}

TEST(ktStartInBackground, ReportsAProgramThatCannotBeExecuted) {
    TempDir temp;
    int errorNumber = 0;
    EXPECT_FALSE(ktStartInBackground({temp.file("missing")}, &errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
    EXPECT_FALSE(ktStartInBackground({}, &errorNumber));
    EXPECT_EQ(errorNumber, EINVAL);
    EXPECT_FALSE(hasUnreapedChild());
}

TEST(ktStartInBackground, KeepsTheCallersOtherDescriptors) {
    // If the program inherited the pipe's write end, the read below would see
    // no end of input until the program ended.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The program lets go of the standard streams, which the test runner watches.
    ASSERT_TRUE(ktStartInBackground({"/bin/sh", "-c", "exec sleep 3 < /dev/null > /dev/null 2>&1"}));
    close(fds[1]);
    pollfd reader = {fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&reader, 1, 1500), 1);
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 0);
    close(fds[0]);
}

}  // namespace
