/*
 * Exercises the routines that turn poses and motions into frame values: solving one body's
 * variables, converting a motion between models or between mappings, smoothing between keys and
 * resampling to another rate. The pose tests run a round trip: a pose is solved into a KaFrame,
 * the frame is evaluated again, and the resulting matrices are compared within a tolerance. The
 * other tests compare frame ids and values with figures worked out by hand. Failures are observed
 * through the global message list and ktErrorPending(), which is shared state, so a test that
 * provokes several messages clears the list between steps.
 */
#include "animation/kaMotionConversion.h"

#include "AnimationTestSupport.h"
#include "PoseTestSupport.h"
#include "animation/kaFrameEvaluation.h"
#include "math/ktMat3.h"
#include "math/ktTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace pose_test;
using animation_test::globalMessages;
using animation_test::Messages;

class MotionConversionTest : public animation_test::AnimationTest {};

// Written as a float so that half and quarter turns are built from the same value that the
// expectations compare against.
constexpr float kPi = 3.1415927f;

// The first flag turns on the comparison of the reached pose with the desired one, and the second
// makes a mismatch count as failure. The tests that pass {true, false, 0.1f} or a default
// KaSolveOptions show the difference: the former still reports but carries on, the latter does not
// compare at all.
KaSolveOptions checked() { return KaSolveOptions{true, true, 0.1f}; }

// --- Solving one body -------------------------------------------------------------------

TEST_F(MotionConversionTest, SolveReachesAPoseTheBodyMapCanTake) {
    // The test owns the map through the unique_ptr, while viewOf only gets a reference to it, so
    // the map has to stay alive for both the solve and the evaluation.
    std::unique_ptr<KaUnlockedBodyMap> map(newSixChannelMap(1, 1));
    KtCoordSystem desired = ktMat4Identity;
    ktMat4RotateX(desired, 0.3f);
    ktMat4RotateY(desired, -0.5f);
    ktMat4RotateZ(desired, 1.1f);
    // The translation is written straight into the matrix after the three rotations, so no later
    // rotation can alter it.
    desired.m[12] = 1;
    desired.m[13] = -2;
    desired.m[14] = 3;
    KaFrame frame = frameWith(1, {0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(kaSolveTransformVariables(desired, frame, viewOf(*map), nullptr, checked(), 0.01f));
    KtCoordSystem achieved;
    // Poses are compared rather than variables, because several sets of Euler angles describe the
    // same rotation and the solver is free to pick one of them.
    kaCoordSystemAtFrame(achieved, frame, viewOf(*map));
    EXPECT_TRUE(coordSystemsNear(desired, achieved, 1e-5f));
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(MotionConversionTest, SolveWithOnlyAZRotationPutsTheWholeTurnOnZ) {
    // rx and ry are undriven; however the Euler angles come out, the
    // achieved rotation must be the half turn about Z.
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 1}, {2, 2}, {3, 3}, {6, 4}, {5, 0}, {4, 0}}));
    // These angles all exceed a quarter turn in size. There a turn of a about Z can also be
    // written as half turns about X and Y plus a - pi about Z. With rx and ry undriven, that
    // second form would lose its half turns and leave Z wrong by pi, so the solver has to settle
    // on the form with zero X and Y.
    for (const float angle : {kPi, 3.0f, -3.0f, 2.0f, -1.8f}) {
        float desired[9];
        ktMat3Copy(desired, ktMat3Identity);
        ktMat3RotateZ(desired, angle);
        const float translation[3] = {0, 0, 0};
        KaFrame frame = frameWith(1, {0, 0, 0, 0});
        EXPECT_TRUE(kaSolveTransformVariables(desired, translation, frame, viewOf(*map), nullptr, checked(), 0.01f))
            << angle;
        float achieved[9];
        // The matrix is checked and not the stored angle, since pi and -pi are equally good
        // answers for the first case.
        kaRotationMatrixAtFrame(achieved, frame, viewOf(*map));
        EXPECT_TRUE(matricesNear(desired, achieved, 9, 1e-5f)) << angle;
    }
}

TEST_F(MotionConversionTest, SolveStoresTranslationsInTheAxesLeftByEarlierRotations) {
    // Channel order matters here: the Z rotation comes first, so the translations after it are
    // measured along axes that have already turned.
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{6, 1}, {1, 2}, {2, 3}, {3, 4}}));
    KtCoordSystem desired = ktMat4Identity;
    ktMat4RotateZ(desired, kPi / 2);
    // After a quarter turn about Z the body's x axis points along the parent's y, and its y axis
    // along the parent's -x. Reaching (1, 0, 0) therefore takes 0 along the turned x and -1 along
    // the turned y, which is why the third value is expected to be -1.
    desired.m[12] = 1;
    KaFrame frame = frameWith(1, {0, 0, 0, 0});
    EXPECT_TRUE(kaSolveTransformVariables(desired, frame, viewOf(*map), nullptr, KaSolveOptions{}, 0.1f));
    EXPECT_NEAR(kPi / 2, frame.data[0].value, 1e-6f);
    EXPECT_NEAR(0, frame.data[1].value, 1e-6f);
    EXPECT_NEAR(-1, frame.data[2].value, 1e-6f);
    KtCoordSystem achieved;
    kaCoordSystemAtFrame(achieved, frame, viewOf(*map));
    EXPECT_TRUE(coordSystemsNear(desired, achieved, 1e-6f));
}

TEST_F(MotionConversionTest, SolveWithoutCheckingSucceedsEvenWhenThePoseIsOutOfReach) {
    // With a single Z rotation channel, a turn about X has nowhere to go. The closest frame keeps
    // all three angles at 0, one radian away from the request.
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{6, 1}}));
    float desired[9];
    ktMat3Copy(desired, ktMat3Identity);
    ktMat3RotateX(desired, 1);
    const float translation[3] = {0, 0, 0};
    KaFrame frame = frameWith(1, {0});
    // Default options skip the comparison, so success here means that the solve ran, not that the
    // pose was reached.
    EXPECT_TRUE(kaSolveTransformVariables(desired, translation, frame, viewOf(*map), nullptr, KaSolveOptions{}, 0.1f));
    EXPECT_TRUE(globalMessages().empty());

    // The same request with checking on fails, and reports both the size of the error and the two
    // sets of angles.
    EXPECT_FALSE(kaSolveTransformVariables(desired, translation, frame, viewOf(*map), nullptr, checked(), 0.1f));
    EXPECT_EQ((Messages{"Rotation would be off by 1 radians.\n", "Desired angles = 1,0,0\nModified angles = 0,0,0\n"}),
              globalMessages());
}

TEST_F(MotionConversionTest, SolveReportsATranslationItCannotStore) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 1}, {2, 2}}));
    // Variable 1 drives the x translation. Locking it makes the solver leave the frame's 0 in
    // place, while variable 2 is free and still takes 0.5. The remaining error is 5 along x, far
    // above the tolerance of 0.1.
    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids.insert(1);
    const float translation[3] = {5, 0.5f, 0};
    KaFrame frame = frameWith(1, {0, 0});
    // The locked set reaches the solver through the view of the body map, not as an argument of
    // its own.
    EXPECT_FALSE(kaSolveTransformVariables(ktMat3Identity, translation, frame, viewOf(*map, &locked), nullptr,
                                           checked(), 0.1f));
    EXPECT_EQ((Messages{"Desired translation: 5,0.5,0\nActual translation: 0,0.5,0", "Translation would be off by 5 inches."}),
              globalMessages());
}

TEST_F(MotionConversionTest, SolveCountsAPoseThatIsNotANumberAsOff) {
    std::unique_ptr<KaUnlockedBodyMap> map(newSixChannelMap(1, 1));
    // A comparison such as error > tolerance is false when the error is NaN, so a check written
    // that way would accept this pose. The test demands that a NaN in the rotation or translation
    // is treated as out of tolerance.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float desired[9];
    ktMat3Copy(desired, ktMat3Identity);
    desired[4] = nan;
    const float translation[3] = {nan, 0, 0};
    KaFrame frame = frameWith(1, {0, 0, 0, 0, 0, 0});
    // Without checking, even a NaN pose counts as solved, in line with the rule that unchecked
    // solves report success.
    EXPECT_TRUE(kaSolveTransformVariables(desired, translation, frame, viewOf(*map), nullptr, KaSolveOptions{}, 0.1f));
    EXPECT_FALSE(kaSolveTransformVariables(desired, translation, frame, viewOf(*map), nullptr, checked(), 0.1f));
    ASSERT_FALSE(globalMessages().empty());
    EXPECT_TRUE(ktErrorPending());
}

// --- Converting between models --------------------------------------------------------------

// Source: hip (1) at (0, 1, 0) with knee (2) at (0, 0, 2) below it, each with
// six channels (variables 1-6 and 7-12). Target: the same bodies under
// other ids (hip 5, knee 3) and variables (knee 1-6, hip 7-12).
class ModelConversion : public MotionConversionTest {
protected:
    // The ids and the variable blocks differ between the two models on purpose: a conversion that
    // matched bodies by id, or copied values by position, would put hip values on the knee. Names
    // are the one thing the models share. In the target the child has the lower id and comes first
    // in the mapping, so id order is not parent-before-child order either.
    void SetUp() override {
        MotionConversionTest::SetUp();
        addBodies(source, {{1, 0, "hip", translated(0, 1, 0)}, {2, 1, "knee", translated(0, 0, 2)}});
        addBodies(target, {{5, 0, "hip", translated(0, 1, 0)}, {3, 5, "knee", translated(0, 0, 2)}});
        sourceMapping.addBodyMap(newSixChannelMap(1, 1));
        sourceMapping.addBodyMap(newSixChannelMap(2, 7));
        sourceMapping.variableCount = 12;
        targetMapping.addBodyMap(newSixChannelMap(3, 1));
        targetMapping.addBodyMap(newSixChannelMap(5, 7));
        targetMapping.variableCount = 12;
        // Frame 1 holds the rest pose, with every variable 0. Frame 2 moves and turns both bodies,
        // so the knee's global pose depends on the hip's as well as on its own channels.
        addFrames(motion, {frameWith(1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                           frameWith(2, {1, 0, 0.5f, 0.3f, 0.2f, -0.1f, 0, 0.5f, 0, 0.7f, 0, 0.4f})});
    }

    // Fixes the arguments that the tests do not vary and leaves the three switches and the solve
    // options open. With the default options, poses are not checked for accuracy.
    void convert(KaMotion& out, bool restRelative, bool onlyMoving, bool warnings, KaSolveOptions options = {}) {
        kaConvertMotionBetweenModels(out, source, sourceMapping, motion, target, targetMapping, 1.0f, restRelative,
                                     onlyMoving, options, 0.1f, warnings);
    }

    KaModel source, target;
    KaMapping sourceMapping, targetMapping;
    KaMotion motion;
};

TEST_F(ModelConversion, EveryTargetBodyTakesItsCounterpartsGlobalPose) {
    // Tags and timecode are not part of the pose, so they have to be carried over separately;
    // frame 2 gets both to show that they survive.
    KaTagValueList::set(motion.frames.data[1]->tags, KtStr("take"), KtStr("7"));
    motion.frames.data[1]->setTimecode(KtStr("master"), 4321, 0.5f);
    KaMotion out;
    convert(out, false, false, false);
    EXPECT_TRUE(globalMessages().empty());
    ASSERT_EQ((std::vector<int>{1, 2}), frameIds(out));
    for (int f = 0; f < 2; ++f) {
        const KaFrame& converted = *out.frames.data[f];
        EXPECT_EQ(12, converted.count);
        for (const char* name : {"hip", "knee"}) {
            KtCoordSystem expected, actual;
            // Each side is evaluated with its own model and mapping, and the body is looked up by
            // name in each, because the ids do not agree.
            kaBodyGlobalAtFrame(expected, source.findBodyByName(name), sourceMapping, *motion.frames.data[f]);
            kaBodyGlobalAtFrame(actual, target.findBodyByName(name), targetMapping, converted);
            EXPECT_TRUE(coordSystemsNear(expected, actual, 1e-5f)) << name << " frame " << f;
        }
    }
    EXPECT_EQ("take \"7\"", animation_test::text(KaTagValueList::format(out.frames.data[1]->tags, false)));
    EXPECT_FALSE(out.frames.data[1]->noMasterTimecode);
    EXPECT_EQ(4321u, out.frames.data[1]->masterTimecode);
    EXPECT_EQ(0.5f, out.frames.data[1]->subframe);
}

TEST_F(ModelConversion, RestRelativeGivesTheTargetItsOwnRestOrientation) {
    // The target hip rests turned a quarter about Y; the source's rest pose
    // leaves it so. The knees sit at the hips' origins, so that the turn
    // does not move them.
    source.bodies.data[2]->coordSystem = ktMat4Identity;
    // At its usual offset of 2 along z, the target knee would be swung round to lie along x by the
    // turned hip. The origins of the two knees would then differ, and a rest-relative conversion
    // refuses that.
    target.bodies.data[3]->coordSystem = ktMat4Identity;
    KtCoordSystem turned = translated(0, 1, 0);
    // The hip's offset lies along the Y axis, so turning about Y changes its orientation and
    // leaves its origin at (0, 1, 0).
    ktMat4RotateY(turned, kPi / 2);
    target.bodies.data[5]->coordSystem = turned;
    KaMotion out;
    convert(out, true, false, false);
    ASSERT_TRUE(globalMessages().empty());
    ASSERT_EQ(2, out.frames.count);
    // Source frame 1 is the rest pose, so relative to rest nothing has turned and the target stays
    // at its own rest pose, all zeros. Copying global orientation instead would need a quarter
    // turn back on the target hip.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(0, out.frames.data[0]->data[i].value, 1e-5f) << i;
}

TEST_F(ModelConversion, AMissingBodyIsAnErrorOrAWarning) {
    // The foot exists and is mapped in the source alone. Its variable is number 13, so both frames
    // and the motion's own count are widened to match.
    source.addBody(4, 2, "foot", translated(0, 0, 1));
    sourceMapping.addBodyMap(newBodyMap(4, {{1, 13}}));
    sourceMapping.variableCount = 13;
    for (KaFrame* frame : {motion.frames.data[0], motion.frames.data[1]}) frame->setValueCount(13);
    motion.variableCount = 13;
    KaMotion out;
    convert(out, false, false, false);
    EXPECT_EQ((Messages{"Body foot exists in the source but does not exist in the target."}), globalMessages());
    EXPECT_EQ(0, out.frames.count);
    EXPECT_TRUE(ktErrorPending());

    ktGlobalMessages.clear();
    // With warnings on, the text is the same but no error is pending, and the bodies that do have
    // counterparts are converted. The first attempt added no frames to out, so the 2 counted here
    // come from this call.
    convert(out, false, false, true);
    EXPECT_EQ((Messages{"Body foot exists in the source but does not exist in the target."}), globalMessages());
    EXPECT_FALSE(ktErrorPending());
    EXPECT_EQ(2, out.frames.count);

    // Only moving bodies count: the foot never moves, so it is not missed.
    ktGlobalMessages.clear();
    KaMotion moving;
    convert(moving, false, true, false);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(2, moving.frames.count);

    // Variable ids start at 1, so index 12 is variable 13, the foot's x translation. It now
    // differs between the frames, so the foot counts as moving, and the message says that it has
    // motion instead of merely that it exists.
    motion.frames.data[1]->data[12].value = 1;
    convert(moving, false, true, false);
    EXPECT_EQ((Messages{"Body foot has motion in the source but does not exist in the target."}), globalMessages());
}

TEST_F(ModelConversion, ABodyTheTargetDoesNotMapStopsTheConversion) {
    // The knee stays in the target model and loses only its body map, so this is a different
    // failure from a missing body and has its own message.
    targetMapping.removeBodyMap(3);
    KaMotion out;
    convert(out, false, false, false);
    EXPECT_EQ((Messages{"Body knee is mapped in the source but is not mapped in the target."}), globalMessages());
    EXPECT_EQ(0, out.frames.count);
}

TEST_F(ModelConversion, ASourceBodyIdBeyondTheSourceModelStopsTheChecks) {
    // No body 9 exists in the source model, so there is nothing to look up a name from. Exactly
    // one message is expected: the checks end at this point.
    sourceMapping.addBodyMap(newBodyMap(9, {{1, 1}}));
    KaMotion out;
    convert(out, false, false, false);
    EXPECT_EQ((Messages{"The source dof specifies a body id (9) that doesn't exist in the source model."}),
              globalMessages());
    EXPECT_EQ(0, out.frames.count);
}

TEST_F(ModelConversion, OriginsAreComparedOnlyRelativeToRest) {
    // The target knee now rests at 0+0, 1+0, 0+3 = (0, 1, 3), against (0, 1, 2) in the source.
    // With global poses this does no harm, because the knee's translation channels take up the
    // difference. Relative to rest there is no such correction, so the mismatch is an error.
    target.bodies.data[3]->coordSystem = translated(0, 0, 3);
    KaMotion out;
    convert(out, false, false, false);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(2, out.frames.count);

    KaMotion relative;
    convert(relative, true, false, false);
    EXPECT_EQ((Messages{"The origin of body knee is not in the same position in the source and target models.",
                        "The source body has a global position of [ 0  1  2 ], but the target body has a global "
                        "position of [ 0  1  3 ]\n"}),
              globalMessages());
    EXPECT_EQ(0, relative.frames.count);
}

TEST_F(ModelConversion, AFrameThatCannotBePosedEndsTheConversion) {
    // The target knee can only turn about Z; frame 2 turns the source knee
    // about X as well.
    targetMapping.removeBodyMap(3);
    targetMapping.addBodyMap(newBodyMap(3, {{1, 1}, {2, 2}, {3, 3}, {6, 4}}));
    KaMotion out;
    // Frame 1 is all zeros and within reach of the reduced map, so it is converted and kept. The
    // conversion ends at frame 2, without undoing what it has already added.
    convert(out, false, false, false, checked());
    // The solver may add details of its own after these two messages, so a minimum is checked
    // rather than the full list.
    ASSERT_GE(globalMessages().size(), 2u);
    EXPECT_EQ("Could not convert frame 2", globalMessages()[0]);
    EXPECT_EQ("Couldn't accurately set the position of body knee", globalMessages()[1]);
    EXPECT_EQ((std::vector<int>{1}), frameIds(out));

    ktGlobalMessages.clear();
    KaMotion lenient;
    // The mismatch is still reported, but it is not an error, so there is no "Could not convert"
    // message first and frame 2 is kept in its inexact pose.
    convert(lenient, false, false, false, KaSolveOptions{true, false, 0.1f});
    EXPECT_FALSE(ktErrorPending());
    EXPECT_EQ("Couldn't accurately set the position of body knee", globalMessages()[0]);
    EXPECT_EQ((std::vector<int>{1, 2}), frameIds(lenient));
}

TEST_F(ModelConversion, AMotionConvertedIntoItselfGainsTheNewFramesOnce) {
    // The target is rebuilt with the source's ids so that the one mapping can serve both sides.
    target = KaModel();
    addBodies(target, {{1, 0, "hip", translated(0, 1, 0)}, {2, 1, "knee", translated(0, 0, 2)}});
    // The motion is both input and output. A loop that ran over the growing frame list would
    // convert its own results again; two source frames must yield exactly two new ones. The new
    // frames are placed by id, and a frame with the same id is kept beside them, not replaced.
    kaConvertMotionBetweenModels(motion, source, sourceMapping, motion, target, sourceMapping, 1.0f, false, false,
                                 KaSolveOptions{}, 0.1f, false);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2}), frameIds(motion));
}

TEST_F(MotionConversionTest, BodyHasMotionOnlyWhenAValueChanges) {
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}, {6, 2}}));
    mapping.addBodyMap(newBodyMap(2, {{1, 0}}));
    KaMotion motion;
    // A motion without frames has no values to compare, so no body moves in it.
    EXPECT_FALSE(kaBodyHasMotion(1, mapping, motion));
    // Only variable 3 changes, from 3 to 4. Body 1 uses variables 1 and 2, and body 2 has a
    // channel bound to variable 0, which means undriven.
    addFrames(motion, {frameWith(1, {1, 2, 3}), frameWith(2, {1, 2, 4})});
    EXPECT_FALSE(kaBodyHasMotion(1, mapping, motion));  // variable 3 is not the body's
    EXPECT_FALSE(kaBodyHasMotion(2, mapping, motion));  // no variables
    EXPECT_FALSE(kaBodyHasMotion(7, mapping, motion));  // no body map
    motion.frames.data[1]->data[1].value = 2.5f;
    EXPECT_TRUE(kaBodyHasMotion(1, mapping, motion));
    // NaN is unequal to every number, so 2 followed by NaN counts as a change. A test on the size
    // of the difference against a threshold would miss it.
    motion.frames.data[1]->data[1].value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(kaBodyHasMotion(1, mapping, motion));
}

TEST_F(MotionConversionTest, ConversionSideSkipsBodyMapsOutsideTheModel) {
    KaModel model, other;
    addBodies(model, {{1, 0, "hip", translated(0, 1, 0)}});
    addBodies(other, {{4, 0, "hip", translated(0, 1, 0)}});
    KaMapping mapping;
    KaLockedVariableSet locked;
    // The set is a local object that the mapping merely points to; it must outlive any use of the
    // mapping and of the wrappers built from it.
    mapping.lockedVariables = &locked;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}}));
    mapping.addBodyMap(newBodyMap(40, {{1, 2}}));
    const KaConversionSide side = kaBuildBodyMapWrappers(model, other, mapping);
    // Both lists are indexed by body id and sized by the model: the root plus the hip make 2. The
    // map for body 40 has no slot and is dropped. The root has a slot but no body map, so its
    // wrapper holds nullptr, and callers have to test for that.
    ASSERT_EQ(2, side.counterparts.count);
    EXPECT_EQ(other.bodies.data[0], side.counterparts.data[0]);  // the roots share their name
    EXPECT_EQ(other.bodies.data[4], side.counterparts.data[1]);
    ASSERT_EQ(2, side.bodyMaps.count);
    EXPECT_EQ(nullptr, side.bodyMaps.data[0]->bodyMap);
    EXPECT_EQ(mapping.findBodyMap(1), side.bodyMaps.data[1]->bodyMap);
    // The wrapper carries the mapping's locked set along, so a later solve through it respects the
    // locks.
    EXPECT_EQ(&locked, side.bodyMaps.data[1]->locked);
    const KtCoordSystem* rest = side.restGlobals.globalOf(1);
    ASSERT_NE(nullptr, rest);
    EXPECT_TRUE(coordSystemsNear(translated(0, 1, 0), *rest, 0));
}

TEST_F(MotionConversionTest, ConversionSideFindsCounterpartsAsTheModelsOwnLookupDoes) {
    // Names given twice, bodies without a name and the empty name, in both
    // models: each body's counterpart is the first body of its name in the
    // other's table, a body without a name the first body without one.
    KaModel model, other;
    addBodies(model, {{1, 0, "arm", translated(0, 1, 0)},
                      {2, 0, nullptr, translated(0, 1, 0)},
                      {3, 0, "", translated(0, 1, 0)},
                      {4, 0, "arm", translated(0, 1, 0)},
                      {5, 0, "leg", translated(0, 1, 0)},
                      {6, 0, nullptr, translated(0, 1, 0)}});
    addBodies(other, {{1, 0, "leg", translated(0, 1, 0)},
                      {2, 0, "arm", translated(0, 1, 0)},
                      {3, 0, nullptr, translated(0, 1, 0)},
                      {4, 0, "", translated(0, 1, 0)},
                      {5, 0, "arm", translated(0, 1, 0)},
                      {6, 0, nullptr, translated(0, 1, 0)},
                      {7, 0, "", translated(0, 1, 0)}});
    const KaMapping mapping;
    const KaConversionSide side = kaBuildBodyMapWrappers(model, other, mapping);
    ASSERT_EQ(model.bodies.count, side.counterparts.count);
    // Indexed by id in the model, with ids in the other model as values, the root being 0. Bodies
    // 1 and 4 are both "arm" and both get body 2, the first "arm" there; body 5 is "leg" and gets
    // body 1. Two bodies may thus share a counterpart.
    const int expected[] = {0, 2, 3, 4, 2, 1, 3};
    for (int id = 0; id < model.bodies.count; ++id) {
        const KtStr& name = model.bodies.data[id]->bodyName;
        // The builder's result is held against findBodyByName as well as the table, so the two
        // lookups cannot drift apart. A null name is passed on as nullptr to keep it distinct from
        // an empty one.
        EXPECT_EQ(other.findBodyByName(name.isNull() ? nullptr : name.c_str()), side.counterparts.data[id]) << id;
        EXPECT_EQ(other.bodies.data[expected[id]], side.counterparts.data[id]) << id;
    }
}

// --- Smoothing --------------------------------------------------------------------------

TEST_F(MotionConversionTest, SmoothingRePosesTheFramesBetweenKeys) {
    std::unique_ptr<KaUnlockedBodyMap> map(newSixChannelMap(1, 1));
    KaMotion motion;
    // The nines are filler that smoothing should overwrite between the keys. Frame 3 is left out
    // of the motion although it is named as a key below.
    addFrames(motion, {frameWith(1, {0, 0, 0, 0, 0, 0}), frameWith(2, {9, 9, 9, 0, 0, 0}),
                       frameWith(4, {9, 9, 9, 0, 0, 0}), frameWith(5, {4, 8, 0, 0, 0, 0}),
                       frameWith(6, {9, 9, 9, 0, 0, 0})});
    KtDArray<int> keys;
    keys.append(1);
    keys.append(3);  // no frame: left out
    keys.append(5);
    // Without key 3, the span runs from frame 1 to frame 5. Frame 2 lies (2-1)/(5-1) = 1/4 along
    // it, giving a quarter of (4, 8, 0), which is (1, 2, 0); frame 4 lies at 3/4, giving 3 and 6.
    // The fraction comes from frame ids: by position in the list, frame 2 would be a third of the
    // way.
    kaSmoothBodyPaths(motion, keys, KaReadOnlyBodyMapWrapper(map.get(), nullptr));
    const std::vector<float> second = valuesOf(*motion.frame(2));
    EXPECT_NEAR(1, second[0], 1e-5f);
    EXPECT_NEAR(2, second[1], 1e-5f);
    EXPECT_NEAR(0, second[2], 1e-5f);
    EXPECT_NEAR(3, motion.frame(4)->data[0].value, 1e-5f);
    EXPECT_NEAR(6, motion.frame(4)->data[1].value, 1e-5f);
    EXPECT_EQ(9, motion.frame(6)->data[0].value);  // after the last key
    EXPECT_EQ(4, motion.frame(5)->data[0].value);
}

// --- Converting between mappings --------------------------------------------------------------

TEST_F(MotionConversionTest, VariablesMeetingInOneTargetVariableAreAveraged) {
    KaMapping sourceMapping, targetMapping;
    // Body 1's x translation reads source variable 1 and body 2's reads variable 2, but in the
    // target both are bound to variable 1. Frame 4 thus gives (1+3)/2 = 2, and frame 5 gives
    // (2+2)/2 = 2. The Z rotation moves from variable 3 to variable 2 unchanged.
    sourceMapping.addBodyMap(newBodyMap(1, {{1, 1}, {6, 3}}));
    sourceMapping.addBodyMap(newBodyMap(2, {{1, 2}}));
    sourceMapping.variableCount = 3;
    targetMapping.addBodyMap(newBodyMap(1, {{1, 1}, {6, 2}}));
    targetMapping.addBodyMap(newBodyMap(2, {{1, 1}}));
    // Target variable 3 is driven by no channel, so it stays 0 in each converted frame.
    targetMapping.variableCount = 3;
    KaMotion source, out;
    addFrames(source, {frameWith(4, {1, 3, 0.5f}), frameWith(5, {2, 2, 0.25f})});
    KaTagValueList::set(source.frames.data[0]->tags, KtStr("k"), KtStr("v"));
    kaConvertMotionByVariables(out, source, sourceMapping, targetMapping);
    EXPECT_TRUE(globalMessages().empty());
    ASSERT_EQ((std::vector<int>{4, 5}), frameIds(out));
    EXPECT_EQ((std::vector<float>{2, 0.5f, 0}), valuesOf(*out.frames.data[0]));
    EXPECT_EQ((std::vector<float>{2, 0.25f, 0}), valuesOf(*out.frames.data[1]));
    EXPECT_EQ("k \"v\"", animation_test::text(KaTagValueList::format(out.frames.data[0]->tags, false)));
}

TEST_F(MotionConversionTest, BodyMapsThatDoNotCorrespondAreRefused) {
    KaMotion source, out;
    addFrames(source, {frameWith(1, {1, 2})});
    {
        // The target maps a body that the source mapping does not know, so there are no values to
        // fill it from.
        KaMapping sourceMapping, targetMapping;
        sourceMapping.addBodyMap(newBodyMap(1, {{1, 1}}));
        targetMapping.addBodyMap(newBodyMap(1, {{1, 1}}));
        targetMapping.addBodyMap(newBodyMap(2, {{1, 2}}));
        targetMapping.variableCount = 2;
        kaConvertMotionByVariables(out, source, sourceMapping, targetMapping);
        EXPECT_EQ((Messages{"Unable to convert motion.", "Body mappings are incompatible.",
                            "Could not find mapping for body id 2."}),
                  globalMessages());
    }
    ktGlobalMessages.clear();
    {
        KaMapping sourceMapping, targetMapping;
        // Both maps have one channel, but the source's is an X rotation and the target's an x
        // translation. Equal length is not enough; the transforms have to agree as well.
        sourceMapping.addBodyMap(newBodyMap(1, {{4, 1}}));
        targetMapping.addBodyMap(newBodyMap(1, {{1, 1}}));
        targetMapping.variableCount = 2;
        kaConvertMotionByVariables(out, source, sourceMapping, targetMapping);
        EXPECT_EQ((Messages{"Unable to convert motion.", "Body mappings are incompatible.",
                            "The body maps for body 1 do not match."}),
                  globalMessages());
    }
    // A target map shorter than its source, or longer with a driven
    // transform the source lacks, does not correspond either.
    for (const bool targetShorter : {true, false}) {
        ktGlobalMessages.clear();
        KaMapping sourceMapping, targetMapping;
        sourceMapping.addBodyMap(targetShorter ? newBodyMap(1, {{1, 1}, {2, 2}}) : newBodyMap(1, {{1, 1}}));
        targetMapping.addBodyMap(targetShorter ? newBodyMap(1, {{1, 1}}) : newBodyMap(1, {{1, 1}, {2, 2}}));
        targetMapping.variableCount = 2;
        kaConvertMotionByVariables(out, source, sourceMapping, targetMapping);
        EXPECT_EQ((Messages{"Unable to convert motion.", "Body mappings are incompatible.",
                            "The body maps for body 1 do not match."}),
                  globalMessages());
    }
    // The same output motion served all the cases above, so this one check shows that none of them
    // added a frame before refusing.
    EXPECT_EQ(0, out.frames.count);
}

// --- Resampling -----------------------------------------------------------------------------

std::vector<std::pair<int, float>> idsAndFirstValues(const KaMotion& motion) {
    std::vector<std::pair<int, float>> result;
    // Reads the first value without looking at the count, so each frame passed in needs at least
    // one value.
    for (int i = 0; i < motion.frames.count; ++i)
        result.emplace_back(motion.frames.data[i]->id, motion.frames.data[i]->data[0].value);
    return result;
}

TEST_F(MotionConversionTest, ResamplingPicksTheNearestSourceFrame) {
    KaMotion source;
    for (int id = 1; id <= 6; ++id) source.insertFrame(frameWith(id, {static_cast<float>(id)}));
    KaMotion halved, doubled;
    // Target frame n takes source frame n * sourceRate / targetRate, here 2n, so frames 1, 2 and 3
    // read 2, 4 and 6.
    kaResampleMotion(halved, source, 30, 60);
    EXPECT_EQ((std::vector<std::pair<int, float>>{{1, 2}, {2, 4}, {3, 6}}), idsAndFirstValues(halved));
    // Now the source position is n / 2, and halves round up: frame 1 at 0.5 reads 1, frame 2 reads
    // 1, frame 3 at 1.5 reads 2, frame 4 reads 2. The last is frame 12, which reads 6.
    kaResampleMotion(doubled, source, 60, 30);
    ASSERT_EQ(12, doubled.frames.count);
    EXPECT_EQ((std::pair<int, float>{1, 1}), idsAndFirstValues(doubled)[0]);
    EXPECT_EQ((std::pair<int, float>{2, 1}), idsAndFirstValues(doubled)[1]);
    EXPECT_EQ((std::pair<int, float>{3, 2}), idsAndFirstValues(doubled)[2]);
    EXPECT_EQ((std::pair<int, float>{4, 2}), idsAndFirstValues(doubled)[3]);
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(MotionConversionTest, ResamplingSkipsMissingSourceFramesAndEmptyMotions) {
    KaMotion source, out;
    kaResampleMotion(out, source, 30, 60);
    EXPECT_EQ(0, out.frames.count);
    addFrames(source, {frameWith(2, {2}), frameWith(6, {6})});
    // Target frame 2 would read source frame 4, which does not exist. It is left out and no
    // neighbour is used in its place, so the result has a gap between ids 1 and 3.
    kaResampleMotion(out, source, 30, 60);
    EXPECT_EQ((std::vector<std::pair<int, float>>{{1, 2}, {3, 6}}), idsAndFirstValues(out));
}

TEST_F(MotionConversionTest, ResamplingRefusesRatesThatAreNotPositiveNumbers) {
    KaMotion source, out;
    addFrames(source, {frameWith(1, {1})});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity is refused along with zero, negative and NaN rates, in either position, because the
    // ratio of the rates would give no usable frame positions.
    const std::pair<float, float> rates[] = {{0, 30}, {30, 0}, {-30, 30}, {nan, 30}, {30, inf}, {inf, 30}};
    for (const auto& [targetRate, sourceRate] : rates) {
        ktGlobalMessages.clear();
        kaResampleMotion(out, source, targetRate, sourceRate);
        EXPECT_EQ((Messages{"Unable to resample the motion: the frame rates must be positive numbers."}),
                  globalMessages())
            << targetRate << " " << sourceRate;
    }
    EXPECT_EQ(0, out.frames.count);
}

TEST_F(MotionConversionTest, ResamplingEndsWithAMessageBeforeAFrameIdAboveTheLimit) {
    KaMotion source, out;
    addFrames(source, {frameWith(5000001, {7})});
    kaResampleMotion(out, source, 60, 30);
    EXPECT_EQ((Messages{"Unable to resample the motion: frame id 10000001 would be above 10000000."}),
              globalMessages());
    // Frame 5000001 would become 10000001 and 10000002.
    EXPECT_EQ(0, out.frames.count);

    ktGlobalMessages.clear();
    // Frame 10000000 is the last id allowed and reads source frame 5000000, as does 9999999 after
    // rounding 4999999.5 up. The next id stops the run, and the two frames already made are kept.
    addFrames(source, {frameWith(5000000, {6})});
    kaResampleMotion(out, source, 60, 30);
    EXPECT_EQ((std::vector<std::pair<int, float>>{{9999999, 6}, {10000000, 6}}), idsAndFirstValues(out));
}

TEST_F(MotionConversionTest, ResamplingIntoTheSourceReadsTheSourceAsItWas) {
    KaMotion motion;
    for (int id = 1; id <= 4; ++id) motion.insertFrame(frameWith(id, {static_cast<float>(id)}));
    // The halved motion has two frames, 1 reading source 2 and 2 reading source 4. They are added
    // beside the four originals, each after the existing frame with its id.
    kaResampleMotion(motion, motion, 30, 60);
    EXPECT_EQ((std::vector<std::pair<int, float>>{{1, 1}, {1, 2}, {2, 2}, {2, 4}, {3, 3}, {4, 4}}),
              idsAndFirstValues(motion));
}

}  // namespace
