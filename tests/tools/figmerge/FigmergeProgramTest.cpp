// The figmerge program end to end: each test runs the built program in a
// scratch directory on small fixture files and compares its standard output,
// standard error, exit status and output file.
#include "FigmergeRun.h"
#include "ManyModelMerges.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSystem.h"
#include "toolkit/streams/KtCompFStream.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using figmerge_test::dataPath;
using figmerge_test::FigmergeSandbox;
using figmerge_test::FileSizeLimit;
using figmerge_test::FileSizeSignal;
using figmerge_test::readFile;
using figmerge_test::RunResult;
using figmerge_test::writeFile;

const std::string usage =
    "\n"
    "Usage:\n"
    "  figmerge -v\n"
    "  figmerge -changes\n"
    "  figmerge [-i] <model1> [<model2> <body id offset> <suffix> ...]\n"
    "                <out model>\n"
    "\n"
    "  -i  Create the out model as a meta file using the INCLUDE syntax.\n"
    "\n";

const std::string version =
    "\n"
    "figmerge release 0.5.1\n"
    "\n"
    "Merges articulated character models into one keyword text model file.\n"
    "Part of the figmerge project: the tool and the libraries beneath it.\n"
    "Provided as is, without warranty of any kind.\n"
    "\n";

const std::string changes =
    "\n"
    "                     The body name suffixes are now checked to make sure\n"
    "                     they only contain valid body name characters.\n"
    "\n"
    "0.5.0a 06/22/2015    Fixed a crash when the second model file didn't exist.\n"
    "                     Added -changes flag.\n"
    "0.5.0  10/13/2014    64-bit release\n"
    "\n";

const std::string header = "Kel Graphic Model File\nv2.00\n";

std::string fixture(const std::string& name) { return readFile(dataPath("figmerge/" + name)); }

// The message list as figmerge prints it at the end: two line ends, then
// one error with the given lines, each further line indented under the first.
std::string errorList(const std::vector<std::string>& lines) {
    std::string text = "\n\nERROR: ";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "       " : "") + lines[i] + "\n";
    return text + "\n";
}

void expectRun(const RunResult& result, int status, const std::string& out, const std::string& err) {
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
}

// --- Command-line forms and argument errors ---------------------------------------

TEST(FigmergeProgramTest, CommandLineFormsAndArgumentErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string badSuffix = "\n\nERROR: Body name suffix \"%s\" has invalid characters.\n\n";
    auto suffixError = [&](const std::string& suffix) {
        std::string text = badSuffix;
        return text.replace(text.find("%s"), 2, suffix);
    };
    const Case cases[] = {
        {{}, 1, usage, ""},
        {{"-V"}, 0, version, ""},
        {{"-v"}, 0, version, ""},
        {{"-Changes"}, 0, changes, ""},
        {{"-v", "x"}, 1, "", "Invalid option -v.\n"},
        {{"-i"}, 1, "", "Expecting model1.\n"},
        {{"-i", "-i"}, 1, "", "Expecting model1.\n"},
        {{"-I", "a", "b"}, 1, "", "Invalid option -I.\n"},
        {{"-", "a", "b"}, 1, "", "Invalid option -.\n"},
        {{"-i", "-x5", "a", "b"}, 1, "", "Invalid option -x5.\n"},
        {{"a"}, 1, "", "No output model specified.\n"},
        {{"a", "b", "5", "out"}, 1, "", "No output model specified.\n"},
        {{"a", "b", "5"}, 1, "", "Missing name suffix.\n"},
        {{"a", "b", "out"}, 1, "", "Invalid body id offset.\n"},
        {{"a", "b", "5x", "_L", "out"}, 1, "", "Invalid body id offset.\n"},
        {{"a", "b", "4294967301", "_L", "out"}, 1, "", "Invalid body id offset.\n"},
        {{"a", "b", "-2147483649", "_L", "out"}, 1, "", "Invalid body id offset.\n"},
        {{"a", "b", "5", "_\x1b", "out"}, 1, "", suffixError("_\x1b")},
        {{"a", "b", "5", "_L", "c", "6", "_\x7f", "out"}, 1, "", suffixError("_\x7f")},
        // Line continuation and block braces would make the written file unreadable.
        {{"a", "b", "5", " _\\L", "out"}, 1, "", suffixError("_\\L")},
        {{"a", "b", "5", "{L", "out"}, 1, "", suffixError("{L")},
        {{"a", "b", "5", "L}", "out"}, 1, "", suffixError("L}")},
    };
    FigmergeSandbox sandbox;
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += "[" + arg + "]";
        SCOPED_TRACE(shown);
        expectRun(sandbox.run(c.args), c.status, c.out, c.err);
    }
    // None of them read or wrote a model.
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("out")));
    EXPECT_FALSE(std::filesystem::exists(sandbox.modelDir() + "out"));
}

// --- Combining ------------------------------------------------------------------

TEST(FigmergeProgramTest, MergesFurtherModelsWithOffsetAndSuffix) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    sandbox.copyFixture("figmerge/arm.mdl");

    // White space anywhere in the suffix is removed.
    const RunResult result = sandbox.run({"./torso.mdl", "./arm.mdl", "100", " _ L\t", "./out.mdl"});

    expectRun(result, 0, "",
              "\n"
              "Reading './torso.mdl'...done.\n"
              "Reading './arm.mdl'...done.\n"
              "Writing './out.mdl'...done.\n"
              "\n");
    EXPECT_EQ(readFile(sandbox.file("out.mdl")), fixture("torso-arm.mdl"));
}

TEST(FigmergeProgramTest, StandardOutputThatIsAPipeTakesTheModel) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    ASSERT_EQ(sandbox.run({"./torso.mdl", "./file.mdl"}).status, 0);
    const auto keptForPipes = [] {
        std::vector<std::string> kept;
        for (const std::string& name : stream_test::listDir(ktTempDir()))
            if (name.rfind("pipe:[", 0) == 0) kept.push_back(name);
        return kept;
    };
    const std::vector<std::string> keptBefore = keptForPipes();

    // /dev/stdout exists, so the question comes first.
    const RunResult result = sandbox.runIntoPipe({"./torso.mdl", "/dev/stdout"}, "y\n");

    expectRun(result, 0, readFile(sandbox.file("file.mdl")),
              "\nOutput file '/dev/stdout' exists..\nOverwrite? [Y/N] \n"
              "Reading './torso.mdl'...done.\nWriting '/dev/stdout'...done.\n\n");
    EXPECT_EQ(keptForPipes(), keptBefore);
}

// Standard output is the run's standard output as the shell opened it, by
// any of its names: after the log's earlier lines for ">>", from the start
// for ">", never a new file in the log's place. It exists, so the question
// comes first.
TEST(FigmergeProgramTest, StandardOutputThatIsAFileIsAppendedToOrWrittenFromTheStart) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    ASSERT_EQ(sandbox.run({"./torso.mdl", "./file.mdl"}).status, 0);
    const std::string model = readFile(sandbox.file("file.mdl"));
    ASSERT_EQ(symlink("/dev/stdout", sandbox.file("stdout-link").c_str()), 0);
    for (const char* name :
         {"/dev/stdout", "//dev/stdout", "/dev/./stdout", "/proc/thread-self/fd/1", "./stdout-link"}) {
        for (const bool append : {true, false}) {
            SCOPED_TRACE(std::string(name) + (append ? " >> log.txt" : " > log.txt"));
            const std::string log = sandbox.file("log.txt");
            ASSERT_TRUE(writeFile(log, "earlier line\n"));
            const int output = open(log.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC));
            ASSERT_GE(output, 0);
            const pid_t run = sandbox.start({"./torso.mdl", name}, "y\n", {}, output);
            close(output);
            const RunResult result = sandbox.finish(run);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "\nOutput file '" + std::string(name) + "' exists..\nOverwrite? [Y/N] \n" +
                                      "Reading './torso.mdl'...done.\nWriting '" + name + "'...done.\n\n");
            EXPECT_EQ(readFile(log), (append ? "earlier line\n" : "") + model);
        }
    }
}

// A merge written through standard output opened on its own input without
// truncating it ("1<>in.mdl") leaves the file holding the new model alone,
// not the old input's tail behind it.
TEST(FigmergeProgramTest, OutputThroughADescriptorOpenOnTheInputEndsWhereTheModelEnds) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    ASSERT_EQ(sandbox.run({"./torso.mdl", "./file.mdl"}).status, 0);
    const std::string model = readFile(sandbox.file("file.mdl"));
    std::string input = fixture("torso.mdl");
    while (input.size() < 2 * model.size()) input += "# a comment line that makes the input longer than the output\n";
    ASSERT_TRUE(writeFile(sandbox.file("in.mdl"), input));
    const int output = open(sandbox.file("in.mdl").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(output, 0);

    const pid_t run = sandbox.start({"./in.mdl", "/dev/stdout"}, "y\n", {}, output);
    close(output);
    const RunResult result = sandbox.finish(run);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "\nOutput file '/dev/stdout' exists..\nOverwrite? [Y/N] \n"
              "Reading './in.mdl'...done.\nWriting '/dev/stdout'...done.\n\n");
    EXPECT_EQ(readFile(sandbox.file("in.mdl")), model);
}

// An output that no file can ever have (a last name longer than the file
// system takes) fails with the system's reason, in a merge and with -i, plain
// and compressed, and leaves no copy of the model in the temporary directory.
TEST(FigmergeProgramTest, OutputNameTheSystemRefusesFailsAndKeepsNoCopy) {
    struct Case {
        bool meta;
        const char* suffix;
    };
    const Case cases[] = {{false, ""}, {false, ".gz"}, {true, ""}, {true, ".gz"}};
    for (const Case& c : cases) {
        if (*c.suffix && !ktFindInPath("gzip")) continue;
        SCOPED_TRACE(std::string(c.meta ? "-i" : "merge") + c.suffix);
        FigmergeSandbox sandbox;
        sandbox.copyFixture("figmerge/torso.mdl");
        sandbox.copyFixture("figmerge/arm.mdl");
        const std::string start = "refused" + std::to_string(getpid()) + "-";
        const std::string output =
            "./" + start + std::string(NAME_MAX + 1 - start.size() - std::strlen(c.suffix), 'n') + c.suffix;
        std::vector<std::string> args = {"./torso.mdl", "./arm.mdl", "100", "_L", output};
        if (c.meta) args.insert(args.begin(), "-i");

        const RunResult result = sandbox.run(args);

        KtMessageList printed;
        printed.addError("File name too long");
        printed.addError(KtStr(("Unable to write '" + output + "'.").c_str()));
        std::ostringstream messages;
        ktFlushMessagesTo(&printed, messages);
        const std::string writing = "Writing '" + output + "'...done.\n";
        if (c.meta) {
            expectRun(result, 1, writing, "\n" + messages.str());
        } else {
            expectRun(result, 1, "",
                      "\nReading './torso.mdl'...done.\nReading './arm.mdl'...done.\n" + writing + messages.str());
        }
        for (const std::string& kept : stream_test::listDir(ktTempDir())) EXPECT_NE(kept.rfind(start, 0), 0u) << kept;
        EXPECT_EQ(stream_test::listDir(sandbox.path()),
                  (std::vector<std::string>{".stderr", ".stdin", ".stdout", "arm.mdl", "data", "torso.mdl"}));
    }
}

TEST(FigmergeProgramTest, OutputLinkedIntoAMissingDirectoryFailsAndKeepsNoCopy) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    const std::string name = "unreachable" + std::to_string(getpid()) + ".mdl";
    ASSERT_EQ(symlink(("missing/" + name).c_str(), sandbox.file("out.mdl").c_str()), 0);

    const RunResult result = sandbox.run({"./torso.mdl", "./out.mdl"});

    // The target passed its own checks; only where it leads cannot hold a
    // file, so nothing is written and no copy is kept anywhere.
    expectRun(result, 1, "",
              "\nReading './torso.mdl'...done.\nWriting './out.mdl'...done.\n" +
                  errorList({"Unable to write './out.mdl'.", "No such file or directory"}));
    for (const std::string& kept : stream_test::listDir(ktTempDir())) EXPECT_NE(kept.rfind(name, 0), 0u) << kept;
}

TEST(FigmergeProgramTest, ConvertsALegacyModel) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/legacy.mdl");

    const RunResult result = sandbox.run({"./legacy.mdl", "./converted.mdl"});

    expectRun(result, 0, "", "\nReading './legacy.mdl'...done.\nWriting './converted.mdl'...done.\n\n");
    EXPECT_EQ(readFile(sandbox.file("converted.mdl")), fixture("legacy-converted.mdl"));
}

TEST(FigmergeProgramTest, RelativePathsLieInTheModelDirectory) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl", "data/model/torso.mdl");
    const std::string models = sandbox.modelDir();

    const RunResult result = sandbox.run({"torso.mdl", "copy.mdl"});

    expectRun(result, 0, "",
              "\nReading '" + models + "torso.mdl'...done.\nWriting '" + models + "copy.mdl'...done.\n\n");
    EXPECT_TRUE(std::filesystem::exists(models + "copy.mdl"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("copy.mdl")));
}

TEST(FigmergeProgramTest, NegativeOffsetIsANumberAndIdsBelowOneAreRefused) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    sandbox.copyFixture("figmerge/arm.mdl");

    const RunResult result = sandbox.run({"./torso.mdl", "./arm.mdl", "-3", "_L", "./out.mdl"});

    expectRun(result, 1, "",
              "\nReading './torso.mdl'...done.\nReading './arm.mdl'...done.\n" +
                  errorList({"Using the specified body id offset (-3) would result in an invalid",
                             "body id for body 1 (upperarm)."}));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("out.mdl")));
}

TEST(FigmergeProgramTest, FirstFailingCombineStopsTheChainBeforeTheNextRead) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    sandbox.copyFixture("figmerge/arm.mdl");

    const RunResult result =
        sandbox.run({"./torso.mdl", "./arm.mdl", "10", "_a", "./arm.mdl", "0", "_b", "./arm.mdl", "20", "_c", "./o.mdl"});

    expectRun(result, 1, "",
              "\nReading './torso.mdl'...done.\nReading './arm.mdl'...done.\nReading './arm.mdl'...done.\n" +
                  errorList({"Using the specified body id offset (0) would result in a duplicate",
                             "body id for body 1 (upperarm)."}));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("o.mdl")));
}

// Merges of many models whose names clash: the numbered names in their
// order, the material ids, the merged slider group and the messages are
// those recorded in tests/data/figmerge/many/.
TEST(FigmergeProgramTest, MergesOfManyModelsGiveTheRecordedModelsAndMessages) {
    for (const figmerge_test::ManyModelMerge& merge : figmerge_test::manyModelMerges()) {
        SCOPED_TRACE(merge.name);
        FigmergeSandbox sandbox;
        for (const auto& [name, text] : merge.files) ASSERT_TRUE(writeFile(sandbox.file(name), text));

        const RunResult result = sandbox.run(merge.args);

        expectRun(result, merge.status, "", fixture("many/" + merge.name + ".err"));
        if (merge.status == 0) {
            EXPECT_EQ(readFile(sandbox.file("out.mdl")), fixture("many/" + merge.name + ".mdl"));
        } else {
            EXPECT_FALSE(std::filesystem::exists(sandbox.file("out.mdl")));
        }
    }
}

TEST(FigmergeProgramTest, UnreadableFirstModelStopsBeforeWriting) {
    FigmergeSandbox sandbox;

    const RunResult result = sandbox.run({"./missing.mdl", "./out.mdl"});

    expectRun(result, 1, "",
              "\nReading './missing.mdl'...done.\n" +
                  errorList({"Unable to open \"./missing.mdl\".", "File does not exist."}));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("out.mdl")));
}

// A compressed model whose decompressor fails, or decompresses nothing, is
// reported as a file that could not be decompressed, with how the program
// ended; a file is "not a valid" model file only when it decompressed.
TEST(FigmergeProgramTest, CompressedModelThatDoesNotDecompressIsReportedSo) {
    if (!ktFindInPath("gunzip")) GTEST_SKIP() << "gunzip is not installed";
    struct Case {
        const char* what;
        std::string gunzipScript;  // the body of the gunzip that the run finds; empty: the system's
        std::string contents;      // of ./in.mdl.gz
        std::string notice;        // what the program says in the reading line
        std::vector<std::string> messages;
    };
    const std::vector<std::string> failed = {"Unable to read './in.mdl.gz'.", "Unable to decompress file.",
                                             "Command 'gunzip' to uncompress"};
    const auto failedWith = [&](const std::string& ending) {
        std::vector<std::string> messages = failed;
        messages.push_back("'./in.mdl.gz' " + ending);
        return messages;
    };
    const Case cases[] = {
        // As a shell that cannot open the program's script ends (under "ulimit -n 8", say).
        {"nothing decompressed", "exit 2", "", "", failedWith("failed with exit status 2.")},
        {"no compressed data", "", "plain text\n", "\ngzip: ./in.mdl.gz: not in gzip format\n",
         failedWith("failed with exit status 1.")},
        {"cut short", "", fixture("truncated.mdl.gz"), "\ngzip: ./in.mdl.gz: unexpected end of file\n",
         failedWith("failed with exit status 1.")},
        {"ended by a signal", "printf 'Kel Graphic Model File\\nv2.00\\nBODY {\\n'; kill -KILL $$", "", "",
         failedWith("was ended by signal 9.")},
        {"decompressed, no model", "printf 'no model\\n'", "", "",
         {"Unable to read './in.mdl.gz'.", "File is not a valid Kel Graphic Model File.", "Invalid datafile type."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FigmergeSandbox sandbox;
        ASSERT_TRUE(writeFile(sandbox.file("in.mdl.gz"), c.contents));
        std::vector<std::string> env;
        if (!c.gunzipScript.empty()) {
            const std::string bin = sandbox.file("bin");
            std::filesystem::create_directory(bin);
            ASSERT_TRUE(writeFile(bin + "/gunzip", "#!/bin/sh\n" + c.gunzipScript + "\n"));
            ASSERT_EQ(chmod((bin + "/gunzip").c_str(), 0755), 0);
            env.push_back("PATH=" + bin);
        }

        const RunResult result = sandbox.finish(sandbox.start({"./in.mdl.gz", "./out.mdl"}, "", env));

        expectRun(result, 1, "", "\nReading './in.mdl.gz'..." + c.notice + "done.\n" + errorList(c.messages));
        EXPECT_FALSE(std::filesystem::exists(sandbox.file("out.mdl")));
    }
}

TEST(FigmergeProgramTest, EmptyInputPathIsAnInvalidFilename) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");

    const RunResult result = sandbox.run({"./torso.mdl", "", "5", "_x", "./out.mdl"});

    expectRun(result, 1, "", "\nReading './torso.mdl'...done.\n" + errorList({"Invalid filename."}));
}

TEST(FigmergeProgramTest, WarningsAloneEndWithStatusZero) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/repeated-vertex.mdl");

    const RunResult result = sandbox.run({"./repeated-vertex.mdl", "./out.mdl"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "\nReading './repeated-vertex.mdl'...done.\nWriting './out.mdl'...done.\n\n"
              "\n\nWARNING: Duplicate vertex in polygon removed.\n\n");
    EXPECT_TRUE(std::filesystem::exists(sandbox.file("out.mdl")));
}

// What figmerge writes it reads again without a new message, and writing that
// again gives the same file: a name that ends in a backslash, and a strip
// through two vertices at one position.
TEST(FigmergeProgramTest, AWrittenModelReadsBackAndWritesTheSameFile) {
    for (const char* model : {"slider-group-name-ending-in-backslash.mdl", "strip-through-one-position.mdl"}) {
        SCOPED_TRACE(model);
        FigmergeSandbox sandbox;
        sandbox.copyFixture(std::string("textmodel/") + model, "in.mdl");

        expectRun(sandbox.run({"./in.mdl", "./out.mdl"}), 0, "",
                  "\nReading './in.mdl'...done.\nWriting './out.mdl'...done.\n\n");
        expectRun(sandbox.run({"./out.mdl", "./again.mdl"}), 0, "",
                  "\nReading './out.mdl'...done.\nWriting './again.mdl'...done.\n\n");
        EXPECT_EQ(readFile(sandbox.file("again.mdl")), readFile(sandbox.file("out.mdl")));
    }
}

// --- The overwrite question -------------------------------------------------------

TEST(FigmergeProgramTest, OverwriteQuestionTakesOneCharacterPerReply) {
    struct Case {
        std::string input;
        int questions;
        bool goesOn;
    };
    const Case cases[] = {
        {"y\n", 1, true},  {"Y", 1, true},       {"yes\n", 1, true},     {"n\n", 1, false},
        {"No\n", 1, false}, {"q\ny\n", 2, true}, {" \n\tq r Y", 3, true}, {"maybe", 3, true},
        {"", 1, false},     {"q", 2, false},     // the end of the input counts as N
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input [" + c.input + "]");
        FigmergeSandbox sandbox;
        sandbox.copyFixture("figmerge/torso.mdl");
        writeFile(sandbox.file("out.mdl"), "old\n");

        const RunResult result = sandbox.run({"./torso.mdl", "./out.mdl"}, c.input);

        std::string err = "\nOutput file './out.mdl' exists..\n";
        for (int i = 0; i < c.questions; ++i) err += "Overwrite? [Y/N] ";
        if (c.goesOn) {
            err += "\nReading './torso.mdl'...done.\nWriting './out.mdl'...done.\n\n";
        } else {
            err += "\nAborting.\n";
        }
        expectRun(result, c.goesOn ? 0 : 1, "", err);
        EXPECT_EQ(readFile(sandbox.file("out.mdl")) == "old\n", !c.goesOn);
    }
}

// --- Meta models ------------------------------------------------------------------

TEST(FigmergeProgramTest, MetaModelNamesTheInputsInIncludeSections) {
    struct Case {
        const char* first;
        std::string firstText;
        std::string expected;
    };
    const std::string units = "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n";
    const std::string armInclude = "INCLUDE {\n  FILE_NAME: ./arm.mdl\n  BODY_ID_OFFSET: 100\n  BODY_NAME_SUFFIX: _L\n}\n";
    const Case cases[] = {
        // A model with bodies becomes the first INCLUDE.
        {"./torso.mdl", fixture("torso.mdl"),
         header + units + "INCLUDE {\n  FILE_NAME: ./torso.mdl\n  BODY_ID_OFFSET: 0\n  BODY_NAME_SUFFIX: \n}\n" +
             armInclude},
        // An empty model contributes nothing.
        {"./empty.mdl", header, header + units + armInclude},
        // A model of INCLUDE sections alone is extended, its header fields kept.
        {"./meta.mdl",
         header + "UNITS {\n  LENGTH: 2.5 METERS\n}\nINCLUDE {\n  FILE_NAME: ./torso.mdl\n  BODY_ID_OFFSET: 7\n}\n",
         header + "UNITS {\n  LENGTH: 2.5 METERS\n  ANGLE: 1 RADIANS\n}\n" +
             "INCLUDE {\n  FILE_NAME: ./torso.mdl\n  BODY_ID_OFFSET: 7\n  BODY_NAME_SUFFIX: \n}\n" + armInclude},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        FigmergeSandbox sandbox;
        writeFile(sandbox.file(std::string(c.first).substr(2)), c.firstText);
        sandbox.copyFixture("figmerge/arm.mdl");

        const RunResult result = sandbox.run({"-i", c.first, "./arm.mdl", "100", "_L", "./out.mdl"});

        expectRun(result, 0, "Writing './out.mdl'...done.\n", "\n");
        EXPECT_EQ(readFile(sandbox.file("out.mdl")), c.expected);
    }
}

TEST(FigmergeProgramTest, MetaModelRefusesAMissingFurtherModel) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");

    const RunResult result = sandbox.run({"-i", "./torso.mdl", "./gone.mdl", "100", "_L", "./out.mdl"});

    const std::string messages = errorList({"Unable to open \"./gone.mdl\".", "File does not exist."});
    expectRun(result, 1, "", std::string("\n").append(messages));
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("out.mdl")));
}

// A further model is only named, so one that is a named pipe keeps its
// writer and all its data for the reader of the meta model: the test that
// it can be read opens nothing.
TEST(FigmergeProgramTest, MetaModelNamesANamedPipeAndLeavesItsWriterItsData) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    const std::string arm = fixture("arm.mdl");
    ASSERT_EQ(mkfifo(sandbox.file("arm.mdl").c_str(), 0600), 0);
    stream_test::PipeWriter writer(sandbox.file("arm.mdl"), arm);

    const RunResult result = sandbox.run({"-i", "./torso.mdl", "./arm.mdl", "100", "_L", "./out.mdl"});

    expectRun(result, 0, "Writing './out.mdl'...done.\n", "\n");
    EXPECT_EQ(readFile(sandbox.file("out.mdl")),
              header + "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n" +
                  "INCLUDE {\n  FILE_NAME: ./torso.mdl\n  BODY_ID_OFFSET: 0\n  BODY_NAME_SUFFIX: \n}\n" +
                  "INCLUDE {\n  FILE_NAME: ./arm.mdl\n  BODY_ID_OFFSET: 100\n  BODY_NAME_SUFFIX: _L\n}\n");
    EXPECT_EQ(readFile(sandbox.file("arm.mdl")), arm);
    EXPECT_TRUE(writer.wroteAll()) << "the writer lost its reader";
}

TEST(FigmergeProgramTest, MetaModelRefusesALegacyFirstModel) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/legacy.mdl");

    const RunResult result = sandbox.run({"-i", "./legacy.mdl", "./out.mdl"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Unable to read './legacy.mdl'."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Unsupported datafile version 1.30."), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(sandbox.file("out.mdl")));
}

TEST(FigmergeProgramTest, MetaModelThatWouldIncludeItselfIsNotWritten) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    sandbox.copyFixture("figmerge/arm.mdl");
    const std::string torso = readFile(sandbox.file("torso.mdl"));

    // The output is the first model (a model with bodies), spelled another way.
    const RunResult result = sandbox.run({"-i", "./torso.mdl", "./arm.mdl", "100", "_L", "././torso.mdl"}, "y\n");

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "\nOutput file '././torso.mdl' exists..\nOverwrite? [Y/N] \n" +
                              errorList({"The output model '././torso.mdl' would include itself."}));
    EXPECT_EQ(readFile(sandbox.file("torso.mdl")), torso);
}

// Each INCLUDE of the meta model is taken as a reader of the written file
// would open it, the output counted as existing: a new output is refused as
// much as an existing one, through a variable, a linked directory or link,
// or the compressed variant that opening the name picks; a name with a
// compression suffix is opened as it stands. A refused run writes nothing.
TEST(FigmergeProgramTest, MetaModelIncludeThatWouldReadTheOutputIsRefused) {
    struct Case {
        std::string name;
        std::string include;  // the first model's INCLUDE file name; "" for the torso as first model
        std::vector<std::pair<std::string, std::string>> files;  // further files made beforehand
        std::vector<std::pair<std::string, std::string>> links;  // symbolic links made beforehand
        std::string output;
        bool refused;
        std::string program;  // the compressor the written output needs
    };
    const std::string torso = fixture("torso.mdl");
    const std::vector<Case> cases = {
        {"new output", "./self.mdl", {}, {}, "./self.mdl", true, ""},
        {"existing output", "./self.mdl", {{"self.mdl", torso}}, {}, "./self.mdl", true, ""},
        {"variable naming the model directory", "$VARDO_DATA_DIR/model/self.mdl", {}, {}, "self.mdl", true, ""},
        {"linked directory", "./here/self.mdl", {}, {{"here", "."}}, "./self.mdl", true, ""},
        {"output through a link", "./self.mdl", {}, {{"link.mdl", "self.mdl"}}, "./link.mdl", true, ""},
        {".gz variant that opening picks", "./self.mdl", {}, {}, "./self.mdl.gz", true, ""},
        {".Z variant that opening picks", "./self.mdl", {}, {}, "./self.mdl.Z", true, ""},
        {".Z output where opening picks the .gz variant", "./self.mdl", {{"self.mdl.gz", "x"}}, {},
         "./self.mdl.Z", false, "compress"},
        {".gz output where the plain twin exists", "", {}, {}, "./torso.mdl.gz", false, "gzip"},
        {"name with a suffix opened as it stands", "./z.mdl.gz", {{"z.mdl.gz.gz", "old"}}, {}, "./z.mdl.gz.gz",
         false, "gzip"},
        {"unrelated include", "./other.mdl", {}, {}, "./out.mdl", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.program.empty() && !ktFindInPath(c.program.c_str())) continue;
        FigmergeSandbox sandbox;
        sandbox.copyFixture("figmerge/torso.mdl");
        sandbox.copyFixture("figmerge/arm.mdl");
        writeFile(sandbox.file("m.mdl"), header + "INCLUDE {\n  FILE_NAME: " + c.include + "\n}\n");
        for (const auto& [name, text] : c.files) writeFile(sandbox.file(name), text);
        for (const auto& [name, target] : c.links) std::filesystem::create_symlink(target, sandbox.file(name));
        const std::string outputPath = c.output[0] == '.' ? c.output : sandbox.modelDir() + c.output;
        const std::string outputFile = c.output[0] == '.' ? sandbox.file(c.output) : outputPath;
        const bool existed = std::filesystem::exists(outputFile);
        const std::string before = existed ? readFile(outputFile) : "";
        const std::vector<std::string> names = stream_test::listDir(sandbox.path());

        const std::string first = c.include.empty() ? "./torso.mdl" : "./m.mdl";
        const RunResult result = sandbox.run({"-i", first, "./arm.mdl", "100", "_L", c.output}, "y\n");

        const std::string asked =
            existed ? "\nOutput file '" + outputPath + "' exists..\nOverwrite? [Y/N] \n" : "\n";
        std::vector<std::string> namesAfter = stream_test::listDir(sandbox.path());
        std::erase_if(namesAfter, [](const std::string& name) { return name.rfind(".std", 0) == 0; });
        if (c.refused) {
            // The list wraps a long line, and the model directory's path is long.
            KtMessageList printed;
            printed.addError(KtStr(("The output model '" + outputPath + "' would include itself.").c_str()));
            std::ostringstream message;
            ktFlushMessagesTo(&printed, message);
            expectRun(result, 1, "", asked + message.str());
            EXPECT_EQ(namesAfter, names);
            EXPECT_EQ(std::filesystem::exists(outputFile), existed);
            if (existed) {
                EXPECT_EQ(readFile(outputFile), before);
            }
            EXPECT_TRUE(stream_test::listDir(sandbox.modelDir()).empty());
        } else {
            expectRun(result, 0, "Writing '" + outputPath + "'...done.\n", asked);
            EXPECT_TRUE(std::filesystem::exists(outputFile));
        }
    }
}

// A meta model written to standard output, by any of its names, is all that
// goes there: its writing line goes to standard error, so that the file
// holds the meta model alone and reads back. Any other output takes the
// writing line on standard output.
TEST(FigmergeProgramTest, MetaModelWrittenToStandardOutputHoldsTheModelAlone) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    sandbox.copyFixture("figmerge/arm.mdl");
    const std::vector<std::string> inputs = {"-i", "./torso.mdl", "./arm.mdl", "100", "_L"};
    std::vector<std::string> args = inputs;
    args.push_back("./meta.mdl");
    expectRun(sandbox.run(args), 0, "Writing './meta.mdl'...done.\n", "\n");
    const std::string meta = readFile(sandbox.file("meta.mdl"));
    ASSERT_EQ(symlink("/dev/stdout", sandbox.file("stdout-link").c_str()), 0);
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "//dev/./stdout", "./stdout-link"}) {
        SCOPED_TRACE(name);
        args = inputs;
        args.push_back(name);

        const RunResult result = sandbox.run(args, "y\n");

        expectRun(result, 0, meta,
                  "\nOutput file '" + std::string(name) + "' exists..\nOverwrite? [Y/N] \nWriting '" + name +
                      "'...done.\n");
        ASSERT_TRUE(writeFile(sandbox.file("from-stdout.mdl"), result.out));
        std::filesystem::remove(sandbox.file("read-back.mdl"));
        expectRun(sandbox.run({"./from-stdout.mdl", "./read-back.mdl"}), 0, "",
                  "\nReading './from-stdout.mdl'...done.\nWriting './read-back.mdl'...done.\n\n");
    }

    // A descriptor that a shell copied from standard output ("3>&1") goes
    // there too, as does one open on standard output's file.
    const std::string script = sandbox.file("copying-figmerge");
    ASSERT_TRUE(writeFile(script, "#!/bin/sh\nexec 3>&1 4>>'" + sandbox.file(".stdout") + "'\nexec '" +
                                      std::string(FIGMERGE_PROGRAM) + "' \"$@\"\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    sandbox.setProgram(script);
    for (const char* name : {"/dev/fd/3", "/dev/fd/4"}) {
        SCOPED_TRACE(name);
        args = inputs;
        args.push_back(name);
        expectRun(sandbox.run(args, "y\n"), 0, meta,
                  "\nOutput file '" + std::string(name) + "' exists..\nOverwrite? [Y/N] \nWriting '" + name +
                      "'...done.\n");
    }
}

// -i refuses a meta model that would include its own file also where the
// file does not exist yet and the include reaches its directory by another
// path than the output does: a bind mount of the output's directory, either
// way round. Run as root, or where the system lets a user make a mount
// namespace of its own.
TEST(FigmergeProgramTest, MetaModelThatWouldIncludeItselfThroughABindMountIsRefused) {
    struct Case {
        const char* include;
        const char* output;
    };
    const Case cases[] = {{"./bdir/new.mdl", "./real/new.mdl"}, {"./real/new.mdl", "./bdir/new.mdl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        FigmergeSandbox sandbox;
        sandbox.copyFixture("figmerge/arm.mdl");
        writeFile(sandbox.file("m.mdl"), header + "INCLUDE {\n  FILE_NAME: " + c.include + "\n}\n");
        ASSERT_EQ(mkdir(sandbox.file("real").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(sandbox.file("bdir").c_str(), 0755), 0);
        const std::string report = stream_test::runInChild([&]() -> std::string {
            if (!stream_test::enterOwnMountNamespace())
                return "no mount: the system gives this process no mount namespace of its own";
            if (mount(sandbox.file("real").c_str(), sandbox.file("bdir").c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("no mount: a bind mount is refused: ") + std::strerror(errno);
            const RunResult result = sandbox.run({"-i", "./m.mdl", "./arm.mdl", "10", "_b", c.output});
            return std::to_string(result.status) + "|" + result.out + "|" + result.err;
        });
        if (report.rfind("no mount: ", 0) == 0) GTEST_SKIP() << report.substr(10);
        KtMessageList printed;
        printed.addError(KtStr((std::string("The output model '") + c.output + "' would include itself.").c_str()));
        std::ostringstream message;
        ktFlushMessagesTo(&printed, message);
        EXPECT_EQ(report, "1||\n" + message.str());
        EXPECT_EQ(stream_test::listDir(sandbox.file("real")), std::vector<std::string>{});
    }
}

TEST(FigmergeProgramTest, IncludeOnlyMetaModelIsExtendedInPlace) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    sandbox.copyFixture("figmerge/arm.mdl");
    ASSERT_EQ(sandbox.run({"-i", "./torso.mdl", "./meta.mdl"}).status, 0);

    const RunResult result = sandbox.run({"-i", "./meta.mdl", "./arm.mdl", "100", "_L", "./meta.mdl"}, "y");

    expectRun(result, 0, "Writing './meta.mdl'...done.\n",
              "\nOutput file './meta.mdl' exists..\nOverwrite? [Y/N] \n");
    const std::string meta = readFile(sandbox.file("meta.mdl"));
    EXPECT_NE(meta.find("FILE_NAME: ./torso.mdl"), std::string::npos);
    EXPECT_NE(meta.find("FILE_NAME: ./arm.mdl"), std::string::npos);
}

TEST(FigmergeProgramTest, MetaModelReadBackGivesTheDirectMerge) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    sandbox.copyFixture("figmerge/arm.mdl");
    const std::vector<std::string> inputs{"./torso.mdl", "./arm.mdl", "100", "_L", "./arm.mdl", "200", "_R"};
    auto withOutput = [&](std::vector<std::string> args, const std::string& output) {
        args.push_back(output);
        return args;
    };

    ASSERT_EQ(sandbox.run(withOutput(inputs, "./direct.mdl")).status, 0);
    std::vector<std::string> metaArgs = withOutput(inputs, "./meta.mdl");
    metaArgs.insert(metaArgs.begin(), "-i");
    ASSERT_EQ(sandbox.run(metaArgs).status, 0);
    const RunResult readBack = sandbox.run({"./meta.mdl", "./read-back.mdl"});

    expectRun(readBack, 0, "", "\nReading './meta.mdl'...done.\nWriting './read-back.mdl'...done.\n\n");
    EXPECT_EQ(readFile(sandbox.file("read-back.mdl")), readFile(sandbox.file("direct.mdl")));
}

TEST(FigmergeProgramTest, IncludeLoopIsReportedInsteadOfRecursing) {
    FigmergeSandbox sandbox;
    writeFile(sandbox.file("loop.mdl"), header + "INCLUDE {\n  FILE_NAME: ./other.mdl\n}\n");
    writeFile(sandbox.file("other.mdl"), header + "INCLUDE {\n  FILE_NAME: ./loop.mdl\n  BODY_NAME_SUFFIX: _x\n}\n");

    const RunResult result = sandbox.run({"./loop.mdl", "./out.mdl"});

    expectRun(result, 1, "",
              "\nReading './loop.mdl'...done.\n" +
                  errorList({"Unable to read './loop.mdl'.", "Unable to include sub-model.",
                             "Unable to read './other.mdl'.", "Unable to include sub-model.",
                             "INCLUDE loop: './loop.mdl' includes itself."}));
}

}  // namespace

// --- Interruption -------------------------------------------------------------------

namespace {

// The signals that end a run, each with its name for the traces.
const std::vector<std::pair<int, std::string>> endingSignals = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
    {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
};

// Keeps the runs started while it lives from writing a core file into
// their working directory when a signal such as SIGQUIT ends them.
class NoCoreFiles {
public:
    NoCoreFiles() {
        getrlimit(RLIMIT_CORE, &old_);
        rlimit none = old_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &old_); }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

private:
    rlimit old_{};
};

// A run of "figmerge ./torso.mdl ./out.mdl.gz" over an existing
// "./out.mdl.gz" holding "old", through a compressor that tells its process
// id and then reads nothing: the write stays unfinished, its temporary file
// beside the target, until a signal comes.
struct StuckWrite {
    pid_t run = -1;
    pid_t compressor = -1;
    std::vector<std::string> pipeDirs;
};

// The working directory's names once a stuck write is gone, and with its
// temporary file while it runs.
const std::vector<std::string> filesAfterStuckWrite = {".stderr",        ".stdin", ".stdout",    "bin",
                                                       "compressor.pid", "data",   "out.mdl.gz", "torso.mdl"};

// The pipe directories of a run that were not in the temporary directory
// before it started (before holds the names there then).
std::vector<std::string> pipeDirsOfRun(pid_t run, const std::vector<std::string>& before) {
    return stream_test::pipeDirsOf(run, ktTempDir(), before);
}

StuckWrite startStuckWrite(const FigmergeSandbox& sandbox) {
    StuckWrite write;
    sandbox.copyFixture("figmerge/torso.mdl");
    EXPECT_TRUE(writeFile(sandbox.file("out.mdl.gz"), "old"));
    const std::string bin = sandbox.file("bin");
    const std::string pidFile = sandbox.file("compressor.pid");
    std::filesystem::create_directory(bin);
    EXPECT_TRUE(writeFile(bin + "/gzip", "#!/bin/sh\necho $$ >'" + pidFile + "'\nexec /bin/sleep 60\n"));
    EXPECT_EQ(chmod((bin + "/gzip").c_str(), 0755), 0);

    const std::vector<std::string> tempNames = stream_test::listDir(ktTempDir());
    write.run = sandbox.start({"./torso.mdl", "./out.mdl.gz"}, "Y\n", {"PATH=" + bin});
    if (!stream_test::fileAppears(pidFile)) {
        ADD_FAILURE() << "the compressor did not start";
        return write;
    }
    write.compressor = static_cast<pid_t>(std::stol(readFile(pidFile)));
    write.pipeDirs = pipeDirsOfRun(write.run, tempNames);
    return write;
}

// The temporary files of out.mdl.gz in the directory.
std::vector<std::string> temporaryFilesIn(const FigmergeSandbox& sandbox) {
    std::vector<std::string> found;
    for (const std::string& name : stream_test::listDir(sandbox.path()))
        if (name.rfind(".out.mdl.gz.", 0) == 0) found.push_back(name);
    return found;
}

// A stuck write that a signal ended left nothing but the old target.
void expectNothingLeft(const FigmergeSandbox& sandbox, const StuckWrite& write) {
    EXPECT_EQ(stream_test::listDir(sandbox.path()), filesAfterStuckWrite);
    EXPECT_EQ(readFile(sandbox.file("out.mdl.gz")), "old");
    for (const std::string& pipeDir : write.pipeDirs) EXPECT_FALSE(std::filesystem::exists(pipeDir)) << pipeDir;
    if (write.compressor > 0) {
        EXPECT_TRUE(stream_test::processEnds(write.compressor)) << "the compressor runs on";
    }
}

TEST(FigmergeProgramTest, InterruptedWriteLeavesNoTemporaryFilePipeOrCompressor) {
    const NoCoreFiles noCoreFiles;
    for (const auto& [signalNumber, name] : endingSignals) {
        SCOPED_TRACE(name);
        FigmergeSandbox sandbox;
        const StuckWrite write = startStuckWrite(sandbox);
        ASSERT_GT(write.compressor, 0);
        EXPECT_EQ(temporaryFilesIn(sandbox).size(), 1u);
        EXPECT_EQ(write.pipeDirs.size(), 1u);

        ASSERT_EQ(kill(write.run, signalNumber), 0);
        int status = 0;
        sandbox.finish(write.run, &status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        expectNothingLeft(sandbox, write);
    }
}

// A run started with an ending signal ignored, as nohup or a background job
// starts it, goes on when that signal comes; the next one it does not ignore
// ends it and cleans up.
TEST(FigmergeProgramTest, AnEndingSignalThatWasIgnoredAtTheStartStaysIgnored) {
    const NoCoreFiles noCoreFiles;
    for (const auto& [signalNumber, name] : endingSignals) {
        SCOPED_TRACE(name);
        FigmergeSandbox sandbox;
        sandbox.setIgnoredSignals({signalNumber});
        const StuckWrite write = startStuckWrite(sandbox);
        ASSERT_GT(write.compressor, 0);

        ASSERT_EQ(kill(write.run, signalNumber), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int status = 0;
        EXPECT_EQ(waitpid(write.run, &status, WNOHANG), 0) << "the run ended";
        EXPECT_EQ(temporaryFilesIn(sandbox).size(), 1u);

        const int other = signalNumber == SIGTERM ? SIGINT : SIGTERM;
        kill(write.run, other);
        sandbox.finish(write.run, &status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == other) << status;
        expectNothingLeft(sandbox, write);
    }
}

// A model of one body whose plate of count vertices in a row is cut into
// count - 2 triangles: about 40 bytes of text per vertex.
std::string largeModel(int count) {
    std::string text = header + "BODY {\n  NAME: plate\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                                "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n";
    text += "VERTICES {\n  NAME: plate_vertices\n  COORDINATES {\n";
    for (int vertex = 0; vertex < count; ++vertex)
        text += "    " + std::to_string(vertex / 2) + " " + std::to_string(vertex % 2) + " 0.25\n";
    text += "  }\n}\nMATERIAL {\n  NAME: steel\n}\n";
    text += "GEOMETRY {\n  BODY: plate\n  VERTICES: plate_vertices\n  MATERIAL_GROUP {\n    MATERIAL: steel\n";
    text += "    POLYGONS {\n";
    for (int first = 1; first + 2 <= count; ++first)
        text += "      " + std::to_string(first) + " " + std::to_string(first + 1) + " " + std::to_string(first + 2) + "\n";
    return text + "    }\n  }\n}\n";
}

TEST(FigmergeProgramTest, InterruptionAtAnyPointOfAParallelReadAndAThreadedWriteLeavesNothing) {
    KtStr gzipFile;
    KtStr gunzipFile;
    if (!ktFindInPath("gzip", &gzipFile) || !ktFindInPath("gunzip", &gunzipFile))
        GTEST_SKIP() << "gzip is not installed";
    FigmergeSandbox sandbox;
    // The plain models are read on threads of their own, the compressed one
    // on the main thread through its decompressor meanwhile; the output, of
    // several megabytes, goes through the writing thread into the
    // compressor. Each program started tells its process id.
    const std::string model = largeModel(25000);
    ASSERT_TRUE(writeFile(sandbox.file("first.mdl"), model));
    ASSERT_TRUE(writeFile(sandbox.file("third.mdl"), model));
    {
        KtMessageList errors;
        KtCompOFStream out;
        out.open(sandbox.file("second.mdl.gz").c_str(), &errors);
        out << model;
        out.close();
        ASSERT_FALSE(out.fail());
    }
    const std::string bin = sandbox.file("bin");
    const figmerge_test::TempDir programs;
    const std::string pidFile = programs.file("programs.pid");
    std::filesystem::create_directory(bin);
    for (const auto& [name, file] : {std::pair{"gzip", gzipFile}, std::pair{"gunzip", gunzipFile}}) {
        const std::string script = bin + "/" + name;
        ASSERT_TRUE(writeFile(script, "#!/bin/sh\necho $$ >>'" + pidFile + "'\nexec '" + file.c_str() + "' \"$@\"\n"));
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }
    const std::vector<std::string> args = {"./first.mdl", "./second.mdl", "100", "_b", "./third.mdl", "200", "_c",
                                           "./out.mdl.gz"};
    const std::vector<std::string> env = {"PATH=" + bin};
    const std::vector<std::string> files = {".stderr",   ".stdin",     ".stdout",       "bin",      "data",
                                            "first.mdl", "out.mdl.gz", "second.mdl.gz", "third.mdl"};

    // A whole run, for its length.
    ASSERT_TRUE(writeFile(sandbox.file("out.mdl.gz"), "old"));
    const auto started = std::chrono::steady_clock::now();
    const RunResult whole = sandbox.finish(sandbox.start(args, "Y\n", env));
    const auto length = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(stream_test::listDir(sandbox.path()), files);

    // Interrupted at points spread over such a run, by each ending signal.
    const NoCoreFiles noCoreFiles;
    constexpr int points = 14;
    for (int point = 0; point < points; ++point) {
        const int signalNumber = endingSignals[point % endingSignals.size()].first;
        SCOPED_TRACE("signal " + std::to_string(signalNumber) + " at point " + std::to_string(point));
        ASSERT_TRUE(writeFile(sandbox.file("out.mdl.gz"), "old"));
        unlink(pidFile.c_str());
        const std::vector<std::string> tempNames = stream_test::listDir(ktTempDir());
        const pid_t run = sandbox.start(args, "Y\n", env);
        std::this_thread::sleep_for(length * (2 * point + 1) / (2 * points));
        ASSERT_EQ(kill(run, signalNumber), 0);
        int status = 0;
        const RunResult result = sandbox.finish(run, &status);
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) || result.status == 0) << result.err;
        EXPECT_EQ(stream_test::listDir(sandbox.path()), files);
        EXPECT_EQ(pipeDirsOfRun(run, tempNames), std::vector<std::string>{});
        std::istringstream pids(readFile(pidFile));
        for (pid_t program; pids >> program;) EXPECT_TRUE(stream_test::processEnds(program)) << program;
    }
}

// How a run that copies its model over the output ended, by its wait
// status: how it ended, what the output holds ("whole model", "old
// contents" or how many other bytes) and whether it left its copy in the
// temporary directory (taken out there, so the next run is judged by what
// it leaves).
std::string endOfCopyOver(int waitStatus, const std::string& output, const std::string& model, bool privateTempDir,
                          const std::string& copyPrefix) {
    const std::string written = readFile(output);
    return stream_test::howItEnded(waitStatus) + "|" +
           (written == model            ? "whole model"
            : written == "old contents" ? "old contents"
                                        : std::to_string(written.size()) + " other bytes") +
           (stream_test::takeLeftInTempDir(privateTempDir, copyPrefix).empty() ? "|nothing left" : "|left");
}

// An output whose directory takes no temporary file (here its name is too
// long for the temporary name beside it) gets the merged model written in
// the temporary directory and copied over it. An ending signal during that
// copy ends the run by that signal (status 128 + n in a shell) only once the
// output holds the whole model, as an uninterrupted run writes it, and the
// run's copy is gone from the temporary directory, which is the runs' own
// where a tmpfs can be mounted over it.
TEST(FigmergeProgramTest, EndingSignalDuringTheCopyOverTheOutputEndsTheRunWithTheWholeModel) {
    if (const std::string refused = stream_test::processEndWatchRefused(); !refused.empty()) GTEST_SKIP() << refused;
    const NoCoreFiles noCoreFiles;
    FigmergeSandbox sandbox;
    // About 400 kB of output: the copy over it, synced at its end, still
    // runs when the signal sent at its first change arrives.
    ASSERT_TRUE(writeFile(sandbox.file("first.mdl"), largeModel(10000)));
    std::string name = "out" + std::to_string(getpid()) + "-";
    name += std::string(250 - name.size() - 4, 'm') + ".mdl";
    const std::string output = sandbox.file(name);
    const std::vector<std::string> args = {"./first.mdl", "./" + name};
    // The run's copy is named for the output's name, cut as the write cuts it.
    const std::string copyPrefix = name.substr(0, 200);

    const std::string report = stream_test::runInChild([&]() -> std::string {
        const bool privateTempDir = stream_test::makePrivateTempDir();
        std::string text = privateTempDir ? "private" : "shared";
        try {
            if (!writeFile(output, "old contents")) return text + " cannot write the old output";
            const RunResult whole = sandbox.run(args, "Y\n");
            const std::string model = readFile(output);
            text += "\nuninterrupted: status " + std::to_string(whole.status) +
                    (model.rfind(header, 0) == 0 ? "|a model" : "|no model") +
                    (stream_test::takeLeftInTempDir(privateTempDir, copyPrefix).empty() ? "|nothing left" : "|left");
            for (const auto& [signalNumber, signalName] : endingSignals) {
                text += "\n" + signalName + ": ";
                if (!writeFile(output, "old contents")) return text + "cannot write the old output";
                const stream_test::FirstChangeWatch watch(output);
                const pid_t run = sandbox.start(args, "Y\n");
                if (!watch.changesBeforeTheEndOf(run)) text += "the output did not change, ";
                kill(run, signalNumber);
                int status = 0;
                sandbox.finish(run, &status);
                text += endOfCopyOver(status, output, model, privateTempDir, copyPrefix);
            }
        } catch (const std::exception& failure) {
            text += std::string("\n") + failure.what();
        }
        return text;
    });
    const bool shared = stream_test::tempDirWasShared(report, "output");
    std::string expected = shared ? "shared" : "private";
    expected += "\nuninterrupted: status 0|a model|nothing left";
    for (const auto& [signalNumber, signalName] : endingSignals)
        expected += "\n" + signalName + ": ended by " + signalName + "|whole model|nothing left";
    EXPECT_EQ(report, expected);
}

// Runs at once that copy over one output (its directory takes no temporary
// file; here its name is too long for one beside it) take turns: while
// another holds the output, a run waits with its whole model in the
// temporary directory. An ending signal then ends it as before its copy
// began, the output as it was and the copy gone; once the other lets go, it
// writes its whole model.
TEST(FigmergeProgramTest, RunWaitingToCopyOverTheOutputEndsOnASignalWithTheOutputAsItWas) {
    const NoCoreFiles noCoreFiles;
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/torso.mdl");
    ASSERT_EQ(sandbox.run({"./torso.mdl", "./file.mdl"}).status, 0);
    const std::string model = readFile(sandbox.file("file.mdl"));
    std::string name = "out" + std::to_string(getpid()) + "-";
    name += std::string(250 - name.size() - 4, 'm') + ".mdl";
    const std::string output = sandbox.file(name);
    // The run's copy is named for the output's name, cut as the write cuts it.
    const std::string copyPrefix = name.substr(0, 200);

    const std::string report = stream_test::runInChild([&]() -> std::string {
        const bool privateTempDir = stream_test::makePrivateTempDir();
        std::string text = privateTempDir ? "private" : "shared";
        try {
            for (const int signalNumber : {0, SIGTERM}) {
                text += signalNumber == 0 ? "\nlet go: " : "\nSIGTERM: ";
                if (!writeFile(output, "old contents")) return text + "cannot write the old output";
                stream_test::FileLockHeld lock(output);
                const pid_t run = sandbox.start({"./torso.mdl", "./" + name}, "Y\n");
                if (!stream_test::waitsForAFileLock(run)) text += "did not wait, ";
                if (readFile(output) != "old contents") text += "changed while waiting, ";
                if (signalNumber == 0) {
                    lock.release();
                } else {
                    kill(run, signalNumber);
                }
                int status = 0;
                sandbox.finish(run, &status);
                text += endOfCopyOver(status, output, model, privateTempDir, copyPrefix);
            }
        } catch (const std::exception& failure) {
            text += std::string("\n") + failure.what();
        }
        return text;
    });
    const bool shared = stream_test::tempDirWasShared(report, "output");
    EXPECT_EQ(report, std::string(shared ? "shared" : "private") +
                          "\nlet go: exited with status 0|whole model|nothing left"
                          "\nSIGTERM: ended by SIGTERM|old contents|nothing left");
}

// An output on a file system without fallocate (ext2) whose directory
// takes no temporary file: the merged model is written in the temporary
// directory and copied over the output, which the full disk stops. The
// output keeps its old contents and the run names the kept model, with the
// reason. An ending signal during that copy ends the run by that signal, but
// only once that message is on standard error.
TEST(FigmergeProgramTest, FullExt2LoopDiskAsRootUnderTheCopyOverTheOutputKeepsItAndNamesTheKeptModel) {
    if (const std::string refused = stream_test::processEndWatchRefused(); !refused.empty()) GTEST_SKIP() << refused;
    if (const std::string refused = stream_test::ext2DiskRefused(); !refused.empty()) GTEST_SKIP() << refused;
    const NoCoreFiles noCoreFiles;
    FigmergeSandbox sandbox;
    // About 10 MB of output for a disk of 8 MB: the copy over the output
    // still runs when the signal sent at its first change arrives.
    ASSERT_TRUE(writeFile(sandbox.file("first.mdl"), largeModel(250000)));
    const std::string disk = sandbox.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    std::string name = "out" + std::to_string(getpid()) + "-";
    name += std::string(250 - name.size() - 4, 'm') + ".mdl";
    const std::string output = "./disk/" + name;
    // The run's copy is named for the output's name, cut as the write cuts it.
    const std::string copyPrefix = name.substr(0, 200);

    const std::string report = stream_test::runInChild([&]() -> std::string {
        const std::string refused = stream_test::makeExt2Disk(disk, 8 << 20);
        if (!refused.empty()) return "no ext2: " + refused;
        const bool privateTempDir = stream_test::makePrivateTempDir();
        std::string text = privateTempDir ? "private" : "shared";
        try {
            const RunResult whole = sandbox.run({"./first.mdl", "./whole.mdl"});
            const std::string model = readFile(sandbox.file("whole.mdl"));
            if (whole.status != 0) return text + "\nthe merge fails anywhere: " + whole.err;
            for (const int signalNumber : {0, SIGTERM}) {
                text += signalNumber == 0 ? "\nuninterrupted: " : "\nSIGTERM: ";
                if (!writeFile(sandbox.file(output), "old contents")) return text + "cannot write the old output";
                const stream_test::FirstChangeWatch watch(sandbox.file(output));
                const pid_t run = sandbox.start({"./first.mdl", output}, "Y\n");
                if (signalNumber != 0) {
                    if (!watch.changesBeforeTheEndOf(run)) text += "the output did not change, ";
                    kill(run, signalNumber);
                }
                int status = 0;
                const RunResult result = sandbox.finish(run, &status);
                const std::string written = readFile(sandbox.file(output));
                text += stream_test::howItEnded(status) +
                        (written == "old contents" ? "|old contents" : "|" + std::to_string(written.size()) + " bytes");
                std::vector<std::string> kept = stream_test::listDir(ktTempDir());
                std::erase_if(kept, [&](const std::string& left) { return left.rfind(copyPrefix, 0) != 0; });
                const std::string copy = kept.empty() ? std::string() : std::string(ktTempDir()) + "/" + kept[0];
                const bool wholeModelKept = kept.size() == 1 && readFile(copy) == model;
                text += stream_test::takeLeftInTempDir(privateTempDir, copyPrefix).size() == 1 && wholeModelKept
                            ? "|the whole model kept"
                            : "|not the whole model alone kept";
                KtMessageList shown;
                ktAddErrorStr(&shown, "No space left on device");
                ktAddError(&shown, "The complete new contents of \"%s\" are kept in \"%s\".", output.c_str(),
                           copy.c_str());
                if (signalNumber == 0) ktAddError(&shown, "Unable to write '%s'.", output.c_str());
                std::ostringstream messages;
                ktPrintMessages(messages, shown.head(), 0);
                const std::string writing = "Writing '" + output + "'..." + (signalNumber == 0 ? "done.\n" : "");
                const std::size_t at = result.err.rfind(writing);
                text += at != std::string::npos && result.err.substr(at + writing.size()) == messages.str()
                            ? "|the kept copy named"
                            : "|standard error ends otherwise: " + result.err.substr(at == std::string::npos ? 0 : at);
            }
        } catch (const std::exception& failure) {
            text += std::string("\n") + failure.what();
        }
        return text;
    });
    if (report.rfind("no ext2: ", 0) == 0) GTEST_SKIP() << report.substr(9);
    const bool shared = stream_test::tempDirWasShared(report, "output");
    EXPECT_EQ(report, std::string(shared ? "shared" : "private") +
                          "\nuninterrupted: exited with status 1|old contents|the whole model kept|the kept copy named"
                          "\nSIGTERM: ended by SIGTERM|old contents|the whole model kept|the kept copy named");
}

// --- A file size limit ------------------------------------------------------------

// figmerge run under a file size limit of limit bytes with SIGXFSZ at its
// default action, as plain "ulimit -f" leaves it.
RunResult runAtSizeLimit(const FigmergeSandbox& sandbox, const std::vector<std::string>& args, rlim_t limit,
                         const std::string& input) {
    pid_t pid = 0;
    {
        const FileSizeLimit limited(limit, FileSizeSignal::atDefault);
        pid = sandbox.start(args, input);
    }
    return sandbox.finish(pid);
}

// A write past the limit is a failed write, as on a full disk: the message
// names the output and the reason, the status is 1, an existing output
// keeps its contents and no temporary file stays. A compressor fails its
// write in the same way and says so itself, and figmerge reports its end.
TEST(FigmergeProgramTest, FileSizeLimitWithItsSignalAtTheDefaultActionIsAFailedWrite) {
    struct Case {
        const char* output;  // in the directory w
        bool exists;         // holding "old contents", so that the run asks first
        // What the compressor says between "Writing" and "done."; null where
        // its wording is left open (compress tells of a short write as a
        // failure with errno 0, "Success").
        const char* complaint;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"out.mdl", false, "", {"Unable to write './w/out.mdl'.", "Unable to write file.", "File too large"}},
        {"out.mdl", true, "", {"Unable to write './w/out.mdl'.", "Unable to write file.", "File too large"}},
        // gzip starts its complaint on a line of its own.
        {"out.mdl.gz", false, "\ngzip: stdout: File too large\n",
         {"Unable to write './w/out.mdl.gz'.", "Command 'gzip' to compress",
          "'./w/out.mdl.gz' failed with exit status 1."}},
        {"out.mdl.Z", false, nullptr,
         {"Unable to write './w/out.mdl.Z'.", "Command 'compress' to compress",
          "'./w/out.mdl.Z' failed with exit status 1."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.exists ? ", existing" : ", new"));
        KtStr kind;
        if (ktCompressionSuffix(c.output, &kind)) {
            const char* compressor = kind == "gz" ? "gzip" : "compress";
            if (!ktFindInPath(compressor)) GTEST_SKIP() << compressor << " is not installed";
        }
        FigmergeSandbox sandbox;
        // About 34 kB of text, several kB compressed: all beyond the limit,
        // which leaves room for the run's messages on standard error. The
        // text fits into the compressor's pipe at once, so the run's own
        // writes are done before the compressor meets the limit.
        ASSERT_TRUE(writeFile(sandbox.file("large.mdl"), largeModel(1000)));
        ASSERT_EQ(mkdir(sandbox.file("w").c_str(), 0755), 0);
        const std::string output = "./w/" + std::string(c.output);
        if (c.exists) {
            ASSERT_TRUE(writeFile(sandbox.file(output), "old contents"));
        }

        const RunResult result = runAtSizeLimit(sandbox, {"./large.mdl", output}, 1024, "y\n");

        const std::string question =
            c.exists ? "\nOutput file '" + output + "' exists..\nOverwrite? [Y/N] " : std::string();
        const std::string before = question + "\nReading './large.mdl'...done.\nWriting '" + output + "'...";
        const std::string after = "done.\n" + errorList(c.messages);
        std::string err = result.err;
        if (!c.complaint && err.size() >= before.size() + after.size() && err.rfind(before, 0) == 0 &&
            err.compare(err.size() - after.size(), after.size(), after) == 0) {
            err = before + after;
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(err, before + (c.complaint ? c.complaint : "") + after);
        EXPECT_EQ(stream_test::listDir(sandbox.file("w")),
                  c.exists ? std::vector<std::string>{c.output} : std::vector<std::string>{});
        if (c.exists) {
            EXPECT_EQ(readFile(sandbox.file(output)), "old contents");
        }
    }
}

// An existing output in a directory that its user may not write into is
// written by way of a copy in the temporary directory; the limit stops that
// copy, which is removed, and the output keeps its contents. The temporary
// directory is the run's own where a tmpfs can be mounted over it.
TEST(FigmergeProgramTest, FileSizeLimitOnTheCopyForAReadOnlyDirectoryRunAsNobodyByRootLeavesNothing) {
    const passwd* nobody = getpwnam("nobody");
    if (!platform_test::runningAsRoot() || nobody == nullptr)
        GTEST_SKIP() << "only root can run figmerge as user nobody over a file in a directory that nobody may not "
                        "write into (permissions do not bind root itself)";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    FigmergeSandbox sandbox;
    ASSERT_TRUE(writeFile(sandbox.file("large.mdl"), largeModel(2000)));
    ASSERT_EQ(chown(sandbox.path().c_str(), uid, gid), 0);
    const std::string name = "out" + std::to_string(getpid()) + ".mdl";
    const std::string output = "./ro/" + name;
    ASSERT_EQ(mkdir(sandbox.file("ro").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(sandbox.file(output), "old contents"));
    ASSERT_EQ(chmod(sandbox.file(output).c_str(), 0666), 0);
    ASSERT_EQ(chmod(sandbox.file("ro").c_str(), 0555), 0);

    const std::string report = stream_test::runInChild([&]() -> std::string {
        const bool privateTempDir = stream_test::makePrivateTempDir();
        std::string text = privateTempDir ? "private" : "shared";
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
            return text + "\ncannot become nobody";
        try {
            const RunResult result = runAtSizeLimit(sandbox, {"./large.mdl", output}, 8192, "y\n");
            text += "\nstatus " + std::to_string(result.status) + "\n" + result.err;
            text += readFile(sandbox.file(output)) == "old contents" ? "old contents" : "other contents";
            const std::vector<std::string> left = stream_test::takeLeftInTempDir(privateTempDir, name);
            text += left.empty() ? "|nothing left" : "|left " + left[0];
        } catch (const std::exception& failure) {
            text += std::string("\n") + failure.what();
        }
        return text;
    });
    const bool shared = stream_test::tempDirWasShared(report, "output");
    EXPECT_EQ(report, std::string(shared ? "shared" : "private") + "\nstatus 1\n\nOutput file '" + output +
                          "' exists..\nOverwrite? [Y/N] \nReading './large.mdl'...done.\nWriting '" + output +
                          "'...done.\n" + errorList({"Unable to write '" + output + "'.", "Unable to write file.", "File too large"}) +
                          "old contents|nothing left");
    EXPECT_EQ(stream_test::listDir(sandbox.file("ro")), std::vector<std::string>{name});
}

}  // namespace
