// Helpers for the platform tests: message texts, KtStr values that may be
// null, an environment of the test's own, and scoped changes of an
// environment variable, the working directory or the file-creation mask.
#pragma once

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtEnv.h"
#include "toolkit/strings/KtStr.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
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

}  // namespace platform_test
