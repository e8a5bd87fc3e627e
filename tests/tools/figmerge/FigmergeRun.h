// Runs the built figmerge program as a child process: in a given working
// directory, with a given standard input, with the data directory pointed at
// a scratch directory, and with its standard output (into a file, or into a
// pipe as in a shell pipeline), standard error and exit status captured. The
// signals that end a run start with their default actions and unblocked,
// as under an interactive shell, whatever the test program itself inherited
// (a background job inherits SIGINT and SIGQUIT ignored).
#pragma once

#include "support/TestSupport.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace figmerge_test {

struct RunResult {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// A scratch working directory with its own data directory "data" (holding
// "model/"), which the runs take as their data directory.
class FigmergeSandbox {
public:
    FigmergeSandbox() {
        modelDir_ = dir_.file("data/model");
        std::filesystem::create_directories(modelDir_);
    }

    [[nodiscard]] const std::string& path() const { return dir_.path(); }
    [[nodiscard]] std::string file(const std::string& name) const { return dir_.file(name); }
    // The data directory's model directory, ending in '/'.
    [[nodiscard]] std::string modelDir() const { return modelDir_ + "/"; }

    // Copies a fixture of tests/data into the working directory (or to the
    // path given relative to it).
    void copyFixture(const std::string& fixture, const std::string& target = "") const {
        const std::string to = file(target.empty() ? baseName(fixture) : target);
        if (!writeFile(to, readFile(dataPath(fixture)))) throw std::runtime_error("cannot write " + to);
    }

    // Runs figmerge with the arguments; input is its whole standard input.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "") const {
        return finish(start(args, input));
    }

    // Runs figmerge as run does, its standard output the writing end of a
    // pipe that is read to its end meanwhile, as in "figmerge ... | cat".
    RunResult runIntoPipe(const std::vector<std::string>& args, const std::string& input = "") const {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        const pid_t pid = start(args, input, {}, ends[1]);
        close(ends[1]);
        std::string piped;
        char block[65536];
        for (ssize_t got; (got = read(ends[0], block, sizeof block)) != 0;) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            piped.append(block, static_cast<std::size_t>(got));
        }
        close(ends[0]);
        RunResult result = finish(pid);
        result.out = piped;
        return result;
    }

    // The program that the runs started from now on run: figmerge unless
    // another build of it is named.
    void setProgram(const std::string& program) { program_ = program; }

    // The ending signals that the runs started from now on inherit ignored,
    // as a run under nohup or in a background job does.
    void setIgnoredSignals(const std::vector<int>& signals) { ignoredSignals_ = signals; }

    // Starts figmerge as run does, without waiting for it; extraEnv holds
    // further NAME=value entries of its environment. With an output
    // descriptor, standard output goes there instead of into a file.
    pid_t start(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::string>& extraEnv = {}, int outputFd = -1) const {
        writeFile(file(".stdin"), input);
        RunStreams streams;
        streams.inputPath = file(".stdin");
        streams.outputFd = outputFd;
        streams.outputPath = file(".stdout");
        streams.errorPath = file(".stderr");
        return spawn(args, streams, extraEnv);
    }

    // Where a started run's standard streams come from and go to: standard
    // input is read from a file; each output goes to its descriptor, or to
    // its file when the descriptor is -1.
    struct RunStreams {
        std::string inputPath;
        int outputFd = -1;
        std::string outputPath;
        int errorFd = -1;
        std::string errorPath;
    };

    // Starts figmerge in the working directory with the data directory
    // pointed into the sandbox, its streams as given, without waiting for it.
    pid_t spawn(const std::vector<std::string>& args, const RunStreams& streams,
                const std::vector<std::string>& extraEnv = {}) const {
        std::vector<std::string> argStrings{program_};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argStrings) argv.push_back(arg.data());
        argv.push_back(nullptr);

        std::vector<std::string> replaced = {"VARDO_DATA_DIR=", "KEL_DATA_DIR=", "PL_DATA_DIR="};
        for (const std::string& entry : extraEnv) replaced.push_back(entry.substr(0, entry.find('=') + 1));
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool isReplaced = false;
            for (const std::string& name : replaced) isReplaced = isReplaced || entry.rfind(name, 0) == 0;
            if (!isReplaced) envStrings.push_back(entry);
        }
        envStrings.push_back("VARDO_DATA_DIR=" + file("data"));
        envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& entry : envStrings) envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, streams.inputPath.c_str(), O_RDONLY, 0);
        const auto addOutput = [&actions](int target, int fd, const std::string& path) {
            if (fd >= 0) {
                posix_spawn_file_actions_adddup2(&actions, fd, target);
            } else {
                posix_spawn_file_actions_addopen(&actions, target, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            }
        };
        addOutput(1, streams.outputFd, streams.outputPath);
        addOutput(2, streams.errorFd, streams.errorPath);
        posix_spawn_file_actions_addchdir_np(&actions, path().c_str());
        // A signal ignored here stays ignored across the exec; the others
        // are set to their defaults, and none starts blocked.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int ending : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2}) sigaddset(&defaults, ending);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        std::vector<struct sigaction> before(ignoredSignals_.size());
        for (std::size_t i = 0; i < ignoredSignals_.size(); ++i) {
            sigdelset(&defaults, ignoredSignals_[i]);
            sigaction(ignoredSignals_[i], &ignore, &before[i]);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t unblocked;
        sigemptyset(&unblocked);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &unblocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        for (std::size_t i = 0; i < ignoredSignals_.size(); ++i) sigaction(ignoredSignals_[i], &before[i], nullptr);
        if (spawned != 0) throw std::runtime_error(std::string("cannot start figmerge: ") + std::strerror(spawned));
        return pid;
    }

    // Waits for a run that start began and collects what it left.
    RunResult finish(pid_t pid, int* waitStatus = nullptr) const {
        RunResult result;
        int wstatus = 0;
        if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
        if (waitStatus) *waitStatus = wstatus;
        result.out = readFile(file(".stdout"));
        result.err = readFile(file(".stderr"));
        return result;
    }

private:
    static std::string baseName(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    TempDir dir_;
    std::string modelDir_;
    std::string program_ = FIGMERGE_PROGRAM;
    std::vector<int> ignoredSignals_;
};

// What a file size limit does to a write past it: with SIGXFSZ ignored, as
// after "trap '' XFSZ; ulimit -f", the write fails with "File too large";
// with SIGXFSZ at its default action, as plain "ulimit -f" leaves it, the
// signal would end the writer unless it holds the signal back.
enum class FileSizeSignal { ignored, atDefault };

// Limits the size of the files that the programs started in its scope may
// write, SIGXFSZ as given: the limit and the signal's action are inherited
// by a child. It holds for this process too, which meanwhile writes only the
// child's standard input.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes, FileSizeSignal signal = FileSizeSignal::ignored) {
        getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        oldHandler_ = std::signal(SIGXFSZ, signal == FileSizeSignal::ignored ? SIG_IGN : SIG_DFL);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// Narrows the cores this process (and the children it starts) may use to
// the first count of those it has (all of them when it has fewer), for its
// lifetime.
class FirstCores {
public:
    explicit FirstCores(int count) {
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t first;
        CPU_ZERO(&first);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &first);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof first, &first);
    }
    ~FirstCores() { sched_setaffinity(0, sizeof all_, &all_); }
    FirstCores(const FirstCores&) = delete;
    FirstCores& operator=(const FirstCores&) = delete;

private:
    cpu_set_t all_;
};

// Narrows the cores to the first one, for its lifetime.
class OneCore : public FirstCores {
public:
    OneCore() : FirstCores(1) {}
};

}  // namespace figmerge_test
