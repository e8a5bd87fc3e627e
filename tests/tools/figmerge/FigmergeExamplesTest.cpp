// The README's quick start: figmerge merges the example character of
// examples/ (three text models and a legacy one) into examples/merged.mdl.
#include "FigmergeRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using figmerge_test::FigmergeSandbox;
using figmerge_test::readFile;
using figmerge_test::RunResult;
using figmerge_test::writeFile;

// The merge runs on copies in a scratch directory, so the checked-in merged.mdl is only read, as
// the expected result.
TEST(FigmergeExamplesTest, QuickStartMergesTheExamples) {
    FigmergeSandbox sandbox;
    std::filesystem::create_directories(sandbox.file("examples"));
    for (const char* name : {"torso.mdl", "left_arm.mdl", "right_arm.mdl", "hat.mdl"})
        writeFile(sandbox.file(std::string("examples/") + name), readFile(std::string(FIGMERGE_EXAMPLES_DIR "/") + name));

    // Each model after the first brings an id offset and a name suffix: a body with id 1 in
    // left_arm.mdl would get id 101 and a name ending in _L. Without the leading "./", figmerge
    // would look in its model directory instead.
    const RunResult result = sandbox.run({"./examples/torso.mdl", "./examples/left_arm.mdl", "100", "_L",
                                          "./examples/right_arm.mdl", "200", "_R", "./examples/hat.mdl", "300", "_hat",
                                          "./merged.mdl"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // Progress goes to standard error, and the exact match means that a single warning about the
    // examples fails the test too.
    EXPECT_EQ(result.err,
              "\nReading './examples/torso.mdl'...done.\nReading './examples/left_arm.mdl'...done.\n"
              "Reading './examples/right_arm.mdl'...done.\nReading './examples/hat.mdl'...done.\n"
              "Writing './merged.mdl'...done.\n\n");
    EXPECT_EQ(readFile(sandbox.file("merged.mdl")), readFile(std::string(FIGMERGE_EXAMPLES_DIR "/merged.mdl")));
}

}  // namespace
