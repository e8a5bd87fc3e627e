#include "toolkit/platform/ktTerminal.h"

#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using platform_test::messageTexts;
using platform_test::ScopedEnv;

namespace {

using Texts = std::vector<std::string>;

// A stand-in terminal program: it records its name and arguments (each
// ended by a zero byte) and runs its last argument, the script, with sh
// without input, recording what the script prints.
const char fakeTerminal[] =
    "#!/bin/sh\n"
    "out=\"$FIGMERGE_FAKE_TERMINAL_OUT\"\n"
    "printf '%s\\0' \"$(basename \"$0\")\" \"$@\" > \"$out.args\"\n"
    "for last in \"$@\"; do :; done\n"
    "sh -c \"$last\" < /dev/null > \"$out.ran\" 2>&1\n"
    "mv \"$out.args\" \"$out\"\n";

class Terminal : public testing::Test {
protected:
    void SetUp() override {
        bin_ = temp_.file("bin");
        ASSERT_EQ(mkdir(bin_.c_str(), 0755), 0);
        out_ = temp_.file("out");
        // The message list is shared by the whole test program, so messages from earlier tests
        // must not count here.
        ktGlobalMessages.clear();
    }
    void TearDown() override { ktGlobalMessages.clear(); }

    void install(const std::string& name, const std::string& script = fakeTerminal) {
        const std::string path = bin_ + "/" + name;
        ASSERT_TRUE(writeFile(path, script));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    // The recorded arguments, waiting up to ten seconds for them.
    Texts recordedArguments() const {
        for (int i = 0; i < 1000 && access(out_.c_str(), F_OK) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string text = readFile(out_);
        Texts args;
        size_t start = 0;
        // Each argument ends at a zero byte, so blanks and line feeds inside one survive:
        // "rxvt\0-e\0" gives "rxvt" and "-e".
        for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
            args.push_back(text.substr(start, end - start));
        }
        return args;
    }
    std::string scriptOutput() const { return readFile(out_ + ".ran"); }

    // Runs with the stand-ins first on PATH; the system directories follow for
    // the tools the stand-ins use, unless onlyStandIns.
    void run(const char* command, const char* title, const char* name, bool onlyStandIns = false) {
        ScopedEnv path("PATH", (onlyStandIns ? bin_ : bin_ + ":/usr/bin:/bin").c_str());
        ScopedEnv out("FIGMERGE_FAKE_TERMINAL_OUT", out_.c_str());
        ktRunInTerminal(command, title, name);
    }

    TempDir temp_;
    std::string bin_;
    std::string out_;
};

// What the terminal must run for the command "echo hi # a comment". The line feed after the
// command ends its comment, which would otherwise swallow the lines that follow.
const char script[] = "echo hi # a comment\necho Command COMPLETE\nread dummy_read_var";

// With both programs installed, konsole is preferred. The quotes, semicolon and $(x) in the title
// must arrive as one argument that no shell has interpreted.
TEST_F(Terminal, KonsoleGetsTitleNameAndTheScriptUnchanged) {
    install("konsole");
    install("rxvt");
    run("echo hi # a comment", "my \"title\"; $(x)", "the name");
    EXPECT_EQ(recordedArguments(), (Texts{"konsole", "--title", "my \"title\"; $(x)", "--name", "the name", "-e",
                                          "sh", "-c", script}));
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(Terminal, RxvtIsTheFallback) {
    install("rxvt");
    run("echo hi # a comment", "t", "n");
    EXPECT_EQ(recordedArguments(), (Texts{"rxvt", "-title", "t", "-n", "n", "-e", "sh", "-c", script}));
}

TEST_F(Terminal, TitleAndNameAreLeftOutWhenNotGiven) {
    install("konsole");
    run("true", nullptr, nullptr);
    EXPECT_EQ(recordedArguments(),
              (Texts{"konsole", "-e", "sh", "-c", "true\necho Command COMPLETE\nread dummy_read_var"}));
}

TEST_F(Terminal, TheScriptRunsEveryLineAfterTheCommand) {
    install("konsole");
    run("echo hi # a comment", nullptr, nullptr);
    recordedArguments();
    EXPECT_EQ(scriptOutput(), "hi\nCommand COMPLETE\n");
}

TEST_F(Terminal, LeavesNoChildToReap) {
    install("konsole");
    run("true", nullptr, nullptr);
    // The result -1 with ECHILD means no child at all; a child still running would give 0, and an
    // ended one its process id.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    recordedArguments();
}

TEST_F(Terminal, ReportsAMissingTerminal) {
    // Without the system directories on PATH, a real konsole or rxvt on the machine cannot be
    // found.
    run("true", nullptr, nullptr, true);
    EXPECT_EQ(messageTexts(ktGlobalMessages),
              Texts{"Unable to execute terminal program.  Supported terminals are konsole and rxvt."});
}

TEST_F(Terminal, ReportsATerminalThatCannotBeStarted) {
    // The file exists and is executable, so the search finds it, but starting it fails because its
    // interpreter is missing. This must give a different message from that for a missing terminal.
    install("konsole", "#!/nonexistent/interpreter\n");
    run("make all", nullptr, nullptr);
    EXPECT_EQ(messageTexts(ktGlobalMessages), Texts{"Unable to execute command \"make all\"."});
}

}  // namespace
