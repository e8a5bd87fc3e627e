// figmerge under a small stack limit, as "ulimit -s 80" leaves a shell: the
// writer keeps its large buffers off the stack, so a run whose threads get
// stacks of that size writes its output, on every way the writer takes to
// it, as a run without the limit does, and leaves nothing beside it.
#include "FigmergeRun.h"
#include "GeneratedModels.h"

#include "toolkit/platform/ktPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using figmerge_test::FigmergeSandbox;
using figmerge_test::GeneratedModelShape;
using figmerge_test::generatedModelText;
using figmerge_test::readFile;
using figmerge_test::RunResult;
using figmerge_test::writeFile;

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A script that runs figmerge with its arguments under a stack limit of
// kilobytes, as a shell's ulimit sets it; the limit holds for every thread
// figmerge starts and for its compressor.
std::string limitedProgram(const FigmergeSandbox& sandbox, int kilobytes) {
    const std::string script = sandbox.file("limited-figmerge");
    writeFile(script, "#!/bin/sh\nulimit -s " + std::to_string(kilobytes) + " || exit 99\nexec '" +
                          std::string(FIGMERGE_PROGRAM) + "' \"$@\"\n");
    chmod(script.c_str(), 0755);
    return script;
}

// Every way the writer takes to the output: a new file, plain and through
// the compressor; a file replaced by one made beside it; and a file of two
// names, which the contents are copied over (through a complete copy in the
// temporary directory), plain and compressed.
TEST(FigmergeStackLimit, ARunUnderASmallStackLimitWritesItsOutputOnEveryPathOfTheWriter) {
    struct Case {
        const char* what;
        const char* output;
        bool exists;      // the output is there already, and is replaced
        bool hardLinked;  // it has a second name, outside its directory
    };
    const Case cases[] = {
        {"new", "out.mdl", false, false},
        {"new, compressed", "out.mdl.gz", false, false},
        {"replaced", "out.mdl", true, false},
        {"hard-linked, copied over", "out.mdl", true, true},
        {"hard-linked, copied over, compressed", "out.mdl.gz", true, true},
    };
    GeneratedModelShape shape;
    shape.bodies = 6;
    shape.largeBodies = 2;
    const std::string first = generatedModelText(shape);
    shape.seed = 2;
    const std::string second = generatedModelText(shape);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = c.output;
        if (output.ends_with(".gz") && !ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
        FigmergeSandbox sandbox;
        ASSERT_TRUE(writeFile(sandbox.file("a.mdl"), first));
        ASSERT_TRUE(writeFile(sandbox.file("b.mdl"), second));
        for (const char* directory : {"free", "limited", "links", "tmp"})
            ASSERT_EQ(mkdir(sandbox.file(directory).c_str(), 0755), 0);
        for (const char* directory : {"free", "limited"}) {
            const std::string target = sandbox.file(std::string(directory) + "/" + output);
            if (c.exists) {
                ASSERT_TRUE(writeFile(target, "an older model\n"));
            }
            const std::string secondName = sandbox.file(std::string("links/") + directory);
            if (c.hardLinked) {
                ASSERT_EQ(link(target.c_str(), secondName.c_str()), 0);
            }
        }
        const std::vector<std::string> inputs = {"./a.mdl", "./b.mdl", "100", "_b"};
        const std::string answer = c.exists ? "y\n" : "";
        // The copy path's complete copy goes into a temporary directory of
        // the runs' own.
        const std::vector<std::string> environment = {"TMPDIR=" + sandbox.file("tmp")};

        std::vector<std::string> args = inputs;
        args.push_back("./free/" + output);
        const RunResult free = sandbox.finish(sandbox.start(args, answer, environment));
        ASSERT_EQ(free.status, 0) << free.err;

        sandbox.setProgram(limitedProgram(sandbox, 80));
        args.back() = "./limited/" + output;
        const RunResult limited = sandbox.finish(sandbox.start(args, answer, environment));

        EXPECT_EQ(limited.status, 0) << limited.err;
        EXPECT_EQ(limited.out, free.out);
        std::string expectedErr = free.err;
        for (std::size_t at; (at = expectedErr.find("./free/")) != std::string::npos;)
            expectedErr.replace(at, 7, "./limited/");
        EXPECT_EQ(limited.err, expectedErr);
        EXPECT_EQ(namesIn(sandbox.file("limited")), std::vector<std::string>{output});
        // Compared as a whole: the compressed bytes would not print.
        const std::string written = readFile(sandbox.file("limited/" + output));
        EXPECT_TRUE(written == readFile(sandbox.file("free/" + output))) << written.size() << " bytes";
        if (c.hardLinked) {
            EXPECT_TRUE(readFile(sandbox.file("links/limited")) == written) << "the second name";
        }
        // Nothing is left in the temporary directory either.
        EXPECT_EQ(namesIn(sandbox.file("tmp")), std::vector<std::string>{});
    }
}

}  // namespace
