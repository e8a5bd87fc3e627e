/*
 * Checks how a frame's values become body placements through a body map, and how placements,
 * scales, attributes and tags are stored back. A map lists transforms, each naming a variable id
 * that counts from 1 in the frame; 0 means not driven. The first tests read coordinate systems,
 * rotations and translations, the next ones write values while respecting locks, and the later
 * ones combine both: blending reads two frames, mixes them and stores the result through the same
 * map. Expected values are worked out by hand or with the matrix functions.
 */
#include "animation/kaFrameEvaluation.h"

#include "AnimationTestSupport.h"
#include "PoseTestSupport.h"
#include "animation/KaUnlockedTransform.h"
#include "math/KtQuaternion.h"
#include "math/ktMat3.h"
#include "math/ktTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace pose_test;
using animation_test::text;

class FrameEvaluationTest : public animation_test::AnimationTest {};

// --- Reading ------------------------------------------------------------------------

TEST_F(FrameEvaluationTest, CoordSystemOfEmptyOrUndrivenListIsIdentity) {
    // The values are not 0, so a placement that used them by mistake would differ from the
    // identity.
    const KaFrame frame = frameWith(1, {0.5f, 1.5f});
    std::unique_ptr<KaUnlockedBodyMap> empty(newBodyMap(1, {}));
    std::unique_ptr<KaUnlockedBodyMap> undriven(newBodyMap(1, {{1, 0}, {6, 0}, {4, 0}}));
    for (const KaUnlockedBodyMap* map : {empty.get(), undriven.get()}) {
        // Compared with a tolerance of 0: without a driven transform the result is the identity
        // exactly, not nearly.
        KtCoordSystem m;
        kaCoordSystemAtFrame(m, frame, viewOf(*map));
        EXPECT_TRUE(coordSystemsNear(ktMat4Identity, m, 0));
    }
    KtCoordSystem none;
    // A wrapper made without a body map is treated like an empty list.
    kaCoordSystemAtFrame(none, frame, KaReadOnlyBodyMapWrapper());
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, none, 0));
}

TEST_F(FrameEvaluationTest, FirstTransformOfTheListActsNearestTheParent) {
    // rz(1) then tx(2): a point of the body is moved along the body's X,
    // which the rotation has turned.
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{6, 1}, {1, 2}}));
    const float angle = 0.5f;
    const KaFrame frame = frameWith(1, {angle, 3});
    KtCoordSystem m;
    kaCoordSystemAtFrame(m, frame, viewOf(*map));
    // The expected matrix is built in the order of the list, rotation first.
    KtCoordSystem expected = ktMat4Identity;
    ktMat4RotateZ(expected, angle);
    ktMat4TranslateX(expected, 3);
    EXPECT_TRUE(coordSystemsNear(expected, m));
    // The shift of 3 along x has been turned by 0.5, which gives about (2.63, 1.44). Taken in the
    // other order the two transforms would give (3, 0).
    EXPECT_NEAR(3 * std::cos(angle), m.m[12], 1e-5f);
    EXPECT_NEAR(3 * std::sin(angle), m.m[13], 1e-5f);

    float rotation[9], translation[3];
    // The same placement read as a separate rotation and translation. It has to agree with the two
    // parts of the full matrix.
    kaRotationAndTranslationAtFrame(rotation, translation, frame, viewOf(*map));
    float expectedRotation[9];
    ktMat4GetRotation(expected, expectedRotation);
    EXPECT_TRUE(matricesNear(expectedRotation, rotation, 9, 1e-6f));
    EXPECT_TRUE(matricesNear(&expected.m[12], translation, 3, 1e-6f));
}

TEST_F(FrameEvaluationTest, TranslationTakesOnlyDrivenTranslations) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 3}, {2, 0}, {3, 5}, {6, 1}}));
    const KaFrame frame = frameWith(1, {1, 2, 3, 4, 5});
    // Filled with 9 so that the 0 expected for y is seen to be written. The undriven ty must not
    // leave the caller's value in place.
    float translation[3] = {9, 9, 9};
    kaTranslationAtFrame(frame, viewOf(*map), translation);
    EXPECT_EQ(3, translation[0]);
    EXPECT_EQ(0, translation[1]);
    EXPECT_EQ(5, translation[2]);
}

TEST_F(FrameEvaluationTest, RotationMatrixMatchesEulerAnglesInTheListOrder) {
    std::unique_ptr<KaUnlockedBodyMap> map(newSixChannelMap(1, 1));  // tx ty tz rz ry rx on 1..6
    const KaFrame frame = frameWith(1, {7, 8, 9, 0.3f, -0.2f, 0.7f});
    float rotation[9];
    kaRotationMatrixAtFrame(rotation, frame, viewOf(*map));
    // The angles are given by axis, x first, while the frame holds them in the order of the map, z
    // first. The order array 3, 2, 1 tells the Euler function to start with z, as the list does.
    const float angles[3] = {0.7f, -0.2f, 0.3f};
    const int order[3] = {3, 2, 1};
    float expected[9];
    ktEulerToMat3(expected, angles, order);
    EXPECT_TRUE(matricesNear(expected, rotation, 9, 1e-6f));

    float fromCoordSystem[9], translation[3];
    kaRotationAndTranslationAtFrame(fromCoordSystem, translation, frame, viewOf(*map));
    EXPECT_TRUE(matricesNear(expected, fromCoordSystem, 9, 1e-6f));

    KtPoint read;
    kaRotationAnglesAtFrame(read, frame, viewOf(*map));
    // Equality is exact here because the angles are copied from the frame by axis. They do not go
    // through a matrix.
    EXPECT_EQ(0.7f, read.x);
    EXPECT_EQ(-0.2f, read.y);
    EXPECT_EQ(0.3f, read.z);
}

// The frame has two values and the map asks for the 9th and the 12th. They read as 0 without an
// access past the end, so both transforms become no motion.
TEST_F(FrameEvaluationTest, VariableIdsBeyondTheFrameReadAsZero) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 9}, {4, 12}}));
    const KaFrame frame = frameWith(1, {1, 2});
    float translation[3];
    kaTranslationAtFrame(frame, viewOf(*map), translation);
    EXPECT_EQ(0, translation[0]);
    KtCoordSystem m;
    kaCoordSystemAtFrame(m, frame, viewOf(*map));
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, m, 0));
}

TEST_F(FrameEvaluationTest, RelativeMotionOfAFrameWithItselfIsNoMotion) {
    std::unique_ptr<KaUnlockedBodyMap> map(newSixChannelMap(1, 1));
    const KaFrame frame = frameWith(1, {1, -2, 3, 0.4f, 0.5f, -0.6f});
    // The result must be exact for each mode tried, including 7. Multiplying a rotation by its
    // inverse could leave small rounding errors, which a tolerance of 0 would not accept.
    for (int mode : {0, 1, 2, 7}) {
        float rotation[9], translation[3];
        kaRelativeMotion(rotation, translation, viewOf(*map), frame, frame, mode);
        EXPECT_TRUE(matricesNear(ktMat3Identity, rotation, 9, 0)) << "mode " << mode;
        EXPECT_EQ(0, translation[0]);
        EXPECT_EQ(0, translation[1]);
        EXPECT_EQ(0, translation[2]);
    }
}

// Frame a is frame b moved by 1 along x and turned by a further 0.25 about z. Both modes give the
// same rotation, since both frames turn about the same axis. They differ in the axes in which the
// translation is expressed.
TEST_F(FrameEvaluationTest, RelativeMotionModesDifferInTheAxesOfTheChange) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 1}, {2, 2}, {3, 3}, {6, 4}}));
    const float half = 1.5707964f;
    // Half of pi, which is a quarter turn.
    const KaFrame a = frameWith(1, {1, 1, 0, half + 0.25f});
    const KaFrame b = frameWith(2, {0, 1, 0, half});
    float rotation[9], translation[3];
    // Mode 2 expresses the translation in b's turned axes: (1, 0, 0) along
    // the parent's X is -1 along b's Y.
    kaRelativeMotion(rotation, translation, viewOf(*map), a, b, 2);
    EXPECT_NEAR(0, translation[0], 1e-5f);
    EXPECT_NEAR(-1, translation[1], 1e-5f);
    float expected[9];
    ktMat3Copy(expected, ktMat3Identity);
    ktMat3RotateZ(expected, 0.25f);
    EXPECT_TRUE(matricesNear(expected, rotation, 9, 1e-5f));
    // Mode 1 leaves the translation in the parent's axes, so the difference of (1, 0, 0) comes out
    // as it is.
    kaRelativeMotion(rotation, translation, viewOf(*map), a, b, 1);
    EXPECT_NEAR(1, translation[0], 1e-6f);
    EXPECT_NEAR(0, translation[1], 1e-6f);
    EXPECT_TRUE(matricesNear(expected, rotation, 9, 1e-5f));
}

// A turn by 0.8 about z has the quaternion parts cos(0.4) and sin(0.4). The sign of z is left
// open, and the slide by 5 must not show in the result.
TEST_F(FrameEvaluationTest, OrientationIsTheQuaternionOfTheRotationPart) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 1}, {6, 2}}));
    const KaFrame frame = frameWith(1, {5, 0.8f});
    const KtQuaternion q = map->orientationAt(frame);
    EXPECT_NEAR(std::cos(0.4f), q.w, 1e-6f);
    EXPECT_NEAR(0, q.x, 1e-6f);
    EXPECT_NEAR(0, q.y, 1e-6f);
    EXPECT_NEAR(std::sin(0.4f), std::fabs(q.z), 1e-6f);
}

// --- Scales -------------------------------------------------------------------------

TEST_F(FrameEvaluationTest, ScaleValuesAreStoredAsScaleMinusOne) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {}));
    // x and z are driven by variables 4 and 6 while y has none. The y scale is therefore stored
    // nowhere, and reading it gives 1.
    map->scaleVariableIds[0] = 4;
    map->scaleVariableIds[2] = 6;
    KaFrame frame = frameWith(1, {7, 7, 7, 7, 7, 7});
    frame.setScaleValues(viewOf(*map), KtPoint{2, 1, 0.5f});
    EXPECT_EQ((std::vector<float>{7, 7, 7, 1, 7, -0.5f}), valuesOf(frame));
    KtPoint scale;
    frame.scaleValues(viewOf(*map), scale);
    EXPECT_EQ(2, scale.x);
    EXPECT_EQ(1, scale.y);
    EXPECT_EQ(0.5f, scale.z);

    float single = 0;
    frame.scaleVariable(4, single);
    EXPECT_EQ(2, single);
    // Variable 5 is the entry at index 4, and a scale of 3 is stored as 2.
    frame.setScaleVariable(5, 3);
    EXPECT_EQ(2, frame.data[4].value);
}

// Ids 0, 3, 9 and -2 are all outside a frame of two values. Writing to them must neither change
// the frame nor go past its end, and reading gives 1, the scale that changes nothing.
TEST_F(FrameEvaluationTest, ScaleVariablesOutsideTheFrameStoreNothingAndReadAsOne) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {}));
    map->scaleVariableIds[1] = 9;
    KaFrame frame = frameWith(1, {4, 4});
    frame.setScaleVariable(0, 5);
    frame.setScaleVariable(3, 5);
    frame.setScaleValues(viewOf(*map), KtPoint{3, 3, 3});
    EXPECT_EQ((std::vector<float>{4, 4}), valuesOf(frame));
    float single = 0;
    frame.scaleVariable(-2, single);
    EXPECT_EQ(1, single);
    KtPoint scale;
    frame.scaleValues(viewOf(*map), scale);
    EXPECT_EQ(1, scale.y);
}

// --- Storing --------------------------------------------------------------------------

TEST_F(FrameEvaluationTest, ApplyValueLeavesLockedSimpleVariablesAlone) {
    const KaRotation rotation(ktYAxis, 2);
    KaLockedVariableSet locked;
    locked.ids.insert(2);
    KaFrame frame = frameWith(1, {0, 0.25f});
    locked.enabled = true;
    KaTransformWrapper(&rotation, &locked).applyValue(frame, 1.5f);
    EXPECT_EQ(0.25f, frame.data[1].value);
    locked.enabled = false;
    KaTransformWrapper(&rotation, &locked).applyValue(frame, 1.5f);
    EXPECT_EQ(1.5f, frame.data[1].value);
    KaTransformWrapper(&rotation, nullptr).applyValue(frame, 2.5f);
    EXPECT_EQ(2.5f, frame.data[1].value);
}

TEST_F(FrameEvaluationTest, ApplyValueSpreadsACombinationOverItsUnlockedVariables) {
    KtDArray<float> coefficients;
    coefficients.append(1);
    coefficients.append(1);
    KtDArray<int> ids;
    ids.append(1);
    ids.append(2);
    // The translation is the sum of variables 1 and 2, so one requested value can be reached in
    // many ways. The test fixes which one is chosen.
    const KaCombTranslation sum(ktXAxis, coefficients, ids, 0);

    KaFrame frame = frameWith(1, {0, 0});
    // The change from 0 to 2 is shared equally by the two variables, 1 each.
    KaTransformWrapper(&sum, nullptr).applyValue(frame, 2);
    EXPECT_EQ((std::vector<float>{1, 1}), valuesOf(frame));

    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids.insert(2);
    frame = frameWith(1, {0, 0.5f});
    // Variable 2 is locked at 0.5 and counts as given. Variable 1 has to make up the rest: 2 less
    // 0.5 is 1.5.
    KaTransformWrapper(&sum, &locked).applyValue(frame, 2);
    EXPECT_EQ((std::vector<float>{1.5f, 0.5f}), valuesOf(frame));
}

// Id 0 names no variable, so there is nowhere to put the 9 and the frame stays as it is.
TEST_F(FrameEvaluationTest, ApplyValueThroughAnUndrivenTransformStoresNothing) {
    const KaTranslation undriven(ktXAxis, 0);
    KaFrame frame = frameWith(1, {3});
    KaTransformWrapper(&undriven, nullptr).applyValue(frame, 9);
    EXPECT_EQ(3, frame.data[0].value);
}

// The arrays are indexed by axis, x first, and each driven transform picks its own entry. Thus tx
// and tz store 1 and 3 in variables 1 and 2, and rz stores 0.3 in variable 3. The ry on variable 4
// is locked and stays 0; ty and rx have no variable.
TEST_F(FrameEvaluationTest, SetRotationAnglesAndTranslationUseDrivenUnlockedTransformsByAxis) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 1}, {2, 0}, {3, 2}, {6, 3}, {5, 4}, {4, 0}}));
    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids.insert(4);
    KaFrame frame = frameWith(1, {0, 0, 0, 0});
    const float angles[3] = {0.1f, 0.2f, 0.3f};
    const float translation[3] = {1, 2, 3};
    kaSetRotationAngles(frame, viewOf(*map, &locked), angles);
    kaSetTranslation(frame, viewOf(*map, &locked), translation);
    EXPECT_EQ((std::vector<float>{1, 3, 0.3f, 0}), valuesOf(frame));

    // The array ends before the z angle, which then counts as 0, so variable 3 goes from 0.3 to 0.
    // No lock set is passed this time, so ry takes its 0.6.
    KtDArray<float> two;
    two.append(0.5f);
    two.append(0.6f);
    kaSetRotationAnglesFromArray(frame, viewOf(*map), two);
    EXPECT_EQ((std::vector<float>{1, 3, 0, 0.6f}), valuesOf(frame));
}

// --- Global coordinate systems ----------------------------------------------------------

TEST_F(FrameEvaluationTest, BodyGlobalAtRestComposesAncestorsUpToTheRoot) {
    KaModel model;
    addBodies(model, {{1, 0, "hip", translated(0, 1, 0)}, {2, 1, "knee", translated(0, 0, 2)}});
    KtCoordSystem global;
    kaBodyGlobalAtRest(global, model.bodies.data[0]);
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, global, 0));
    kaBodyGlobalAtRest(global, model.bodies.data[1]);
    EXPECT_TRUE(coordSystemsNear(translated(0, 1, 0), global, 0));
    kaBodyGlobalAtRest(global, model.bodies.data[2]);
    EXPECT_TRUE(coordSystemsNear(translated(0, 1, 2), global, 0));
    // Without a body the result is the identity. The matrix still holds the knee's placement from
    // the call before, so this also shows that it is reset.
    kaBodyGlobalAtRest(global, nullptr);
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, global, 0));
}

// Each body is the other's parent, so a plain walk up to the root would not end. The result just
// has to be finite, because its value depends on where the walk stops.
TEST_F(FrameEvaluationTest, BodyGlobalWalksEndOnAParentRing) {
    KaBodyObj a, b;
    a.bodyId = 1;
    b.bodyId = 2;
    a.coordSystem = translated(1, 0, 0);
    b.coordSystem = translated(0, 1, 0);
    a.parentBody = &b;
    b.parentBody = &a;
    KaMapping mapping;
    const KaFrame frame = frameWith(1, {});
    KtCoordSystem global;
    kaBodyGlobalAtRest(global, &a);
    EXPECT_TRUE(std::isfinite(global.m[12]));
    kaBodyGlobalAtFrame(global, &a, mapping, frame);
    EXPECT_TRUE(std::isfinite(global.m[12]));
    // A body that is its own parent is the shortest ring. Its placement must be counted once,
    // giving exactly (1, 0, 0).
    a.parentBody = &a;
    kaBodyGlobalAtRest(global, &a);
    EXPECT_TRUE(coordSystemsNear(translated(1, 0, 0), global, 0));
    // The links are cut before the two bodies go out of scope, so that neither still points at the
    // other.
    a.parentBody = b.parentBody = nullptr;
}

TEST_F(FrameEvaluationTest, BodyGlobalAtFramePutsEachMotionBeforeItsRestPlacement) {
    KaModel model;
    addBodies(model, {{1, 0, "hip", translated(0, 1, 0)}, {2, 1, "knee", translated(0, 0, 2)}});
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{6, 1}}));
    mapping.addBodyMap(newBodyMap(2, {{1, 2}}));
    const float angle = 1.5707964f;
    const KaFrame frame = frameWith(1, {angle, 5});
    KtCoordSystem global;
    kaBodyGlobalAtFrame(global, model.bodies.data[2], mapping, frame);
    // The knee moves 5 along X, sits 2 along Z of the hip, which turns a
    // quarter about Z and sits 1 up.
    const float point[3] = {0, 0, 0};
    float moved[3];
    // The knee's origin goes to (5, 0, 0) by its motion and to (5, 0, 2) by its rest placement.
    // The hip's quarter turn takes it to (0, 5, 2), and the hip's rest placement to (0, 6, 2).
    // Placing the hip before turning it would give another point.
    ktMat4TransformPoint(moved, point, global);
    EXPECT_NEAR(0, moved[0], 1e-5f);
    EXPECT_NEAR(6, moved[1], 1e-5f);
    EXPECT_NEAR(2, moved[2], 1e-5f);
}

// --- Blending ---------------------------------------------------------------------------

TEST_F(FrameEvaluationTest, BlendAtZeroReproducesTheFirstFrame) {
    std::unique_ptr<KaUnlockedBodyMap> map(newSixChannelMap(1, 1));
    const KaFrame a = frameWith(1, {1, 2, 3, 0.1f, 0.2f, 0.3f});
    const KaFrame b = frameWith(2, {4, 5, 6, -0.4f, 0.5f, 1.2f});
    KaFrame out = frameWith(3, {0, 0, 0, 0, 0, 0});
    kaBlendFrameTransforms(out, a, b, viewOf(*map), 0);
    const std::vector<float> expected = valuesOf(a);
    const std::vector<float> actual = valuesOf(out);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], actual[i], 1e-5f) << i;
}

TEST_F(FrameEvaluationTest, BlendOfThreeRotationsFollowsTheShortestArc) {
    std::unique_ptr<KaUnlockedBodyMap> map(newSixChannelMap(1, 1));
    const KaFrame a = frameWith(1, {0, 0, 0, 0.2f, 0, 0});
    const KaFrame b = frameWith(2, {2, 0, 0, 0.4f, 0, 0});
    KaFrame out = frameWith(3, {0, 0, 0, 0, 0, 0});
    // With a turn about one axis the shortest arc is the plain mean, 0.3, and the other two angles
    // stay 0. The translation goes halfway from 0 to 2.
    kaBlendFrameTransforms(out, a, b, viewOf(*map), 0.5f);
    EXPECT_NEAR(1, out.data[0].value, 1e-6f);
    EXPECT_NEAR(0.3f, out.data[3].value, 1e-5f);
    EXPECT_NEAR(0, out.data[4].value, 1e-5f);
    EXPECT_NEAR(0, out.data[5].value, 1e-5f);

    // Half a turn apart about Z the linear blend would pass the other way.
    const KaFrame c = frameWith(1, {0, 0, 0, 3.0f, 0, 0});
    const KaFrame d = frameWith(2, {0, 0, 0, -3.0f, 0, 0});
    kaBlendFrameTransforms(out, c, d, viewOf(*map), 0.5f);
    EXPECT_NEAR(3.1415927f, std::fabs(out.data[3].value), 1e-4f);
}

// At 0.5 tx becomes 1, so variable 1 holds 1. The sum ty goes from 0 to 4 and should be 2; it
// stands at 1, and the missing 1 is shared, giving 1.5 and 0.5. If ty of the first frame were read
// after tx had been stored, it would start from 1 and the blend would ask for 2.5.
TEST_F(FrameEvaluationTest, BlendIntoOneOfItsSourcesReadsTheSourceAsItWas) {
    // ty is 1 x v1 + 1 x v2, so the tx stored first changes what ty reads.
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(1, {{1, 1}}));
    KtDArray<int> ids;
    ids.append(1);
    ids.append(2);
    KtDArray<float> ones;
    ones.append(1);
    ones.append(1);
    map->appendCombTransform(2, ids, ones, 0);
    KaFrame a = frameWith(1, {0, 0});
    const KaFrame b = frameWith(2, {2, 2});
    // Starts with the same values as the frame that is later both source and target, so any
    // difference comes from the shared storage alone.
    KaFrame separate(a);
    kaBlendFrameTransforms(separate, a, b, viewOf(*map), 0.5f);
    EXPECT_EQ((std::vector<float>{1.5f, 0.5f}), valuesOf(separate));
    kaBlendFrameTransforms(a, a, b, viewOf(*map), 0.5f);
    EXPECT_EQ(valuesOf(separate), valuesOf(a));
}

TEST_F(FrameEvaluationTest, BlendCarriesScalesAndTypedAttributes) {
    std::unique_ptr<KaUnlockedBodyMap> map(newBodyMap(7, {{1, 1}}));
    map->scaleVariableIds[0] = 2;
    map->attributes.append(KaBodyMapAttribute(KtStr("grip"), 3, 1));
    // Variable 9 lies past the three values of these frames, so this attribute has no place among
    // them. It is stored and read back through the attribute's own methods, with the body id 7.
    map->attributes.append(KaBodyMapAttribute(KtStr("state"), 9, 3));
    KaFrame a = frameWith(1, {0, 0, 10});  // scale 1
    KaFrame b = frameWith(2, {0, 1, 20});  // scale 2
    // Stored in the first frame alone. With nothing to mix it with, the 4 must come out unchanged
    // and not be weighted to 3.
    map->attributes.data[1].storeValue(a, 7, 4);
    KaFrame out = frameWith(3, {0, 0, 0});
    kaBlendFrameTransforms(out, a, b, viewOf(*map), 0.25f);
    // The scales 1 and 2 give 1.25, stored as 0.25. The attribute on variable 3 goes a quarter of
    // the way from 10 to 20.
    EXPECT_EQ(0.25f, out.data[1].value);
    EXPECT_EQ(12.5f, out.data[2].value);
    double state = 0;
    ASSERT_TRUE(map->attributes.data[1].valueFromFrame(state, 7, out));
    EXPECT_EQ(4, state);
}

TEST_F(FrameEvaluationTest, InterpolateTakesTagsAndTimecodeFromTheNearerFrame) {
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}}));
    KaFrame a = frameWith(1, {0, 10});
    KaFrame b = frameWith(2, {4, 20});
    KaTagValueList::set(a.tags, KtStr("take"), KtStr("a"));
    KaTagValueList::set(b.tags, KtStr("take"), KtStr("b"));
    // The first frame alone has a timecode, so its presence in the result tells which frame was
    // taken as the nearer one.
    a.setTimecode(KtStr("master"), 1234, 0.5f);

    KaFrame halfway = frameWith(9, {0, 0});
    // Exactly halfway counts as nearer to the second frame: its tag is taken, and its lack of a
    // timecode too. The second value becomes 15 although no map uses it, and the target keeps its
    // own id.
    halfway.interpolate(a, b, mapping, false, 0.5f);
    EXPECT_EQ(9, halfway.id);
    EXPECT_EQ((std::vector<float>{2, 15}), valuesOf(halfway));
    EXPECT_EQ("take \"b\"", text(KaTagValueList::format(halfway.tags, false)));
    EXPECT_TRUE(halfway.noMasterTimecode);

    KaFrame early = frameWith(9, {0, 0});
    early.interpolate(a, b, mapping, false, 0.25f);
    EXPECT_EQ("take \"a\"", text(KaTagValueList::format(early.tags, false)));
    EXPECT_FALSE(early.noMasterTimecode);
    EXPECT_EQ(1234u, early.masterTimecode);
}

TEST_F(FrameEvaluationTest, InterpolateBetweenTwoTimecodesInterpolatesThem) {
    KaMapping mapping;
    KaFrame a = frameWith(1, {0});
    KaFrame b = frameWith(2, {1});
    // Both frames have the same timecode and differ by half a subframe, so the middle is expected
    // at 0.25. With a timecode on both sides neither is simply taken over.
    const KtPackedTimecode code = 0;
    a.setTimecode(KtStr("master"), code, 0);
    b.setTimecode(KtStr("master"), code, 0.5f);
    KaFrame out = frameWith(3, {0});
    out.interpolate(a, b, mapping, false, 0.5f);
    EXPECT_FALSE(out.noMasterTimecode);
    EXPECT_EQ(0.25f, out.subframe);
}

TEST_F(FrameEvaluationTest, InterpolateKeepingAllTagsNumbersTheSecondOfTwoNames) {
    KaMapping mapping;
    KaUnlockedBodyMap* map = newBodyMap(3, {});
    map->attributes.append(KaBodyMapAttribute(KtStr("grip"), 0, 1));
    // The pointer is still used after it has been added: the mapping holds this same body map.
    mapping.addBodyMap(map);
    KaFrame a = frameWith(1, {0});
    KaFrame b = frameWith(2, {0});
    KaTagValueList::set(a.tags, KtStr("note"), KtStr("first"));
    KaTagValueList::set(b.tags, KtStr("note"), KtStr("second"));
    map->attributes.data[0].storeValue(a, 3, 1);
    map->attributes.data[0].storeValue(b, 3, 3);
    KaFrame out = frameWith(3, {0});
    // With the flag set the tags of both frames are kept. The attribute's tag stays a single one
    // with the blended value, 2 between 1 and 3, while the second "note" gets a number so that it
    // does not clash with the first.
    out.interpolate(a, b, mapping, true, 0.5f);
    EXPECT_EQ("body3.grip \"2\"  note \"first\"  note2 \"second\"", text(KaTagValueList::format(out.tags, false)));
}

// Frames with more tags than a walk is kept for: every attribute kept in the
// tags is read at the first pair of its tag and stored there, or appended.
TEST_F(FrameEvaluationTest, InterpolateBlendsAttributesKeptInLongTagLists) {
    KaMapping mapping;
    for (int id = 1; id <= 12; ++id) {
        KaUnlockedBodyMap* map = newBodyMap(id, {});
        map->attributes.append(KaBodyMapAttribute(KtStr("w"), 0, 1));
        mapping.addBodyMap(map);
    }
    const auto attributeTag = [](int id) { return KtStr(("body" + std::to_string(id) + ".w").c_str()); };
    KaFrame a = frameWith(1, {0});
    KaFrame b = frameWith(2, {0});
    // Plain tags with different names in each frame. They make the lists longer and show in the
    // result which frame's tags were kept.
    for (int i = 0; i < 6; ++i) {
        KaTagValueList::set(a.tags, KtStr(("g" + std::to_string(i)).c_str()), KtStr("x"));
        KaTagValueList::set(b.tags, KtStr(("f" + std::to_string(i)).c_str()), KtStr("x"));
    }
    for (int id = 1; id <= 12; ++id) {
        const KaBodyMapAttribute& attribute = mapping.findBodyMap(id)->attributes.data[0];
        // Body id against 10 times body id, so each blended value can be told from the others.
        // Halfway they give 5.5 times the id, at a quarter 3.25 times. Bodies 5 and 7 have a value
        // in one frame alone, which is kept unweighted: 50 and 7.
        if (id != 5) attribute.storeValue(a, id, id);       // body 5 only in b
        if (id != 7) attribute.storeValue(b, id, 10 * id);  // body 7 only in a
    }
    // If this pair were read in place of the first, body 2 would come out as 59.5 and not 11.
    a.tags->append(KaTagValue{attributeTag(2), KtStr("99")});  // a second pair, never read

    KaFrame nearer = frameWith(3, {0});
    // The tags start from the second frame, so its plain tags and the order of its attributes come
    // first. Body 7 has no tag there and is added at the end.
    nearer.interpolate(a, b, mapping, false, 0.5f);
    EXPECT_EQ(text(KaTagValueList::format(nearer.tags, false)),
              "f0 \"x\"  f1 \"x\"  f2 \"x\"  f3 \"x\"  f4 \"x\"  f5 \"x\"  body1.w \"5.5\"  body2.w \"11\"  "
              "body3.w \"16.5\"  body4.w \"22\"  body5.w \"50\"  body6.w \"33\"  body8.w \"44\"  body9.w \"49.5\"  "
              "body10.w \"55\"  body11.w \"60.5\"  body12.w \"66\"  body7.w \"7\"");

    KaFrame kept = frameWith(4, {0});
    // With the tags of both frames kept, the attributes come first in the order of the bodies,
    // then the plain tags of the first frame and then those of the second. The extra pair for body
    // 2 does not appear again.
    kept.interpolate(a, b, mapping, true, 0.25f);
    EXPECT_EQ(text(KaTagValueList::format(kept.tags, false)),
              "body1.w \"3.25\"  body2.w \"6.5\"  body3.w \"9.75\"  body4.w \"13\"  body5.w \"50\"  "
              "body6.w \"19.5\"  body7.w \"7\"  body8.w \"26\"  body9.w \"29.25\"  body10.w \"32.5\"  "
              "body11.w \"35.75\"  body12.w \"39\"  g0 \"x\"  g1 \"x\"  g2 \"x\"  g3 \"x\"  g4 \"x\"  g5 \"x\"  "
              "f0 \"x\"  f1 \"x\"  f2 \"x\"  f3 \"x\"  f4 \"x\"  f5 \"x\"");
}

TEST_F(FrameEvaluationTest, InterpolateIntoOneOfItsSourcesReadsTheSourceAsItWas) {
    KaMapping mapping;
    mapping.addBodyMap(newSixChannelMap(1, 1));
    KaFrame a = frameWith(1, {1, 0, 0, 0.2f, 0.3f, 0.1f});
    const KaFrame b = frameWith(2, {3, 2, 0, 0.6f, -0.3f, 0.5f});
    // A copy of the first source, so that both runs start from the same target and the second
    // differs just in writing over what it reads.
    KaFrame separate(a);
    separate.interpolate(a, b, mapping, false, 0.75f);
    a.interpolate(a, b, mapping, false, 0.75f);
    EXPECT_EQ(valuesOf(separate), valuesOf(a));
}

// The first value is the mean of 2 and 4. The second exists in the second frame alone and is
// blended with 0, giving 4, and the third is missing in both. The target's own length decides how
// many values are written.
TEST_F(FrameEvaluationTest, InterpolateCountsValuesASourceLacksAsZero) {
    KaMapping mapping;
    const KaFrame a = frameWith(1, {2});
    const KaFrame b = frameWith(2, {4, 8});
    KaFrame out = frameWith(3, {0, 0, 0});
    out.interpolate(a, b, mapping, false, 0.5f);
    EXPECT_EQ((std::vector<float>{3, 4, 0}), valuesOf(out));
}

// --- Channel selection --------------------------------------------------------------------

TEST_F(FrameEvaluationTest, SlotSelectionCountsTranslationsFirst) {
    struct Case {
        KtAxis axis;
        bool asTranslation;
        int channel;
    };
    const Case cases[] = {{ktXAxis, true, 0}, {ktYAxis, true, 1}, {ktZAxis, true, 2},
                          {ktXAxis, false, 3}, {ktYAxis, false, 4}, {ktZAxis, false, 5},
                          {static_cast<KtAxis>(7), true, 0}, {static_cast<KtAxis>(-1), false, 3}};
    for (const Case& c : cases) {
        // A rotation is used for the translation cases as well, which shows that the flag decides
        // between the two halves and not the kind of the transform.
        const KaRotation rotation(c.axis, 1);
        for (int channel = 0; channel < 6; ++channel) {
            KtDArray<int> selection;
            selection.append(channel);
            EXPECT_EQ(channel == c.channel, kaIsSlotSelected(selection, KaTransformWrapper(&rotation, nullptr),
                                                             c.asTranslation))
                << "axis " << c.axis << " channel " << channel;
        }
    }
    // An empty selection selects no channel; it does not stand for all of them.
    const KaRotation rotation(ktXAxis, 1);
    EXPECT_FALSE(kaIsSlotSelected(KtDArray<int>(), KaTransformWrapper(&rotation, nullptr), false));
}

}  // namespace
