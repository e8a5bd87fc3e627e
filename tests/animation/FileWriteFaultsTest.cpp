// Every file writer of the libraries, made to fail: onto a full device,
// through a compressor that fails or is killed, onto a disk that fills up
// midway, into a directory or over a file that permissions protect. Each
// failure is an error with the writer's message, leaves the old file as it
// was and leaves no temporary file behind.
#include "AnimationTestSupport.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaScaling.h"
#include "animation/kaBundleFile.h"
#include "model/KaModel.h"
#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using animation_test::AnimationTest;
using animation_test::globalMessages;
using animation_test::Messages;
using figmerge_test::dataPath;
using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using stream_test::commandFailedMessage;
using stream_test::listDir;
using stream_test::ProgramFailure;
using stream_test::programFailures;
using stream_test::StubPrograms;

// The objects that the writers write, each read from a fixture.
struct Contents {
    KaModelData data;
    KaModel model;
    KaScaling scaling;
    KaMapping mapping;
    KaMotion motion;
    // Read from the same text fixture as motion; just the format set in the constructor makes it
    // the binary case.
    KaMotion binaryMotion;

    Contents() {
        data.readFile(dataPath("textmodel/minimal.mdl").c_str(), false);
        model.readFile(dataPath("textmodel/minimal.mdl").c_str());
        scaling.load(dataPath("animation/two-bodies.scl").c_str(), false);
        mapping.load(KtStr(dataPath("animation/two-bodies.map").c_str()), false);
        motion.load(dataPath("animation/tagged.mot").c_str());
        binaryMotion.load(dataPath("animation/tagged.mot").c_str());
        binaryMotion.format = kaMotionBinaryFormat;
    }
};

// One row of the writers table. The contents are passed as const, so one set serves every row in
// turn.
struct Writer {
    const char* kind;
    // Writes the file, its messages onto ktGlobalMessages.
    std::function<void(const Contents&, const char* path)> write;
    // The writer's own message, the newest; %s for the path. The bundle
    // writer leaves it to the message of a part that failed to write.
    std::string message;
    bool orPartMessage = false;
};

// The writers' return values are dropped: the tests judge by ktGlobalMessages and the files on
// disk. The motion writers take the message list as an argument, so they are handed the global
// one.
const Writer writers[] = {
    {"text model", [](const Contents& c, const char* path) { c.data.writeFile(path); }, "Unable to write '%s'."},
    {"model", [](const Contents& c, const char* path) { c.model.writeFile(path); }, "Unable to write '%s'."},
    {"legacy model", [](const Contents& c, const char* path) { c.model.writeLegacyFile(path); },
     "Unable to write '%s'."},
    {"scaling", [](const Contents& c, const char* path) { (void)c.scaling.save(path); }, "Unable to save \"%s\"."},
    {"mapping", [](const Contents& c, const char* path) { c.mapping.save(KtStr(path)); }, "Unable to write '%s'."},
    {"text motion", [](const Contents& c, const char* path) { (void)c.motion.save(path, &ktGlobalMessages); },
     "Unable to save file \"%s\"."},
    {"binary motion",
     [](const Contents& c, const char* path) { (void)c.binaryMotion.save(path, &ktGlobalMessages); },
     "Unable to save file \"%s\"."},
    {"bundle",
     [](const Contents& c, const char* path) {
         kaWriteBundleFile(KtStr(path), c.data, c.mapping, c.motion, c.scaling);
     },
     "Unable to create \"%s\".", true},
};

// Puts the path in place of the first %s: "Unable to write '%s'." with /dev/full becomes "Unable
// to write '/dev/full'." A text without %s comes back unchanged, so plain system reasons can pass
// through too.
std::string withPath(std::string text, const std::string& path) {
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// Whether the messages of a failed write are the reason first (the
// oldest) and the writer's own message last (the newest), all errors.
testing::AssertionResult reasonThenWritersMessage(const Writer& writer, const std::string& path,
                                                  const std::string& reason) {
    // Newest first, so front() is the writer's own message and back() the reason.
    const Messages texts = globalMessages();
    bool allErrors = true;
    // The texts carry no severity, so the messages themselves are walked for it.
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next()) allErrors = allErrors && m->isError();
    // rfind with position 0 matches at the start only, making it a prefix test. A bundle part's
    // message is thus accepted whatever path it names.
    const bool ownLast = !texts.empty() && (texts.front() == withPath(writer.message, path) ||
                                            (writer.orPartMessage && texts.front().rfind("Unable to write ", 0) == 0));
    // At least two messages are required, so that a single one cannot count as both reason and
    // writer's message. Further messages between the two are allowed if they are errors.
    if (allErrors && ownLast && texts.size() >= 2 && texts.back() == withPath(reason, path)) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure() << writer.kind << ", newest first:";
    for (const std::string& text : texts) failure << " [" << text << "]";
    return failure;
}

class FileWriteFaults : public AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        ASSERT_EQ(globalMessages(), Messages{}) << "the fixtures must read without a message";
    }
    // Built with the fixture object, before SetUp runs. GoogleTest makes a new fixture object for
    // each test, so the files are read anew for each.
    Contents contents;
};

TEST_F(FileWriteFaults, FullDeviceIsTheSystemsReasonThenTheWritersMessage) {
    for (const Writer& writer : writers) {
        ktGlobalMessages.clear();
        // On Linux this device can be opened, but writing to it fails with ENOSPC, so the error
        // arises from the data and not from the open.
        writer.write(contents, "/dev/full");
        EXPECT_TRUE(reasonThenWritersMessage(writer, "/dev/full", "No space left on device"));
    }
}

TEST_F(FileWriteFaults, FailingCompressorLeavesTheOldFile) {
    for (const ProgramFailure& failure : programFailures) {
        StubPrograms stubs;
        // The stub reads all its input before it fails, so the writer can deliver the whole
        // contents and the failure shows only in how the command ends.
        stubs.add("gzip", std::string("/bin/cat >/dev/null; ") + failure.command);
        for (const Writer& writer : writers) {
            TempDir temp;
            const std::string target = temp.file("file.gz");
            ASSERT_TRUE(writeFile(target, "old"));
            ktGlobalMessages.clear();
            writer.write(contents, target.c_str());
            const std::string reason = commandFailedMessage("gzip", "compress", target, failure);
            EXPECT_TRUE(reasonThenWritersMessage(writer, target, reason));
            EXPECT_EQ(readFile(target), "old") << writer.kind;
            // A temporary file left beside the target would appear here as a second name.
            EXPECT_EQ(listDir(temp.path()), (Messages{"file.gz"})) << writer.kind;
        }
    }
}

TEST_F(FileWriteFaults, DiskThatFillsUpMidwayLeavesTheOldFile) {
    for (const Writer& writer : writers) {
        TempDir temp;
        // The size of the whole file, to stop the write half way through it.
        const std::string probe = temp.file("probe");
        writer.write(contents, probe.c_str());
        const size_t size = readFile(probe).size();
        // Guards the halving below: a failed or nearly empty probe would give a limit that proves
        // nothing. The smallest size let through, 17, gives a limit of 8 bytes.
        ASSERT_GT(size, 16u) << writer.kind;
        // Removed so that the final listing holds the target alone.
        unlink(probe.c_str());

        const std::string target = temp.file("file");
        ASSERT_TRUE(writeFile(target, "old"));
        // The limit and the signal setting apply to the whole process, and an unprivileged process
        // cannot raise a lowered hard limit again. In a child they end with it. The child's
        // messages stay there too, so the verdict comes back as text.
        const std::string report = stream_test::runInChild([&] {
            // By default this signal kills the process that exceeds the limit. Ignored, it lets
            // the write fail with EFBIG, "File too large".
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {size / 2, size / 2};
            setrlimit(RLIMIT_FSIZE, &limit);
            ktGlobalMessages.clear();
            writer.write(contents, target.c_str());
            const testing::AssertionResult result = reasonThenWritersMessage(writer, target, "File too large");
            return result ? std::string("as expected") : std::string(result.message());
        });
        EXPECT_EQ(report, "as expected");
        EXPECT_EQ(readFile(target), "old") << writer.kind;
        EXPECT_EQ(listDir(temp.path()), (Messages{"file"})) << writer.kind;
    }
}

// In the test label "unprivileged".
TEST_F(FileWriteFaults, ProtectedDirectoryOrFileIsAnErrorNamingIt) {
    if (platform_test::runningAsRoot()) {
        GTEST_SKIP() << "permissions do not bind root; run the unprivileged label as another user";
    }
    // First a directory that admits no new file, then a read-only file in a directory that is
    // still writable.
    for (const bool protectTheFile : {false, true}) {
        for (const Writer& writer : writers) {
            TempDir temp;
            const std::string target = temp.file("file");
            if (protectTheFile) {
                ASSERT_TRUE(writeFile(target, "old"));
                // Renaming another file over this one needs permission on the directory only, so
                // the system would allow it. Keeping "old" therefore depends on the writer heeding
                // the file's own mode.
                ASSERT_EQ(chmod(target.c_str(), 0444), 0);
            } else {
                ASSERT_EQ(chmod(temp.path().c_str(), 0555), 0);
            }
            ktGlobalMessages.clear();
            writer.write(contents, target.c_str());
            // Restored before the checks and before TempDir goes out of scope, since entries
            // cannot be removed from a directory without write permission.
            chmod(temp.path().c_str(), 0755);
            const KtMessage* newest = ktGlobalMessages.head();
            ASSERT_NE(newest, nullptr) << writer.kind;
            EXPECT_TRUE(newest->isError()) << writer.kind;
            // Only the path is looked for, as the wording may differ between the two cases.
            EXPECT_NE(std::string(newest->text().c_str()).find(target), std::string::npos) << writer.kind;
            // With the protected directory no target exists, and the expected text is empty. The
            // listing below tells a missing file from an empty one.
            EXPECT_EQ(readFile(target), protectTheFile ? "old" : "") << writer.kind;
            EXPECT_EQ(listDir(temp.path()), protectTheFile ? Messages{"file"} : Messages{}) << writer.kind;
        }
    }
}

}  // namespace
