/*
 * Wraps C library and Linux calls for the environment, timing, error texts, the locale, the boot
 * id, processes and the user name. Some functions build on others: ktStrError on ktErrorText,
 * ktSleepTicks on ktClockTicks, ktInitLocale on ktEnvCopy and ktSetEnv. The only state kept here
 * is localeInitialised, which makes ktInitLocale act once per process.
 */
#include "toolkit/platform/ktSystem.h"

#include "toolkit/platform/KtEnv.h"
#include "toolkit/strings/ktCString.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/sysinfo.h>
#include <unistd.h>

const char* ktTempDir() {
    return "/var/tmp";
}

// The caller owns the copy and releases it with std::free, as ktInitLocale does.
char* ktEnvCopy(const char* name) {
    const char* value = std::getenv(name);
    return value ? ktStrDup(value) : nullptr;
}

char* ktRequireEnvCopy(const char* name) {
    KtSystemEnv env;
    return ktRequireEnvCopyIn(name, &env);
}

bool ktIsEnvDefined(const char* name) {
    return std::getenv(name) != nullptr;
}

int ktSetEnv(const char* name, const char* value) {
    return setenv(name, value, 1);
}

int ktUnsetEnv(const char* name) {
    return unsetenv(name);
}

long ktClockTicks() {
    return sysconf(_SC_CLK_TCK);
}

int ktFixedLimit() {
    return 64;
}

int ktSleepTicks(int ticks) {
    long rate = ktClockTicks();
    if (rate <= 0) return -1;
    timespec duration{};
    duration.tv_sec = ticks / rate;
    // The remainder is below rate, so this stays under one second: 250 ticks at a rate of 100 give
    // 2 s and 50 * 10000000 = 500000000 ns.
    duration.tv_nsec = (ticks % rate) * (1000000000L / rate);
    return nanosleep(&duration, nullptr);
}

int ktProcessorCount() {
    return get_nprocs_conf();
}

// strerror_r comes in two forms; both are handled so the code does not
// depend on which one the C library declares.
[[maybe_unused]] static const char* errorText(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] static const char* errorText(const char* result, const char*) {
    return result;
}

KtStr ktErrorText(int errorNumber) {
    char buffer[1024] = "";
    return KtStr(errorText(strerror_r(errorNumber, buffer, sizeof buffer), buffer));
}

char* ktStrError(int errorNumber) {
    return ktStrDup(ktErrorText(errorNumber).c_str());
}

static bool localeInitialised = false;

void ktInitLocale() {
    if (localeInitialised) return;
    char* lang = ktEnvCopy("LANG");
    if (!lang) {
        std::fputs("LANG environment variable is not defined!\n", stderr);
    } else {
        char language[32];
        ktStrNCopy(language, sizeof language, lang, sizeof language - 1);
        language[sizeof language - 1] = '\0';
        if (char* dot = std::strchr(language, '.')) *dot = '\0';
        // The language only decides whether anything is set; the locale is POSIX whichever it
        // names. "fr_FR.UTF-8" is cut to "fr_FR" and passes, ".UTF-8" becomes empty and changes
        // nothing.
        if (language[0] != '\0') {
            if (const char* name = std::setlocale(LC_ALL, "POSIX")) ktSetEnv("LANG", name);
        }
        std::free(lang);
    }
    localeInitialised = true;
}

int ktBootId(char* buffer, int size) {
    if (size < 2) return 0;
    std::FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "r");
    if (!file) return 0;
    // fgets stores at most size - 2 characters here, so the 36-character id and its line feed,
    // which the count includes, need a size of 39.
    bool read = std::fgets(buffer, size - 1, file) != nullptr;
    std::fclose(file);
    return read ? static_cast<int>(std::strlen(buffer)) : 0;
}

bool ktProcessAlive(int pid) {
    // 0 and negative ids name process groups, not one process.
    return pid > 0 && kill(pid, 0) == 0;
}

bool ktUserName(char* buffer, int size) {
    long workSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (workSize < 0) return false;
    std::unique_ptr<char[]> work(new char[static_cast<std::size_t>(workSize)]);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found null means that the user has no entry. The name lies in work, so it
    // must be copied out before work is released.
    if (getpwuid_r(getuid(), &entry, work.get(), static_cast<std::size_t>(workSize), &found) != 0 ||
        !found)
        return false;
    std::size_t length = std::strlen(found->pw_name);
    // The ending null needs a place too: "root" wants a size of 5. A negative size is refused
    // before the cast would make it huge.
    if (size < 0 || length >= static_cast<std::size_t>(size)) return false;
    std::memcpy(buffer, found->pw_name, length + 1);
    return true;
}
