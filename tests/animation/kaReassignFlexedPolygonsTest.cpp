// Tests of kaDominantFlexBody and KaModel::reassignFlexedPolygons
// (animation/kaReassignFlexedPolygons.cpp).
#include "FlexTestSupport.h"
#include "animation/kaFlexVertices.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace flex_test;

class kaDominantFlexBodyTest : public FlexTest {};
class KaModelReassignFlexedPolygonsTest : public FlexTest {};

// Weight that a vertex's effects do not claim counts for the body itself, id 3. With 0.6 toward
// body 9 on three vertices, body 9 totals 1.8 and body 3 keeps 3 * 0.4 = 1.2, so 9 wins. A flex
// effect counts for the parent, here 2: 2.1 against 0.9. At 0.5 both sides total 1.5 and the id
// decides: 3 beats 7, but 1 beats 3.
TEST_F(kaDominantFlexBodyTest, TheLargestTotalWinsAndTiesGoToTheSmallerId) {
    KaModel model;
    putRoot(model);
    putBody(model, 2, 0, "parent");
    KaBody* body = putBody(model, 3, 2, "body");
    struct Case {
        const char* name;
        std::function<void(KaVertex&)> effects;  // given to each of three vertices
        int expected;
        float weight;
    };
    const std::vector<Case> cases = {
        {"no effects", [](KaVertex&) {}, 3, 3.0f},
        {"flex2 toward 9", [](KaVertex& v) { v.addEffect(new KaVertexFlex2Effect(0.6f, 9)); }, 9, 1.8f},
        {"flex toward the parent", [](KaVertex& v) { v.addEffect(new KaVertexFlexEffect(0.7f)); }, 2, 2.1f},
        {"a tie", [](KaVertex& v) { v.addEffect(new KaVertexFlex2Effect(0.5f, 7)); }, 3, 1.5f},
        {"a tie with a smaller id", [](KaVertex& v) { v.addEffect(new KaVertexFlex2Effect(0.5f, 1)); }, 1, 1.5f},
        {"toward itself or -1",
         [](KaVertex& v) {
             // None of these three effects takes weight away from body 3, so its total stays at 3
             // * 1.0.
             v.addEffect(new KaVertexFlex2Effect(0.9f, 3));
             v.addEffect(new KaVertexFlex2Effect(0.9f, -1));
             v.addEffect(new KaVertexMorphL1V2Effect);
         },
         3, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtDArray<KaVertex> vertices = vertexArray({vertex(0, 0, 0), vertex(1, 0, 0), vertex(2, 0, 0)});
        for (KaVertex& v : vertices) c.effects(v);
        float weight = -1;
        EXPECT_EQ(kaDominantFlexBody(vertices, body, &weight), c.expected);
        EXPECT_NEAR(weight, c.weight, 1e-5f);
    }
    // Starting from -1 shows that the function itself writes the 0 for an empty array. For a null
    // body only the returned id is checked.
    float weight = -1;
    EXPECT_EQ(kaDominantFlexBody(KtDArray<KaVertex>(), body, &weight), -1);
    EXPECT_EQ(weight, 0);
    EXPECT_EQ(kaDominantFlexBody(vertexArray({vertex(0, 0, 0)}), nullptr, &weight), -1);
}

// Body 1 below the root, moved by (1, 0, 0); body 2 below body 1, moved by
// (0, 1, 0); body 4 below the root.
struct TwoLevels {
    KaModel model;
    TwoLevels() {
        putRoot(model);
        putBody(model, 1, 0, "upper", translation(1, 0, 0));
        putBody(model, 2, 1, "lower", translation(0, 1, 0));
        putBody(model, 4, 0, "side");
    }
    // Valid only for ids 0, 1, 2 and 4: the slot is dereferenced without a check, and slot 3 stays
    // empty.
    KaBody& body(int id) { return *model.bodies.data[id]; }
};

TEST_F(KaModelReassignFlexedPolygonsTest, APolygonMovesToItsParentAndKeepsWhereItIs) {
    TwoLevels m;
    KaPolygon* polygon = putPolygon(m.model, 2, 3, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 0, 1)});
    // Body 1 gathers 0.6 + 0.6 + 0.8 = 2.0, since the flex2 effect toward 1 on the third vertex
    // adds to its flex effect. Body 2 is left with 0.3 + 0.3 + 0.2 = 0.8, and bodies 0 and 4 get
    // 0.1 each, so the polygon goes to body 1.
    for (KaVertex& v : polygon->vertices) v.addEffect(new KaVertexFlexEffect(0.6f));
    polygon->vertices.data[0].addEffect(new KaVertexFlex2Effect(0.1f, 0));
    polygon->vertices.data[1].addEffect(new KaVertexFlex2Effect(0.1f, 4));
    polygon->vertices.data[2].addEffect(new KaVertexFlex2Effect(0.2f, 1));

    m.model.reassignFlexedPolygons();
    ASSERT_EQ(m.model.polygons.size(), 1u);
    EXPECT_EQ(m.body(2).polygonCount, 0u);
    ASSERT_EQ(m.body(1).polygonCount, 1u);
    const KaPolygon* moved = m.body(1).polygonList[0];
    EXPECT_EQ(moved, m.model.polygons[0]);
    EXPECT_EQ(moved->bodyId, 1);
    EXPECT_EQ(moved->materialId, 3);
    // Body 2's frame relative to body 1 is the move by (0, 1, 0).
    ASSERT_EQ(moved->vertices.count, 3);
    EXPECT_FLOAT_EQ(moved->vertices.data[1].x, 1);
    EXPECT_FLOAT_EQ(moved->vertices.data[1].y, 1);
    // Effects toward body 1 go, the one toward the root (body 1's parent)
    // is a flex effect now, and the one toward body 4 stays.
    EXPECT_EQ(effectsOf(moved->vertices.data[0]), (Effects{"flex 0.1"}));
    // The 0.3 that body 2 held here without an effect does not come back as a flex2 effect toward
    // 2; it passes to the new owner, body 1.
    EXPECT_EQ(effectsOf(moved->vertices.data[1]), (Effects{"flex2 4 0.1"}));
    EXPECT_EQ(effectsOf(moved->vertices.data[2]), (Effects{}));
}

TEST_F(KaModelReassignFlexedPolygonsTest, AFlexEffectKeepsItsTargetWhenThePolygonMovesAside) {
    // A polygon of body 2 that flexes mostly toward body 4: its flex effect
    // meant body 1 and still does, as a flex2 effect.
    TwoLevels m;
    KaPolygon* polygon = putPolygon(m.model, 2, 0, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    for (KaVertex& v : polygon->vertices) {
        // The totals are 2.1 for body 4, 0.6 for body 1 and 0.3 for body 2.
        v.addEffect(new KaVertexFlexEffect(0.2f));
        v.addEffect(new KaVertexFlex2Effect(0.7f, 4));
    }
    m.model.reassignFlexedPolygons();
    ASSERT_EQ(m.body(4).polygonCount, 1u);
    const KaPolygon* moved = m.body(4).polygonList[0];
    // A flex effect names no id and means the parent of whichever body owns the polygon. Under
    // body 4 that would be the root, so the 0.2 has to name body 1 explicitly. The 0.7 is gone
    // because its target now owns the polygon.
    EXPECT_EQ(effectsOf(moved->vertices.data[0]), (Effects{"flex2 1 0.2"}));
    // Global (1, 1, 0) in body 4, which sits at the root.
    EXPECT_FLOAT_EQ(moved->vertices.data[0].x, 1);
    EXPECT_FLOAT_EQ(moved->vertices.data[0].y, 1);
}

TEST_F(KaModelReassignFlexedPolygonsTest, APolygonThatCollapsesToTwoVerticesIsDeleted) {
    TwoLevels m;
    // The first two vertices coincide, and body 1 wins with 2.7 to 0.3. Merging the pair during
    // the move leaves two vertices, too few for a polygon, so this pointer must not be read after
    // the call.
    KaPolygon* polygon = putPolygon(m.model, 2, 0, {vertex(0, 0, 0), vertex(0, 0, 0), vertex(1, 0, 0)});
    for (KaVertex& v : polygon->vertices) v.addEffect(new KaVertexFlexEffect(0.9f));
    KaPolygon* stays = putPolygon(m.model, 2, 0, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    m.model.reassignFlexedPolygons();
    ASSERT_EQ(m.model.polygons.size(), 1u);
    EXPECT_EQ(m.model.polygons[0], stays);
    EXPECT_EQ(m.body(1).polygonCount, 0u);
    ASSERT_EQ(m.body(2).polygonCount, 1u);
    EXPECT_EQ(m.body(2).polygonList[0], stays);
}

TEST_F(KaModelReassignFlexedPolygonsTest, TexturedPolygonsMoveWithTheirCoordinates) {
    TwoLevels m;
    // With four vertices, dropping one of the coincident pair still leaves a polygon. Its
    // coordinate must go with it, or the later corners would take the wrong ones: entry 1 is 0.3
    // whichever of the pair goes, but 0.2 if the coordinates are left alone.
    KaTexturedPolygon* polygon = putTexturedPolygon(m.model, 2, 0,
                                                    {vertex(0, 0, 0), vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)},
                                                    {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.4f, 0.4f}});
    for (KaVertex& v : polygon->vertices) v.addEffect(new KaVertexFlexEffect(0.9f));
    m.model.reassignFlexedPolygons();
    ASSERT_EQ(m.body(1).texturedPolygonCount, 1u);
    const KaTexturedPolygon* moved = m.body(1).texturedPolygonList[0];
    ASSERT_EQ(moved->vertices.count, 3);
    ASSERT_EQ(moved->textureCoords.count, 3);
    EXPECT_FLOAT_EQ(moved->textureCoords.data[1].u, 0.3f);
    EXPECT_EQ(m.model.texturedPolygons.size(), 1u);
}

TEST_F(KaModelReassignFlexedPolygonsTest, ADominantBodyThatDoesNotExistLeavesThePolygon) {
    TwoLevels m;
    KaPolygon* polygon = putPolygon(m.model, 2, 0, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    for (KaVertex& v : polygon->vertices) v.addEffect(new KaVertexFlex2Effect(0.9f, 3));  // slot 3 is empty
    KaPolygon* beyond = putPolygon(m.model, 1, 0, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    // Id 40 lies past the highest id in the model, 4, so the lookup needs a range check besides
    // the null check that slot 3 calls for.
    for (KaVertex& v : beyond->vertices) v.addEffect(new KaVertexFlex2Effect(0.9f, 40));
    m.model.reassignFlexedPolygons();
    ASSERT_EQ(m.body(2).polygonCount, 1u);
    EXPECT_EQ(m.body(2).polygonList[0], polygon);
    ASSERT_EQ(m.body(1).polygonCount, 1u);
    EXPECT_EQ(m.body(1).polygonList[0], beyond);
}

TEST_F(KaModelReassignFlexedPolygonsTest, NullElementsAndBodiesArePassedOver) {
    TwoLevels m;
    KaPolygon* polygon = putPolygon(m.model, 2, 0, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    for (KaVertex& v : polygon->vertices) v.addEffect(new KaVertexFlexEffect(0.9f));
    polygon->vertices.data[0].effects.append(nullptr);
    // Kept at x 10 to 12, apart from the flexed polygon, so that unifying finds no flexed
    // neighbour to average from and this polygon still belongs to body 2 at the end.
    KaPolygon* unflexed = putPolygon(m.model, 2, 0, {vertex(10, 0, 0), vertex(11, 0, 0), vertex(12, 0, 0)});
    m.model.polygons.push_back(nullptr);
    m.body(2).addPolygon(nullptr);
    // The other flex functions meet the same nulls before the reassignment does, and none of them
    // may report a message.
    m.model.unifyFlexEffects(KtList<int>(), 0.001f);
    kaFlexVertices(m.model, m.model.bodies.data[0], flex_test::idList({1, 2}), 0.001f);
    kaUnifyBodyFlexEffects(nullptr);
    m.model.reassignFlexedPolygons();
    EXPECT_TRUE(figmerge_test::messages().empty());
    ASSERT_EQ(m.body(1).polygonCount, 1u);
    EXPECT_EQ(m.body(1).polygonList[0]->vertices.count, 3);
    const auto& stayed = m.body(2).polygonList;
    EXPECT_NE(std::find(stayed.begin(), stayed.begin() + static_cast<long>(m.body(2).polygonCount), unflexed),
              stayed.begin() + static_cast<long>(m.body(2).polygonCount));
    m.model.polygons.erase(std::remove(m.model.polygons.begin(), m.model.polygons.end(), nullptr), m.model.polygons.end());
}

}  // namespace
