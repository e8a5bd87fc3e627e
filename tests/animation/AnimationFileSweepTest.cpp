// The readers of the mapping, scaling and motion files swept over cut and
// corrupted files; includes stay unresolved, so no other file is read.
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaScaling.h"
#include "support/ReaderSweep.h"

#include <sstream>

namespace {

TEST(AnimationFileSweep, CutAndCorruptedMappingFilesReadOrFailWithAnError) {
    figmerge_test::sweepReader("animation/two-bodies.map", [](const std::string& text) {
        std::istringstream in(text);
        // Each text gets a new mapping, so records left by a read that stopped halfway cannot
        // carry over into the next one.
        KaMapping mapping;
        mapping.read(in, false);
    });
}

TEST(AnimationFileSweep, CutAndCorruptedScalingFilesReadOrFailWithAnError) {
    for (const char* fixture : {"animation/two-bodies.scl", "animation/hand-written.scl"}) {
        figmerge_test::sweepReader(fixture, [](const std::string& text) {
            std::istringstream in(text);
            KaScaling scaling;
            const bool read = scaling.read(in, false);
            // Checked both ways: false with no error pending fails here, and so does true with one
            // pending. An error left over from before the read would make a good read fail too.
            EXPECT_EQ(read, !ktErrorPending()) << "the result and the messages disagree";
        });
    }
}

TEST(AnimationFileSweep, CutAndCorruptedMotionFilesReadOrFailWithAnError) {
    for (const char* fixture : {"animation/tagged.mot", "animation/tagged.bmot", "animation/two-frames.bmot"}) {
        figmerge_test::sweepReader(fixture, [](const std::string& text) {
            std::istringstream in(text);
            KaMotion motion;
            // The reader gets the stream alone, without the file name, so .mot and .bmot texts
            // take the same call and only their content can tell them apart.
            motion.read(in);
        });
    }
    // Swept apart from the loop, whose lambda calls read and not readPrediction.
    figmerge_test::sweepReader("animation/pose.prd", [](const std::string& text) {
        std::istringstream in(text);
        KaMotion motion;
        motion.readPrediction(in, true);
    });
}

}  // namespace
