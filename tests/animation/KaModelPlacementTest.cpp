// Tests of KaModel's localisation and moving (animation/KaModelPlacement.cpp).
#include "PoseTestSupport.h"
#include "animation/KaMapping.h"
#include "animation/KaVertexVisitors.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "tests/model/ModelBuilderSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using model_builder::putBody;
using model_builder::putMesh;
using model_builder::putPolygon;
using model_builder::putRoot;
using model_builder::putUnlinkedBody;
using model_builder::translation;
using model_builder::turnAndMove;
using model_builder::vertex;
using pose_test::newBodyMap;
using transform_test::frameWith;

::testing::AssertionResult at(const KaVertex& v, float x, float y, float z) {
    // The tolerance is absolute and applies to each axis on its own, so it does not grow with the
    // size of the coordinates.
    const float tolerance = 1e-4f;
    // A coordinate that is not a number fails as well, since every comparison with NaN is false.
    if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance && std::fabs(v.z - z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "vertex at (" << v.x << ", " << v.y << ", " << v.z << "), expected ("
                                         << x << ", " << y << ", " << z << ")";
}

TEST(KaModelPlacementTest, LocalizingTakesVerticesIntoTheirBodyAndMovingBringsThemBack) {
    KaModel model;
    // The root's own offset of 50 must not reach any result: the root's vertex stays at x = 1, and
    // the hip's rest frame lies at x = 1, not at 51.
    putRoot(model)->coordSystem = translation(50, 0, 0);
    putBody(model, 1, 0, "hip", translation(1, 0, 0));
    // The knee's offset builds on the hip's, which puts its rest frame at (1, 2, 0). The turn
    // makes the order of multiplication matter, which plain shifts alone would not show.
    putBody(model, 2, 1, "knee", turnAndMove(0, 2, 0));
    KaPolygon* root = putPolygon(model, 0, 0, {vertex(1, 0, 0)});
    KaPolygon* hip = putPolygon(model, 1, 0, {vertex(1, 0, 0), vertex(2, 3, 4)});
    KaTriangleMesh* knee = putMesh(model, 2, 0, {vertex(1, 3, 0)});
    // The effects are attached before localizing, so the checks below also show that localizing
    // takes no account of them.
    hip->vertices.data[0].addEffect(new KaVertexFlexEffect(1.0f));
    knee->vertices.data[0].addEffect(new KaVertexFlex2Effect(1.0f, 1));

    model.localizeVertices();
    EXPECT_TRUE(at(root->vertices.data[0], 1, 0, 0));
    EXPECT_TRUE(at(hip->vertices.data[0], 0, 0, 0));
    EXPECT_TRUE(at(hip->vertices.data[1], 1, 3, 4));
    EXPECT_TRUE(at(knee->vertices.data[0], 1, 0, 0));  // (1, 3, 0) - (1, 2, 0) = (0, 1, 0), turned back

    // Without a mapping the effects play no part.
    model.moveToPose(nullptr, frameWith(1, {}));
    EXPECT_TRUE(at(root->vertices.data[0], 1, 0, 0));
    EXPECT_TRUE(at(hip->vertices.data[0], 1, 0, 0));
    EXPECT_TRUE(at(hip->vertices.data[1], 2, 3, 4));
    EXPECT_TRUE(at(knee->vertices.data[0], 1, 3, 0));
}

TEST(KaModelPlacementTest, FlexWeightsBlendThePosedAndTheUnposedPosition) {
    // Body 1 is moved by (2, 0, 0) in the pose: P is that move, T = P x rest.
    struct Case {
        float weight;
        float x;  // p = (0, 0, 0): weight 0 gives p x T, weight 1 gives p x P^-1 x T
    };
    // T moves by 2 + 1 = 3. Weight 0 gives 3, weight 1 first takes the pose move back and gives -2
    // + 3 = 1, and weight 0.5 lies halfway, at 0.5 * 3 + 0.5 * 1 = 2.
    for (const Case c : {Case{0, 3}, Case{1, 1}, Case{0.5f, 2}}) {
        SCOPED_TRACE(c.weight);
        // Moving writes the new positions into the vertices themselves, so each weight needs a
        // fresh model.
        KaModel model;
        putRoot(model);
        putBody(model, 1, 0, "hip", translation(1, 0, 0));
        // localizeVertices is not called here, so these coordinates already count as local to body
        // 1. The second vertex has no effect and shows the plain result, p x T.
        KaPolygon* polygon = putPolygon(model, 1, 0, {vertex(0, 0, 0), vertex(0, 1, 0)});
        polygon->vertices.data[0].addEffect(new KaVertexFlexEffect(c.weight));
        KaMapping mapping;
        mapping.addBodyMap(newBodyMap(1, {{1, 1}}));
        model.moveToPose(&mapping, frameWith(1, {2}));
        EXPECT_TRUE(at(polygon->vertices.data[0], c.x, 0, 0));
        EXPECT_TRUE(at(polygon->vertices.data[1], 3, 1, 0));
    }
}

TEST(KaModelPlacementTest, AFlex2VertexFollowsItsTargetBody) {
    // Body 2 moves by (3, 0, 0) in the pose; body 1 stays. A vertex of body 1
    // at global (1, 0, 0) goes along with body 2 by its weight.
    for (const float weight : {1.0f, 0.5f}) {
        SCOPED_TRACE(weight);
        KaModel model;
        putRoot(model);
        putBody(model, 1, 0, "hip", translation(1, 0, 0));
        // The rest offset of 5 in y must not show in the result: the vertex takes over how far
        // body 2 moves from its rest position, not where body 2 lies.
        putBody(model, 2, 0, "other", translation(0, 5, 0));
        KaPolygon* polygon = putPolygon(model, 1, 0, {vertex(0, 0, 0)});
        polygon->vertices.data[0].addEffect(new KaVertexFlex2Effect(weight, 2));
        KaMapping mapping;
        mapping.addBodyMap(newBodyMap(2, {{1, 1}}));
        model.moveToPose(&mapping, frameWith(1, {3}));
        // The full weight gives 1 + 3 = 4, half the weight 1 + 1.5 = 2.5.
        EXPECT_TRUE(at(polygon->vertices.data[0], 1 + 3 * weight, 0, 0));
    }
}

TEST(KaModelPlacementTest, AFlex2TargetWithoutFramesIsPassedOver) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "hip", translation(1, 0, 0));
    putUnlinkedBody(model, 2, 0, "unlinked");  // not among the root's children
    putBody(model, 4, 0, "last", translation(0, 5, 0));  // slot 3 stays empty
    KaPolygon* polygon = putPolygon(model, 1, 0, {vertex(0, 0, 0), vertex(0, 0, 0), vertex(0, 0, 0), vertex(0, 0, 0)});
    // Each target fails in its own way: 99 lies past the last body, -3 is below zero, 3 is within
    // range but has no body, and 2 has a body that is not linked below the root.
    const int targets[] = {99, -3, 3, 2};
    for (int i = 0; i < 4; ++i) polygon->vertices.data[i].addEffect(new KaVertexFlex2Effect(1.0f, targets[i]));
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}}));
    model.moveToPose(&mapping, frameWith(1, {2}));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(targets[i]);
        // With its effect passed over, the vertex simply follows its own body: rest offset 1 plus
        // pose move 2.
        EXPECT_TRUE(at(polygon->vertices.data[i], 3, 0, 0));
    }
}

TEST(KaModelPlacementTest, ABodyBeyondTheBodyMapTableIsNotPosed) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "hip", translation(1, 0, 0));
    // Id 3 lies past the end of the table, so a lookup needs a range check before it reads an
    // entry. The arm then keeps its rest frame, which takes its vertex to (0, 1, 0).
    putBody(model, 3, 0, "arm", translation(0, 1, 0));
    KaPolygon* hip = putPolygon(model, 1, 0, {vertex(0, 0, 0)});
    KaPolygon* arm = putPolygon(model, 3, 0, {vertex(0, 0, 0)});
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}}));  // the table ends at id 1
    model.moveToPose(&mapping, frameWith(1, {2}));
    EXPECT_TRUE(at(hip->vertices.data[0], 3, 0, 0));
    EXPECT_TRUE(at(arm->vertices.data[0], 0, 1, 0));
}

TEST(KaModelPlacementTest, TheRootAndBodiesOnParentRingsStayWhereTheyAre) {
    KaModel model;
    putRoot(model)->coordSystem = translation(1, 0, 0);
    // Bodies 1 and 2 name each other as parent, so following the parents from either one never
    // arrives at the root.
    putUnlinkedBody(model, 1, 2, "one")->coordSystem = translation(1, 0, 0);
    putUnlinkedBody(model, 2, 1, "two")->coordSystem = translation(1, 0, 0);
    KaPolygon* root = putPolygon(model, 0, 0, {vertex(5, 0, 0)});
    KaPolygon* one = putPolygon(model, 1, 0, {vertex(5, 0, 0)});
    KaPolygon* two = putPolygon(model, 2, 0, {vertex(5, 0, 0)});
    model.localizeVertices();
    // No body has the index -1, so this start must be accepted without being used to look up a
    // body.
    model.localizeChildren(-1, ktMat4Identity);
    model.moveToPose(nullptr, frameWith(1, {}));
    model.moveChildren(-1, ktMat4Identity, nullptr, frameWith(1, {}), KtDArray<KtCoordSystem>(),
                       KtDArray<KtCoordSystem>());
    for (const KaPolygon* p : {root, one, two}) EXPECT_TRUE(at(p->vertices.data[0], 5, 0, 0));
}

TEST(KaModelPlacementTest, AWalkStartedInsideAParentRingPlacesNoBodyBelowItself) {
    // Bodies 1 and 2 name each other as parent; body 3 names itself.
    KaModel model;
    putRoot(model);
    putUnlinkedBody(model, 1, 2, "one")->coordSystem = translation(1, 0, 0);
    putUnlinkedBody(model, 2, 1, "two")->coordSystem = translation(1, 0, 0);
    putUnlinkedBody(model, 3, 3, "self")->coordSystem = translation(1, 0, 0);
    KaPolygon* one = putPolygon(model, 1, 0, {vertex(5, 0, 0)});
    KaPolygon* two = putPolygon(model, 2, 0, {vertex(5, 0, 0)});
    KaPolygon* self = putPolygon(model, 3, 0, {vertex(5, 0, 0)});
    const KtDArray<KtCoordSystem> noFrames;
    // Started at body 1, only body 2 lies below it.
    model.localizeChildren(1, ktMat4Identity);
    // Body 3 is its own only child, so this walk has nothing to place.
    model.localizeChildren(3, ktMat4Identity);
    EXPECT_TRUE(at(one->vertices.data[0], 5, 0, 0));
    EXPECT_TRUE(at(two->vertices.data[0], 4, 0, 0));
    EXPECT_TRUE(at(self->vertices.data[0], 5, 0, 0));
    // The same start and the same frame as in localizing are needed to bring body 2's vertex back
    // from 4 to 5.
    model.moveChildren(1, ktMat4Identity, nullptr, frameWith(1, {}), noFrames, noFrames);
    model.moveChildren(3, ktMat4Identity, nullptr, frameWith(1, {}), noFrames, noFrames);
    EXPECT_TRUE(at(one->vertices.data[0], 5, 0, 0));
    EXPECT_TRUE(at(two->vertices.data[0], 5, 0, 0));
    EXPECT_TRUE(at(self->vertices.data[0], 5, 0, 0));
}

TEST(KaModelPlacementTest, DeepChainsAreLocalizedAndMovedWithoutRecursion) {
    // The chain is this long because one nested call per body could exhaust the stack.
    constexpr int depth = 20000;
    KaModel model;
    putRoot(model);
    // Each body adds 1 in x to its parent's frame, so body n rests at x = n and the deepest vertex
    // becomes local at 0.
    for (int id = 1; id <= depth; ++id) putBody(model, id, id - 1, "b", translation(1, 0, 0));
    KaPolygon* deepest = putPolygon(model, depth, 0, {vertex(depth, 0, 0)});
    model.localizeVertices();
    EXPECT_TRUE(at(deepest->vertices.data[0], 0, 0, 0));
    KaMapping mapping;
    // Only the last body is mapped. The pair starting with 2 moves it in y, where a pair starting
    // with 1 gives a move in x in the other tests.
    mapping.addBodyMap(newBodyMap(depth, {{2, 1}}));
    model.moveToPose(&mapping, frameWith(1, {4}));
    // Near 20000 neighbouring floats lie about 0.002 apart, more than the tolerance, so x must
    // come out exact. Sums of whole numbers of this size are exact in a float.
    EXPECT_TRUE(at(deepest->vertices.data[0], depth, 4, 0));
}

TEST(KaModelPlacementTest, NullElementsAndEffectsArePassedOver) {
    KaModel model;
    putRoot(model);
    KaBody* body = putBody(model, 1, 0, "hip", translation(1, 0, 0));
    KaPolygon* polygon = putPolygon(model, 1, 0, {vertex(0, 0, 0)});
    polygon->vertices.data[0].effects.append(nullptr);
    // The null goes in front of the real polygon, so a loop that stopped at it would leave the
    // vertex unmoved. The list holds pointers, so polygon stays valid when the entries shift.
    model.polygons.insert(model.polygons.begin(), nullptr);
    model.triangleMeshes.push_back(nullptr);
    KaMapping mapping;
    mapping.addBodyMap(newBodyMap(1, {{1, 1}}));
    model.moveToPose(&mapping, frameWith(1, {2}));
    EXPECT_TRUE(at(polygon->vertices.data[0], 3, 0, 0));
    model.localizeVertices();
    // Localizing takes off the rest offset only, not the pose: 3 - 1 = 2.
    EXPECT_TRUE(at(polygon->vertices.data[0], 2, 0, 0));
    KtPoint centre;
    float radius = 0;
    // The lists still hold their null entries here, so the sphere has to pass over them too. The
    // body has a single vertex, which makes that vertex the centre.
    model.bodyBoundingSphere(body, centre, radius);
    EXPECT_FLOAT_EQ(centre.x, 2);
    // This relies on the null still being the first entry. Both nulls are taken out before the
    // model goes out of scope.
    model.polygons.erase(model.polygons.begin());
    model.triangleMeshes.pop_back();
}

}  // namespace
