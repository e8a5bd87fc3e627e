/*
 * Checks the functions that turn a model's per-body frames into global ones, at rest and in a
 * pose, and the two small matrix helpers beside them. Each test builds a model, fills an array of
 * frames indexed by body id, makes the call and compares the entries. A body's global frame is its
 * own frame followed by its parent's global one, so a parent's entry must hold its value before
 * the child's is worked out. Entries preset to a marker show which slots a call must leave alone.
 */
#include "animation/kaGlobalFrames.h"

#include "PoseTestSupport.h"
#include "animation/KaMapping.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "tests/model/ModelBuilderSupport.h"

#include <gtest/gtest.h>

namespace {

using model_builder::putBody;
using model_builder::putRoot;
using model_builder::translation;
using model_builder::turnAndMove;
using pose_test::coordSystemsNear;
using pose_test::newBodyMap;
using transform_test::frameWith;

KtDArray<KtCoordSystem> identities(int n) {
    KtDArray<KtCoordSystem> frames;
    frames.resizeFill(n, ktMat4Identity);
    return frames;
}

// A matrix no computation here gives, to see which entries stay.
KtCoordSystem marker() { return translation(-77, -77, -77); }

TEST(kaGlobalCoordSystemsTest, RestFramesMultiplyEachFrameByItsParentsGlobalOne) {
    KaModel model;
    putRoot(model)->coordSystem = translation(100, 0, 0);  // the root counts as the identity
    putBody(model, 1, 0, "hip", translation(1, 0, 0));
    // A frame with both a turn and a move makes the order of the product visible, because two pure
    // translations would give the same result either way round.
    const KtCoordSystem turned = turnAndMove(0, 2, 0);
    putBody(model, 2, 1, "knee", turned);
    // Id 4 leaves slot 3 of the body table empty, so frames.data[3] has no body behind it and must
    // keep the marker.
    putBody(model, 4, 2, "foot", translation(3, 0, 0));
    KtDArray<KtCoordSystem> frames = identities(5);
    frames.data[3] = marker();

    kaGlobalCoordSystemsAtRest(frames, model, 0);
    EXPECT_TRUE(coordSystemsNear(ktMat4Identity, frames.data[0]));
    EXPECT_TRUE(coordSystemsNear(translation(1, 0, 0), frames.data[1]));
    KtCoordSystem knee = turned;
    // Only the hip's move of 1 along x is added, since the hip has no turn of its own and the
    // root's 100 is ignored at rest.
    knee.m[12] = 1;
    EXPECT_TRUE(coordSystemsNear(knee, frames.data[2]));
    KtCoordSystem foot = turned;
    foot.m[12] = 1;
    // The knee's own 2 plus the turned 3 give 5 along y, while x stays at the hip's 1.
    foot.m[13] = 5;  // (3, 0, 0) turned is (0, 3, 0)
    EXPECT_TRUE(coordSystemsNear(foot, frames.data[4]));
    EXPECT_TRUE(coordSystemsNear(marker(), frames.data[3]));
}

TEST(kaGlobalCoordSystemsTest, PosedFramesPutEachBodysPoseInFrontAndIncludeTheRoot) {
    KaModel model;
    putRoot(model)->coordSystem = translation(0, 0, 10);
    putBody(model, 1, 0, "hip", translation(1, 0, 0));
    putBody(model, 2, 1, "knee", translation(0, 1, 0));
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}}));  // tx by variable 1
    mapping.addBodyMap(newBodyMap(2, {{2, 2}}));  // ty by variable 2
    // Variable 1 has the value 5 and variable 2 the value 7. The hip ends at x = 5 + 1 = 6, the
    // knee at y = 7 + 1 = 8, and both take z = 10 from the root, which is counted here, unlike at
    // rest.
    const KaFrame frame = frameWith(1, {5, 7});
    KtDArray<KtCoordSystem> frames = identities(3);

    kaGlobalCoordSystemsInPose(frames, model, &mapping, frame, 0);
    EXPECT_TRUE(coordSystemsNear(translation(0, 0, 10), frames.data[0]));
    EXPECT_TRUE(coordSystemsNear(translation(6, 0, 10), frames.data[1]));
    EXPECT_TRUE(coordSystemsNear(translation(6, 8, 10), frames.data[2]));

    // Without a mapping the pose is the rest.
    kaGlobalCoordSystemsInPose(frames, model, nullptr, frame, 0);
    // The array still held the posed frames, so this also shows that they are overwritten and not
    // added to.
    EXPECT_TRUE(coordSystemsNear(translation(1, 1, 10), frames.data[2]));
}

TEST(kaGlobalCoordSystemsTest, ASubtreeIsFilledFromItsTopAndOtherEntriesStay) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "hip", translation(1, 0, 0));
    putBody(model, 2, 1, "knee", translation(0, 1, 0));
    putBody(model, 3, 0, "arm", translation(0, 0, 1));
    KtDArray<KtCoordSystem> frames = identities(4);
    frames.data[0] = marker();
    // This differs from the hip's rest of (1, 0, 0) on purpose. The knee must come out at (5, 1,
    // 0), which proves that the parent's frame is read from the array and not worked out again, so
    // a caller has to fill it before asking for a subtree.
    frames.data[1] = translation(5, 0, 0);
    frames.data[3] = marker();

    kaGlobalCoordSystemsAtRest(frames, model, 2);
    EXPECT_TRUE(coordSystemsNear(translation(5, 1, 0), frames.data[2]));
    EXPECT_TRUE(coordSystemsNear(translation(5, 0, 0), frames.data[1]));
    EXPECT_TRUE(coordSystemsNear(marker(), frames.data[0]));
    EXPECT_TRUE(coordSystemsNear(marker(), frames.data[3]));
}

TEST(kaGlobalCoordSystemsTest, AnIdWithoutBodyOrBeyondTheArrayChangesNothing) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "hip", translation(1, 0, 0));
    putBody(model, 3, 1, "far", translation(0, 1, 0));  // slot 2 stays empty
    const KaFrame frame = frameWith(1, {});
    // The three ids stand for a negative one, an empty slot inside the table and one past the end
    // of both table and array.
    for (int id : {-1, 2, 9}) {
        SCOPED_TRACE(id);
        KtDArray<KtCoordSystem> frames = identities(4);
        for (KtCoordSystem& f : frames) f = marker();
        kaGlobalCoordSystemsAtRest(frames, model, id);
        kaGlobalCoordSystemsInPose(frames, model, nullptr, frame, id);
        for (const KtCoordSystem& f : frames) EXPECT_TRUE(coordSystemsNear(marker(), f));
    }
    // An array shorter than the table is written only inside its size.
    KtDArray<KtCoordSystem> shortFrames = identities(2);
    // The walk from the root also reaches body 3, whose index lies outside the two entries, so it
    // has to be skipped without growing the array.
    kaGlobalCoordSystemsAtRest(shortFrames, model, 0);
    kaGlobalCoordSystemsInPose(shortFrames, model, nullptr, frame, 0);
    EXPECT_EQ(shortFrames.count, 2);
    EXPECT_TRUE(coordSystemsNear(translation(1, 0, 0), shortFrames.data[1]));
}

TEST(kaGlobalCoordSystemsTest, DeepChainsAndChildRingsAreWalkedOnce) {
    // One level of recursion per body could exhaust the call stack at this depth. The sum stays
    // exact, as a float holds whole numbers of this size without rounding.
    constexpr int depth = 20000;
    KaModel model;
    putRoot(model);
    for (int id = 1; id <= depth; ++id) putBody(model, id, id - 1, "b", translation(1, 0, 0));
    KtDArray<KtCoordSystem> frames = identities(depth + 1);
    kaGlobalCoordSystemsAtRest(frames, model, 0);
    EXPECT_TRUE(coordSystemsNear(translation(depth, 0, 0), frames.data[depth]));
    const KaFrame frame = frameWith(1, {});
    kaGlobalCoordSystemsInPose(frames, model, nullptr, frame, 0);
    EXPECT_TRUE(coordSystemsNear(translation(depth, 0, 0), frames.data[depth]));

    // Body 2 lists its own parent as a child, and body 1 twice, with a null
    // child between.
    KaModel ring;
    putRoot(ring);
    KaBody* one = putBody(ring, 1, 0, "one", translation(1, 0, 0));
    KaBody* two = putBody(ring, 2, 1, "two", translation(0, 1, 0));
    // Following this link would lead from body 2 back to body 1 without end. The walk must stop
    // there and still leave body 2 at (1, 0, 0) + (0, 1, 0) = (1, 1, 0).
    two->children.append(one);
    two->children.append(nullptr);
    one->children.append(two);
    KtDArray<KtCoordSystem> ringFrames = identities(3);
    kaGlobalCoordSystemsAtRest(ringFrames, ring, 0);
    EXPECT_TRUE(coordSystemsNear(translation(1, 1, 0), ringFrames.data[2]));
}

TEST(kaApplyBodyMapToMatrixTest, ABodyWithoutBodyMapKeepsTheMatrix) {
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}}));
    const KaFrame frame = frameWith(1, {2});
    struct Case {
        int bodyId;
        const KaMapping* mapping;
        KtCoordSystem expected;
    };
    const Case cases[] = {
        {1, &mapping, translation(2, 0, 3)},
        {0, &mapping, translation(0, 0, 3)},  // an empty entry of the table
        {5, &mapping, translation(0, 0, 3)},  // beyond the table
        {-1, &mapping, translation(0, 0, 3)},
        {1, nullptr, translation(0, 0, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodyId);
        // The matrix starts with a move along z, so the value 2 of variable 1 shows up separately
        // in x and an untouched matrix is easy to tell from a replaced one.
        KtCoordSystem m = translation(0, 0, 3);
        kaApplyBodyMapToMatrix(m, c.mapping, frame, c.bodyId);
        EXPECT_TRUE(coordSystemsNear(c.expected, m));
    }
}

TEST(kaPointIntoFrameTest, UndoesARigidFrame) {
    const KtCoordSystem turned = turnAndMove(1, 2, 3);
    KtPoint p{4, 5, 6};
    KtPoint global = p;
    // The point is taken out of the frame's coordinates first, so the call under test has to bring
    // it back to where it started.
    ktPointMulMat4(global, turned);
    kaPointIntoFrame(global, turned);
    EXPECT_FLOAT_EQ(global.x, 4);
    EXPECT_FLOAT_EQ(global.y, 5);
    EXPECT_FLOAT_EQ(global.z, 6);
}

}  // namespace
