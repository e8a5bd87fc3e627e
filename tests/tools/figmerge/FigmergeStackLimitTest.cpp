// figmerge under a small stack limit, as "ulimit -s 80" leaves a shell: the
// writer keeps its large buffers off the stack, so a run whose threads get
// stacks of that size writes its output, plain and compressed, as a run
// without the limit does, and leaves nothing beside it.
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

TEST(FigmergeStackLimit, ARunUnderASmallStackLimitWritesItsOutputPlainAndCompressed) {
    GeneratedModelShape shape;
    shape.bodies = 6;
    shape.largeBodies = 2;
    for (const char* output : {"out.mdl", "out.mdl.gz"}) {
        SCOPED_TRACE(output);
        if (std::string(output).ends_with(".gz") && !ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
        FigmergeSandbox sandbox;
        ASSERT_TRUE(writeFile(sandbox.file("a.mdl"), generatedModelText(shape)));
        shape.seed = 2;
        ASSERT_TRUE(writeFile(sandbox.file("b.mdl"), generatedModelText(shape)));
        ASSERT_EQ(mkdir(sandbox.file("free").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(sandbox.file("limited").c_str(), 0755), 0);
        const std::vector<std::string> inputs = {"./a.mdl", "./b.mdl", "100", "_b"};

        std::vector<std::string> args = inputs;
        args.push_back("./free/" + std::string(output));
        const RunResult free = sandbox.run(args);
        ASSERT_EQ(free.status, 0) << free.err;

        sandbox.setProgram(limitedProgram(sandbox, 80));
        args.back() = "./limited/" + std::string(output);
        const RunResult limited = sandbox.run(args);

        EXPECT_EQ(limited.status, 0) << limited.err;
        EXPECT_EQ(limited.out, free.out);
        std::string expectedErr = free.err;
        for (std::size_t at; (at = expectedErr.find("./free/")) != std::string::npos;)
            expectedErr.replace(at, 7, "./limited/");
        EXPECT_EQ(limited.err, expectedErr);
        EXPECT_EQ(namesIn(sandbox.file("limited")), std::vector<std::string>{output});
        // Compared as a whole: the compressed bytes would not print.
        const std::string written = readFile(sandbox.file("limited/" + std::string(output)));
        EXPECT_TRUE(written == readFile(sandbox.file("free/" + std::string(output)))) << written.size() << " bytes";
    }
}

}  // namespace
