// The Tcl script finder over a scratch base and data directory, and the
// search and background start of stand-in applications on a private PATH.
#include "toolkit/platform/KtTclScriptFinder.h"

#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "toolkit/platform/KtAppDirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using platform_test::ScopedEnv;

namespace {

using Texts = std::vector<std::string>;

// Turns a list into plain strings that gtest can compare and print. A null entry becomes "<null>",
// which keeps it apart from an empty one.
Texts texts(const KtDArray<KtStr>& list) {
    Texts result;
    for (const KtStr& entry : list) result.emplace_back(entry.isNull() ? "<null>" : entry.c_str());
    return result;
}

std::string text(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

// Gives the finder a fixed program path, so that the directories it derives from the executable
// are known in advance: "/opt/t/bin/tool" leads to "/opt/t/lib/tcl" for scripts and "/opt/t/bin"
// for applications. Nothing has to exist there.
class FixedExecutable : public KtTclScriptFinder::ExecutableFinder {
public:
    explicit FixedExecutable(const char* path) : path_(path) {}
    KtStr executablePath() override { return path_; }

private:
    KtStr path_;
};

// Accepts a candidate by the end of its path without touching the disk. Several candidates can
// match at once, which lets a test see that the order of the candidates decides.
class SuffixChecker : public KtTclScriptFinder::ExistenceChecker {
public:
    explicit SuffixChecker(std::string suffix) : suffix_(std::move(suffix)) {}
    bool exists(const KtStr& path) override {
        const std::string p = path.c_str();
        // The length is compared first because the subtraction is unsigned: for a path shorter
        // than the suffix it would wrap round, and compare would throw std::out_of_range.
        return p.size() >= suffix_.size() && p.compare(p.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
    }

private:
    std::string suffix_;
};

// A stand-in application: it writes its name and arguments, one per line,
// to $FIGMERGE_STUB_OUT and then moves the file into place, so the test never
// reads it half written. It needs nothing from PATH.
const char stubProgram[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$0\" \"$@\" > \"$FIGMERGE_STUB_OUT.tmp\"\n"
    "exec /bin/mv \"$FIGMERGE_STUB_OUT.tmp\" \"$FIGMERGE_STUB_OUT\"\n";

// Every test gets its own base and data directories in a scratch directory
// and gives the registry its former ones back at the end.
class TclScriptFinder : public testing::Test {
protected:
    void SetUp() override {
        oldBase_ = KtAppDirs::baseDir();
        // Whether a data directory is set is noted apart from its value, so that TearDown can
        // return the registry to having none instead of setting a null one.
        hadDataDir_ = KtAppDirs::isDataDirSet();
        if (hadDataDir_) oldData_ = KtAppDirs::dataDir();
        base_ = temp_.file("base");
        data_ = temp_.file("data");
        KtAppDirs::setBaseDir(base_.c_str());
        KtAppDirs::setDataDir(data_.c_str());
    }
    void TearDown() override {
        KtAppDirs::setBaseDir(oldBase_);
        if (hadDataDir_) KtAppDirs::setDataDir(oldData_);
        else KtAppDirs::clearDataDir();
    }

    // Makes a directory below the scratch directory together with its parents, and returns its
    // full path. "base/lib/tcl" makes base, base/lib and base/lib/tcl in turn; for a component
    // that is there already mkdir fails, and the loop goes on to the next.
    std::string makeDir(const std::string& relative) {
        std::string path = temp_.path();
        size_t start = 0;
        while (start <= relative.size()) {
            size_t slash = relative.find('/', start);
            // The last component has no slash after it, so its end is the end of the text; start
            // then becomes size + 1 and ends the loop.
            if (slash == std::string::npos) slash = relative.size();
            path += '/';
            path += relative.substr(start, slash - start);
            mkdir(path.c_str(), 0755);
            start = slash + 1;
        }
        return path;
    }
    // The mode is set by chmod after the write, since the umask would cut down a mode given at
    // creation. An ASSERT that fails here leaves this helper, not the test that called it.
    void makeFile(const std::string& path, const std::string& content = "", mode_t mode = 0644) {
        ASSERT_TRUE(writeFile(path, content));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    // The finder receives the address of exe_, a member of the fixture, so it is meant for use
    // within the test that asked for it.
    KtTclScriptFinder finder(const char* app) { return KtTclScriptFinder(&KtAppDirs::instance(), &exe_, app); }

    TempDir temp_;
    std::string base_;
    std::string data_;
    FixedExecutable exe_{"/opt/t/bin/tool"};

private:
    KtStr oldBase_;
    KtStr oldData_;
    bool hadDataDir_ = false;
};

TEST_F(TclScriptFinder, SearchPathFromVardoTclSkipsEmptyEntries) {
    // Splitting at the colons gives "/a", "", "/b" and ""; the two empty entries are dropped.
    ScopedEnv tcl("VARDO_TCL", "/a::/b:");
    EXPECT_EQ(texts(finder("mocap").searchPath()), (Texts{"/a", "/b"}));
}

TEST_F(TclScriptFinder, DefaultSearchPathUsesTheRegistryAndTheExecutable) {
    ScopedEnv tcl("VARDO_TCL", nullptr);
    // A decoy: the data directory has to come from the registry, so "/elsewhere" must not turn up
    // in the result.
    ScopedEnv processData("VARDO_DATA_DIR", "/elsewhere");
    EXPECT_EQ(texts(finder("mocap").searchPath()), (Texts{data_ + "/tcl", base_ + "/lib/tcl", "/opt/t/lib/tcl"}));
}

TEST_F(TclScriptFinder, VardoTclNamesTheRegistrysDirectories) {
    ScopedEnv processData("VARDO_DATA_DIR", "/elsewhere");
    ScopedEnv processBase("VARDO_DIR", "/elsewhere");
    ScopedEnv own("FIGMERGE_TEST_TCL", "/own/");
    // The first two variables are answered by the registry, not by the decoys set above.
    // "$FIGMERGE_TEST_TCL/x" with the value "/own/" becomes "/own/x" without a doubled slash, and
    // an undefined variable stays in the text as written.
    ScopedEnv tcl("VARDO_TCL", "$VARDO_DATA_DIR/scripts:$VARDO_DIR:$FIGMERGE_TEST_TCL/x:$FIGMERGE_UNDEFINED/y");
    EXPECT_EQ(texts(finder("mocap").searchPath()), (Texts{data_ + "/scripts", base_, "/own/x", "$FIGMERGE_UNDEFINED/y"}));
    // The looked-up value keeps its trailing slash, so the slash is dropped when the path is put
    // together and not by envValue.
    EXPECT_EQ(text(finder("mocap").envValue("FIGMERGE_TEST_TCL")), "/own/");
    EXPECT_EQ(text(finder("mocap").envValue("FIGMERGE_UNDEFINED")), "<null>");
}

TEST_F(TclScriptFinder, CandidatesTryTheApplicationsDirectoryFirst) {
    ScopedEnv tcl("VARDO_TCL", nullptr);
    KtTclScriptFinder mocap = finder("mocap");
    // Each of the three search directories gives two candidates, the application's subdirectory
    // and then the directory itself, which makes six.
    const Texts plain = {
        data_ + "/tcl/mocap/start.tcl", data_ + "/tcl/start.tcl",   base_ + "/lib/tcl/mocap/start.tcl",
        base_ + "/lib/tcl/start.tcl",   "/opt/t/lib/tcl/mocap/start.tcl", "/opt/t/lib/tcl/start.tcl",
    };
    EXPECT_EQ(texts(mocap.candidateFiles("start.tcl")), plain);
    EXPECT_EQ(texts(mocap.candidateDirs()).front(), data_ + "/tcl/mocap");

    // The capitals variant goes between the two others of each directory, so the list grows from
    // six to nine while the order of the rest stays.
    mocap.alsoUpperCase = true;
    const Texts withCapitals = {
        data_ + "/tcl/mocap/start.tcl",    data_ + "/tcl/MOCAP/start.tcl",    data_ + "/tcl/start.tcl",
        base_ + "/lib/tcl/mocap/start.tcl", base_ + "/lib/tcl/MOCAP/start.tcl", base_ + "/lib/tcl/start.tcl",
        "/opt/t/lib/tcl/mocap/start.tcl",  "/opt/t/lib/tcl/MOCAP/start.tcl",  "/opt/t/lib/tcl/start.tcl",
    };
    EXPECT_EQ(texts(mocap.candidateFiles("start.tcl")), withCapitals);
}

TEST_F(TclScriptFinder, FindFirstReturnsTheFirstAcceptedCandidate) {
    ScopedEnv tcl("VARDO_TCL", nullptr);
    const KtTclScriptFinder mocap = finder("mocap");
    // This suffix fits both the base directory's script and "/opt/t/lib/tcl/start.tcl"; the base
    // directory is searched earlier and wins.
    SuffixChecker base("/lib/tcl/start.tcl");
    EXPECT_EQ(text(mocap.findFirst("start.tcl", base)), base_ + "/lib/tcl/start.tcl");
    // All three search directories have a candidate with this ending, and the data directory's
    // comes first.
    SuffixChecker appDir("/mocap/start.tcl");
    EXPECT_EQ(text(mocap.findFirst("start.tcl", appDir)), data_ + "/tcl/mocap/start.tcl");
    SuffixChecker none("/nothing");
    EXPECT_EQ(text(mocap.findFirst("start.tcl", none)), "<null>");
}

TEST_F(TclScriptFinder, FindTclScriptLooksAtTheFileSystem) {
    ScopedEnv tcl("VARDO_TCL", nullptr);
    // The files are added from the lowest precedence to the highest, so each new one must take
    // over from the result before it. At this point there is none, and the answer is null.
    EXPECT_EQ(text(ktFindTclScript("start.tcl", "mocap", true)), "<null>");
    makeFile(makeDir("base/lib/tcl") + "/start.tcl");
    EXPECT_EQ(text(ktFindTclScript("start.tcl", "mocap", true)), base_ + "/lib/tcl/start.tcl");
    makeFile(makeDir("data/tcl/MOCAP") + "/start.tcl");
    EXPECT_EQ(text(ktFindTclScript("start.tcl", "mocap", true)), data_ + "/tcl/MOCAP/start.tcl");
    // Without the capitals variant the script in MOCAP is passed over, although it exists, and the
    // search falls through to the base directory.
    EXPECT_EQ(text(ktFindTclScript("start.tcl", "mocap", false)), base_ + "/lib/tcl/start.tcl");
}

TEST(ktSplitPathList, SkipsEmptyEntries) {
    const std::pair<const char*, Texts> cases[] = {
        {"", {}}, {":", {}}, {"a", {"a"}}, {"a::b:", {"a", "b"}}, {":/usr/bin:/bin", {"/usr/bin", "/bin"}},
    };
    for (const auto& [list, entries] : cases) EXPECT_EQ(texts(ktSplitPathList(list)), entries) << list;
    // A null list counts as an empty one and yields no entries.
    EXPECT_EQ(texts(ktSplitPathList(KtStr())), Texts{});
}

TEST_F(TclScriptFinder, ApplicationsAreFoundInBinBeforePath) {
    const std::string bin = makeDir("base/bin");
    const std::string first = makeDir("path1");
    const std::string second = makeDir("path2");
    makeFile(bin + "/both", stubProgram, 0755);
    makeFile(first + "/both", stubProgram, 0755);
    makeFile(second + "/onpath", stubProgram, 0755);
    // PATH holds just the two scratch directories, so programs installed on the machine cannot
    // affect the search.
    ScopedEnv path("PATH", (first + ":" + second).c_str());
    const KtTclScriptFinder finder = this->finder("mocap");

    // The base directory's bin is listed with a trailing slash, the executable's directory without
    // one. findApplicationDir returns a directory as it is listed, while findApplication adds a
    // slash where one is lacking.
    EXPECT_EQ(texts(finder.defaultAppDirs()), (Texts{bin + "/", "/opt/t/bin"}));
    EXPECT_EQ(text(finder.findApplicationDir("both")), bin + "/");
    EXPECT_EQ(text(finder.findApplication("both")), bin + "/both");
    EXPECT_EQ(text(finder.findApplicationDir("onpath")), second);
    EXPECT_EQ(text(finder.findApplication("onpath")), second + "/onpath");
}

TEST_F(TclScriptFinder, MissingApplicationsAreReportedWithEveryDirectoryTried) {
    const std::string first = makeDir("path1");
    // The empty entry between the two colons is left out of the report and is not taken as the
    // working directory. A directory that does not exist is still named as tried.
    ScopedEnv path("PATH", (first + "::/nonexistent-figmerge-dir").c_str());
    const KtTclScriptFinder finder = this->finder("mocap");

    testing::internal::CaptureStderr();
    EXPECT_EQ(text(finder.findApplication("nosuch")), "<null>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't find application nosuch\n"
                                                      "  looked in " + base_ + "/bin/\n"
                                                      "  looked in /opt/t/bin\n"
                                                      "  looked in " + first + "\n"
                                                      "  looked in /nonexistent-figmerge-dir\n");
}

class RunApplication : public TclScriptFinder {
protected:
    void SetUp() override {
        // gtest calls just the most derived SetUp, so the registry must be set up from here.
        // TearDown is inherited as it is.
        TclScriptFinder::SetUp();
        bin_ = makeDir("path");
        out_ = temp_.file("out");
    }

    // The recorded name and arguments, waiting up to ten seconds for them.
    Texts recorded() const {
        // The program runs in the background and may finish after runApplication has returned.
        // Since the stub renames a finished file into place, the file's existence is enough to
        // know that it is complete.
        for (int i = 0; i < 1000 && access(out_.c_str(), F_OK) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string content = readFile(out_);
        Texts lines;
        size_t start = 0;
        for (size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(content.substr(start, end - start));
        }
        return lines;
    }

    // Runs the command line with only the stand-ins' directory on PATH and
    // returns what it wrote on standard error.
    std::string run(const char* commandLine, bool* started) {
        // Both variables are restored when this function returns. A program that has been started
        // keeps its own copy of the environment and is not affected.
        ScopedEnv path("PATH", bin_.c_str());
        ScopedEnv out("FIGMERGE_STUB_OUT", out_.c_str());
        testing::internal::CaptureStderr();
        *started = finder("mocap").runApplication(commandLine);
        return testing::internal::GetCapturedStderr();
    }

    std::string bin_;
    std::string out_;
};

TEST_F(RunApplication, PassesTheOtherWordsUnchangedWithoutAShell) {
    makeFile(bin_ + "/stub", stubProgram, 0755);
    bool started = false;
    // Spaces, tabs, carriage returns and newlines separate words, and runs of them count once.
    // Quotes do not group, so 'three four' arrives as two words with their quotes, and "$HOME;x"
    // and "*" arrive unexpanded.
    EXPECT_EQ(run(" stub  one\ttwo\r\n'three four' $HOME;x *", &started), "");
    EXPECT_TRUE(started);
    EXPECT_EQ(recorded(), (Texts{bin_ + "/stub", "one", "two", "'three", "four'", "$HOME;x", "*"}));
}

TEST_F(RunApplication, ReportsAnApplicationThatIsNotFound) {
    // Starts as true so that the check below proves that a failure is returned.
    bool started = true;
    EXPECT_EQ(run("nosuch arg", &started), "Couldn't find application nosuch\n"
                                           "  looked in " + base_ + "/bin/\n"
                                           "  looked in /opt/t/bin\n"
                                           "  looked in " + bin_ + "\n");
    EXPECT_FALSE(started);
}

TEST_F(RunApplication, ReportsABlankCommandLineLikeAMissingApplication) {
    // None of these lines holds a word, so the name in the message is empty and no directory is
    // listed as tried.
    for (const char* commandLine : {"", "   ", " \t\r\n"}) {
        bool started = true;
        EXPECT_EQ(run(commandLine, &started), "Couldn't find application \n") << "'" << commandLine << "'";
        EXPECT_FALSE(started);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(text(finder("mocap").findApplicationDir("")), "<null>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't find application \n");
}

TEST_F(RunApplication, ReportsAProgramThatCannotBeExecuted) {
    // The file is found on PATH but has no execute bit, so the search succeeds and the start
    // fails. The message repeats the command line as given, with its two spaces.
    makeFile(bin_ + "/plain", "not a program\n", 0644);
    bool started = true;
    EXPECT_EQ(run("plain  a b", &started), "Couldn't execute plain  a b\n");
    EXPECT_FALSE(started);
}

}  // namespace
