/*
 * Checks the blending of one part of a motion into another, and the placing of bodies at a frame
 * or at rest. The fixture's motion has the frame id as its only value, so each value in a result
 * tells which source position it was taken from. The transitions read the motion through the track
 * and write to a separate output: the frames up to a, the blended ones, then the rest renumbered
 * to follow on. The later tests use the same model and mapping, where the value moves the hip
 * along X, to follow points and rotations between body and global space.
 */
#include "animation/KaMotionTrack.h"

#include "AnimationTestSupport.h"
#include "PoseTestSupport.h"
#include "animation/KaFrame.h"
#include "animation/kaBodyPositions.h"
#include "math/KtInterpCurve.h"
#include "math/ktMat3.h"
#include "math/ktTransform.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace pose_test;

// A motion of frames 1 to 50 whose one value is the frame id, driving tx of
// body 1.
class MotionTrackTest : public animation_test::AnimationTest {
protected:
    // The base class is set up first. The track is made last and points to the fixture's model,
    // mapping and motion, so a test that edits the motion or clears one of these pointers changes
    // what the track works on.
    void SetUp() override {
        AnimationTest::SetUp();
        addBodies(model, {{1, 0, "hip", translated(0, 1, 0)}});
        mapping.addBodyMap(newBodyMap(1, {{1, 1}}));
        mapping.variableCount = 1;
        for (int id = 1; id <= 50; ++id) motion.insertFrame(frameWith(id, {static_cast<float>(id)}));
        track = KaMotionTrack(&model, &mapping, &motion);
    }

    // Pairs each frame's id with its first value, which for a copied frame is still the id it had
    // in the source.
    static std::vector<std::pair<int, float>> framesOf(const KaMotion& m) {
        std::vector<std::pair<int, float>> frames;
        for (int i = 0; i < m.frames.count; ++i) frames.emplace_back(m.frames.data[i]->id, m.frames.data[i]->data[0].value);
        return frames;
    }

    // The track points to the three members declared before it, and members are destroyed in
    // reverse order, so it goes before they do.
    KaModel model;
    KaMapping mapping;
    KaMotion motion;
    KaMotionTrack track;
};

std::vector<std::pair<int, float>> expectedFrames(std::initializer_list<std::pair<int, float>> head, int firstId,
                                                  int lastId, int idShift) {
    std::vector<std::pair<int, float>> frames(head);
    // Only the id is shifted; the value stays the source id, as in a copied frame.
    for (int id = firstId; id <= lastId; ++id) frames.emplace_back(id + idShift, static_cast<float>(id));
    return frames;
}

TEST_F(MotionTrackTest, TransitionLengthCoversTheDistanceAtTheMeanRate) {
    struct Case {
        int a, b;
        float rateA, rateB;
        int length;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The length is the distance divided by the mean rate, plus 1: 30 at a mean of 3 gives 11, and
    // 3 at 0.5 gives 7. A rate of 0 gives the largest or smallest int by the sign of the distance,
    // and a rate that is not a number gives 0. The last case needs the distance in a type wider
    // than int.
    const Case cases[] = {{10, 40, 1, 1, 31},        {10, 40, 2, 4, 11},       {10, 10, 1, 1, 1},
                          {0, 3, 0.5f, 0.5f, 7},    {10, 40, 0, 0, INT_MAX},  {40, 10, 0, 0, INT_MIN},
                          {10, 40, nan, 1, 0},      {INT_MIN, INT_MAX, 1, 1, INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(c.length, kaTransitionLength(c.a, c.b, c.rateA, c.rateB)) << c.a << " " << c.b;
}

TEST_F(MotionTrackTest, LinearTransitionBlendsBetweenTheTwoFrames) {
    KaMotion out;
    // The count of 4 includes both ends, so there are three steps of 10 and two frames between, at
    // 20 and 30. Frame 40 becomes 13, and the rest follow with the same shift of 27.
    EXPECT_TRUE(track.transition(10, 40, 4, &out, nullptr, nullptr, nullptr));
    std::vector<std::pair<int, float>> expected = expectedFrames({}, 1, 10, 0);
    expected.emplace_back(11, 20.0f);
    expected.emplace_back(12, 30.0f);
    for (int id = 40; id <= 50; ++id) expected.emplace_back(id - 27, static_cast<float>(id));
    EXPECT_EQ(expected, framesOf(out));
}

TEST_F(MotionTrackTest, TransitionsOfOneFrameOrNoneReplaceOrCutTheSpan) {
    KaMotion cut, single, fractional;
    // A count of 0 drops both ends: frame 41 follows 9 and becomes 10.
    EXPECT_TRUE(track.transition(10, 40, 0, &cut, nullptr, nullptr, nullptr));
    std::vector<std::pair<int, float>> expectedCut = expectedFrames({}, 1, 9, 0);
    for (int id = 41; id <= 50; ++id) expectedCut.emplace_back(id - 31, static_cast<float>(id));
    EXPECT_EQ(expectedCut, framesOf(cut));

    // A count of 1 puts a single frame in place of both ends. It lies halfway, at 25, and 41
    // becomes 11.
    EXPECT_TRUE(track.transition(10, 40, 1, &single, nullptr, nullptr, nullptr));
    std::vector<std::pair<int, float>> expectedSingle = expectedFrames({}, 1, 9, 0);
    expectedSingle.emplace_back(10, 25.0f);
    for (int id = 41; id <= 50; ++id) expectedSingle.emplace_back(id - 30, static_cast<float>(id));
    EXPECT_EQ(expectedSingle, framesOf(single));

    // Between 10 and 11 the in-between frame is a blend of the two.
    EXPECT_TRUE(track.transition(10, 11, 1, &fractional, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::pair<int, float>{10, 10.5f}), framesOf(fractional)[9]);
}

TEST_F(MotionTrackTest, EaseAtTheMeanSpeedReproducesTheLinearPositions) {
    KaMotion linear, eased;
    ASSERT_TRUE(track.transition(10, 40, 7, &linear, nullptr, nullptr, nullptr));
    // Seven frames over a distance of 30 make six steps of 5. With that speed at both ends there
    // is nothing to ease, and only rounding may differ from the linear result.
    ASSERT_TRUE(track.easedTransition(10, 40, 7, &eased, nullptr, 5, 5, nullptr));
    const auto expected = framesOf(linear);
    const auto actual = framesOf(eased);
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, actual[i].first);
        EXPECT_NEAR(expected[i].second, actual[i].second, 1e-3f) << i;
    }

    // Slow at the start: the first in-between frame lies nearer to a.
    KaMotion slow;
    // Index 10 is the first frame after a. The linear transition has 15 there, and a start at
    // speed 1 must stay below it.
    ASSERT_TRUE(track.easedTransition(10, 40, 7, &slow, nullptr, 1, 1, nullptr));
    EXPECT_LT(framesOf(slow)[10].second, 15.0f);

    KaMotion forRates;
    ASSERT_TRUE(track.easedTransitionForRates(10, 40, &forRates, nullptr, nullptr, 1, 1));
    // These are the 10 frames up to a, 29 between the ends and 11 from b on. The rates of 1 give
    // the length 31, as in the first row of the length test.
    EXPECT_EQ(10 + 29 + 11, forRates.frames.count);  // n = 31
}

TEST_F(MotionTrackTest, EaseBetweenEqualFramesStaysOnTheFrame) {
    KaMotion out;
    // The count of 4 covers the ids 10 to 13. Frames 11 and 12 lie between, and 13 is frame 10
    // again, this time as b.
    ASSERT_TRUE(track.easedTransition(10, 10, 4, &out, nullptr, 1, 1, nullptr));
    const auto frames = framesOf(out);
    EXPECT_EQ((std::pair<int, float>{11, 10.0f}), frames[10]);
    EXPECT_EQ((std::pair<int, float>{12, 10.0f}), frames[11]);
    EXPECT_EQ((std::pair<int, float>{13, 10.0f}), frames[12]);
}

// Returning false asks the transition to stop. The count of calls is kept through the user
// pointer, so a test can see that no further call follows.
bool stopAtOnce(KaMotionTrack&, KaMotion&, void* calls, int) {
    ++*static_cast<int*>(calls);
    return false;
}

bool stopAtOnceWithStep(KaMotionTrack&, KaMotion&, void* calls, int, float) {
    ++*static_cast<int*>(calls);
    return false;
}

TEST_F(MotionTrackTest, ACallbackThatCancelsLeavesTheFramesUpToA) {
    KaMotion out;
    int calls = 0;
    // The frames up to a are copied before the first call and stay in the output, so a false
    // result does not mean that the output is empty.
    EXPECT_FALSE(track.transition(10, 40, 4, &out, nullptr, stopAtOnce, &calls));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(expectedFrames({}, 1, 10, 0), framesOf(out));

    KaMotion withLength;
    EXPECT_FALSE(track.transitionWithLength(10, 40, &withLength, nullptr, stopAtOnceWithStep, 4, &calls));
    EXPECT_EQ(2, calls);
    EXPECT_EQ(10, withLength.frames.count);
}

TEST_F(MotionTrackTest, TransitionWithLengthTakesLengthMinusOneSteps) {
    KaMotion out;
    // The step is 30 / (4 - 1) = 10, giving 20, 30 and 40. The end position is thus one of the
    // steps made here, and copying goes on from 41, which becomes 14.
    EXPECT_TRUE(track.transitionWithLength(10, 40, &out, nullptr, nullptr, 4, nullptr));
    std::vector<std::pair<int, float>> expected = expectedFrames({}, 1, 10, 0);
    expected.emplace_back(11, 20.0f);
    expected.emplace_back(12, 30.0f);
    expected.emplace_back(13, 40.0f);
    for (int id = 41; id <= 50; ++id) expected.emplace_back(id - 27, static_cast<float>(id));
    EXPECT_EQ(expected, framesOf(out));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // None of these lengths can be turned into an int, so they have to be refused before any
    // conversion.
    for (const float length : {nan, std::numeric_limits<float>::infinity(), 5e9f}) {
        KaMotion refused;
        EXPECT_FALSE(track.transitionWithLength(10, 40, &refused, nullptr, nullptr, length, nullptr)) << length;
    }
}

TEST_F(MotionTrackTest, ATransitionLengthBeyondAMotionIsRefusedBeforeAnythingIsMade) {
    const std::string message =
        "Unable to make the transition: its length must be a positive number of at most 10000000 frames.";
    struct Case {
        const char* name;
        std::function<bool(KaMotionTrack&, KaMotion&)> run;
    };
    const Case cases[] = {
        {"rates summing to 0", [](KaMotionTrack& t, KaMotion& out) {
             // The mean rate is 0, which makes the length the largest int, far over the limit.
             return t.easedTransitionForRates(10, 40, &out, nullptr, nullptr, 1, -1);
         }},
        {"tiny rates", [](KaMotionTrack& t, KaMotion& out) {
             return t.easedTransitionForRates(10, 40, &out, nullptr, nullptr, 1e-30f, 1e-30f);
         }},
        {"backwards", [](KaMotionTrack& t, KaMotion& out) {
             return t.easedTransitionForRates(40, 10, &out, nullptr, nullptr, 1, 1);
         }},
        {"short backwards, cut to no frames", [](KaMotionTrack& t, KaMotion& out) {
             // The distance of -40 at a rate of 30 is cut to -1, and adding 1 gives 0.
             // transition() accepts a count of 0 as a plain cut, so the direction has to be
             // checked apart from the count.
             return t.easedTransitionForRates(50, 10, &out, nullptr, nullptr, 30, 30);
         }},
        {"short backwards, cut to one frame", [](KaMotionTrack& t, KaMotion& out) {
             // Here -8 at a rate of 30 is cut to 0, and adding 1 gives 1, which alone would look
             // like a valid transition of one frame.
             return t.easedTransitionForRates(10, 2, &out, nullptr, nullptr, 30, 30);
         }},
        {"backwards at negative rates", [](KaMotionTrack& t, KaMotion& out) {
             // The two signs cancel to a length of 31, and the transition is still refused.
             return t.easedTransitionForRates(40, 10, &out, nullptr, nullptr, -1, -1);
         }},
        {"negative rates, cut to no frames", [](KaMotionTrack& t, KaMotion& out) {
             // The distance 1 at a rate of -1 gives -1, and adding 1 gives 0, again a count that
             // transition() would take.
             return t.easedTransitionForRates(10, 11, &out, nullptr, nullptr, -1, -1);
         }},
        {"rate not a number", [](KaMotionTrack& t, KaMotion& out) {
             // The length for such a rate is 0, as the length test shows, and must not be taken
             // for a cut.
             return t.easedTransitionForRates(10, 40, &out, nullptr, nullptr, std::nanf(""), 1);
         }},
        {"length above the limit", [](KaMotionTrack& t, KaMotion& out) {
             return t.transitionWithLength(10, 40, &out, nullptr, nullptr, 2e7f, nullptr);
         }},
        {"length 0", [](KaMotionTrack& t, KaMotion& out) {
             return t.transitionWithLength(10, 40, &out, nullptr, nullptr, 0, nullptr);
         }},
        {"frame count above the limit", [](KaMotionTrack& t, KaMotion& out) {
             return t.transition(10, 40, kaMaxFrameId + 1, &out, nullptr, nullptr, nullptr);
         }},
    };
    for (const Case& c : cases) {
        // The messages are cleared for each case, so the comparison sees just the one this case
        // adds.
        ktGlobalMessages.clear();
        KaMotion out;
        EXPECT_FALSE(c.run(track, out)) << c.name;
        EXPECT_EQ(animation_test::globalMessages(), (animation_test::Messages{message})) << c.name;
        EXPECT_EQ(out.frames.count, 0) << c.name;
    }
}

TEST_F(MotionTrackTest, TransitionsRefuseTheirOwnMotionAndMissingFrames) {
    // The output must not be the motion being read. The call is refused before any frame is added.
    EXPECT_FALSE(track.transition(10, 40, 4, &motion, nullptr, nullptr, nullptr));
    EXPECT_EQ(50, motion.frames.count);

    // Frame 20 is the first position between the ends, and its id is left as a gap. The transition
    // fails there, when the ten frames up to a are already in the output.
    motion.deleteFrame(20, false);
    KaMotion out;
    EXPECT_FALSE(track.transition(10, 40, 4, &out, nullptr, nullptr, nullptr));
    EXPECT_EQ(10, out.frames.count);

    KaMotionTrack empty;
    EXPECT_FALSE(empty.transition(10, 40, 4, &out, nullptr, nullptr, nullptr));
    EXPECT_FALSE(track.transition(INT_MAX - 1, INT_MAX, 4, &out, nullptr, nullptr, nullptr));
}

TEST_F(MotionTrackTest, FrameAtPositionFollowsTheCurve) {
    KtDArray<float> samples;
    samples.append(1);     // u(0) = 0
    samples.append(0.75f); // u(0.5) = 0.25
    samples.append(0);     // u(1) = 1
    const KtInterpFloatArrayCurve curve(samples);
    KaFrame out;
    // The curve is at 0.75 halfway along, which stands for a quarter of the way: 10 + 0.25 * 20 =
    // 15. This falls on a frame, so the result has its id and value.
    ASSERT_TRUE(kaFrameAtPosition(out, motion, mapping, 10, 30, &curve, 0.5f));
    EXPECT_EQ(15, out.id);
    EXPECT_EQ(15, out.data[0].value);
    // Without a curve the way is linear. Position 10.25 lies between two frames, so the values are
    // blended and the id is that of the lower one.
    ASSERT_TRUE(kaFrameAtPosition(out, motion, mapping, 10, 11, nullptr, 0.25f));
    EXPECT_EQ(10, out.id);
    EXPECT_EQ(10.25f, out.data[0].value);

    KaFrame untouched = frameWith(77, {1});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(kaFrameAtPosition(untouched, motion, mapping, 10, 30, nullptr, nan));
    EXPECT_FALSE(kaFrameAtPosition(untouched, motion, mapping, 10, 30, nullptr, 1e30f));
    // Position 50.5 needs frame 51, which the motion does not have. As with the refused positions
    // above, the output frame keeps its content.
    EXPECT_FALSE(kaFrameAtPosition(untouched, motion, mapping, 50, 51, nullptr, 0.5f));
    EXPECT_EQ(77, untouched.id);
}

TEST_F(MotionTrackTest, FrameRangesAndShiftsCopyInIdOrder) {
    KaMotion out;
    // The result is the id of the source's next frame after the range, or -1 when none follows. In
    // the sparse motion below it is 9, not the 6 that would follow the last copied id.
    EXPECT_EQ(4, kaAppendFrameRange(out, motion, 2, 3));
    EXPECT_EQ(-1, kaAppendFrameRange(out, motion, 49, 100));
    EXPECT_EQ((std::vector<int>{2, 3, 49, 50}), frameIds(out));

    KaMotion sparse, shifted;
    addFrames(sparse, {frameWith(3, {3}), frameWith(5, {5}), frameWith(9, {9})});
    EXPECT_EQ(9, kaAppendFrameRange(shifted, sparse, 4, 8));  // 4 has no frame: copying starts at 5
    int from = 3;
    int to = 100;
    // The first copy gets the id 100 and the gaps are kept: 3, 5 and 9 become 100, 102 and 106.
    // The start id is passed by reference and becomes -1 once the source is used up.
    kaAppendShiftedFrames(from, sparse, to, shifted);
    EXPECT_EQ((std::vector<int>{5, 100, 102, 106}), frameIds(shifted));
    EXPECT_EQ(-1, from);

    // Into the motion it reads, the copies follow once it has been read.
    int self = 3;
    int selfTo = 20;
    kaAppendShiftedFrames(self, sparse, selfTo, sparse);
    EXPECT_EQ((std::vector<int>{3, 5, 9, 20, 22, 26}), frameIds(sparse));

    // Ids that would leave the range of int end the copy.
    KaMotion high;
    int at = 3;
    int highTo = INT_MAX - 1;
    // Frame 3 still fits, at one below the largest int. Frame 5 would need an id two higher, so
    // only one frame is copied.
    kaAppendShiftedFrames(at, sparse, highTo, high);
    EXPECT_EQ((std::vector<int>{INT_MAX - 1}), frameIds(high));
}

TEST_F(MotionTrackTest, FrameIdsAndFrameRate) {
    EXPECT_EQ(1, track.firstFrameId());
    EXPECT_EQ(50, track.lastFrameId());
    EXPECT_EQ(11, track.nextFrameId(10));
    EXPECT_EQ(-1, track.nextFrameId(50));
    const KaMotionTrack empty;
    EXPECT_EQ(-1, empty.firstFrameId());
    EXPECT_EQ(-1, empty.nextFrameId(3));

    track.frameRate = 12;
    motion.setTag(KtStr("FRAME_RATE"), KtStr("fast"));
    // The tag does not read as a number, so the rate of 12 stays. Only a missing motion, as below,
    // resets it to -1.
    track.updateFrameRate();
    EXPECT_EQ(12, track.frameRate);
    motion.setFrameRate(30);
    track.updateFrameRate();
    EXPECT_EQ(30, track.frameRate);
    track.motion = nullptr;
    track.updateFrameRate();
    EXPECT_EQ(-1, track.frameRate);
}

TEST_F(MotionTrackTest, PlacementScalesThenRotatesThenTranslates) {
    track.translation[0] = 1;
    track.translation[1] = 2;
    track.translation[2] = 3;
    track.scale[0] = track.scale[1] = track.scale[2] = 2;
    KtCoordSystem placement;
    track.placement(placement);
    const float point[3] = {1, 0, 0};
    float moved[3];
    // The point (1, 0, 0) is scaled to (2, 0, 0) and then moved by (1, 2, 3). If the move came
    // first, it would be doubled as well.
    ktMat4TransformPoint(moved, point, placement);
    EXPECT_EQ((std::vector<float>{3, 2, 3}), std::vector<float>(moved, moved + 3));

    // The angle is in radians, a quarter turn about Z. The scaled point (2, 0, 0) turns to (0, 2,
    // 0) and moves to (1, 4, 3).
    track.rotation[2] = 1.5707964f;
    track.placement(placement);
    ktMat4TransformPoint(moved, point, placement);
    EXPECT_NEAR(1, moved[0], 1e-6f);
    EXPECT_NEAR(4, moved[1], 1e-6f);
    EXPECT_NEAR(3, moved[2], 1e-6f);
}

TEST_F(MotionTrackTest, BodyGlobalAtAFrameOfTheMotion) {
    KtCoordSystem global;
    track.bodyGlobal(global, 1, 5);
    EXPECT_TRUE(coordSystemsNear(translated(5, 1, 0), global));
    // A missing frame or an unknown body gives the identity, so a caller can't tell it from a body
    // that stands at the origin. Without a mapping, below, the body is placed at rest.
    track.bodyGlobal(global, 1, 500);
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, global));
    track.bodyGlobal(global, 99, 5);
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, global));
    track.mapping = nullptr;
    track.bodyGlobal(global, 1, 5);
    EXPECT_TRUE(coordSystemsNear(translated(0, 1, 0), global));
}

// --- Body positions ---------------------------------------------------------------------

TEST_F(MotionTrackTest, ScaledGlobalsIncludeEachBodysScale) {
    model.addBody(2, 1, "knee", translated(0, 0, 2));
    // The hip is at index 1 and the knee, just added as its child, at index 2. The scale is set on
    // the parent to show that it carries over to the child.
    model.bodies.data[1]->scaleFactor = 2;
    const KaFrame& frame = *motion.frame(3);  // hip moves 3 along X
    KtCoordSystem global;
    kaScaledBodyGlobalAtFrame(global, frame, mapping, model.bodies.data[2]);
    KtPoint origin;
    kaBodyPointToGlobalAtFrame(origin, frame, mapping, model.bodies.data[2], KtPoint{});
    // The knee's origin (0, 0, 2) is scaled by the hip, moved by its motion
    // and placed at its rest position.
    EXPECT_NEAR(3, origin.x, 1e-6f);
    EXPECT_NEAR(1, origin.y, 1e-6f);
    EXPECT_NEAR(4, origin.z, 1e-6f);
    // The scale must not reach the last element of the matrix, or the points transformed with it
    // would be divided by it.
    EXPECT_EQ(1, global.m[15]);

    KtPoint back;
    // The way back has to undo the scale as well as the moves, so the knee's origin returns to
    // zero within rounding.
    kaGlobalPointToBodyAtFrame(back, frame, mapping, model.bodies.data[2], origin);
    EXPECT_NEAR(0, back.x, 1e-5f);
    EXPECT_NEAR(0, back.y, 1e-5f);
    EXPECT_NEAR(0, back.z, 1e-5f);
}

TEST_F(MotionTrackTest, PointsAndRotationsAtRest) {
    KtCoordSystem turned = translated(0, 1, 0);
    ktMat4RotateZ(turned, 1.5707964f);
    model.addBody(2, 1, "knee", turned);
    const KaBody* knee = model.bodies.data[2];
    KtPoint global;
    // The knee turns (1, 0, 0) to (0, 1, 0). Its own offset and that of the hip each add 1 along
    // Y, which makes 3.
    kaBodyPointToGlobalAtRest(global, knee, KtPoint{1, 0, 0});
    EXPECT_NEAR(0, global.x, 1e-6f);
    EXPECT_NEAR(3, global.y, 1e-6f);
    KtPoint local;
    kaGlobalPointToBodyAtRest(local, knee, global);
    EXPECT_NEAR(1, local.x, 1e-6f);
    EXPECT_NEAR(0, local.y, 1e-6f);

    float rotation[9], inBody[9];
    ktMat4GetRotation(turned, rotation);
    // The hip is not turned, so the knee's rotation is also its global one, and seen from the knee
    // it is the identity. At a frame the result is the same, because the motion only moves the
    // hip.
    kaGlobalRotationToBodyAtRest(inBody, knee, rotation);
    EXPECT_TRUE(matricesNear(ktMat3Identity, inBody, 9, 1e-6f));
    kaGlobalRotationToBodyAtFrame(inBody, *motion.frame(1), mapping, knee, rotation);
    EXPECT_TRUE(matricesNear(ktMat3Identity, inBody, 9, 1e-6f));
}

TEST_F(MotionTrackTest, BodyMotionComesFromTheBodyMapOnly) {
    KtCoordSystem m;
    kaBodyMotionAtFrame(m, *motion.frame(4), mapping, model.bodies.data[1]);
    // The motion alone is (4, 0, 0), without the rest position (0, 1, 0) that bodyGlobal adds.
    EXPECT_TRUE(coordSystemsNear(translated(4, 0, 0), m, 0));
    // The fixture maps only body 1, so this body has no motion and gets the identity.
    kaBodyMotionAtFrame(m, *motion.frame(4), mapping, model.bodies.data[0]);
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, m, 0));

    KtCoordSystem start = translated(0, 0, 1);
    // The transforms are applied on top of the matrix passed in, so its offset of 1 along Z stays.
    // kaMotionMatrixAtFrame gives the motion alone and replaces what the matrix held.
    kaApplyTransformsAtFrame(start, *motion.frame(2), KaReadOnlyBodyMapWrapper(mapping.findBodyMap(1), nullptr));
    EXPECT_TRUE(coordSystemsNear(translated(2, 0, 1), start, 0));
    kaMotionMatrixAtFrame(m, *motion.frame(2), KaReadOnlyBodyMapWrapper(mapping.findBodyMap(1), nullptr));
    EXPECT_TRUE(coordSystemsNear(translated(2, 0, 0), m, 0));
}

}  // namespace
