// Every file reader of the libraries on a compressed file whose
// decompressor fails: even when it delivered the whole contents first, the
// read is an error, with the decompressor's failure among its messages.
#include "AnimationTestSupport.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaScaling.h"
#include "model/KaModel.h"
#include "support/TestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using animation_test::AnimationTest;
using animation_test::globalMessages;
using animation_test::Messages;
using figmerge_test::dataPath;
using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using stream_test::commandFailedMessage;
using stream_test::ProgramFailure;
using stream_test::programFailures;
using stream_test::StubPrograms;

struct Reader {
    const char* kind;
    const char* fixture;
    // Reads the file, its messages onto ktGlobalMessages.
    void (*read)(const char* path);
};

// The model reader reads both text and legacy models, the motion loader
// both text and binary motions.
void readModel(const char* path) {
    KaModel model;
    model.readFile(path);
}

void loadMotion(const char* path) {
    KaMotion motion;
    motion.load(path);
}

const Reader readers[] = {
    {"text model", "textmodel/minimal.mdl",
     [](const char* path) {
         KaModelData data;
         data.readFile(path, false);
     }},
    {"model", "textmodel/minimal.mdl", readModel},
    {"legacy model", "legacy/every_record.mdl", readModel},
    {"scaling", "animation/two-bodies.scl",
     [](const char* path) {
         KaScaling scaling;
         (void)scaling.load(path, false);
     }},
    {"mapping", "animation/two-bodies.map",
     [](const char* path) {
         KaMapping mapping;
         (void)mapping.load(KtStr(path), false);
     }},
    {"text motion", "animation/tagged.mot", loadMotion},
    {"binary motion", "animation/two-frames.bmot", loadMotion},
    {"prediction motion", "animation/pose.prd",
     [](const char* path) {
         KaMotion motion;
         motion.loadPrediction(path);
     }},
};

class FileReadFaults : public AnimationTest {};

TEST_F(FileReadFaults, FailingDecompressorIsAnError) {
    for (const ProgramFailure& failure : programFailures) {
        // The stand-in (given "-c" and the path) passes the file through as
        // it is: the whole contents arrive.
        StubPrograms stubs;
        stubs.add("gunzip", std::string("/bin/cat \"$2\"; ") + failure.command);
        for (const Reader& reader : readers) {
            TempDir temp;
            const std::string path = temp.file("file.gz");
            ASSERT_TRUE(writeFile(path, readFile(dataPath(reader.fixture))));
            ktGlobalMessages.clear();
            reader.read(path.c_str());
            const KtMessage* newest = ktGlobalMessages.head();
            ASSERT_NE(newest, nullptr) << reader.kind;
            EXPECT_TRUE(newest->isError()) << reader.kind;
            const std::string reason = commandFailedMessage("gunzip", "uncompress", path, failure);
            const Messages texts = globalMessages();
            EXPECT_NE(std::find(texts.begin(), texts.end(), reason), texts.end())
                << reader.kind << ": " << testing::PrintToString(texts);
        }
    }
}

}  // namespace
