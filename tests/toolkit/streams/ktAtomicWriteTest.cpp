#include "toolkit/streams/ktAtomicWrite.h"

#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktCleanup.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSystem.h"
#include "toolkit/streams/KtCompFStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using platform_test::messageTexts;
using platform_test::runningAsRoot;
using stream_test::FirstChangeWatch;
using stream_test::largeText;
using stream_test::listDir;
using stream_test::permissionsOf;
using stream_test::readAll;
using stream_test::makeSmallDisk;
using stream_test::runInChild;
using stream_test::SmallDisk;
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

// A name of about 250 characters, unique to the process: the temporary name
// beside it would be too long.
std::string longName(const std::string& suffix) {
    std::string name = "long" + std::to_string(getpid()) + "-";
    return name + std::string(250 - name.size() - suffix.size(), 'm') + suffix;
}

// The names in the temporary directory that start with prefix: what a
// write for a target of that name may have left there.
Texts leftInTempDir(const std::string& prefix) {
    Texts left;
    for (const std::string& name : listDir(ktTempDir())) {
        if (name.rfind(prefix, 0) == 0) left.push_back(name);
    }
    return left;
}

// Appends text to the file; false on failure.
bool appendTo(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return ok;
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

// The extended attribute that holds a file's access ACL, and the one of a
// directory that holds the ACL its new files get.
constexpr const char* accessAcl = "system.posix_acl_access";
constexpr const char* defaultAcl = "system.posix_acl_default";

// An ACL entry: its kind (the tags below), permissions (4 read, 2 write, 1
// execute) and the user or group it names.
struct AclEntry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
};
constexpr uint16_t aclOwner = 0x01, aclUser = 0x02, aclOwningGroup = 0x04, aclMask = 0x10, aclOthers = 0x20;
constexpr uint32_t aclNoId = 0xffffffff;

// An ACL as the system keeps it in the attribute: a version, then each
// entry's tag, permissions and id, little-endian; entries in tag order.
std::string aclAttribute(std::initializer_list<AclEntry> entries) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int byte = 0; byte < size; ++byte) bytes += static_cast<char>((value >> (8 * byte)) & 0xff);
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// The value of a file's extended attribute, or "<none>".
std::string attributeOf(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(size));
}

// Why the scratch directory's file system cannot hold the attribute, or
// empty when it took it.
std::string attributeRefused(const std::string& path, const char* name, const std::string& value) {
    if (setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0) return {};
    return "the file system of " + path + " refuses the extended attribute " + name + ": " + std::strerror(errno);
}

ino_t inodeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A replaced target keeps its ACL and the attributes of the user namespace:
// they are given to the temporary file that takes its place. One without an
// ACL stays without, although a new file of its directory gets one.
TEST(ktWriteFileAtomically, ReplacedFileKeepsItsAclAndUserAttributes) {
    // user::rw- user:1234:rw- group::r-- mask::rw- other::---: the mode shows
    // the mask as the group's bits, 0660.
    const std::string targetAcl = aclAttribute({{aclOwner, 6, aclNoId},
                                                {aclUser, 6, 1234},
                                                {aclOwningGroup, 4, aclNoId},
                                                {aclMask, 6, aclNoId},
                                                {aclOthers, 0, aclNoId}});
    // What a new file of the directory gets: user 4321 may read it.
    const std::string directoryAcl = aclAttribute({{aclOwner, 6, aclNoId},
                                                   {aclUser, 4, 4321},
                                                   {aclOwningGroup, 4, aclNoId},
                                                   {aclMask, 4, aclNoId},
                                                   {aclOthers, 0, aclNoId}});
    struct Case {
        const char* what;
        bool targetAcl;
        bool directoryAcl;
    };
    const Case cases[] = {
        {"a target with an ACL", true, false},
        {"a target without one in a directory whose new files get one", false, true},
        {"a target with an ACL in such a directory", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string target = temp.file("model.mdl");
        ASSERT_TRUE(writeFile(target, "old"));
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        std::string refused = attributeRefused(target, "user.keep", "yes");
        if (refused.empty() && c.targetAcl) refused = attributeRefused(target, accessAcl, targetAcl);
        if (refused.empty() && c.directoryAcl) refused = attributeRefused(temp.path(), defaultAcl, directoryAcl);
        if (!refused.empty()) GTEST_SKIP() << refused;
        struct stat before;
        ASSERT_EQ(stat(target.c_str(), &before), 0);

        KtMessageList errors;
        EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new")));
        EXPECT_FALSE(errors.hasMessages());
        EXPECT_EQ(readFile(target), "new");
        EXPECT_NE(inodeOf(target), before.st_ino) << "the target was not replaced";
        EXPECT_EQ(permissionsOf(target), before.st_mode & 07777);
        EXPECT_EQ(attributeOf(target, accessAcl), c.targetAcl ? targetAcl : "<none>");
        EXPECT_EQ(attributeOf(target, "user.keep"), "yes");
        EXPECT_EQ(listDir(temp.path()), (Texts{"model.mdl"}));
    }
}

TEST(ktWriteFileAtomically, ReplacedFileKeepsItsOwnerAndGroupWhenRootWrites) {
    if (!runningAsRoot()) GTEST_SKIP() << "only root may give the target to another user and group";
    TempDir temp;
    const std::string target = temp.file("model.mdl");
    ASSERT_TRUE(writeFile(target, "old"));
    ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const ino_t before = inodeOf(target);

    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new")));
    EXPECT_FALSE(errors.hasMessages());
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_NE(after.st_ino, before) << "the target was not replaced";
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(listDir(temp.path()), (Texts{"model.mdl"}));
}

// A target the temporary file beside it could not stand in for (another
// user's file, one of a group the user is not in, one whose attributes the
// user may not read) is written by a copy over it, so it stays the same
// file with all it had. Root sets the files up and writes as nobody.
TEST(ktWriteFileAtomically, RootActingAsNobodyCopiesOverATargetWhoseOwnerGroupOrAttributesItCannotGive) {
    if (!runningAsRoot()) GTEST_SKIP() << "only root may set up another user's files and then act as nobody";
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const Case cases[] = {
        {"another user's file", 0, 0, 0666},
        {"a file of a group nobody is not in", nobody, 1234, 0664},
        {"a file whose attributes nobody may not read", nobody, nogroup, 0222},
    };
    const std::string name = "model" + std::to_string(getpid()) + ".mdl";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        ASSERT_EQ(chmod(temp.path().c_str(), 0777), 0);
        const std::string target = temp.file(name);
        ASSERT_TRUE(writeFile(target, "old"));
        if (const std::string refused = attributeRefused(target, "user.keep", "yes"); !refused.empty())
            GTEST_SKIP() << refused;
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        struct stat before;
        ASSERT_EQ(stat(target.c_str(), &before), 0);

        const std::string report = runInChild([&] {
            if (setgroups(0, nullptr) != 0 || setresgid(nogroup, nogroup, nogroup) != 0 ||
                setresuid(nobody, nobody, nobody) != 0)
                return std::string("no nobody: the process cannot become nobody");
            if (access(temp.path().c_str(), W_OK | X_OK) != 0)
                return "no nobody: nobody cannot reach " + temp.path() + ": its parents must be searchable by all";
            KtMessageList errors;
            std::string text = ktWriteFileAtomically(target.c_str(), &errors, writing("new")) ? "written" : "refused";
            for (const std::string& message : messageTexts(errors)) text += "|" + message;
            return text;
        });
        if (report.rfind("no nobody: ", 0) == 0) GTEST_SKIP() << report.substr(11);
        EXPECT_EQ(report, "written");
        struct stat after;
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(after.st_ino, before.st_ino) << "the target was replaced";
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(attributeOf(target, "user.keep"), "yes");
        EXPECT_EQ(listDir(temp.path()), (Texts{name}));
        EXPECT_EQ(leftInTempDir(name), Texts{});
    }
}

// Every name of a file with several (hard links) sees the new contents:
// the file is written by a copy over it, never replaced under one name.
TEST(ktWriteFileAtomically, FileWithSeveralNamesIsCopiedOverSoEveryNameSeesTheNewContents) {
    TempDir temp;
    const std::string name = "model" + std::to_string(getpid()) + ".mdl";
    const std::string target = temp.file(name);
    const std::string other = temp.file("other.mdl");
    ASSERT_TRUE(writeFile(target, "old contents"));
    ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
    const ino_t before = inodeOf(target);

    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new")));
    EXPECT_FALSE(errors.hasMessages());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(readFile(other), "new");
    EXPECT_EQ(inodeOf(target), before);
    EXPECT_EQ(listDir(temp.path()), (Texts{name, "other.mdl"}));
    EXPECT_EQ(leftInTempDir(name), Texts{});
}

// The copy over a target of several names passes its bytes through a block
// that is not on the stack: a thread of a run under a small stack limit
// copies as any other does.
TEST(ktWriteFileAtomically, CopiesOverATargetOnAThreadWithASmallStack) {
    TempDir temp;
    const std::string name = "model" + std::to_string(getpid()) + ".mdl";
    const std::string target = temp.file(name);
    ASSERT_TRUE(writeFile(target, "old contents"));
    ASSERT_EQ(link(target.c_str(), temp.file("other.mdl").c_str()), 0);
    const std::string text = largeText(200000);
    KtMessageList errors;
    bool written = false;
    ASSERT_TRUE(platform_test::runOnSmallStack(40, [&] {
        written = ktWriteFileAtomically(target.c_str(), &errors, writing(text));
    }));
    EXPECT_TRUE(written);
    EXPECT_EQ(messageTexts(errors), Texts{});
    EXPECT_TRUE(readFile(temp.file("other.mdl")) == text);
    EXPECT_EQ(leftInTempDir(name), Texts{});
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
        // Gone before reading anything: the writes fail, and the reason is the compressor's end.
        {"model.mdl.gz", "exit 1", true, "Command 'gzip' to compress\n'%s' failed with exit status 1."},
        {"model.mdl.gz", "/bin/cat >/dev/null; kill -KILL $$", true,
         "Command 'gzip' to compress\n'%s' was ended by signal 9."},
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
            out << "half of the new contents" << largeText(c.writerSucceeds ? 200000 : 0);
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

// A new file gets what any file made in its directory gets (a file opened
// there with O_CREAT and mode 0666): 0666 less the creation mask, or what a
// default ACL of the directory gives, its named users and its mask
// included. Also where it is made by a copy over it (a name too long for a
// temporary file beside it) and through a compressor.
TEST(ktWriteFileAtomically, NewFileGetsWhatAnyFileMadeInItsDirectoryGets) {
    // user::rw- user:1234:rw- group::r-- mask::rw- other::---: a file made
    // there gets mode 0660, user 1234 may write it and others may not read it.
    const std::string directoryAcl = aclAttribute({{aclOwner, 6, aclNoId},
                                                   {aclUser, 6, 1234},
                                                   {aclOwningGroup, 4, aclNoId},
                                                   {aclMask, 6, aclNoId},
                                                   {aclOthers, 0, aclNoId}});
    const mode_t oldMask = umask(022);
    for (const bool withAcl : {false, true}) {
        for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
            umask(mask);
            for (const std::string& name : {std::string("new.mdl"), std::string("new.mdl.gz"), longName("")}) {
                if (ktCompressionSuffix(name.c_str()) && !ktFindInPath("gzip")) continue;
                SCOPED_TRACE((withAcl ? "a default ACL, umask 0" : "no default ACL, umask 0") +
                             (std::ostringstream() << std::oct << mask).str() + ", " + name.substr(0, 20));
                TempDir temp;
                if (withAcl) {
                    if (const std::string refused = attributeRefused(temp.path(), defaultAcl, directoryAcl);
                        !refused.empty()) {
                        umask(oldMask);
                        GTEST_SKIP() << refused;
                    }
                }
                const std::string reference = temp.file("reference");
                const int made = open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                ASSERT_GE(made, 0);
                close(made);
                const std::string target = temp.file(name);
                KtMessageList errors;
                EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new\n")));
                EXPECT_FALSE(errors.hasMessages());
                EXPECT_EQ(contentsOf(target), "new\n");
                EXPECT_EQ(permissionsOf(target), permissionsOf(reference));
                EXPECT_EQ(attributeOf(target, accessAcl), attributeOf(reference, accessAcl));
                if (withAcl) {
                    EXPECT_NE(attributeOf(target, accessAcl), "<none>");
                }
                EXPECT_EQ(listDir(temp.path()), (Texts{name, "reference"}));
            }
        }
    }
    umask(oldMask);
}

// Whatever way the caller's writer leaves the write, an exception included,
// the write leaves no file and no descriptor behind it: neither its file
// beside the target nor its copy in the temporary directory, the compressor
// ended and its pipe gone, and the target as it was.
TEST(ktWriteFileAtomically, WriterThatThrowsLeavesNoFileAndNoDescriptor) {
    struct Case {
        std::string what;
        std::string name;  // in the scratch directory; "/dev/fd/%d" names a descriptor open on an old file
        bool exists;       // the target holds "old contents" beforehand
    };
    const std::string longTarget = longName("");
    const std::vector<Case> cases = {
        {"new file", "new.mdl", false},
        {"replaced file", "old.mdl", true},
        {"compressed file", "new.mdl.gz", false},
        {"copy over a file", longTarget, true},
        {"copy for a new file", longTarget, false},
        {"descriptor", "/dev/fd/%d", true},
        {"device", "/dev/null", false},
    };
    // The descriptors the process has open.
    const auto openDescriptors = [] { return listDir("/proc/self/fd").size(); };
    for (const Case& c : cases) {
        if (ktCompressionSuffix(c.name.c_str()) && !ktFindInPath("gzip")) continue;
        SCOPED_TRACE(c.what);
        TempDir temp;
        const bool descriptor = c.name.rfind("/dev/fd/", 0) == 0;
        const std::string old = temp.file(descriptor ? "old.mdl" : c.name);
        if (c.exists) {
            ASSERT_TRUE(writeFile(old, "old contents"));
        }
        const int oldFd = descriptor ? open(old.c_str(), O_WRONLY | O_CLOEXEC) : -1;
        std::string target = c.name[0] == '/' ? c.name : temp.file(c.name);
        if (descriptor) target.replace(target.find("%d"), 2, std::to_string(oldFd));
        const Texts namesBefore = listDir(temp.path());
        const Texts pipesBefore = stream_test::pipeDirsOf(getpid(), ktTempDir());
        const size_t descriptorsBefore = openDescriptors();

        KtMessageList errors;
        EXPECT_THROW((void)ktWriteFileAtomically(target.c_str(), &errors,
                                                 [](std::ostream& out) -> bool {
                                                     out << largeText(100000);
                                                     throw std::runtime_error("the writer gave up");
                                                 }),
                     std::runtime_error);

        EXPECT_EQ(openDescriptors(), descriptorsBefore);
        EXPECT_EQ(listDir(temp.path()), namesBefore);
        EXPECT_EQ(leftInTempDir(c.name.substr(0, 40)), Texts{});
        EXPECT_EQ(stream_test::pipeDirsOf(getpid(), ktTempDir()), pipesBefore);
        if (c.exists && !descriptor) {
            EXPECT_EQ(readFile(old), "old contents");
        }
        if (oldFd >= 0) close(oldFd);
    }
}

// A new target that the system refuses by its name (a last component
// longer than the file system takes, a path of PATH_MAX bytes or more)
// fails with the system's reason alone, as a target in a directory that
// does not exist does, and no copy of the contents is made anywhere: no
// file of that name can ever be made. A name one byte shorter is written,
// by a copy over it where no temporary file fits beside it, and leaves
// nothing either.
TEST(ktWriteFileAtomically, NameTheSystemRefusesFailsWithItsReasonAndKeepsNoCopy) {
    struct Case {
        const char* what;
        size_t nameLength;  // of the last component; 0: the path is made pathLength bytes long
        size_t pathLength;
        const char* suffix;
        bool written;
    };
    const Case cases[] = {
        {"name one byte too long", NAME_MAX + 1, 0, "", false},
        {"compressed name one byte too long", NAME_MAX + 1, 0, ".gz", false},
        {"longest name", NAME_MAX, 0, "", true},
        {"path of PATH_MAX bytes", 0, PATH_MAX, "", false},
        {"compressed path of PATH_MAX bytes", 0, PATH_MAX, ".gz", false},
        {"longest path", 0, PATH_MAX - 1, "", true},
    };
    for (const Case& c : cases) {
        if (*c.suffix && !ktFindInPath("gzip")) continue;
        SCOPED_TRACE(c.what);
        TempDir temp;
        // Unique to the process, so that what a run leaves in the temporary
        // directory is known by its start.
        const std::string start = "refused" + std::to_string(getpid()) + "-";
        std::string dir = temp.path();
        size_t nameLength = c.nameLength;
        if (c.pathLength > 0) {
            // Directories of 200 bytes, then a last name that brings the path
            // (without its final zero byte) to the length.
            while (dir.size() + 1 + 200 + 1 + start.size() + 8 < c.pathLength) {
                dir += "/" + std::string(200, 'd');
                ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << std::strerror(errno);
            }
            nameLength = c.pathLength - dir.size() - 1;
        }
        const std::string name = start + std::string(nameLength - start.size() - std::strlen(c.suffix), 'n') + c.suffix;
        const std::string target = dir + "/" + name;
        ASSERT_EQ(c.pathLength > 0 ? target.size() : name.size(), c.pathLength > 0 ? c.pathLength : c.nameLength);

        KtMessageList errors;
        bool writingFailed = false;
        EXPECT_EQ(ktWriteFileAtomically(target.c_str(), &errors, writing("contents\n"), &writingFailed), c.written);
        if (c.written) {
            EXPECT_FALSE(errors.hasMessages());
            EXPECT_EQ(listDir(dir), (Texts{name}));
        } else {
            EXPECT_EQ(messageTexts(errors), (Texts{"File name too long"}));
            // The caller reports a failed write, with the system's reason.
            EXPECT_TRUE(writingFailed);
            EXPECT_EQ(listDir(dir), Texts{});
        }
        EXPECT_EQ(leftInTempDir(start), Texts{});
    }
}

TEST(ktWriteFileAtomically, TargetCheckMessagesNameTheTarget) {
    TempDir temp;
    const std::string inMissingDir = temp.file("nowhere/model.mdl");
    KtMessageList errors;
    bool writingFailed = true;
    EXPECT_FALSE(ktWriteFileAtomically(inMissingDir.c_str(), &errors, writing("x"), &writingFailed));
    EXPECT_EQ(messageTexts(errors), (Texts{"Parent directory \"" + temp.file("nowhere") + "\" does not exist.",
                                           "File \"" + inMissingDir + "\" is unwritable."}));
    // The target could not be opened: the caller reports that.
    EXPECT_FALSE(writingFailed);
    errors.clear();
    EXPECT_FALSE(ktWriteFileAtomically(temp.path().c_str(), &errors, writing("x")));
    EXPECT_EQ(messageTexts(errors), (Texts{"File is a directory.", "File \"" + temp.path() + "\" is unwritable."}));
}

TEST(ktWriteFileAtomically, CopiesOverTheTargetWhenNoTemporaryFileCanBeMadeBesideIt) {
    // A name so long that the temporary name beside it exceeds the limit.
    for (const char* suffix : {"", ".gz"}) {
        if (*suffix && !ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
        TempDir temp;
        const std::string name = longName(suffix);
        const std::string target = temp.file(name);
        ASSERT_TRUE(writeFile(target, "old"));
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        KtMessageList errors;
        EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("new"))) << suffix;
        EXPECT_FALSE(errors.hasMessages()) << suffix;
        EXPECT_EQ(contentsOf(target), "new") << suffix;
        EXPECT_EQ(permissionsOf(target), 0640u) << suffix;
        EXPECT_EQ(listDir(temp.path()), (Texts{name})) << suffix;
        EXPECT_EQ(leftInTempDir(name.substr(0, 40)), Texts{}) << suffix;
    }
}

// In the test label "unprivileged".
TEST(ktWriteFileAtomically, PermissionsDecideWhatCanBeWritten) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not bind root; run the unprivileged label as another user";
    struct Case {
        const char* name;
        bool targetExists;
        mode_t targetMode;
        mode_t dirMode;
        Texts messages;  // %d for the directory, %t for the target; none when the write succeeds
    };
    const Case cases[] = {
        // The copy made in the temporary directory goes over the target.
        {"writable.mdl", true, 0640, 0555, {}},
        {"new.mdl", false, 0, 0555,
         {"Insufficient access to create file in \"%d\".  Check permissions.", "File \"%t\" is unwritable."}},
        {"readonly.mdl", true, 0444, 0755,
         {"Insufficient access to write to existing file.  Check permissions.", "File \"%t\" is unwritable."}},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const std::string target = temp.file(c.name);
        if (c.targetExists) {
            ASSERT_TRUE(writeFile(target, "old"));
            ASSERT_EQ(chmod(target.c_str(), c.targetMode), 0);
        }
        ASSERT_EQ(chmod(temp.path().c_str(), c.dirMode), 0);
        KtMessageList errors;
        const bool written = ktWriteFileAtomically(target.c_str(), &errors, writing("new"));
        chmod(temp.path().c_str(), 0755);
        EXPECT_EQ(written, c.messages.empty()) << c.name;
        Texts expected = c.messages;
        for (std::string& text : expected) {
            if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, temp.path());
            if (const size_t at = text.find("%t"); at != std::string::npos) text.replace(at, 2, target);
        }
        EXPECT_EQ(messageTexts(errors), expected) << c.name;
        if (c.targetExists) {
            EXPECT_EQ(readFile(target), written ? "new" : "old") << c.name;
            EXPECT_EQ(permissionsOf(target), c.targetMode) << c.name;
            EXPECT_EQ(listDir(temp.path()), (Texts{c.name})) << c.name;
        } else {
            EXPECT_EQ(listDir(temp.path()), Texts{}) << c.name;
        }
    }
}

TEST(ktWriteFileAtomically, DeviceIsWrittenInPlaceAndAFullOneIsAWriteError) {
    struct Case {
        const char* link;  // a link to the device, or null to name it
        Texts messages;    // %s for the path written
    };
    const Case cases[] = {
        {nullptr, {"No space left on device"}},
        {"full.gz", {"Command 'gzip' to compress\n'%s' failed with exit status 1."}},
    };
    for (const Case& c : cases) {
        if (c.link && !ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
        TempDir temp;
        std::string path = "/dev/full";
        if (c.link) {
            path = temp.file(c.link);
            ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        }
        KtMessageList errors;
        EXPECT_FALSE(ktWriteFileAtomically(path.c_str(), &errors, writing(largeText(100000)))) << path;
        Texts expected = c.messages;
        for (std::string& text : expected) {
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
        }
        EXPECT_EQ(messageTexts(errors), expected) << path;
        if (c.link) {
            EXPECT_EQ(listDir(temp.path()), (Texts{c.link}));
        }
    }
    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically("/dev/null", &errors, writing("gone")));
    EXPECT_FALSE(errors.hasMessages());
}

// The small disks of the full-disk tests: a tmpfs, whose fallocate tells of
// a full disk before anything is written, and ext2, which has no fallocate,
// so that a writer learns of a full disk from its writes alone.
enum class DiskKind { tmpfs, ext2 };

constexpr size_t smallDiskBytes = 128 * 1024;

class ktWriteFileAtomicallyOnAFullDisk : public testing::TestWithParam<DiskKind> {
protected:
    // In a child process only: makes dir, an empty directory, a small disk
    // of the test's kind. Gives the kind made ("tmpfs", "size limit" where
    // no tmpfs can be mounted and sizeLimit allows one, "ext2"), or "no
    // disk: " and why not.
    static std::string makeDisk(const std::string& dir, bool sizeLimit) {
        if (GetParam() == DiskKind::ext2) {
            const std::string refused = stream_test::makeExt2Disk(dir, smallDiskBytes);
            return refused.empty() ? "ext2" : "no disk: " + refused;
        }
        if (!sizeLimit) {
            return stream_test::mountSmallTmpfs(dir, smallDiskBytes)
                       ? "tmpfs"
                       : "no disk: no tmpfs can be mounted here, and a size limit would stop the copy in the "
                         "temporary directory too";
        }
        return makeSmallDisk(dir, smallDiskBytes) == SmallDisk::tmpfs ? "tmpfs" : "size limit";
    }
};

INSTANTIATE_TEST_SUITE_P(Disks, ktWriteFileAtomicallyOnAFullDisk, testing::Values(DiskKind::tmpfs, DiskKind::ext2),
                         [](const testing::TestParamInfo<DiskKind>& info) {
                             return info.param == DiskKind::tmpfs ? "tmpfs" : "ext2";
                         });

TEST_P(ktWriteFileAtomicallyOnAFullDisk, DiskThatFillsUpMidwayIsAWriteError) {
    for (const char* name : {"model.mdl", "model.mdl.gz"}) {
        if (ktCompressionSuffix(name) && !ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
        TempDir temp;
        const std::string disk = temp.file("disk");
        ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
        const std::string target = disk + "/" + name;
        const std::string report = runInChild([&] {
            const std::string kind = makeDisk(disk, true);
            if (kind.rfind("no disk: ", 0) == 0) return kind;
            if (!writeFile(target, "old contents")) return std::string("cannot write the old target");
            KtMessageList errors;
            // Numbered lines compress to about a fifth: too much for the disk either way.
            const bool written = ktWriteFileAtomically(target.c_str(), &errors, writing(largeText(2000000)));
            std::string text = kind + (written ? " written" : " refused");
            for (const std::string& message : messageTexts(errors)) text += "|" + message;
            text += "|" + readFile(target);
            for (const std::string& left : listDir(disk)) text += "|" + left;
            return text;
        });
        if (report.rfind("no disk: ", 0) == 0) GTEST_SKIP() << report.substr(9);
        const std::string kind = report.substr(0, report.find(" refused"));
        const std::string reason = ktCompressionSuffix(name)
                                       ? "Command 'gzip' to compress\n'" + target + "' failed with exit status 1."
                                   : kind == "size limit" ? "File too large"
                                                          : "No space left on device";
        EXPECT_EQ(report, kind + " refused|" + reason + "|old contents|" + name);
    }
}

// Where no temporary file can be made beside the target, the complete copy
// is made in the temporary directory and copied over the target, its room
// claimed first: the part beyond the old end, and the old target's holes (a
// sparse file), whose overwriting needs new room too. A copy the disk has no
// room for leaves the old contents and their times (and names the kept
// copy); one that fits is written whole, even when the disk has no room
// besides.
TEST_P(ktWriteFileAtomicallyOnAFullDisk, CopyOverTheTargetClaimsItsRoomBeforeTouchingTheOldContents) {
    struct Case {
        std::string old;
        off_t holeTo;  // the old target goes on with a hole up to here; 0 for none
        std::string tail;  // and then with these bytes
        std::string contents;
    };
    const Case cases[] = {
        {"old contents", 0, "", largeText(200000)},
        // The old contents leave about a quarter of the disk free.
        {largeText(90000), 0, "", largeText(60000)},
        // A hole of a megabyte: no longer than the old target, but far more
        // than the disk holds.
        {"old contents", 1 << 20, "", largeText(200000)},
        // Old data on both sides of a hole, the new contents longer.
        {"old head", 40000, "old tail", largeText(60000)},
    };
    TempDir temp;
    const std::string disk = temp.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string name = longName("");
    const std::string target = disk + "/" + name;
    const std::string report = runInChild([&] {
        const std::string kind = makeDisk(disk, false);
        if (kind.rfind("no disk: ", 0) == 0) return kind;
        std::string text;
        for (const Case& c : cases) {
            if (!writeFile(target, c.old)) return text + "cannot write the old target";
            if (c.holeTo > 0 && (truncate(target.c_str(), c.holeTo) != 0 ||
                                 !appendTo(target, c.tail)))
                return text + "cannot make the old target's hole";
            const std::string old = readFile(target);
            // Times of long ago, which the failed copy is to leave.
            const timespec oldTimes[2] = {{1000000000, 0}, {1000000100, 0}};
            struct stat before;
            if (utimensat(AT_FDCWD, target.c_str(), oldTimes, 0) != 0 || stat(target.c_str(), &before) != 0)
                return text + "cannot set the old target's times";
            KtMessageList errors;
            const bool written = ktWriteFileAtomically(target.c_str(), &errors, writing(c.contents));
            struct stat after;
            const bool oldTimesKept = stat(target.c_str(), &after) == 0 &&
                                      after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                                      after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                                      after.st_atim.tv_sec == before.st_atim.tv_sec &&
                                      after.st_atim.tv_nsec == before.st_atim.tv_nsec;
            text += written ? "\nwritten" : "\nrefused";
            // The kept copy, named for the target, is shown by what it holds.
            std::string keptCopy = "<no kept copy>";
            if (const Texts kept = leftInTempDir(name.substr(0, 40)); kept.size() == 1) {
                const std::string copy = std::string(ktTempDir()) + "/" + kept[0];
                keptCopy = copy;
                if (readFile(copy) == c.contents) keptCopy = "<the whole copy>";
                for (const std::string& message : messageTexts(errors)) {
                    std::string shown = message;
                    if (const size_t at = shown.find(copy); at != std::string::npos)
                        shown.replace(at, copy.size(), keptCopy);
                    text += "|" + shown;
                }
                unlink(copy.c_str());
            } else {
                for (const std::string& message : messageTexts(errors)) text += "|" + message;
                if (!kept.empty()) text += "|" + std::to_string(kept.size()) + " files kept";
            }
            const std::string now = readFile(target);
            text += now == old ? "|old contents" : now == c.contents ? "|new contents" : "|other contents";
            if (!written) text += oldTimesKept ? "|old times" : "|other times";
        }
        return text;
    });
    if (report.rfind("no disk: ", 0) == 0) GTEST_SKIP() << report.substr(9);
    const std::string refused = "\nrefused|No space left on device|The complete new contents of \"" + target +
                                "\" are kept in \"<the whole copy>\".|old contents|old times";
    EXPECT_EQ(report, refused + "\nwritten|new contents" + refused + "\nwritten|new contents");
}

TEST(ktWriteFileAtomically, InterruptedWriteLeavesNothingBehind) {
    for (const char* name : {"model.mdl", "model.mdl.gz"}) {
        const bool compressed = ktCompressionSuffix(name);
        TempDir temp;
        StubPrograms stubs;
        const std::string pidFile = temp.file("compressor.pid");
        // A compressor that tells its process id, then copies its input as it comes.
        stubs.add("gzip", "echo $$ >'" + pidFile + "'; exec /bin/cat");
        const std::string dir = temp.file("out");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        const std::string target = dir + "/" + name;
        ASSERT_TRUE(writeFile(target, "old contents"));

        // Writes a large part, tells the test, then waits for the signal mid-write.
        const std::vector<std::string> tempNames = listDir(ktTempDir());
        const pid_t child = stream_test::startChildToInterrupt([&](const std::function<void()>& ready) {
            KtMessageList errors;
            (void)ktWriteFileAtomically(target.c_str(), &errors, [&](std::ostream& out) {
                out << largeText(4 << 20) << std::flush;
                ready();
                for (;;) pause();
                return true;
            });
        });
        ASSERT_GT(child, 0) << name << ": the child did not start writing";
        EXPECT_EQ(listDir(dir).size(), 2u) << name;  // the target and its temporary file
        const std::vector<std::string> pipeDirs = stream_test::pipeDirsOf(child, ktTempDir(), tempNames);
        EXPECT_EQ(pipeDirs.size(), compressed ? 1u : 0u) << name;
        pid_t compressor = 0;
        if (compressed) {
            ASSERT_TRUE(stream_test::fileAppears(pidFile));
            compressor = static_cast<pid_t>(std::stol(readFile(pidFile)));
        }

        EXPECT_TRUE(stream_test::abortsOnTerminate(child)) << name;
        EXPECT_EQ(listDir(dir), (Texts{name}));
        EXPECT_EQ(readFile(target), "old contents") << name;
        for (const std::string& pipeDir : pipeDirs) EXPECT_FALSE(std::filesystem::exists(pipeDir)) << pipeDir;
        if (compressed) {
            EXPECT_TRUE(stream_test::processEnds(compressor)) << "the compressor runs on";
        }
    }
}

// Ends the process as a host's own handler does (ktCleanup.h): what the
// cleanup table holds is removed, then the signal comes again with its
// default action.
void cleanUpAndEnd(int signalNumber) {
    ktCleanupNow();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installCleanUpAndEnd() {
    struct sigaction action = {};
    action.sa_handler = cleanUpAndEnd;
    action.sa_mask = ktEndingSignals();
    for (int ending = 1; ending < NSIG; ++ending) {
        if (sigismember(&action.sa_mask, ending) == 1) sigaction(ending, &action, nullptr);
    }
}

// Where no temporary file can be made beside the target, the complete copy
// goes over the target as one step as far as the ending signals go: one that
// comes meanwhile ends the run only once the target holds the whole copy and
// the copy is gone. One that comes while the contents are still being made
// ends the run at once, the target untouched. Either way the run ends by the
// signal and leaves nothing in the temporary directory, which is a tmpfs of
// the test's own where one can be mounted.
TEST(ktWriteFileAtomically, EndingSignalDuringTheCopyOverTheTargetComesOnceTheCopyIsWhole) {
    if (const std::string refused = stream_test::processEndWatchRefused(); !refused.empty()) GTEST_SKIP() << refused;
    const int endingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};
    enum class Moment { whileWriting, whileCopying };
    TempDir temp;
    const std::string name = longName("");
    const std::string target = temp.file(name);
    // Large enough that the copy over the target is still running when the
    // signal sent at its first change arrives.
    const std::string contents = largeText(8 << 20);

    const std::string report = runInChild([&] {
        const bool privateTempDir = stream_test::makePrivateTempDir();
        const rlimit noCoreFiles = {0, 0};
        setrlimit(RLIMIT_CORE, &noCoreFiles);
        std::string text = privateTempDir ? "private" : "shared";
        for (const int signalNumber : endingSignals) {
            for (const Moment moment : {Moment::whileWriting, Moment::whileCopying}) {
                text += std::string("\nSIG") + sigabbrev_np(signalNumber) +
                        (moment == Moment::whileCopying ? " while copying: " : " while writing: ");
                if (!writeFile(target, "old contents")) return text + "cannot write the old target";
                const FirstChangeWatch watch(target);
                const pid_t child = fork();
                if (child == 0) {
                    installCleanUpAndEnd();
                    KtMessageList errors;
                    const bool written = ktWriteFileAtomically(target.c_str(), &errors, [&](std::ostream& out) {
                        out << contents;
                        if (moment == Moment::whileWriting) raise(signalNumber);
                        return !out.fail();
                    });
                    _exit(written ? 0 : 1);
                }
                if (moment == Moment::whileCopying) {
                    if (!watch.changesBeforeTheEndOf(child)) text += "the target did not change, ";
                    kill(child, signalNumber);
                }
                int status = 0;
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                const std::string written = readFile(target);
                text += stream_test::howItEnded(status) + "|" +
                        (written == contents         ? "whole new contents"
                         : written == "old contents" ? "old contents"
                                                     : std::to_string(written.size()) + " other bytes");
                // The copies are named for the target's name, cut as the write cuts it.
                const Texts left = stream_test::takeLeftInTempDir(privateTempDir, name.substr(0, 200));
                text += left.empty() ? "|nothing left" : "|left " + std::to_string(left.size()) + " file(s)";
            }
        }
        return text;
    });
    const bool shared = stream_test::tempDirWasShared(report, "target");
    std::string expected = shared ? "shared" : "private";
    for (const int signalNumber : endingSignals) {
        const std::string signalName = std::string("SIG") + sigabbrev_np(signalNumber);
        expected += "\n" + signalName + " while writing: ended by " + signalName + "|old contents|nothing left";
        expected += "\n" + signalName + " while copying: ended by " + signalName + "|whole new contents|nothing left";
    }
    EXPECT_EQ(report, expected);
}

// Copies over one target exclude each other: while another holds the
// target's lock, a copy waits for it before it touches the target, and then
// writes its whole contents. An ending signal while it waits ends it as
// before its copy began: the target as it was, and its copy in the temporary
// directory removed.
TEST(ktWriteFileAtomically, CopyOverATargetWaitsWhileAnotherCopyHoldsIt) {
    const std::string name = longName("");
    TempDir temp;
    const std::string target = temp.file(name);
    for (const int signalNumber : {0, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber == 0 ? std::string("the lock let go")
                                       : std::string("SIG") + sigabbrev_np(signalNumber));
        ASSERT_TRUE(writeFile(target, "old contents"));
        stream_test::FileLockHeld lock(target);
        ASSERT_TRUE(lock.held());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            lock.release();  // the test's descriptor, which the lock stays on
            installCleanUpAndEnd();
            KtMessageList errors;
            _exit(ktWriteFileAtomically(target.c_str(), &errors, writing("new contents")) ? 0 : 1);
        }
        EXPECT_TRUE(stream_test::waitsForAFileLock(child)) << "the copy did not wait for the lock";
        EXPECT_EQ(readFile(target), "old contents");
        if (signalNumber == 0) {
            lock.release();
        } else {
            kill(child, signalNumber);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_EQ(stream_test::howItEnded(status), signalNumber == 0
                                                       ? std::string("exited with status 0")
                                                       : std::string("ended by SIG") + sigabbrev_np(signalNumber));
        EXPECT_EQ(readFile(target), signalNumber == 0 ? "new contents" : "old contents");
        EXPECT_EQ(leftInTempDir(name.substr(0, 40)), Texts{});
    }
}

// The ending signal that the file-size signal raises in the test below, 0
// for none.
int signalOnSizeLimit = 0;

void raiseEndingSignal(int) {
    if (signalOnSizeLimit != 0) raise(signalOnSizeLimit);
}

// A file size limit met by the copy over a target whose directory takes no
// temporary file: the compressor, started before the limit was set, wrote
// the complete copy, so only the copy over the target meets it. The part
// beyond the old end is written first, so the target keeps its old
// contents, and the messages name the copy. An ending signal that comes
// during that copy (raised by the SIGXFSZ of the write that meets the
// limit, so inside the copy every time) is held until the copy has failed;
// those messages are then on standard error, as a caller without the signal
// prints them, before the signal ends the run. A signal that the process
// ignores (nohup, a background job) is dropped as the hold ends: the caller
// prints the messages, once. With SIGXFSZ at its default action, which
// would end the process, the copy fails all the same.
TEST(ktWriteFileAtomically, FailedCopyOverTheTargetIsShownBeforeAHeldSignalEndsTheRun) {
    if (!ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
    struct Case {
        int endingSignal;          // raised by the handler of SIGXFSZ; 0 for none
        bool ignored;              // the ending signal's action is to ignore it
        bool sizeSignalAtDefault;  // SIGXFSZ has no handler
    };
    std::vector<Case> cases = {{0, false, true}, {0, false, false}};
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2}) {
        cases.push_back({signalNumber, false, false});
        cases.push_back({signalNumber, true, false});
    }
    TempDir temp;
    const std::string name = longName(".gz");
    const std::string target = temp.file(name);
    const std::string errorFile = temp.file("stderr");
    // Compresses to about 400 kB, well beyond the limit.
    const std::string contents = largeText(2000000);
    const rlim_t sizeLimit = 64 * 1024;
    for (const Case& c : cases) {
        const int signalNumber = c.endingSignal;
        SCOPED_TRACE((signalNumber == 0 ? std::string("no signal") : std::string("SIG") + sigabbrev_np(signalNumber)) +
                     (c.ignored ? ", ignored" : "") + (c.sizeSignalAtDefault ? ", SIGXFSZ at its default" : ""));
        ASSERT_TRUE(writeFile(target, "old contents"));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(errors, STDERR_FILENO);
            const rlimit noCoreFiles = {0, 0};
            setrlimit(RLIMIT_CORE, &noCoreFiles);
            installCleanUpAndEnd();
            if (c.ignored) signal(signalNumber, SIG_IGN);
            signalOnSizeLimit = signalNumber;
            signal(SIGXFSZ, c.sizeSignalAtDefault ? SIG_DFL : raiseEndingSignal);
            KtMessageList messages;
            const bool written = ktWriteFileAtomically(target.c_str(), &messages, [&](std::ostream& out) {
                out << contents;
                const rlimit limit = {sizeLimit, sizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
                return !out.fail();
            });
            // What a caller prints when no signal has ended the run.
            ktPrintMessages(std::cerr, messages.head(), 0);
            _exit(written ? 0 : 1);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_EQ(stream_test::howItEnded(status),
                  signalNumber == 0 || c.ignored ? std::string("exited with status 1")
                                                 : std::string("ended by SIG") + sigabbrev_np(signalNumber));
        const std::string now = readFile(target);
        EXPECT_EQ(now == "old contents" ? now : std::to_string(now.size()) + " other bytes", "old contents");
        const Texts kept = leftInTempDir(name.substr(0, 40));
        ASSERT_EQ(kept.size(), 1u);
        const std::string copy = std::string(ktTempDir()) + "/" + kept[0];
        EXPECT_TRUE(contentsOf(copy) == contents) << "the copy does not hold the whole contents";
        unlink(copy.c_str());
        KtMessageList expected;
        ktAddErrorStr(&expected, "File too large");
        ktAddError(&expected, "The complete new contents of \"%s\" are kept in \"%s\".", target.c_str(),
                   copy.c_str());
        std::ostringstream shown;
        ktPrintMessages(shown, expected.head(), 0);
        EXPECT_EQ(readFile(errorFile), shown.str());
    }
}

TEST(ktWriteFileAtomically, PipeTargetIsWrittenNotReplaced) {
    // A named pipe, and a link to the descriptor of a pipe, which is how
    // /dev/stdout names a standard output that goes into a pipe.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named pipe" : "link to a pipe's descriptor");
        TempDir temp;
        const std::string target = temp.file("out");
        int ends[2] = {-1, -1};
        if (named) {
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(ends[1])).c_str(), target.c_str()), 0);
        }
        std::string received;
        std::thread reader([&] {
            if (named) {
                received = readFile(target);
                return;
            }
            char block[4096];
            for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;) received.append(block, got);
        });
        KtMessageList errors;
        EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, writing("through the pipe")));
        if (!named) close(ends[1]);
        reader.join();
        if (!named) close(ends[0]);
        EXPECT_EQ(received, "through the pipe");
        EXPECT_FALSE(errors.hasMessages());
        struct stat info;
        ASSERT_EQ(lstat(target.c_str(), &info), 0);
        EXPECT_TRUE(named ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
        EXPECT_EQ(listDir(temp.path()), (Texts{"out"}));
    }
}

// An output named for one of the process's descriptors is that descriptor,
// open as a shell's redirection opened it: written at its offset and with
// its flags, never replaced. A regular file open to append (">>") keeps
// what it had; one open without (">", "<>") ends where the contents end, as
// a redirection into it would have left it, not with the old tail beyond
// them, also where a compressor wrote the contents. A write it refuses is a
// write error.
TEST(ktWriteFileAtomically, DescriptorNameIsWrittenThroughTheOpenDescriptor) {
    // Longer than the new contents, also as the compressor writes them.
    const std::string old = "earlier lines\nand a tail of the old file that the new contents do not reach\n";
    struct Case {
        // %d for the descriptor; a name ending in ".gz" is a link in the
        // scratch directory to /dev/fd/%d
        const char* name;
        int fd;            // the descriptor it names; -1 for the one opened
        int flags;         // how the file is opened
        off_t offset;      // where the descriptor stands
        std::string result;  // the log afterwards, decompressed past the offset for a ".gz" name
        Texts messages;
    };
    const Case cases[] = {
        {"/dev/stdout", 1, O_WRONLY | O_APPEND, 0, old + "new\n", {}},
        {"/dev/stdout", 1, O_WRONLY | O_TRUNC, 0, "new\n", {}},
        {"/dev/stdout", 1, O_RDWR, 0, "new\n", {}},
        {"/dev/stderr", 2, O_WRONLY | O_APPEND, 0, old + "new\n", {}},
        {"/dev/fd/%d", -1, O_WRONLY | O_APPEND, 0, old + "new\n", {}},
        {"/proc/self/fd/%d", -1, O_WRONLY, 8, "earlier new\n", {}},
        {"/dev/fd/%d", -1, O_RDWR | O_APPEND, 8, old + "new\n", {}},
        {"model.gz", -1, O_WRONLY, 0, "new\n", {}},
        {"model.gz", -1, O_WRONLY, 8, "earlier new\n", {}},
        {"/dev/fd/%d", -1, O_RDONLY, 0, old, {"Bad file descriptor"}},
    };
    for (const Case& c : cases) {
        const bool compressed = ktCompressionSuffix(c.name);
        if (compressed && !ktFindInPath("gzip")) continue;
        TempDir temp;
        const std::string log = temp.file("log.txt");
        ASSERT_TRUE(writeFile(log, old));
        const ino_t before = inodeOf(log);
        std::string name = c.name;
        const std::string report = runInChild([&] {
            int fd = open(log.c_str(), c.flags | O_CLOEXEC);
            if (fd < 0 || lseek(fd, c.offset, SEEK_SET) != c.offset) return std::string("cannot open the log");
            if (c.fd >= 0) {
                if (dup2(fd, c.fd) != c.fd) return std::string("cannot move the log's descriptor");
                close(fd);
                fd = c.fd;
            }
            if (compressed) {
                name = temp.file(c.name);
                if (symlink(("/dev/fd/" + std::to_string(fd)).c_str(), name.c_str()) != 0)
                    return std::string("cannot make the link");
            }
            if (const size_t at = name.find("%d"); at != std::string::npos) name.replace(at, 2, std::to_string(fd));
            KtMessageList errors;
            bool writingFailed = false;
            std::string text = ktWriteFileAtomically(name.c_str(), &errors, writing("new\n"), &writingFailed)
                                   ? "written"
                                   : writingFailed ? "unable to write" : "unable to open";
            for (const std::string& message : messageTexts(errors)) text += "|" + message;
            return text;
        });
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.offset));
        std::string expected = c.messages.empty() ? "written" : "unable to write";
        for (const std::string& message : c.messages) expected += "|" + message;
        EXPECT_EQ(report, expected);
        std::string result = readFile(log);
        // The old tail is gone where it should be, also behind compressed contents.
        const std::string_view tail = "do not reach";
        EXPECT_EQ(result.find(tail) != std::string::npos, c.result.find(tail) != std::string::npos);
        if (compressed) {
            const std::string packed = temp.file("packed.gz");
            ASSERT_TRUE(writeFile(packed, result.substr(static_cast<size_t>(c.offset))));
            result = result.substr(0, static_cast<size_t>(c.offset)) + contentsOf(packed);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(inodeOf(log), before) << "the file was replaced";
        Texts names = {"log.txt"};
        if (compressed) names = {"log.txt", c.name, "packed.gz"};
        EXPECT_EQ(listDir(temp.path()), names);
    }
}

// A descriptor of the process is the same descriptor by any of its names:
// spelled with "//", "/./" or "..", through a thread's or the process's
// own directory in /proc, and through symbolic links to any of those, a
// link to a link and a relative link included. Each is written through
// the log's descriptor, which was opened to append, and the log stays the
// file it was. A file that only has a number for its name is a file.
TEST(ktWriteFileAtomically, EveryNameOfADescriptorIsWrittenThroughIt) {
    struct Case {
        const char* name;    // %d the log's descriptor, %p the process, %t another of its threads
        const char* linkTo;  // null: the name itself is written; else a link of that name leads here
    };
    const Case cases[] = {
        {"//dev/stdout", nullptr},
        {"/dev/./stdout", nullptr},
        {"/dev/../dev/stdout", nullptr},
        {"/proc/self/../self/fd/%d", nullptr},
        {"/proc/thread-self/fd/%d", nullptr},
        {"/proc/%p/fd/%d", nullptr},
        {"/proc/%p/task/%t/fd/%d", nullptr},
        {"out.mdl", "/dev/stdout"},
        {"out.mdl", "chain"},            // chain leads to /proc/self/fd/%d
        {"out.mdl", "proc-self/fd/%d"},  // proc-self is a link to /proc/self
        {"out.mdl", "//dev/fd/../fd/%d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.linkTo ? std::string(" -> ") + c.linkTo : ""));
        TempDir temp;
        const std::string log = temp.file("log.txt");
        ASSERT_TRUE(writeFile(log, "earlier lines\n"));
        const ino_t before = inodeOf(log);
        const std::string report = runInChild([&] {
            // Another thread of the process, waiting for its pipe to close.
            int waiting[2];
            if (pipe(waiting) != 0) return std::string("no pipe");
            std::atomic<pid_t> threadId{0};
            std::thread other([&] {
                threadId = static_cast<pid_t>(syscall(SYS_gettid));
                char byte;
                (void)!read(waiting[0], &byte, 1);
            });
            while (threadId == 0) std::this_thread::yield();
            const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const auto namesStandardOutput = [](const char* text) {
                return text && std::string_view(text).find("stdout") != std::string_view::npos;
            };
            const bool onStandardOutput = namesStandardOutput(c.name) || namesStandardOutput(c.linkTo);
            const int named = onStandardOutput ? STDOUT_FILENO : fd;
            if (fd < 0 || (onStandardOutput && dup2(fd, STDOUT_FILENO) != STDOUT_FILENO))
                return std::string("cannot open the log");
            const auto expand = [&](std::string text) {
                for (const auto& [mark, value] : {std::pair<const char*, long>{"%d", named}, {"%p", getpid()},
                                                  {"%t", threadId.load()}}) {
                    if (const size_t at = text.find(mark); at != std::string::npos)
                        text.replace(at, 2, std::to_string(value));
                }
                return text;
            };
            std::string name = expand(c.name);
            if (c.linkTo) {
                name = temp.file(c.name);
                if (symlink(expand(c.linkTo).c_str(), name.c_str()) != 0 ||
                    symlink(expand("/proc/self/fd/%d").c_str(), temp.file("chain").c_str()) != 0 ||
                    symlink("/proc/self", temp.file("proc-self").c_str()) != 0)
                    return std::string("cannot make the links");
            }
            KtMessageList errors;
            std::string text = ktWriteFileAtomically(name.c_str(), &errors, writing("new\n")) ? "written" : "refused";
            for (const std::string& message : messageTexts(errors)) text += "|" + message;
            close(waiting[1]);
            other.join();
            return text;
        });
        EXPECT_EQ(report, "written");
        EXPECT_EQ(readFile(log), "earlier lines\nnew\n");
        EXPECT_EQ(inodeOf(log), before) << "the log was replaced";
        Texts names = {"log.txt"};
        if (c.linkTo) names = {"chain", "log.txt", "out.mdl", "proc-self"};
        EXPECT_EQ(listDir(temp.path()), names);
    }

    // A number is a file's name anywhere else.
    TempDir temp;
    const std::string numbered = temp.file("1");
    ASSERT_TRUE(writeFile(numbered, "old"));
    KtMessageList errors;
    EXPECT_TRUE(ktWriteFileAtomically(numbered.c_str(), &errors, writing("new")));
    EXPECT_EQ(readFile(numbered), "new");
    EXPECT_EQ(listDir(temp.path()), (Texts{"1"}));
}

TEST(ktWriteFileAtomically, TargetInADirectoryThatCannotExistFailsAndKeepsNoCopy) {
    struct Case {
        const char* target;  // in the scratch directory, which holds the file "plain"
        const char* linkTo;  // what the target links to; null: it is no link
        const char* reason;
    };
    const std::string name = "unreachable" + std::to_string(getpid()) + ".mdl";
    const Case cases[] = {
        {"model", "missing/", "No such file or directory"},
        {"model", "plain/", "Not a directory"},
        {"plain/", nullptr, "Not a directory"},
    };
    for (const Case& c : cases) {
        TempDir temp;
        ASSERT_TRUE(writeFile(temp.file("plain"), "kept"));
        const std::string target = temp.file(c.target + (c.linkTo ? std::string() : name));
        if (c.linkTo) {
            ASSERT_EQ(symlink((c.linkTo + name).c_str(), target.c_str()), 0);
        }
        SCOPED_TRACE(target);
        const Texts before = listDir(temp.path());

        KtMessageList errors;
        bool writingFailed = false;
        EXPECT_FALSE(ktWriteFileAtomically(target.c_str(), &errors, writing("lost"), &writingFailed));
        EXPECT_EQ(messageTexts(errors), (Texts{c.reason}));
        // The target passed its own checks: the caller reports a failed write.
        EXPECT_TRUE(writingFailed);
        EXPECT_EQ(listDir(temp.path()), before);
        EXPECT_EQ(readFile(temp.file("plain")), "kept");
        EXPECT_EQ(leftInTempDir(name), Texts{});
    }
}

}  // namespace
