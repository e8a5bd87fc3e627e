/*
 * Checks how body masses become one weight per motion variable. A body's mass comes from a box
 * around its geometry or its bones, the masses are summed up the body tree, and each variable then
 * gets the mass of the bodies it drives, scaled by its coefficient. Some tests run this whole path
 * through kaBodyMasses on a small model; the others hand mass records straight to kaSysVarWeights
 * or kaAccumulateSubtreeMasses. Weights are added to what the array already holds, so a test that
 * reuses an array has to count the old values in.
 */
#include "animation/kaBodyMasses.h"

#include "PoseTestSupport.h"
#include "animation/KaMapping.h"
#include "animation/KaUnlockedBodyMap.h"
#include "model/KaBone.h"
#include "model/KaModel.h"
#include "tests/model/ModelBuilderSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using model_builder::putBody;
using model_builder::putBone;
using model_builder::putLine;
using model_builder::putMesh;
using model_builder::putPolygon;
using model_builder::putRoot;
using model_builder::vertex;
using pose_test::newBodyMap;
using transform_test::floats;
using transform_test::ints;

std::vector<float> weightsOf(const KtDArray<float>& weights) { return std::vector<float>(weights.begin(), weights.end()); }

// A mapping in which variable k turns body k about z, for each listed body.
KaMapping turningEach(std::initializer_list<int> bodyIds) {
    // With this layout the weight at index k - 1 is the mass found for body k, so the tests can
    // read body masses straight from the weights.
    KaMapping mapping;
    for (const int id : bodyIds) mapping.addBodyMap(newBodyMap(id, {{6, id}}));
    // The variable count sets the length of the weight array, so it is taken after the last map is
    // added.
    mapping.recountVariables();
    return mapping;
}

// The box a lone bone gets.
float boneBoxVolume(const KaBone& bone) {
    float minX, maxX, minY, maxY, minZ, maxZ;
    // The expected volume comes from the bone's own bounds, so the tests do not fix it as a
    // number.
    bone.getBounds(&minX, &maxX, &minY, &maxY, &minZ, &maxZ, kaBoneMassRadius, kaBoneMassRingSize);
    return (maxZ - minZ) * ((maxY - minY) * (maxX - minX));
}

TEST(kaBodyMasses, OwnMassesAreTheVolumesOfTheVertexBoxesAndAccumulateUpTheTree) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "box");         // 1 x 2 x 3
    // A zero volume is kept as 0; the fallback of 1 is for a body without any box, such as body 3.
    putBody(model, 2, 0, "flat");        // 2 x 3 x 0
    putBody(model, 3, 0, "empty");       // nothing
    putBody(model, 4, 0, "parent");      // 1 x 2 x 3, with body 5 below
    putBody(model, 5, 4, "leaf");        // nothing
    putPolygon(model, 1, 0, {vertex(0, 0, 0), vertex(1, 2, 0), vertex(0.5f, 1, 3)});
    putMesh(model, 2, 0, {vertex(0, 0, 1), vertex(2, 0, 1), vertex(1, 3, 1)});
    // Polygon and mesh share one box: the polygon alone spans 1 x 2 x 1, and the mesh vertex at z
    // = 3 stretches it to 1 x 2 x 3.
    putPolygon(model, 4, 0, {vertex(-1, 0, 0), vertex(0, 2, 1)});
    putMesh(model, 4, 0, {vertex(-0.5f, 1, 3)});
    // Its own geometry, not the bone, gives the box.
    putBone(model, 1, 0, KtPoint{0, 0, 0}, KtPoint{10, 0, 0});
    const KaMapping mapping = turningEach({1, 2, 3, 4, 5});
    KtDArray<float> weights;
    kaBodyMasses(weights, model, mapping);
    // Body 4 shows the sum up the tree: its own 6 plus 1 for the empty leaf gives 7.
    EXPECT_EQ(weightsOf(weights), (std::vector<float>{6, 0, 1, 7, 1}));
}

TEST(kaBodyMasses, BodyWithoutVisitedVerticesTakesItsBonesBoxElseOne) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "short bone");
    putBody(model, 2, 0, "long bone");
    putBody(model, 3, 0, "lines and a bone");
    putBody(model, 4, 0, "lines only");
    putBody(model, 5, 0, "two bones");
    const KaBone* shortBone = putBone(model, 1, 0, KtPoint{0, 0, 0}, KtPoint{1, 0, 0});
    putBone(model, 2, 0, KtPoint{0, 0, 0}, KtPoint{2, 0, 0});
    // Line vertices do not count: they would give 5 x 5 x 5 = 125, but the body takes the volume
    // of its bone.
    putLine(model, 3, 0, {vertex(0, 0, 0), vertex(5, 5, 5)});
    putBone(model, 3, 0, KtPoint{0, 0, 0}, KtPoint{1, 0, 0});
    putLine(model, 4, 0, {vertex(0, 0, 0), vertex(5, 5, 5)});
    // Two bones one apart along x: their union is two long.
    putBone(model, 5, 0, KtPoint{0, 0, 0}, KtPoint{1, 0, 0});
    putBone(model, 5, 0, KtPoint{1, 0, 0}, KtPoint{2, 0, 0});
    const KaMapping mapping = turningEach({1, 2, 3, 4, 5});
    KtDArray<float> weights;
    kaBodyMasses(weights, model, mapping);

    const float unitBone = boneBoxVolume(*shortBone);
    // If the volume were 0, the comparisons with 2 * unitBone below would hold without proving
    // anything.
    ASSERT_GT(unitBone, 0.0f);
    ASSERT_EQ(weights.count, 5);
    EXPECT_FLOAT_EQ(weights.data[0], unitBone);
    // Twice the length gives twice the volume, so the radius widens the box across the bone but
    // not beyond its ends.
    EXPECT_FLOAT_EQ(weights.data[1], 2 * unitBone);
    EXPECT_FLOAT_EQ(weights.data[2], unitBone);
    EXPECT_EQ(weights.data[3], 1.0f);
    EXPECT_FLOAT_EQ(weights.data[4], 2 * unitBone);
}

TEST(kaBodyMasses, CombinationsWeighByTheAbsoluteCoefficient) {
    KtDArray<KaBodyMass> masses;
    masses.append({7, 10});
    KaMapping mapping;
    auto* map = new KaUnlockedBodyMap;
    map->bodyId = 7;
    map->appendCombTransform(1, ints({3, 4}), floats({-2, 0.5f}), 0);
    map->appendTransform(6, 1);
    map->appendTransform(5, 0);
    mapping.addBodyMap(map);
    // A body map of a body without record adds nothing.
    mapping.addBodyMap(newBodyMap(8, {{6, 2}}));
    mapping.recountVariables();
    KtDArray<float> weights;
    kaSysVarWeights(weights, masses, mapping);
    // With mass 10, variable 1 turns the body directly and gets 10, variable 3 gets |-2| x 10 = 20
    // and variable 4 gets 0.5 x 10 = 5. Variable 2 drives only body 8, which has no record, and
    // stays 0.
    EXPECT_EQ(weightsOf(weights), (std::vector<float>{10, 0, 20, 5}));
    // Nothing is reset when the size fits: a second call doubles.
    kaSysVarWeights(weights, masses, mapping);
    EXPECT_EQ(weightsOf(weights), (std::vector<float>{20, 0, 40, 10}));
}

TEST(kaBodyMasses, WeightsFollowTheVariableCount) {
    KtDArray<KaBodyMass> masses;
    masses.append({1, 3});
    masses.append({1, 100});  // only the first record of an id counts
    KaMapping mapping;
    auto* map = new KaUnlockedBodyMap;
    map->bodyId = 1;
    map->appendTransform(6, 2);
    map->appendTransform(5, 9);  // beyond the variable count
    map->appendTransform(4, -3);
    // Ids 0 and 12 are skipped term by term; variable 1 in the same combination still gets its 1 x
    // 3.
    map->appendCombTransform(1, ints({0, 12, 1}), floats({1, 1, 1}), 0);
    mapping.addBodyMap(map);
    // Set by hand instead of recounted, so that ids 9 and 12 stay outside the range 1 to 3.
    mapping.variableCount = 3;
    KtDArray<float> weights;
    weights.append(0.5f);
    kaSysVarWeights(weights, masses, mapping);
    // Growing from one element to three keeps the old 0.5, so variable 1 ends at 0.5 + 3, and the
    // new elements start at 0.
    EXPECT_EQ(weightsOf(weights), (std::vector<float>{3.5f, 3, 0}));
    mapping.variableCount = 0;
    kaSysVarWeights(weights, masses, mapping);
    EXPECT_EQ(weights.count, 0);
}

TEST(kaBodyMasses, WithoutRootTheOwnMassesStay) {
    KaModel model;
    putBody(model, 1, 0, "parent");
    putBody(model, 2, 1, "child");
    putPolygon(model, 1, 0, {vertex(0, 0, 0), vertex(1, 2, 3)});
    const KaMapping mapping = turningEach({1, 2});
    KtDArray<float> weights;
    kaBodyMasses(weights, model, mapping);
    // Accumulation starts at the root, which this model lacks; with one, body 1 would carry 6 + 1
    // = 7.
    EXPECT_EQ(weightsOf(weights), (std::vector<float>{6, 1}));

    KaModel empty;
    kaBodyMasses(weights, empty, mapping);
    // A model without bodies adds nothing, and an array that already has the right length keeps
    // its values.
    EXPECT_EQ(weightsOf(weights), (std::vector<float>{6, 1}));
    KtDArray<float> fresh;
    kaBodyMasses(fresh, empty, mapping);
    EXPECT_EQ(weightsOf(fresh), (std::vector<float>{0, 0}));
}

TEST(kaBodyMasses, AccumulationCountsEachBodyOnceOnDeepChainsAndRings) {
    // Deep enough that a walk with one nested call per level would strain the call stack, yet the
    // total is still exact as a float.
    constexpr int depth = 20000;
    KaModel model;
    putRoot(model);
    model.bodies.resize(depth + 1);
    for (int id = 1; id <= depth; ++id) putBody(model, id, id - 1, "link");
    KtDArray<KaBodyMass> masses;
    for (int id = 1; id <= depth; ++id) masses.append({id, 1});
    EXPECT_EQ(kaAccumulateSubtreeMasses(masses, model.bodies.data[0]), static_cast<float>(depth));
    EXPECT_EQ(masses.data[0].mass, static_cast<float>(depth));
    EXPECT_EQ(masses.data[depth - 1].mass, 1.0f);

    // The last body lists the first and itself, and a null child, as children.
    KaModel ring;
    putRoot(ring);
    putBody(ring, 1, 0, "a");
    putBody(ring, 2, 1, "b");
    ring.bodies.data[2]->children.append(ring.bodies.data[1]);
    ring.bodies.data[2]->children.append(ring.bodies.data[2]);
    ring.bodies.data[2]->children.append(nullptr);
    KtDArray<KaBodyMass> ringMasses;
    ringMasses.append({1, 2});
    ringMasses.append({2, 3});
    // Body 1 is met again below body 2 but is not added twice: 2 + 3 = 5 for body 1, and body 2
    // keeps its own 3.
    EXPECT_EQ(kaAccumulateSubtreeMasses(ringMasses, ring.bodies.data[0]), 5.0f);
    EXPECT_EQ(ringMasses.data[0].mass, 5.0f);
    EXPECT_EQ(ringMasses.data[1].mass, 3.0f);
    EXPECT_EQ(kaAccumulateSubtreeMasses(ringMasses, nullptr), 0.0f);
}

}  // namespace
