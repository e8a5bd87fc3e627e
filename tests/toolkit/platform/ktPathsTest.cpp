/*
 * Pins down the path helpers, from plain text splitting and joining to lookups that depend on the
 * working directory, existing files and PATH. The text cases run from tables in which an absent
 * result and an empty string are different outcomes. Cases that need the file system build it in a
 * temporary directory, and two fixtures prepare a deleted working directory and a set of programs
 * to search. Output arguments often start with a marker text, which shows whether a call wrote to
 * them. Failures are read from a message list, or from the exit of a child process when no list is
 * given.
 */
#include "toolkit/platform/ktPaths.h"

#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <initializer_list>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using platform_test::messageTexts;
using platform_test::ScopedCwd;
using platform_test::ScopedEnv;
using platform_test::textOf;

namespace {

const std::nullopt_t none = std::nullopt;

// An expected value of none means no string at all, which is not equal to an empty one.
struct PathCase {
    const char* path;
    std::optional<std::string> expected;
};

// One trailing separator is ignored before the last component is cut off, so "a/b/" gives "a"
// while "a/" has no directory left. The root is kept as "/" for "/a", and a backslash separates
// just as a slash does.
TEST(ktDirName, TakesEverythingBeforeTheLastSeparator) {
    const PathCase cases[] = {
        {"a/b", "a"},       {"a/b/", "a"},     {"/usr/lib/", "/usr"}, {"/a", "/"}, {"//", "/"},
        {"a", none},        {"a/", none},      {"a\\b", "a"},         {"a/b\\c", "a"},
        {"", none},         {"/", none},       {nullptr, none},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(textOf(ktDirName(c.path)), c.expected) << (c.path ? c.path : "(null)");
    }
}

// The trailing separator is dropped only when another one comes before it: "a/b/" gives "b", but
// "b/" and "/" come back whole.
TEST(ktBaseName, TakesTheLastComponent) {
    const PathCase cases[] = {
        {"a/b", "b"}, {"a/b/", "b"}, {"/usr/lib/", "lib"}, {"b", "b"},     {"b/", "b/"},
        {"/", "/"},   {"a\\b", "b"}, {"", none},           {nullptr, none},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(textOf(ktBaseName(c.path)), c.expected) << (c.path ? c.path : "(null)");
    }
}

TEST(ktJoinPath, AddsOneSeparatorUnlessTheDirectoryEndsInOne) {
    EXPECT_EQ(textOf(ktJoinPath(KtStr("/tmp/"), KtStr("x"))), "/tmp/x");
    EXPECT_EQ(textOf(ktJoinPath(KtStr("/tmp"), KtStr("x"))), "/tmp/x");
    // An empty directory does not end in a separator, so one is added and the result becomes
    // absolute.
    EXPECT_EQ(textOf(ktJoinPath(KtStr(""), KtStr("x"))), "/x");
    EXPECT_EQ(textOf(ktJoinPath(KtStr("/data"), KtStr("run"), KtStr("gz"))), "/data/run.gz");
}

TEST(ktSplitPath, GivesDirectoryStemAndExtension) {
    struct Case {
        const char* path;
        std::optional<std::string> dir, stem, ext;
    };
    // The extension starts after the last dot of the last component, so "run.tar.gz" splits into
    // "run.tar" and "gz". A final dot gives an empty extension, while no dot gives none. In
    // ".profile" the dot comes first, which leaves an empty stem.
    const Case cases[] = {
        {"/data/run.tar.gz", "/data", "run.tar", "gz"},
        {"notes", none, "notes", none},
        {".profile", none, "", "profile"},
        {"/x", "/", "x", none},
        {"a/b.", "a", "b", ""},
        {"dir/", none, "dir/", none},
    };
    for (const Case& c : cases) {
        // The stale texts prove that an output is cleared, not just skipped, when its part is
        // absent.
        KtStr dir("stale"), stem("stale"), ext("stale");
        ktSplitPath(c.path, &dir, &stem, &ext);
        EXPECT_EQ(textOf(dir), c.dir) << c.path;
        EXPECT_EQ(textOf(stem), c.stem) << c.path;
        EXPECT_EQ(textOf(ext), c.ext) << c.path;
    }
}

TEST(ktSplitPath, FillsOnlyTheOutputsGiven) {
    KtStr ext;
    ktSplitPath("/data/run.gz", nullptr, nullptr, &ext);
    EXPECT_EQ(textOf(ext), "gz");
}

TEST(ktIsAbsolutePath, LooksAtTheFirstCharacter) {
    EXPECT_TRUE(ktIsAbsolutePath(KtStr("/a")));
    EXPECT_FALSE(ktIsAbsolutePath(KtStr("a/b")));
    EXPECT_FALSE(ktIsAbsolutePath(KtStr("")));
}

TEST(ktAbsolutePath, NormalisesAgainstTheGivenDirectory) {
    // Relative paths start from "/w": "a/./b/../c" becomes /w/a/b/../c and then "/w/a/c". One ".."
    // from "/w" reaches the root, but a step above the root gives no result instead of staying at
    // "/", as "/a/../../b" shows.
    const PathCase cases[] = {
        {"a/./b/../c", "/w/a/c"}, {"/", "/"},        {"/a//b", "/a/b"}, {"/a///b", "/a/b"},
        {"/a/b/", "/a/b"},        {"/a/../b", "/b"}, {".", "/w"},       {"..", "/"},
        {"", "/w"},               {"/..", none},     {"../..", none},   {"/a/../../b", none},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(textOf(ktAbsolutePath(c.path, "/w")), c.expected) << c.path;
    }
}

TEST(ktAbsolutePath, RefusesARelativeWorkingDirectory) {
    KtMessageList errors;
    EXPECT_TRUE(ktAbsolutePath("x", "relative", &errors).isNull());
    EXPECT_EQ(messageTexts(errors), std::vector<std::string>{"Unable to determine absolute path for \"x\"."});

    // An absolute path does not need the directory.
    EXPECT_EQ(textOf(ktAbsolutePath("/x/y", "relative", &errors)), "/x/y");
}

TEST(ktAbsolutePath, IgnoresAnErrorAlreadyOnTheList) {
    KtMessageList errors;
    ktAddErrorStr(&errors, KtStr("earlier"));
    // Success has to be judged by the returned string, since the list may already hold errors from
    // earlier calls.
    EXPECT_EQ(textOf(ktAbsolutePath("a/b", "/w", &errors)), "/w/a/b");
    EXPECT_EQ(messageTexts(errors), std::vector<std::string>{"earlier"});
}

TEST(ktAbsolutePath, UsesTheWorkingDirectoryWhenNoneIsGiven) {
    figmerge_test::TempDir temp;
    char real[PATH_MAX];
    // The working directory is reported with symbolic links resolved, so the temporary path must
    // be resolved too before comparing.
    ASSERT_NE(realpath(temp.path().c_str(), real), nullptr);
    ASSERT_EQ(mkdir(temp.file("sub").c_str(), 0755), 0);
    ScopedCwd cwd(temp.path());
    EXPECT_EQ(textOf(ktCurrentDir(nullptr)), std::string(real));
    EXPECT_EQ(textOf(ktAbsolutePath("sub/../x")), std::string(real) + "/x");
}

// The working directory is removed from under the process, so getcwd fails.
class RemovedWorkingDirectory : public testing::Test {
protected:
    void SetUp() override {
        const std::string gone = temp_.file("gone");
        ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
        cwd_.emplace(gone);
        // The directory can be removed only after the process has entered it, because entering
        // needs it to exist.
        ASSERT_EQ(rmdir(gone.c_str()), 0);
    }
    figmerge_test::TempDir temp_;
    // Optional, because the directory must be made before it can be entered. Declared after temp_,
    // it is destroyed first.
    std::optional<ScopedCwd> cwd_;
};

TEST_F(RemovedWorkingDirectory, CurrentDirPushesItsErrorOntoTheList) {
    KtMessageList errors;
    EXPECT_TRUE(ktCurrentDir(&errors).isNull());
    EXPECT_EQ(messageTexts(errors),
              std::vector<std::string>{"Could not get absolute path of current working directory.\n"});
}

TEST_F(RemovedWorkingDirectory, AbsolutePathPushesItsMessageOnTop) {
    KtMessageList errors;
    EXPECT_TRUE(ktAbsolutePath("x", &errors).isNull());
    // The cause stays first and the message naming the path follows it, so the order of the list
    // matters.
    EXPECT_EQ(messageTexts(errors), (std::vector<std::string>{
                                        "Could not get absolute path of current working directory.\n",
                                        "Unable to determine absolute path for \"x\".",
                                    }));
}

TEST_F(RemovedWorkingDirectory, CurrentDirWithoutAListEndsTheProcess) {
    // The exit happens in a child process, which lets the test check both status 1 and the text on
    // standard error.
    EXPECT_EXIT((void)ktCurrentDir(nullptr), testing::ExitedWithCode(1),
                "^Could not get absolute path of current working directory.\n$");
}

TEST(ktCompressionSuffix, RecognisesSuffixesLongerThanThePath) {
    struct Case {
        const char* path;
        std::optional<std::string> kind;
    };
    // The kind is given without its dot and the match is case sensitive, so "x.Z" counts and "x.z"
    // does not. Something must precede the suffix: ".gz" alone is refused.
    const Case cases[] = {
        {"x.gz", "gz"}, {"x.Z", "Z"},  {"x.jpeg", "jpeg"}, {"a/b.tar.gz", "gz"},
        {".gz", none},  {".Z", none},  {".jpeg", none},    {"x.GZ", none},
        {"x.z", none},  {"x.jpg", none}, {"x", none},      {"", none},
    };
    for (const Case& c : cases) {
        KtStr kind("untouched");
        EXPECT_EQ(ktCompressionSuffix(c.path, &kind), c.kind.has_value()) << c.path;
        EXPECT_EQ(textOf(kind), c.kind.value_or("untouched")) << c.path;
    }
}

TEST(ktStripCompressionSuffix, DropsGzAndZ) {
    struct Case {
        const char* path;
        std::string stripped;
        std::optional<std::string> suffix;
    };
    // The suffix is returned with its dot. The two-character paths "ab" and ".Z" leave the output
    // untouched, while longer paths without a match, such as "m.mdl", clear it. Unlike the
    // recognition test above, ".gz" is stripped here, to an empty string, and ".jpeg" is not
    // stripped.
    const Case cases[] = {
        {"m.mdl.gz", "m.mdl", ".gz"}, {"m.Z", "m", ".Z"}, {".gz", "", ".gz"},
        {"m.jpeg", "m.jpeg", none},   {"m.mdl", "m.mdl", none},
        {"ab", "ab", "untouched"},    {".Z", ".Z", "untouched"},
    };
    for (const Case& c : cases) {
        KtStr suffix("untouched");
        EXPECT_EQ(textOf(ktStripCompressionSuffix(c.path, &suffix)), c.stripped) << c.path;
        EXPECT_EQ(textOf(suffix), c.suffix) << c.path;
    }
}

TEST(ktFindCompressedVariant, PrefersThePathThenGzThenZ) {
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    };
    // When neither the path nor a .gz or .Z variant exists, the path itself comes back, so a
    // result does not prove that there is a file. An existing "m.jpeg" is not picked up.
    const Case cases[] = {
        {{"m", "m.gz", "m.Z"}, "m"},
        {{"m.gz", "m.Z"}, "m.gz"},
        {{"m.Z"}, "m.Z"},
        {{"m.jpeg"}, "m"},
        {{}, "m"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case keeps the files of one from deciding the next.
        figmerge_test::TempDir temp;
        for (const std::string& name : c.existing) ASSERT_TRUE(figmerge_test::writeFile(temp.file(name), "x"));
        EXPECT_EQ(textOf(ktFindCompressedVariant(temp.file("m").c_str())), temp.file(c.expected));
    }
}

TEST(ktExecutablePath, NamesTheRunningProgram) {
    char real[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t used = readlink("/proc/self/exe", real, sizeof real - 1);
    ASSERT_GT(used, 10);  // longer than the first buffer, so the buffer has grown
    real[used] = '\0';
    EXPECT_EQ(textOf(ktExecutablePath()), std::string(real));
}

// A directory of programs to put on PATH: an executable regular file, a
// file without execute permission, and a directory that carries execute
// permission, each under a name of its own.
class SearchPath : public testing::Test {
protected:
    void SetUp() override {
        bin_ = temp_.file("bin");
        other_ = temp_.file("other");
        ASSERT_EQ(mkdir(bin_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(other_.c_str(), 0755), 0);
        makeFile(bin_ + "/tool", 0755);
        makeFile(bin_ + "/notes", 0644);
        ASSERT_EQ(mkdir((bin_ + "/lib").c_str(), 0755), 0);
        makeFile(other_ + "/lib", 0755);
    }
    static void makeFile(const std::string& path, mode_t mode) {
        ASSERT_TRUE(figmerge_test::writeFile(path, "#!/bin/sh\n"));
        // chmod sets the exact mode, whatever the umask did when the file was created.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    figmerge_test::TempDir temp_;
    std::string bin_;
    std::string other_;
};

TEST_F(SearchPath, FindInPathSkipsEmptyEntriesAndDoublesNoSeparator) {
    // The three values cover leading empty entries, a directory that already ends in a slash, and
    // a trailing empty entry after a directory without the program.
    for (const std::string& path : {"::" + bin_, bin_ + "/", other_ + ":" + bin_ + "/:"}) {
        ScopedEnv env("PATH", path.c_str());
        KtStr found;
        EXPECT_TRUE(ktFindInPath("tool", &found)) << path;
        EXPECT_EQ(textOf(found), bin_ + "/tool") << path;
    }
}

TEST_F(SearchPath, FindInPathAcceptsOnlyExecutableRegularFiles) {
    const std::string path = bin_ + ":" + other_;
    ScopedEnv env("PATH", path.c_str());
    KtStr found("untouched");
    EXPECT_FALSE(ktFindInPath("notes", &found));
    EXPECT_FALSE(ktFindInPath("missing", &found));
    // Neither failed search may write to the output.
    EXPECT_EQ(textOf(found), "untouched");
    // bin/lib is a directory; other/lib is the program.
    EXPECT_TRUE(ktFindInPath("lib", &found));
    EXPECT_EQ(textOf(found), other_ + "/lib");
    EXPECT_TRUE(ktFindInPath("tool"));
}

TEST_F(SearchPath, FindInPathWithoutPathFindsNothing) {
    ScopedEnv env("PATH", nullptr);
    KtStr found("untouched");
    EXPECT_FALSE(ktFindInPath("tool", &found));
    EXPECT_EQ(textOf(found), "untouched");
}

TEST_F(SearchPath, FindExecutableJoinsTheFirstMatchingEntry) {
    // The leading colon makes an empty first entry, which must not stop the search. For "lib" the
    // directory in bin_ is passed over and the file in other_ is found.
    const std::string path = ":" + bin_ + ":" + other_;
    ScopedEnv env("PATH", path.c_str());
    EXPECT_EQ(textOf(ktFindExecutable(KtStr("tool"))), bin_ + "/tool");
    EXPECT_EQ(textOf(ktFindExecutable(KtStr("lib"))), other_ + "/lib");
    EXPECT_EQ(textOf(ktFindExecutable(KtStr("notes"))), none);
}

TEST_F(SearchPath, FindExecutableWithEmptyOrMissingPathFindsNothing) {
    {
        // The inner scope ends the empty setting before PATH is tested as missing.
        ScopedEnv env("PATH", "");
        EXPECT_EQ(textOf(ktFindExecutable(KtStr("tool"))), none);
    }
    ScopedEnv env("PATH", nullptr);
    EXPECT_EQ(textOf(ktFindExecutable(KtStr("tool"))), none);
}

}  // namespace
