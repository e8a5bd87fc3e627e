/*
 * Checks how vertices of different bodies that lie at the same global point are tied together.
 * Points are sorted into grid cells about one tolerance wide, vertices of several bodies in one
 * cell share a weight equally, and each gets effects toward the other bodies. Small models are
 * built, kaFlexVertices is run on a top body with a list of flexible ids, and the effects are
 * compared as text such as "flex2 3 0.5". The tolerance and the message list are global state.
 * Further tests cover the removal of effects and walks over damaged body links.
 */
#include "animation/kaFlexVertices.h"

#include "FlexTestSupport.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace flex_test;

class kaGridKeyTest : public FlexTest {};
class kaFlexVerticesTest : public FlexTest {};

// The cell is the coordinate divided by the tolerance, plus 0.5, cut toward zero. With 0.001,
// 0.0006 gives 1.1 and cell 1, while -0.0014 gives -0.9 and cell 0. Cutting toward zero makes cell
// 0 wider than the others: it takes in both 0.0004 and -0.0014.
TEST_F(kaGridKeyTest, CutsTheQuotientPlusAHalfTowardZero) {
    struct Case {
        float x;
        int cell;
    };
    const Case cases[] = {
        {0.0004f, 0}, {-0.0014f, 0}, {0.0006f, 1}, {0.0014f, 1}, {-0.0016f, -1}, {-0.0026f, -2}, {1000.0f, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Starts away from 0, so the check on y proves that the cell was written and not merely
        // left alone.
        KaGridKey key{7, 7, 7};
        ASSERT_TRUE(kaGridKeyOf(KtPoint{c.x, 0, c.x}, key));
        EXPECT_EQ(key.x, c.cell);
        EXPECT_EQ(key.y, 0);
        EXPECT_EQ(key.z, c.cell);
    }
}

// 1e7 divided by 0.001 is 1e10, more than a 32-bit cell number can hold. Infinity and not-a-number
// have no cell at all. A refusal must leave the key as it was, even when, as with the third point,
// x alone would have been fine.
TEST_F(kaGridKeyTest, RefusesCoordinatesOutOfReachOfTheTolerance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const KtPoint& p : {KtPoint{1e7f, 0, 0}, KtPoint{0, -1e7f, 0}, KtPoint{0, 0, nan}, KtPoint{inf, 0, 0}}) {
        KaGridKey key{7, 7, 7};
        EXPECT_FALSE(kaGridKeyOf(p, key));
        EXPECT_EQ(key.x, 7);
    }
}

// A model of the root and bodies 1 (below the root, moved by (1, 0, 0)),
// 2 (below 1, moved by (0, 1, 0)) and 3 (below the root), the root moved by
// (0, 0, 1). Each listed body gets one polygon of one vertex at the global
// point (5, 5, 5).
struct SharedPoint {
    KaModel model;
    // The polygons of the listed bodies by body id, kept so that a test can look at a vertex after
    // the flexing. Bodies that were not listed have no entry.
    std::map<int, KaPolygon*> polygons;

    explicit SharedPoint(const std::vector<int>& bodiesWithVertex) {
        putRoot(model)->coordSystem = translation(0, 0, 1);
        putBody(model, 1, 0, "one", translation(1, 0, 0));
        putBody(model, 2, 1, "two", translation(0, 1, 0));
        putBody(model, 3, 0, "three");
        // Each local point is (5, 5, 5) less the placements on the way up to the root. For body 2
        // that is (4, 4, 4) plus (0, 1, 0), (1, 0, 0) and (0, 0, 1). Changing a placement above
        // means changing these too, or the vertices no longer meet.
        const std::map<int, KtPoint> local = {{0, {5, 5, 4}}, {1, {4, 5, 4}}, {2, {4, 4, 4}}, {3, {5, 5, 4}}};
        for (int id : bodiesWithVertex) {
            const KtPoint p = local.at(id);
            polygons[id] = putPolygon(model, id, 0, {vertex(p.x, p.y, p.z)});
        }
    }

    // Fails with an exception for a body that was given no vertex, instead of adding an empty
    // entry.
    const KaVertex& vertexOf(int id) { return polygons.at(id)->vertices.data[0]; }
};

// With n bodies in the cell each effect weighs 1/n. An effect toward the vertex's parent body is
// written "flex", one toward another body "flex2" with that body's id. A pair is tied when either
// of its bodies is listed as flexible. In the case where body 3 alone is listed, bodies 1 and 2
// get nothing toward each other, yet the weight stays 1/3 because three bodies share the cell.
TEST_F(kaFlexVerticesTest, CoincidentVerticesShareTheirWeightAmongTheBodiesOfTheCell) {
    struct Case {
        const char* name;
        std::vector<int> bodies;
        std::vector<int> flexible;
        std::map<int, Effects> expected;
    };
    const std::vector<Case> cases = {
        {"a child and its parent", {1, 2}, {1}, {{1, {"flex2 2 0.5"}}, {2, {"flex 0.5"}}}},
        {"three bodies",
         {1, 2, 3},
         {1, 2, 3},
         {{1, {"flex2 2 0.3333", "flex2 3 0.3333"}},
          {2, {"flex 0.3333", "flex2 3 0.3333"}},
          {3, {"flex2 1 0.3333", "flex2 2 0.3333"}}}},
        {"no flexible body", {1, 2}, {}, {{1, {}}, {2, {}}}},
        {"either body listed", {1, 3}, {3}, {{1, {"flex2 3 0.5"}}, {3, {"flex2 1 0.5"}}}},
        {"only one pair may flex", {1, 2, 3}, {3}, {{1, {"flex2 3 0.3333"}}, {2, {"flex2 3 0.3333"}}, {3, {"flex2 1 0.3333", "flex2 2 0.3333"}}}},
        // The root's vertex is placed by the root's own frame too.
        {"the root", {0, 1}, {1}, {{0, {"flex2 1 0.5"}}, {1, {"flex 0.5"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, since the flexing changes the vertices.
        SharedPoint shared(c.bodies);
        kaFlexVertices(shared.model, shared.model.bodies.data[0], idList(c.flexible), 0.001f);
        EXPECT_TRUE(messages().empty());
        for (const auto& [id, effects] : c.expected) EXPECT_EQ(effectsOf(shared.vertexOf(id)), effects) << "body " << id;
    }
}

TEST_F(kaFlexVerticesTest, AFlexedVertexLosesItsOtherEffectsAndAnUnflexedOneKeepsThem) {
    SharedPoint shared({1, 3});
    // No other vertex is near this one, so it is not flexed although its body is in the list.
    KaPolygon* lone = putPolygon(shared.model, 2, 0, {vertex(9, 9, 9)});
    for (KaPolygon* p : {shared.polygons[1], lone}) {
        // Both vertices get the same two effects beforehand. Afterwards the flexed one has just
        // its new effect, and the lone one still has both.
        p->vertices.data[0].addEffect(new KaVertexMorphL1V2Effect);
        p->vertices.data[0].addEffect(new KaVertexFlexEffect(0.25f));
    }
    kaFlexVertices(shared.model, shared.model.bodies.data[0], idList({1, 2, 3}), 0.001f);
    EXPECT_EQ(effectsOf(shared.vertexOf(1)), (Effects{"flex2 3 0.5"}));
    EXPECT_EQ(effectsOf(lone->vertices.data[0]), (Effects{"morph", "flex 0.25"}));
}

TEST_F(kaFlexVerticesTest, OnlyTheSubtreeOfTheTopBodyIsFlexed) {
    SharedPoint shared({1, 2, 3});
    // Starts at body 1, so the walk reaches bodies 1 and 2. Body 3 has a vertex at the same point
    // and is listed, but it is not counted either: the weight is 0.5 and not 0.3333.
    kaFlexVertices(shared.model, shared.model.bodies.data[1], idList({1, 2, 3}), 0.001f);
    EXPECT_EQ(effectsOf(shared.vertexOf(1)), (Effects{"flex2 2 0.5"}));
    EXPECT_EQ(effectsOf(shared.vertexOf(2)), (Effects{"flex 0.5"}));
    EXPECT_EQ(effectsOf(shared.vertexOf(3)), (Effects{}));
}

// The quotients plus a half are 0.9 and 1.8, so the vertices fall into cells 0 and 1 although they
// are closer than the tolerance. They are treated as one point, each with weight 0.5, and the
// warning counts the pair.
TEST_F(kaFlexVerticesTest, ClosePairsInNeighbouringCellsAreSnappedWithAWarning) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "one");
    putBody(model, 3, 0, "three");
    KaPolygon* a = putPolygon(model, 1, 0, {vertex(0.0004f, 0, 0)});  // cell 0
    KaPolygon* b = putPolygon(model, 3, 0, {vertex(0.0013f, 0, 0)});  // cell 1, 0.0009 away
    kaFlexVertices(model, model.bodies.data[0], idList({1}), 0.001f);
    EXPECT_EQ(messages(), std::vector<std::string>{"WARNING: 1 close pairs unflexed, the tolerance is too high."});
    EXPECT_EQ(effectsOf(a->vertices.data[0]), (Effects{"flex2 3 0.5"}));
    EXPECT_EQ(effectsOf(b->vertices.data[0]), (Effects{"flex2 1 0.5"}));
    // The vertices themselves stay where they were.
    EXPECT_FLOAT_EQ(b->vertices.data[0].x, 0.0013f);
}

// The two points are about 0.0003 apart, well within the tolerance. Their cells differ by +1 along
// one axis and -1 along the other, and cells that differ this way are not looked at together, so
// there is neither an effect nor a warning.
TEST_F(kaFlexVerticesTest, CellsApartByPlusOneAndMinusOneAreNeverCompared) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "one");
    putBody(model, 3, 0, "three");
    KaPolygon* a = putPolygon(model, 1, 0, {vertex(0.0004f, 0.0006f, 0)});  // cell (0, 1, 0)
    KaPolygon* b = putPolygon(model, 3, 0, {vertex(0.0006f, 0.0004f, 0)});  // cell (1, 0, 0)
    kaFlexVertices(model, model.bodies.data[0], idList({1, 3}), 0.001f);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(a->vertices.data[0].effects.count == 0 && b->vertices.data[0].effects.count == 0);
}

TEST_F(kaFlexVerticesTest, AToleranceThatIsNotAboveZeroFailsAndIsNotKept) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Not-a-number fails every comparison and infinity passes a plain test for being above 0, so
    // both need to be covered besides zero and a negative value.
    for (const float tolerance : {0.0f, -0.5f, nan, inf}) {
        SCOPED_TRACE(tolerance);
        ktGlobalMessages.clear();
        // A known value set beforehand, to show that a refused tolerance does not replace the one
        // in use.
        kaFlexTolerance = 0.002f;
        SharedPoint shared({1, 2});
        kaFlexVertices(shared.model, shared.model.bodies.data[0], idList({1}), tolerance);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"ERROR: Unable to flex vertices, the tolerance must be greater than 0."});
        EXPECT_EQ(kaFlexTolerance, 0.002f);
        EXPECT_EQ(shared.vertexOf(1).effects.count, 0);
    }
    ktGlobalMessages.clear();
    SharedPoint shared({1, 2});
    // Without a top body there is nothing to flex and nothing to report, but the tolerance is
    // valid and is kept all the same.
    kaFlexVertices(shared.model, nullptr, idList({1}), 0.004f);
    EXPECT_EQ(kaFlexTolerance, 0.004f);
    EXPECT_TRUE(messages().empty());
}

// Bodies 1 and 2 share a point and would be flexed. The vertex of body 3 would need cell 1e10, and
// that has to stop the run before the first effect is added, so that a failed run leaves the model
// unchanged.
TEST_F(kaFlexVerticesTest, AVertexTooFarOutFailsBeforeAnyEffectChanges) {
    SharedPoint shared({1, 2});
    putPolygon(shared.model, 3, 0, {vertex(1e7f, 0, 0)});
    kaFlexVertices(shared.model, shared.model.bodies.data[0], idList({1, 2, 3}), 0.001f);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"ERROR: Unable to flex vertices, a vertex lies too far out for the tolerance."});
    EXPECT_EQ(shared.vertexOf(1).effects.count, 0);
    EXPECT_EQ(shared.vertexOf(2).effects.count, 0);
}

TEST_F(kaFlexVerticesTest, RemovingFlex2EffectsLeavesTheOthersAsRemovingEachInTurnDoes) {
    // Each removal moves the vertex's last effect into the removed one's
    // place, so the order left depends on the removals before it.
    std::mt19937 random(13);
    for (int round = 0; round < 300; ++round) {
        KaVertex vertex;
        const int count = static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) {
            // Each effect gets its own weight, so the comparison below notices a different order
            // and not just a different set.
            const float weight = 0.01f * static_cast<float>(k + 1);
            if (random() % 4 == 0) {
                vertex.addEffect(new KaVertexFlexEffect(weight));
            } else {
                vertex.addEffect(new KaVertexFlex2Effect(weight, 5 + static_cast<int>(random() % 3)));
            }
        }
        // Copied before anything is removed. Both vertices start from the same effects in the same
        // order.
        KaVertex expected(vertex);
        // The effects to remove are collected first, because each removal moves entries around in
        // the array being walked.
        std::vector<Ka_VertexEffect*> toward;
        for (Ka_VertexEffect* effect : expected.effects)
            if (effect->kind == Ka_VertexEffect::flex2Kind && static_cast<KaVertexFlex2Effect*>(effect)->bodyId == 5)
                toward.push_back(effect);
        // With effects toward bodies 5, 6, 5 and 7, removing the first puts the 7 in its place: 7,
        // 6, 5. Removing the other 5 leaves 7, 6. Closing the gaps in order would give 6, 7, which
        // the comparison would reject.
        for (Ka_VertexEffect* effect : toward) {
            expected.removeEffect(effect);
            // Removing an effect only detaches it from the vertex, so it has to be deleted here.
            delete effect;
        }
        kaRemoveFlex2Effects(vertex, 5);
        ASSERT_EQ(effectsOf(vertex), effectsOf(expected)) << round;
    }
}

TEST_F(kaFlexVerticesTest, DeepChainsAndRingsOfLinksEndTheWalks) {
    // Walking a chain this long by recursion would take 20000 nested calls. The walks down to the
    // vertices and up to the root both have to cope with it.
    constexpr int depth = 20000;
    KaModel model;
    putRoot(model);
    for (int id = 1; id <= depth; ++id) putBody(model, id, id - 1, "b");
    KaPolygon* top = putPolygon(model, 1, 0, {vertex(1, 2, 3)});
    KaPolygon* deepest = putPolygon(model, depth, 0, {vertex(1, 2, 3)});
    // The deepest body lists the first one as a child again.
    model.bodies.data[depth]->children.append(model.bodies.data[1]);
    kaFlexVertices(model, model.bodies.data[0], idList({1}), 0.001f);
    EXPECT_EQ(effectsOf(top->vertices.data[0]), (Effects{"flex2 20000 0.5"}));
    EXPECT_EQ(effectsOf(deepest->vertices.data[0]), (Effects{"flex2 1 0.5"}));

    // Bodies whose parent links point at each other: the walk up ends.
    KaModel ring;
    putRoot(ring);
    // These two bodies are not reached from the root, so the grid is filled starting at body 5
    // directly.
    KaBody* five = putUnlinkedBody(ring, 5, 6, "five");
    KaBody* six = putUnlinkedBody(ring, 6, 5, "six");
    five->parentBody = six;
    six->parentBody = five;
    five->coordSystem = translation(1, 0, 0);
    putPolygon(ring, 5, 0, {vertex(0, 0, 0)});
    KaFlexGrid grid;
    ASSERT_TRUE(kaAddBodyTreeToGrid(grid, ring, five));
    ASSERT_EQ(grid.size(), 1u);
    // Body 5 is moved by 1 along x, so the cell must lie on the positive side. The exact number is
    // left open, because it depends on where the walk round the ring stops.
    EXPECT_GT(grid.begin()->first.x, 0);
}

}  // namespace
