// Helpers for the compressed-stream and file-writing tests: stand-in
// programs on a private PATH and the ways they fail, whole-stream reads,
// directory listings, a large test text, runs in a child process, a child
// to interrupt with a signal, a watch for the first change of a file, the
// moment a process waits for a file lock, small disks that fill up (a tmpfs,
// an ext2 image), a temporary directory of a child's own, a log of the
// opens and closes in a directory, a writer at the other end of a pipe, and
// bytes waiting in a named pipe or in a pipe reached by its descriptor's name.
#pragma once

#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "toolkit/platform/ktSignals.h"
#include "toolkit/platform/ktSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stream_test {

// A private directory of scripts that becomes the whole PATH for the
// lifetime of the object. Scripts name every other program by its full path.
class StubPrograms {
public:
    StubPrograms() : path_("PATH", dir_.path().c_str()) {}

    // Writes an executable script under that name; body follows "#!/bin/sh".
    void add(const std::string& name, const std::string& body) const {
        const std::string file = dir_.file(name);
        figmerge_test::writeFile(file, "#!/bin/sh\n" + body + "\n");
        chmod(file.c_str(), 0755);
    }
    // Writes an executable file with exactly this content.
    void addRaw(const std::string& name, const std::string& content) const {
        const std::string file = dir_.file(name);
        figmerge_test::writeFile(file, content);
        chmod(file.c_str(), 0755);
    }

private:
    figmerge_test::TempDir dir_;
    platform_test::ScopedEnv path_;
};

// The ways a stand-in compressor or decompressor fails once it has passed
// all the data on: it exits with status 1, or a signal kills it. command
// ends its script; ending ends the message that reports the failure.
struct ProgramFailure {
    const char* command;
    const char* ending;
};
inline constexpr ProgramFailure programFailures[] = {
    {"exit 1", "failed with exit status 1."},
    {"kill -KILL $$", "was ended by signal 9."},
};

// The message of the program that failed on path, for instance
// "Command 'gzip' to compress\n'<path>' failed with exit status 1.".
inline std::string commandFailedMessage(const std::string& program, const std::string& purpose,
                                        const std::string& path, const ProgramFailure& failure) {
    return "Command '" + program + "' to " + purpose + "\n'" + path + "' " + failure.ending;
}

// Everything left in the stream.
inline std::string readAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory, sorted.
inline std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Numbered lines up to about size bytes: more than a pipe holds.
inline std::string largeText(size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of the test text\n";
    return text;
}

inline mode_t permissionsOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The private pipe directories under the temporary directory that hold a
// pipe of the process pid (whose names end in ".<pid>"), but for those named
// in before (the names there before the process started): one that an
// earlier process of the same id left would otherwise count as its own.
inline std::vector<std::string> pipeDirsOf(pid_t pid, const std::string& tempDir,
                                           const std::vector<std::string>& before = {}) {
    std::vector<std::string> dirs;
    const std::string ending = "." + std::to_string(pid);
    std::error_code error;
    for (const auto& dir : std::filesystem::directory_iterator(tempDir, error)) {
        if (dir.path().filename().string().rfind("compstream.", 0) != 0) continue;
        if (std::find(before.begin(), before.end(), dir.path().filename().string()) != before.end()) continue;
        std::error_code unreadable;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path(), unreadable)) {
            const std::string name = entry.path().filename();
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                dirs.push_back(dir.path());
        }
    }
    return dirs;
}

// Whether the process has ended (gone, or a zombie nobody reaps), waiting
// up to ten seconds for it.
inline bool processEnds(pid_t pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string stat = figmerge_test::readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) return true;
        usleep(10000);
    }
    return false;
}

// Waits up to thirty seconds for a file to appear.
inline bool fileAppears(const std::string& path) {
    for (int tries = 0; tries < 3000; ++tries) {
        if (!figmerge_test::readFile(path).empty()) return true;
        usleep(10000);
    }
    return false;
}

// Runs body in a child process and returns the text it returns, for a test
// that changes what the whole process may do (mounts, limits, signals).
// "<child failed>" when the child did not end normally.
inline std::string runInChild(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return "<no pipe>";
    const pid_t pid = fork();
    if (pid < 0) return "<no fork>";
    if (pid == 0) {
        close(channel[0]);
        const std::string report = body();
        for (size_t done = 0; done < report.size();) {
            const ssize_t put = write(channel[1], report.data() + done, report.size() - done);
            if (put <= 0) _exit(2);
            done += static_cast<size_t>(put);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        report.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "<child failed>";
}

// Starts a child process that installs the signal handlers, its standard
// error silenced, and runs body; body calls ready() where the test is to
// interrupt it, and the child ends with status 1 if body returns. Returns
// the child once it is ready; -1 when it could not start or ended (or was
// killed) before it was ready.
inline pid_t startChildToInterrupt(const std::function<void(const std::function<void()>& ready)>& body) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (pid == 0) {
        close(channel[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        ktInstallSignalHandlers(false);
        body([&] {
            if (write(channel[1], "x", 1) != 1) _exit(1);
        });
        _exit(1);
    }
    close(channel[1]);
    char byte = 0;
    const bool ready = read(channel[0], &byte, 1) == 1;
    close(channel[0]);
    if (ready) return pid;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// Sends the child SIGTERM and waits for it: whether the signal handlers
// then ended it with SIGABRT, as they do once they have cleaned up.
inline bool abortsOnTerminate(pid_t child) {
    if (kill(child, SIGTERM) != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

// A descriptor that becomes readable when the process pid ends (a pidfd),
// or -1 with errno set. Made by the system call itself: glibc 2.36's
// <sys/pidfd.h> declares pidfd_open without C linkage, so from C++ the
// declaration names a function that libc does not have.
inline int openProcessEnd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Empty where a test may wait for a child's end through openProcessEnd;
// otherwise why it may not (a kernel before 5.3, a sandbox that refuses the
// call), for the test's skip.
inline std::string processEndWatchRefused() {
    const int probe = openProcessEnd(getpid());
    if (probe >= 0) {
        close(probe);
        return {};
    }
    return std::string("this system refuses pidfd_open (") + std::strerror(errno) +
           "), so the test cannot wait for the child's first change of the file and its end at once";
}

// Watches a file for its first change (a write, or room claimed for one)
// from the moment it is made, so that a test can act while a child process
// is writing the file.
class FirstChangeWatch {
public:
    explicit FirstChangeWatch(const std::string& path) : fd_(inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_MODIFY) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FirstChangeWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FirstChangeWatch(const FirstChangeWatch&) = delete;
    FirstChangeWatch& operator=(const FirstChangeWatch&) = delete;

    // Waits until the file has changed or the child process pid has ended,
    // whichever comes first: true when the file changed. False at once when
    // the watch could not be set up.
    [[nodiscard]] bool changesBeforeTheEndOf(pid_t pid) const {
        const int ended = openProcessEnd(pid);
        if (fd_ < 0 || ended < 0) {
            if (ended >= 0) close(ended);
            return false;
        }
        pollfd waits[2] = {{fd_, POLLIN, 0}, {ended, POLLIN, 0}};
        while (poll(waits, 2, -1) < 0 && errno == EINTR) {
        }
        close(ended);
        return (waits[0].revents & POLLIN) != 0;
    }

private:
    int fd_;
};

// Holds an exclusive lock (flock) on a file for its lifetime, as a run
// copying over the file holds it. A program started holds no copy of its
// descriptor; a forked child releases its own copy, and the lock stays.
class FileLockHeld {
public:
    explicit FileLockHeld(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) release();
    }
    ~FileLockHeld() { release(); }
    FileLockHeld(const FileLockHeld&) = delete;
    FileLockHeld& operator=(const FileLockHeld&) = delete;

    [[nodiscard]] bool held() const { return fd_ >= 0; }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Whether the process pid comes to wait for a file lock (flock) that
// another holds, as /proc/locks shows its waiters ("-> FLOCK"), waiting up
// to thirty seconds for it; false as soon as the process ends instead. The
// process is not reaped.
inline bool waitsForAFileLock(pid_t pid) {
    const std::string waiter = "-> FLOCK";
    for (int tries = 0; tries < 3000; ++tries) {
        std::istringstream locks(figmerge_test::readFile("/proc/locks"));
        for (std::string line; std::getline(locks, line);) {
            const size_t at = line.find(waiter);
            if (at == std::string::npos) continue;
            std::istringstream fields(line.substr(at + waiter.size()));
            std::string advisory;
            std::string access;
            pid_t owner = 0;
            if (fields >> advisory >> access >> owner && owner == pid) return true;
        }
        siginfo_t ended = {};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return false;
        usleep(10000);
    }
    return false;
}

// In a child process only: gives the process a mount namespace of its own,
// so that what it mounts is seen by no other process. Where the process may
// make one alone (as root), every mount in it is made private first, so that
// nothing mounted there reaches the namespace it came from; elsewhere it
// makes a user namespace with it, in which it is root. False where the
// system refuses.
inline bool enterOwnMountNamespace() {
    if (unshare(CLONE_NEWNS) == 0) return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    auto writeText = [](const char* path, const std::string& text) {
        const int fd = open(path, O_WRONLY);
        const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
        return ok;
    };
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeText("/proc/self/setgroups", "deny") &&
           writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// In a child process only: mounts an empty tmpfs over the temporary
// directory (ktTempDir) in a mount namespace of the child's own, so that
// what the child and the programs it starts leave there can be told from
// the files other programs keep there. False where the system refuses.
inline bool makePrivateTempDir() {
    return enterOwnMountNamespace() && mount("tmpfs", ktTempDir(), "tmpfs", 0, "mode=1777") == 0;
}

// What a run left in the temporary directory (ktTempDir): everything there
// when it is the process's own (makePrivateTempDir), else the names that
// start with prefix, as other programs keep files of their own there. What
// is listed is removed, so that the next run is judged by what it leaves.
inline std::vector<std::string> takeLeftInTempDir(bool privateTempDir, const std::string& prefix) {
    std::vector<std::string> left = listDir(ktTempDir());
    if (!privateTempDir) std::erase_if(left, [&](const std::string& name) { return name.rfind(prefix, 0) != 0; });
    for (const std::string& name : left) unlink((std::string(ktTempDir()) + "/" + name).c_str());
    return left;
}

// Whether a child's report, which opens with "private" or "shared" as its
// temporary directory was, says that it was shared; if so, says on standard
// output that only the files named for what (the target, the output) were
// looked for there.
inline bool tempDirWasShared(const std::string& report, const char* what) {
    const bool shared = report.rfind("shared\n", 0) == 0;
    if (shared) {
        std::cout << "No tmpfs can be mounted over " << ktTempDir() << " here: only the files named for the " << what
                  << " were looked for there.\n";
    }
    return shared;
}

// How a child process ended, by its wait status: "ended by SIGTERM" or
// "exited with status 1".
inline std::string howItEnded(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) return std::string("ended by SIG") + sigabbrev_np(WTERMSIG(waitStatus));
    return "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
}

// In a child process only: mounts a tmpfs of bytes at dir (an empty
// directory) in a mount namespace of the child's own. False where the
// system refuses.
inline bool mountSmallTmpfs(const std::string& dir, size_t bytes) {
    return enterOwnMountNamespace() &&
           mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

// How a child process gets a disk that fills up: a tmpfs of its own where
// the system lets it mount one, else a file size limit.
enum class SmallDisk { tmpfs, sizeLimit };

// In a child process only: makes files under dir (an empty directory) hold
// at most about bytes in all. A tmpfs is mounted there in a mount namespace
// of the child's own; where that is refused, every file the process writes
// is limited to bytes, with SIGXFSZ ignored so that a write beyond the
// limit fails with EFBIG instead of ending the process.
inline SmallDisk makeSmallDisk(const std::string& dir, size_t bytes) {
    if (mountSmallTmpfs(dir, bytes)) return SmallDisk::tmpfs;
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    return SmallDisk::sizeLimit;
}

// Runs the program at its full path with the arguments, its standard
// streams on /dev/null: true when it exits with status 0.
inline bool runQuietly(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int quiet = open("/dev/null", O_RDWR);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(quiet, stream);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first of the paths that names a program this process may run, or "".
inline std::string firstProgram(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        if (access(path, X_OK) == 0) return path;
    }
    return {};
}

// Why no ext2 disk can be made here, as far as can be told without trying
// (root, mkfs.ext2 and mount), or empty: a test calls it before a costly
// set-up, so that one that must skip says so at once.
inline std::string ext2DiskRefused() {
    if (!platform_test::runningAsRoot()) return "only root may mount the ext2 image through a loop device";
    if (firstProgram({"/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"}).empty())
        return "mkfs.ext2 (package e2fsprogs) is not installed";
    if (firstProgram({"/usr/bin/mount", "/bin/mount"}).empty()) return "mount (package mount) is not installed";
    return {};
}

// In a child process only: mounts at dir (an empty directory) an ext2 file
// system of bytes (128 KiB at least, the least mkfs.ext2 leaves room in),
// made in the image file "<dir>.ext2" beside it and mounted through a loop
// device in a mount namespace of the child's own. ext2 has no fallocate, so
// a writer there learns of a full disk from its writes alone. Its
// lost+found directory is removed, so that dir starts empty. Empty on
// success; otherwise why the disk could not be had, for the test's skip.
inline std::string makeExt2Disk(const std::string& dir, size_t bytes) {
    if (const std::string refused = ext2DiskRefused(); !refused.empty()) return refused;
    const std::string mkfs = firstProgram({"/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"});
    const std::string mountProgram = firstProgram({"/usr/bin/mount", "/bin/mount"});
    const std::string image = dir + ".ext2";
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    if (fd >= 0) close(fd);
    if (!sized) return "the image file " + image + " could not be made";
    if (!runQuietly({mkfs, "-q", "-F", image})) return "mkfs.ext2 could not make a file system in " + image;
    if (!enterOwnMountNamespace()) return "this system allows no mount namespace";
    if (!runQuietly({mountProgram, "-o", "loop", image, dir})) {
        return "this system lends no loop device to mount the ext2 image on (none free, or a sandbox refuses it)";
    }
    rmdir((dir + "/lost+found").c_str());
    return {};
}

// What the processes do with the files of a directory, as the kernel
// reports it (inotify), in order: "open <name>", "close <name>" for a
// descriptor open for reading only, and "close <name> open for writing" for
// one open for writing.
class FileEventLog {
public:
    explicit FileEventLog(const std::string& directory)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(fd_ < 0 ? -1 : inotify_add_watch(fd_, directory.c_str(), IN_OPEN | IN_CLOSE)) {}
    ~FileEventLog() {
        if (fd_ >= 0) close(fd_);
    }
    FileEventLog(const FileEventLog&) = delete;
    FileEventLog& operator=(const FileEventLog&) = delete;

    [[nodiscard]] bool watching() const { return watch_ >= 0; }

    // The events since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> events;
        std::vector<inotify_event> buffer((1 << 16) / sizeof(inotify_event));
        const auto bytes = reinterpret_cast<const char*>(buffer.data());
        for (ssize_t got; (got = read(fd_, buffer.data(), buffer.size() * sizeof(inotify_event))) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(bytes + at);
                if (event->len == 0) {
                    // An event of the directory itself.
                } else if (event->mask & IN_OPEN) {
                    events.push_back(std::string("open ") + event->name);
                } else {
                    events.push_back(std::string("close ") + event->name +
                                     (event->mask & IN_CLOSE_WRITE ? " open for writing" : ""));
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

private:
    int fd_;
    int watch_;
};

// Writes bytes into a pipe or a named pipe from a thread of its own, as a
// program at the other end would: it opens the named pipe for writing (once
// a reader has it open), writes everything, with SIGPIPE held so that a
// reader that went shows as a failed write, and closes it. A reader that
// opens the named pipe once more after that, which finds no writer and
// would wait for one for ever, is let go with an empty pipe: a test of a
// reader that opens its input twice fails instead of hanging.
class PipeWriter {
public:
    // Into the named pipe at path.
    PipeWriter(const std::string& path, std::string bytes)
        : path_(path), thread_([this, bytes = std::move(bytes)] {
              writeAll(::open(path_.c_str(), O_WRONLY | O_CLOEXEC), bytes);
              releaseReadersUntilDone();
          }) {}
    // Into the writing end of a pipe, which it closes.
    PipeWriter(int fd, std::string bytes) : thread_([this, fd, bytes = std::move(bytes)] { writeAll(fd, bytes); }) {}
    ~PipeWriter() { (void)wroteAll(); }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    // Joins the thread; true when every byte went into the pipe. A writer
    // that still waits for a reader is let go first (and writes nothing).
    bool wroteAll() {
        done_ = true;
        if (!path_.empty() && thread_.joinable()) {
            const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader >= 0) ::close(reader);
        }
        if (thread_.joinable()) thread_.join();
        return wroteAll_;
    }

private:
    void writeAll(int fd, const std::string& bytes) {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        bool ok = fd >= 0 && !done_;
        for (std::size_t at = 0; ok && at < bytes.size();) {
            const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (put < 0 && errno == EINTR) continue;
            ok = put > 0;
            if (ok) at += static_cast<std::size_t>(put);
        }
        if (fd >= 0) ::close(fd);
        wroteAll_ = ok;
    }

    // A writer's open and close that a reader waiting in its open meets.
    void releaseReadersUntilDone() {
        while (!done_) {
            const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
            usleep(20000);
        }
    }

    std::string path_;  // empty for a pipe's writing end
    std::atomic<bool> done_{false};
    bool wroteAll_ = false;
    std::thread thread_;
};

// Bytes waiting in a pipe for the one reader that opens it: a named pipe
// made at namedPath, whose writer waits for that reader, or a pipe reached
// by its descriptor's name (/dev/fd/N), through a symbolic link of the name
// link where one is given (so that the name may carry a compression suffix).
// The pipe's read end is held until the source goes; ready() tells whether
// it was made.
class PipeSource {
public:
    enum class Kind { namedPipe, descriptorsName };

    PipeSource(Kind kind, const std::string& namedPath, std::string bytes, const std::string& link = "") {
        if (kind == Kind::namedPipe) {
            std::filesystem::remove(namedPath);
            if (mkfifo(namedPath.c_str(), 0600) != 0) return;
            path_ = namedPath;
            writer_ = std::make_unique<PipeWriter>(path_, std::move(bytes));
            return;
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        readEnd_ = ends[0];
        path_ = "/dev/fd/" + std::to_string(readEnd_);
        if (!link.empty()) {
            std::filesystem::remove(link);
            if (symlink(path_.c_str(), link.c_str()) != 0) {
                ::close(ends[1]);
                path_.clear();
                return;
            }
            path_ = link;
        }
        writer_ = std::make_unique<PipeWriter>(ends[1], std::move(bytes));
    }
    ~PipeSource() {
        // Closing the read end first lets a writer that nobody read go.
        if (readEnd_ >= 0) ::close(readEnd_);
        writer_.reset();
    }
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;

    bool ready() const { return writer_ != nullptr; }
    // The name a reader opens.
    const std::string& path() const { return path_; }
    // True when every byte went into the pipe; call it once the bytes were
    // read (a writer of a named pipe that still waits for its reader is let
    // go, and writes nothing).
    bool wroteAll() { return writer_ && writer_->wroteAll(); }

private:
    std::string path_;
    int readEnd_ = -1;
    std::unique_ptr<PipeWriter> writer_;
};

}  // namespace stream_test
