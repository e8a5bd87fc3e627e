#include "toolkit/streams/ktAtomicWrite.h"

#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtCompFStream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using platform_test::messageTexts;
using platform_test::runningAsRoot;
using stream_test::listDir;
using stream_test::permissionsOf;
using stream_test::readAll;
using stream_test::StubPrograms;

namespace {

using Texts = std::vector<std::string>;

// A writer that writes text and reports the stream's state.
std::function<bool(std::ostream&)> writing(const std::string& text) {
    return [text](std::ostream& out) {
        out << text;
        return !out.fail();
    };
}

// The file's text, read through the decompressor when it has a suffix.
std::string contentsOf(const std::string& path) {
    KtMessageList errors;
    KtCompIFStream in;
    in.open(path.c_str(), &errors);
    return in.fail() ? std::string("<unreadable>") : readAll(in);
}

mode_t creationMask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

TEST(ktWriteFileAtomically, WritesANewFile) {
    for (const char* name : {"new.txt", "new.txt.gz"}) {
        if (ktCompressionSuffix(name) && !ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
        TempDir temp;
        const std::string target = temp.file(name);
        KtMessageList errors;
        EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("contents\n"))) << name;
        EXPECT_FALSE(errors.hasMessages()) << name;
        EXPECT_EQ(contentsOf(target), "contents\n");
        EXPECT_EQ(permissionsOf(target), 0666 & ~creationMask()) << name;
        EXPECT_EQ(listDir(temp.path()), (Texts{name}));
    }
}

TEST(ktWriteFileAtomically, ReplacesAnExistingFileKeepingItsPermissions) {
    TempDir temp;
    const std::string target = temp.file("model.mdl");
    ASSERT_TRUE(writeFile(target, "old contents, longer than the new\n"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new\n")));
    EXPECT_EQ(readFile(target), "new\n");
    EXPECT_EQ(permissionsOf(target), 0640u);
    EXPECT_EQ(listDir(temp.path()), (Texts{"model.mdl"}));
}

TEST(ktWriteFileAtomically, WritesThroughASymbolicLink) {
    struct Case {
        const char* linkTo;  // the link's text, relative to the links directory
        const char* file;    // the file that gets the contents, relative to the scratch directory
    };
    const Case cases[] = {
        {"real.txt", "links/real.txt"},
        {"../files/real.txt", "files/real.txt"},
        {"missing.txt", "links/missing.txt"},
        {"chain", "links/real.txt"},  // a link to a link
    };
    for (const Case& c : cases) {
        TempDir temp;
        ASSERT_EQ(mkdir(temp.file("links").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(temp.file("files").c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(temp.file("links/real.txt"), "old"));
        ASSERT_TRUE(writeFile(temp.file("files/real.txt"), "old"));
        ASSERT_EQ(symlink("real.txt", temp.file("links/chain").c_str()), 0);
        const std::string link = temp.file("links/model");
        ASSERT_EQ(symlink(c.linkTo, link.c_str()), 0);

        KtMessageList errors;
        EXPECT_TRUE(ktWriteFileAtomically(link.c_str(), &errors, writing("new"))) << c.linkTo;
        EXPECT_FALSE(errors.hasMessages()) << c.linkTo;
        EXPECT_EQ(readFile(temp.file(c.file)), "new") << c.linkTo;
        char text[256] = {};
        ASSERT_GT(readlink(link.c_str(), text, sizeof text - 1), 0) << c.linkTo;
        EXPECT_STREQ(text, c.linkTo);
        // Nothing is left beside the file written.
        Texts links = {"chain", "model", "real.txt"};
        if (std::string(c.linkTo) == "missing.txt") links.insert(links.begin() + 1, "missing.txt");
        EXPECT_EQ(listDir(temp.file("links")), links) << c.linkTo;
        EXPECT_EQ(listDir(temp.file("files")), (Texts{"real.txt"})) << c.linkTo;
    }
}

TEST(ktWriteFileAtomically, FailureLeavesTheTargetAsItWas) {
    struct Case {
        const char* name;
        const char* gzipScript;  // null: no gzip on PATH
        bool writerSucceeds;
        std::string message;  // the newest message, %s for the target; empty for none
    };
    const Case cases[] = {
        {"model.mdl", "exec /bin/cat", false, ""},
        {"model.mdl.gz", "exec /bin/cat", false, ""},
        {"model.mdl.gz", "/bin/cat >/dev/null; exit 1", true,
         "Command 'gzip' to compress\n'%s' failed with exit status 1."},
        {"model.mdl.gz", nullptr, true,
         "Cannot find command 'gzip' to compress\n'%s'.\nThis command needs to be in your path."},
    };
    for (const Case& c : cases) {
        StubPrograms stubs;
        if (c.gzipScript) stubs.add("gzip", c.gzipScript);
        TempDir temp;
        const std::string target = temp.file(c.name);
        ASSERT_TRUE(writeFile(target, "old contents"));
        KtMessageList errors;
        const bool written = ktWriteFileAtomically(target.c_str(), &errors, [&](std::ostream& out) {
            out << "half of the new contents";
            return c.writerSucceeds;
        });
        EXPECT_FALSE(written) << c.name;
        EXPECT_EQ(readFile(target), "old contents") << c.name;
        EXPECT_EQ(listDir(temp.path()), (Texts{c.name})) << c.name;
        if (c.message.empty()) {
            EXPECT_FALSE(errors.hasMessages()) << c.name;
        } else {
            std::string expected = c.message;
            expected.replace(expected.find("%s"), 2, target);
            EXPECT_EQ(messageTexts(errors), (Texts{expected}));
        }
    }
}

TEST(ktWriteFileAtomically, TargetCheckMessagesNameTheTarget) {
    TempDir temp;
    const std::string inMissingDir = temp.file("nowhere/model.mdl");
    KtMessageList errors;
    EXPECT_FALSE(ktWriteFileAtomically(inMissingDir.c_str(), &errors, writing("x")));
    EXPECT_EQ(messageTexts(errors), (Texts{"Parent directory \"" + temp.file("nowhere") + "\" does not exist.",
                                           "File \"" + inMissingDir + "\" is unwritable."}));
    errors.clear();
    EXPECT_FALSE(ktWriteFileAtomically(temp.path().c_str(), &errors, writing("x")));
    EXPECT_EQ(messageTexts(errors), (Texts{"File is a directory.", "File \"" + temp.path() + "\" is unwritable."}));
}

TEST(ktWriteFileAtomically, WritesInPlaceWhenNoTemporaryFileCanBeMade) {
    // A name so long that the temporary name beside it exceeds the limit.
    TempDir temp;
    const std::string target = temp.file(std::string(250, 'm'));
    ASSERT_TRUE(writeFile(target, "old"));
    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new")));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(listDir(temp.path()).size(), 1u);
}

TEST(ktWriteFileAtomically, WritesInPlaceInADirectoryThatCannotBeWritten) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
    TempDir temp;
    const std::string target = temp.file("model.mdl");
    ASSERT_TRUE(writeFile(target, "old"));
    ASSERT_EQ(chmod(temp.path().c_str(), 0555), 0);
    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new")));
    chmod(temp.path().c_str(), 0755);
    EXPECT_EQ(readFile(target), "new");
}

TEST(ktWriteFileAtomically, NamedPipeTargetIsWrittenNotReplaced) {
    TempDir temp;
    const std::string target = temp.file("fifo");
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(target); });
    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("through the pipe")));
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    struct stat info;
    ASSERT_EQ(lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(listDir(temp.path()), (Texts{"fifo"}));
}

}  // namespace
