/*
 * Runs kaReadInputModels over the same paths one after another and in parallel, and checks that
 * progress text, messages and models taken agree, with the sequential run as the reference. Each
 * run goes through one helper that collects these three into an Outcome. Messages live in the
 * global ktGlobalMessages, so runs must not overlap. The fixture writes the input files into a
 * temporary directory before each test. The last test instead holds a reading thread on a named
 * pipe to see which thread handles a signal.
 */
#include "tools/figmerge/kaInputModelsPrivate.h"

#include "support/MessageTestSupport.h"
#include "support/TestSupport.h"
#include "tests/textmodel/TextModelTestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "textmodel/KaModelData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using figmerge_test::dataPath;
using figmerge_test::messages;

// What a run shows and gives: the progress, the messages (newest first) and
// the text of every model taken.
struct Outcome {
    std::string progress;
    std::vector<std::string> messages;
    std::vector<std::string> models;
};

// Turns a model into its written text, so that two models can be compared as strings and a
// mismatch shows readable output.
std::string modelText(const KaModel& model) {
    KaModelData data;
    data.fromModel(model, true);
    return textmodel_test::writtenText(data);
}

// Reads the paths; take fails for the model numbered refuseAt (0-based).
Outcome readAll(const std::vector<std::string>& paths, bool parallel, int refuseAt = -1) {
    // Cleared here and again after the copy below, so that neither earlier messages nor this run's
    // own leak into the next outcome compared.
    ktGlobalMessages.clear();
    std::vector<KtStr> texts;
    for (const std::string& path : paths) texts.emplace_back(path.c_str());
    std::ostringstream progress;
    Outcome outcome;
    kaReadInputModels(texts, parallel, progress, [&](std::unique_ptr<KaModel> model) {
        // Recorded before the refusal is decided, so a refused model counts as taken: refuseAt 1
        // leaves two models. With -1 no index matches and none is refused.
        outcome.models.push_back(modelText(*model));
        return static_cast<int>(outcome.models.size()) - 1 != refuseAt;
    });
    outcome.progress = progress.str();
    outcome.messages = messages();
    ktGlobalMessages.clear();
    return outcome;
}

class InputModelsTest : public figmerge_test::GlobalMessagesTest {
protected:
    void SetUp() override {
        GlobalMessagesTest::SetUp();
        // Two models that INCLUDE one file, whose reading warns.
        for (const char* suffix : {"_a", "_b"})
            write(std::string("includes") + suffix + ".mdl",
                  "INCLUDE {\n  FILE_NAME: " + dataPath("figmerge/repeated-vertex.mdl") +
                      "\n  BODY_ID_OFFSET: 10\n  BODY_NAME_SUFFIX: " + suffix + "\n}\n");
        // Its GEOMETRY names a body and a material that the file does not define, so the file
        // exists but cannot be read as a model.
        write("broken.mdl",
              "GEOMETRY {\n  BODY: nobody\n  MATERIAL_GROUP {\n    MATERIAL: steel\n  }\n}\n");
    }

    void write(const std::string& name, const std::string& body) {
        // A failed assertion leaves only this function, so SetUp goes on to the next file;
        // googletest then skips the test body.
        ASSERT_TRUE(figmerge_test::writeFile(dir.file(name), textmodel_test::kHeader + body));
    }

    std::string path(const std::string& name) const { return dir.file(name); }

    figmerge_test::TempDir dir;
};

TEST_F(InputModelsTest, ParallelReadingShowsAndGivesWhatSequentialReadingDoes) {
    const std::string torso = dataPath("figmerge/torso.mdl");
    const std::string arm = dataPath("figmerge/arm.mdl");
    const std::string missing = path("missing.mdl");
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        int refuseAt;
        // Models handed to the callback, a refused one included: 1 when the second of three cannot
        // be read, 2 when the second is refused.
        std::size_t taken;
    };
    const std::vector<Case> cases = {
        {"two inputs include one file", {path("includes_a.mdl"), path("includes_b.mdl")}, -1, 2},
        {"three plain inputs", {torso, arm, path("includes_a.mdl")}, -1, 3},
        {"the second model fails", {torso, path("broken.mdl"), arm}, -1, 1},
        {"the first model fails", {path("broken.mdl"), torso}, -1, 0},
        {"a model is missing", {torso, missing, arm}, -1, 1},
        {"a path is empty", {torso, "", arm}, -1, 1},
        {"taking the second model fails", {torso, arm, path("includes_b.mdl")}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome sequential = readAll(c.paths, false, c.refuseAt);
        const Outcome parallel = readAll(c.paths, true, c.refuseAt);
        EXPECT_EQ(parallel.progress, sequential.progress);
        EXPECT_EQ(parallel.messages, sequential.messages);
        EXPECT_EQ(parallel.models, sequential.models);
        // Equality alone would also hold if both ways stopped at the same wrong model; the fixed
        // count rules that out.
        EXPECT_EQ(sequential.models.size(), c.taken);
    }
}

TEST_F(InputModelsTest, LinesAndMessagesOfModelsAfterAFailureAreDropped) {
    const std::string torso = dataPath("figmerge/torso.mdl");
    const Outcome outcome = readAll({path("includes_a.mdl"), path("broken.mdl"), torso}, true);
    // The unreadable model's line still ends in "done."; its failure shows in the messages alone.
    // The torso has no line, as it comes after the failure.
    EXPECT_EQ(outcome.progress, "Reading '" + path("includes_a.mdl") + "'...done.\nReading '" + path("broken.mdl") +
                                    "'...done.\n");
    ASSERT_FALSE(outcome.messages.empty());
    EXPECT_EQ(outcome.messages.front(), "ERROR: Unable to read '" + path("broken.mdl") + "'.");
    // The included file's warning comes first, from the first model.
    EXPECT_EQ(outcome.messages.back(), "WARNING: Duplicate vertex in polygon removed.");
    ASSERT_EQ(outcome.models.size(), 1u);
    EXPECT_NE(outcome.models[0].find("NAME: plate_a\n"), std::string::npos);
}

TEST_F(InputModelsTest, ReadingThreadsLeaveTheEndingSignalsToTheMainThread) {
    // The second model is a named pipe: its reading thread waits for a
    // writer while the first model is taken.
    const std::string later = path("later.mdl");
    ASSERT_EQ(mkfifo(later.c_str(), 0600), 0);
    const std::string torso = dataPath("figmerge/torso.mdl");
    const std::string handledOn = stream_test::runInChild([&] {
        // Stays as it is if no model is ever taken, which fails the expectation below.
        std::string report = "<not taken>";
        std::atomic<bool> reading{true};
        std::thread writer;
        std::ostringstream progress;
        kaReadInputModels({KtStr(torso.c_str()), KtStr(later.c_str())}, true, progress,
                          [&](std::unique_ptr<KaModel>) {
                              // Asked before the writer starts: until then the second model's
                              // thread cannot have finished with the pipe, so it is there to
                              // compete for the signal.
                              report = platform_test::threadHandlingAHeldBackSignal();
                              // Then the waiting thread gets an empty file at each open.
                              writer = std::thread([&] {
                                  while (reading) {
                                      // Without O_NONBLOCK this open would wait for a reader, and
                                      // the join below could hang once reading is over. With it,
                                      // open fails while nobody reads, and the loop tries again.
                                      const int fd = open(later.c_str(), O_WRONLY | O_NONBLOCK);
                                      if (fd >= 0) close(fd);
                                      usleep(1000);
                                  }
                              });
                              return false;
                          });
        // Must come before the join, since the writer loops until it sees this. The writer exists
        // only if a model was taken, and joining an empty std::thread throws.
        reading = false;
        if (writer.joinable()) writer.join();
        return report;
    });
    EXPECT_EQ(handledOn, "main thread");
}

}  // namespace
