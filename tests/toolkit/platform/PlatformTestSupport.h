// Helpers for the platform tests: message texts, KtStr values that may be
// null, an environment of the test's own, scoped changes of an environment
// variable, the working directory or the file-creation mask, the thread
// that a signal held back by the main thread is handled on, and a thread
// with a small stack.
#pragma once

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtEnv.h"
#include "toolkit/platform/ktCleanup.h"
#include "toolkit/strings/KtStr.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform_test {

// The texts of a list, oldest first.
inline std::vector<std::string> messageTexts(const KtMessageList& list) {
    std::vector<std::string> texts;
    for (const KtMessage* message = list.head(); message != nullptr; message = message->next()) {
        texts.insert(texts.begin(), message->text().c_str());
    }
    return texts;
}

// The text of a string, or nothing for the null string.
inline std::optional<std::string> textOf(const KtStr& text) {
    if (text.isNull()) return std::nullopt;
    return std::string(text.c_str());
}

inline bool runningAsRoot() {
    return geteuid() == 0;
}

// An environment of its own, apart from the process's.
class MapEnv : public KtAbstractEnv {
public:
    MapEnv() = default;
    MapEnv(std::initializer_list<std::pair<const std::string, std::string>> values) : values(values) {}
    char* get(const char* name) override {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : strdup(found->second.c_str());
    }
    void set(const char* name, const char* value) override { values[name] = value; }
    void unset(const char* name) override { values.erase(name); }

    std::map<std::string, std::string> values;
};

// Sets (or, with a null value, removes) an environment variable for the
// lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : old_(open(".", O_RDONLY | O_DIRECTORY)) {
        if (chdir(dir.c_str()) != 0) std::abort();
    }
    ~ScopedCwd() {
        if (fchdir(old_) != 0) std::abort();
        close(old_);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    int old_;
};

// The thread that the last SIGTERM was handled on: 0 none yet, 1 the main
// thread, 2 another one.
inline std::atomic<int> signalHandlingThread{0};

inline void noteSignalHandlingThread(int) {
    signalHandlingThread = syscall(SYS_gettid) == getpid() ? 1 : 2;
}

// In a child process only, called on its main thread: sends the process
// SIGTERM while the main thread holds the ending signals back, as the
// libraries do between making a file and listing it for cleanup, and tells
// where the signal was handled: "main thread" when it waited for the hold to
// end, "another thread" when a thread that blocks nothing took it meanwhile,
// "not handled" when no thread took it within ten seconds.
inline std::string threadHandlingAHeldBackSignal() {
    signalHandlingThread = 0;
    struct sigaction action = {};
    action.sa_handler = noteSignalHandlingThread;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    {
        const KtCleanupSignalsHeld held;
        kill(getpid(), SIGTERM);
        // Time for a thread that blocks nothing to take the signal.
        for (int tries = 0; tries < 100 && signalHandlingThread == 0; ++tries) usleep(1000);
    }
    for (int tries = 0; tries < 10000 && signalHandlingThread == 0; ++tries) usleep(1000);
    switch (signalHandlingThread.load()) {
    case 1: return "main thread";
    case 2: return "another thread";
    default: return "not handled";
    }
}

// Runs work on a thread of its own whose stack is kilobytes long, as every
// thread of a program run under "ulimit -s <kilobytes>" has, and waits for
// it. Below the stack lie 256 kilobytes that no access may touch, so that a
// call needing more stack than it has ends the test program at once, as it
// ends such a program, instead of writing over whatever lies there. False
// when no such thread can be started.
inline bool runOnSmallStack(std::size_t kilobytes, const std::function<void()>& work) {
    const std::size_t guard = 256 * 1024;
    const std::size_t size = kilobytes * 1024;
    void* const region = mmap(nullptr, guard + size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return false;
    char* const stack = static_cast<char*>(region) + guard;
    pthread_attr_t attributes;
    bool started = false;
    pthread_t thread;
    if (mprotect(stack, size, PROT_READ | PROT_WRITE) == 0 && pthread_attr_init(&attributes) == 0) {
        const auto run = [](void* argument) -> void* {
            (*static_cast<const std::function<void()>*>(argument))();
            return nullptr;
        };
        void* argument = const_cast<std::function<void()>*>(&work);
        started = pthread_attr_setstack(&attributes, stack, size) == 0 &&
                  pthread_create(&thread, &attributes, run, argument) == 0;
        pthread_attr_destroy(&attributes);
    }
    const bool joined = started && pthread_join(thread, nullptr) == 0;
    munmap(region, guard + size);
    return joined;
}

}  // namespace platform_test
