#include "toolkit/streams/KtCompFStream.h"

#include "support/FailingHeap.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/messages/ktNotices.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using platform_test::messageTexts;
using platform_test::ScopedCwd;
using stream_test::largeText;
using stream_test::PipeWriter;
using stream_test::readAll;
using stream_test::StubPrograms;

namespace {

using Texts = std::vector<std::string>;

bool hasChildProcess() {
    return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

bool installed(const char* program) {
    return ktFindInPath(program);
}

// Writes text through a compressed output stream and closes it.
bool writeCompressed(const std::string& path, const std::string& text, KtMessageList* errors) {
    KtCompOFStream out;
    out.open(path.c_str(), errors);
    if (out.fail()) return false;
    out << text;
    out.close();
    return !out.fail();
}

struct RoundTripCase {
    const char* suffix;
    const char* program;
    std::string magic;
};

class RealRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RealRoundTrip, WritesACompressedFileAndReadsItBack) {
    const RoundTripCase& param = GetParam();
    if (!installed(param.program)) GTEST_SKIP() << param.program << " is not installed";
    TempDir temp;
    // Blanks, quotes and ';' in the name reach the programs unchanged.
    const std::string path = temp.file(std::string("a b 'c' \"d\";e.txt") + param.suffix);
    const std::string text = largeText(300000);
    KtMessageList errors;

    ASSERT_TRUE(writeCompressed(path, text, &errors));
    EXPECT_FALSE(errors.hasMessages());
    EXPECT_EQ(readFile(path).substr(0, 2), param.magic);

    KtCompIFStream in;
    in.open(path.c_str(), &errors);
    ASSERT_FALSE(in.fail());
    EXPECT_TRUE(in.isCompressed());
    EXPECT_TRUE(in.is_open());
    EXPECT_EQ(readAll(in), text);
    in.close();
    EXPECT_FALSE(in.fail());
    EXPECT_FALSE(in.is_open());
    EXPECT_FALSE(errors.hasMessages());
    EXPECT_TRUE(in.pipeName().isNull());
    EXPECT_FALSE(hasChildProcess());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RealRoundTrip,
                         ::testing::Values(RoundTripCase{".gz", "gzip", "\x1f\x8b"},
                                           RoundTripCase{".Z", "compress", "\x1f\x9d"}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.program);
                         });

TEST(KtCompIFStream, PlainPathReadsTheFirstExistingVariant) {
    if (!installed("gzip") || !installed("compress")) GTEST_SKIP() << "gzip or compress is not installed";
    struct Case {
        std::vector<std::string> present;  // suffixes of the files that exist
        std::string expected;
        bool compressed;
    };
    const Case cases[] = {
        {{".gz"}, "from .gz\n", true},
        {{".Z"}, "from .Z\n", true},
        {{".gz", ".Z"}, "from .gz\n", true},
        {{"", ".gz", ".Z"}, "from \n", false},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const std::string base = temp.file("m.mdl");
        KtMessageList errors;
        for (const std::string& suffix : c.present) {
            ASSERT_TRUE(writeCompressed(base + suffix, "from " + suffix + "\n", &errors)) << messageTexts(errors).back();
        }
        KtCompIFStream in;
        in.open(base.c_str(), &errors);
        ASSERT_FALSE(in.fail()) << c.expected;
        EXPECT_EQ(in.isCompressed(), c.compressed) << c.expected;
        EXPECT_EQ(readAll(in), c.expected);
        in.close();
        EXPECT_FALSE(errors.hasMessages()) << c.expected;
    }
}

TEST(KtCompIFStream, MissingFileFailsWithTheReadableCheckCauses) {
    TempDir temp;
    for (const char* name : {"m.mdl", "m.mdl.gz", ".gz"}) {
        const std::string path = temp.file(name);
        KtMessageList errors;
        KtCompIFStream in;
        in.open(path.c_str(), &errors);
        EXPECT_TRUE(in.fail()) << name;
        EXPECT_TRUE(in.pipeName().isNull()) << name;
        EXPECT_EQ(messageTexts(errors), (Texts{"File does not exist.", "Unable to open \"" + path + "\"."})) << name;
    }
}

TEST(KtCompIFStream, CheckReadableLooksForTheCompressedVariants) {
    TempDir temp;
    ASSERT_TRUE(writeFile(temp.file("m.mdl.Z"), "x"));
    KtMessageList errors;
    EXPECT_TRUE(KtCompIFStream::checkReadable(temp.file("m.mdl").c_str(), &errors));
    EXPECT_FALSE(KtCompIFStream::checkReadable(temp.file("n.mdl").c_str(), &errors));
    EXPECT_EQ(messageTexts(errors), (Texts{"File does not exist.", "Unable to open \"" + temp.file("n.mdl") + "\"."}));
}

TEST(KtCompFStream, PlainPathsMakeNoPipe) {
    TempDir temp;
    ScopedCwd cwd(temp.path());
    // A suffix alone is no compression suffix.
    for (const char* name : {"out", ".gz", ".Z", ".jpeg"}) {
        const std::string path = name;
        KtMessageList errors;
        {
            KtCompOFStream out;
            out.open(path.c_str(), &errors);
            ASSERT_FALSE(out.fail()) << name;
            EXPECT_TRUE(out.pipeName().isNull()) << name;
            out << "plain " << name;
        }
        EXPECT_EQ(readFile(path), std::string("plain ") + name);
        KtCompIFStream in;
        in.open(path.c_str(), &errors);
        EXPECT_FALSE(in.isCompressed()) << name;
        EXPECT_TRUE(in.pipeName().isNull()) << name;
        EXPECT_EQ(readAll(in), std::string("plain ") + name);
        EXPECT_FALSE(errors.hasMessages()) << name;
    }
}

TEST(KtCompFStream, TextOfSeveralBlocksGoesThroughADescriptorAndComesBackWhole) {
    // Longer than the megabyte that the streams read and write at a time,
    // written in pieces that end on and across the block boundaries.
    TempDir temp;
    const std::string path = temp.file("out");
    const std::string text = largeText((std::size_t{5} << 20) / 2 + 7);
    KtMessageList errors;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        KtCompOFStream out;
        out.openDescriptor(fd, path.c_str(), &errors);
        ASSERT_FALSE(out.fail());
        std::size_t done = 0;
        for (const std::size_t piece : {std::size_t{1}, (std::size_t{1} << 20) - 1, std::size_t{1} << 20, std::size_t{3}}) {
            out.write(text.data() + done, static_cast<std::streamsize>(piece));
            done += piece;
        }
        out.write(text.data() + done, static_cast<std::streamsize>(text.size() - done));
        out.close();
        EXPECT_FALSE(out.fail());
        ::close(fd);
    }
    EXPECT_EQ(readFile(path), text);
    KtCompIFStream in;
    in.open(path.c_str(), &errors);
    EXPECT_EQ(readAll(in), text);
    EXPECT_FALSE(errors.hasMessages());
}

bool writesDirectly(int fd) { return (fcntl(fd, F_GETFL) & O_DIRECT) != 0; }

// A descriptor for direct writes gets the stream's whole blocks as they are,
// and is set to write through the page cache for anything else: a start at
// an offset that is not aligned, a flush in the middle, the last piece.
TEST(KtFdStreamBuf, ADescriptorForDirectWritesTakesWholeBlocksAndTheRestThroughThePageCache) {
    struct Case {
        std::size_t offset;  // of the stream's first byte in the file
        bool flushHalfWay;
        bool directUntilClose;
    };
    const Case cases[] = {{0, false, true}, {100, false, false}, {0, true, false}};
    TempDir temp;
    const std::string text = largeText((std::size_t{5} << 20) / 2 + 7);
    for (const Case& c : cases) {
        const std::string path = temp.file("out");
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string prefix(c.offset, 'p');
        ASSERT_EQ(::write(fd, prefix.data(), prefix.size()), static_cast<ssize_t>(prefix.size()));
        if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_DIRECT) != 0) {
            ::close(fd);
            GTEST_SKIP() << "the file system of the test's directory takes no direct writes";
        }
        KtMessageList errors;
        KtCompOFStream out;
        out.openDescriptor(fd, path.c_str(), &errors);
        out.write(text.data(), static_cast<std::streamsize>(text.size() / 2));
        if (c.flushHalfWay) out.flush();
        out.write(text.data() + text.size() / 2, static_cast<std::streamsize>(text.size() - text.size() / 2));
        EXPECT_EQ(writesDirectly(fd), c.directUntilClose) << c.offset << c.flushHalfWay;
        out.close();
        EXPECT_FALSE(out.fail());
        EXPECT_FALSE(writesDirectly(fd));
        ::close(fd);
        EXPECT_TRUE(readFile(path) == prefix + text) << c.offset << c.flushHalfWay;
        EXPECT_EQ(messageTexts(errors), Texts{});
    }
}

TEST(KtFdStreamBuf, WritingThreadLeavesTheEndingSignalsToTheMainThread) {
    const std::string handledOn = stream_test::runInChild([] {
        int ends[2];
        if (pipe(ends) != 0) return std::string("<no pipe>");
        KtFdStreamBuf buf;
        buf.attach(ends[1], false);
        std::ostream out(&buf);
        // A block and one character more: the block goes to the writing
        // thread, which then waits for room in the pipe.
        out << std::string((std::size_t{1} << 20) + 1, 'x');
        const std::string report = platform_test::threadHandlingAHeldBackSignal();
        std::thread drain([&] {
            char block[65536];
            while (read(ends[0], block, sizeof block) > 0) {
            }
        });
        buf.close();
        close(ends[1]);
        drain.join();
        close(ends[0]);
        return report;
    });
    EXPECT_EQ(handledOn, "main thread");
}

TEST(KtOFStream, OpensTruncating) {
    TempDir temp;
    const std::string path = temp.file("out");
    ASSERT_TRUE(writeFile(path, "old contents that are longer"));
    {
        KtOFStream out(path.c_str());
        ASSERT_TRUE(out.good());
        out << "new";
    }
    EXPECT_EQ(readFile(path), "new");
}

TEST(KtCompFStream, PipeLivesInAPrivateDirectoryNamedForTheStream) {
    StubPrograms stubs;
    stubs.add("gunzip", "exec /bin/cat \"$2\"");
    stubs.add("gzip", "exec /bin/cat");
    TempDir temp;
    const std::string input = temp.file("in.gz");
    ASSERT_TRUE(writeFile(input, "data"));
    KtMessageList errors;

    std::string firstPipe;
    std::string firstDir;
    {
        KtCompIFStream first;
        KtCompIFStream second;
        EXPECT_EQ(second.instance(), first.instance() + 1);
        first.open(input.c_str(), &errors);
        second.open(input.c_str(), &errors);
        ASSERT_FALSE(first.fail());
        ASSERT_FALSE(second.fail());
        firstPipe = first.pipeName().c_str();
        firstDir = ktDirName(firstPipe.c_str()).c_str();
        const std::string pid = std::to_string(getpid());
        EXPECT_EQ(ktBaseName(firstPipe.c_str()), ("compifstream" + std::to_string(first.instance()) + "." + pid).c_str());
        EXPECT_EQ(ktBaseName(second.pipeName().c_str()),
                  ("compifstream" + std::to_string(second.instance()) + "." + pid).c_str());
        EXPECT_NE(firstDir, ktDirName(second.pipeName().c_str()).c_str());
        EXPECT_EQ(firstDir.rfind("/var/tmp/", 0), 0u) << firstDir;

        struct stat info;
        ASSERT_EQ(lstat(firstDir.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        ASSERT_EQ(lstat(firstPipe.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(readAll(first), "data");
        EXPECT_EQ(readAll(second), "data");
    }
    EXPECT_FALSE(ktFileExists(firstPipe.c_str()));
    EXPECT_FALSE(ktFileExists(firstDir.c_str()));

    KtCompOFStream out;
    out.open(temp.file("out.gz").c_str(), &errors);
    ASSERT_FALSE(out.fail());
    EXPECT_EQ(ktBaseName(out.pipeName().c_str()),
              ("compofstream" + std::to_string(out.instance()) + "." + std::to_string(getpid())).c_str());
    const std::string outPipe = out.pipeName().c_str();
    out << "written";
    out.close();
    EXPECT_FALSE(out.fail());
    EXPECT_FALSE(ktFileExists(outPipe.c_str()));
    EXPECT_EQ(readFile(temp.file("out.gz")), "written");
    EXPECT_FALSE(errors.hasMessages());
}

TEST(KtCompFStream, ProgramMissingFromPathIsNamedWithTheFile) {
    StubPrograms stubs;  // an empty PATH directory
    TempDir temp;
    const std::string input = temp.file("m.gz");
    ASSERT_TRUE(writeFile(input, "data"));
    std::string pipe;
    {
        KtMessageList errors;
        KtCompIFStream in;
        in.open(input.c_str(), &errors);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(messageTexts(errors), (Texts{"Cannot find command 'gunzip' to uncompress\n'" + input +
                                               "'.\nThis command needs to be in your path."}));
        // The pipe made before the search goes with the stream.
        ASSERT_FALSE(in.pipeName().isNull());
        pipe = in.pipeName().c_str();
        EXPECT_TRUE(ktFileExists(pipe.c_str()));
    }
    EXPECT_FALSE(ktFileExists(pipe.c_str()));
    EXPECT_FALSE(ktFileExists(ktDirName(pipe.c_str()).c_str()));

    const std::string output = temp.file("out.Z");
    KtMessageList errors;
    KtCompOFStream out;
    out.open(output.c_str(), &errors);
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(messageTexts(errors), (Texts{"Cannot find command 'compress' to compress\n'" + output +
                                           "'.\nThis command needs to be in your path."}));
}

TEST(KtCompFStream, AnOldErrorOnTheListDoesNotStopTheOpen) {
    StubPrograms stubs;
    stubs.add("gunzip", "exec /bin/cat \"$2\"");
    TempDir temp;
    const std::string input = temp.file("m.gz");
    ASSERT_TRUE(writeFile(input, "data"));
    KtMessageList errors;
    errors.addError("an earlier failure");
    KtCompIFStream in;
    in.open(input.c_str(), &errors);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(readAll(in), "data");
    in.close();
    EXPECT_EQ(messageTexts(errors), (Texts{"an earlier failure"}));
}

TEST(KtCompIFStream, PathReachesTheProgramAsOneArgument) {
    StubPrograms stubs;
    stubs.add("gunzip", "printf '%s\\n' \"$@\"");
    TempDir temp;
    struct Case {
        std::string path;      // as given to open, relative to the scratch directory
        std::string argument;  // as the program gets it
    };
    const Case cases[] = {
        {temp.file("a b 'q' \"d\";$(x).gz"), temp.file("a b 'q' \"d\";$(x).gz")},
        {"-m.gz", "./-m.gz"},
        {"--help.gz", "./--help.gz"},
        {"sub/-m.gz", "sub/-m.gz"},
    };
    ScopedCwd cwd(temp.path());
    ASSERT_EQ(mkdir("sub", 0755), 0);
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(c.path, "x")) << c.path;
        KtMessageList errors;
        KtCompIFStream in;
        in.open(c.path.c_str(), &errors);
        ASSERT_FALSE(in.fail()) << c.path;
        EXPECT_EQ(readAll(in), "-c\n" + c.argument + "\n");
        in.close();
        EXPECT_FALSE(errors.hasMessages()) << c.path;
    }
}

TEST(KtCompOFStream, CompressorGetsItsSwitchAndWritesTheFile) {
    StubPrograms stubs;
    stubs.add("gzip", "printf '%s\\n' \"$@\"; exec /bin/cat");
    stubs.add("compress", "printf '%s\\n' \"$#\"; exec /bin/cat");
    TempDir temp;
    KtMessageList errors;
    ASSERT_TRUE(writeCompressed(temp.file("-x y;'z'.gz"), "text", &errors));
    EXPECT_EQ(readFile(temp.file("-x y;'z'.gz")), "-9\ntext");
    ASSERT_TRUE(writeCompressed(temp.file("m.Z"), "text", &errors));
    EXPECT_EQ(readFile(temp.file("m.Z")), "0\ntext");
    EXPECT_FALSE(errors.hasMessages());
}

// A program that failed is reported at close. What a reader said about the
// output of a decompressor that failed judged text that was not the file's:
// it is taken off the list again, and the failure stands under the general
// text of a program that cannot start. What the list held before the open
// stays.
TEST(KtCompFStream, FailingProgramIsReportedAtClose) {
    struct Case {
        const char* program;
        const char* script;
        bool reading;
        std::string data;  // what the reader gets
        std::string message;
    };
    const Case cases[] = {
        {"gzip", "/bin/cat >/dev/null; exit 1", false, "", "Command 'gzip' to compress\n'%s' failed with exit status 1."},
        {"gzip", "/bin/cat >/dev/null; kill -TERM $$", false, "",
         "Command 'gzip' to compress\n'%s' was ended by signal 15."},
        {"gzip", "/bin/cat >/dev/null; exit 2", false, "", ""},  // a warning: the file is complete
        {"gunzip", "printf partial; exit 3", true, "partial",
         "Command 'gunzip' to uncompress\n'%s' failed with exit status 3."},
        {"gunzip", "printf partial; kill -KILL $$", true, "partial",
         "Command 'gunzip' to uncompress\n'%s' was ended by signal 9."},
        {"gunzip", "printf partial; exit 2", true, "partial", ""},  // a warning: the data came
        // Nothing came: nothing was decompressed, as when a shell cannot open the program's script.
        {"gunzip", "exit 2", true, "", "Command 'gunzip' to uncompress\n'%s' failed with exit status 2."},
    };
    for (const Case& c : cases) {
        StubPrograms stubs;
        stubs.add(c.program, c.script);
        TempDir temp;
        const std::string path = temp.file("file.gz");
        std::string expected = c.message;
        if (!expected.empty()) expected.replace(expected.find("%s"), 2, path);
        KtMessageList errors;
        Texts messages = expected.empty() ? Texts{} : Texts{expected};
        if (c.reading) {
            ASSERT_TRUE(writeFile(path, "x"));
            errors.addError("earlier");
            KtCompIFStream in;
            in.open(path.c_str(), &errors);
            ASSERT_FALSE(in.fail()) << c.script;
            EXPECT_EQ(readAll(in), c.data);
            // What a reader says about the text it got.
            errors.addWarning("Odd text.");
            errors.addError("Not a model.");
            in.close();
            EXPECT_EQ(in.fail(), !expected.empty()) << c.script;
            messages = expected.empty() ? Texts{"earlier", "Odd text.", "Not a model."}
                                        : Texts{"earlier", expected, "Unable to decompress file."};
        } else {
            KtCompOFStream out;
            out.open(path.c_str(), &errors);
            ASSERT_FALSE(out.fail()) << c.script;
            out << "some text";
            out.close();
            EXPECT_EQ(out.fail(), !expected.empty()) << c.script;
        }
        EXPECT_EQ(messageTexts(errors), messages) << c.script;
        EXPECT_FALSE(hasChildProcess());
    }
}

// An input that is no regular file (a named pipe, a descriptor's name) is
// opened once, by the readability test: the stream, or the decompressor as
// its standard input, reads what the writer at the other end wrote, whole,
// and the writer keeps its reader to the end.
TEST(KtCompIFStream, InputThatIsNoRegularFileIsOpenedOnceAndReadWhole) {
    if (!installed("gzip")) GTEST_SKIP() << "gzip is not installed";
    struct Case {
        const char* what;
        const char* suffix;
        bool namedPipe;  // else a pipe, read through /dev/fd/N
    };
    const Case cases[] = {
        {"compressed named pipe", ".gz", true},
        {"plain named pipe", "", true},
        {"compressed pipe by its descriptor's name", ".gz", false},
        {"plain pipe by its descriptor's name", "", false},
    };
    const std::string text = largeText(300000);
    TempDir temp;
    const std::string compressedFile = temp.file("model.mdl.gz");
    KtMessageList written;
    ASSERT_TRUE(writeCompressed(compressedFile, text, &written));
    const std::string compressed = readFile(compressedFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = *c.suffix ? compressed : text;
        // A descriptor's name with a compression suffix: a link to it.
        stream_test::PipeSource source(
            c.namedPipe ? stream_test::PipeSource::Kind::namedPipe : stream_test::PipeSource::Kind::descriptorsName,
            temp.file(std::string("pipe.mdl") + c.suffix), bytes,
            *c.suffix ? temp.file(std::string("link.mdl") + c.suffix) : "");
        ASSERT_TRUE(source.ready());
        const std::string& path = source.path();
        KtMessageList errors;
        KtCompIFStream in;
        in.open(path.c_str(), &errors);
        ASSERT_FALSE(in.fail()) << messageTexts(errors).size();
        EXPECT_EQ(in.isCompressed(), *c.suffix != '\0');
        const std::string got = readAll(in);
        in.close();
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(messageTexts(errors), Texts{});
        EXPECT_TRUE(got == text) << got.size() << " bytes of " << text.size();
        EXPECT_TRUE(source.wroteAll()) << "the writer lost its reader";
    }
}

#ifdef FIGMERGE_FAILING_HEAP
// The descriptors this process has open; only the failing-heap tests count
// them.
int openDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count - 1;  // the listing's own
}

// Opens in for reading compressed, or out for writing output, while the one
// allocation after the next k fails; true when the open threw std::bad_alloc.
bool openWhileAllocationFails(long k, bool reading, KtCompIFStream& in, const std::string& compressed,
                              KtCompOFStream& out, const std::string& output, KtMessageList& errors) {
    try {
        const figmerge_test::FailingAllocations failing(k, 1);
        if (reading) {
            in.open(compressed.c_str(), &errors);
        } else {
            out.open(output.c_str(), &errors);
        }
    } catch (const std::bad_alloc&) {
        return true;
    }
    return false;
}
#endif

// In a host, whose allocations throw, an allocation that fails anywhere in
// opening a compressed stream, for reading or for writing, leaves no end of
// its pipe open: the stream then reads or writes whole, or fails, and once
// it is closed no descriptor and no program of it is left.
TEST(KtCompFStream, AFailedAllocationInAnOpenLeavesNoEndOfItsPipeOpen) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    if (!installed("gzip")) GTEST_SKIP() << "gzip is not installed";
    TempDir temp;
    const std::string text = "the model\n";
    const std::string compressed = temp.file("in.mdl.gz");
    KtMessageList written;
    ASSERT_TRUE(writeCompressed(compressed, text, &written));
    const int before = openDescriptors();
    for (const bool reading : {true, false}) {
        bool lastOpened = false;
        for (long k = 0; k < 200; ++k) {
            const std::string where = std::string(reading ? "reading" : "writing") + ", allocation " + std::to_string(k);
            KtMessageList errors;
            KtCompIFStream in;
            KtCompOFStream out;
            const bool threw =
                openWhileAllocationFails(k, reading, in, compressed, out, temp.file("out.mdl.gz"), errors);
            lastOpened = !threw && (reading ? !in.fail() : !out.fail());
            if (reading) {
                if (lastOpened) {
                    EXPECT_EQ(readAll(in), text) << where;
                }
                in.close();
            } else {
                if (lastOpened) out << text;
                out.close();
            }
            ASSERT_EQ(openDescriptors(), before) << where;
            ASSERT_FALSE(hasChildProcess()) << where;
        }
        EXPECT_TRUE(lastOpened) << (reading ? "reading" : "writing") << ": the allocations of an open ran out";
    }
#endif
}

// The same sweep in a child whose temporary directory is a tmpfs of its own,
// so that what an open that failed part-way leaves there is seen: every
// allocation of the open fails in turn, and after each the pipe's private
// directory must be gone with the stream.
TEST(KtCompFStream, AFailedAllocationInAnOpenLeavesNoPipeDirectory) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    if (!installed("gzip")) GTEST_SKIP() << "gzip is not installed";
    TempDir temp;
    const std::string compressed = temp.file("in.mdl.gz");
    KtMessageList written;
    ASSERT_TRUE(writeCompressed(compressed, "the model\n", &written));
    const std::string report = stream_test::runInChild([&] {
        if (!stream_test::makePrivateTempDir()) return std::string("shared");
        std::string left;
        for (const bool reading : {true, false}) {
            for (long k = 0; k < 200; ++k) {
                {
                    KtMessageList errors;
                    KtCompIFStream in;
                    KtCompOFStream out;
                    openWhileAllocationFails(k, reading, in, compressed, out, temp.file("out.mdl.gz"), errors);
                }
                for (const std::string& name : stream_test::takeLeftInTempDir(true, "")) {
                    std::error_code ignored;
                    std::filesystem::remove_all(std::string(ktTempDir()) + "/" + name, ignored);
                    left += std::string(reading ? "reading" : "writing") + ", allocation " + std::to_string(k) +
                            ": " + name + "\n";
                }
            }
        }
        return "private\n" + left;
    });
    if (report == "shared") GTEST_SKIP() << "No tmpfs can be mounted over " << ktTempDir() << " here.";
    EXPECT_EQ(report, "private\n");
#endif
}

// In a host, whose allocations throw, a stream whose program or whose
// writes failed is destroyed without a close: the close reports the
// failure, and whichever allocation of that report fails, nothing leaves
// the destructor (which would end the host), and the program, the pipe, its
// directory and every descriptor of the stream are gone all the same. Once
// no allocation fails, the report is whole.
TEST(KtCompFStream, DestroyingAStreamWhoseProgramOrWritesFailedThrowsNothingWhenTheHeapFails) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    enum class Way { reading, compressing, intoDescriptor };
    struct Case {
        const char* what;
        Way way;
        const char* program;  // the stand-in program and its script, if any
        const char* script;
        Texts report;  // what the close pushes once no allocation fails; %s is the path
    };
    const Case cases[] = {
        {"a decompressor that fails", Way::reading, "gunzip", "printf partial; exit 3",
         {"Command 'gunzip' to uncompress\n'%s' failed with exit status 3.", "Unable to decompress file."}},
        {"a compressor that fails", Way::compressing, "gzip", "/bin/cat >/dev/null; exit 1",
         {"Command 'gzip' to compress\n'%s' failed with exit status 1."}},
        {"a descriptor whose writes fail", Way::intoDescriptor, nullptr, nullptr, {"No space left on device"}},
    };
    for (const Case& c : cases) {
        StubPrograms stubs;
        if (c.program) stubs.add(c.program, c.script);
        TempDir temp;
        const std::string path = temp.file(c.way == Way::intoDescriptor ? "file.mdl" : "file.gz");
        if (c.way == Way::reading) {
            ASSERT_TRUE(writeFile(path, "x"));
        }
        Texts whole = c.report;
        for (std::string& text : whole) {
            if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
        }
        const int full = c.way == Way::intoDescriptor ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
        const int before = openDescriptors();
        bool reportedWhole = false;
        for (long k = 0; k < 100 && !reportedWhole; ++k) {
            const std::string where = std::string(c.what) + ", allocation " + std::to_string(k);
            KtMessageList errors;
            auto in = std::make_unique<KtCompIFStream>();
            auto out = std::make_unique<KtCompOFStream>();
            if (c.way == Way::reading) {
                in->open(path.c_str(), &errors);
                ASSERT_FALSE(in->fail()) << where;
                EXPECT_EQ(readAll(*in), "partial") << where;
            } else {
                if (c.way == Way::compressing) {
                    out->open(path.c_str(), &errors);
                } else {
                    out->openDescriptor(full, path.c_str(), &errors);
                }
                ASSERT_FALSE(out->fail()) << where;
                *out << "some text";
            }
            const KtStr pipe = c.way == Way::reading ? in->pipeName() : out->pipeName();
            {
                const figmerge_test::FailingAllocations failing(k, 1);
                in.reset();
                out.reset();
            }
            reportedWhole = messageTexts(errors) == whole;
            if (!pipe.isNull()) {
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(pipe.c_str()).parent_path())) << where;
            }
            ASSERT_EQ(openDescriptors(), before) << where;
            ASSERT_FALSE(hasChildProcess()) << where;
        }
        EXPECT_TRUE(reportedWhole) << c.what << ": the allocations of the report ran out";
        if (full >= 0) ::close(full);
    }
#endif
}

TEST(KtCompIFStream, CorruptFileIsReportedAtClose) {
    if (!installed("gunzip")) GTEST_SKIP() << "gunzip is not installed";
    TempDir temp;
    const std::string path = temp.file("broken.gz");
    KtMessageList errors;
    ASSERT_TRUE(writeCompressed(path, largeText(10000), &errors));
    const std::string whole = readFile(path);
    ASSERT_TRUE(writeFile(path, whole.substr(0, whole.size() / 2)));

    KtCompIFStream in;
    in.open(path.c_str(), &errors);
    ASSERT_FALSE(in.fail());
    const std::string got = readAll(in);
    EXPECT_EQ(got, largeText(10000).substr(0, got.size()));  // whatever came is right
    in.close();
    EXPECT_TRUE(in.fail());
    const Texts messages = messageTexts(errors);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Command 'gunzip' to uncompress\n'" + path + "' failed", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "Unable to decompress file.");
}

TEST(KtCompIFStream, DecompressorComplaintsJoinTheNoticesOfACollectingThread) {
    struct Case {
        const char* script;
        bool collecting;
        bool readToTheEnd;
        std::string notices;         // what the collector holds after the close
        std::string standardError;   // what went straight to standard error
    };
    const Case cases[] = {
        {"printf data; echo complaint >&2", true, true, "before\ncomplaint\n", ""},
        {"printf data; echo complaint >&2; exit 1", true, true, "before\ncomplaint\n", ""},
        // A reader that stops early: the program's words come all the same.
        {"echo complaint >&2; printf data", true, false, "before\ncomplaint\n", ""},
        {"printf data; echo complaint >&2", false, true, "", "complaint\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        StubPrograms stubs;
        stubs.add("gunzip", c.script);
        TempDir temp;
        const std::string path = temp.file("file.gz");
        ASSERT_TRUE(writeFile(path, "x"));
        KtMessageList errors;
        std::optional<KtNoticeCollector> collector;
        if (c.collecting) collector.emplace();
        testing::internal::CaptureStderr();
        {
            ktNotices() << "before\n";
            KtCompIFStream in;
            in.open(path.c_str(), &errors);
            ASSERT_FALSE(in.fail());
            if (c.readToTheEnd) {
                EXPECT_EQ(readAll(in), "data");
                in.close();
            }
        }
        const std::string standardError = testing::internal::GetCapturedStderr();
        EXPECT_EQ(standardError, c.collecting ? c.standardError : "before\n" + c.standardError);
        EXPECT_EQ(collector ? collector->text() : std::string(), c.notices);
        EXPECT_FALSE(hasChildProcess());
    }
}

TEST(KtCompIFStream, ReaderThatStopsEarlyIsNoError) {
    if (!installed("gzip")) GTEST_SKIP() << "gzip is not installed";
    TempDir temp;
    const std::string path = temp.file("big.gz");
    KtMessageList errors;
    ASSERT_TRUE(writeCompressed(path, largeText(2000000), &errors));
    {
        KtCompIFStream in;
        in.open(path.c_str(), &errors);
        ASSERT_FALSE(in.fail());
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "line 0 of the test text");
        in.close();
        EXPECT_FALSE(in.fail());
    }
    {
        KtCompIFStream in;  // destroyed without a close
        in.open(path.c_str(), &errors);
        ASSERT_FALSE(in.fail());
        EXPECT_EQ(in.get(), 'l');
    }
    EXPECT_FALSE(errors.hasMessages());
    EXPECT_FALSE(hasChildProcess());
}

TEST(KtCompOFStream, WritingIntoADeadCompressorIsAWriteError) {
    // The stand-in ends without reading: with SIGPIPE at its default action
    // a write into its pipe would end this test program.
    StubPrograms stubs;
    stubs.add("gzip", "exit 0");
    TempDir temp;
    KtMessageList errors;
    KtCompOFStream out;
    out.open(temp.file("out.gz").c_str(), &errors);
    ASSERT_FALSE(out.fail());
    const std::string text = largeText(1000000);
    out << text << std::flush;
    EXPECT_TRUE(out.bad());
    out.close();
    EXPECT_TRUE(out.fail());
    EXPECT_FALSE(errors.hasMessages());

    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

TEST(KtCompFStream, ProgramThatCannotStartIsReportedWithoutWaiting) {
    StubPrograms stubs;
    // Executable, but its interpreter does not exist, so exec fails.
    stubs.addRaw("gzip", "#!/nonexistent/interpreter\n");
    stubs.addRaw("gunzip", "#!/nonexistent/interpreter\n");
    TempDir temp;
    const Texts expected = {std::strerror(ENOENT), "Unable to decompress file."};
    {
        KtMessageList errors;
        KtCompOFStream out;
        out.open(temp.file("out.gz").c_str(), &errors);
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(messageTexts(errors), expected);
    }
    {
        ASSERT_TRUE(writeFile(temp.file("in.gz"), "x"));
        KtMessageList errors;
        KtCompIFStream in;
        in.open(temp.file("in.gz").c_str(), &errors);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(messageTexts(errors), expected);
    }
    EXPECT_FALSE(hasChildProcess());
}

// Without a descriptor left for the compressor's pipe the compressor cannot
// start either, and the messages say so as when its exec fails.
TEST(KtCompOFStream, NoDescriptorForThePipeIsACompressorThatCannotStart) {
    StubPrograms stubs;
    stubs.add("gzip", "exec /bin/cat");
    TempDir temp;
    const auto openCompressed = [&] {
        KtMessageList errors;
        KtCompOFStream out;
        out.open(temp.file("out.gz").c_str(), &errors);
        std::string text = out.fail() ? "failed" : "opened";
        for (const std::string& message : messageTexts(errors)) text += "|" + message;
        return text;
    };
    const std::string report = stream_test::runInChild([&] {
        // Opened once with descriptors to spare: a sanitizer's checks of
        // the stream, which need descriptors of their own, are then done.
        const std::string spare = openCompressed();
        // Every descriptor below the lowest free one is taken, so no new one can be had.
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0) return std::string("no descriptor to probe with");
        close(lowestFree);
        const rlimit limit = {static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("cannot limit the descriptors");
        return spare + "\n" + openCompressed();
    });
    EXPECT_EQ(report, "opened\nfailed|" + std::string(std::strerror(EMFILE)) + "|Unable to decompress file.");
    EXPECT_FALSE(hasChildProcess());
}

TEST(KtCompFStream, JpegSwitchesAreCheckedOnTheInstalledPrograms) {
    TempDir temp;
    const std::string image = temp.file("x.jpeg");
    ASSERT_TRUE(writeFile(image, "not really an image"));
    {
        // Stand-ins that accept the switch: the stream works through them.
        StubPrograms stubs;
        stubs.add("cjpeg", "[ \"$2\" = -version ] && exit 0; exec /bin/cat");
        stubs.add("djpeg", "[ \"$2\" = -version ] && exit 0; exec /bin/cat \"$2\"");
        KtMessageList errors;
        ASSERT_TRUE(writeCompressed(temp.file("y.jpeg"), "pixels", &errors));
        KtCompIFStream in;
        in.open(temp.file("y.jpeg").c_str(), &errors);
        ASSERT_FALSE(in.fail());
        EXPECT_EQ(readAll(in), "pixels");
        in.close();
        EXPECT_FALSE(errors.hasMessages());
    }
    {
        // Stand-ins that refuse it, as the programs of this system do.
        StubPrograms stubs;
        stubs.add("cjpeg", "exit 1");
        stubs.add("djpeg", "exit 1");
        KtMessageList errors;
        KtCompOFStream out;
        out.open(temp.file("z.jpeg").c_str(), &errors);
        EXPECT_TRUE(out.fail());
        KtCompIFStream in;
        in.open(image.c_str(), &errors);
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(messageTexts(errors),
                  (Texts{"Command 'cjpeg' does not accept the switch '-gsi' needed to compress\n'" +
                             temp.file("z.jpeg") + "'.",
                         "Command 'djpeg' does not accept the switch '-gsi' needed to uncompress\n'" + image + "'."}));
    }
    if (installed("cjpeg") && installed("djpeg")) {
        // Whatever the installed programs say, the open either fails with a
        // message or works; it never gives empty data silently.
        KtMessageList errors;
        KtCompIFStream in;
        in.open(image.c_str(), &errors);
        if (in.fail()) {
            EXPECT_EQ(messageTexts(errors),
                      (Texts{"Command 'djpeg' does not accept the switch '-gsi' needed to uncompress\n'" + image + "'."}));
        } else {
            (void)readAll(in);
            in.close();
            EXPECT_TRUE(in.fail());  // the file is no image
            EXPECT_TRUE(errors.hasMessages());
        }
    }
    EXPECT_FALSE(hasChildProcess());
}

}  // namespace

namespace {

// A locale that writes a comma for the decimal point and groups thousands,
// built here so that the test needs no installed locale.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& locale) : previous_(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(previous_); }

private:
    std::locale previous_;
};

}  // namespace

TEST(KtCompIFStream, InterruptedReadLeavesNoPipeDirectory) {
    TempDir temp;
    StubPrograms stubs;
    const std::string pidFile = temp.file("decompressor.pid");
    // A decompressor that sends nothing: the read waits until the signal.
    stubs.add("gunzip", "echo $$ >'" + pidFile + "'; exec /bin/sleep 60");
    const std::string path = temp.file("model.mdl.gz");
    ASSERT_TRUE(writeFile(path, "compressed"));
    const std::vector<std::string> tempNames = stream_test::listDir(ktTempDir());
    const pid_t child = stream_test::startChildToInterrupt([&](const std::function<void()>& ready) {
        KtMessageList errors;
        KtCompIFStream in;
        in.open(path.c_str(), &errors);
        if (in.fail()) return;
        ready();
        (void)in.get();
    });
    ASSERT_GT(child, 0) << "the child did not open the file";
    const std::vector<std::string> pipeDirs = stream_test::pipeDirsOf(child, ktTempDir(), tempNames);
    EXPECT_EQ(pipeDirs.size(), 1u);

    EXPECT_TRUE(stream_test::abortsOnTerminate(child));
    for (const std::string& pipeDir : pipeDirs) EXPECT_FALSE(std::filesystem::exists(pipeDir)) << pipeDir;
    if (stream_test::fileAppears(pidFile)) kill(static_cast<pid_t>(std::stol(readFile(pidFile))), SIGKILL);
}

TEST(KtFileStreams, WriteAndReadNumbersInTheClassicFormUnderAnyGlobalLocale) {
    TempDir dir;
    const std::string path = dir.file("numbers.txt");
    GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimals));
    {
        KtOFStream out(path.c_str());
        out << 1234.5 << ' ' << 98765 << '\n';
    }
    EXPECT_EQ(readFile(path), "1234.5 98765\n");

    KtMessageList errors;
    KtCompOFStream compOut;
    compOut.open(path.c_str(), &errors);
    ASSERT_TRUE(compOut.is_open());
    compOut << 0.25 << ' ' << 4096 << '\n';
    compOut.close();
    EXPECT_EQ(readFile(path), "0.25 4096\n");

    KtCompIFStream in;
    in.open(path.c_str(), &errors);
    ASSERT_TRUE(in.is_open());
    double fraction = 0;
    int count = 0;
    in >> fraction >> count;
    EXPECT_EQ(fraction, 0.25);
    EXPECT_EQ(count, 4096);
}
