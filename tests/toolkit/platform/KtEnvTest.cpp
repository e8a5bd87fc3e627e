/*
 * Checks environment lookups against the process's own variables and against an environment object
 * passed in by the caller. ScopedEnv prepares the process side of a test, while MapEnv supplies a
 * separate set of variables. The plain lookups report a missing variable as null, and the
 * requiring ones end the process with a message.
 */
#include "toolkit/platform/KtEnv.h"

#include "tests/toolkit/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using platform_test::MapEnv;
using platform_test::ScopedEnv;
using platform_test::textOf;

namespace {

TEST(ktGetEnv, TellsUndefinedFromEmpty) {
    ScopedEnv undefined("FIGMERGE_TEST_UNDEFINED", nullptr);
    ScopedEnv empty("FIGMERGE_TEST_EMPTY", "");
    ScopedEnv set("FIGMERGE_TEST_SET", "a value");
    EXPECT_EQ(textOf(ktGetEnv("FIGMERGE_TEST_UNDEFINED")), std::nullopt);
    EXPECT_EQ(textOf(ktGetEnv("FIGMERGE_TEST_EMPTY")), "");
    EXPECT_EQ(textOf(ktGetEnv("FIGMERGE_TEST_SET")), "a value");
}

TEST(KtSystemEnv, SetsAndUnsetsProcessVariables) {
    // The null value makes the variable undefined at the start, which the first check below relies
    // on.
    ScopedEnv restore("FIGMERGE_TEST_VAR", nullptr);
    KtSystemEnv env;
    EXPECT_EQ(env.get("FIGMERGE_TEST_VAR"), nullptr);
    env.set("FIGMERGE_TEST_VAR", "one");
    env.set("FIGMERGE_TEST_VAR", "two");
    EXPECT_STREQ(std::getenv("FIGMERGE_TEST_VAR"), "two");
    char* copy = env.get("FIGMERGE_TEST_VAR");
    EXPECT_STREQ(copy, "two");
    // The copy belongs to the caller and is released with free, not delete.
    std::free(copy);
    env.unset("FIGMERGE_TEST_VAR");
    EXPECT_EQ(std::getenv("FIGMERGE_TEST_VAR"), nullptr);
}

TEST(ktEnvValue, ReadsThroughTheGivenEnvironment) {
    ScopedEnv process("FIGMERGE_TEST_VAR", "process");
    MapEnv env;
    env.set("FIGMERGE_TEST_VAR", "own");
    EXPECT_EQ(textOf(ktEnvValue("FIGMERGE_TEST_VAR", &env)), "own");
    EXPECT_EQ(textOf(ktRequireEnvValue("FIGMERGE_TEST_VAR", &env)), "own");
    // PATH is normally defined in the process but not in this map, so a fallback to the process
    // environment would be noticed.
    EXPECT_EQ(textOf(ktEnvValue("PATH", &env)), std::nullopt);
}

TEST(ktRequireEnv, ReturnsADefinedValue) {
    ScopedEnv set("FIGMERGE_TEST_VAR", "value");
    EXPECT_EQ(textOf(ktRequireEnv("FIGMERGE_TEST_VAR")), "value");
    MapEnv env;
    // An empty value counts as defined: the requiring call returns it and does not exit.
    env.set("X", "");
    char* copy = ktRequireEnvCopyIn("X", &env);
    EXPECT_STREQ(copy, "");
    std::free(copy);
}

TEST(ktRequireEnv, EndsTheProcessWhenTheVariableIsMissing) {
    ScopedEnv undefined("PATH", nullptr);
    // The statement runs in a child process, so its exit ends only the child and the test goes on
    // to the second case.
    EXPECT_EXIT((void)ktRequireEnv("PATH"), testing::ExitedWithCode(1),
                "^Environment variable 'PATH' not defined.\n$");
    MapEnv env;
    EXPECT_EXIT(std::free(ktRequireEnvCopyIn("HOME", &env)), testing::ExitedWithCode(1),
                "^Environment variable 'HOME' not defined.\n$");
}

}  // namespace
