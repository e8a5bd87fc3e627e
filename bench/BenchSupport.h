// What several benchmarks share: reproducible pseudo-random numbers and
// numbered names for the generated input, scratch files under TMPDIR, and
// the processor time of a process's usage.
#pragma once

#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

// Pseudo-random numbers from a fixed seed, so every run works on the same input.
class Numbers {
public:
    explicit Numbers(unsigned seed) : state_(seed) {}
    // The next number, 0 to 2^24 - 1.
    unsigned next() {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) & 0xffffff;
    }
    // The next number as a fraction in [0, 1).
    float unit() { return static_cast<float>(next()) / 16777216.0f; }

private:
    unsigned state_;
};

// The prefix followed by k in decimal ("b12").
inline std::string numbered(const char* prefix, int k) {
    return prefix + std::to_string(k);
}

// TMPDIR, or /tmp when it is not set or empty.
inline std::string scratchDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// "<scratch dir>/<name>.<process id><suffix>".
inline std::string scratchPath(const char* name, const char* suffix) {
    return scratchDir() + "/" + name + "." + std::to_string(getpid()) + suffix;
}

// The file's size in bytes; 0 when it cannot be read.
inline long long fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// The user and system time of the usage, in seconds.
inline double cpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace bench
