/*
 * Runs the file helpers against real files, links, pipes and directories in scratch directories. A
 * typical test builds a small tree, calls one helper, and compares its result and the messages it
 * pushed, read oldest first through messageTexts. State that belongs to the whole process, such as
 * the working directory, the creation mode, the descriptor limit and the global message list, is
 * put back by the test that changes it, because later tests share it. Tests that need an access to
 * be refused are skipped for root.
 */
#include "toolkit/platform/ktFiles.h"

#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using platform_test::messageTexts;
using platform_test::runningAsRoot;
using platform_test::ScopedCwd;
using platform_test::textOf;

namespace {

using Texts = std::vector<std::string>;

// Returns the permission bits along with the set-user-ID, set-group-ID and sticky bits, and
// follows links. A failed stat gives 0, the same as a file with no permissions at all.
mode_t permissionsOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Sets both times in whole seconds. Tests give the two different values so that a mix-up of access
// and modification time shows.
void setTimes(const std::string& path, time_t accessTime, time_t modTime) {
    struct utimbuf times;
    times.actime = accessTime;
    times.modtime = modTime;
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// One file system object of every kind the type tests tell apart.
class FileKinds : public testing::Test {
protected:
    // The links have absolute targets, so they resolve from any working directory. Nothing may
    // create "missing", or danglingLink would no longer dangle.
    void SetUp() override {
        ASSERT_TRUE(writeFile(path("file"), "data"));
        ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
        ASSERT_EQ(symlink(path("file").c_str(), path("fileLink").c_str()), 0);
        ASSERT_EQ(symlink(path("dir").c_str(), path("dirLink").c_str()), 0);
        ASSERT_EQ(symlink(path("missing").c_str(), path("danglingLink").c_str()), 0);
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
        makeSocket(path("socket"));
    }
    void TearDown() override {
        // The descriptor is still -1 when SetUp stopped before it made the socket.
        if (socket_ >= 0) close(socket_);
    }
    std::string path(const std::string& name) const {
        // The null device stands for a character device, which an ordinary user could not create
        // in the scratch directory.
        return name == "/dev/null" ? name : temp_.file(name);
    }
    // Binding a local socket to a path is what creates the socket file. Nothing listens on it, as
    // only its type matters.
    void makeSocket(const std::string& where) {
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The path field has a small fixed size. Strictly less leaves room for the terminating
        // null that strcpy writes, so a scratch path that is too long fails here instead of
        // running over the field.
        ASSERT_LT(where.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, where.c_str());
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    TempDir temp_;
    int socket_ = -1;
};

TEST_F(FileKinds, TypeTestsTellTheKindsApart) {
    // Existence follows links, so danglingLink is a symlink that does not exist. The second
    // argument of ktIsDirectory says whether links are followed, which is why dirLink is a
    // directory in one column and not in the next.
    struct Case {
        const char* name;
        bool exists, symlink, directory, directoryNoFollow, fileOrDirectory, fifo;
    };
    const Case cases[] = {
        // name            exists symlink dir    dirNoFollow fileOrDir fifo
        {"file",           true,  false,  false, false,      true,     false},
        {"dir",            true,  false,  true,  true,       true,     false},
        {"fileLink",       true,  true,   false, false,      true,     false},
        {"dirLink",        true,  true,   true,  false,      true,     false},
        {"danglingLink",   false, true,   false, false,      false,    false},
        {"fifo",           true,  false,  false, false,      false,    true},
        {"socket",         true,  false,  false, false,      false,    false},
        {"/dev/null",      true,  false,  false, false,      false,    false},
        {"missing",        false, false,  false, false,      false,    false},
    };
    for (const Case& c : cases) {
        const std::string p = path(c.name);
        EXPECT_EQ(ktFileExists(p.c_str()), c.exists) << c.name;
        EXPECT_EQ(ktIsSymlink(p.c_str()), c.symlink) << c.name;
        EXPECT_EQ(ktIsDirectory(p.c_str(), true), c.directory) << c.name;
        EXPECT_EQ(ktIsDirectory(p.c_str(), false), c.directoryNoFollow) << c.name;
        EXPECT_EQ(ktIsFileOrDirectory(p.c_str()), c.fileOrDirectory) << c.name;
        EXPECT_EQ(ktIsFifo(p.c_str()), c.fifo) << c.name;
    }
}

TEST_F(FileKinds, ExecutableFileNeedsARegularFileWithTheOwnerBit) {
    EXPECT_FALSE(ktIsExecutableFile(path("file").c_str()));
    ASSERT_EQ(chmod(path("file").c_str(), 0700), 0);
    EXPECT_TRUE(ktIsExecutableFile(path("file").c_str()));
    // 0655 gives execute permission to group and others, but the owner's digit 6 is read and write
    // alone, so the file does not count as executable.
    ASSERT_EQ(chmod(path("file").c_str(), 0655), 0);  // group and others only
    EXPECT_FALSE(ktIsExecutableFile(path("file").c_str()));
    // The directory has the owner's execute bit from its mode 0755 and is refused because it is no
    // regular file.
    EXPECT_FALSE(ktIsExecutableFile(path("dir").c_str()));
}

TEST_F(FileKinds, FileSizeIsZeroWhenTheFileIsMissing) {
    EXPECT_EQ(ktFileSize(path("file").c_str()), 4);
    // A missing file and an empty one both give 0, so the size alone does not tell them apart.
    EXPECT_EQ(ktFileSize(path("missing").c_str()), 0);
}

TEST(ktFileOperations, SymlinkAndRemoveReportTheirResult) {
    TempDir temp;
    ASSERT_TRUE(writeFile(temp.file("f"), "x"));
    // The target "f" is relative and is resolved from the link's own directory, so reading through
    // the link works whatever the working directory is. The second call fails because the name is
    // taken.
    EXPECT_TRUE(ktMakeSymlink("f", temp.file("l").c_str()));
    EXPECT_FALSE(ktMakeSymlink("f", temp.file("l").c_str()));
    EXPECT_EQ(readFile(temp.file("l")), "x");
    // The link itself is removed, so the second removal finds nothing and reports failure.
    EXPECT_TRUE(ktRemoveFile(temp.file("l").c_str()));
    EXPECT_FALSE(ktRemoveFile(temp.file("l").c_str()));
    ASSERT_EQ(mkdir(temp.file("d").c_str(), 0755), 0);
    EXPECT_TRUE(ktRemoveDir(KtStr(temp.file("d").c_str())));
    EXPECT_FALSE(ktRemoveDir(KtStr(temp.file("d").c_str())));
}

// Links in the last component are followed, a relative one from its own
// directory, to a file that need not exist; a loop, and an empty path, give
// the null string.
TEST(ktFollowLinks, FollowsTheLinksOfTheLastComponent) {
    TempDir temp;
    ASSERT_EQ(mkdir(temp.file("d").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(temp.file("d/f"), "x"));
    ASSERT_TRUE(ktMakeSymlink("f", temp.file("d/relative").c_str()));
    // This takes two steps with different starting points: "d/relative" is resolved from the
    // scratch directory, and the "f" it leads to is resolved from d, which gives d/f.
    ASSERT_TRUE(ktMakeSymlink("d/relative", temp.file("chain").c_str()));
    ASSERT_TRUE(ktMakeSymlink(temp.file("missing").c_str(), temp.file("dangling").c_str()));
    // A link to itself can never be followed to an end, so the result has to be null.
    ASSERT_TRUE(ktMakeSymlink("loop", temp.file("loop").c_str()));
    const struct {
        std::string path;
        std::optional<std::string> followed;
    } cases[] = {
        {temp.file("d/f"), temp.file("d/f")},
        {temp.file("none"), temp.file("none")},
        {temp.file("d/relative"), temp.file("d") + "/f"},
        {temp.file("chain"), temp.file("d") + "/f"},
        {temp.file("dangling"), temp.file("missing")},
        {temp.file("loop"), std::nullopt},
        {"", std::nullopt},
    };
    // textOf turns the null string into an empty optional, so a null result cannot pass for an
    // empty path.
    for (const auto& c : cases) EXPECT_EQ(textOf(ktFollowLinks(c.path.c_str())), c.followed) << c.path;
}

// A name leads to a descriptor of the process by what its directory is, not
// by its spelling, and through links of its last component; a descriptor
// directory of another process, a number that is the name of a file, a
// number as the system never writes it and a name that cannot be resolved
// name none.
TEST(ktDescriptorNamed, FindsTheProcessDescriptorThatANameLeadsTo) {
    TempDir temp;
    // A regular file whose name is a number. It must not be taken for descriptor 5, neither by its
    // full path nor by its bare name.
    ASSERT_TRUE(writeFile(temp.file("5"), "a file"));
    ASSERT_TRUE(ktMakeSymlink("/dev/stderr", temp.file("to-stderr").c_str()));
    ASSERT_TRUE(ktMakeSymlink("to-stderr", temp.file("chain").c_str()));
    // Here the link is in the directory part: "self/fd/6" reaches this process's descriptor
    // directory under a spelling that mentions neither /proc nor /dev.
    ASSERT_TRUE(ktMakeSymlink("/proc/self", temp.file("self").c_str()));
    ASSERT_TRUE(ktMakeSymlink("loop", temp.file("loop").c_str()));
    // The parent's descriptor directory has the same form as this process's own but belongs to
    // another process, so it must give -1.
    const std::string parent = "/proc/" + std::to_string(getppid());
    // Of the names refused, "01" and "+1" are numbers the system would not write that way,
    // 99999999999 does not fit an int, "/dev/stdout/" asks for a directory, and "/proc/self/fd" is
    // the descriptor directory itself.
    const struct {
        std::string path;
        int fd;
    } cases[] = {
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/0", 0},
        {"/proc/self/fd/12345", 12345},  // open or not
        {"//dev//fd/3", 3},
        {"/dev/fd/../fd/3", 3},
        {"/proc/" + std::to_string(getpid()) + "/fd/4", 4},
        {"/proc/thread-self/fd/4", 4},
        {temp.file("chain"), 2},
        {temp.file("self") + "/fd/6", 6},
        {"/dev/fd/01", -1},
        {"/dev/fd/+1", -1},
        {"/dev/fd/99999999999", -1},
        {"/dev/stdout/", -1},
        {"/proc/self/fd", -1},
        {parent + "/fd/1", -1},
        {temp.file("5"), -1},
        {temp.file("loop"), -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ktDescriptorNamed(c.path.c_str()), c.fd) << c.path;
    // A number in the working directory is the file of that name there.
    const ScopedCwd inTemp(temp.path());
    EXPECT_EQ(ktDescriptorNamed("5"), -1);
    // The two ScopedCwd objects are destroyed in reverse order, back to the scratch directory and
    // then to the first one, before the scratch directory itself goes. In here the bare name "5"
    // is a descriptor, whether or not it is open.
    const ScopedCwd inDescriptors("/proc/self/fd");
    EXPECT_EQ(ktDescriptorNamed("5"), 5);
}

TEST(ktFileOpenedForReading, TakesASuffixedNameAsItStandsAndTriesVariantsOfAnyOther) {
    // The name itself is tried first, then ".gz", then ".Z", and the name is returned as given
    // when none exists. A name that ends in .gz, .Z or .jpeg gets no variants, even if one exists;
    // ".mdl" is no such suffix. An existing "m.jpeg" is not a variant of "m".
    const struct {
        const char* name;
        std::vector<std::string> existing;
        std::string opened;
    } cases[] = {
        {"m", {"m", "m.gz", "m.Z"}, "m"},
        {"m", {"m.gz", "m.Z"}, "m.gz"},
        {"m", {"m.Z"}, "m.Z"},
        {"m", {"m.jpeg"}, "m"},
        {"m", {}, "m"},
        {"m.gz", {"m.gz.gz", "m.gz.Z"}, "m.gz"},
        {"m.Z", {"m.Z.gz"}, "m.Z"},
        {"m.jpeg", {"m.jpeg.gz"}, "m.jpeg"},
        {"m.mdl", {"m.mdl.Z"}, "m.mdl.Z"},
    };
    for (const auto& c : cases) {
        // A fresh directory for each case keeps the files of one case from being found by the
        // next.
        TempDir temp;
        for (const std::string& name : c.existing) ASSERT_TRUE(writeFile(temp.file(name), "x"));
        EXPECT_EQ(textOf(ktFileOpenedForReading(temp.file(c.name).c_str())), temp.file(c.opened)) << c.name;
    }
    // The paths ".gz" and ".Z" alone have no suffix: their variants are tried.
    TempDir temp;
    // The working directory is changed so that the whole path handed over is ".gz", with no
    // directory in front of it.
    const ScopedCwd inTemp(temp.path());
    ASSERT_TRUE(writeFile(temp.file(".gz.Z"), "x"));
    EXPECT_EQ(textOf(ktFileOpenedForReading(".gz")), std::string(".gz.Z"));
    EXPECT_EQ(textOf(ktFileOpenedForReading(nullptr)), std::nullopt);
}

TEST(ktFileOpenedForReading, AsksTheGivenTestWhichNamesExist) {
    // This predicate takes the place of the file system. "out" is refused and "out.gz" accepted;
    // for "other" both variants are refused and the name comes back unchanged; "out.Z" is returned
    // although the predicate refuses it, since it has a suffix.
    const auto onlyGz = [](const char* candidate) { return std::string(candidate) == "out.gz"; };
    EXPECT_EQ(textOf(ktFileOpenedForReading("out", onlyGz)), std::string("out.gz"));
    EXPECT_EQ(textOf(ktFileOpenedForReading("other", onlyGz)), std::string("other"));
    EXPECT_EQ(textOf(ktFileOpenedForReading("out.Z", onlyGz)), std::string("out.Z"));
}

TEST(ktTouchFile, SetsTheModificationTimeAndKeepsTheAccessTime) {
    TempDir temp;
    const std::string file = temp.file("f");
    ASSERT_TRUE(writeFile(file, "x"));
    setTimes(file, 1000000, 2000000);
    // Taken before the call, so that the new modification time cannot be earlier than it. The old
    // one, 2000000, lies far in the past and would fail the check.
    const time_t before = std::time(nullptr);
    EXPECT_EQ(ktTouchFile(file.c_str()), 0);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_atime, 1000000);
    EXPECT_GE(info.st_mtime, before);
}

TEST(ktTouchFile, CreatesNoMissingFile) {
    TempDir temp;
    EXPECT_EQ(ktTouchFile(temp.file("missing").c_str()), -1);
    EXPECT_FALSE(ktFileExists(temp.file("missing").c_str()));
}

TEST(ktFileCreationMode, StartsAt0666AndKeepsWhatIsSet) {
    // The mode is kept for the whole process. The first check relies on no earlier test having
    // left another mode behind, and the last line restores 0666 for the tests that follow.
    EXPECT_EQ(ktFileCreationMode(), 0666);
    ktSetFileCreationMode(0640);
    EXPECT_EQ(ktFileCreationMode(), 0640);
    ktSetFileCreationMode(0666);
}

TEST(ktMakeDir, ReportsWhatHappened) {
    TempDir temp;
    const KtStr dir(temp.file("d").c_str());

    // The codes are 0 for a directory that was made, 1 for a name that exists, 2 for permission
    // denied and 3 for any other failure. A message comes with code 3 alone and is the system's
    // text for the error.
    const KtMakeDirResult made = ktMakeDir(dir);
    EXPECT_EQ(made.code, 0);
    EXPECT_TRUE(made.message.isNull());
    EXPECT_TRUE(ktIsDirectory(dir.c_str(), true));

    const KtMakeDirResult again = ktMakeDir(dir);
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.message.isNull());

    // ktMakeDir makes one level and no parents, so the missing "no" makes it fail with ENOENT.
    const KtMakeDirResult orphan = ktMakeDir(KtStr(temp.file("no/d").c_str()));
    EXPECT_EQ(orphan.code, 3);
    EXPECT_EQ(textOf(orphan.message), std::string(std::strerror(ENOENT)));
}

TEST(ktMakeDir, PermissionDeniedHasItsOwnCode) {
    if (runningAsRoot()) GTEST_SKIP() << "root may write any directory";
    TempDir temp;
    ASSERT_EQ(chmod(temp.path().c_str(), 0555), 0);
    const KtMakeDirResult denied = ktMakeDir(KtStr(temp.file("d").c_str()));
    // Write permission is given back before the results are checked, so the scratch directory can
    // be cleaned up whatever the outcome.
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    EXPECT_EQ(denied.code, 2);
    EXPECT_TRUE(denied.message.isNull());
}

TEST(ktMakeDirs, MakesEveryMissingParent) {
    TempDir temp;
    const std::string deep = temp.file("a/b/c");
    KtStr message;
    // Three directories are made in turn: a, a/b and a/b/c. On success the message stays null.
    EXPECT_TRUE(ktMakeDirs(KtStr(deep.c_str()), &message));
    EXPECT_TRUE(ktIsDirectory(deep.c_str(), true));
    EXPECT_TRUE(message.isNull());
    // An existing directory is success, with or without a trailing '/'.
    EXPECT_TRUE(ktMakeDirs(KtStr(deep.c_str())));
    EXPECT_TRUE(ktMakeDirs(KtStr((temp.file("a/b/d/")).c_str())));
}

TEST(ktMakeDirs, MakesABareNameInTheWorkingDirectory) {
    TempDir temp;
    ScopedCwd cwd(temp.path());
    // The name has no slash and so no parent to look at or make; the working directory takes that
    // place.
    EXPECT_TRUE(ktMakeDirs(KtStr("fresh")));
    EXPECT_TRUE(ktIsDirectory(temp.file("fresh").c_str(), true));
}

TEST(ktMakeDirs, FailsOverAFileThatIsNoDirectory) {
    TempDir temp;
    const std::string file = temp.file("f");
    ASSERT_TRUE(writeFile(file, "x"));
    // Both paths give the same message, because it names the component that stands in the way: for
    // "f/sub" that is "f", not the path that was asked for.
    for (const std::string& path : {file, file + "/sub"}) {
        KtStr message;
        EXPECT_FALSE(ktMakeDirs(KtStr(path.c_str()), &message)) << path;
        EXPECT_EQ(textOf(message), file + " already exists, but is not a directory.") << path;
    }
}

TEST(ktMakeDirs, FailsOverADanglingLink) {
    TempDir temp;
    const std::string link = temp.file("link");
    ASSERT_EQ(symlink(temp.file("nowhere").c_str(), link.c_str()), 0);
    KtStr message;
    // The name is taken although it leads nowhere, so no directory can be made there. The message
    // says that it exists and says nothing of its kind.
    EXPECT_FALSE(ktMakeDirs(KtStr(link.c_str()), &message));
    EXPECT_EQ(textOf(message), link + " already exists.");
}

TEST(ktMakeDirs, NamesTheDirectoryThatIsNotWritable) {
    if (runningAsRoot()) GTEST_SKIP() << "root may write any directory";
    TempDir temp;
    ASSERT_EQ(mkdir(temp.file("locked").c_str(), 0555), 0);
    KtStr message;
    EXPECT_FALSE(ktMakeDirs(KtStr(temp.file("locked/a/b").c_str()), &message));
    // The message names the directory that exists and refuses the write, not "locked/a", which
    // could not be made in it.
    EXPECT_EQ(textOf(message), temp.file("locked") + " is not writable.");

    // A bare name is made in the working directory, which is named ".".
    ScopedCwd cwd(temp.file("locked"));
    EXPECT_FALSE(ktMakeDirs(KtStr("x"), &message));
    EXPECT_EQ(textOf(message), ". is not writable.");
    ASSERT_EQ(chmod(temp.file("locked").c_str(), 0755), 0);
}

// Makes test content in which the bytes follow their position. The i * 7 part repeats every 256
// bytes, and i / 256 shifts each such row by one: byte 0 is 0 and byte 256 is 1. A lost or doubled
// row therefore shows in the comparison.
std::string bytes(size_t count) {
    std::string text(count, '\0');
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>(i * 7 + i / 256);
    return text;
}

TEST(ktCopyFile, CopiesEveryByte) {
    // The sizes lie on, just below and just above 65536, the chunk that the copy works in, where
    // an error by one would show. 200000 bytes take three full chunks and one of 3392 bytes; 0
    // takes none and must still empty the target.
    for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
        TempDir temp;
        const std::string content = bytes(size);
        ASSERT_TRUE(writeFile(temp.file("src"), content));
        ASSERT_TRUE(writeFile(temp.file("dst"), std::string(300000, 'x')));  // truncated by the copy
        KtMessageList errors;
        EXPECT_TRUE(ktCopyFile(temp.file("src").c_str(), temp.file("dst").c_str(), &errors)) << size;
        EXPECT_EQ(readFile(temp.file("dst")), content) << size;
        EXPECT_FALSE(errors.hasMessages()) << size;
    }
}

// The copy's block is not on the stack: a thread of a run under a small
// stack limit copies as any other does.
TEST(ktCopyFile, CopiesOnAThreadWithASmallStack) {
    TempDir temp;
    const std::string content = bytes(200000);
    ASSERT_TRUE(writeFile(temp.file("src"), content));
    KtMessageList errors;
    bool copied = false;
    // A stack of 40 kilobytes is smaller than one 65536-byte chunk, so a chunk held in a local
    // array would overrun it and end the test program. The outer assertion says that the thread
    // ran, and copied holds what the copy returned. Reading it afterwards is in order because the
    // thread has been joined by then.
    ASSERT_TRUE(platform_test::runOnSmallStack(40, [&] {
        copied = ktCopyFile(temp.file("src").c_str(), temp.file("dst").c_str(), &errors);
    }));
    EXPECT_TRUE(copied);
    EXPECT_EQ(readFile(temp.file("dst")), content);
    EXPECT_FALSE(errors.hasMessages());
}

TEST(ktCopyFile, ReportsWhatCouldNotBeOpenedOrCreated) {
    TempDir temp;
    ASSERT_TRUE(writeFile(temp.file("src"), "x"));
    KtMessageList errors;

    const std::string missing = temp.file("missing");
    EXPECT_FALSE(ktCopyFile(missing.c_str(), temp.file("dst").c_str(), &errors));
    // The source is opened before the target is created, so a missing source leaves no empty
    // target behind.
    EXPECT_FALSE(ktFileExists(temp.file("dst").c_str()));
    EXPECT_EQ(messageTexts(errors), Texts{"Couldn't open " + missing});

    // The list gathers messages from call to call, so it is emptied to compare those of the second
    // call alone.
    errors.clear();
    const std::string orphan = temp.file("no/dst");
    EXPECT_FALSE(ktCopyFile(temp.file("src").c_str(), orphan.c_str(), &errors));
    EXPECT_EQ(messageTexts(errors), Texts{"Couldn't create " + orphan});
}

TEST(ktCopyFile, RefusesToCopyAFileOntoItself) {
    TempDir temp;
    const std::string source = temp.file("src");
    const std::string content = bytes(1000);
    ASSERT_TRUE(writeFile(source, content));
    ASSERT_EQ(symlink(source.c_str(), temp.file("soft").c_str()), 0);
    ASSERT_EQ(link(source.c_str(), temp.file("hard").c_str()), 0);
    // The directory is needed for "d/../src" to resolve, which is one more spelling of the source.
    ASSERT_EQ(mkdir(temp.file("d").c_str(), 0755), 0);

    // The same file is reached by its own name, a symbolic link, a hard link and a path with "..",
    // so comparing names would not be enough. Opening the target would truncate the source before
    // it was read, which is why the content is checked after each refusal.
    for (const std::string& target : {source, temp.file("soft"), temp.file("hard"), temp.file("d/../src")}) {
        KtMessageList errors;
        EXPECT_FALSE(ktCopyFile(source.c_str(), target.c_str(), &errors)) << target;
        EXPECT_EQ(messageTexts(errors), Texts{"Couldn't copy " + source + " onto itself"}) << target;
        EXPECT_EQ(readFile(source), content) << target;
    }
}

TEST(ktCopyFile, ReportsReadAndWriteErrors) {
    TempDir temp;
    KtMessageList errors;
    // A directory opens but cannot be read.
    EXPECT_FALSE(ktCopyFile(temp.path().c_str(), temp.file("dst").c_str(), &errors));
    EXPECT_EQ(messageTexts(errors), Texts{"Error reading from " + temp.path() + "."});

    // Every write to /dev/full fails; each failed chunk is reported.
    errors.clear();
    // 65546 bytes make one full chunk and one of 10 bytes. The copy goes on after the first failed
    // write, so the same message comes twice.
    ASSERT_TRUE(writeFile(temp.file("src"), bytes(65536 + 10)));
    EXPECT_FALSE(ktCopyFile(temp.file("src").c_str(), "/dev/full", &errors));
    EXPECT_EQ(messageTexts(errors), (Texts{"Error writing to /dev/full.", "Error writing to /dev/full."}));
}

TEST(ktFileModTime, ReadsTheModificationTimeOfAReadableFile) {
    TempDir temp;
    const std::string file = temp.file("m.mdl");
    // Just the compressed file exists. With true as its second argument ktFileModTime finds it
    // under the plain name; with false it looks at the plain name alone and returns 0.
    ASSERT_TRUE(writeFile(file + ".gz", "x"));
    setTimes(file + ".gz", 5, 1234567890);

    EXPECT_EQ(ktFileModTime((file + ".gz").c_str(), false), 1234567890);
    EXPECT_EQ(ktFileModTime(file.c_str(), true), 1234567890);
    EXPECT_EQ(ktFileModTime(file.c_str(), false), 0);
}

// A named pipe is not opened to tell that it can be read: the open would
// wait for a writer, and its close would leave a writer without a reader.
TEST(ktFileModTime, ReadsANamedPipesTimeWithoutTakingItsWriter) {
    TempDir temp;
    const std::string pipe = temp.file("pipe.mdl");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The times are set before the writer starts, since data written to the pipe would change its
    // modification time.
    setTimes(pipe, 5, 1234567890);
    stream_test::PipeWriter writer(pipe, "the model");
    EXPECT_EQ(ktFileModTime(pipe.c_str(), false), 1234567890);
    // The text arrives complete, which shows that the writer was still there to be read from after
    // the check.
    EXPECT_EQ(readFile(pipe), "the model");
    EXPECT_TRUE(writer.wroteAll()) << "the writer lost its reader";
}

TEST(ktFileModTime, IsZeroForAFileThatCannotBeRead) {
    if (runningAsRoot()) GTEST_SKIP() << "root may read any file";
    TempDir temp;
    const std::string file = temp.file("f");
    ASSERT_TRUE(writeFile(file, "x"));
    // Mode 0200 leaves the owner write permission alone. The time could still be had from stat, so
    // the 0 comes from the file being unreadable and not from a failed lookup.
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    EXPECT_EQ(ktFileModTime(file.c_str(), false), 0);
}

TEST(ktCheckReadable, AcceptsAReadableFile) {
    TempDir temp;
    ASSERT_TRUE(writeFile(temp.file("f"), "x"));
    KtMessageList errors;
    EXPECT_TRUE(ktCheckReadable(temp.file("f").c_str(), &errors));
    EXPECT_FALSE(errors.hasMessages());
}

TEST(ktCheckReadable, PushesTheCauseAndAGeneralMessage) {
    TempDir temp;
    const std::string missing = temp.file("missing");
    KtMessageList errors;
    EXPECT_FALSE(ktCheckReadable(missing.c_str(), &errors));
    // The cause is pushed first and the general message with the file's name second.
    EXPECT_EQ(messageTexts(errors), (Texts{"File does not exist.", "Unable to open \"" + missing + "\"."}));

    // fopen opens a directory, so only the one message is pushed.
    errors.clear();
    EXPECT_FALSE(ktCheckReadable(temp.path().c_str(), &errors));
    EXPECT_EQ(messageTexts(errors), Texts{temp.path() + " is a directory."});
}

// A named pipe, which is not opened, gives the messages of a file whose
// open the permissions refuse.
TEST(ktCheckReadable, ReportsMissingReadPermission) {
    if (runningAsRoot()) GTEST_SKIP() << "root may read any file";
    for (const bool namedPipe : {false, true}) {
        SCOPED_TRACE(namedPipe ? "named pipe" : "file");
        TempDir temp;
        const std::string file = temp.file("f");
        // Both kinds start out readable and are cut down to write permission by the chmod below,
        // so one set of expected messages serves for both.
        ASSERT_TRUE(namedPipe ? mkfifo(file.c_str(), 0600) == 0 : writeFile(file, "x"));
        ASSERT_EQ(chmod(file.c_str(), 0200), 0);
        KtMessageList errors;
        EXPECT_FALSE(ktCheckReadable(file.c_str(), &errors));
        EXPECT_EQ(messageTexts(errors), (Texts{"Insufficient access to read file.  Check permissions.",
                                               "Unable to read \"" + file + "\"."}));
    }
}

// A named pipe is judged by its permissions, not opened: the open would
// wait for a writer, and its close would leave a waiting writer with no
// reader, so the data would be lost to the reader that opens it next.
TEST(ktCheckReadable, JudgesANamedPipeWithoutTakingItsWriter) {
    TempDir temp;
    const std::string pipe = temp.file("pipe.mdl");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    stream_test::PipeWriter writer(pipe, "the model");
    KtMessageList errors;
    EXPECT_TRUE(ktCheckReadable(pipe.c_str(), &errors));
    EXPECT_FALSE(errors.hasMessages());
    // The reading comes after the check on purpose: had the check opened and closed the pipe, the
    // writer could have lost its reader and the text would not arrive.
    EXPECT_EQ(readFile(pipe), "the model");
    EXPECT_TRUE(writer.wroteAll()) << "the writer lost its reader";
}

TEST(ktCheckReadable, ReportsTheSystemsReasonWhenTheOpenFails) {
    TempDir temp;
    const std::string file = temp.file("f");
    ASSERT_TRUE(writeFile(file, "x"));

    // With no descriptor left, the open fails although the file is readable.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A new descriptor gets the lowest free number, so dup followed by close finds out that
    // number. If it is 5, a limit of 5 allows 0 to 4, all of them in use, and the next open fails
    // with EMFILE.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    KtMessageList errors;
    const bool readable = ktCheckReadable(file.c_str(), &errors);
    // The limit is put back before any result is checked, because a failure report or the removal
    // of the scratch directory may need a descriptor. That is why the result is kept in a variable
    // first.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_FALSE(readable);
    EXPECT_EQ(messageTexts(errors), (Texts{std::strerror(EMFILE), "Unable to read \"" + file + "\"."}));
}

TEST(ktCheckReadable, OneArgumentFormUsesTheGlobalList) {
    // The list is shared by the whole process. Clearing it first drops what earlier tests left,
    // and clearing it at the end leaves nothing for later ones.
    ktGlobalMessages.clear();
    EXPECT_FALSE(ktCheckReadable("/nonexistent/figmerge/file"));
    EXPECT_EQ(messageTexts(ktGlobalMessages),
              (Texts{"File does not exist.", "Unable to open \"/nonexistent/figmerge/file\"."}));
    ktGlobalMessages.clear();
}

TEST(ktCheckWritable, AcceptsFilesThatCanBeWrittenOrCreated) {
    TempDir temp;
    ASSERT_TRUE(writeFile(temp.file("f"), "x"));
    KtMessageList errors;
    EXPECT_TRUE(ktCheckWritable(temp.file("f").c_str(), &errors));
    // The file does not exist, so the answer depends on its parent directory, which is there and
    // can be written.
    EXPECT_TRUE(ktCheckWritable(temp.file("new").c_str(), &errors));
    {
        ScopedCwd cwd(temp.path());
        // A bare name has no directory part and is judged by the working directory.
        EXPECT_TRUE(ktCheckWritable("new", &errors));
    }
    EXPECT_FALSE(errors.hasMessages());
}

TEST(ktCheckWritable, PushesTheCauseAndAGeneralMessage) {
    TempDir temp;
    struct Case {
        std::string path;
        std::string cause;
    };
    // The three causes are a path that is itself a directory, a parent that does not exist, and a
    // path that ends in a slash and so names no file. In each case the general message follows the
    // cause.
    const Case cases[] = {
        {temp.path(), "File is a directory."},
        {temp.file("no/f"), "Parent directory \"" + temp.file("no") + "\" does not exist."},
        {"f/", "Unable to determine the directory for \"f/\"."},
    };
    for (const Case& c : cases) {
        KtMessageList errors;
        EXPECT_FALSE(ktCheckWritable(c.path.c_str(), &errors)) << c.path;
        EXPECT_EQ(messageTexts(errors), (Texts{c.cause, "File \"" + c.path + "\" is unwritable."})) << c.path;
    }
}

TEST(ktCheckWritable, ReportsABareNameWhenTheWorkingDirectoryIsGone) {
    TempDir temp;
    const std::string gone = temp.file("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ScopedCwd cwd(gone);
    // The working directory is removed while the process is in it, so a bare name has no directory
    // left to be judged by. ScopedCwd still gets back, as it holds the former directory open.
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    KtMessageList errors;
    EXPECT_FALSE(ktCheckWritable("new", &errors));
    EXPECT_EQ(messageTexts(errors), (Texts{"Unable to determine the directory for \"new\".",
                                           "File \"new\" is unwritable."}));
}

TEST(ktCheckWritable, ReportsMissingWritePermission) {
    if (runningAsRoot()) GTEST_SKIP() << "root may write any file";
    TempDir temp;
    const std::string file = temp.file("f");
    ASSERT_TRUE(writeFile(file, "x"));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(mkdir(temp.file("locked").c_str(), 0555), 0);
    struct Case {
        std::string path;
        std::string cause;
    };
    // An existing file is judged by its own permissions and a new one by those of its directory,
    // and the messages differ accordingly.
    const Case cases[] = {
        {file, "Insufficient access to write to existing file.  Check permissions."},
        {temp.file("locked/new"),
         "Insufficient access to create file in \"" + temp.file("locked") + "\".  Check permissions."},
    };
    for (const Case& c : cases) {
        KtMessageList errors;
        EXPECT_FALSE(ktCheckWritable(c.path.c_str(), &errors)) << c.path;
        EXPECT_EQ(messageTexts(errors), (Texts{c.cause, "File \"" + c.path + "\" is unwritable."})) << c.path;
    }
    ASSERT_EQ(chmod(temp.file("locked").c_str(), 0755), 0);
}

TEST(ktCheckWritable, OneArgumentFormUsesTheGlobalList) {
    ktGlobalMessages.clear();
    EXPECT_FALSE(ktCheckWritable("/nonexistent/figmerge/file"));
    EXPECT_EQ(messageTexts(ktGlobalMessages), (Texts{"Parent directory \"/nonexistent/figmerge\" does not exist.",
                                                     "File \"/nonexistent/figmerge/file\" is unwritable."}));
    ktGlobalMessages.clear();
}

TEST(ktRemovePermission, ClearsOnlyTheGivenBits) {
    TempDir temp;
    const std::string file = temp.file("f");
    ASSERT_TRUE(writeFile(file, "x"));
    ASSERT_EQ(chmod(file.c_str(), 0764), 0);
    // The owner's bit alone is cleared: 0764 becomes 0564, and the group keeps its write
    // permission. ktRemoveReadPermission likewise turns 0564 into 0164.
    EXPECT_TRUE(ktRemoveWritePermission(file.c_str()));
    EXPECT_EQ(permissionsOf(file), 0564u);
    EXPECT_TRUE(ktRemoveReadPermission(file.c_str()));
    EXPECT_EQ(permissionsOf(file), 0164u);
    // The general form takes the bits as a mask. 0044 takes read permission from group and others,
    // so 6 becomes 2, 4 becomes 0, and 0164 ends as 0120.
    EXPECT_TRUE(ktRemovePermission(file.c_str(), 0044));
    EXPECT_EQ(permissionsOf(file), 0120u);
}

TEST(ktRemovePermission, WritesAFailureToStandardError) {
    TempDir temp;
    const std::string missing = temp.file("missing");
    testing::internal::CaptureStderr();
    // This helper has no message list to push to, so the failure is told by the returned false and
    // a line on standard error, captured here to compare it.
    EXPECT_FALSE(ktRemoveWritePermission(missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to stat file " + missing + "\n");
}

}  // namespace
