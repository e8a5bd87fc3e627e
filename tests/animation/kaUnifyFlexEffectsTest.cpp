// Tests of the cell graph and of KaModel::unifyFlexEffects
// (animation/kaUnifyFlexEffects.cpp).
#include "FlexTestSupport.h"
#include "animation/kaFlexVertices.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace flex_test;

class kaCellGraphTest : public FlexTest {};
class KaModelUnifyFlexEffectsTest : public FlexTest {};

// Vertices at x = 0, 1, 2, ...: each in a cell of its own.
KtDArray<KaVertex> row(int n) {
    KtDArray<KaVertex> vertices;
    for (int i = 0; i < n; ++i) vertices.append(vertex(static_cast<float>(i), 0, 0));
    return vertices;
}

// The indices (x) of the node's neighbours and of its listed vertices.
std::set<int> neighboursOf(const KaCellNode& node) {
    std::set<int> xs;
    for (const KaCellNode* n : node.neighbours) xs.insert(static_cast<int>(n->vertices.front()->x));
    return xs;
}
std::vector<int> listedOf(const KaCellNode& node) {
    std::vector<int> xs;
    for (const KaVertex* v : node.vertices) xs.push_back(static_cast<int>(v->x));
    return xs;
}
const KaCellNode& nodeAt(const KaCellGraph& graph, int x) { return graph.at(KaGridKey{x * 1000, 0, 0}); }

TEST_F(kaCellGraphTest, StripTrianglesFollowTheSwapFlags) {
    struct Case {
        const char* name;
        std::vector<int> flags;
        std::vector<std::set<int>> neighbours;  // of the cells of vertices 0 to 4
    };
    // No flags give (0 1 2) (2 1 3) (2 3 4); a flag on vertex 3 gives
    // (0 1 2) (2 1 3) (3 1 4).
    const std::vector<Case> cases = {
        {"no flags", {0, 0, 0, 0, 0}, {{1, 2}, {0, 2, 3}, {0, 1, 3, 4}, {1, 2, 4}, {2, 3}}},
        {"flag on vertex 3", {0, 0, 0, 1, 0}, {{1, 2}, {0, 2, 3, 4}, {0, 1, 3}, {1, 2, 4}, {1, 3}}},
        {"flags missing count as 0", {0, 0}, {{1, 2}, {0, 2, 3}, {0, 1, 3, 4}, {1, 2, 4}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtDArray<KaVertex> vertices = row(5);
        KtDArray<int> flags;
        for (int f : c.flags) flags.append(f);
        KaCellGraph graph;
        ASSERT_TRUE(kaLinkStripCells(graph, vertices, flags));
        ASSERT_EQ(graph.size(), 5u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(neighboursOf(nodeAt(graph, i)), c.neighbours[i]) << "vertex " << i;
    }
    // A vertex is listed once for each triangle that uses it.
    KtDArray<KaVertex> vertices = row(5);
    KaCellGraph graph;
    ASSERT_TRUE(kaLinkStripCells(graph, vertices, KtDArray<int>()));
    EXPECT_EQ(listedOf(nodeAt(graph, 2)), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(listedOf(nodeAt(graph, 1)), (std::vector<int>{1, 1}));
    // Fewer than three vertices make no triangle.
    KtDArray<KaVertex> two = row(2);
    KaCellGraph none;
    ASSERT_TRUE(kaLinkStripCells(none, two, KtDArray<int>()));
    EXPECT_TRUE(none.empty());
}

TEST_F(kaCellGraphTest, PolygonCellsAreLinkedWithTheCellOfTheLastVertex) {
    KtDArray<KaVertex> vertices = row(3);
    KaCellGraph graph;
    ASSERT_TRUE(kaLinkPolygonCells(graph, vertices));
    EXPECT_EQ(neighboursOf(nodeAt(graph, 0)), (std::set<int>{2}));
    EXPECT_EQ(neighboursOf(nodeAt(graph, 1)), (std::set<int>{2}));
    EXPECT_EQ(neighboursOf(nodeAt(graph, 2)), (std::set<int>{0, 1, 2}));

    KtDArray<KaVertex> far = row(2);
    far.data[0].x = 1e8f;
    KaCellGraph refused;
    EXPECT_FALSE(kaLinkPolygonCells(refused, far));
}

// Body 2 below body 1. Polygon A = (a at x 1, b at x 0) with b flexed;
// polygon B = (d at x 2, e at x 1). The cell of x 1 lists a and e and
// neighbours the cells of x 0, 1 and 2; the cell of x 2 neighbours only
// the cell of x 1.
struct UnifyModel {
    KaModel model;
    KaPolygon* first = nullptr;
    KaPolygon* second = nullptr;

    UnifyModel() {
        putRoot(model);
        putBody(model, 1, 0, "one");
        putBody(model, 2, 1, "two");
        first = putPolygon(model, 2, 0, {vertex(1, 0, 0), vertex(0, 0, 0)});
        second = putPolygon(model, 2, 0, {vertex(2, 0, 0), vertex(1, 0, 0)});
        first->vertices.data[1].addEffect(new KaVertexFlex2Effect(0.6f, 5));
        first->vertices.data[1].addEffect(new KaVertexFlexEffect(0.3f));
    }
};

TEST_F(KaModelUnifyFlexEffectsTest, VerticesWithoutEffectsTakeTheAverageOfTheirFlexedNeighbours) {
    UnifyModel m;
    m.model.unifyFlexEffects(KtList<int>(), 0.001f);
    EXPECT_TRUE(messages().empty());
    // Three neighbours, one of them flexed: each weight divided by 3, the
    // flex effect counted toward the parent, body 1.
    EXPECT_EQ(effectsOf(m.first->vertices.data[0]), (Effects{"flex 0.1", "flex2 5 0.2"}));
    EXPECT_EQ(effectsOf(m.second->vertices.data[1]), (Effects{"flex 0.1", "flex2 5 0.2"}));
    EXPECT_EQ(effectsOf(m.first->vertices.data[1]), (Effects{"flex2 5 0.6", "flex 0.3"}));
    // The cell of x 1 counted as unflexed: its flags were fixed first.
    EXPECT_EQ(effectsOf(m.second->vertices.data[0]), (Effects{}));
}

TEST_F(KaModelUnifyFlexEffectsTest, OnlyListedBodiesBelowTheRootAreUnified) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        bool unified;
    };
    for (const Case& c : {Case{"listed", {2}, true}, Case{"not listed", {1}, false}, Case{"all", {}, true}}) {
        SCOPED_TRACE(c.name);
        UnifyModel m;
        m.model.unifyFlexEffects(idList(c.ids), 0.001f);
        EXPECT_EQ(m.first->vertices.data[0].effects.count, c.unified ? 2 : 0);
    }
    // The root is passed over.
    KaModel model;
    putRoot(model);
    KaPolygon* root = putPolygon(model, 0, 0, {vertex(1, 0, 0), vertex(0, 0, 0)});
    root->vertices.data[1].addEffect(new KaVertexFlexEffect(0.5f));
    model.unifyFlexEffects(KtList<int>(), 0.001f);
    EXPECT_EQ(root->vertices.data[0].effects.count, 0);
}

TEST_F(KaModelUnifyFlexEffectsTest, TriangleMeshesAreLinkedAsStrips) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "one");
    KaTriangleMesh* mesh = putMesh(model, 1, 0, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(2, 0, 0)});
    mesh->vertices.data[0].addEffect(new KaVertexFlex2Effect(0.9f, 4));
    model.unifyFlexEffects(KtList<int>(), 0.001f);
    // Each cell of the triangle neighbours the other two.
    EXPECT_EQ(effectsOf(mesh->vertices.data[1]), (Effects{"flex2 4 0.45"}));
    EXPECT_EQ(effectsOf(mesh->vertices.data[2]), (Effects{"flex2 4 0.45"}));
}

TEST_F(KaModelUnifyFlexEffectsTest, ABadToleranceOrAFarVertexFailsBeforeTheBodyChanges) {
    for (const float tolerance : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        ktGlobalMessages.clear();
        kaFlexTolerance = 0.002f;
        UnifyModel m;
        m.model.unifyFlexEffects(KtList<int>(), tolerance);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"ERROR: Unable to flex vertices, the tolerance must be greater than 0."});
        EXPECT_EQ(kaFlexTolerance, 0.002f);
        EXPECT_EQ(m.first->vertices.data[0].effects.count, 0);
    }

    ktGlobalMessages.clear();
    UnifyModel m;
    putBody(m.model, 3, 0, "three");
    KaPolygon* far = putPolygon(m.model, 2, 0, {vertex(1e8f, 0, 0), vertex(0, 0, 0)});
    KaPolygon* later = putPolygon(m.model, 3, 0, {vertex(1, 0, 0), vertex(0, 0, 0)});
    later->vertices.data[1].addEffect(new KaVertexFlexEffect(0.5f));
    m.model.unifyFlexEffects(KtList<int>(), 0.001f);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"ERROR: Unable to flex vertices, a vertex lies too far out for the tolerance."});
    EXPECT_EQ(m.first->vertices.data[0].effects.count, 0);
    EXPECT_EQ(far->vertices.data[1].effects.count, 0);
    // The error stops the walk before body 3.
    EXPECT_EQ(later->vertices.data[0].effects.count, 0);
}

}  // namespace
