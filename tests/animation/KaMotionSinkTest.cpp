#include "animation/KaMotionSinkPrivate.h"

#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Ids, value counts, the values' bits and the variable count of a motion.
std::string stateOf(const KaMotion& motion) {
    std::string state;
    for (const KaFrame* frame : motion.frames) {
        state += std::to_string(frame->id) + " " + std::to_string(frame->count) + ":";
        for (const KaVar& var : *frame) state += " " + std::to_string(std::bit_cast<std::uint32_t>(var.value));
        state += "\n";
    }
    return state + "variables " + std::to_string(motion.variableCount);
}

// Frames with ids from first on in steps of 0 to 2, or shuffled, one to
// three values each, the first telling where the frame comes from.
std::vector<KaFrame> framesOf(std::mt19937& random, int count, int first, bool shuffled, float origin) {
    std::vector<int> ids;
    for (int i = 0, id = first; i < count; ++i, id += static_cast<int>(random() % 3)) ids.push_back(id);
    if (shuffled) std::shuffle(ids.begin(), ids.end(), random);
    std::vector<KaFrame> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(ids[static_cast<std::size_t>(i)], 1 + static_cast<int>(random() % 3));
        frames.back().data[0].value = origin + static_cast<float>(i);
    }
    return frames;
}

KaMotion motionOf(const std::vector<KaFrame>& frames) {
    KaMotion motion;
    for (const KaFrame& frame : frames) motion.frames.append(new KaFrame(frame));
    motion.variableCount = 5;
    return motion;
}

// A sink that inserts puts its frames where insertFrame would put each in
// turn: into another motion (empty, in ascending order or not), and into the
// motion being read, where the frames gathered aside go in ascending order.
TEST(KaMotionSink, InsertsItsFramesWhereInsertFrameWouldOneByOne) {
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        const int kind = static_cast<int>(random() % 4);  // empty, ascending, shuffled, the motion read
        const std::vector<KaFrame> present =
            kind == 0 ? std::vector<KaFrame>() : framesOf(random, static_cast<int>(random() % 9), 1, kind == 2, 100);
        const std::vector<KaFrame> added = framesOf(random, static_cast<int>(random() % 9), 1, random() % 2 == 0, 200);

        KaMotion out = motionOf(present);
        KaMotion expected = motionOf(present);
        const KaMotion other;
        {
            KaMotionSink<&KaMotion::insertFrame> sink(out, kind == 3 ? out : other);
            for (const KaFrame& frame : added) sink.add(frame);
        }
        if (kind == 3) {
            KaMotion aside;
            for (const KaFrame& frame : added) aside.insertFrame(frame);
            for (const KaFrame* frame : aside.frames) expected.insertFrame(*frame);
        } else {
            for (const KaFrame& frame : added) expected.insertFrame(frame);
        }
        ASSERT_EQ(stateOf(out), stateOf(expected)) << round << " kind " << kind;
    }
}

}  // namespace
