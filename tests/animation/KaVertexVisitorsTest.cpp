/*
 * Checks the walks over the vertices of one body, read-only and changing, and the bounding sphere
 * computed for a body. The walk goes through the model's own element vectors and picks out what
 * belongs to the body: polygons first, then textured polygons, meshes and textured meshes, but no
 * lines. Each test puts in a root and body 1 before the elements, which name their body by index.
 */
#include "animation/KaVertexVisitors.h"

#include "model/KaModel.h"
#include "tests/model/ModelBuilderSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using model_builder::putBody;
using model_builder::putLine;
using model_builder::putMesh;
using model_builder::putPolygon;
using model_builder::putRoot;
using model_builder::putTexturedMesh;
using model_builder::putTexturedPolygon;
using model_builder::vertex;

// Remembers the x of every vertex visited, in visit order.
class RecordingVisitor : public KaConstVertexVisitor {
public:
    std::vector<float> xs;
    void visit(const KaVertex& v) override { xs.push_back(v.x); }
};

// Moves every vertex by (1, 0, 0).
class ShiftVisitor : public KaVertexVisitor {
public:
    void visit(KaVertex& v) override { v.x += 1; }
};

TEST(KaModelBoundingSphereTest, CentresOnTheBoxAndReachesTheFurthestVertex) {
    struct Case {
        const char* name;
        std::vector<KtPoint> vertices;
        KtPoint centre;
        float radius;
    };
    // Without vertices the sphere is a unit sphere at the origin, while a single vertex gives
    // radius 0. For the box corners the box spans 0 to 2 in x and y, so the centre is (1, 1, 0)
    // and each vertex lies the square root of 2 away.
    const std::vector<Case> cases = {
        {"no vertices", {}, {0, 0, 0}, 1.0f},
        {"one vertex", {{1, 2, 3}}, {1, 2, 3}, 0.0f},
        {"two vertices", {{0, 0, 0}, {2, 0, 0}}, {1, 0, 0}, 1.0f},
        {"box corners", {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {1, 1, 0}, 1.41421354f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaModel model;
        putRoot(model);
        KaBody* body = putBody(model, 1, 0, "b");
        if (!c.vertices.empty()) {
            auto* mesh = putMesh(model, 1, 0, {});
            for (const KtPoint& p : c.vertices) mesh->vertices.append(KaVertex(p));
        }
        // A line of the body and a polygon of another body are not looked at.
        putLine(model, 1, 0, {vertex(50, 50, 50), vertex(60, 60, 60)});
        putPolygon(model, 0, 0, {vertex(-9, -9, -9), vertex(9, 9, 9), vertex(9, -9, 9)});
        KtPoint centre;
        // No sphere has radius -1, so a radius that is never written shows up, even for the empty
        // body.
        float radius = -1;
        model.bodyBoundingSphere(body, centre, radius);
        EXPECT_FLOAT_EQ(centre.x, c.centre.x);
        EXPECT_FLOAT_EQ(centre.y, c.centre.y);
        EXPECT_FLOAT_EQ(centre.z, c.centre.z);
        EXPECT_FLOAT_EQ(radius, c.radius);
    }
}

TEST(KaModelVisitTest, FollowsTheModelVectorsNotTheBodyLists) {
    KaModel model;
    putRoot(model);
    KaBody* body = putBody(model, 1, 0, "b");
    putBody(model, 2, 0, "other");
    // The meshes go in before the polygons although they are visited after them, so the order of
    // insertion cannot pass for the order of visit.
    putTexturedMesh(model, 1, 0, {vertex(7, 0, 0)}, {{0, 0}});
    putMesh(model, 1, 0, {vertex(6, 0, 0)});
    KaPolygon* a = putPolygon(model, 1, 0, {vertex(1, 0, 0)});
    putPolygon(model, 2, 0, {vertex(100, 0, 0)});
    KaPolygon* b = putPolygon(model, 1, 0, {vertex(2, 0, 0)});
    KaPolygon* c = putPolygon(model, 1, 0, {vertex(3, 0, 0)});
    putTexturedPolygon(model, 1, 0, {vertex(5, 0, 0)}, {{0, 0}});
    // The body's list now runs opposite to the model's vector; a walk along it would give 3, 2, 1.
    body->setPolygons({c, b, a});

    RecordingVisitor before;
    model.visitConstVertices(body, before);
    EXPECT_EQ(before.xs, (std::vector<float>{1, 2, 3, 5, 6, 7}));

    // Removing polygon a moves the vector's last polygon, c, into its place.
    model.removePolygonBySearch(1, 2);
    // The vector held a, the other body's polygon, b and c. It now holds c, the other polygon and
    // b, hence 3 before 2.
    RecordingVisitor after;
    model.visitConstVertices(body, after);
    EXPECT_EQ(after.xs, (std::vector<float>{3, 2, 5, 6, 7}));
}

TEST(KaModelVisitTest, ChangesOnlyTheVisitedBodysElements) {
    KaModel model;
    putRoot(model);
    KaBody* body = putBody(model, 1, 0, "b");
    putBody(model, 2, 0, "other");
    KaPolygon* own = putPolygon(model, 1, 0, {vertex(1, 0, 0), vertex(2, 0, 0)});
    auto* ownMesh = putTexturedMesh(model, 1, 0, {vertex(4, 0, 0)}, {{0.5f, 0.5f}});
    KaPolygon* other = putPolygon(model, 2, 0, {vertex(1, 0, 0)});
    KaLine* line = putLine(model, 1, 0, {vertex(1, 0, 0), vertex(2, 0, 0)});
    // The effect and the texture coordinates must survive the shift, which shows that vertices are
    // changed in place and not rebuilt from their position.
    ownMesh->vertices.data[0].addEffect(new KaVertexFlexEffect(0.25f));

    ShiftVisitor shift;
    model.visitVertices(body, shift);
    EXPECT_FLOAT_EQ(own->vertices.data[0].x, 2);
    EXPECT_FLOAT_EQ(own->vertices.data[1].x, 3);
    EXPECT_FLOAT_EQ(ownMesh->vertices.data[0].x, 5);
    ASSERT_EQ(ownMesh->vertices.data[0].effects.count, 1);
    EXPECT_FLOAT_EQ(ownMesh->textureCoords.data[0].u, 0.5f);
    // Both of these started at 1: a polygon of another body, and a line of the visited body
    // itself.
    EXPECT_FLOAT_EQ(other->vertices.data[0].x, 1);
    EXPECT_FLOAT_EQ(line->vertices.data[0].x, 1);

    // A null body visits nothing.
    model.visitVertices(nullptr, shift);
    EXPECT_FLOAT_EQ(own->vertices.data[0].x, 2);
}

TEST(KaModelVisitTest, ToConstVertexVisitorHandsEveryVertexOn) {
    KaModel model;
    putRoot(model);
    KaBody* body = putBody(model, 1, 0, "b");
    putPolygon(model, 1, 0, {vertex(1, 0, 0), vertex(2, 0, 0)});
    RecordingVisitor record;
    // The adapter lets a read-only visitor take part in the changing walk. It is given only a
    // pointer, so the wrapped visitor has to outlive the walk.
    ToConstVertexVisitor wrapper(&record);
    model.visitVertices(body, wrapper);
    EXPECT_EQ(record.xs, (std::vector<float>{1, 2}));
}

}  // namespace
