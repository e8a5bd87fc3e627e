/*
 * Checks small system wrappers (environment, locale, clock ticks, error texts, boot id, processes,
 * user name), where possible against what the C library itself answers. Strings returned as copies
 * pass through takeCopy, which frees them. Cases that end the process or that work only once per
 * process run in a child through EXPECT_EXIT. Where the machine has no boot id or no password
 * entry, the test concerned is skipped.
 */
#include "toolkit/platform/ktSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A variable of the test's own, removed again when the test ends.
class ScratchVariable {
public:
    // Keeps only the pointer, so the name must outlive the object, as a string literal does.
    // Unsetting first removes a value inherited from the environment.
    explicit ScratchVariable(const char* name) : name_(name) { unsetenv(name_); }
    ~ScratchVariable() { unsetenv(name_); }
    const char* name() const { return name_; }

private:
    const char* name_;
};

// Takes ownership of a malloc'ed string. A null pointer becomes "<null>", so an unexpected null
// shows up as a failed comparison instead of a crash.
std::string takeCopy(char* copy) {
    std::string text = copy ? copy : "<null>";
    std::free(copy);
    return text;
}

TEST(ktSystem, TempDirIsVarTmp) {
    EXPECT_STREQ(ktTempDir(), "/var/tmp");
}

TEST(ktSystem, EnvironmentCopiesSetAndUnset) {
    ScratchVariable variable("FIGMERGE_SYSTEM_TEST_VALUE");
    EXPECT_FALSE(ktIsEnvDefined(variable.name()));
    EXPECT_EQ(ktEnvCopy(variable.name()), nullptr);

    // A variable set to the empty string still counts as defined, and its copy is an empty string,
    // not null.
    EXPECT_EQ(ktSetEnv(variable.name(), ""), 0);
    EXPECT_TRUE(ktIsEnvDefined(variable.name()));
    EXPECT_EQ(takeCopy(ktEnvCopy(variable.name())), "");

    EXPECT_EQ(ktSetEnv(variable.name(), "first"), 0);
    EXPECT_EQ(ktSetEnv(variable.name(), "second"), 0);
    EXPECT_EQ(takeCopy(ktEnvCopy(variable.name())), "second");
    EXPECT_EQ(takeCopy(ktRequireEnvCopy(variable.name())), "second");

    EXPECT_EQ(ktUnsetEnv(variable.name()), 0);
    EXPECT_FALSE(ktIsEnvDefined(variable.name()));
    // The '=' separates name from value in the environment, so a name containing one must be
    // refused.
    EXPECT_NE(ktSetEnv("BAD=NAME", "x"), 0);
}

TEST(ktSystem, RequiredVariableMissingEndsTheProcess) {
    ScratchVariable variable("FIGMERGE_SYSTEM_TEST_MISSING");
    EXPECT_EXIT((void)ktRequireEnvCopy(variable.name()), testing::ExitedWithCode(1),
                "^Environment variable 'FIGMERGE_SYSTEM_TEST_MISSING' not defined\\.\n$");
}

// ktInitLocale acts once per process, so each case runs in a child.
void expectLocaleAfterInit(const char* lang, const char* expectedLang, const char* expectedLocale,
                           const char* expectedError) {
    // The child gives its verdict by exit status: 0 when LANG, the locale and the second call were
    // all as expected, 3 otherwise. A null expectedLang means that LANG must still be unset.
    EXPECT_EXIT(
        {
            if (lang)
                setenv("LANG", lang, 1);
            else
                unsetenv("LANG");
            ktInitLocale();
            const char* nowLang = std::getenv("LANG");
            bool langOk = expectedLang ? nowLang && std::strcmp(nowLang, expectedLang) == 0 : !nowLang;
            bool localeOk = std::strcmp(std::setlocale(LC_ALL, nullptr), expectedLocale) == 0;
            // A second call changes nothing.
            setenv("LANG", "xx_YY.UTF-8", 1);
            ktInitLocale();
            bool once = std::strcmp(std::getenv("LANG"), "xx_YY.UTF-8") == 0;
            std::exit(langOk && localeOk && once ? 0 : 3);
        },
        testing::ExitedWithCode(0), expectedError)
        << "LANG=" << (lang ? lang : "<unset>");
}

TEST(ktSystem, InitLocaleSetsThePosixLocaleOnceFromLang) {
    expectLocaleAfterInit("en_US.UTF-8", "C", "C", "^$");
    expectLocaleAfterInit(".UTF-8", ".UTF-8", "C", "^$");
    expectLocaleAfterInit(nullptr, nullptr, "C", "^LANG environment variable is not defined!\n$");
}

TEST(ktSystem, SleepTicksOfZeroReturnsAtOnce) {
    EXPECT_GT(ktClockTicks(), 0);
    EXPECT_EQ(ktSleepTicks(0), 0);
    EXPECT_EQ(ktSleepTicks(1), 0);
}

TEST(ktSystem, StrErrorGivesTheSystemText) {
    EXPECT_EQ(takeCopy(ktStrError(ENOENT)), std::strerror(ENOENT));
    EXPECT_STREQ(ktErrorText(ENOENT).c_str(), std::strerror(ENOENT));
    EXPECT_STREQ(ktErrorText(EACCES).c_str(), std::strerror(EACCES));
}

TEST(ktSystem, BootIdIsOneLineOfThirtySixCharacters) {
    char buffer[64];
    int n = ktBootId(buffer, sizeof buffer);
    if (n == 0) GTEST_SKIP() << "no boot id on this machine";
    // 36 characters and the line feed, which therefore stands at index 36.
    EXPECT_EQ(n, 37);
    EXPECT_EQ(buffer[36], '\n');

    char small[10];
    // For a buffer of 10 the limit is 9, and fgets keeps one of those for the terminating zero,
    // which leaves 8 characters.
    EXPECT_EQ(ktBootId(small, sizeof small), 8);  // fgets with a limit of size - 1
}

TEST(ktSystem, ProcessAliveTellsLiveFromGone) {
    EXPECT_TRUE(ktProcessAlive(getpid()));
    pid_t child = fork();
    // Unlike exit, _exit skips the exit handlers and buffered output that the child copied from
    // the test program.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // An ended child keeps its process id as a zombie until it is reaped, so the check for a gone
    // process has to come after this.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(ktProcessAlive(child));
    EXPECT_FALSE(ktProcessAlive(0));
    EXPECT_FALSE(ktProcessAlive(-1));
}

TEST(ktSystem, UserNameFitsOrLeavesTheBufferAlone) {
    passwd* entry = getpwuid(getuid());
    if (!entry) GTEST_SKIP() << "no password entry for this user";
    const std::string name = entry->pw_name;

    char buffer[256];
    ASSERT_TRUE(ktUserName(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), name);

    char tight[256];
    std::memset(tight, '#', sizeof tight);
    // A size equal to the name's length leaves no room for the terminating zero: "root" needs 5
    // bytes, not 4.
    EXPECT_FALSE(ktUserName(tight, static_cast<int>(name.size())));
    EXPECT_EQ(tight[0], '#');
    EXPECT_TRUE(ktUserName(tight, static_cast<int>(name.size()) + 1));
}

}  // namespace
