// The fresh processes of the benchmarks that time whole programs: a program
// started with its standard streams redirected, and this program's own child
// work (Bench.h) run in a process of its own, whose printed figures are read
// back.
#pragma once

#include "BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Starts args[0] with the arguments, standard input from /dev/null and
// standard output and error into outFd and errFd (-1: /dev/null); the
// child's pid, or -1.
inline pid_t spawn(const std::vector<std::string>& args, int outFd, int errFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (const auto& [target, fd] : {std::pair{1, outFd}, std::pair{2, errFd}}) {
        if (fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
        }
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs this program's child work of the name with the arguments and returns
// what it printed; empty when it failed.
inline std::string runChildWork(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {"/proc/self/exe", "--child", name});
    const std::string pattern = scratchDir() + "/figmerge-bench-out.XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    if (fd < 0) return "";
    const pid_t child = spawn(args, fd);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    close(fd);
    std::string printed;
    if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::ifstream in(path.data());
        std::ostringstream text;
        text << in.rdbuf();
        printed = text.str();
    }
    std::remove(path.data());
    return printed;
}

// The value after "name " in the printed lines, 0 when there is none.
inline double figure(const std::string& printed, const char* name) {
    std::istringstream lines(printed);
    std::string key;
    double value = 0;
    while (lines >> key >> value)
        if (key == name) return value;
    return 0;
}

}  // namespace bench
